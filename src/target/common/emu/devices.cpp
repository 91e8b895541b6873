// Inert devices of the emulator: radio chips, serial port, USB, PPM, flash and
// identity. Every call is accepted; reads give fixed values.
#include <time.h>

#include <cstring>

#include "hardware.h"
#include "misc.h"

volatile u8 ppmSync;
volatile s32 ppmChannels[8];
volatile u8 ppmin_num_channels;

void PWR_Init() {}
unsigned PWR_ReadVoltage() { return 5100; }
void Initialize_ButtonMatrix() {}
void SPITouch_Init() {}
void BACKLIGHT_Init() {}
void BACKLIGHT_Brightness(unsigned brightness) { tfp_printf("Backlight: %d\n", brightness); }
void LCD_Contrast(unsigned contrast) { tfp_printf("Contrast: %d\n", contrast); }
u32 ReadFlashID() { return 0; }

void SPI_ProtoInit() {}
void MCU_InitModules()
{
    Transmitter.module_enable[0].port = 0xBBBBBBBB;
    Transmitter.module_enable[0].pin = 0x1000;
    Transmitter.module_poweramp = 1;
}
int MCU_SetPin(struct mcu_pin*, const char*) { return 0; }
int SPI_ConfigSwitch(unsigned, unsigned) { return 1; }
int SPI_ProtoGetPinConfig(int, int) { return 0; }
u8 PROTOSPI_xfer(u8 byte) { return byte; }
u8 PROTOSPI_read3wire() { return 0; }
void PROTOSPI_pin_clear(int) {}
void PROTOSPI_pin_set(int) {}
int A7105_Reset() { return 1; }
int CC2500_Reset() { return 1; }
int CYRF_Reset() { return 1; }
void SPI_AVRProgramInit() {}
void PWM_Initialize() {}
void PWM_Stop() {}
void PPM_Enable(unsigned low_time, volatile u16* pulses)
{
    tfp_printf("PPM: low=%d ", low_time);
    for (; *pulses; pulses++)
        tfp_printf("%04d ", *pulses);
    tfp_printf("\n");
}
void PPMin_Start() {}
void PPMin_Stop() {}
void PPMin_TIM_Init() {}

void UART_Initialize() {}
void UART_Stop() {}
void UART_SetDataRate(u32) {}
void UART_SetFormat(int, int, int) {}
void UART_StartReceive(usart_callback_t*) {}
void UART_SetDuplex(int) {}
u8 UART_Send(u8*, u16) { return 0; }
void USB_Enable(unsigned, unsigned) {}
void USB_Disable() {}
void HID_Enable() {}
void HID_Disable() {}
void HID_Write(s8*, u8) {}

void SPIFlash_Init() {}
void SPI_FlashBlockWriteEnable(unsigned) {}
u32 SPIFlash_ReadID() { return 0x12345678; }

void TxName(u8* var, int len)
{
    static const char name[] = "KORAX-Emu";
    int n = len < 12 ? len : 12;
    if (n <= 0)
        return;
    int i = 0;
    for (; i < n - 1 && name[i]; i++)
        var[i] = name[i];
    var[i] = 0;
}

void MCU_SerialNumber(u8* var, int len)
{
    static const u8 fixed[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    memcpy(var, fixed, len < 12 ? len : 12);
}

void _usleep(u32 usec)
{
    struct timespec ts = {(time_t)(usec / 1000000), (long)(usec % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

[[noreturn]] void USB_Connect()
{
    USB_Enable(0, 1);
    while (!PWR_CheckPowerSwitch())
        PWR_Sleep();
    PWR_Shutdown();
}
