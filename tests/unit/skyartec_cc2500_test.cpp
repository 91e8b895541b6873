// Skyartec on the emulated clock: ID, bind and data packets, channels and the
// cycle of slots checked byte for byte in the bus record.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Runs Skyartec slot by slot on the emulated clock and checks its packets, channels and timing in
// the bus record. Run() starts the protocol and plays a number of slots, Packets() pairs each FIFO
// burst with the channel tuned before it, and Closed() builds the expected bytes with their
// checksum. Twelve slots make a cycle: packets go out in the even ones, the first being the bind
// packet while binding lasts, and the last slot sets the power.
static const u32 FIRST_MS = 10000;
static const u32 SLOT_MS = 3000;

// One FIFO burst without its command byte, with the last channel register value written before it
// and the time of its window.
struct Cc2500Packet {
    Bytes data;
    u8 channel;
    u32 ms;
};

class Skyartec : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_SKYARTEC;
        Model.num_channels = 7;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x12345678;   // ID 0xDA691C57
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    // The windows of `slots` slots after a start.
    static std::vector<SpiWindow> Run(int slots)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_SkipMs(FIRST_MS - 1);
        SIM_RunMs(1);
        for (int i = 1; i < slots; i++) {
            SIM_SkipMs(SLOT_MS - 1);
            SIM_RunMs(1);
        }
        return rec.Stop();
    }
    // Depends on the record being in bus order: a channel write applies to the bursts after it,
    // and 0xFF stands for no channel written yet.
    static std::vector<Cc2500Packet> Packets(const std::vector<SpiWindow>& w)
    {
        std::vector<Cc2500Packet> out;
        u8 channel = 0xFF;
        for (auto& win : w) {
            if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0A_CHANNR)
                channel = win.bytes[1];
            else if (win.bytes.size() > 1 && win.bytes[0] == (0x40 | CC2500_3F_TXFIFO))
                out.push_back({Bytes(win.bytes.begin() + 1, win.bytes.end()), channel, win.ms});
        }
        return out;
    }
    // Appends the XOR of all bytes but the first. Byte 0 is the length, which counts the bytes
    // after it, checksum included: 11 for a bind packet of 12 bytes.
    static Bytes Closed(Bytes p)
    {
        u8 x = 0;
        for (size_t i = 1; i < p.size(); i++)
            x ^= p[i];
        p.push_back(x);
        return p;
    }
};

TEST_F(Skyartec, IdFromTheFixedId)
{
    struct {
        u32 fixed_id;
        u32 id;
    } cases[] = {
        {0x12345678, 0xDA691C57},
        {1, 0xB2C44A2E},
        // Zero bytes take the mask's bytes 4A and 2F.
        {0x4A2F, 0xF8EA4A2F},
        // No fixed ID: the chip's part number and version, here both 0.
        {0, 0xB2C54A2F},
    };
    for (auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        auto p = Packets(Run(1));
        ASSERT_EQ(p.size(), 1u);
        // The bind packet carries the whole ID, high byte first, and then its top byte once more.
        // That byte is also the channel of the data packets, 0xDA for the first ID.
        EXPECT_EQ(p[0].data, Closed({11, 0x7D, (u8)(c.id >> 24), (u8)(c.id >> 16), (u8)(c.id >> 8), (u8)c.id,
                                     (u8)(c.id >> 24), 7, 0, 0, 0}))
            << c.fixed_id;
        EXPECT_EQ(p[0].channel, 125);
        EXPECT_EQ(PROTOCOL_CurrentID(), c.id);
        PROTOCOL_DeInit();
    }
}

TEST_F(Skyartec, CycleOfTwelveSlots)
{
    Channels[0] = 10000;
    Channels[1] = -10000;
    Channels[2] = 30000;
    Channels[3] = 5000;
    auto w = Run(24);
    auto p = Packets(w);
    // Six packets a cycle in the even slots; the first is the bind packet.
    ASSERT_EQ(p.size(), 12u);
    // A data packet holds the low half of the ID (1C 57) and seven big-endian channel words of
    // 1500 + value / 20: 2000, 1000, 2000 for the limited 30000, 1750, and 1500 for the three at
    // rest.
    const Bytes data = Closed({19, 0x7D, 0x1C, 0x57, 0x07, 0xD0, 0x03, 0xE8, 0x07, 0xD0, 0x06, 0xD6, 0x05, 0xDC, 0x05,
                               0xDC, 0x05, 0xDC, 0x00});
    // i % 6 is the place within a cycle, and 0 is the bind packet. Packets are two slots apart,
    // also across the end of a cycle.
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(p[i].data.size(), i % 6 ? 20u : 12u) << i;
        EXPECT_EQ(p[i].channel, i % 6 ? 0xDA : 125) << i;
        if (i % 6) {
            EXPECT_EQ(p[i].data, data) << i;
        }
        if (i) {
            EXPECT_EQ(p[i].ms - p[i - 1].ms, 2 * SLOT_MS) << i;
        }
    }
    // Power in the last slot of each cycle, after the set-up's.
    std::vector<u32> power_at;
    for (auto& win : w)
        if (win.bytes.size() == 2 && win.bytes[0] == CC2500_3E_PATABLE)
            power_at.push_back(win.ms);
    // One write from the set-up and one in each of the two cycles, in slots 11 and 23 counted from
    // 0. The 24 slots played just include the second.
    ASSERT_EQ(power_at.size(), 3u);
    EXPECT_EQ(power_at[1] - p[0].ms, 11 * SLOT_MS);
    EXPECT_EQ(power_at[2] - power_at[1], 12 * SLOT_MS);
}

TEST_F(Skyartec, BindEndsAfter10000Cycles)
{
    testing::internal::CaptureStdout();
    // 10001 cycles of six packets, so the last cycle is the first without a bind packet. Its
    // opening packet has index 60000 and goes out on the data channel.
    auto p = Packets(Run(12 * 10001));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Done binding\n");
    ASSERT_EQ(p.size(), 6u * 10001);
    int bind = 0;
    for (auto& pkt : p)
        bind += pkt.channel == 125;
    EXPECT_EQ(bind, 10000);
    EXPECT_EQ(p[6 * 10000].channel, 0xDA);
}

TEST_F(Skyartec, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(SKYARTEC_Cmds(PROTOCMD_NUMCHAN)), 7);
    EXPECT_EQ(PROTO_INT(SKYARTEC_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 7);
    EXPECT_EQ(PROTO_INT(SKYARTEC_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(SKYARTEC_Cmds(PROTOCMD_GETOPTIONS), nullptr);
    EXPECT_EQ(PROTO_INT(SKYARTEC_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(CC2500, 1);
    EXPECT_EQ(PROTO_INT(SKYARTEC_Cmds(PROTOCMD_DEINIT)), -1);
    // Put back before TearDown unloads the protocol, and for the tests that follow.
    EMU_SetChipMissing(CC2500, 0);
}
