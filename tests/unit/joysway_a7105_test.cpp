// Joysway on the emulated clock: ID, beacon, hops and packets checked byte for
// byte in the bus record.
#include <gtest/gtest.h>

#include <cstring>

#include "a7105_chip.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "transmitter.h"

// Drives the Joysway protocol packet by packet and checks its ID, beacon, hopping and packet bytes
// in the bus record. Run records from PROTOCOL_Init on and advances the clock one period per
// packet, while Packet builds the expected bytes independently, checksum included. The tests
// change Model and Channels before calling Run, because the protocol works from those globals.
static const u32 PERIOD_MS = 6000;

class Joysway : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[A7105].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_JOYSWAY;
        Model.num_channels = 4;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x12345678;   // ID 0xF8BFA612
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    std::vector<SpiWindow> Run(int packets)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        // Each round skips the period except its last step and runs that one, so a round yields
        // one packet and 256 of them stay cheap.
        for (int i = 0; i < packets; i++) {
            SIM_SkipMs(PERIOD_MS - 1);
            SIM_RunMs(1);
        }
        return rec.Stop();
    }
    // ID and values go high byte first: 614 is 0x0266 and becomes 02 66. With four values the
    // count lands at index 5 + 4 * 2 = 13, where the hop test reads it.
    static Bytes Packet(u8 kind, u32 id, std::initializer_list<u16> values, u8 count)
    {
        Bytes p = {kind, (u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id};
        for (u16 v : values)
            p.insert(p.end(), {(u8)(v >> 8), (u8)(v & 0xFF)});
        p.insert(p.end(), {count, 0});
        u8 sum = 0;
        for (u8 b : p)
            sum = (u8)(sum + b);
        // The last byte brings the sum of the whole packet to 0 modulo 256. A sum of 0 gives 256,
        // which the cast turns back into 0.
        p.push_back((u8)(256 - sum));
        return p;
    }
};

TEST_F(Joysway, IdFromTheFixedIdOrTheConfiguration)
{
    struct {
        u32 fixed_id;
        u32 id;
    } cases[] = {{1, 0xF8AD9244}, {0x12345678, 0xF8BFA612}};
    for (auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        auto w = Run(2);
        // The first bus window is the ID write: register 0x06, then four bytes, high byte first.
        EXPECT_EQ(w[0].bytes, (Bytes{0x06, (u8)(c.id >> 24), (u8)(c.id >> 16), (u8)(c.id >> 8), (u8)c.id}));
        EXPECT_EQ(PROTOCOL_CurrentID(), c.id);
        PROTOCOL_DeInit();
    }
    // Without a fixed ID the configuration records seed it.
    Model.fixed_id = 0;
    // Taken after fixed_id is cleared and before Run, since fixed_id is part of Model and a
    // different value would change the sum. The seed's bytes are then fed to the generator lowest
    // first.
    u32 seed = Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter));
    u32 lfsr = RAND_SEED_INIT;
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (seed >> (8 * i)) & 0xFF);
    Run(1);
    // The shift leaves 24 random bits, so the top byte is exactly 0xF8, as in the fixed IDs above.
    EXPECT_EQ(PROTOCOL_CurrentID(), (lfsr >> 8) | 0xF8000000);
    EXPECT_EQ(PROTO_INT(JOYSWAY_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
}

TEST_F(Joysway, BeaconHopsAndPackets)
{
    Channels[0] = 10000;
    Channels[1] = -10000;
    Channels[2] = 30000;
    Channels[3] = 2000;
    auto w = Run(256);
    auto p = a7105_packets(w);
    ASSERT_EQ(p.size(), 256u);
    const u32 id = 0xF8BFA612;
    // 512 +- 511, limited to 0..1023.
    EXPECT_EQ(p[0].data, Packet(0xAA, id, {1023, 1, 1023, 614}, 0));
    EXPECT_EQ(p[1].data, Packet(0x55, id, {1023, 1, 1023, 614}, 1));
    EXPECT_EQ(p[0].channel, 10);
    // Even packets hop through 48-68, odd ones stay on 48.
    for (int n = 1; n < 254; n++) {
        // Packet 2 goes out on 49 and packet 40 on 68; at packet 42, 21 % 21 is 0 and the hops
        // start again from 48.
        u8 expected = n & 1 ? 48 : (u8)(48 + (n / 2) % 21);
        ASSERT_EQ(p[n].channel, expected) << n;
        ASSERT_EQ(p[n].data[0], 0x55) << n;
        ASSERT_EQ(p[n].data[13], n) << n;
    }
    // The beacon returns after 254 packets, so the loop above stops at 253.
    EXPECT_EQ(p[254].data[0], 0xAA);
    EXPECT_EQ(p[254].channel, 10);
    EXPECT_EQ(p[255].channel, 48);
    // The beacon goes out under the common chip ID; the link's own follows.
    std::vector<Bytes> ids;
    for (auto& win : w)
        if (win.bytes.size() == 5 && win.bytes[0] == 0x06)
            ids.push_back(win.bytes);
    const Bytes common = {0x06, 0x54, 0x75, 0xC5, 0x2A}, own = {0x06, 0xF8, 0xBF, 0xA6, 0x12};
    // The first own is written at init. Beacons 0 and 254 each add a common and, for the packet
    // after them, an own.
    EXPECT_EQ(ids, (std::vector<Bytes>{own, common, own, common, own}));
    for (size_t i = 1; i < p.size(); i++)
        ASSERT_EQ(p[i].ms - p[i - 1].ms, PERIOD_MS);
}

TEST_F(Joysway, ChannelsBeyondTheModelStayCentred)
{
    Model.num_channels = 2;
    Channels[2] = 10000;
    Channels[3] = -10000;
    // The two unused channels hold full deflections, so the 512 in their places shows that they
    // are not read from Channels.
    auto p = a7105_packets(Run(1));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data, Packet(0xAA, 0xF8BFA612, {512, 512, 512, 512}, 0));
}

TEST_F(Joysway, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(JOYSWAY_Cmds(PROTOCMD_NUMCHAN)), 4);
    EXPECT_EQ(PROTO_INT(JOYSWAY_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 4);
    EXPECT_EQ(PROTO_INT(JOYSWAY_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_UNSUPPORTED);
    struct ProtoOption opt;
    const char* const* opts = (const char* const*)JOYSWAY_Cmds(PROTOCMD_GETOPTIONS);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &opt));
    EXPECT_STREQ(opt.name, "Freq Tune");
    EXPECT_EQ(opt.min, -300);
    EXPECT_EQ(opt.max, 300);
    // Index 1 finding nothing shows that the list ends after the one option.
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 1, &opt));
    EXPECT_EQ(PROTO_INT(JOYSWAY_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(A7105, 1);
    EXPECT_EQ(PROTO_INT(JOYSWAY_Cmds(PROTOCMD_DEINIT)), -1);
    EMU_SetChipMissing(A7105, 0);
}
