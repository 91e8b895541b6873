// Hubsan4 on the emulated clock: chip set-up, session IDs and packets checked
// byte for byte in the bus record; the bind handshake and telemetry answered
// by a fake chip through the bus's reply hook.
#include <gtest/gtest.h>

#include <cstring>

#include "a7105_chip.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "telemetry.h"
#include "transmitter.h"

// Runs the Hubsan protocol on emulated time and compares the bytes it sends to the A7105 with
// expected ones. A test sets Model and Channels, starts an SpiRecord, calls PROTOCOL_Init, lets
// the clock run, then picks the packets out of the stopped record. The record has to start before
// the init, or the set-up writes are lost. Tests that need replies switch on the fake chip and
// load its FIFO or registers before time runs. Run lengths are sums of the protocol's own waits,
// so a changed wait also changes the packet counts.
enum { OPT_FORMAT = 0, OPT_VTX, OPT_TELEMETRY, OPT_TUNE };
// Values of the format option. H107 is 0, so the cleared Model selects it unless a test sets
// another format.
enum { H107 = 0, H301, H501 };
// Time from PROTOCOL_Init to the first packet: running exactly this long yields one packet.
static const u32 FIRST_MS = 10000;

// Protocol, reply hook, Model and Transmitter are global, so they are reset before each test, and
// the protocol and hook again after it. Otherwise a fake chip left on would answer in the next
// test.
class Hubsan : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        // The memset leaves port 0, which is also what "none" gives in the hardware file, so the
        // chip gets a port here.
        Transmitter.module_enable[A7105].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_HUBSAN;
        Model.num_channels = 11;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x12345678;   // session ID 0xADB2E4C9, channel 110
        Model.proto_opts[OPT_TELEMETRY] = 1;   // "Off"
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
    static void Run(u32 ms) { SIM_RunMs(ms); }
    // Adds modulo 256, so a packet that includes its checksum sums to 0.
    static u8 Sum(const Bytes& p)
    {
        u8 s = 0;
        for (u8 b : p)
            s = (u8)(s + b);
        return s;
    }
    // Appends the byte that brings the sum to 0 modulo 256, turning 15 bytes into a full packet of
    // 16. Example: the H501 packet 1, 110, AD B2 E4 C9 and zeros sums to 891, which is 123 modulo
    // 256, so 133 is appended.
    static Bytes WithChecksum(Bytes p)
    {
        p.push_back((u8)(256 - Sum(p)));
        return p;
    }
};

TEST_F(Hubsan, ChipSetUp)
{
    Model.proto_opts[OPT_TUNE] = -1;
    SpiRecord rec;
    PROTOCOL_Init(0);
    auto w = rec.StopBytes();
    // Each entry is one bus window, compared in order. Two-byte entries write a register; 0x42 is
    // a read of register 0x02 (0x40 plus the address). Writing 2 to that register starts a
    // calibration, done once at channel 0x00 and once at 0xA0.
    const std::vector<Bytes> setup = {
        {0x06, 0x55, 0x20, 0x10, 0x41}, {0x01, 0x63}, {0x03, 0x0F}, {0x0D, 0x05}, {0x0E, 0x04}, {0x15, 0x2B},
        {0x18, 0x62}, {0x19, 0x80}, {0x1C, 0x0A}, {0x1F, 0x07}, {0x20, 0x17}, {0x29, 0x47}, {0xA0},
        {0x02, 0x01}, {0x42}, {0x42}, {0x62}, {0x24, 0x13}, {0x26, 0x3B}, {0x0F, 0x00}, {0x02, 0x02}, {0x42},
        {0x65}, {0x0F, 0xA0}, {0x02, 0x02}, {0x42}, {0x65}, {0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D},
        {0x11, 0x4A}, {0x12, 0xFF}, {0x13, 0xFE}, {0xA0}};
    EXPECT_EQ(w, setup);
    // H107 binds by itself, without time limit.
    EXPECT_EQ(PROTOCOL_Binding(), BIND_UNLIMITED);
}

TEST_F(Hubsan, SessionIdAndChannelInTheFirstBindPacket)
{
    struct {
        u32 fixed_id;
        u32 session;
        u8 channel;
    } cases[] = {
        {0, 0xAD9244D5, 110},
        {1, 0x2A02AAB3, 50},
        {0x12345678, 0xADB2E4C9, 110},
        {0xDEADBEEF, 0x36D1CD85, 30},
    };
    for (auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        SpiRecord rec;
        PROTOCOL_Init(0);
        Run(FIRST_MS);
        auto p = a7105_packets(rec.Stop());
        ASSERT_EQ(p.size(), 1u);
        // Byte 1 names the channel and bytes 2 to 5 carry the session ID, highest byte first. The
        // nine bytes after them are the H107 tail.
        EXPECT_EQ(p[0].data, WithChecksum({1, c.channel, (u8)(c.session >> 24), (u8)(c.session >> 16),
                                           (u8)(c.session >> 8), (u8)c.session, 0x08, 0xE4, 0xEA, 0x9E, 0x50,
                                           0xDB, 0x04, 0x26, 0x79}))
            << c.fixed_id;
        EXPECT_EQ(p[0].channel, c.channel);
        // Stops the protocol so that the next pass starts afresh with its own fixed ID.
        PROTOCOL_DeInit();
    }
}

TEST_F(Hubsan, HandshakeWithAnAnsweringModel)
{
    fake_a7105_on();
    // The same answer serves every reply slot: byte 1 is the 9 that ends the bind, bytes 2 to 5
    // are the new chip ID.
    const Bytes answer = {0x0A, 9, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(a7105_chip.fifo, answer.data(), answer.size());
    SpiRecord rec;
    PROTOCOL_Init(0);
    // Counted from the first packet, the handshake packets fall at 0, 8000, 16000 and 24000. The
    // first data packet follows at 24000 + 3000 + 4500 + 28000 = 59500 and the second at 69500,
    // where the run ends.
    Run(FIRST_MS + 4 * 8000 - 500 + 28000 + 10000);
    auto w = rec.Stop();
    auto p = a7105_packets(w);
    ASSERT_EQ(p.size(), 6u);
    std::vector<u8> kind;
    for (int i = 0; i < 4; i++) {
        kind.push_back(p[i].data[0]);
        EXPECT_EQ(p[i].channel, 110);
        EXPECT_EQ(Sum(p[i].data), 0);
        if (i) {
            EXPECT_EQ(p[i].ms - p[i - 1].ms, 3000u + 4500 + 500);
        }
    }
    EXPECT_EQ(kind, (std::vector<u8>{1, 3, 1, 9}));
    // The reply after BIND_4 gives the chip ID; the last reply's byte 1 ends
    // the bind, and data follow 28000 after it.
    bool new_id = false;
    for (auto& win : w)
        new_id = new_id || win.bytes == Bytes{0x06, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_TRUE(new_id);
    // 0x07 comes from the chip set-up, 0x0F is written later in the handshake.
    EXPECT_EQ(a7105_writes(w, A7105_1F_CODE_I), (std::vector<u8>{0x07, 0x0F}));
    EXPECT_EQ(p[4].data[0], 0x20);
    EXPECT_EQ(p[4].ms - p[3].ms, 3000u + 4500 + 28000);
    EXPECT_EQ(p[5].ms - p[4].ms, 10000u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Hubsan, HandshakeWithoutAnswers)
{
    // Nothing comes in: the mode register keeps its busy bit, and every reply
    // slot starts over at BIND_1; the H107 changes its chip ID every 20 passes.
    fake_a7105_on();
    a7105_chip.regs[A7105_00_MODE] = 0x01;
    SpiRecord rec;
    PROTOCOL_Init(0);
    // Passes are 12000 apart, so packets at 0, 12000 and on to 240000 after the first make 21.
    Run(FIRST_MS + 20 * 12000 + 1);
    auto w = rec.Stop();
    auto p = a7105_packets(w);
    ASSERT_EQ(p.size(), 21u);
    for (size_t i = 0; i < p.size(); i++) {
        EXPECT_EQ(p[i].data[0], 1) << i;
        if (i) {
            EXPECT_EQ(p[i].ms - p[i - 1].ms, 12000u) << i;
        }
    }
    int ids = 0;
    for (auto& win : w)
        if (win.bytes == Bytes{0x06, 0xAA, 0x20, 0x10, 0x41})
            ids++;
    // Set-up writes the ID 55 20 10 41, so this one appears only through the change. It takes
    // effect with the twentieth packet, p[19]; p[18] still has the tail.
    EXPECT_EQ(ids, 1);
    // With the second chip ID the bind packet has no H107 tail.
    EXPECT_EQ(p[18].data[6], 0x08);
    EXPECT_EQ(p[19].data, WithChecksum({1, 110, 0xAD, 0xB2, 0xE4, 0xC9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(PROTOCOL_Binding(), BIND_UNLIMITED);
}

TEST_F(Hubsan, LastStepRepeatsUntilTheModelSaysDone)
{
    // Replies come in but never say done: BIND_7 again 15000 after BIND_8.
    fake_a7105_on();
    SpiRecord rec;
    PROTOCOL_Init(0);
    // The fourth packet is at 24000 after the first, and every repeat adds 7500 + 15000, giving
    // 46500 and 69000.
    Run(FIRST_MS + 3 * 8000 + 7500 + 15000 + 7500 + 15000);
    auto p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[3].data[0], 9);
    EXPECT_EQ(p[4].data[0], 9);
    EXPECT_EQ(p[5].data[0], 9);
    EXPECT_EQ(p[4].ms - p[3].ms, 3000u + 4500 + 15000);
    EXPECT_EQ(PROTOCOL_Binding(), BIND_UNLIMITED);
}

TEST_F(Hubsan, H501HandshakeCarriesItsMarksAndCounter)
{
    Model.proto_opts[OPT_FORMAT] = H501;
    fake_a7105_on();
    a7105_chip.fifo[1] = 1;   // never done
    SpiRecord rec;
    PROTOCOL_Init(0);
    // H501 doesn't bind by itself, so the handshake has to be asked for.
    PROTOCOL_Bind();
    Run(FIRST_MS + 3 * 8000 + 7500 + 15000 + 1);
    auto p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].data, WithChecksum({1, 110, 0xAD, 0xB2, 0xE4, 0xC9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The marks 0x62 0x16 in bytes 7 and 8 start with the second packet; the first goes without
    // them.
    EXPECT_EQ(p[1].data, WithChecksum({3, 110, 0xAD, 0xB2, 0xE4, 0xC9, 0, 0x62, 0x16, 0, 0, 0, 0, 0, 0}));
    // The last step counts its packets in byte 2.
    EXPECT_EQ(p[3].data, WithChecksum({9, 110, 1, 0xB2, 0xE4, 0xC9, 0, 0x62, 0x16, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p[4].data[2], 2);
}

TEST_F(Hubsan, OtherFormatsStartWithoutBind)
{
    for (int format : {H301, H501}) {
        Model.proto_opts[OPT_FORMAT] = format;
        EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
        Channels[0] = 10000;    // aileron
        Channels[1] = -10000;   // elevator, sent the other way round
        Channels[3] = 5000;     // rudder, the other way round
        Channels[4] = 1;        // altitude hold
        Channels[8] = 1;        // LEDs
        SpiRecord rec;
        PROTOCOL_Init(0);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        Run(FIRST_MS + 10000);
        auto w = rec.Stop();
        auto p = a7105_packets(w);
        ASSERT_EQ(p.size(), 2u);
        // The session ID is the chip ID at once.
        bool session_id = false;
        for (auto& win : w)
            session_id = session_id || win.bytes == Bytes{0x06, 0xAD, 0xB2, 0xE4, 0xC9};
        EXPECT_TRUE(session_id);
        // Bytes 2, 4, 6 and 8 are throttle, rudder, elevator and aileron. Throttle 0 gives 128;
        // rudder 5000 turned round gives 63, about a quarter of the range; both full deflections
        // give 255.
        EXPECT_EQ(p[0].data, WithChecksum({0x20, 0, 128, 0, 63, 0, 255, 0, 255, 0x01, 0x61, 0xDB, 0x04, 0x26, 0x79}));
        EXPECT_EQ(p[0].channel, 110);
        PROTOCOL_DeInit();
    }
    Model.proto_opts[OPT_FORMAT] = H107;
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
}

TEST_F(Hubsan, H107FramesAndTheVideoFrequency)
{
    fake_a7105_on();
    const Bytes answer = {0, 9, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(a7105_chip.fifo, answer.data(), answer.size());
    Channels[2] = 10000;    // throttle
    Channels[4] = 1;        // LEDs
    Channels[5] = 1;        // flips
    SpiRecord rec;
    PROTOCOL_Init(0);
    EXPECT_EQ(Model.proto_opts[OPT_VTX], 5885);
    // Binding ends as in the handshake test, with the first data packet 59500 after the first bind
    // packet. Four more steps of 10000 complete a frame of five.
    Run(FIRST_MS + 4 * 8000 - 500 + 28000 + 4 * 10000);
    auto w = rec.Stop();
    auto p = a7105_packets(w);
    ASSERT_EQ(p.size(), 9u);
    // Centred sticks differ by direction: rudder and elevator, sent the other way round, give 127,
    // aileron gives 128.
    const Bytes control =
        WithChecksum({0x20, 0, 255, 0, 127, 0, 127, 0, 128, 0x0E, 0x64, 0x19, 0, 0, 0});
    for (int i = 4; i < 8; i++) {
        EXPECT_EQ(p[i].data, control) << i;
        EXPECT_EQ(p[i].channel, 110) << i;
    }
    // The fifth packet of a frame names the video channel: 5885 MHz.
    EXPECT_EQ(p[8].data, WithChecksum({0x40, 0x16, 0xFD, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p[8].channel, 110 + 35);
    // Power at the first packet of every five.
    EXPECT_EQ(a7105_writes(w, A7105_28_TX_TEST).size(), 2u);
}

TEST_F(Hubsan, VideoFrequencyOption)
{
    const s16 stored[] = {0, 5645, 5945};
    const s16 used[] = {5885, 5645, 5945};
    for (int i = 0; i < 3; i++) {
        Model.proto_opts[OPT_VTX] = stored[i];
        // Called for its side effect: asking for the options replaces a stored 0 with the default
        // 5885 and leaves the limits 5645 and 5945 alone.
        HUBSAN_Cmds(PROTOCMD_GETOPTIONS);
        EXPECT_EQ(Model.proto_opts[OPT_VTX], used[i]);
    }
    struct ProtoOption opt;
    const char* const* opts = (const char* const*)HUBSAN_Cmds(PROTOCMD_GETOPTIONS);
    const char* names[] = {"Format", "vTX MHz", "Telemetry", "Freq Tune"};
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(PROTOCOL_GetOption(opts, i, &opt));
        EXPECT_STREQ(opt.name, names[i]);
    }
    PROTOCOL_GetOption(opts, 1, &opt);
    EXPECT_EQ(opt.min, 5645);
    EXPECT_EQ(opt.max, 5945);
    EXPECT_EQ(opt.step_small, 5);
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 4, &opt));
}

TEST_F(Hubsan, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_NUMCHAN)), 11);
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 11);
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_VAVI);
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_OFF);
    Model.proto_opts[OPT_TELEMETRY] = 0;
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(A7105, 1);
    EXPECT_EQ(PROTO_INT(HUBSAN_Cmds(PROTOCMD_DEINIT)), -1);
    // SetUp doesn't restore this switch, so a chip left missing would carry over into later tests.
    EMU_SetChipMissing(A7105, 0);
}

// ---- Telemetry -------------------------------------------------------------

class HubsanTelemetry : public Hubsan {
protected:
    // An H301 link with telemetry, answering `packet` in every listening slot.
    std::vector<SpiWindow> Frame(const Bytes& packet)
    {
        // H301 starts without a bind, so listening begins right after the first data packet.
        Model.proto_opts[OPT_FORMAT] = H301;
        Model.proto_opts[OPT_TELEMETRY] = 0;
        fake_a7105_on();
        memcpy(a7105_chip.fifo, packet.data(), packet.size());
        SpiRecord rec;
        PROTOCOL_Init(0);
        // Cleared after the init, so a value found later was received in this run and not left by
        // an earlier one.
        memset(&Telemetry, 0, sizeof(Telemetry));
        Run(FIRST_MS + 10000);
        return rec.Stop();
    }
};

TEST_F(HubsanTelemetry, VoltageFromAnIntactPacket)
{
    for (u8 type : {0xE1, 0xE7}) {
        auto w = Frame(WithChecksum({type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53, 0}));
        EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT1], 0x53) << (int)type;
        EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_VAVI_VOLT1));
        // One packet and seven slots of 1 ms: the next packet 10 ms on.
        auto p = a7105_packets(w);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1].ms - p[0].ms, 10000u);
        PROTOCOL_DeInit();
    }
}

TEST_F(HubsanTelemetry, BadPacketsChangeNothing)
{
    Bytes bad_sum = WithChecksum({0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53, 0});
    // Byte 15 is the checksum. The other two cases have a correct one and are refused for their
    // type byte alone.
    bad_sum[15]++;
    const Bytes cases[] = {
        bad_sum,
        WithChecksum({0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53, 0}),
        WithChecksum({0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53, 0}),
    };
    for (auto& c : cases) {
        Frame(c);
        EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT1], 0);
        EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_VAVI_VOLT1));
        PROTOCOL_DeInit();
    }
}
