// The hardware layer: every operation the firmware may ask of the transmitter's
// devices. Both targets implement it; firmware code reaches hardware only here.
#pragma once

#include <cstdio>

#include "common.h"
#include "transmitter.h"

// ---- Clock and emulated interrupt --------------------------------------------
enum MsecCallback {
    MEDIUM_PRIORITY = 0,
    LOW_PRIORITY = 1,
    LAST_PRIORITY = 2,
};
#define TIMER_ENABLE LAST_PRIORITY
#define NUM_MSEC_CALLBACKS 3

extern volatile u8 priority_ready;

void CLOCK_Init();
u32 CLOCK_getms();
void CLOCK_SetMsecCallback(int cb, u32 msec);
void CLOCK_ClearMsecCallback(int cb);
void CLOCK_StartTimer(unsigned us, u16 (*cb)());
void CLOCK_StopTimer();
void CLOCK_StartWatchdog();
void CLOCK_ResetWatchdog();
// One step of a busy wait on the clock (start-up, shutdown, USB mode). On the
// window target the real clock moves on by itself; the headless target runs
// one virtual millisecond.
void CLOCK_SpinStep();
// 1 while the emulated interrupt runs: code that must not wait or take locks
// there (sound, files) hands its work to the main loop instead.
int CLOCK_InInterrupt();

// ---- Display frame buffer ----------------------------------------------------
enum DrawDir {
    DRAW_NWSE = 0,
    DRAW_SWNE = 1,
};

void LCD_Init();
void LCD_Clear(unsigned color);
void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir);
void LCD_DrawPixel(unsigned color);
// `count` pixels of one color at the cursor, as that many LCD_DrawPixel calls
// would draw them (a span of a row at a time).
void LCD_DrawPixels(unsigned color, unsigned count);
void LCD_DrawPixelXY(unsigned x, unsigned y, unsigned color);
void LCD_DrawStop();
void LCD_ForceUpdate();
void LCD_Contrast(unsigned contrast);

// ---- Power, buttons, touch, inputs --------------------------------------------
void PWR_Init();
unsigned PWR_ReadVoltage();
// 1 once for each switch-off request (the emulator's power key); a firmware
// that stays on after one sees the next.
int PWR_CheckPowerSwitch();
[[noreturn]] void PWR_Shutdown();
void PWR_Sleep();

void Initialize_ButtonMatrix();
// The buttons as the event scan sees them: a press is kept until one scan
// has reported it, so each scan takes what it reports. Called by the button
// event scan and by loops that wait for a button.
u32 ScanButtons();
// The buttons held or pressed since the last scan, without taking anything
// from the scan: for checks beside it (activity).
u32 ButtonsDown();

struct touch {
    u16 x;
    u16 y;
    u16 z1;
    u16 z2;
};
void SPITouch_Init();
struct touch SPITouch_GetCoords();
int SPITouch_IRQ();
void SPITouch_Calibrate(s32 xscale, s32 yscale, s32 xoff, s32 yoff);
u32 ReadFlashID();

void CHAN_Init();
s32 CHAN_ReadInput(int channel);
// All inputs at once: values[i] = CHAN_ReadInput(i) for i = 1..30; entry 0
// is left alone.
void CHAN_ReadInputs(volatile s32* values);
s32 CHAN_ReadRawInput(int channel);
void CHAN_SetSwitchCfg(const char* str);

void BACKLIGHT_Init();
void BACKLIGHT_Brightness(unsigned brightness);

// ---- Sound (buzzer) -----------------------------------------------------------
typedef u16 (*next_note_cb_t)();
void SOUND_Init();
void SOUND_SetFrequency(unsigned freq, unsigned volume);
void SOUND_Start(unsigned msec, next_note_cb_t next_note_cb, u8 vibrate);
void SOUND_StartWithoutVibrating(unsigned msec, next_note_cb_t next_note_cb);
void SOUND_Stop();

// ---- Voice player (external MP3 player program) ------------------------------
// 1 when clip file number `id` and the player program can be found; prints why
// not otherwise. Main loop only.
int VOICE_ClipAvailable(u16 id);
// Starts the player on clip file `id` at volume `scale` (32768 = unchanged)
// without waiting for it; a player still running `limit_ms` later is ended.
// 1 when started. Main loop only.
int VOICE_Play(u16 id, u16 scale, u32 limit_ms);
// Collects players that have finished (and ends any that overran their clip).
void VOICE_Poll();

// ---- Radio chips and modules --------------------------------------------------
void SPI_ProtoInit();
void MCU_InitModules();
int MCU_SetPin(struct mcu_pin* port, const char* name);
int SPI_ConfigSwitch(unsigned csn_high, unsigned csn_low);
int SPI_ProtoGetPinConfig(int module, int state);
u8 PROTOSPI_xfer(u8 byte);
u8 PROTOSPI_read3wire();
// Chip-select pin writes of a radio module: inert on the emulator, and the
// bounds of one bus transaction for the headless target's traffic recorder.
void PROTOSPI_pin_clear(int module);
void PROTOSPI_pin_set(int module);
// 1 when a chip answers on the bus for `module` (on the emulator: its virtual
// radio is on and models that chip). Stand-ins for a silent chip, such as
// recorded telemetry, run only while this is 0.
int PROTOSPI_ChipAnswers(int module);
// The emulator's virtual radio on or off (the hardware file's key
// "virtual-radio"); inert where real chips are fitted.
void PROTOSPI_SetVirtualRadio(int on);
int A7105_Reset();
int CC2500_Reset();
int CYRF_Reset();
void SPI_AVRProgramInit();
void PWM_Initialize();
void PWM_Stop();
void PPM_Enable(unsigned low_time, volatile u16* pulses);
void PPMin_Start();
void PPMin_Stop();
void PPMin_TIM_Init();

extern volatile u8 ppmSync;
extern volatile s32 ppmChannels[8];
extern volatile u8 ppmin_num_channels;

// ---- Serial port, USB, HID ----------------------------------------------------
enum UartParity {
    UART_PARITY_NONE = 0,
    UART_PARITY_EVEN,
    UART_PARITY_ODD,
};
enum UartStopBits {
    UART_STOPBITS_1 = 0,
    UART_STOPBITS_1_5,
    UART_STOPBITS_2,
};
enum UartDuplex {
    UART_DUPLEX_FULL = 0,
    UART_DUPLEX_HALF,
};
// Receive status bit: `data` holds a received byte.
#define UART_RX_BYTE 0x20
typedef void usart_callback_t(u8 data, u8 status);
void UART_Initialize();
void UART_Stop();
void UART_SetDataRate(u32 bps);
void UART_SetFormat(int bits, int parity, int stopbits);
void UART_StartReceive(usart_callback_t* callback);
void UART_SetDuplex(int duplex);
u8 UART_Send(u8* data, u16 len);
void USB_Enable(unsigned type, unsigned use_interrupt);
void USB_Disable();
[[noreturn]] void USB_Connect();
void HID_Enable();
void HID_Disable();
void HID_Write(s8* pkt, u8 size);
// Set by the USB layer once the previous report has been delivered.
extern volatile u8 PrevXferComplete;

// ---- Flash memory and identity ------------------------------------------------
void SPIFlash_Init();
void SPI_FlashBlockWriteEnable(unsigned enable);
u32 SPIFlash_ReadID();
void TxName(u8* var, int len);
void MCU_SerialNumber(u8* var, int len);
void _usleep(u32 usec);

// ---- File system --------------------------------------------------------------
int FS_Mount(void* FAT, const char* drive);
int FS_OpenDir(const char* path);
int FS_ReadDir(char* path);
void FS_CloseDir();
void fempty(FILE* fh);
// fopen for the firmware's files: refuses anything but a regular file (a
// directory, device or FIFO in place of a file), with a console line, and
// never waits on one. Null when the file cannot be opened.
FILE* FS_Open(const char* path, const char* mode);
// Flushes a file to the storage, or the entries of a directory (after a
// rename in it); 1 on success.
int FS_SyncFile(FILE* fh);
int FS_SyncDir(const char* path);

// ---- Target start-up ----------------------------------------------------------
// Gives the target its command line before anything else runs.
void TARGET_Args(int argc, char** argv);
