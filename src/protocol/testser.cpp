// Serial port test: sends back what the port receives, or a line of 'H', with
// the rate, format and duplex of the model's options, which apply as they
// change. Owns the receive buffer; runs in the protocol timer and the port's
// receive handler.
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "protocol/interface.h"
#include "transmitter.h"

#define TESTSER_MAX_CHANNELS 16
#define TESTSER_DEFAULT_CHANNELS 8
#define RX_BUFFER_LEN 64
#define SEND_H_LEN 20

static const u16 FIRST_DELAY_US = 10000;
static const u16 PERIOD_US = 4000;
static const u8 PPM_IN_CONFIGURED = 64;

enum {
    OPT_MODE = 0,
    OPT_SPEED,
    OPT_BITS,
    OPT_PARITY,
    OPT_STOPBITS,
    OPT_DUPLEX,
};
enum {
    MODE_LOOPBACK = 0,
    MODE_SEND_H,
};

static const char* const testser_opts[] = {
    _tr_noop("Mode"), _tr_noop("Loopback"), "Send H", nullptr,
    _tr_noop("Speed"), "115200", "9600", "1000000", "400000", nullptr,
    _tr_noop("Bits"), _tr_noop("Eight"), _tr_noop("Seven"), nullptr,
    _tr_noop("Parity"), _tr_noop("None"), _tr_noop("Even"), _tr_noop("Odd"), nullptr,
    _tr_noop("StopBits"), _tr_noop("One"), "One+", _tr_noop("Two"), nullptr,
    _tr_noop("Duplex"), _tr_noop("Full"), _tr_noop("Half"), nullptr,
    nullptr,
};
// The rates of the "Speed" entries: each applies the rate it is labelled with.
static const u32 SPEEDS[] = {115200, 9600, 1000000, 400000};
static const int PARITIES[] = {UART_PARITY_NONE, UART_PARITY_EVEN, UART_PARITY_ODD};
static const int STOPBITS[] = {UART_STOPBITS_1, UART_STOPBITS_1_5, UART_STOPBITS_2};
static const int DUPLEXES[] = {UART_DUPLEX_FULL, UART_DUPLEX_HALF};
static const int NUM_BITS = 2;

static u8 packet[RX_BUFFER_LEN + 1];
static volatile u8 packet_idx;
// The option values last applied to the port.
static s16 speed, databits, parity, stopbits, duplex;

static void testser_init();
static int option(int slot, int count);
static void apply_options(int all);
static void isr_callback(u8 data, u8 status);
static u16 serial_cb();

const void* TESTSER_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        testser_init();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
        UART_Stop();
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(TESTSER_MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(TESTSER_DEFAULT_CHANNELS);
    case PROTOCMD_GETOPTIONS:
        return testser_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

static void testser_init()
{
    CLOCK_StopTimer();
    if (Model.num_ppmin >= PPM_IN_CONFIGURED) {
        tfp_printf("TESTSER: the port is the model's PPM input\n");
        return;
    }
    // The voice module shares this port unless it has one of its own.
    if (!Transmitter.audio_uart5)
        Transmitter.audio_player = AUDIO_DISABLED;
    packet_idx = 0;
    apply_options(1);
    UART_StartReceive(isr_callback);
    CLOCK_StartTimer(FIRST_DELAY_US, serial_cb);
}

// The model's choice in an option slot; a value a damaged file left out of
// range counts as the first entry.
static int option(int slot, int count)
{
    int v = Model.proto_opts[slot];
    return v >= 0 && v < count ? v : 0;
}

static void apply_options(int all)
{
    s16 v = (s16)option(OPT_SPEED, NUM_ELEMS(SPEEDS));
    if (all || v != speed) {
        speed = v;
        UART_SetDataRate(SPEEDS[speed]);
    }
    s16 b = (s16)option(OPT_BITS, NUM_BITS);
    s16 p = (s16)option(OPT_PARITY, NUM_ELEMS(PARITIES));
    s16 s = (s16)option(OPT_STOPBITS, NUM_ELEMS(STOPBITS));
    if (all || b != databits || p != parity || s != stopbits) {
        databits = b;
        parity = p;
        stopbits = s;
        UART_SetFormat(databits, PARITIES[parity], STOPBITS[stopbits]);
    }
    v = (s16)option(OPT_DUPLEX, NUM_ELEMS(DUPLEXES));
    if (all || v != duplex) {
        duplex = v;
        UART_SetDuplex(DUPLEXES[duplex]);
    }
}

static void isr_callback(u8 data, u8 status)
{
    if (!(status & UART_RX_BYTE))
        return;
    u8 idx = packet_idx;
    if (idx < RX_BUFFER_LEN) {
        packet[idx] = data;
        packet_idx = idx + 1;
    }
}

static u16 serial_cb()
{
    apply_options(0);
    if (option(OPT_MODE, 2) == MODE_LOOPBACK) {
        UART_Send(packet, packet_idx);
        packet_idx = 0;
    } else {
        for (int i = 0; i < RX_BUFFER_LEN; i++)
            packet[i] = 'H';
        UART_Send(packet, SEND_H_LEN);
    }
    return PERIOD_US;
}
