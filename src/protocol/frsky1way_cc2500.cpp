// FrSky V8 protocol ("Frsky-V8") on the CC2500 for one-way V8 receivers: four
// channels per packet in a five-packet cycle, 50-channel pseudo-random hopping
// from a linear congruential generator, and a CRC-8 seeded by the transmitter
// ID in every packet. No telemetry. Owns the packet buffer and the link state;
// runs in the protocol timer.
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/frsky_common.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"

#define FRSKY1WAY_NUM_CHANNELS 8
#define PACKET_LEN 15
#define NUM_BIND_PACKETS 200

static const u32 FIRST_DELAY = 10000;
static const u16 BIND_DELAY = 53460;
static const u16 DATA_DELAY = 9006;
static const u8 FREQ0_BASE = 0x9D;
static const u8 AGCCTRL2_VALUE = 0x43;
static const u8 BIND_CRC_SEED = 0x93;
static const u8 ID_CRC_SEED = 0x6B;
static const u32 ID_MASK = 0x7FFF;
// Hop generator: seed = seed * 0xAA mod 0x7673; 50 channels 5 apart from 6.
static const u32 HOP_MULTIPLIER = 0xAA;
static const u32 HOP_MODULUS = 0x7673;
static const int NUM_HOP_CHANNELS = 50;
static const int CHANNEL_STEP = 5;
static const int CHANNEL_BASE = 6;
// Channel value: +-100 % is 2250 +- 600.
static const s32 CHANNEL_CENTER = 2250;
static const s32 CHANNEL_SPAN = 600;

// Below FRSKY_BIND_DONE the state is itself the number of bind packets already sent, 0 to 199. The
// data states follow at 201 to 205 and must stay consecutive, because frsky_cb moves through them
// with state++.
enum {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = NUM_BIND_PACKETS,
    FRSKY_DATA1,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
    FRSKY_DATA5,
};

enum {
    OPT_FREQFINE = 0,
    OPT_FREQCOARSE,
};
// The entries must keep the order of the OPT_ enum above, which indexes Model.proto_opts. A
// nullptr closes each entry and a further one ends the table.
static const char* const frsky_opts[] = {
    _tr_noop("Freq-Fine"), "-127", "127", nullptr,
    _tr_noop("Freq-Coarse"), "-127", "127", nullptr,
    nullptr,
};

static u8 packet[PACKET_LEN];
static u32 state;
static u32 seed;
static u32 fixed_id;
static u8 crc;
static s8 course;
static s8 fine;

static void frsky1way_start(int bind);
static void frsky_init();
static u8 crc8(u8 init, const u8* data, int len);
static u8 crc8_le(u8 init, const u8* data, int len);
static u8 calc_channel();
static void build_bind_packet();
static void build_data_packet();
static u16 frsky_cb();

const void* FRSKY1WAY_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        frsky1way_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        frsky1way_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // The timer stops first, so that frsky_cb cannot talk to the chip in the middle of the
        // reset.
        CLOCK_StopTimer();
        return PROTO_RESULT(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(FRSKY1WAY_NUM_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return frsky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// The timer stays stopped while the link state it shares is rebuilt. The tuning offsets are read
// before frsky_init, which writes them to the chip, and the ID before the CRC seed made from it. A
// plain start goes straight to the data states; a bind start gets there after its bind packets.
static void frsky1way_start(int bind)
{
    CLOCK_StopTimer();
    course = (s8)Model.proto_opts[OPT_FREQCOARSE];
    fine = (s8)Model.proto_opts[OPT_FREQFINE];
    fixed_id = FRSKY_GetTxId() & ID_MASK;
    // The seed is computed over the high ID byte first, although the packets carry the low byte
    // first.
    const u8 id[2] = {(u8)(fixed_id >> 8), (u8)(fixed_id & 0xFF)};
    crc = crc8_le(ID_CRC_SEED, id, 2);
    tfp_printf("%04x - %02x\n", (unsigned)fixed_id, crc);
    frsky_init();
    // The generator only multiplies, so a seed of 0 would stay 0 and the link would never hop.
    seed = 1;
    if (bind) {
        PROTOCOL_SetBindState(BIND_UNLIMITED);
        state = FRSKY_BIND;
    } else {
        state = FRSKY_DATA1;
    }
    CLOCK_StartTimer(FIRST_DELAY, frsky_cb);
}

static void frsky_init()
{
    const u8 regs[][2] = {
        {CC2500_17_MCSM1, 0x0C},    {CC2500_18_MCSM0, 0x18},    {CC2500_06_PKTLEN, 0xFF},
        {CC2500_07_PKTCTRL1, 0x04}, {CC2500_08_PKTCTRL0, 0x05}, {CC2500_3E_PATABLE, 0xFE},
        {CC2500_0B_FSCTRL1, 0x08},  {CC2500_0C_FSCTRL0, (u8)fine},
        {CC2500_0D_FREQ2, 0x5C},    {CC2500_0E_FREQ1, 0x58},
        {CC2500_0F_FREQ0, (u8)(course + FREQ0_BASE)},
        {CC2500_10_MDMCFG4, 0xAA},  {CC2500_11_MDMCFG3, 0x10},  {CC2500_12_MDMCFG2, 0x93},
        {CC2500_13_MDMCFG1, 0x23},  {CC2500_14_MDMCFG0, 0x7A},  {CC2500_15_DEVIATN, 0x41},
    };
    // The reset has to come before the register writes, since it returns the chip to its defaults.
    CC2500_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(regs); i++)
        CC2500_WriteReg(regs[i][0], regs[i][1]);
    FRSKY_WriteCommonRegs(AGCCTRL2_VALUE);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
}

// CRC-8, polynomial 0x07, most significant bit first.
static u8 crc8(u8 init, const u8* data, int len)
{
    // Example: with init 0 and the single byte 0x01, seven shifts give 0x80 and the eighth shifts
    // the top bit out and folds in the polynomial, leaving 0x07.
    u8 r = init;
    for (int i = 0; i < len; i++) {
        r ^= data[i];
        for (int b = 0; b < 8; b++)
            r = (r & 0x80) ? (u8)((r << 1) ^ 0x07) : (u8)(r << 1);
    }
    return r;
}

// The ID's CRC seed: least significant bit first from the mirrored initial value.
static u8 crc8_le(u8 init, const u8* data, int len)
{
    // Mirrors the initial value bit by bit: 0x6B (0110 1011) becomes 0xD6 (1101 0110).
    u8 r = 0;
    for (int b = 0; b < 8; b++)
        if (init & (1 << b))
            r |= (u8)(0x80 >> b);
    for (int i = 0; i < len; i++) {
        r ^= data[i];
        for (int b = 0; b < 8; b++)
            r = (r & 1) ? (u8)((r >> 1) ^ 0x83) : (u8)(r >> 1);
    }
    return r;
}

static u8 calc_channel()
{
    // From seed 1 the first step gives 170; 170 % 50 is 20, so the channel is 20 * 5 + 6 = 106.
    // The next gives 28900, whose low byte 228 leads to index 28 and channel 146. The product
    // stays below 30323 * 170, well inside 32 bits.
    seed = (seed * HOP_MULTIPLIER) % HOP_MODULUS;
    return (u8)(((seed & 0xFF) % NUM_HOP_CHANNELS) * CHANNEL_STEP + CHANNEL_BASE);
}

static void build_bind_packet()
{
    memset(packet, 0, sizeof(packet));
    packet[0] = 0x0E;
    packet[1] = 0x03;
    packet[2] = 0x01;
    packet[3] = fixed_id & 0xFF;
    packet[4] = (fixed_id >> 8) & 0xFF;
    // Each bind packet carries five entries of the channel list, so ten packets cover all 50 and
    // the 200 packets repeat the list 20 times. State 13 gives index 15 and the channels 81, 86,
    // 91, 96 and 101. The last entry, index 49, is 251 and still fits a byte.
    int idx = (state % 10) * 5;
    packet[5] = (u8)idx;
    for (int k = 0; k < 5; k++)
        packet[6 + k] = (u8)((idx + k) * CHANNEL_STEP + CHANNEL_BASE);
    packet[14] = crc8(BIND_CRC_SEED, packet, 14);
}

// Channels 1-4 in DATA1, DATA3 and (flag 0) DATA5; channels 5-8 in DATA2 and DATA4.
static void build_data_packet()
{
    int upper = state == FRSKY_DATA2 || state == FRSKY_DATA4;
    packet[0] = 0x0E;
    packet[1] = fixed_id & 0xFF;
    packet[2] = (fixed_id >> 8) & 0xFF;
    // The packet carries the seed that chose its own channel, so calc_channel must have run for
    // this packet before it is built.
    packet[3] = seed & 0xFF;
    packet[4] = (seed >> 8) & 0xFF;
    packet[5] = state == FRSKY_DATA5 ? 0x00 : upper ? 0xF0 : 0x0F;
    for (int i = 0; i < 4; i++) {
        int ch = (upper ? 4 : 0) + i;
        // A channel the model does not have is sent centred, as 2250.
        s32 value = CHANNEL_CENTER;
        if (ch < Model.num_channels)
            value = (s32)((s64)Channels[ch] * CHANNEL_SPAN / CHAN_MAX_VALUE) + CHANNEL_CENTER;
        // Low byte first: full positive travel is 2250 + 600 = 2850 = 0x0B22, sent as 0x22, 0x0B.
        packet[6 + 2 * i] = value & 0xFF;
        packet[7 + 2 * i] = (value >> 8) & 0xFF;
    }
    // Comes last, as it covers the 14 bytes before it. The ID-dependent seed makes the CRC differ
    // between transmitters even for equal contents.
    packet[14] = crc8(crc, packet, 14);
}

static u16 frsky_cb()
{
    if (state < FRSKY_BIND_DONE) {
        build_bind_packet();
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, 0);
        CC2500_WriteData(packet, PACKET_LEN);
        state++;
        return BIND_DELAY;
    }
    // The call after the last bind packet ends binding and goes on to send the first data packet
    // at once.
    if (state == FRSKY_BIND_DONE) {
        state = FRSKY_DATA1;
        PROTOCOL_SetBindState(0);
    }
    u8 chan = calc_channel();
    CC2500_Strobe(CC2500_SIDLE);
    // Option changes take effect while the link runs. Both sides are cast to s8 as in
    // frsky1way_start; without the cast a value outside that range would look changed on every
    // packet.
    if (fine != (s8)Model.proto_opts[OPT_FREQFINE] || course != (s8)Model.proto_opts[OPT_FREQCOARSE]) {
        fine = (s8)Model.proto_opts[OPT_FREQFINE];
        course = (s8)Model.proto_opts[OPT_FREQCOARSE];
        CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
        CC2500_WriteReg(CC2500_0F_FREQ0, (u8)(course + FREQ0_BASE));
    }
    CC2500_WriteReg(CC2500_0A_CHANNR, chan);
    build_data_packet();
    // The power setting is refreshed once per five-packet cycle. The state moves on after
    // build_data_packet, which picks the channel group and the flag byte from it.
    if (state == FRSKY_DATA5) {
        CC2500_SetPower(Model.tx_power);
        state = FRSKY_DATA1;
    } else {
        state++;
    }
    CC2500_WriteData(packet, PACKET_LEN);
    return DATA_DELAY;
}
