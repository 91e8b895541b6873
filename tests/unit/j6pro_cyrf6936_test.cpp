// J6Pro on the emulated clock: frames and packed channels checked byte for
// byte in the bus record; the bind handshake answered by a fake chip through
// the bus's reply hook.
#include <gtest/gtest.h>

#include <cstring>

#include "cyrf_record.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Runs the J6Pro protocol on the emulated clock and compares what it sends with hand-computed
// bytes, channels and gaps. The fixture resets the shared Model, Transmitter and Channels globals,
// so a test sets just what differs. A SpiRecord opened before PROTOCOL_Init captures the bus
// traffic, SIM_RunMs moves time on, and cyrf_packets turns the record into packets. For binding,
// Answer loads the fake chip first and Bind then runs the handshake against it. FIRST_MS allows
// for the time before the first packet, so run lengths read as FIRST_MS plus whole cycles.
static const u32 FIRST_MS = 2400;

// What the fake chip answers to register reads.
static struct {
    u8 regs[0x40];
    u8 rx[16];
} chip;

// Index counts the bytes of one transfer and first is its address byte. Byte 0 gets 0, and so does
// a write, marked by bit 0x80. In a buffer read byte 1 returns rx[0], and bytes past the 16 stored
// ones read as 0.
static u8 fake_chip(int, int index, u8 first, u8)
{
    if (index == 0 || (first & 0x80))
        return 0;
    if (first == CYRF_21_RX_BUFFER)
        return index - 1 < (int)sizeof(chip.rx) ? chip.rx[index - 1] : 0;
    return chip.regs[first & 0x3F];
}

class J6Pro : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&chip, 0, sizeof(chip));
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_J6PRO;
        Model.num_channels = 12;
        Model.tx_power = TXPOWER_10mW;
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
    // Answers the bind request with `reply` (15 bytes) after `bind`.
    void Answer(const Bytes& reply)
    {
        // Status 0x02 stands for a good reception; the error case further down replaces it with
        // 0x03. The reply must fit the 16 bytes of rx, since the memcpy does not check.
        chip.regs[CYRF_07_RX_IRQ_STATUS] = 0x02;
        chip.regs[CYRF_09_RX_COUNT] = (u8)reply.size();
        memcpy(chip.rx, reply.data(), reply.size());
        EMU_SetSpiReply(fake_chip);
    }
    std::vector<CyrfPacket> Bind(u32 ms)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        PROTOCOL_Bind();
        SIM_RunMs(ms);
        return cyrf_packets(rec.Stop());
    }
};

TEST_F(J6Pro, FramesOfFourSendsWithPackedChannels)
{
    Channels[0] = 10000;
    Channels[1] = -10000;
    Channels[3] = 30000;
    SpiRecord rec;
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // One frame lasts 3 * 3550 + 13900 = 24550, so two frames give eight packets and the run ends
    // on the ninth, the first of a third frame.
    SIM_RunMs(FIRST_MS + 2 * 24550);
    auto w = rec.Stop();
    auto p = cyrf_packets(w);
    ASSERT_EQ(p.size(), 9u);
    // 912, 112, 512, 1023 (limited), then 512: ten bits each, lowest first.
    const Bytes expected = {0x90, 0xC3, 0x01, 0xE0, 0xFF, 0x00, 0x02, 0x08,
                            0x20, 0x80, 0x00, 0x02, 0x08, 0x20, 0x80};
    std::vector<u8> channels;
    for (auto& pkt : p) {
        // 912 is 0x390: byte 0 takes 0x90 and byte 1 starts with the remaining bits, 3. 112
        // shifted up by two is 0x1C0, which makes byte 1 0xC3 and byte 2 0x01.
        EXPECT_EQ(pkt.data, expected);
        channels.push_back(pkt.channel);
    }
    // Three quiet channels from 8 on, 5 apart; the fourth send on the first.
    EXPECT_EQ(channels, (std::vector<u8>{8, 13, 18, 8, 8, 13, 18, 8, 8}));
    const u32 gaps[] = {3550, 3550, 3550, 13900, 3550, 3550, 3550, 13900};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(p[i + 1].ms - p[i].ms, gaps[i]) << i;
}

TEST_F(J6Pro, BindWithAReceiverThatEchoesTheId)
{
    Answer({0x03, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The request is followed by 3000 + 30000 + 4600 to the first 0x05 packet. Six of those, 4600
    // apart, lead to the first data packet at 33000 + 7 * 4600, and the last 3550 adds a second
    // one: 1 + 6 + 2 = 9.
    auto p = Bind(FIRST_MS + 3000 + 30000 + 7 * 4600 + 3550);
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0].data, (Bytes{0x01, 0x78, 0x56, 0x34, 0x12, 8, 13, 18, 9}));
    EXPECT_EQ(p[0].channel, 82);
    for (int i = 1; i <= 6; i++) {
        EXPECT_EQ(p[i].data, (Bytes{0x05, 0x78, 0x56, 0x34, 0x12, 8, 13, 18, 15, 0, 0, 0, 0, 0, 0})) << i;
        EXPECT_EQ(p[i].channel, 84);
    }
    EXPECT_EQ(p[1].ms - p[0].ms, 3000u + 30000 + 4600);
    EXPECT_EQ(p[2].ms - p[1].ms, 4600u);
    EXPECT_EQ(p[7].data.size(), 15u);
    EXPECT_EQ(p[7].channel, 8);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(J6Pro, BindRequestsRepeatWithoutTheRightAnswer)
{
    const u32 cycle = 3000 + 30000 + 4600;
    struct {
        const char* name;
        Bytes reply;
        u8 irq;
    } cases[] = {
        {"nothing", Bytes(15, 0), 0x00},
        {"wrong type", {0x04, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x02},
        {"another ID", {0x03, 0x78, 0x56, 0x34, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x02},
        {"short", {0x03, 0x78, 0x56, 0x34, 0x12}, 0x02},
        {"receive error", {0x03, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x03},
    };
    for (auto& c : cases) {
        memset(&chip, 0, sizeof(chip));
        Answer(c.reply);
        // Has to follow Answer, which sets the status to 0x02 itself.
        chip.regs[CYRF_07_RX_IRQ_STATUS] = c.irq;
        auto p = Bind(FIRST_MS + 3 * cycle);
        ASSERT_EQ(p.size(), 4u) << c.name;
        for (size_t i = 0; i < p.size(); i++) {
            EXPECT_EQ(p[i].data[0], 0x01) << c.name;
            EXPECT_EQ(p[i].channel, 82) << c.name;
            if (i) {
                EXPECT_EQ(p[i].ms - p[i - 1].ms, cycle) << c.name;
            }
        }
        EXPECT_EQ(PROTOCOL_Binding(), BIND_UNLIMITED) << c.name;
        // SetUp runs once per test, not per case, so the loop stops the protocol itself before the
        // next Bind.
        PROTOCOL_DeInit();
    }
}

TEST_F(J6Pro, ListensOnChannel83)
{
    SpiRecord rec;
    PROTOCOL_Init(0);
    PROTOCOL_Bind();
    SIM_RunMs(FIRST_MS + 3000);
    auto w = rec.Stop();
    ASSERT_GE(w.size(), 3u);
    size_t n = w.size();
    // The run ends just as listening starts, so the last two bus windows are the ones to check: 83
    // written to register 0, then 0x80 to register 5.
    EXPECT_EQ(w[n - 2].bytes, (Bytes{0x80, 83}));
    EXPECT_EQ(w[n - 1].bytes, (Bytes{0x85, 0x80}));
}

TEST_F(J6Pro, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(J6PRO_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_INT(J6PRO_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 6);
    EXPECT_EQ(PROTO_INT(J6PRO_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(J6PRO_Cmds(PROTOCMD_GETOPTIONS), nullptr);
    EXPECT_EQ(PROTO_INT(J6PRO_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(CYRF6936, 1);
    EXPECT_EQ(PROTO_INT(J6PRO_Cmds(PROTOCMD_DEINIT)), -1);
    // The missing-chip flag outlives the test unless cleared. EXPECT carries on after a failure,
    // so this line is still reached.
    EMU_SetChipMissing(CYRF6936, 0);
}
