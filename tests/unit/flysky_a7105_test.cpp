// Flysky on the emulated clock: chip set-up, ID, hop channels and packets with
// every "WLToys ext." variant checked byte for byte in the bus record.
#include <gtest/gtest.h>

#include <cstring>

#include "a7105_chip.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "transmitter.h"

// Runs the Flysky transmitter protocol on an emulated radio chip and compares the SPI traffic it
// causes with expected bytes. The fixture loads a known model; its packet helper starts a
// recording, initialises the protocol, steps the clock to each due callback and returns the
// decoded packets. Tests set Model, Transmitter and Channels before that start, because the ID,
// hop list and first packet depend on them. Those that loop over cases stop the protocol before
// the next one.
enum { OPT_EXT = 0, OPT_TUNE };
enum { EXT_OFF = 0, EXT_V9X9, EXT_V6X6, EXT_V912, EXT_CX20 };
static const u32 FIRST_MS = 2400;

class Flysky : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops a protocol that an earlier test may have left running before the Model it reads is
        // cleared.
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[A7105].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_FLYSKY;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        // A nonzero fixed ID prevents automatic binding. The high nibble of its low byte 0x78 is
        // 7, so the ID is sent unchanged.
        Model.fixed_id = 0x12345678;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
    // The first `n` packets after a start, `period` apart.
    std::vector<A7105Packet> Packets(int n, u32 period = 1510)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        // Skips to one millisecond short of the callback, then runs that last one so the packet
        // falls due inside SIM_RunMs. Packets(3) ends at 2400 + 2 * 1510 = 5420.
        SIM_SkipMs(FIRST_MS - 1);
        SIM_RunMs(1);
        for (int i = 1; i < n; i++) {
            SIM_SkipMs(period - 1);
            SIM_RunMs(1);
        }
        return a7105_packets(rec.Stop());
    }
    static Bytes Header(u8 first, u32 id)
    {
        // The ID goes low byte first: 0x12345678 becomes 78 56 34 12 after the type byte.
        return {first, (u8)(id & 0xFF), (u8)((id >> 8) & 0xFF), (u8)((id >> 16) & 0xFF), (u8)(id >> 24)};
    }
    static void Words(Bytes& p, std::initializer_list<u16> words)
    {
        for (u16 w : words)
            p.insert(p.end(), {(u8)(w & 0xFF), (u8)(w >> 8)});
    }
};

TEST_F(Flysky, ChipSetUp)
{
    // The index is the register number, and 0xFF marks a register the set-up must not write; five
    // of the 51 entries are such gaps.
    static const u8 regs[] = {0xFF, 0x42, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21,
                              0x05, 0x00, 0x50, 0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00, 0x62, 0x80,
                              0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F, 0x13, 0xC3, 0x00, 0xFF, 0x00, 0x00, 0x3B,
                              0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F, 0xFF};
    for (int ext : {EXT_OFF, EXT_CX20}) {
        Model.proto_opts[OPT_EXT] = ext;
        Model.proto_opts[OPT_TUNE] = 300;
        SpiRecord rec;
        PROTOCOL_Init(0);
        auto w = rec.StopBytes();
        std::vector<Bytes> expected = {{0x06, 0x54, 0x75, 0xC5, 0x2A}};
        for (u8 r = 0; r < sizeof(regs); r++) {
            u8 v = regs[r];
            if (ext == EXT_CX20)
                v = r == 0x0E ? 0x01 : r == 0x1F ? 0x1F : r == 0x20 ? 0x1E : v;
            if (v != 0xFF)
                expected.push_back({r, v});
        }
        // Standby without a mode switch, the calibrations, then transmit mode,
        // power and standby; "Freq Tune" after the set-up.
        const std::vector<Bytes> tail = {
            {0xA0}, {0x02, 0x01}, {0x42}, {0x42}, {0x62}, {0x24, 0x13}, {0x26, 0x3B}, {0x0F, 0x00}, {0x02, 0x02},
            {0x42}, {0x65}, {0x0F, 0xA0}, {0x02, 0x02}, {0x42}, {0x65}, {0x25, 0x08}, {0x0B, 0x33}, {0x0C, 0x31},
            {0x28, 0x0D}, {0xA0}, {0x11, 0x4B}, {0x12, 0x02}, {0x13, 0x66}};
        // The table has already written registers 0x11 to 0x13 as 4B 00 02; the tail writes them
        // again as 4B 02 66, the value for a tune of 300.
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(w, expected) << ext;
        PROTOCOL_DeInit();
    }
}

TEST_F(Flysky, IdAndHopChannels)
{
    // The high nibble of the low ID byte is subtracted from each base channel: ID 0x78 starts at
    // 80 - 7 = 73. Moving large nibbles down keeps the offset at 9 or less, so base channel 10
    // still gives 1. With "CX20", ID 0x9D sends 65 - 9 = 56 and 41 - 9 = 32.
    struct {
        u32 fixed_id;
        u8 ext;
        u32 id;
        Bytes hops;
    } cases[] = {
        {0x12345678, EXT_OFF, 0x12345678, {73, 153, 63, 143, 53, 133, 33, 113, 3, 83, 43, 123, 23, 103, 13, 93}},
        // (id & 0xF0) above 0x90 moves down by 0x70; odd IDs run backwards.
        {0xA7, EXT_OFF, 0x37, {97, 17, 147, 67, 127, 47, 137, 57, 107, 27, 87, 7, 117, 37, 157, 77}},
        {0x1F0, EXT_OFF, 0x180, {2, 82, 12, 92, 22, 102, 32, 112, 42, 122, 52, 132, 62, 142, 72, 152}},
        // "CX20" replaces channel 10 by 65 and 160 by 55, 45 or 41 by the offset.
        {0x35, EXT_CX20, 0x35, {147, 67, 127, 47, 137, 57, 107, 27, 97, 17, 52, 77, 87, 62, 117, 37}},
        {0x0E, EXT_CX20, 0x0E, {70, 150, 65, 90, 80, 55, 60, 140, 40, 120, 30, 110, 50, 130, 20, 100}},
        {0x9D, EXT_CX20, 0x9D, {121, 41, 101, 21, 111, 31, 32, 71, 91, 11, 131, 51, 81, 56, 141, 61}},
    };
    for (auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        Model.proto_opts[OPT_EXT] = c.ext;
        // Seventeen packets cover one round of 16 hops plus the next packet, which must be back on
        // the first channel.
        auto p = Packets(17, c.ext == EXT_CX20 ? 3984 : 1510);
        ASSERT_EQ(p.size(), 17u);
        Bytes hops;
        for (int i = 0; i < 16; i++)
            hops.push_back(p[i].channel);
        EXPECT_EQ(hops, c.hops) << c.fixed_id;
        EXPECT_EQ(p[16].channel, c.hops[0]);
        EXPECT_EQ(Bytes(p[0].data.begin(), p[0].data.begin() + 5), Header(0x55, c.id)) << c.fixed_id;
        EXPECT_EQ(PROTOCOL_CurrentID(), c.id);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Flysky, DataPacketScalesChannels)
{
    Model.num_channels = 4;
    // The scaling is 1497 + value * 497 / 10000: 30000 gives 2988, 5000 gives 1745 with the
    // fraction dropped, and -40000 would give -491, so it is clamped to 0. The 7000s would scale
    // to 1844, so zeros in the last three slots come from the channel count.
    const s32 values[8] = {10000, -10000, 30000, -40000, 5000, 7000, 7000, 7000};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    auto p = Packets(1);
    ASSERT_EQ(p.size(), 1u);
    // +-100 % is 1497 +- 497; never below 0; the slot at num_channels (4)
    // still carries its channel, those above it send 0.
    Bytes expected = Header(0x55, 0x12345678);
    Words(expected, {1994, 1000, 2988, 0, 1745, 0, 0, 0});
    EXPECT_EQ(p[0].data, expected);
}

TEST_F(Flysky, ExtensionFlags)
{
    // Channels at 0 send 1497 (D9 05), those on at +100 % 1994 (CA 07); the
    // table gives bytes 10-20: the high byte of channel 3, then channels 4-8.
    struct {
        const char* name;
        u8 ext;
        u8 num_channels;
        std::vector<int> on;   // channels, counted from 1
        Bytes tail;
    } cases[] = {
        {"off", EXT_OFF, 12, {5, 6, 7, 8}, {0x05, 0xD9, 0x05, 0xCA, 0x07, 0xCA, 0x07, 0xCA, 0x07, 0xCA, 0x07}},
        {"V9x9 none", EXT_V9X9, 12, {}, {0x05, 0xD9, 0x05, 0xD9, 0x05, 0xD9, 0x05, 0xD9, 0x05, 0xD9, 0x05}},
        {"V9x9 all", EXT_V9X9, 12, {5, 6, 7, 8}, {0xC5, 0xD9, 0x35, 0xCA, 0x07, 0xCA, 0x07, 0xCA, 0x07, 0xCA, 0x07}},
        {"V9x9 ch8", EXT_V9X9, 12, {8}, {0x05, 0xD9, 0x15, 0xD9, 0x05, 0xD9, 0x05, 0xD9, 0x05, 0xCA, 0x07}},
        {"V6x6 ch5-8", EXT_V6X6, 12, {5, 6, 7, 8}, {0x05, 0xD9, 0x05, 0x03, 0xD1, 0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02}},
        {"V6x6 ch9-12", EXT_V6X6, 12, {9, 10, 11, 12}, {0x05, 0xD9, 0x05, 0x83, 0x2E, 0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02}},
        // Channels 9-12 count only when the model has them.
        {"V6x6 ch9-12 of 10", EXT_V6X6, 10, {9, 10, 11, 12}, {0x05, 0xD9, 0x05, 0x83, 0x28, 0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02}},
        {"V6x6 ch9-12 of 8", EXT_V6X6, 8, {9, 10, 11, 12}, {0x05, 0xD9, 0x05, 0x03, 0x00, 0x10, 0x10, 0xAA, 0xAA, 0x60, 0x02}},
        {"CX20", EXT_CX20, 8, {}, {0x05, 0xD9, 0x05, 0xD9, 0x05, 0xD9, 0x05, 0xD9, 0x05, 0x00, 0x0A}},
    };
    // V9x9 adds flags to the high bytes of channels 3 and 4: with channels 5 to 8 on, 0x05 becomes
    // 0xC5 in byte 10 and 0x35 in byte 12. V6x6 replaces bytes 13 to 20 instead; without channels
    // 11 and 12, byte 14 falls from 0x2E to 0x28.
    for (auto& c : cases) {
        Model.proto_opts[OPT_EXT] = c.ext;
        Model.num_channels = c.num_channels;
        // Channels keeps its values between cases, so whatever the previous case switched on is
        // cleared first.
        for (int i = 0; i < 12; i++)
            Channels[i] = 0;
        for (int ch : c.on)
            Channels[ch - 1] = 10000;
        auto p = Packets(2, c.ext == EXT_CX20 ? 3984 : 1510);
        ASSERT_EQ(p.size(), 2u) << c.name;
        EXPECT_EQ(Bytes(p[0].data.begin() + 10, p[0].data.end()), c.tail) << c.name;
        PROTOCOL_DeInit();
    }
}

TEST_F(Flysky, Cx20ReversesChannel2AndCountsHops)
{
    Model.proto_opts[OPT_EXT] = EXT_CX20;
    Channels[1] = 10000;
    // Eighteen packets take the 4-bit count in byte 20 past its wrap: packet 15 carries 0xFA,
    // packet 16 0x0A again.
    auto p = Packets(18, 3984);
    ASSERT_EQ(p.size(), 18u);
    // 3000 - 1994 = 1006.
    EXPECT_EQ(p[0].data[7], 0xEE);
    EXPECT_EQ(p[0].data[8], 0x03);
    std::vector<u8> byte20;
    for (auto& pkt : p)
        byte20.push_back(pkt.data[20]);
    std::vector<u8> expected;
    for (int i = 0; i < 18; i++)
        expected.push_back((u8)(((i & 0x0F) << 4) | 0x0A));
    EXPECT_EQ(byte20, expected);
    for (size_t i = 1; i < p.size(); i++)
        EXPECT_EQ(p[i].ms - p[i - 1].ms, 3984u);
}

TEST_F(Flysky, V912Sequence)
{
    Model.proto_opts[OPT_EXT] = EXT_V912;
    Channels[4] = 10000;
    Channels[5] = 10000;
    auto p = Packets(13);
    ASSERT_EQ(p.size(), 13u);
    for (auto& pkt : p) {
        // Byte 12: channel 4's high byte with 0x20; channel 5 and 6 flags.
        EXPECT_EQ(Bytes(pkt.data.begin() + 12, pkt.data.begin() + 17), (Bytes{0x25, 0x00, 0xC0, 0x27, 0x03}));
        EXPECT_EQ(pkt.data[19], 0);
        EXPECT_EQ(pkt.data[20], 0);
    }
    // Bytes 17 and 18 run through a cycle of ten, from wherever it stands.
    const u8 table[10] = {0x14, 0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49};
    int start = -1;
    // Tries each phase and keeps the first that fits all 13 packets; start stays -1 if none does.
    // With s = 8, packets 0 and 1 must carry 0x49, and packet 2 carries 0x14 with byte 18 at 2.
    for (int s = 0; s < 10 && start < 0; s++) {
        bool match = true;
        for (int i = 0; i < 13; i++) {
            int seq = (s + i) % 10;
            match = match && p[i].data[17] == table[seq] && p[i].data[18] == (seq == 0 ? 2 : 0);
        }
        if (match)
            start = s;
    }
    EXPECT_GE(start, 0);
}

TEST_F(Flysky, AutomaticIdBindsAtEveryStart)
{
    Model.fixed_id = 0;
    Transmitter.txid = 0x1234;
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    // Computed after the last change to Model and Transmitter, since every byte of both enters the
    // ID.
    u32 id = (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % 999999;
    if ((id & 0xF0) > 0x90)
        id -= 0x70;
    SpiRecord rec;
    PROTOCOL_Init(0);
    // The dialog lasts as long as the bind packets: 2500 periods of 1510 us.
    EXPECT_EQ(PROTOCOL_Binding(), 3775u);
    SIM_RunMs(FIRST_MS);
    // Packet 0 went out at FIRST_MS; 2501 more make 2500 bind and 2 data packets. Index 2498 is
    // the last but one bind packet, so the dialog must still be up.
    for (int i = 1; i < 2502; i++) {
        SIM_SkipMs(1509);
        SIM_RunMs(1);
        if (i == 2498) {
            EXPECT_NE(PROTOCOL_Binding(), 0u);
        }
    }
    auto p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 2502u);
    EXPECT_EQ(PROTOCOL_CurrentID(), id);
    Bytes bind = Header(0xAA, id);
    Words(bind, {1497, 1497, 1497, 1497, 1497, 1497, 1497, 1497});
    for (int i = 0; i < 2500; i++) {
        ASSERT_EQ(p[i].data, bind) << i;
        ASSERT_EQ(p[i].channel, 1) << i;
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(p[2500].data[0], 0x55);
    // The hop count runs on through the bind packets.
    EXPECT_NE(p[2500].channel, 1);
}

TEST_F(Flysky, BindWithAFixedIdOnlyOnRequest)
{
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    auto p = Packets(2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].data[0], 0x55);
    PROTOCOL_DeInit();
    PROTOCOL_Init(0);
    // A plain start with a fixed ID goes straight to data, so the bind request follows it.
    // Recording begins after both and ends at the first callback, which leaves one packet.
    PROTOCOL_Bind();
    EXPECT_GT(PROTOCOL_Binding(), 0u);
    SpiRecord rec;
    SIM_RunMs(FIRST_MS);
    p = a7105_packets(rec.Stop());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data, [] {
        Bytes b = Header(0xAA, 0x12345678);
        Words(b, {1497, 1497, 1497, 1497, 1497, 1497, 1497, 1497});
        return b;
    }());
}

TEST_F(Flysky, CommandAnswersAndChangesWhileRunning)
{
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_UNSUPPORTED);
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_RESET)), 1);
    // DEINIT answers -1 while the chip is missing. The flag is cleared again because the start
    // further down needs the chip.
    EMU_SetChipMissing(A7105, 1);
    EXPECT_EQ(PROTO_INT(FLYSKY_Cmds(PROTOCMD_DEINIT)), -1);
    EMU_SetChipMissing(A7105, 0);
    struct ProtoOption opt;
    const char* const* opts = (const char* const*)FLYSKY_Cmds(PROTOCMD_GETOPTIONS);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &opt));
    EXPECT_STREQ(opt.name, "WLToys ext.");
    EXPECT_EQ(opt.num_values, 5);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &opt));
    EXPECT_STREQ(opt.name, "Freq Tune");
    EXPECT_TRUE(opt.numeric);
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 2, &opt));

    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_MS);
    Model.tx_power = TXPOWER_100uW;
    Model.proto_opts[OPT_TUNE] = -300;
    SIM_RunMs(1510 * 2);
    auto w = rec.Stop();
    // Two packets follow the change but each register gets one new write, so values are written on
    // change and not per packet. 0x17 and the first 0x4B come from the register table, 0x0D and
    // the second 0x4B from the rest of the set-up.
    EXPECT_EQ(a7105_writes(w, A7105_28_TX_TEST), (std::vector<u8>{0x17, 0x0D, 0x00}));
    EXPECT_EQ(a7105_writes(w, A7105_11_PLL_III), (std::vector<u8>{0x4B, 0x4B, 0x4A}));
}
