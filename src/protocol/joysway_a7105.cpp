// Joysway protocol on the A7105: four channels in 16-byte packets every 6 ms
// under a chip ID of the link's own, with a bind beacon under the common chip
// ID on channel 10 once every 254 packets, so a receiver in bind mode finds
// the link at any time. Owns the packet buffer and the link state; runs in the
// protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "transmitter.h"

#define JOYSWAY_CHANNELS 4
#define JOYSWAY_PACKET_LEN 16

static const u32 CHIP_ID_COMMON = 0x5475C52A;
static const u32 ID_HIGH_BITS = 0xF8000000;
static const u16 FIRST_DELAY_US = 6000;
static const u16 PERIOD_US = 6000;
static const u8 PACKETS_PER_BEACON = 254;
static const u8 BEACON_CHANNEL = 10;
static const u8 HOP_FIRST = 48;
static const u8 HOP_COUNT = 21;   // channels 48-68
static const u8 PACKET_DATA = 0x55;
static const u8 PACKET_BEACON = 0xAA;
// Channel values: 10 bits, 512 at centre, +-511 at +-100 %.
static const s32 VALUE_CENTRE = 512;
static const s32 VALUE_HALF_RANGE = 511;
static const s32 VALUE_MAX = 1023;

enum {
    PROTOOPTS_FREQTUNE = 0,
};
static const char* const joysway_opts[] = {
    _tr_noop("Freq Tune"), "-300", "300", "655361", nullptr,
    nullptr,
};

// Chip set-up, register by register.
static const u8 init_vals[][2] = {
    {A7105_01_MODE_CONTROL, 0x42}, {A7105_03_FIFOI, 0x0F},       {A7105_0D_CLOCK, 0x05},
    {A7105_0E_DATA_RATE, 0x01},    {A7105_15_TX_II, 0x2B},       {A7105_18_RX, 0x62},
    {A7105_19_RX_GAIN_I, 0x80},    {A7105_1C_RX_GAIN_IV, 0x0A},  {A7105_1F_CODE_I, 0x0F},
    {A7105_20_CODE_II, 0x13},      {A7105_29_RX_DEM_TEST_I, 0x47},
};

static u8 packet[JOYSWAY_PACKET_LEN];
static u32 id;
static u8 packet_count;
static s16 freq_offset;

static void joysway_start();
static int joysway_init();
static u16 joysway_cb();

const void* JOYSWAY_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        joysway_start();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(A7105_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(JOYSWAY_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(id);
    case PROTOCMD_GETOPTIONS:
        return joysway_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// The ID: the LFSR stepped over the fixed ID, or without one over the sum of
// the two configuration records' CRCs, lowest byte first.
static void joysway_start()
{
    CLOCK_StopTimer();
    u32 seed = Model.fixed_id;
    if (!seed)
        seed = Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter));
    u32 lfsr = RAND_SEED_INIT;
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (seed >> (8 * i)) & 0xFF);
    id = (lfsr >> 8) | ID_HIGH_BITS;
    if (!A7105_SetUp(joysway_init, "Joysway"))
        return;
    packet_count = 0;
    CLOCK_StartTimer(FIRST_DELAY_US, joysway_cb);
}

static int joysway_init()
{
    A7105_WriteID(id);
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        A7105_WriteReg(init_vals[i][0], init_vals[i][1]);
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_Calibrate())
        return 0;
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
    A7105_AdjustLOBaseFreq(freq_offset);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

// Byte 0 the kind, bytes 1-4 the ID (high byte first), bytes 5-12 four
// channels of 10 bits high byte first, byte 13 the packet count, byte 15
// the two's complement of the sum of the others.
static void build_packet(u8 kind)
{
    packet[0] = kind;
    for (int i = 0; i < 4; i++)
        packet[1 + i] = (id >> (24 - 8 * i)) & 0xFF;
    for (int ch = 0; ch < JOYSWAY_CHANNELS; ch++) {
        s32 v = VALUE_CENTRE;
        if (ch < Model.num_channels)
            v = (s32)((s64)Channels[ch] * VALUE_HALF_RANGE / CHAN_MAX_VALUE) + VALUE_CENTRE;
        u16 value = (u16)(v < 0 ? 0 : v > VALUE_MAX ? VALUE_MAX : v);
        packet[5 + 2 * ch] = (u8)(value >> 8);
        packet[6 + 2 * ch] = value & 0xFF;
    }
    packet[13] = packet_count;
    packet[14] = 0;
    u8 sum = 0;
    for (int i = 0; i < JOYSWAY_PACKET_LEN - 1; i++)
        sum = (u8)(sum + packet[i]);
    packet[15] = (u8)(256 - sum);
}

// Packet 0 of every 254 is the beacon; even packets hop through 48-68, odd
// ones stay on 48.
static u16 joysway_cb()
{
    if (Model.proto_opts[PROTOOPTS_FREQTUNE] != freq_offset) {
        freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
        A7105_AdjustLOBaseFreq(freq_offset);
    }
    if (packet_count == 0) {
        A7105_WriteID(CHIP_ID_COMMON);
        build_packet(PACKET_BEACON);
        A7105_WriteData(packet, JOYSWAY_PACKET_LEN, BEACON_CHANNEL);
    } else {
        if (packet_count == 1) {
            A7105_WriteID(id);
            A7105_SetPower(Model.tx_power);
        }
        build_packet(PACKET_DATA);
        u8 chip_channel = packet_count & 1 ? HOP_FIRST : (u8)(HOP_FIRST + (packet_count / 2) % HOP_COUNT);
        A7105_WriteData(packet, JOYSWAY_PACKET_LEN, chip_channel);
    }
    packet_count = (u8)((packet_count + 1) % PACKETS_PER_BEACON);
    return PERIOD_US;
}
