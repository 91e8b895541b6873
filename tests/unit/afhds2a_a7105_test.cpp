// AFHDS-2A on the emulated clock: chip set-up, IDs, hop channels and packets
// checked byte for byte in the bus record; the bind handshake and telemetry
// answered by a fake chip through the bus's reply hook.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstring>

#include "a7105_chip.h"
#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "telemetry.h"

// Indexes into Model.proto_opts, in the order of the names that CommandAnswers checks.
enum { OPT_OUTPUTS = 0, OPT_SERVO_HZ, OPT_LQI, OPT_TUNE, OPT_RXID, OPT_RXID2 };
// Steps of the emulated clock from PROTOCOL_Init() to the first callback. The two slot lengths
// below add up to 3850, the period that SlotsAlternateEvery3850us names in microseconds, so one
// step stands for a microsecond of the protocol.
static const u32 FIRST_MS = 50000;
static const u32 SEND_MS = 1700;
static const u32 RECEIVE_MS = 2150;

// Starts each test from a stopped protocol and zeroed settings. Tests fill in Model, then call
// Start() and Periods(), or Packets() for both at once, and check what the bus recorder saw.
class Afhds2a : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stopped before the settings are cleared, so that no protocol left running works on
        // half-cleared data.
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        memset(&Telemetry, 0, sizeof(Telemetry));
        Transmitter.module_enable[A7105].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_AFHDS2A;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        // The lowest rate the option allows; the 0 left by memset is out of range.
        Model.proto_opts[OPT_SERVO_HZ] = 50;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        // The hook would otherwise answer the bus traffic of the next test.
        EMU_SetSpiReply(nullptr);
    }
    // Starts the protocol (with bind when asked) and runs to just after its
    // first callback.
    void Start(bool bind)
    {
        // The bind command comes after the initialisation and before the first callback, so the
        // first packet is already a bind packet.
        PROTOCOL_Init(0);
        if (bind)
            AFHDS2A_Cmds(PROTOCMD_BIND);
        // Skips to one step before the callback, then runs the step in which it falls due: 49999 +
        // 1 = 50000.
        SIM_SkipMs(FIRST_MS - 1);
        SIM_RunMs(1);
    }
    // Runs `n` send and receive slot pairs from a send slot just run.
    static void Periods(int n)
    {
        // The first pair of calls ends on a receive slot, the second on the next send slot, so
        // each turn adds one packet.
        for (int i = 0; i < n; i++) {
            SIM_SkipMs(SEND_MS - 1);
            SIM_RunMs(1);
            SIM_SkipMs(RECEIVE_MS - 1);
            SIM_RunMs(1);
        }
    }
    // The packets of the first callback and of `n` more periods.
    std::vector<A7105Packet> Packets(bool bind, int n)
    {
        // The recorder is opened before Start(), so the result holds n + 1 packets.
        SpiRecord rec;
        Start(bind);
        Periods(n);
        return a7105_packets(rec.Stop());
    }
    // Channel words follow the type byte and two IDs of four bytes, so word 0 is at byte 9, low
    // byte first: word 4 is bytes 17 and 18.
    static u16 Word(const Bytes& p, int word) { return (u16)(p[9 + 2 * word] | (p[10 + 2 * word] << 8)); }
};

TEST_F(Afhds2a, ChipSetUp)
{
    // Any tune but 0 would do; -1 sends the same three values as "tune -1" in the driver's test.
    Model.proto_opts[OPT_TUNE] = -1;
    SpiRecord rec;
    PROTOCOL_Init(0);
    auto w = rec.StopBytes();
    // The emulator's chip reset leaves the bus alone: the chip ID comes first.
    std::vector<Bytes> expected = {{0x06, 0x54, 0x75, 0xC5, 0x2A}};
    // Indexed by register number, 0x00 to 0x31. 0xFF marks a register that the set-up does not
    // write from its table, among them the FIFO (0x05) and the ID (0x06), which has already been
    // sent.
    static const u8 regs[] = {0xFF, 0x62, 0x00, 0x25, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3C,
                              0x05, 0x00, 0x50, 0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x4F, 0x62, 0x80,
                              0xFF, 0xFF, 0x2A, 0x32, 0xC3, 0x1F, 0x1E, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x3B,
                              0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F};
    for (u8 r = 0; r < sizeof(regs); r++)
        if (regs[r] != 0xFF)
            expected.push_back({r, regs[r]});
    // Register 0x28 gets its table value 0x17 first and then 0x0D here, for the 10 mW set in
    // SetUp().
    const std::vector<Bytes> tail = {
        {0xA0}, {0x0B, 0x33}, {0x0C, 0x31},
        // IF calibration, then the VCO bank at PLL 0x00 and 0xA0.
        {0x02, 0x01}, {0x42}, {0x42}, {0x62}, {0x24, 0x13}, {0x26, 0x3B},
        {0x0F, 0x00}, {0x02, 0x02}, {0x42}, {0x65}, {0x0F, 0xA0}, {0x02, 0x02}, {0x42}, {0x65},
        {0x25, 0x0A}, {0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D},
        {0x11, 0x4A}, {0x12, 0xFF}, {0x13, 0xFE},   // "Freq Tune" -1
        {0xA0}, {0x0B, 0x33}, {0x0C, 0x31}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(w, expected);
}

TEST_F(Afhds2a, IdAndHopChannelsFromTheFixedId)
{
    struct {
        u32 fixed_id;
        Bytes txid;
        Bytes hops;
    } cases[] = {
        {0, {0xFD, 0x25, 0xF9, 0x71}, {28, 128, 30, 114, 94, 144, 120, 18, 150, 118, 26, 76, 62, 78, 138, 164}},
        {1, {0x39, 0x88, 0xEB, 0xF2}, {148, 64, 114, 120, 162, 8, 60, 42, 112, 44, 110, 100, 56, 26, 74, 142}},
        {0x12345678, {0x43, 0xC7, 0xDB, 0x28}, {120, 150, 108, 72, 94, 110, 12, 148, 86, 60, 144, 154, 130, 84, 82, 18}},
        {0xDEADBEEF, {0x0F, 0xEF, 0xBB, 0xAD}, {17, 29, 73, 113, 119, 155, 59, 91, 43, 133, 27, 39, 31, 115, 141, 167}},
    };
    for (auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        auto p = Packets(true, 0);
        ASSERT_EQ(p.size(), 1u);
        // Layout of the first bind packet: type, transmitter ID, four bytes 0xFF where a receiver
        // ID goes in other packets, two bytes, then the 16 hop channels from byte 11.
        Bytes expected = {0xBB};
        expected.insert(expected.end(), c.txid.begin(), c.txid.end());
        expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00});
        expected.insert(expected.end(), c.hops.begin(), c.hops.end());
        expected.insert(expected.end(), 10, 0xFF);
        expected.push_back(0x00);
        EXPECT_EQ(p[0].data, expected) << c.fixed_id;
        EXPECT_EQ(p[0].channel, 0x8C);
        // Each case needs a new start, because the ID is taken from Model.fixed_id when the
        // protocol is set up.
        PROTOCOL_DeInit();
    }
}

TEST_F(Afhds2a, HopChannelsAreDistinctSpreadAndOfTheOtherParity)
{
    for (u32 id = 1; id < 200; id++) {
        // The multiplier is odd, so the 32-bit product differs for each id while its bits are well
        // spread.
        Model.fixed_id = id * 0x9E3779B1u;
        auto p = Packets(true, 0);
        ASSERT_EQ(p.size(), 1u);
        // Bytes 11 to 26 of the bind packet are the hop list.
        Bytes hops(p[0].data.begin() + 11, p[0].data.begin() + 27);
        int band[4] = {0};
        for (int i = 0; i < 16; i++) {
            u8 c = hops[i];
            ASSERT_TRUE(c >= 1 && c <= 168) << id;
            // The bands are 1-42, 43-85, 86-128 and 129-168. With 16 channels and at most five to
            // a band, no band can be empty.
            band[c <= 42 ? 0 : c <= 85 ? 1 : c <= 128 ? 2 : 3]++;
            for (int j = 0; j < i; j++)
                EXPECT_NE(hops[j], c) << id;
            // All of one parity: the seed's opposite, the same for all 16.
            EXPECT_EQ(c & 1, hops[0] & 1) << id;
        }
        for (int b = 0; b < 4; b++)
            EXPECT_LE(band[b], 5) << id;
        PROTOCOL_DeInit();
    }
}

TEST_F(Afhds2a, SticksPacketScalesAndLimitsChannels)
{
    Model.fixed_id = 1;
    // The value does not fit a positive s16 and is stored as a negative number; the packet still
    // has to carry the bytes 0xA1, 0xB2.
    Model.proto_opts[OPT_RXID] = (s16)0xA1B2;
    Model.proto_opts[OPT_RXID2] = 0x0C0D;
    // A word is 1500 + value / 20, kept within 875 to 2125: 5000 gives 1750, and 30000 is cut to
    // 2125. The division drops the remainder, so 19 and -19 both give 1500.
    const s32 values[8] = {10000, -10000, 12500, -12500, 30000, 5000, -19, 19};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    // If it were sent, word 8 would be 2000 instead of the centre value 1500.
    Channels[8] = 10000;   // beyond the model's 8 channels
    auto p = Packets(false, 0);
    ASSERT_EQ(p.size(), 1u);
    Bytes expected = {0x58, 0x39, 0x88, 0xEB, 0xF2, 0xA1, 0xB2, 0x0C, 0x0D};
    const u16 words[14] = {2000, 1000, 2125, 875, 2125, 1750, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    for (u16 w : words)
        expected.insert(expected.end(), {(u8)(w & 0xFF), (u8)(w >> 8)});
    expected.push_back(0x00);
    EXPECT_EQ(p[0].data, expected);
    // Data hops from the first channel of the list.
    EXPECT_EQ(p[0].channel, 148);
}

TEST_F(Afhds2a, LinkQualityOnAChannel)
{
    // Option n puts the link quality on word n + 3, as 1000 + 10 * quality: 87 gives 1870. For
    // -155 the result would be -550, which is raised to the lower limit 875.
    struct {
        s16 option;
        s32 lqi;
        int word;
        u16 value;
    } cases[] = {
        {1, 87, 4, 1870},     // "Ch5"
        {8, 100, 11, 2000},   // "Ch12"
        {2, -155, 5, 875},    // an error rate above 100 % keeps to the limit
    };
    for (auto& c : cases) {
        Model.proto_opts[OPT_LQI] = c.option;
        // Full deflection gives 2000, so in the first case the 1870 shows that the link quality
        // replaces the stick, and in the others the 2000 shows that channel 5 is left alone.
        Channels[4] = 10000;
        SpiRecord rec;
        PROTOCOL_Init(0);
        // Written after the initialisation and before the first callback, so it is the value the
        // first packet is built from.
        Telemetry.value[TELEM_FRSKY_LQI] = c.lqi;
        SIM_RunMs(FIRST_MS);
        auto p = a7105_packets(rec.Stop());
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(Word(p[0].data, c.word), c.value) << c.option;
        if (c.word != 4) {
            EXPECT_EQ(Word(p[0].data, 4), 2000);
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Afhds2a, SettingsAndFailsafePacketsInTheSequence)
{
    Model.proto_opts[OPT_OUTPUTS] = 3;   // "PPM/SBUS"
    Model.proto_opts[OPT_SERVO_HZ] = 335;
    Model.limits[0].flags = CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -100;
    Model.limits[2].flags = CH_FAILSAFE_EN;
    Model.limits[2].failsafe = 50;
    Model.limits[9].flags = CH_FAILSAFE_EN;   // beyond the model's channels
    SpiRecord rec;
    Start(false);
    // One period more than the count 1569 needs, so that the fail-safe packet it causes is still
    // recorded.
    Periods(1570);
    auto p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 1571u);
    std::vector<int> settings, failsafe;
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i].data[0] == 0xAA)
            settings.push_back((int)i);
        else if (p[i].data[0] == 0x56)
            failsafe.push_back((int)i);
        else
            EXPECT_EQ(p[i].data[0], 0x58) << i;
    }
    // After the packets of counts 0 and 1313: settings; after 1569: fail-safe.
    EXPECT_EQ(settings, (std::vector<int>{1, 1314}));
    EXPECT_EQ(failsafe, (std::vector<int>{1570}));

    Bytes ids = {0xFD, 0x25, 0xF9, 0x71, 0, 0, 0, 0};
    Bytes set = {0xAA};
    set.insert(set.end(), ids.begin(), ids.end());
    // The servo rate 335 is 0x014F and goes out low byte first, as 0x4F, 0x01.
    set.insert(set.end(), {0xFD, 0xFF, 0x4F, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x05, 0xDC, 0x05, 0xDD});
    set.insert(set.end(), 15, 0xFF);
    set.push_back(0x00);
    EXPECT_EQ(p[1].data, set);

    Bytes fs = {0x56};
    fs.insert(fs.end(), ids.begin(), ids.end());
    // Fail-safe positions are percentages turned into words as 1500 + 5 * percent: -100 gives 1000
    // (0x03E8), 50 gives 1750 (0x06D6). A channel without one sends 0xFFFF, and so does channel
    // 10, although its flag is set.
    fs.insert(fs.end(), {0xE8, 0x03, 0xFF, 0xFF, 0xD6, 0x06});   // 1000, none, 1750
    fs.insert(fs.end(), 22, 0xFF);
    fs.push_back(0x00);
    EXPECT_EQ(p[1570].data, fs);
    // The hop list repeats every 16 packets.
    for (size_t i = 16; i < p.size(); i++)
        ASSERT_EQ(p[i].channel, p[i - 16].channel) << i;
}

TEST_F(Afhds2a, SlotsAlternateEvery3850us)
{
    SpiRecord rec;
    Start(false);
    Periods(3);
    auto w = rec.Stop();
    auto p = a7105_packets(w);
    ASSERT_EQ(p.size(), 4u);
    for (size_t i = 1; i < p.size(); i++)
        EXPECT_EQ(p[i].ms - p[i - 1].ms, SEND_MS + RECEIVE_MS);
    // Each receive slot: receive mode and the receive strobe, 1700 after the send.
    std::vector<u32> rx;
    // A strobe is a window of a single byte, so comparing the whole window leaves out register
    // writes that contain the same value.
    for (auto& win : w)
        if (win.bytes == Bytes{A7105_RX})
            rx.push_back(win.ms);
    // The run ends on a send slot, so the fourth packet has no receive slot yet.
    ASSERT_EQ(rx.size(), 3u);
    for (size_t i = 0; i < rx.size(); i++)
        EXPECT_EQ(rx[i] - p[i].ms, SEND_MS);
}

// ---- Bind handshake --------------------------------------------------------

static Bytes bind_reply(u8 accepted)
{
    // A 37-byte reply: type 0xBC, the receiver's ID in bytes 5 to 8 and the accept flag in byte 9.
    // Bytes 1 to 4 stay 0, and the bind completes with them all the same.
    Bytes r(37, 0);
    r[0] = 0xBC;
    r[5] = 0x11;
    r[6] = 0x22;
    r[7] = 0x33;
    r[8] = 0x44;
    r[9] = accepted;
    return r;
}

TEST_F(Afhds2a, BindWithoutAReplyCyclesTheFirstThreeStates)
{
    auto p = Packets(true, 6);
    ASSERT_EQ(p.size(), 7u);
    std::vector<u8> kind, channel;
    for (auto& pkt : p) {
        // Byte 9 counts the 0xBC states from 0, so adding 2 gives the number of the state: 0 is
        // BIND2, 1 is BIND3, and 2 would be BIND4.
        kind.push_back(pkt.data[0] == 0xBB ? 1 : pkt.data[9] + 2);
        channel.push_back(pkt.channel);
    }
    // BIND1 (0xBB), BIND2 (0xBC, byte 9 = 0), BIND3 (byte 9 = 1), again.
    EXPECT_EQ(kind, (std::vector<u8>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(channel, (std::vector<u8>{0x8C, 0x0D, 0x8C, 0x0D, 0x8C, 0x0D, 0x8C}));
    EXPECT_EQ(p[1].data[27], 0x01);
    EXPECT_EQ(p[1].data[28], 0x80);
    // Without a reply the bind goes on with no time limit.
    EXPECT_EQ(PROTOCOL_Binding(), BIND_UNLIMITED);
}

TEST_F(Afhds2a, ReplyThatAcceptsEndsTheBindAfterFourBind4Packets)
{
    fake_a7105_on();
    // The mode value that the bind accepts as a received packet; 0x1F, tried in the next test, is
    // turned down.
    a7105_chip.regs[A7105_00_MODE] = 0x1B;
    Bytes r = bind_reply(1);
    memcpy(a7105_chip.fifo, r.data(), r.size());
    SpiRecord rec;
    // The reply is read within the first callback, so it has to be in the chip before this call
    // and can be taken out right after it.
    Start(true);
    a7105_chip.regs[A7105_00_MODE] = 0x00;   // no data replies afterwards
    memset(a7105_chip.fifo, 0, sizeof(a7105_chip.fifo));
    Periods(6);
    auto p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0].data[0], 0xBB);
    // Carries the learned receiver ID in bytes 5 to 8 and state 2 in byte 9.
    Bytes bind4 = {0xBC, 0xFD, 0x25, 0xF9, 0x71, 0x11, 0x22, 0x33, 0x44, 0x02, 0x00};
    bind4.insert(bind4.end(), 16, 0xFF);
    bind4.insert(bind4.end(), {0x01, 0x80});
    bind4.insert(bind4.end(), 8, 0xFF);
    bind4.push_back(0x00);
    std::vector<u8> channel;
    for (int i = 1; i <= 4; i++) {
        EXPECT_EQ(p[i].data, bind4) << i;
        channel.push_back(p[i].channel);
    }
    EXPECT_EQ(channel, (std::vector<u8>{0x0D, 0x8C, 0x0D, 0x8C}));
    // Data from hop 1 on, with the learned ID; the second data packet is the
    // settings packet.
    EXPECT_EQ(p[5].data[0], 0x58);
    EXPECT_EQ(Bytes(p[5].data.begin() + 5, p[5].data.begin() + 9), (Bytes{0x11, 0x22, 0x33, 0x44}));
    // The hop list for fixed ID 0 starts 28, 128, 30: the first data packet takes the second entry
    // and the settings packet the third.
    EXPECT_EQ(p[5].channel, 128);
    EXPECT_EQ(p[6].data[0], 0xAA);
    EXPECT_EQ(p[6].channel, 30);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The ID is kept in the model as two words, high byte first, so that data packets can address
    // this receiver later.
    EXPECT_EQ(Model.proto_opts[OPT_RXID], 0x1122);
    EXPECT_EQ(Model.proto_opts[OPT_RXID2], 0x3344);
}

TEST_F(Afhds2a, RepliesThatDoNotAcceptOrDoNotFit)
{
    struct {
        const char* name;
        u8 mode;
        Bytes reply;
        s16 rxid;
    } cases[] = {
        // The ID is learned, but the bind goes on.
        {"not accepted", 0x1B, bind_reply(0), 0x1122},
        {"wrong type", 0x1B, [] { Bytes r = bind_reply(1); r[0] = 0xBB; return r; }(), 0},
        {"mode not exactly a packet", 0x1F, bind_reply(1), 0},
    };
    for (auto& c : cases) {
        // The first case stores an ID, which would spoil the 0 that the next ones expect.
        Model.proto_opts[OPT_RXID] = 0;
        // Clears the table, the FIFO and the read position, so it has to come before the chip is
        // filled.
        fake_a7105_on();
        a7105_chip.regs[A7105_00_MODE] = c.mode;
        memcpy(a7105_chip.fifo, c.reply.data(), c.reply.size());
        auto p = Packets(true, 3);
        ASSERT_EQ(p.size(), 4u) << c.name;
        EXPECT_EQ(p[1].data[0], 0xBC) << c.name;
        EXPECT_EQ(p[1].data[9], 0) << c.name;   // BIND2, not BIND4
        // The fourth packet is BIND1 again, so the cycle was not left.
        EXPECT_EQ(p[3].data[0], 0xBB) << c.name;
        EXPECT_EQ(Model.proto_opts[OPT_RXID], c.rxid) << c.name;
        EXPECT_EQ(PROTOCOL_Binding(), BIND_UNLIMITED) << c.name;
        PROTOCOL_DeInit();
    }
}

// ---- Telemetry -------------------------------------------------------------

static Bytes telemetry_reply(std::vector<std::array<u8, 4>> records)
{
    // Records that are not filled in keep type 0xFF, which the receiver code stores nothing for.
    Bytes r(37, 0xFF);
    r[0] = 0xAA;
    // The ID bytes match neither the model nor the transmitter, yet the sensor tests expect the
    // values to be stored.
    for (int i = 1; i < 9; i++)
        r[i] = (u8)i;
    r[9] = 0;
    // Each record is type, instance, value low byte, value high byte. Seven of them fill the
    // packet exactly, 9 + 4 * 7 = 37; further ones are dropped.
    for (size_t i = 0; i < records.size() && i < 7; i++)
        for (int j = 0; j < 4; j++)
            r[9 + 4 * i + j] = records[i][j];
    return r;
}

class Afhds2aTelemetry : public Afhds2a {
protected:
    // Data packets until the first callback has read `reply`.
    void Receive(const Bytes& reply, u8 mode = 0)
    {
        // Zeroes the whole chip, so the mode and the reply must be set after it.
        fake_a7105_on();
        a7105_chip.regs[A7105_00_MODE] = mode;
        // An empty reply has no data pointer to copy from.
        std::copy(reply.begin(), reply.end(), a7105_chip.fifo);
        Start(false);
    }
};

TEST_F(Afhds2aTelemetry, SensorRecordsIntoTheStore)
{
    // Types: 0 voltage, 1 temperature, 2 RPM, 3 cell, 252 RSSI.
    Receive(telemetry_reply({{0, 0, 0xF4, 0x01},      // 500
                             {0, 1, 0x2C, 0x01},      // 300
                             {1, 0, 0x84, 0x03},      // 900: 50 degrees
                             {2, 0, 0x10, 0x27},      // 10000
                             {3, 0, 0x68, 0x10},      // cell 4200
                             {3, 1, 0xD0, 0x07},      // cell 2000
                             {252, 0, 0x4B, 0x01}})); // low byte 75
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 500);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT2], 300);
    // The raw value is tenths of a degree with an offset of 400: (900 - 400) / 10 = 50.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_TEMP1], 50);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 10000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL1], 4200);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL2], 2000);
    // The sum of the cells, 4200 + 2000.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 6200);
    // The high byte of the record is 0x01 and must be ignored; the full word would be 331.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 75);
    for (int id : {TELEM_FRSKY_VOLT1, TELEM_FRSKY_VOLT2, TELEM_FRSKY_TEMP1, TELEM_FRSKY_RPM, TELEM_FRSKY_CELL1,
                   TELEM_FRSKY_CELL2, TELEM_FRSKY_ALL_CELL, TELEM_FRSKY_RSSI})
        EXPECT_TRUE(TELEMETRY_IsUpdated(id)) << id;
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT3));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_LQI));
}

TEST_F(Afhds2aTelemetry, VoltageInstancesCellsBeyondSixAndErrorRate)
{
    // Voltages: instance 0 is the first, other instances by their count;
    // seven cells: six are stored and summed (16 bits).
    Receive(telemetry_reply({{0, 2, 0x01, 0x00}, {0, 5, 0x02, 0x00}, {0, 7, 0x03, 0x00}, {254, 0, 0x0C, 0x00},
                             {3, 0, 0x00, 0x80}, {3, 0, 0x00, 0x80}, {2, 0, 0x05, 0x00}}));
    // None of the three records has instance 0, so the first voltage is not touched.
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT1));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT2], 2);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT3], 3);
    // Type 254 is an error rate, stored as its complement: 100 - 12 = 88.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 88);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 0);   // 0x8000 + 0x8000 wraps
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_ALL_CELL));
    // The second reply needs a fresh start, since Receive() delivers it to the first callback.
    PROTOCOL_DeInit();

    memset(&Telemetry, 0, sizeof(Telemetry));
    std::vector<std::array<u8, 4>> cells(7, {3, 0, 0x01, 0x00});
    Receive(telemetry_reply(cells));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL6], 1);
    // Seven cells of value 1 would add up to 7; the 6 shows that the last one is left out.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 6);
}

TEST_F(Afhds2aTelemetry, RepliesThatLeaveTheStoreAlone)
{
    // Holds a valid RPM record, so a reply that was wrongly let through would show in the store.
    Bytes rpm = telemetry_reply({{2, 0, 0x10, 0x27}, {250, 0, 1, 0}, {251, 0, 1, 0}, {99, 0, 1, 0}});
    Bytes wrong_type = rpm;
    wrong_type[0] = 0xAB;
    struct {
        const char* name;
        Bytes reply;
        u8 mode;
    } cases[] = {
        {"wrong type", wrong_type, 0x00},
        {"receive error", rpm, 0x20},
        {"other error", rpm, 0x40},
    };
    for (auto& c : cases) {
        // Clears the updated marks as well, so that one case cannot hide or cause a failure in the
        // next.
        memset(&Telemetry, 0, sizeof(Telemetry));
        Receive(c.reply, c.mode);
        for (int id = 0; id < TELEM_FRSKY_LAST; id++)
            EXPECT_FALSE(TELEMETRY_IsUpdated(id)) << c.name << " " << id;
        EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0) << c.name;
        PROTOCOL_DeInit();
    }
    // Unknown and unused types alone: nothing stored either.
    memset(&Telemetry, 0, sizeof(Telemetry));
    Receive(telemetry_reply({{250, 0, 1, 0}, {251, 0, 1, 0}, {99, 0, 1, 0}, {255, 0, 1, 0}}));
    for (int id = 0; id < TELEM_FRSKY_LAST; id++)
        EXPECT_FALSE(TELEMETRY_IsUpdated(id)) << id;
}

TEST_F(Afhds2aTelemetry, ReceiverAskingForSettingsGetsThemNext)
{
    Bytes ask = telemetry_reply({{2, 0, 0x10, 0x27}});
    // 0xFC is also the number of the RSSI type, but in byte 9, the first record's type, it makes
    // the reply a request for settings.
    ask[9] = 0xFC;
    SpiRecord rec;
    // The first callback finds an empty FIFO; this call is there to send packet 0 and install the
    // fake chip.
    Receive(Bytes{});
    // The reply to packet 1 asks; packet 2 would be a sticks packet.
    memcpy(a7105_chip.fifo, ask.data(), ask.size());
    Periods(1);
    // Taken away so that the request is seen once; the last packet is then a sticks packet again.
    memset(a7105_chip.fifo, 0, sizeof(a7105_chip.fifo));
    Periods(2);
    auto p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 4u);
    std::vector<u8> kind;
    for (auto& pkt : p)
        kind.push_back(pkt.data[0]);
    // The first 0xAA is the regular settings packet after count 0, the second the answer to the
    // request.
    EXPECT_EQ(kind, (std::vector<u8>{0x58, 0xAA, 0xAA, 0x58}));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_RPM));
}

// ---- Commands and options ----------------------------------------------------

TEST_F(Afhds2a, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_NUMCHAN)), 14);
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_FRSKY);
    Model.fixed_id = 4321;
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_CURRENT_ID)), 4321);
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_RESET)), 1);
    // With the chip reported missing, the reset behind this command fails and the answer turns to
    // -1. The setting is global and is taken back at once.
    EMU_SetChipMissing(A7105, 1);
    EXPECT_EQ(PROTO_INT(AFHDS2A_Cmds(PROTOCMD_DEINIT)), -1);
    EMU_SetChipMissing(A7105, 0);

    // "Servo Hz" outside 50-400 becomes 50 when the options are asked for.
    const s16 stored[] = {30, 49, 50, 400, 401, 0, -5};
    // Both ends of the range are kept. A rate that is too high also falls back to 50, not to the
    // nearer limit: 401 becomes 50.
    const s16 kept[] = {50, 50, 50, 400, 50, 50, 50};
    for (int i = 0; i < 7; i++) {
        Model.proto_opts[OPT_SERVO_HZ] = stored[i];
        const char* const* opts = (const char* const*)AFHDS2A_Cmds(PROTOCMD_GETOPTIONS);
        ASSERT_NE(opts, nullptr);
        EXPECT_EQ(Model.proto_opts[OPT_SERVO_HZ], kept[i]) << stored[i];
    }
    struct ProtoOption opt;
    const char* const* opts = (const char* const*)AFHDS2A_Cmds(PROTOCMD_GETOPTIONS);
    const char* names[] = {"Outputs", "Servo Hz", "LQI output", "Freq Tune", "RX ID", "RX ID2"};
    for (int i = 0; i < 6; i++) {
        ASSERT_TRUE(PROTOCOL_GetOption(opts, i, &opt));
        EXPECT_STREQ(opt.name, names[i]);
    }
    PROTOCOL_GetOption(opts, 1, &opt);
    EXPECT_EQ(opt.min, 50);
    EXPECT_EQ(opt.max, 400);
    EXPECT_EQ(opt.step_small, 5);
    PROTOCOL_GetOption(opts, 2, &opt);
    // Off and the eight channels from "Ch5" to "Ch12".
    EXPECT_EQ(opt.num_values, 9);
    PROTOCOL_GetOption(opts, 3, &opt);
    EXPECT_EQ(opt.step_large, 10);
    // There are six options, so index 6 is the first past the end.
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 6, &opt));
}

TEST_F(Afhds2a, FreqTuneAndPowerFollowChangesWhileRunning)
{
    SpiRecord rec;
    Start(false);
    Model.proto_opts[OPT_TUNE] = 300;
    Model.tx_power = TXPOWER_150mW;
    // Two periods, though the changes take effect in the first: a second write of the same value
    // would show in the lists below.
    Periods(2);
    auto w = rec.Stop();
    // The register table, the set-up, then once each at the next callback.
    EXPECT_EQ(a7105_writes(w, A7105_12_PLL_IV), (std::vector<u8>{0x00, 0x00, 0x02}));
    // 0x17 is from the register table, 0x0D is the 10 mW of SetUp() and 0x1F the new power. In the
    // list above, 0x02 is the high byte of 0x0266, the offset for a tune of 300.
    EXPECT_EQ(a7105_writes(w, A7105_28_TX_TEST), (std::vector<u8>{0x17, 0x0D, 0x1F}));
}

TEST_F(Afhds2a, ChipThatNeverCalibratesIsGivenUp)
{
    fake_a7105_on();
    // The IF calibration fails on this bit, so the VCO part is not reached and 2 is never written
    // to the calibration register.
    a7105_chip.regs[A7105_22_IF_CALIB_I] = 0x10;
    SpiRecord rec;
    PROTOCOL_Init(0);
    // Runs 4000 steps past the usual first callback, so a packet sent late would be recorded as
    // well.
    SIM_RunMs(FIRST_MS + 4000);
    auto w = rec.Stop();
    // Five set-ups (the table's 0x00, then the IF calibration), no packet.
    EXPECT_EQ(a7105_writes(w, A7105_02_CALC), (std::vector<u8>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(a7105_packets(w).empty());
}
