// S-FHSS protocol on the CC2500: eight channels in two 13-byte packets a
// frame, hopping by a code over channels calibrated at start, one frame every
// 6800 us. Owns the packet buffer and the link state; runs in the protocol
// timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "transmitter.h"

#define SFHSS_CHANNELS 8
// Five header bytes plus four channels of two bytes each.
#define SFHSS_PACKET_LEN 13
// The hop rule reaches channels 0 to 30.
#define SFHSS_NUM_CHANNELS 31

static const u16 FIRST_DELAY_US = 10000;
static const u16 CAL_US = 2000;
// The three waits of a frame add up to its period: 1630 + 2020 + 3150 = 6800 us.
static const u16 FIRST_PACKET_US = 1630;
static const u16 SECOND_PACKET_US = 2020;
static const u16 RETUNE_US = 3150;
// Codes run from 0 to 27, so the hop step of code + 2 lies between 2 and 29. As 31 is prime, any
// such step visits all 31 channels before one repeats.
static const u8 HOP_CODES = 28;
static const u8 CHANNEL_BASE = 16;
static const u8 CHANNEL_STEP = 6;
static const u32 ID_SEED = 0x7649ECA9;
static const int SERIAL_LEN = 12;
static const int MAX_EQUAL_BITS = 6;
static const u8 PACKET_MARK = 0x81;
static const u8 SECOND_HALF = 0x80;
// Channel values: 1500 at centre, +-500 at +-100 %, limited to 1000..2000.
static const s32 VALUE_CENTRE = 1500;
static const s32 VALUE_HALF_RANGE = 500;
static const u8 FREQ0_BASE = 0xC4;

enum {
    PROTOOPTS_FREQFINE = 0,
    PROTOOPTS_FREQCOARSE,
};
// The order must match the enum above, whose values index Model.proto_opts. With two numbers per
// option, PROTOCOL_GetOption reports a numeric range of -127 to 127 with a step of 1.
static const char* const sfhss_opts[] = {
    _tr_noop("Freq-Fine"), "-127", "127", nullptr,
    _tr_noop("Freq-Coarse"), "-127", "127", nullptr,
    nullptr,
};

// Calibration runs once after a start; then DATA1, DATA2 and TUNE repeat, one round per frame.
enum {
    SFHSS_CAL,
    SFHSS_DATA1,
    SFHSS_DATA2,
    SFHSS_TUNE,
};

// Chip set-up, register by register: fixed-length packets with the chip's CRC.
static const u8 init_vals[][2] = {
    {CC2500_02_IOCFG0, 0x06},  {CC2500_03_FIFOTHR, 0x07},  {CC2500_06_PKTLEN, SFHSS_PACKET_LEN},
    {CC2500_07_PKTCTRL1, 0x04}, {CC2500_08_PKTCTRL0, 0x0C}, {CC2500_0B_FSCTRL1, 0x06},
    {CC2500_0D_FREQ2, 0x5C},   {CC2500_0E_FREQ1, 0x4E},    {CC2500_10_MDMCFG4, 0x7C},
    {CC2500_11_MDMCFG3, 0x43}, {CC2500_12_MDMCFG2, 0x03},  {CC2500_13_MDMCFG1, 0x23},
    {CC2500_14_MDMCFG0, 0x3B}, {CC2500_15_DEVIATN, 0x44},  {CC2500_17_MCSM1, 0x0F},
    {CC2500_18_MCSM0, 0x08},   {CC2500_19_FOCCFG, 0x1D},   {CC2500_1A_BSCFG, 0x6C},
    {CC2500_1B_AGCCTRL2, 0x03}, {CC2500_1C_AGCCTRL1, 0x40}, {CC2500_1D_AGCCTRL0, 0x91},
    {CC2500_21_FREND1, 0x56},  {CC2500_22_FREND0, 0x10},   {CC2500_23_FSCAL3, 0xA9},
    {CC2500_24_FSCAL2, 0x0A},  {CC2500_25_FSCAL1, 0x00},   {CC2500_26_FSCAL0, 0x11},
    {CC2500_29_FSTEST, 0x59},  {CC2500_2C_TEST2, 0x88},    {CC2500_2D_TEST1, 0x31},
    {CC2500_2E_TEST0, 0x0B},
};

static u8 packet[SFHSS_PACKET_LEN];
// The FSCAL1 result of each hop channel, written back at every hop so that the chip need not
// calibrate again during a frame.
static u8 calibration[SFHSS_NUM_CHANNELS];
static u16 id;
static u8 code;
static u8 channel;
static u8 state;
static u8 cal_idx;
// Tuning values last written to the chip. The callback compares the model's options with them to
// notice a change.
static s16 fine;
static s16 coarse;

static void sfhss_start();
static u16 sfhss_cb();

// There is no separate bind phase: INIT and BIND both restart the link. RESET answers 1 or -1,
// which is how PROTOCOL_InitModules learns whether the chip is there.
const void* SFHSS_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        sfhss_start();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(SFHSS_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(id);
    case PROTOCMD_GETOPTIONS:
        return sfhss_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// No run of more than six equal bits, from the top: the seventh equal bit
// is flipped, and the run starts over from it.
static u16 limit_runs(u16 value)
{
    int run = 1;
    for (int bit = 14; bit >= 0; bit--) {
        int here = (value >> bit) & 1;
        // Read from the value as already changed, so a flipped bit begins the next run. For
        // 0x0000, bit 9 is the seventh zero and is set, then bit 2 after six more zeros, giving
        // 0x0204.
        int above = (value >> (bit + 1)) & 1;
        if (here != above) {
            run = 1;
        } else if (++run > MAX_EQUAL_BITS) {
            value ^= (u16)(1 << bit);
            run = 1;
        }
    }
    return value;
}

static void apply_tune()
{
    fine = Model.proto_opts[PROTOOPTS_FREQFINE];
    coarse = Model.proto_opts[PROTOOPTS_FREQCOARSE];
    // The set-up table leaves out this register and FREQ0, so a start depends on this call to fill
    // them. The cast keeps a negative offset in two's complement: -1 is written as 0xFF.
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    CC2500_WriteReg(CC2500_0F_FREQ0, (u8)(FREQ0_BASE + coarse));
}

static void sfhss_start()
{
    // The callback shares the chip and the link state set up here, so it must be stopped until
    // everything is ready.
    CLOCK_StopTimer();
    CC2500_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        CC2500_WriteReg(init_vals[i][0], init_vals[i][1]);
    apply_tune();
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    u32 lfsr = ID_SEED;
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    for (int i = 0; i < SERIAL_LEN; i++)
        rand32_r(&lfsr, serial[i]);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (Model.fixed_id >> (8 * i)) & 0xFF);
    id = limit_runs(lfsr & 0xFFFF);
    // Drawn afresh at each start, unlike the ID, which is mixed from the seed, the serial number
    // and the model's fixed ID. Every packet carries it in byte 4.
    code = rand32() % HOP_CODES;
    channel = 0;
    cal_idx = 0;
    state = SFHSS_CAL;
    CLOCK_StartTimer(FIRST_DELAY_US, sfhss_cb);
}

static void tune(u8 ch)
{
    CC2500_Strobe(CC2500_SIDLE);
    // Channel 0 gives 16 and channel 30 gives 196, so the result always fits the byte.
    CC2500_WriteReg(CC2500_0A_CHANNR, (u8)(CHANNEL_BASE + ch * CHANNEL_STEP));
}

// Byte 0 the mark, the ID high byte first, the channel, the hop code with
// bit 7 set for the second half, then four channels high byte first.
static void build_packet(int half)
{
    packet[0] = PACKET_MARK;
    packet[1] = (u8)(id >> 8);
    packet[2] = id & 0xFF;
    packet[3] = channel;
    packet[4] = (u8)(code | (half ? SECOND_HALF : 0));
    for (int i = 0; i < 4; i++) {
        int ch = 4 * half + i;
        s32 v = VALUE_CENTRE;
        // Outputs the model does not have stay at centre. The product is formed in 64 bits so that
        // it cannot overflow; half of CHAN_MAX_VALUE gives 1750, sent as 0x06 0xD6.
        if (ch < Model.num_channels)
            v = (s32)((s64)Channels[ch] * VALUE_HALF_RANGE / CHAN_MAX_VALUE) + VALUE_CENTRE;
        v = v < VALUE_CENTRE - VALUE_HALF_RANGE ? VALUE_CENTRE - VALUE_HALF_RANGE
            : v > VALUE_CENTRE + VALUE_HALF_RANGE ? VALUE_CENTRE + VALUE_HALF_RANGE
                                                  : v;
        packet[5 + 2 * i] = (u8)(v >> 8);
        packet[6 + 2 * i] = v & 0xFF;
    }
}

// Does one step per timer call and returns the microseconds until the next. Both packets of a
// frame go out on the same channel; only the TUNE step hops.
static u16 sfhss_cb()
{
    switch (state) {
    case SFHSS_CAL:
        // Calibrate each channel in turn and keep its result.
        if (cal_idx > 0)
            calibration[cal_idx - 1] = CC2500_ReadReg(CC2500_25_FSCAL1);
        // Each call reads the result of the calibration the previous call started, so 31 channels
        // take 32 calls, the last of which stores channel 30 and prepares the first hop channel.
        if (cal_idx < SFHSS_NUM_CHANNELS) {
            tune(cal_idx++);
            CC2500_Strobe(CC2500_SCAL);
            return CAL_US;
        }
        tune(channel);
        CC2500_WriteReg(CC2500_25_FSCAL1, calibration[channel]);
        state = SFHSS_DATA1;
        return CAL_US;
    case SFHSS_DATA1:
        build_packet(0);
        CC2500_WriteData(packet, SFHSS_PACKET_LEN);
        state = SFHSS_DATA2;
        return FIRST_PACKET_US;
    case SFHSS_DATA2:
        build_packet(1);
        CC2500_WriteData(packet, SFHSS_PACKET_LEN);
        state = SFHSS_TUNE;
        return SECOND_PACKET_US;
    default:
        channel = (u8)(channel + code + 2);
        // One subtraction is enough: the largest sum is 30 + 27 + 2 = 59, which becomes 28.
        if (channel > SFHSS_NUM_CHANNELS - 1)
            channel = (u8)(channel - SFHSS_NUM_CHANNELS);
        tune(channel);
        CC2500_WriteReg(CC2500_25_FSCAL1, calibration[channel]);
        // Picks up tuning options changed while the link runs, without a restart, in the pause
        // between frames after tune() has put the chip in idle.
        if (Model.proto_opts[PROTOOPTS_FREQFINE] != fine || Model.proto_opts[PROTOOPTS_FREQCOARSE] != coarse)
            apply_tune();
        CC2500_SetPower(Model.tx_power);
        state = SFHSS_DATA1;
        return RETUNE_US;
    }
}
