// Inert devices of the emulator: radio chips, serial port, USB, PPM, flash and
// identity. Every call is accepted; reads give fixed values.
#include <errno.h>
#include <strings.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "hardware.h"
#include "misc.h"
#include "target/common/emu/emu.h"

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
} bus;
void EMU_SetSpiReply(EMU_SpiReplyFn reply) { bus.reply = reply; }
u8 PROTOSPI_xfer(u8 byte)
{
    EMU_SpiByte(byte);
    if (bus.index == 0)
        bus.first = byte;
    u8 in = bus.reply ? bus.reply(bus.module, bus.index, bus.first, byte) : byte;
    bus.index++;
    return in;
}
u8 PROTOSPI_read3wire() { return bus.reply ? bus.reply(bus.module, bus.index++, bus.first, 0) : 0; }
void PROTOSPI_pin_clear(int module)
{
    bus.module = module;
    bus.index = 0;
    EMU_SpiSelect(module);
}
void PROTOSPI_pin_set(int module) { EMU_SpiDeselect(module); }
// Bit m set: the chip of module m does not answer its reset.
static u8 chips_missing;
void EMU_SetChipMissing(int module, int missing)
{
    if (module < 0 || module > 7)
        return;
    chips_missing = missing ? chips_missing | (1 << module) : chips_missing & ~(1 << module);
}
int CYRF_Reset() { return !(chips_missing & 0x01); }
int A7105_Reset() { return !(chips_missing & 0x02); }
int CC2500_Reset() { return !(chips_missing & 0x04); }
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
