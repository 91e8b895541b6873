// Inert devices of the emulator: radio chips, serial port, USB, PPM, flash and
// identity. Every call is accepted; reads give fixed values.
#include <errno.h>
#include <strings.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "target/common/emu/emu.h"
#include "protocol/interface.h"
#include "target/common/emu/radio/radio.h"

// Port codes of the pin names in the hardware file, by the name's letter.
struct PinPort {
    char letter;
    u32 port;
};
static const struct PinPort PIN_PORTS[] = {
    {'A', 0xAAAAAAAA}, {'B', 0xBBBBBBBB}, {'C', 0xCCCCCCCC},
    {'D', 0xDDDDDDDD}, {'E', 0xEEEEEEEE}, {'G', 0xABCDEFAB},
};
// Names with these letters give the pin mask itself, in hexadecimal.
static const u32 SWITCH_PORT = 0xFFFFFFFF;
static const int MAX_PIN_NUMBER = 15;
// The modules whose enable pins are announced when set, in module order.
static const char* const ENABLE_PIN_NAMES[] = {"CYRF6936", "A7105", "CC2500", "NRF24L01"};
static const u32 SERIAL_SEED = 0x4D3AB5D0;
// PPM: a frame's pulses are at most 16 channels and the frame width.
static const int PPM_MAX_PULSES = 17;
static const int UART_LINE_BYTES = 64;
static const u8 FIXED_SERIAL[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// The emulated supply: a full battery unless a test lowers it.
static const unsigned FULL_BATTERY_MV = 5100;
static unsigned battery_mv = FULL_BATTERY_MV;

volatile u8 ppmSync;
volatile s32 ppmChannels[8];
volatile u8 ppmin_num_channels;

void PWR_Init() {}
unsigned PWR_ReadVoltage() { return battery_mv; }
void EMU_SetVoltage(unsigned mv) { battery_mv = mv; }
void Initialize_ButtonMatrix() {}
void SPITouch_Init() {}
void BACKLIGHT_Init() {}
void BACKLIGHT_Brightness(unsigned brightness) { tfp_printf("Backlight: %d\n", brightness); }
void LCD_Contrast(unsigned contrast) { tfp_printf("Contrast: %d\n", contrast); }
u32 ReadFlashID() { return 0; }

static int parse_pin(const char* name, struct mcu_pin* pin);

void SPI_ProtoInit() {}
void MCU_InitModules()
{
    Transmitter.module_enable[0].port = 0xBBBBBBBB;
    Transmitter.module_enable[0].pin = 0x1000;
    Transmitter.module_poweramp = 1;
}
int MCU_SetPin(struct mcu_pin* port, const char* name)
{
    struct mcu_pin pin;
    if (!parse_pin(name, &pin))
        return 0;
    *port = pin;
    for (unsigned m = 0; m < NUM_ELEMS(ENABLE_PIN_NAMES); m++) {
        if (port == &Transmitter.module_enable[m]) {
            tfp_printf("Set %s Enable: %s ", ENABLE_PIN_NAMES[m], name);
            tfp_printf("port: %08x pin: %04x\n", pin.port, pin.pin);
            return 1;
        }
    }
    return 0;
}
int SPI_ConfigSwitch(unsigned, unsigned) { return 1; }
int SPI_ProtoGetPinConfig(int, int) { return 0; }
// The chip-select window in progress, for the test double's replies.
static struct {
    EMU_SpiReplyFn reply;
    int module;
    int index;
    u8 first;
    int radio; // the window goes to a chip model of the virtual radio
} bus;
void EMU_SetSpiReply(EMU_SpiReplyFn reply) { bus.reply = reply; }
u8 PROTOSPI_xfer(u8 byte)
{
    EMU_SpiByte(byte);
    if (bus.index == 0)
        bus.first = byte;
    u8 in = bus.reply ? bus.reply(bus.module, bus.index, bus.first, byte) : bus.radio ? RADIO_Xfer(byte) : byte;
    bus.index++;
    return in;
}
u8 PROTOSPI_read3wire()
{
    if (bus.reply)
        return bus.reply(bus.module, bus.index++, bus.first, 0);
    bus.index++;
    return bus.radio ? RADIO_Read3wire() : 0;
}
void PROTOSPI_pin_clear(int module)
{
    bus.module = module;
    bus.index = 0;
    bus.radio = !bus.reply && RADIO_ChipFitted(module);
    if (bus.radio)
        RADIO_Select(module);
    EMU_SpiSelect(module);
}
void PROTOSPI_pin_set(int module)
{
    if (bus.radio)
        RADIO_Deselect();
    bus.radio = 0;
    EMU_SpiDeselect(module);
}
int PROTOSPI_ChipAnswers(int module) { return RADIO_ChipFitted(module); }
void PROTOSPI_SetVirtualRadio(int on) { RADIO_SetOn(on); }
// Bit m set: the chip of module m does not answer its reset.
static u8 chips_missing;
void EMU_SetChipMissing(int module, int missing)
{
    if (module < 0 || module > 7)
        return;
    chips_missing = missing ? chips_missing | (1 << module) : chips_missing & ~(1 << module);
}
// With the virtual radio on, a fitted chip model is reset through the bus as
// the driver resets a real chip, and answers as that chip does.
int CYRF_Reset()
{
    if (chips_missing & 0x01)
        return 0;
    return RADIO_ChipFitted(CYRF6936) ? RADIO_ResetChip(CYRF6936) : 1;
}
int A7105_Reset()
{
    if (chips_missing & 0x02)
        return 0;
    return RADIO_ChipFitted(A7105) ? RADIO_ResetChip(A7105) : 1;
}
int CC2500_Reset()
{
    if (chips_missing & 0x04)
        return 0;
    return RADIO_ChipFitted(CC2500) ? RADIO_ResetChip(CC2500) : 1;
}
void SPI_AVRProgramInit() {}
void PWM_Initialize() {}
void PWM_Stop() {}
// Every pulse train is printed and handed to the front end; a train longer
// than a frame's channels and frame width is cut at that length.
void PPM_Enable(unsigned low_time, volatile u16* pulses)
{
    u32 values[PPM_MAX_PULSES + 1];
    int n = 0;
    values[n++] = low_time;
    tfp_printf("PPM: low=%d ", low_time);
    for (; *pulses && n <= PPM_MAX_PULSES; pulses++) {
        tfp_printf("%04d ", *pulses);
        values[n++] = *pulses;
    }
    tfp_printf("\n");
    EMU_PortOutput("PPM", values, n, 0);
}
void PPMin_Start() {}
void PPMin_Stop() {}
void PPMin_TIM_Init() {}

// The serial port: sent bytes and applied settings reach the front end; the
// receive handler gets only what a test feeds it.
static usart_callback_t* volatile uart_rx;
static void uart_setting(const char* name, u32 value)
{
    EMU_PortOutput(name, &value, 1, 0);
}
void UART_Initialize() {}
void UART_Stop() { uart_rx = nullptr; }
void UART_SetDataRate(u32 bps) { uart_setting("UART-RATE", bps); }
void UART_SetFormat(int bits, int parity, int stopbits)
{
    u32 values[3] = {(u32)bits, (u32)parity, (u32)stopbits};
    EMU_PortOutput("UART-FORMAT", values, 3, 0);
}
void UART_StartReceive(usart_callback_t* callback) { uart_rx = callback; }
void UART_SetDuplex(int duplex) { uart_setting("UART-DUPLEX", (u32)duplex); }
u8 UART_Send(u8* data, u16 len)
{
    // One record line holds a receive buffer's worth; longer sends are split.
    u32 values[UART_LINE_BYTES];
    while (len) {
        int n = len < UART_LINE_BYTES ? len : UART_LINE_BYTES;
        for (int i = 0; i < n; i++)
            values[i] = data[i];
        EMU_PortOutput("UART", values, n, 1);
        data += n;
        len -= n;
    }
    return 0;
}
int EMU_UartReceive(u8 byte)
{
    usart_callback_t* rx = uart_rx;
    if (!rx)
        return 0;
    rx(byte, UART_RX_BYTE);
    return 1;
}
// There is no USB device here: the console says what the transmitter would do.
void USB_Enable(unsigned, unsigned) { tfp_printf("USB: drive on, the host would see the file system\n"); }
void USB_Disable() { tfp_printf("USB: drive off, the file system is the transmitter's again\n"); }
// Reports are delivered at once, so the previous one is always complete.
volatile u8 PrevXferComplete = 1;
void HID_Enable() { EMU_HidEnable(1); }
void HID_Disable() { EMU_HidEnable(0); }
void HID_Write(s8* pkt, u8 size)
{
    PrevXferComplete = 0;
    EMU_HidReport(pkt, size);
    PrevXferComplete = 1;
}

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
    u8 serial[sizeof(FIXED_SERIAL)];
    memcpy(serial, FIXED_SERIAL, sizeof(serial));
    if (Transmitter.txid) {
        // The identity follows the hardware file's txid: an LFSR fed with its
        // bytes, lowest first; the serial is made of outputs 2 to 4 of the
        // four that follow.
        u32 seed = SERIAL_SEED;
        for (int i = 0; i < 4; i++)
            rand32_r(&seed, (u8)(Transmitter.txid >> (8 * i)));
        rand32_r(&seed, 0);
        for (int word = 0; word < 3; word++) {
            u32 v = rand32_r(&seed, 0);
            for (int b = 0; b < 4; b++)
                serial[word * 4 + b] = (u8)(v >> (8 * b));
        }
    }
    if (len <= 0)
        return;
    memcpy(var, serial, len < (int)sizeof(serial) ? len : sizeof(serial));
}

void _usleep(u32 usec)
{
    struct timespec ts = {(time_t)(usec / 1000000), (long)(usec % 1000000) * 1000};
    // The 1 ms tick interrupts the sleep; sleep on for what is left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void USB_Connect()
{
    USB_Enable(0, 1);
    // Waits in the window's event wait rather than spinning; only the power
    // key is looked at. The logo drawn before is shown once.
    LCD_ForceUpdate();
    while (!PWR_CheckPowerSwitch())
        PWR_Sleep();
    PWR_Shutdown();
}

// A pin name: a port letter and a pin number 0..15, a switch port letter and
// a hexadecimal mask, or "None". Anything else is refused.
static int parse_pin(const char* name, struct mcu_pin* pin)
{
    if (!name || !name[0])
        return 0;
    if (strcasecmp(name, "None") == 0) {
        pin->port = 0;
        pin->pin = 0;
        return 1;
    }
    char letter = name[0] >= 'a' && name[0] <= 'z' ? name[0] - 32 : name[0];
    char* end;
    if (letter == 'F' || letter == 'S') {
        unsigned long mask = strtoul(name + 1, &end, 16);
        if (end == name + 1 || *end || mask > 0xFFFF)
            return 0;
        pin->port = SWITCH_PORT;
        pin->pin = (u16)mask;
        return 1;
    }
    for (const struct PinPort& p : PIN_PORTS) {
        if (p.letter != letter)
            continue;
        if (name[1] < '0' || name[1] > '9')
            return 0;
        long number = strtol(name + 1, &end, 10);
        if (*end || number > MAX_PIN_NUMBER)
            return 0;
        pin->port = p.port;
        pin->pin = (u16)(1u << number);
        return 1;
    }
    return 0;
}
