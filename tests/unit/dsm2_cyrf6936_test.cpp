// DSM2 and DSMX on the emulated clock: bind and data packets, channel words,
// hop channels, codes and CRC seeds checked byte for byte in the bus record,
// and telemetry packets answered by a fake chip fed through the parser into
// the store and read back as the store's text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/tx.h"
#include "hal.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "telemetry.h"
#include "transmitter.h"

// The module once more in a namespace of its own, to reach its hop-list rule
// with manufacturer IDs other than the constant one. Every header it includes
// is already included above, so only the module's own code lands here.
namespace dsm_module {
#include "../../src/protocol/dsm2_cyrf6936.cpp"
}

// Option slots.
enum { OPT_TELEMETRY = 0, OPT_ORANGERX, OPT_HIGHSPEED, OPT_FLOGFILTER };

// Milliseconds on the emulated clock (the protocol's microseconds).
static const u32 FIRST_PACKET = 20000;   // 10000 to channel selection, 10000 more
static const u32 FRAME = 22000;

static struct {
    u8 regs[0x40];
    u8 rx[CYRF_PACKET_LEN];
    u8 rssi[CYRF_NUM_RF_CHANNELS];
    u8 channel;
} chip;

static u8 fake_chip(int module, int index, u8 first, u8 sent)
{
    if (first & 0x80) {
        if ((first & 0x3F) == CYRF_00_CHANNEL && index == 1)
            chip.channel = sent;
        return 0;
    }
    if (index == 0)
        return 0;
    if (first == CYRF_21_RX_BUFFER)
        return index - 1 < CYRF_PACKET_LEN ? chip.rx[index - 1] : 0;
    if (first == CYRF_13_RSSI)
        return chip.channel < CYRF_NUM_RF_CHANNELS ? chip.rssi[chip.channel] : 0;
    return chip.regs[first & 0x3F];
}

class Dsm : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&chip, 0, sizeof(chip));
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_DSMX;
        Model.num_channels = 7;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        rand_seed = RAND_SEED_INIT;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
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
    // Values written to one register, in order.
    static std::vector<u8> Writes(const std::vector<SpiWindow>& windows, u8 reg)
    {
        std::vector<u8> out;
        for (auto& w : windows)
            if (w.bytes.size() == 2 && w.bytes[0] == (0x80 | reg))
                out.push_back(w.bytes[1]);
        return out;
    }
    // The seven words of a data packet.
    static std::vector<u16> Words(const Bytes& p)
    {
        std::vector<u16> out;
        for (int i = 0; i < 7; i++)
            out.push_back((u16)((p[2 + 2 * i] << 8) | p[3 + 2 * i]));
        return out;
    }
    // The channel each word names, or -1 for 0xFFFF.
    static std::vector<int> Slots(const Bytes& p, int bits)
    {
        std::vector<int> out;
        for (u16 w : Words(p))
            out.push_back(w == 0xFFFF ? -1 : (w & 0x7FFF) >> bits);
        return out;
    }
};

TEST_F(Dsm, StartUpChipSetUp)
{
    auto w = Run(0);
    static const u8 init[][2] = {{0x03, 0x3F}, {0x06, 0x4A}, {0x12, 0x0A}, {0x1B, 0x55}, {0x1C, 0x05},
                                 {0x32, 0x3C}, {0x35, 0x14}, {0x01, 0x10}, {0x28, 0x02}};
    ASSERT_EQ(w.size(), 9u + 1 + 2);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(w[i].bytes, (Bytes{(u8)(0x80 | init[i][0]), init[i][1]})) << i;
    EXPECT_EQ(w[9].bytes, (Bytes{0xA4, 0x04, 0x33, 0x33}));
    // Transmit mode; nothing else until the timer runs.
    EXPECT_EQ(w[10].bytes, (Bytes{0x8F, 0x28}));
    EXPECT_EQ(w[11].bytes, (Bytes{0x8E, 0x80}));
}

// Manufacturer ID A7 88 F7 FF: CRC seed ~0xA788 = 0x5877, SOP column
// (A7 + 88 + F7 + 2) & 7 = 0, data column 7.
TEST_F(Dsm, BindPacketAndBindSequence)
{
    struct {
        enum Protocols protocol;
        u8 num_channels;
        s16 telemetry;
        u8 sent_channels;
        u8 byte12;
        u8 sum_low;   // the running sum's low byte; its high byte is 3
    } cases[] = {
        {PROTOCOL_DSMX, 7, 0, 7, 0xA2, 0xE9},
        {PROTOCOL_DSMX, 7, 1, 7, 0xB2, 0xF9},
        {PROTOCOL_DSMX, 8, 0, 8, 0xB2, 0xFA},
        {PROTOCOL_DSMX, 4, 0, 6, 0xA2, 0xE8},    // at least six
        {PROTOCOL_DSMX, 14, 0, 12, 0xB2, 0xFE},  // at most twelve
        {PROTOCOL_DSM2, 7, 0, 7, 0x01, 0x48},
        {PROTOCOL_DSM2, 12, 1, 12, 0x02, 0x4E},
    };
    for (auto& c : cases) {
        Model.protocol = c.protocol;
        Model.num_channels = c.num_channels;
        Model.proto_opts[OPT_TELEMETRY] = c.telemetry;
        PROTOCOL_Init(0);
        SpiRecord rec;
        PROTOCOL_Bind();
        EXPECT_EQ(PROTOCOL_Binding(), 2000u);
        SIM_RunMs(10000 + 8500 + 1500);
        auto w = rec.Stop();
        auto p = Packets(w);
        ASSERT_EQ(p.size(), 1u) << c.num_channels;
        EXPECT_EQ(p[0], (Bytes{0x58, 0x77, 0x08, 0x00, 0x58, 0x77, 0x08, 0x00, 0x03, 0x1E, 0x01, c.sent_channels,
                               c.byte12, 0x00, 0x03, c.sum_low}))
            << c.num_channels;
        PROTOCOL_DeInit();
    }

    // The bind radio set-up, then one bind packet, 8500 later one status
    // read, 1500 later the channel selection for data.
    Model.protocol = PROTOCOL_DSMX;
    PROTOCOL_Init(0);
    SpiRecord rec;
    PROTOCOL_Bind();
    SIM_RunMs(10000 + 8500 + 1500);
    auto w = rec.Stop();
    std::vector<Bytes> setup;
    size_t i = 0;
    while (i < w.size() && w[i].bytes != Bytes{0xA4, 0x04, 0x33, 0x33})
        i++;
    for (i++; i < w.size() && setup.size() < 8; i++)
        setup.push_back(w[i].bytes);
    const Bytes code = {0xA3, 0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86};
    EXPECT_EQ(setup, (std::vector<Bytes>{{0x83, 0x3F}, {0x90, 0x4A}, {0x9E, 0x14}, {0x9F, 0x04}, {0x94, 0x02},
                                         {0x80, 13}, code, code}));
    size_t sent = 0;
    while (sent < w.size() && w[sent].bytes[0] != 0xA0)
        sent++;
    ASSERT_LT(sent + 2, w.size());
    EXPECT_EQ(w[sent + 1].bytes, (Bytes{0x82, 0x80}));
    EXPECT_EQ(w[sent + 2].bytes, (Bytes{CYRF_04_TX_IRQ_STATUS, 0}));
    EXPECT_EQ(w[sent + 2].ms - w[sent].ms, 8500u);
    EXPECT_EQ(w[sent + 3].bytes, (Bytes{0x83, 0x2F}));
    EXPECT_EQ(w[sent + 3].ms - w[sent + 2].ms, 1500u);
}

TEST_F(Dsm, BindSendsFailsafePositionsUntilTheSticksMove)
{
    Model.limits[0].flags = CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -100;
    Model.limits[3].flags = CH_FAILSAFE_EN;
    Model.limits[3].failsafe = 50;
    Model.limits[4].failsafe = 100;   // not enabled
    Channels[0] = 5000;
    Channels[4] = 5000;
    PROTOCOL_Init(0);
    SpiRecord rec;
    PROTOCOL_Bind();
    // Bind packet, channel selection, the first data packet sent twice.
    SIM_RunMs(10000 + 8500 + 1500 + 10000 + 4010);
    // The dialog counts down to its last millisecond and stays.
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    PROTOCOL_SetBindState(0);   // the user closes the dialog
    SIM_RunMs(FRAME);
    // Sticks moved: the next frame carries the live values.
    MIXER_GetInputs()[INP_ELEVATOR] = 5000;
    SIM_RunMs(FRAME);
    MIXER_GetInputs()[INP_ELEVATOR] = 0;
    auto p = Packets(rec.Stop());
    ASSERT_EQ(p.size(), 1u + 2 * 3);
    // Slots: channels 1, 5, 2, 3, 0, 4, 6. 11 bits: +-100 % is 1024 +- 682.
    auto W = [](int ch, int v) { return (u16)((ch << 11) | v); };
    std::vector<u16> failsafe = {W(1, 1024), W(5, 1024), W(2, 1024), W(3, 1024 + 341), W(0, 1024 - 682),
                                 W(4, 1024 + 341), W(6, 1024)};
    std::vector<u16> live = {W(1, 1024), W(5, 1024), W(2, 1024), W(3, 1024), W(0, 1024 + 341), W(4, 1024 + 341),
                             W(6, 1024)};
    EXPECT_EQ(Words(p[1]), failsafe);
    EXPECT_EQ(p[2], p[1]);   // the same packet on the second channel
    // Ending the dialog leaves the fail-safe positions going out.
    EXPECT_EQ(Words(p[3]), failsafe);
    EXPECT_EQ(Words(p[5]), live);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Dsm, ChannelWords)
{
    // Per value: the 10-bit and 11-bit words, without the channel number.
    struct {
        s32 value;
        u16 dsm2, dsmx;
    } cases[] = {
        {-20000, 0, 0}, {-15030, 0, 0}, {-15000, 1, 1},  {-10000, 171, 342},    {-1, 512, 1024}, {0, 512, 1024},
        {1, 512, 1024}, {10000, 853, 1706}, {15000, 1023, 2047}, {15030, 1023, 2047}, {30000, 1023, 2047},
    };
    const int order[7] = {1, 5, 2, 3, 0, 4, 6};
    for (auto protocol : {PROTOCOL_DSM2, PROTOCOL_DSMX}) {
        int bits = protocol == PROTOCOL_DSMX ? 11 : 10;
        for (auto& c : cases) {
            Model.protocol = protocol;
            for (int i = 0; i < 7; i++)
                Channels[i] = c.value;
            auto p = Packets(Run(FIRST_PACKET));
            ASSERT_EQ(p.size(), 1u);
            std::vector<u16> expected;
            for (int ch : order)
                expected.push_back((u16)((ch << bits) | (bits == 11 ? c.dsmx : c.dsm2)));
            EXPECT_EQ(Words(p[0]), expected) << bits << " bits, " << c.value;
            PROTOCOL_DeInit();
        }
    }
    // Whole packets at 0 %: DSMX carries the ID's bytes 2 and 3, DSM2 their
    // complements.
    for (int i = 0; i < 7; i++)
        Channels[i] = 0;
    auto p = Packets(Run(FIRST_PACKET));
    EXPECT_EQ(p[0], (Bytes{0xF7, 0xFF, 0x0C, 0x00, 0x2C, 0x00, 0x14, 0x00, 0x1C, 0x00, 0x04, 0x00, 0x24, 0x00, 0x34, 0x00}));
    PROTOCOL_DeInit();
    Model.protocol = PROTOCOL_DSM2;
    p = Packets(Run(FIRST_PACKET));
    EXPECT_EQ(p[0], (Bytes{0x08, 0x00, 0x06, 0x00, 0x16, 0x00, 0x0A, 0x00, 0x0E, 0x00, 0x02, 0x00, 0x12, 0x00, 0x1A, 0x00}));
}

TEST_F(Dsm, ChannelSplitIntoHalves)
{
    struct {
        u8 num_channels;
        s16 highspeed;
        std::vector<int> a, b;
    } cases[] = {
        // Six channels still fill all seven slots of the one half.
        {4, 0, {1, 5, 2, 3, 0, 4, 6}, {}},
        {8, 0, {1, 5, 2, 4, 6, -1, -1}, {0, 7, 3, -1, -1, -1, -1}},
        {8, 1, {1, 5, 2, 3, 4, 6, -1}, {1, 5, 2, 3, 0, 7, -1}},
        {10, 1, {1, 5, 2, 3, 4, 6, 8}, {1, 5, 2, 3, 0, 7, 9}},
        {12, 0, {1, 5, 2, 4, 6, 10, -1}, {0, 7, 3, 8, 9, 11, -1}},
        // Above ten channels the high-speed map cannot carry them.
        {12, 1, {1, 5, 2, 4, 6, 10, -1}, {0, 7, 3, 8, 9, 11, -1}},
        {14, 0, {1, 5, 2, 4, 6, 10, -1}, {0, 7, 3, 8, 9, 11, -1}},
    };
    for (auto& c : cases) {
        Model.num_channels = c.num_channels;
        Model.proto_opts[OPT_HIGHSPEED] = c.highspeed;
        auto w = Run(FIRST_PACKET + FRAME - 1);
        std::vector<Bytes> p;
        std::vector<u32> at;
        for (auto& win : w)
            if (win.bytes.size() == 17 && win.bytes[0] == 0xA0) {
                p.push_back(Bytes(win.bytes.begin() + 1, win.bytes.end()));
                at.push_back(win.ms);
            }
        if (c.b.empty()) {
            ASSERT_EQ(p.size(), 2u) << (int)c.num_channels;
            EXPECT_EQ(Slots(p[0], 11), c.a);
            EXPECT_EQ(p[1], p[0]);
            continue;
        }
        ASSERT_EQ(p.size(), 4u) << (int)c.num_channels;
        EXPECT_EQ(Slots(p[0], 11), c.a) << (int)c.num_channels << " " << c.highspeed;
        EXPECT_EQ(Slots(p[2], 11), c.b) << (int)c.num_channels << " " << c.highspeed;
        // Bit 15 marks the first word of the second half only.
        EXPECT_EQ(p[0][2] & 0x80, 0);
        EXPECT_EQ(p[2][2] & 0x80, 0x80);
        // Halves of 11 ms, each packet twice, 1550 + 2460 apart.
        EXPECT_EQ(at[1] - at[0], 4010u);
        EXPECT_EQ(at[2] - at[0], 11000u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Dsm, DsmxHopsCodesAndAlternatingSeeds)
{
    // A chip that completes every transmission.
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x02;
    EMU_SetSpiReply(fake_chip);
    Model.proto_opts[OPT_ORANGERX] = 1;
    auto w = Run(10000 + FRAME * 12);
    auto ch = Writes(w, CYRF_00_CHANNEL);
    // Channel selection, then one channel after every packet.
    const std::vector<u8> hops = {33, 13, 9, 37, 27, 17, 39, 73, 43, 61, 15, 23, 25, 31, 67, 45, 71, 21, 41, 57, 63, 55, 75};
    ASSERT_EQ(ch.size(), 25u);
    for (size_t i = 0; i < ch.size(); i++)
        EXPECT_EQ(ch[i], hops[i % 23]) << i;
    auto lsb = Writes(w, CYRF_15_CRC_SEED_LSB);
    auto msb = Writes(w, CYRF_16_CRC_SEED_MSB);
    ASSERT_EQ(lsb.size(), ch.size());
    for (size_t i = 0; i < lsb.size(); i++)
        EXPECT_EQ((msb[i] << 8) | lsb[i], i % 2 ? 0xA788 : 0x5877) << i;
    // Codes: row (channel - 2) mod 5, SOP column 0, data columns 7 and 8; on
    // row 3 the OrangeRx code replaces column 8.
    std::vector<Bytes> sop, data;
    for (auto& win : w) {
        if (win.bytes[0] == 0xA2)
            sop.push_back(Bytes(win.bytes.begin() + 1, win.bytes.end()));
        if (win.bytes[0] == 0xA3)
            data.push_back(Bytes(win.bytes.begin() + 1, win.bytes.end()));
    }
    ASSERT_EQ(sop.size(), ch.size());
    ASSERT_EQ(data.size(), 2 * ch.size());
    // Channel 33 (row 1), channel 15 (row 3).
    EXPECT_EQ(sop[0], (Bytes{0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3}));
    EXPECT_EQ(data[0], (Bytes{0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF}));
    EXPECT_EQ(data[1], (Bytes{0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97}));
    EXPECT_EQ(sop[10], (Bytes{0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E}));
    EXPECT_EQ(data[20], (Bytes{0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88}));
    EXPECT_EQ(data[21], (Bytes{0x22, 0xC9, 0xB0, 0x76, 0x40, 0x9D, 0xFB, 0x54}));
    PROTOCOL_DeInit();
    Model.proto_opts[OPT_ORANGERX] = 0;
    w = Run(10000 + FRAME * 12);
    data.clear();
    for (auto& win : w)
        if (win.bytes[0] == 0xA3)
            data.push_back(Bytes(win.bytes.begin() + 1, win.bytes.end()));
    ASSERT_GT(data.size(), 21u);
    EXPECT_EQ(data[21], (Bytes{0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93}));
}

TEST_F(Dsm, DsmxHopListOfAnId)
{
    struct {
        u8 id[4];
        std::vector<u8> hops;
    } cases[] = {
        {{0xA7, 0x88, 0xF7, 0xFF},
         {33, 13, 9, 37, 27, 17, 39, 73, 43, 61, 15, 23, 25, 31, 67, 45, 71, 21, 41, 57, 63, 55, 75}},
        {{0x00, 0x00, 0x00, 0x00},
         {48, 20, 36, 68, 6, 66, 74, 70, 56, 16, 38, 60, 26, 22, 50, 10, 24, 4, 42, 58, 54, 30, 44}},
        {{0xFF, 0xFF, 0xFF, 0xFF},
         {47, 63, 59, 5, 43, 27, 15, 13, 41, 55, 3, 57, 49, 45, 39, 67, 71, 7, 19, 29, 23, 73, 53}},
        {{0x12, 0x34, 0x56, 0x78},
         {66, 16, 40, 54, 52, 8, 4, 48, 44, 46, 68, 38, 20, 42, 70, 6, 62, 56, 24, 28, 26, 22, 72}},
        {{0x01, 0x02, 0x03, 0x04},
         {4, 40, 24, 28, 44, 12, 60, 46, 56, 32, 66, 54, 38, 42, 20, 62, 26, 64, 68, 72, 22, 14, 18}},
    };
    for (auto& c : cases) {
        u8 out[23];
        dsm_module::dsmx_channels(c.id, out);
        EXPECT_EQ(std::vector<u8>(out, out + 23), c.hops) << (int)c.id[0];
    }
}

TEST_F(Dsm, Dsm2ScansForTwoQuietChannels)
{
    // Quiet channels 20 and 60 with a noisy neighbourhood: the scan takes
    // ten candidates at least five apart from 4..74, two of them at random.
    for (int i = 0; i < CYRF_NUM_RF_CHANNELS; i++)
        chip.rssi[i] = 20;
    chip.rssi[20] = 1;
    chip.rssi[60] = 2;
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x02;
    EMU_SetSpiReply(fake_chip);
    Model.protocol = PROTOCOL_DSM2;
    u8 candidates[10] = {20, 60, 4, 9, 14, 25, 30, 35, 40, 45};
    u32 seed = RAND_SEED_INIT;
    u8 first = candidates[rand32_r(&seed, 0) % 10];
    u8 second;
    do
        second = candidates[rand32_r(&seed, 0) % 10];
    while (second == first);
    auto w = Run(10000 + FRAME * 2);
    auto ch = Writes(w, CYRF_00_CHANNEL);
    ASSERT_EQ(ch.size(), 80u + 5);
    for (int i = 0; i < 80; i++)
        ASSERT_EQ(ch[i], i);
    EXPECT_EQ(std::vector<u8>(ch.begin() + 80, ch.end()), (std::vector<u8>{first, second, first, second, first}));
    // PN row: the channel mod 5.
    std::vector<Bytes> sop;
    for (auto& win : w)
        if (win.bytes[0] == 0xA2)
            sop.push_back(Bytes(win.bytes.begin() + 1, win.bytes.end()));
    ASSERT_EQ(sop.size(), 5u);
    const u8 rows0[5] = {0x03, 0x83, 0x40, 0xC0, 0xE1};   // first byte of column 0 per row
    EXPECT_EQ(sop[0][0], rows0[first % 5]);
    EXPECT_EQ(sop[1][0], rows0[second % 5]);
}

TEST_F(Dsm, PollingIsBoundedAndTheStuckTransmitterIsReset)
{
    // The silent bus never completes a transmission: 20 and 21 status reads,
    // and the frame goes on.
    auto w = Run(FIRST_PACKET + FRAME);
    int reads = 0;
    std::vector<int> runs;
    for (auto& win : w) {
        if (win.bytes == Bytes{CYRF_04_TX_IRQ_STATUS, 0}) {
            reads++;
            continue;
        }
        if (reads)
            runs.push_back(reads);
        reads = 0;
    }
    EXPECT_EQ(runs, (std::vector<int>{20, 21}));
    EXPECT_EQ(Packets(w).size(), 3u);
    PROTOCOL_DeInit();

    // With telemetry on, a transmit error restarts the chip in the first check.
    Model.proto_opts[OPT_TELEMETRY] = 1;
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x20;
    EMU_SetSpiReply(fake_chip);
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_PACKET);
    SpiRecord rec;
    SIM_RunMs(1550);
    w = rec.Stop();
    ASSERT_GT(w.size(), 20u);
    std::vector<Bytes> rest;
    for (size_t i = 20; i < w.size(); i++)
        rest.push_back(w[i].bytes);
    // The reset (absent on the emulated bus), start-up values, preamble,
    // transfer values, transmit mode, then the next channel and its codes.
    ASSERT_EQ(rest.size(), 9u + 1 + 4 + 2 + 6);
    EXPECT_EQ(rest[0], (Bytes{0x83, 0x3F}));
    EXPECT_EQ(rest[9], (Bytes{0xA4, 0x04, 0x33, 0x33}));
    EXPECT_EQ(rest[10], (Bytes{0x83, 0x2F}));
    EXPECT_EQ(rest[14], (Bytes{0x8F, 0x28}));
    EXPECT_EQ(rest[16], (Bytes{0x80, 13}));
    PROTOCOL_DeInit();

    // Done, but the transmitter still busy: restarted as well.
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x02;
    chip.regs[CYRF_02_TX_CTRL] = 0x80;
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_PACKET);
    SpiRecord busy;
    SIM_RunMs(1550);
    w = busy.Stop();
    ASSERT_EQ(w.size(), 2u + 9 + 1 + 4 + 2 + 6);
    EXPECT_EQ(w[0].bytes, (Bytes{CYRF_04_TX_IRQ_STATUS, 0}));
    EXPECT_EQ(w[1].bytes, (Bytes{CYRF_02_TX_CTRL, 0}));
    EXPECT_EQ(w[2].bytes, (Bytes{0x83, 0x3F}));
}

TEST_F(Dsm, TelemetryWindowTiming)
{
    Model.proto_opts[OPT_TELEMETRY] = 1;
    chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x02;
    EMU_SetSpiReply(fake_chip);
    struct {
        u8 num_channels;
        std::vector<u32> sends;   // after the first packet
        std::vector<u32> listens;
    } cases[] = {
        // One half: listen after the second send and on through the idle
        // half; send again 600 after.
        {7, {0, 4010, 22000, 26010}, {5560, 10400}},
        // Two halves: listen after each half's second send.
        {12, {0, 4010, 11000, 15010, 22000, 26010}, {5560, 16560}},
    };
    for (auto& c : cases) {
        Model.num_channels = c.num_channels;
        auto w = Run(FIRST_PACKET + FRAME + 4010);
        std::vector<u32> sends, listens;
        u32 first = 0;
        for (auto& win : w) {
            if (win.bytes.size() == 17 && win.bytes[0] == 0xA0) {
                if (sends.empty())
                    first = win.ms;
                sends.push_back(win.ms - first);
            }
            if (win.bytes == Bytes{0x85, 0x80})
                listens.push_back(win.ms - first);
        }
        EXPECT_EQ(sends, c.sends) << (int)c.num_channels;
        EXPECT_EQ(listens, c.listens) << (int)c.num_channels;
        PROTOCOL_DeInit();
    }
}

// ---- Telemetry -------------------------------------------------------------

class DsmTelemetry : public Dsm {
protected:
    void SetUp() override
    {
        Dsm::SetUp();
        Model.proto_opts[OPT_TELEMETRY] = 1;
        chip.regs[CYRF_04_TX_IRQ_STATUS] = 0x02;
        EMU_SetSpiReply(fake_chip);
    }
    // Answers the first receive window with `p`; `before` prepares the store.
    template <typename F>
    void Receive(const Bytes& p, u8 count, F before)
    {
        memset(chip.rx, 0, sizeof(chip.rx));
        for (size_t i = 0; i < p.size() && i < CYRF_PACKET_LEN; i++)
            chip.rx[i] = p[i];
        chip.regs[CYRF_07_RX_IRQ_STATUS] = 0x02;
        chip.regs[CYRF_09_RX_COUNT] = count;
        PROTOCOL_Init(0);
        before();
        SIM_RunMs(FIRST_PACKET + 1550 + 2460 + 1550 + 4840);
        PROTOCOL_DeInit();
    }
    void Receive(const Bytes& p, u8 count = 16)
    {
        Receive(p, count, [] {});
    }
    static std::string Text(int id)
    {
        char s[64];
        return TELEMETRY_GetValueStr(s, id);
    }
    static Bytes Pkt(std::initializer_list<u8> bytes)
    {
        Bytes p(bytes);
        p.resize(16, 0);
        return p;
    }
};

TEST_F(DsmTelemetry, EverySensorTypeIntoTheStore)
{
    struct {
        Bytes packet;
        std::vector<std::pair<int, std::string>> texts;
    } cases[] = {
        // Current: big-endian word 1.
        {Pkt({0x03, 0, 0x00, 0x64}), {{TELEM_DSM_AMPS1, "19.6A"}}},
        {Pkt({0x11, 0, 0x00, 0x2A}), {{TELEM_DSM_AIRSPEED, "42"}}},
        {Pkt({0x12, 0, 0x01, 0x2C, 0x02, 0x58}), {{TELEM_DSM_ALTITUDE, "30.0m"}, {TELEM_DSM_ALTITUDE_MAX, "60.0m"}}},
        {Pkt({0x14, 0, 0x00, 0x64, 0xFF, 0x9C, 0x01, 0x2C, 0, 0, 0, 0, 0, 0, 0xFF, 0x38}),
         {{TELEM_DSM_GFORCE_X, "1.00g"}, {TELEM_DSM_GFORCE_Y, "-1.00g"}, {TELEM_DSM_GFORCE_Z, "3.00g"},
          {TELEM_DSM_GFORCE_ZMIN, "-2.00g"}}},
        // Little-endian: 0x01F4 = 500.
        {Pkt({0x18, 0, 0xF4, 0x01, 0x10, 0x27, 0xE8, 0x01}),
         {{TELEM_DSM_RXPCAP_AMPS, "5.00A"}, {TELEM_DSM_RXPCAP_CAPACITY, "1000"}, {TELEM_DSM_RXPCAP_VOLT, "4.88V"}}},
        {Pkt({0x34, 0, 0x2C, 0x01, 0xD0, 0x07, 0xFA, 0x00}),
         {{TELEM_DSM_FPCAP_AMPS, "30.0A"}, {TELEM_DSM_FPCAP_CAPACITY, "2000"}, {TELEM_DSM_FPCAP_TEMP, "25.0C"}}},
        {Pkt({0x40, 0, 0x00, 0x7B, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xF6}),
         {{TELEM_DSM_VARIO_ALTITUDE, "12.3m"}, {TELEM_DSM_VARIO_CLIMBRATE1, "1.0m"},
          {TELEM_DSM_VARIO_CLIMBRATE6, "-1.0m"}}},
        {Pkt({0x7F, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0x01, 0xF3}),
         {{TELEM_DSM_FLOG_FADESA, "1"}, {TELEM_DSM_FLOG_FADESR, "4"}, {TELEM_DSM_FLOG_FRAMELOSS, "5"},
          {TELEM_DSM_FLOG_HOLDS, "6"}, {TELEM_DSM_FLOG_VOLT1, "4.99V"}}},
        {Pkt({0xFF, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {{TELEM_DSM_FLOG_FADESA, "9"}}},
        // PowerBox: alarm bits in byte 15.
        {Pkt({0x0A, 0, 0x01, 0xF4, 0x02, 0x08, 0x03, 0xE8, 0x07, 0xD0, 0, 0, 0, 0, 0, 0x0A}),
         {{TELEM_DSM_PBOX_VOLT1, "5.00V"}, {TELEM_DSM_PBOX_VOLT2, "5.20V"}, {TELEM_DSM_PBOX_CAPACITY1, "1000"},
          {TELEM_DSM_PBOX_CAPACITY2, "2000"}, {TELEM_DSM_PBOX_ALARMV1, "Off"}, {TELEM_DSM_PBOX_ALARMV2, "On"},
          {TELEM_DSM_PBOX_ALARMC1, "Off"}, {TELEM_DSM_PBOX_ALARMC2, "On"}}},
        // JetCat: BCD, little-endian words.
        {Pkt({0x15, 0, 0x0B, 0x85, 0x34, 0x08, 0x50, 0x04, 0x45, 0x91, 0, 0, 0x50, 0x06, 0, 0x01}),
         {{TELEM_DSM_JETCAT_STATUS, "RUN"}, {TELEM_DSM_JETCAT_THROTTLE, "85%"}, {TELEM_DSM_JETCAT_PACKVOLT, "8.34V"},
          {TELEM_DSM_JETCAT_PUMPVOLT, "4.50V"}, {TELEM_DSM_JETCAT_RPM, "145"}, {TELEM_DSM_JETCAT_TEMPEGT, "650C"},
          {TELEM_DSM_JETCAT_OFFCOND, "OFF BY RC"}}},
        // ESC: big-endian words, then bytes in steps of a half unit.
        {Pkt({0x20, 0, 0x03, 0xE8, 0x01, 0xF4, 0x01, 0x90, 0x01, 0x5E, 0x00, 0xFA, 20, 100, 150, 180}),
         {{TELEM_DSM_ESC_RPM, "10000"}, {TELEM_DSM_ESC_VOLT1, "5.00V"}, {TELEM_DSM_ESC_TEMP1, "40.0C"},
          {TELEM_DSM_ESC_AMPS1, "3.50A"}, {TELEM_DSM_ESC_TEMP2, "25.0C"}, {TELEM_DSM_ESC_AMPS2, "2.0A"},
          {TELEM_DSM_ESC_VOLT2, "5.00V"}, {TELEM_DSM_ESC_THROTTLE, "75.0%"}, {TELEM_DSM_ESC_OUTPUT, "90.0%"}}},
        // RPM, voltage, temperature: 60000000 / 1000; 212 F is 100 C, 14 F
        // is -10 C, -10 F (a signed word) is -23 C.
        {Pkt({0x7E, 0, 0x03, 0xE8, 0x01, 0xF4, 0x00, 0xD4}),
         {{TELEM_DSM_FLOG_RPM1, "60000"}, {TELEM_DSM_FLOG_VOLT2, "5.00V"}, {TELEM_DSM_FLOG_TEMP1, "100C"}}},
        {Pkt({0xFE, 0, 0x00, 0x96, 0, 0, 0x00, 0x0E}), {{TELEM_DSM_FLOG_RPM1, "0"}, {TELEM_DSM_FLOG_TEMP1, "-10C"}}},
        {Pkt({0xFE, 0, 0x00, 0x96, 0, 0, 0xFF, 0xF6}), {{TELEM_DSM_FLOG_TEMP1, "-23C"}}},
        {Pkt({0x7E, 0, 0xFF, 0xFF, 0, 0, 0x7F, 0xFF}), {{TELEM_DSM_FLOG_RPM1, "0"}, {TELEM_DSM_FLOG_TEMP1, "0C"}}},
    };
    for (auto& c : cases) {
        Receive(c.packet);
        for (auto& t : c.texts) {
            EXPECT_EQ(Text(t.first), t.second) << std::hex << (int)c.packet[0] << " id " << std::dec << t.first;
            EXPECT_TRUE(TELEMETRY_IsUpdated(t.first)) << std::hex << (int)c.packet[0];
        }
    }
}

TEST_F(DsmTelemetry, GpsPackets)
{
    // Status first: speed 12.3 knots, 12:34:56, 9 satellites, altitude
    // digits 01 above the position packet's.
    Receive(Pkt({0x17, 0, 0x23, 0x01, 0, 0x56, 0x34, 0x12, 0x09, 0x01}));
    EXPECT_EQ(Telemetry.gps.velocity, 123u * 1389 / 27);
    EXPECT_EQ(Text(TELEM_GPS_TIME), "12:34:56 2000-00-00");
    EXPECT_EQ(Text(TELEM_GPS_SATCOUNT), "9");
    for (int id : {TELEM_GPS_SPEED, TELEM_GPS_TIME, TELEM_GPS_SATCOUNT})
        EXPECT_TRUE(TELEMETRY_IsUpdated(id));
    // Position: altitude 123.4 m below the digits 01: 1123.4 m; 47 deg
    // 08.1234' N; 122 deg 30.5000' W (flag for the hundred); heading 271.5.
    Bytes pos = Pkt({0x16, 0, 0x34, 0x12, 0x34, 0x12, 0x08, 0x47, 0x00, 0x50, 0x30, 0x22, 0x15, 0x27, 0, 0x05});
    Receive(pos);
    EXPECT_EQ(Telemetry.gps.altitude, 1123400);
    EXPECT_EQ(Telemetry.gps.latitude, (s32)(47 * 3600000 + 81234 * 6));
    EXPECT_EQ(Telemetry.gps.longitude, -(s32)(122 * 3600000 + 305000 * 6));
    EXPECT_EQ(Telemetry.gps.heading, 2715);
    for (int id : {TELEM_GPS_ALT, TELEM_GPS_LAT, TELEM_GPS_LONG, TELEM_GPS_HEADING})
        EXPECT_TRUE(TELEMETRY_IsUpdated(id));
    EXPECT_EQ(Text(TELEM_GPS_LAT), "N  47\xc2\xb0 08' 07.404\"");
    // South, east, below sea level.
    pos[15] = 0x82;
    Receive(pos);
    EXPECT_EQ(Telemetry.gps.altitude, -1123400);
    EXPECT_EQ(Telemetry.gps.latitude, -(s32)(47 * 3600000 + 81234 * 6));
    EXPECT_EQ(Telemetry.gps.longitude, (s32)(22 * 3600000 + 305000 * 6));
}

TEST_F(DsmTelemetry, NoDataWordsAreStoredButNotFresh)
{
    Receive(Pkt({0x12, 0, 0xFF, 0xFF, 0x00, 0x10}));
    EXPECT_EQ(Telemetry.value[TELEM_DSM_ALTITUDE], 0xFFFF);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_DSM_ALTITUDE));
    EXPECT_EQ(Telemetry.value[TELEM_DSM_ALTITUDE_MAX], 0x10);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_ALTITUDE_MAX));
}

TEST_F(DsmTelemetry, FlightLogFilter)
{
    // Stored: fades 100 each, frame loss 100, holds 3.
    auto stored = [] {
        for (int id = TELEM_DSM_FLOG_FADESA; id <= TELEM_DSM_FLOG_FRAMELOSS; id++)
            Telemetry.value[id] = 100;
        Telemetry.value[TELEM_DSM_FLOG_HOLDS] = 3;
    };
    auto flog = [](u16 fades_a, u16 fades_r, u16 loss, u16 holds) {
        return Pkt({0x7F, 0, (u8)(fades_a >> 8), (u8)fades_a, 0, 100, 0, 100, (u8)(fades_r >> 8), (u8)fades_r,
                    (u8)(loss >> 8), (u8)loss, (u8)(holds >> 8), (u8)holds, 0x01, 0xF4});
    };
    struct {
        const char* name;
        s16 filter;
        Bytes packet;
        bool accepted;
    } cases[] = {
        {"plain", 1, flog(101, 101, 101, 3), true},
        {"steps of 510", 1, flog(610, 610, 610, 3), true},
        {"fades A jumps", 1, flog(611, 100, 100, 3), false},
        {"fades R jumps", 1, flog(100, 611, 100, 3), false},
        {"frame loss jumps", 1, flog(100, 100, 611, 3), false},
        {"no fades data", 1, flog(0xFFFF, 100, 100, 3), true},
        {"no frame-loss data", 1, flog(100, 100, 0xFFFF, 3), false},
        {"more holds wins", 1, flog(5000, 100, 5000, 4), true},
        {"holds above 15", 1, flog(100, 100, 100, 16), false},
        {"filter off", 0, flog(5000, 100, 5000, 200), true},
    };
    for (auto& c : cases) {
        Model.proto_opts[OPT_FLOGFILTER] = c.filter;
        Bytes p = c.packet;
        Receive(p, 16, stored);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1] == 500, c.accepted) << c.name;
        EXPECT_EQ(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1), c.accepted) << c.name;
    }
}

TEST_F(DsmTelemetry, RejectedPacketsLeaveTheStoreUntouched)
{
    struct {
        const char* name;
        Bytes packet;
        u8 count;
        u8 irq;
    } cases[] = {
        {"unknown type", Pkt({0x42, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), 16, 0x02},
        {"unknown type 0", Pkt({0x00, 0, 1, 2, 3, 4}), 16, 0x02},
        {"current cut short", Pkt({0x03, 0, 0x00, 0x64}), 3, 0x02},
        {"g-force cut short", Pkt({0x14, 0, 0x00, 0x64}), 15, 0x02},
        {"gps status cut short", Pkt({0x17, 0, 0x23, 0x01, 0, 0x56, 0x34, 0x12, 0x09, 0x01}), 9, 0x02},
        {"rpm cut short", Pkt({0x7E, 0, 0x03, 0xE8}), 7, 0x02},
        {"empty", Pkt({0x03, 0, 0x00, 0x64}), 0, 0x02},
        {"count past the buffer", Pkt({0x03, 0, 0x00, 0x64}), 200, 0x02},
        {"receive error", Pkt({0x03, 0, 0x00, 0x64}), 16, 0x06},
        {"nothing received", Pkt({0x03, 0, 0x00, 0x64}), 16, 0x00},
    };
    for (auto& c : cases) {
        chip.regs[CYRF_07_RX_IRQ_STATUS] = c.irq;
        Bytes p = c.packet;
        struct Telemetry before;
        memset((void*)&before, 0, sizeof(before));
        Receive(p, c.count, [&] {
            chip.regs[CYRF_07_RX_IRQ_STATUS] = c.irq;
            memcpy((void*)&before, (void*)&Telemetry, sizeof(before));
        });
        EXPECT_EQ(memcmp((void*)&Telemetry, (void*)&before, sizeof(before)), 0) << c.name;
    }
}

TEST_F(Dsm, CommandAnswers)
{
    PROTOCOL_Load();
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 7);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_DSM);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_OFF);
    Model.proto_opts[OPT_TELEMETRY] = 1;
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    // A stored value the option does not have counts as its first.
    Model.proto_opts[OPT_TELEMETRY] = 7;
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_OFF);
    Model.fixed_id = 4242;
    EXPECT_EQ(PROTOCOL_CurrentID(), 4242u);
    const char* const* opts = PROTOCOL_GetOptions();
    struct ProtoOption opt;
    const char* names[] = {"Telemetry", "OrangeRx", "HighSpeed", "F.Log filter"};
    const char* second[] = {"On", "Yes", "On", "On"};
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(PROTOCOL_GetOption(opts, i, &opt));
        EXPECT_STREQ(opt.name, names[i]);
        EXPECT_EQ(opt.num_values, 2);
        EXPECT_STREQ(opt.values[1], second[i]);
    }
    EXPECT_FALSE(PROTOCOL_GetOption(opts, 4, &opt));
    EXPECT_EQ(PROTO_INT(DSM2_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(CYRF6936, 1);
    EXPECT_EQ(PROTO_INT(DSM2_Cmds(PROTOCMD_DEINIT)), -1);
    EMU_SetChipMissing(CYRF6936, 0);

    // Options take effect at the next start: changing one leaves the link.
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_PACKET);
    SpiRecord rec;
    Model.proto_opts[OPT_HIGHSPEED] = 1;
    PROTOCOL_SetOptions();
    EXPECT_TRUE(rec.Stop().empty());
}
