// VAVI on the emulated clock: packets, hops and chip set-up checked byte for
// byte in the bus record, and telemetry packets answered by a fake chip fed
// through the parser into the store.
#include <gtest/gtest.h>

#include <cstring>

#include "config/tx.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "telemetry.h"

// What the fake chip answers to register reads.
static struct {
    u8 regs[0x40];
    u8 rx[CYRF_PACKET_LEN];
} chip;

static u8 fake_chip(int module, int index, u8 first, u8 sent)
{
    if (index == 0 || (first & 0x80))
        return 0;
    if (first == CYRF_21_RX_BUFFER)
        return index - 1 < CYRF_PACKET_LEN ? chip.rx[index - 1] : 0;
    return chip.regs[first & 0x3F];
}

class Vavi : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&chip, 0, sizeof(chip));
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_VAVI;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.proto_opts[PROTOOPTS_TELEMETRY] = 1;   // "Off"
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
    // Starts the protocol and records `ms` of its life.
    std::vector<SpiWindow> Run(u32 ms)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_RunMs(ms);
        return rec.Stop();
    }
    // The 16-byte packets written to the transmit buffer.
    static std::vector<Bytes> Packets(const std::vector<SpiWindow>& windows)
    {
        std::vector<Bytes> out;
        for (auto& w : windows)
            if (w.bytes.size() == 17 && w.bytes[0] == (0x80 | CYRF_20_TX_BUFFER))
                out.push_back(Bytes(w.bytes.begin() + 1, w.bytes.end()));
        return out;
    }
    std::vector<Bytes> RunPackets(int n) { return Packets(Run(2400u * n)); }
    static std::vector<u8> Channel(const std::vector<SpiWindow>& windows)
    {
        std::vector<u8> out;
        for (auto& w : windows)
            if (w.bytes.size() == 2 && w.bytes[0] == (0x80 | CYRF_00_CHANNEL))
                out.push_back(w.bytes[1]);
        return out;
    }
};

TEST_F(Vavi, ChipSetUpAndBoundCodesOfAFixedId)
{
    Model.fixed_id = 0x123456;
    auto w = Run(0);
    static const u8 init[][2] = {{0x1D, 0x38}, {0x03, 0x0F}, {0x06, 0x4A}, {0x0B, 0x00}, {0x10, 0xA4}, {0x11, 0x05},
                                 {0x12, 0x0E}, {0x1B, 0x55}, {0x1C, 0x05}, {0x32, 0x3C}, {0x35, 0x14}, {0x39, 0x01},
                                 {0x1E, 0x10}, {0x1F, 0x00}, {0x01, 0x10}, {0x27, 0x02}, {0x28, 0x02}};
    ASSERT_GT(w.size(), 17u + 3 + 6);
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(w[i].bytes, (Bytes{(u8)(0x80 | init[i][0]), init[i][1]})) << i;
    EXPECT_EQ(w[0].module, "CYRF6936");
    // Manufacturer ID, transmit mode, CRC seed 0, bind SOP code row 0.
    EXPECT_EQ(w[17].bytes, (Bytes{0xA5, 0xFF}));
    EXPECT_EQ(w[18].bytes, (Bytes{0x25, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w[19].bytes, (Bytes{0xA5, 0x00}));
    EXPECT_EQ(w[22].bytes, (Bytes{0x95, 0x00}));
    EXPECT_EQ(w[23].bytes, (Bytes{0x96, 0x00}));
    EXPECT_EQ(w[24].bytes, (Bytes{0xA2, 0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91}));
    // After the scan: the first hop, then the bound codes. The manufacturer ID
    // reads all zero, so the seed byte 0 becomes 1 and the SOP row is 0.
    size_t n = w.size();
    std::vector<Bytes> tail;
    for (size_t i = n - 8; i < n; i++)
        tail.push_back(w[i].bytes);
    EXPECT_EQ(tail, (std::vector<Bytes>{{0x80, 4}, {0x8F, 0x28}, {0x8E, 0x80}, {0x95, 0x01}, {0x96, 0x01},
                                        {0xA2, 0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91},
                                        {0x03, 0x00}, {0x83, TXPOWER_10mW}}));
    EXPECT_EQ(PROTOCOL_CurrentID(), 0x123456u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Vavi, BoundCodesFollowTheManufacturerId)
{
    // Manufacturer ID e9 d2 ac da d1 ec: seed byte e9 + 3 + ac = 0x98, SOP
    // row ((e9 << 2) + d2 + ac) mod 256 = 34, mod 10 = 4.
    Transmitter.txid = 0x5555;
    Model.fixed_id = 0x123456;
    auto w = Run(0);
    ASSERT_GE(w.size(), 18u);
    // The ID comes from the transmitter, not from the chip: transmit mode
    // follows the set-up at once.
    EXPECT_EQ(w[17].bytes, (Bytes{0x8F, 0x28}));
    size_t n = w.size();
    std::vector<Bytes> tail;
    for (size_t i = n - 5; i < n - 2; i++)
        tail.push_back(w[i].bytes);
    EXPECT_EQ(tail, (std::vector<Bytes>{{0x95, 0x98}, {0x96, 0x98}, {0xA2, 0x5C, 0xE1, 0xF6, 0x44, 0xAD, 0x16, 0xF6, 0x44}}));
}

TEST_F(Vavi, DataPacketsCarryScaledChannels)
{
    Model.fixed_id = 0x123456;
    const s32 values[8] = {10000, -10000, 15000, 5000, 0, 1, -1, 20000};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    auto p = RunPackets(2);
    ASSERT_EQ(p.size(), 2u);
    // +-100 % is +-1600, +150 % 2400; negative channels set their bit in byte 9.
    EXPECT_EQ(p[0], (Bytes{0x8B, 0x40, 0x06, 0x40, 0x06, 0x60, 0x09, 0x20, 0x03, 0x4B, 0x83, 8, 12, 0x56, 0x34, 0x12}));
    // -0.01 % truncates to 0 and has no sign; +200 % is 3200.
    EXPECT_EQ(p[1], (Bytes{0x8C, 0, 0, 0, 0, 0, 0, 0x80, 0x0C, 0x0B, 0x82, 8, 12, 0x56, 0x34, 0x12}));
}

TEST_F(Vavi, GroupRotation)
{
    Model.fixed_id = 1;
    struct {
        u8 num_channels;
        std::vector<u8> first_bytes;
    } cases[] = {
        {4, {0x4B, 0x4B, 0x4B, 0x4B}},
        {5, {0x8B, 0x8C, 0x8B, 0x8C}},
        {8, {0x8B, 0x8C, 0x8B, 0x8C}},
        {9, {0xCB, 0xCC, 0xCD, 0xCB}},
        {12, {0xCB, 0xCC, 0xCD, 0xCB}},
        // More than twelve channels are sent as twelve.
        {16, {0xCB, 0xCC, 0xCD, 0xCB}},
    };
    for (auto& c : cases) {
        Model.num_channels = c.num_channels;
        auto p = RunPackets(4);
        ASSERT_EQ(p.size(), 4u);
        std::vector<u8> first;
        for (auto& pkt : p)
            first.push_back(pkt[0]);
        EXPECT_EQ(first, c.first_bytes) << (int)c.num_channels;
        PROTOCOL_DeInit();
    }
}

TEST_F(Vavi, AutomaticIdBindsWithTwoBindPackets)
{
    auto w = Run(2400 * 5);
    auto p = Packets(w);
    ASSERT_EQ(p.size(), 5u);
    // ID from the hops 4, 8, 12 and the (zero) manufacturer ID: 0x04080C.
    EXPECT_EQ(p[0], (Bytes{0x8A, 3, 0, 4, 8, 12, 0, 0, 0, 0, 0x03, 8, 12, 0x0C, 0x08, 0x04}));
    EXPECT_EQ(p[1], (Bytes{0x8B, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x02, 8, 12, 0x0C, 0x08, 0x04}));
    EXPECT_EQ(p[2], (Bytes{0x8A, 1, 0, 4, 8, 12, 0, 0, 0, 0, 0x01, 8, 12, 0x0C, 0x08, 0x04}));
    EXPECT_EQ(p[3], (Bytes{0x8C, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x00, 8, 12, 0x0C, 0x08, 0x04}));
    EXPECT_EQ(p[4][0], 0x8B);
    EXPECT_EQ(PROTOCOL_CurrentID(), 0x04080Cu);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);   // the bind ended with the last bind-phase packet
}

TEST_F(Vavi, AutomaticIdWithAManufacturerId)
{
    Transmitter.txid = 0x5555;
    u8 id[6];
    MCU_SerialNumber(id, 6);
    auto p = RunPackets(2);
    ASSERT_EQ(p.size(), 2u);
    u32 fixed_id = (((u32)(4 ^ id[0] ^ id[3]) << 16) | ((u32)(8 ^ id[1] ^ id[4]) << 8) | (u32)(12 ^ id[2] ^ id[5])) %
                   1000000;
    EXPECT_LT(PROTOCOL_CurrentID(), 1000000u);
    EXPECT_EQ(PROTOCOL_CurrentID(), fixed_id);
    // The bind packet goes out unscrambled, its ID bytes masked with the
    // manufacturer ID.
    Bytes bind = {0x8A, 3, 0, 4, 8, 12, id[0], id[1], id[2], id[3], 0x03, 8, 12,
                  (u8)((fixed_id & 0xFF) ^ id[0]), (u8)(((fixed_id >> 8) & 0xFF) ^ id[1]),
                  (u8)(((fixed_id >> 16) & 0xFF) ^ id[2])};
    EXPECT_EQ(p[0], bind);
    // Data packets are scrambled: byte n XOR id[(n - 1) mod 4].
    Bytes data = {0x8B, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x02, 8, 12, (u8)(fixed_id & 0xFF),
                  (u8)((fixed_id >> 8) & 0xFF), (u8)((fixed_id >> 16) & 0xFF)};
    for (int n = 1; n < 16; n++)
        data[n] ^= id[(n - 1) % 4];
    EXPECT_EQ(p[1], data);
}

TEST_F(Vavi, BindRequestWithAFixedIdRaisesTheBindBitsForFourPackets)
{
    Model.fixed_id = 0x0A0B0C;
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(2400);
    PROTOCOL_Bind();
    EXPECT_GT(PROTOCOL_Binding(), 0u);
    SIM_RunMs(2400 * 5);
    auto p = Packets(rec.Stop());
    ASSERT_EQ(p.size(), 6u);
    std::vector<u8> byte10;
    for (auto& pkt : p)
        byte10.push_back(pkt[10] & 0xC0);
    EXPECT_EQ(byte10, (std::vector<u8>{0x80, 0xC0, 0xC0, 0xC0, 0xC0, 0x80}));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Suffix: packets still to come on this channel count down 3..0.
    std::vector<u8> left;
    for (auto& pkt : p)
        left.push_back(pkt[10] & 0x03);
    EXPECT_EQ(left, (std::vector<u8>{3, 2, 1, 0, 3, 2}));
}

TEST_F(Vavi, FailsafeBeaconEveryTenthPacket)
{
    Model.fixed_id = 0x123456;
    Model.limits[0].flags = CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -50;
    Model.limits[3].flags = CH_FAILSAFE_EN | CH_REVERSE;
    Model.limits[3].failsafe = 100;
    Model.limits[5].failsafe = 20;   // not enabled
    auto p = RunPackets(20);
    ASSERT_EQ(p.size(), 20u);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(p[i][0] & 0x0F, i % 2 ? 0x0C : 0x0B) << i;
    EXPECT_EQ(p[9], (Bytes{0x87, 0xCE, 0, 0, 100, 0, 0, 0, 0, 0x90, 0x82, 8, 12, 0x56, 0x34, 0x12}));
    // Eight channels: the lower half only, every time.
    EXPECT_EQ(p[19][0], 0x87);
    EXPECT_EQ(p[19][9], 0x90);
}

TEST_F(Vavi, TwelveChannelBeaconAlternatesHalves)
{
    Model.fixed_id = 0x123456;
    Model.num_channels = 10;
    Model.limits[1].flags = CH_FAILSAFE_EN;
    Model.limits[1].failsafe = 7;
    Model.limits[8].flags = CH_FAILSAFE_EN;
    Model.limits[8].failsafe = 10;
    Model.limits[9].flags = CH_FAILSAFE_EN;
    Model.limits[9].failsafe = -10;
    Model.limits[11].flags = CH_FAILSAFE_EN;   // beyond the model's 10 channels
    Model.limits[11].failsafe = 33;
    Channels[8] = 10000;
    auto p = RunPackets(30);
    ASSERT_EQ(p.size(), 30u);
    EXPECT_EQ(p[9], (Bytes{0xC7, 0, 7, 0, 0, 0, 0, 0, 0, 0x40, 0x82, 8, 12, 0x56, 0x34, 0x12}));
    // Upper half: channels 9-12 in bytes 1-4; bytes 5-8 keep the previous
    // packet's bytes.
    Bytes upper = {0xC8, 10, 0xF6, 0, 0, p[18][5], p[18][6], p[18][7], p[18][8], 0xC0, 0x80, 8, 12, 0x56, 0x34, 0x12};
    EXPECT_EQ(p[19], upper);
    EXPECT_EQ(p[29][0], 0xC7);
}

TEST_F(Vavi, PlainLinkHopsOnlyAfterACompletedTransmission)
{
    Model.fixed_id = 0x123456;
    // The silent bus never reports the transmission complete: no hop.
    auto w = Run(2400 * 9);
    auto scan_and_hops = Channel(w);
    ASSERT_EQ(scan_and_hops.size(), 80u + 1);   // the scan visits 0..79, then the first hop
    EXPECT_EQ(scan_and_hops.back(), 4);
    for (auto& pkt : Packets(w)) {
        EXPECT_EQ(pkt[11], 8);
        EXPECT_EQ(pkt[12], 12);
    }
    PROTOCOL_DeInit();

    // A chip that completes every transmission: four packets per channel,
    // hopping 4, 8, 12, 4, and the suffix names the two channels after.
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x02;
    EMU_SetSpiReply(fake_chip);
    w = Run(2400 * 12 + 1200);
    auto ch = Channel(w);
    // The scan visits channels 0..79 first.
    ASSERT_GE(ch.size(), 80u + 4);
    EXPECT_EQ(std::vector<u8>(ch.begin() + 80, ch.end()), (std::vector<u8>{4, 8, 12, 4}));
    auto p = Packets(w);
    ASSERT_EQ(p.size(), 12u);
    const u8 after[3][2] = {{8, 12}, {12, 4}, {4, 8}};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(p[i][11], after[i / 4][0]) << i;
        EXPECT_EQ(p[i][12], after[i / 4][1]) << i;
    }
}

TEST_F(Vavi, TelemetryLinkListensAfterPacketsTwoToFourAndHops)
{
    Model.fixed_id = 0x123456;
    Model.proto_opts[PROTOOPTS_TELEMETRY] = 0;   // "On"
    auto w = Run(2400 * 8 + 900);
    auto p = Packets(w);
    ASSERT_EQ(p.size(), 8u);
    // Receive mode after packets 1-3 of each channel, hop after the fourth.
    int receive = 0;
    bool sending = false;
    for (auto& win : w) {
        sending = sending || win.bytes[0] == 0xA0;
        if (sending && win.bytes == Bytes{0x85, 0x80})
            receive++;
    }
    EXPECT_EQ(receive, 6);
    auto ch = Channel(w);
    EXPECT_EQ(std::vector<u8>(ch.begin() + 80, ch.end()), (std::vector<u8>{4, 8, 12}));
    // Packet slots stay 2400 apart: 900 + 1300 + 200 or 900 + 1500.
    std::vector<u32> at;
    for (auto& win : w)
        if (win.bytes.size() == 17 && win.bytes[0] == 0xA0)
            at.push_back(win.ms);
    for (size_t i = 1; i < at.size(); i++)
        EXPECT_EQ(at[i] - at[i - 1], 2400u);
}

TEST_F(Vavi, StuckTransmitterRestartsTheChipOnTheCurrentHop)
{
    Model.fixed_id = 0x123456;
    Model.proto_opts[PROTOOPTS_TELEMETRY] = 0;   // "On"
    // Transmission error, never complete.
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x20;
    EMU_SetSpiReply(fake_chip);
    PROTOCOL_Init(0);
    SpiRecord rec;
    SIM_RunMs(2400 * 2);
    auto w = rec.Stop();
    // Packet, 20 status reads, the chip set-up, the bound codes, the channel;
    // no receive window, and the next packet one slot later.
    ASSERT_EQ(w.size(), 4u + 20 + 17 + 7 + 1 + 4);
    for (int i = 4; i < 24; i++)
        EXPECT_EQ(w[i].bytes, (Bytes{CYRF_04_TX_IRQ_STATUS, 0})) << i;
    EXPECT_EQ(w[24].bytes, (Bytes{0x9D, 0x38}));
    EXPECT_EQ(w[40].bytes, (Bytes{0xA8, 0x02}));
    EXPECT_EQ(w[43].bytes, (Bytes{0x95, 0x01}));
    EXPECT_EQ(w[48].bytes, (Bytes{0x80, 4}));
    EXPECT_EQ(w[51].ms - w[2].ms, 2400u);
    EXPECT_EQ(w[51].bytes[0], 0x80 | CYRF_20_TX_BUFFER);
}

TEST_F(Vavi, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_VAVI);
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_OFF);
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(CYRF6936, 1);
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_DEINIT)), -1);
    EMU_SetChipMissing(CYRF6936, 0);
    Model.fixed_id = 3;
    EXPECT_EQ(PROTO_INT(VAVI_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);

    // Changing an option restarts the link at once.
    PROTOCOL_Init(0);
    SIM_RunMs(2400 * 3);
    Model.proto_opts[PROTOOPTS_TELEMETRY] = 0;
    SpiRecord rec;
    PROTOCOL_SetOptions();
    auto w = rec.Stop();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0].bytes, (Bytes{0x9D, 0x38}));
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);
}

// ---- Telemetry -------------------------------------------------------------

class VaviTelemetry : public Vavi {
protected:
    void SetUp() override
    {
        Vavi::SetUp();
        Transmitter.txid = 0x5555;   // a nonzero manufacturer ID scrambles
        MCU_SerialNumber(id, 6);
        Model.fixed_id = 0x123456;
        Model.proto_opts[PROTOOPTS_TELEMETRY] = 0;
        EMU_SetSpiReply(fake_chip);
    }
    // Answers the first receive window with `plain` (scrambled on the air),
    // reporting `irq` and `count`, and returns the store afterwards.
    void Receive(const Bytes& plain, u8 irq = 0x02, u8 count = 16)
    {
        for (int i = 0; i < 16; i++)
            chip.rx[i] = plain[i] ^ (i ? id[(i - 1) % 4] : 0);
        chip.regs[CYRF_07_RX_IRQ_STATUS] = irq;
        chip.regs[CYRF_09_RX_COUNT] = count;
        PROTOCOL_Init(0);
        memset((void*)&Telemetry, 0, sizeof(Telemetry));
        rand_seed = RAND_SEED_INIT;
        SIM_RunMs(2400 + 900 + 1300);   // the first packet and its window
        PROTOCOL_DeInit();
    }
    // A telemetry packet of type `type` with the link's ID.
    static Bytes Packet(u8 type, const char* body)
    {
        Bytes p(16, 0);
        p[0] = type;
        for (int i = 0; body[i] && i < 12; i++)
            p[1 + i] = (u8)body[i];
        p[13] = 0x56;
        p[14] = 0x34;
        p[15] = 0x12;
        return p;
    }
    u8 id[6];
};

TEST_F(VaviTelemetry, VoltagesAndRpm)
{
    Bytes p = Packet(0x30, "");
    p[1] = 120;
    p[3] = 0;
    p[5] = 33;
    p[7] = 10;
    p[9] = 0;
    Receive(p);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT1], 120);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT2], 0);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT3], 33);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_RPM1], 1200);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_RPM2], 0);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_VAVI_VOLT1));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_VAVI_VOLT2));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_VAVI_RPM1));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_VAVI_RPM2));
}

TEST_F(VaviTelemetry, Temperatures)
{
    Bytes p = Packet(0x31, "");
    p[1] = 45;
    p[2] = 0xFF;
    p[3] = 20;
    p[4] = 0;
    Receive(p);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_TEMP1], 45);
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_TEMP2], 255);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_VAVI_TEMP2), 0);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_VAVI_TEMP1));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_VAVI_TEMP2));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_VAVI_TEMP3));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_VAVI_TEMP4));
}

TEST_F(VaviTelemetry, GpsRecords)
{
    struct {
        u8 type;
        const char* body;
        int id;
        s32 expected;
    } cases[] = {
        {0x32, "01234.5678W", TELEM_GPS_LONG, -(12 * 3600000 + 34 * 60000 + 5678 * 6)},
        {0x32, "17959.9999E", TELEM_GPS_LONG, 179 * 3600000 + 59 * 60000 + 9999 * 6},
        {0x33, "4708.1234S", TELEM_GPS_LAT, -(47 * 3600000 + 8 * 60000 + 1234 * 6)},
        {0x33, "0000.0000N", TELEM_GPS_LAT, 0},
        // Decimal texts in thousandths: millimetres and millimetres per second.
        {0x34, "123.45", TELEM_GPS_ALT, 123450},
        {0x34, "250", TELEM_GPS_ALT, 250000},
        {0x34, "1.2345", TELEM_GPS_ALT, 1234},
        {0x35, "xxxxxx12.5", TELEM_GPS_SPEED, 12500},
        {0x36, "123456010218", TELEM_GPS_TIME,
         (s32)((18u << 26) | (2u << 22) | (1u << 17) | (12u << 12) | (34u << 6) | 56u)},
    };
    for (auto& c : cases) {
        Receive(Packet(c.type, c.body));
        EXPECT_EQ(_TELEMETRY_GetValue(&Telemetry, c.id), c.expected) << c.body;
        EXPECT_TRUE(TELEMETRY_IsUpdated(c.id)) << c.body;
    }
}

TEST_F(VaviTelemetry, SpeedTextEndsBeforeTheId)
{
    // A six-digit speed fills bytes 7-12; the ID's low byte 0x37 ("7") that
    // follows is no digit of it.
    Model.fixed_id = 0x123437;
    Bytes p = Packet(0x35, "xxxxxx123456");
    p[13] = 0x37;
    Receive(p);
    EXPECT_EQ(Telemetry.gps.velocity, 123456000u);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_SPEED));
}

TEST_F(VaviTelemetry, RejectedPacketsLeaveTheStoreUntouched)
{
    Bytes volts = Packet(0x30, "");
    volts[1] = 99;
    Bytes foreign = volts;
    foreign[15] = 0x13;
    Bytes wrong_type = volts;
    wrong_type[0] = 0x20;
    struct Telemetry empty;
    memset((void*)&empty, 0, sizeof(empty));
    struct {
        const char* name;
        Bytes packet;
        u8 count;
    } cases[] = {
        {"foreign id", foreign, 16},
        {"wrong type", wrong_type, 16},
        {"ignored type", Packet(0x37, "123456789012"), 16},
        {"short", volts, 15},
        {"long", volts, 200},
    };
    for (auto& c : cases) {
        Receive(c.packet, 0x02, c.count);
        EXPECT_EQ(memcmp((void*)&Telemetry, (void*)&empty, sizeof(empty)), 0) << c.name;
    }
}

TEST_F(VaviTelemetry, AWindowWithAnErrorIsNotRead)
{
    // The receive status reports an error: the packet is not read, and the
    // store looks as after a window in which nothing arrived.
    Bytes volts = Packet(0x30, "");
    volts[1] = 99;
    Receive(volts, 0x06);
    struct Telemetry with_error;
    memcpy((void*)&with_error, (void*)&Telemetry, sizeof(Telemetry));
    Receive(volts, 0x00);
    EXPECT_EQ(memcmp((void*)&with_error, (void*)&Telemetry, sizeof(Telemetry)), 0);
    // Nothing arrived: the simulated packet marks values fresh.
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_ANY_VALUE));
}
