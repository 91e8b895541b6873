// Flysky protocol on the A7105: one-way Flysky receivers and the toy models
// that extend its packet with switch flags ("WLToys ext."). Eight channels in
// 21-byte packets on 16 hop channels from the transmitter ID, after a burst of
// bind packets on channel 1. Owns the packet buffer and the link state; runs
// in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "transmitter.h"

#define FLYSKY_CHANNELS 12
#define FLYSKY_DEFAULT_CHANNELS 8
#define FLYSKY_PACKET_WORDS 8
// One type byte, four ID bytes and eight two-byte words: 1 + 4 + 16 = 21.
#define FLYSKY_PACKET_LEN 21
#define FLYSKY_NUM_HOPS 16

static const u32 CHIP_ID = 0x5475C52A;
static const u16 FIRST_DELAY_US = 2400;
static const u16 PERIOD_US = 1510;
static const u16 PERIOD_CX20_US = 3984;
static const u8 BIND_CHANNEL = 1;
// Bind packets sent at start; the bind dialog lasts as long as they do.
static const u16 BIND_PACKETS = 2500;
static const u32 AUTO_ID_MODULUS = 999999;
// Channel words: 1497 at centre, +-497 at +-100 %; never below 0.
static const s32 PULSE_CENTRE = 1497;
static const s32 PULSE_HALF_RANGE = 497;
static const s32 CX20_REVERSE_SUM = 3000;

enum {
    PROTOOPTS_WLTOYS = 0,
    PROTOOPTS_FREQTUNE,
};
enum {
    WLTOYS_EXT_OFF = 0,
    WLTOYS_EXT_V9X9,
    WLTOYS_EXT_V6X6,
    WLTOYS_EXT_V912,
    WLTOYS_EXT_CX20,
};

static const char* const flysky_opts[] = {
    "WLToys ext.", _tr_noop("Off"), "V9x9", "V6x6", "V912", "CX20", nullptr,
    _tr_noop("Freq Tune"), "-300", "300", "655361", nullptr,
    nullptr,
};

// What "CX20" writes instead.
static const u8 cx20_regs[][2] = {
    {A7105_0E_DATA_RATE, 0x01},
    {A7105_1F_CODE_I, 0x1F},
    {A7105_20_CODE_II, 0x1E},
};

// Hop digits: each byte holds two channel digits (tens of the chip channel).
static const u8 tx_channels[8][4] = {
    {0x12, 0x34, 0x56, 0x78}, {0x18, 0x27, 0x36, 0x45}, {0x41, 0x82, 0x36, 0x57}, {0x84, 0x13, 0x65, 0x72},
    {0x87, 0x64, 0x15, 0x32}, {0x76, 0x84, 0x13, 0x52}, {0x71, 0x62, 0x84, 0x35}, {0x71, 0x86, 0x43, 0x52},
};
// Indexed by seq_counter, which stays within 0 to 9.
static const u8 v912_byte17[] = {0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49};

static u32 id;
static u8 packet[FLYSKY_PACKET_LEN];
static u16 counter;
static u16 packet_period;
static u8 hopping_frequency[FLYSKY_NUM_HOPS];
// Runs freely and is masked to 4 bits on use. Its wrap at 256 is a multiple of 16, so the hop
// order is not broken there.
static u8 hopping_frequency_no;
// Last power and tuning given to the chip, kept so that the callback writes them only after a
// change.
static u8 tx_power;
static s16 freq_offset;
// The "V912" sequence runs on across restarts, as the receiver follows it.
static u8 seq_counter;

static void flysky_start(int bind);
static int flysky_init();
static void calc_hop_channels();
static void build_packet(int bind);
static void apply_extension();
static u16 flysky_cb();

const void* FLYSKY_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        flysky_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        flysky_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(A7105_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        // Without a fixed ID every start binds, matching the test in flysky_start.
        return PROTO_RESULT(Model.fixed_id ? 0 : 1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(FLYSKY_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(FLYSKY_DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(id);
    case PROTOCMD_GETOPTIONS:
        return flysky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// Read afresh on each call, so packet contents follow the option at once, while the period,
// registers and hop list keep the choice made at the last start.
static int cx20()
{
    return Model.proto_opts[PROTOOPTS_WLTOYS] == WLTOYS_EXT_CX20;
}

// Sets up the chip, then derives the ID, the hop list and the bind count in that order, since each
// packet depends on them. If the chip setup fails it returns with the timer stopped, and nothing
// is sent.
static void flysky_start(int bind)
{
    CLOCK_StopTimer();
    packet_period = cx20() ? PERIOD_CX20_US : PERIOD_US;
    if (!A7105_SetUp(flysky_init, "Flysky"))
        return;
    id = Model.fixed_id;
    // The automatic ID is computed from the model and transmitter settings, so editing either can
    // change it.
    if (!id)
        id = (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % AUTO_ID_MODULUS;
    // Brings the upper digit of the low byte down to 9 at most, for example 0xC5 to 0x55.
    // calc_hop_channels subtracts that digit from channels as low as 10, so the result stays at 1
    // or above.
    if ((id & 0xF0) > 0x90)
        id -= 0x70;
    calc_hop_channels();
    tx_power = (u8)Model.tx_power;
    freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
    A7105_AdjustLOBaseFreq(freq_offset);
    hopping_frequency_no = 0;
    if (bind || !Model.fixed_id) {
        counter = BIND_PACKETS;
        // 2500 packets take 3775 ms at the normal period and 9960 ms with "CX20".
        PROTOCOL_SetBindState((u32)packet_period * BIND_PACKETS / 1000);
    } else {
        counter = 0;
    }
    // Started last, so the first callback finds the ID, hop list and counter ready.
    CLOCK_StartTimer(FIRST_DELAY_US, flysky_cb);
}

// Handed to A7105_SetUp and returns 0 when calibration fails. It runs before the ID is worked out,
// so it may use only the model's settings.
static int flysky_init()
{
    A7105_WriteID(CHIP_ID);
    for (unsigned i = 0; i < A7105_FLYSKY_NUM_REGS; i++) {
        u8 value = A7105_FLYSKY_REGS[i];
        // The replacement is made before the unwritten test, so it reaches the chip even where the
        // common table would skip that register.
        if (cx20())
            for (unsigned j = 0; j < NUM_ELEMS(cx20_regs); j++)
                if (cx20_regs[j][0] == i)
                    value = cx20_regs[j][1];
        if (value != A7105_REG_UNWRITTEN)
            A7105_WriteReg((u8)i, value);
    }
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_Calibrate())
        return 0;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x08);
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

// Two channels per digit of the ID's row, the second 80 above the first, all
// moved down by the offset; an odd ID runs the list backwards.
static void calc_hop_channels()
{
    // Bits 1-3 of the ID pick the row, bits 4-7 the offset and bit 0 the direction. A low byte of
    // 0x23 takes row 1 with offset 2, reversed: digits 1 and 8 give 10, 90, 80, 160, stored as 8,
    // 88, 78, 158 in slots 15 down to 12.
    const u8* row = tx_channels[(id & 0x0F) >> 1];
    u8 offset = (id & 0xFF) >> 4;
    for (int i = 0; i < FLYSKY_NUM_HOPS; i++) {
        u8 byte = row[i / 4];
        u8 digit = (i & 2) ? byte & 0x0F : byte >> 4;
        u8 t = (u8)(digit * 10 + (i & 1 ? 80 : 0));
        // "CX20" replaces the lowest and highest channels before the offset is subtracted: with
        // offset 4, 160 becomes 45 and ends as 41.
        if (cx20()) {
            if (t == 10)
                t = 65;
            else if (t == 160)
                t = offset <= 3 ? 55 : offset <= 8 ? 45 : 41;
        }
        hopping_frequency[id & 1 ? 15 - i : i] = (u8)(t - offset);
    }
}

// Takes channel numbers counted from 1; a channel exactly at centre counts as off.
static int on(int ch)
{
    return Channels[ch - 1] > 0;
}

// Writes all 21 bytes anew each time. The extension must come last, because it ORs flags into
// fresh words or overwrites them; bind packets get it too.
static void build_packet(int bind)
{
    packet[0] = bind ? 0xAA : 0x55;
    for (int i = 0; i < 4; i++)
        packet[1 + i] = (id >> (8 * i)) & 0xFF;
    for (int i = 0; i < FLYSKY_PACKET_WORDS; i++) {
        // Slots past the model's channels send 0, not the centre value.
        s32 value = 0;
        // The slot at num_channels carries its channel as well.
        if (i <= Model.num_channels) {
            s64 scaled = (s64)Channels[i] * PULSE_HALF_RANGE / CHAN_MAX_VALUE + PULSE_CENTRE;
            value = scaled < 0 ? 0 : scaled > 0xFFFF ? 0xFFFF : (s32)scaled;
            // Mirrors the second channel about 1500: 1994 becomes 1006 and 1000 becomes 2000.
            if (i == 1 && cx20())
                value = value > CX20_REVERSE_SUM ? 0 : CX20_REVERSE_SUM - value;
        }
        // Low byte first: 1497 is 0x05D9 and goes out as D9 05.
        packet[5 + 2 * i] = value & 0xFF;
        packet[6 + 2 * i] = (value >> 8) & 0xFF;
    }
    apply_extension();
}

static void apply_extension()
{
    switch (Model.proto_opts[PROTOOPTS_WLTOYS]) {
    case WLTOYS_EXT_V9X9:
        // The flags share the high bytes of words 2 and 3. Values up to 4095 leave the top four
        // bits free, so a centred word's 0x05 becomes 0x25 with channel 5 on.
        if (on(5))
            packet[12] |= 0x20;
        if (on(6))
            packet[10] |= 0x40;
        if (on(7))
            packet[10] |= 0x80;
        if (on(8))
            packet[12] |= 0x10;
        break;
    case WLTOYS_EXT_V6X6: {
        static const u8 flags[4] = {0x40, 0x80, 0x10, 0x01};
        // From here on the last four channel words are overwritten; only the first four channels
        // remain proportional.
        packet[13] = 0x03;
        packet[14] = 0x00;
        for (int ch = 5; ch <= 8; ch++)
            if (on(ch))
                packet[14] |= flags[ch - 5];
        if (Model.num_channels > 8 && on(9)) {
            packet[13] |= 0x80;
            packet[14] |= 0x20;
        }
        if (Model.num_channels > 9 && on(10))
            packet[14] |= 0x08;
        if (Model.num_channels > 10 && on(11))
            packet[14] |= 0x04;
        if (Model.num_channels > 11 && on(12))
            packet[14] |= 0x02;
        static const u8 tail[6] = {0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02};
        for (int i = 0; i < 6; i++)
            packet[15 + i] = tail[i];
        break;
    }
    case WLTOYS_EXT_V912:
        // Steps once per packet, bind packets included, and returns to 0 after 9.
        seq_counter = (u8)(seq_counter + 1 > 9 ? 0 : seq_counter + 1);
        packet[12] |= 0x20;
        packet[13] = 0x00;
        packet[14] = 0x00;
        if (on(5))
            packet[14] |= 0x80;
        if (on(6))
            packet[14] |= 0x40;
        packet[15] = 0x27;
        packet[16] = 0x03;
        packet[17] = v912_byte17[seq_counter];
        packet[18] = seq_counter == 0 ? 0x02 : 0x00;
        packet[19] = 0x00;
        packet[20] = 0x00;
        break;
    case WLTOYS_EXT_CX20:
        packet[19] = 0x00;
        // Carries the hop index of this very packet, which holds because flysky_cb advances the
        // index only after sending. Index 3 gives 0x3A.
        packet[20] = (u8)(((hopping_frequency_no & 0x0F) << 4) | 0x0A);
        break;
    default:
        break;
    }
}

// Sends one packet per call and returns the delay to the next. Bind packets go first, then data
// packets on the hop list.
static u16 flysky_cb()
{
    if (counter) {
        build_packet(1);
        A7105_WriteData(packet, FLYSKY_PACKET_LEN, BIND_CHANNEL);
        counter--;
        if (!counter)
            PROTOCOL_SetBindState(0);
    } else {
        build_packet(0);
        A7105_WriteData(packet, FLYSKY_PACKET_LEN, hopping_frequency[hopping_frequency_no & 0x0F]);
        // Checked only between data packets, so a change made during bind waits for the first data
        // packet.
        if ((u8)Model.tx_power != tx_power) {
            tx_power = (u8)Model.tx_power;
            A7105_SetPower(tx_power);
        }
        if (Model.proto_opts[PROTOOPTS_FREQTUNE] != freq_offset) {
            freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
            A7105_AdjustLOBaseFreq(freq_offset);
        }
    }
    // Advances during bind as well, so after 2500 bind packets data starts at hop 4.
    hopping_frequency_no++;
    return packet_period;
}
