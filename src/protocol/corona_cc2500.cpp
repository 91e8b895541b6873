// Corona protocol on the CC2500: the V1, V2 and FDV3 receivers. Eight
// channels of 12 bits in 14-byte packets hopping over four channels from the
// ID; V2 and FDV3 frames open with a sync packet; a bind sequence of its own
// length and pace per format. Owns the packet buffer and the link state; runs
// in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "transmitter.h"

#define CORONA_CHANNELS 8
#define CORONA_PACKET_LEN 14
#define CORONA_NUM_HOPS 4
#define CORONA_ID_LEN 4

static const u16 FIRST_DELAY_US = 10;
static const u8 BIND_CHANNEL = 0xD1;
static const int SERIAL_LEN = 12;
static const u8 PACKET_BIND = 0x98;
static const u8 PACKET_SYNC = 0xF1;
static const u8 PACKET_DATA = 0x5A;
// Channel values: 12 bits, 0x800 at centre, +-0x400 at +-100 %.
static const s32 VALUE_CENTRE = 0x800;
static const s32 VALUE_HALF_RANGE = 0x400;
static const s32 VALUE_MAX = 0xFFF;

enum {
    PROTOOPTS_FORMAT = 0,
    PROTOOPTS_FREQFINE,
};
enum {
    FORMAT_V1 = 0,
    FORMAT_V2,
    FORMAT_FDV3,
};
static const char* const corona_opts[] = {
    _tr_noop("Format"), "V1", "V2", "FDV3", nullptr,
    _tr_noop("Freq-Fine"), "-127", "127", nullptr,
    nullptr,
};

// What the three formats differ in: bind packets and the bind dialog, the
// delays after bind packets (V1 alternates two), and the frame: an optional
// sync packet with its delay, then the data packet's delays.
static const struct {
    u16 bind_count;
    u32 bind_dialog_ms;
    u16 bind_us[2];
    u8 sync;
    u16 sync_us;
    u16 data_us[2];
} formats[] = {
    {1400, 5000, {3689, 3438}, 0, 0, {3689, 3438}},
    {187, 5000, {26791, 26791}, 1, 5147, {21644, 21644}},
    {2000, 10000, {5000, 5000}, 1, 8000, {2000, 2000}},
};

// Chip set-up, register by register.
static const u8 init_vals[][2] = {
    {CC2500_02_IOCFG0, 0x06},  {CC2500_03_FIFOTHR, 0x07},  {CC2500_06_PKTLEN, CORONA_PACKET_LEN},
    {CC2500_07_PKTCTRL1, 0x04}, {CC2500_08_PKTCTRL0, 0x04}, {CC2500_0B_FSCTRL1, 0x06},
    {CC2500_0D_FREQ2, 0x5C},   {CC2500_0E_FREQ1, 0x58},    {CC2500_0F_FREQ0, 0x9D},
    {CC2500_10_MDMCFG4, 0xAA}, {CC2500_11_MDMCFG3, 0x10},  {CC2500_12_MDMCFG2, 0x93},
    {CC2500_13_MDMCFG1, 0x23}, {CC2500_14_MDMCFG0, 0x7A},  {CC2500_15_DEVIATN, 0x41},
    {CC2500_17_MCSM1, 0x0F},   {CC2500_18_MCSM0, 0x18},    {CC2500_19_FOCCFG, 0x1D},
    {CC2500_1A_BSCFG, 0x1C},   {CC2500_1B_AGCCTRL2, 0xC7}, {CC2500_1C_AGCCTRL1, 0x00},
    {CC2500_1D_AGCCTRL0, 0xB2}, {CC2500_21_FREND1, 0x56},  {CC2500_22_FREND0, 0x10},
    {CC2500_23_FSCAL3, 0xE9},  {CC2500_24_FSCAL2, 0x2A},   {CC2500_25_FSCAL1, 0x00},
    {CC2500_26_FSCAL0, 0x1F},  {CC2500_29_FSTEST, 0x59},   {CC2500_2C_TEST2, 0x88},
    {CC2500_2D_TEST1, 0x31},   {CC2500_2E_TEST0, 0x0B},
};

static u8 packet[CORONA_PACKET_LEN];
static u8 rx_tx_id[CORONA_ID_LEN];
static u8 hop[CORONA_NUM_HOPS];
static u8 hop_idx;
static u16 bind_counter;
static u8 step;
static s16 fine;

static void corona_start(int bind);
static u16 corona_cb();

static int format()
{
    int f = Model.proto_opts[PROTOOPTS_FORMAT];
    return f >= FORMAT_V1 && f <= FORMAT_FDV3 ? f : FORMAT_V1;
}

const void* Corona_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        corona_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        corona_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(CORONA_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return corona_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// Four ID bytes from the LFSR over the unit's ID and the fixed ID; the hops
// spread from them over chip channels 10-199.
static void corona_start(int bind)
{
    CLOCK_StopTimer();
    CC2500_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        CC2500_WriteReg(init_vals[i][0], init_vals[i][1]);
    fine = Model.proto_opts[PROTOOPTS_FREQFINE];
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    u32 lfsr = RAND_SEED_INIT;
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    for (int i = 0; i < SERIAL_LEN; i++)
        rand32_r(&lfsr, serial[i]);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (Model.fixed_id >> (8 * i)) & 0xFF);
    for (int i = 0; i < CORONA_ID_LEN; i++)
        rx_tx_id[i] = (lfsr >> (8 * i)) & 0xFF;
    for (int i = 0; i < CORONA_NUM_HOPS; i++)
        hop[i] = (u8)(10 + 47 * i + rx_tx_id[i] % 47);
    hop_idx = 0;
    step = 0;
    bind_counter = bind ? formats[format()].bind_count : 0;
    if (bind)
        PROTOCOL_SetBindState(formats[format()].bind_dialog_ms);
    CLOCK_StartTimer(FIRST_DELAY_US, corona_cb);
}

// Byte 0 the kind; bind and sync packets carry the ID in bytes 1-4, the hops
// and the format, data packets the channels from byte 1 on; the last byte is
// the XOR of the others.
static void build_packet(u8 kind)
{
    for (int i = 0; i < CORONA_PACKET_LEN; i++)
        packet[i] = 0;
    packet[0] = kind;
    for (int i = 0; i < CORONA_ID_LEN; i++)
        packet[1 + i] = rx_tx_id[i];
    if (kind == PACKET_DATA) {
        // Eight 12-bit values, two to three bytes, from byte 1 on.
        for (int ch = 0; ch < CORONA_CHANNELS; ch++) {
            s32 v = VALUE_CENTRE;
            if (ch < Model.num_channels)
                v = (s32)((s64)Channels[ch] * VALUE_HALF_RANGE / CHAN_MAX_VALUE) + VALUE_CENTRE;
            u16 value = (u16)(v < 0 ? 0 : v > VALUE_MAX ? VALUE_MAX : v);
            int at = 1 + (ch / 2) * 3;
            if (ch & 1) {
                packet[at + 1] |= (u8)(value >> 8);
                packet[at + 2] = value & 0xFF;
            } else {
                packet[at] = value >> 4;
                packet[at + 1] = (u8)((value & 0x0F) << 4);
            }
        }
    } else {
        for (int i = 0; i < CORONA_NUM_HOPS; i++)
            packet[5 + i] = hop[i];
        packet[9] = (u8)format();
    }
    u8 x = 0;
    for (int i = 0; i < CORONA_PACKET_LEN - 1; i++)
        x ^= packet[i];
    packet[CORONA_PACKET_LEN - 1] = x;
}

static void send(u8 chip_channel)
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, chip_channel);
    CC2500_WriteData(packet, CORONA_PACKET_LEN);
}

static u16 corona_cb()
{
    const int f = format();
    if (Model.proto_opts[PROTOOPTS_FREQFINE] != fine) {
        fine = Model.proto_opts[PROTOOPTS_FREQFINE];
        CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    }
    if (bind_counter) {
        build_packet(PACKET_BIND);
        send(BIND_CHANNEL);
        step ^= 1;
        if (!--bind_counter) {
            PROTOCOL_SetBindState(0);
            step = 0;
        }
        return formats[f].bind_us[step ^ 1];
    }
    // A frame: the sync packet where the format has one, then the data
    // packet; the next frame moves to the next hop.
    if (formats[f].sync && step == 0) {
        build_packet(PACKET_SYNC);
        send(hop[hop_idx]);
        step = 1;
        return formats[f].sync_us;
    }
    CC2500_SetPower(Model.tx_power);
    build_packet(PACKET_DATA);
    send(hop[hop_idx]);
    hop_idx = (u8)((hop_idx + 1) % CORONA_NUM_HOPS);
    u16 delay = formats[f].data_us[f == FORMAT_V1 ? step : 0];
    step = f == FORMAT_V1 ? step ^ 1 : 0;
    return delay;
}
