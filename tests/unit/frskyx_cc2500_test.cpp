// FrSky X on the emulated clock: hopping, bind and data packets checked byte
// for byte in the bus record, the fail-safe cycle, and telemetry frames (the
// recorded ones and frames answered by a fake chip) decoded into the store.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "target/sim/sim.h"
#include "telemetry.h"
#include "transmitter.h"

enum { OPT_FAILSAFE = 0, OPT_AD2GAIN, OPT_FREQFINE, OPT_FORMAT, OPT_RSSICHAN, OPT_SPORTOUT };
// One frame (data packet, receive window) every 90 ms, the first at 100 ms.
static const u32 FIRST_MS = 100;
static const u32 FRAME_MS = 90;

static const u8 hop_data[50] = {
    0x02, 0xD4, 0xBB, 0xA2, 0x89, 0x70, 0x57, 0x3E, 0x25, 0x0C, 0xDE, 0xC5, 0xAC, 0x93, 0x7A, 0x61, 0x48,
    0x2F, 0x16, 0xE8, 0xCF, 0xB6, 0x9D, 0x84, 0x6B, 0x52, 0x39, 0x20, 0x07, 0xD9, 0xC0, 0xA7, 0x8E, 0x75,
    0x5C, 0x43, 0x2A, 0x11, 0xE3, 0xCA, 0xB1, 0x98, 0x7F, 0x66, 0x4D, 0x34, 0x1B, 0x00, 0x1D, 0x03,
};

// The link's CRC, bit by bit: CCITT reflected polynomial, MSB-first register.
static u16 ref_crc(const u8* data, int len)
{
    u16 crc = 0;
    for (int i = 0; i < len; i++) {
        u16 t = (u16)((crc >> 8) ^ data[i]) & 0xFF;
        for (int b = 0; b < 8; b++)
            t = (t & 1) ? (u16)((t >> 1) ^ 0x8408) : (u16)(t >> 1);
        crc = (u16)((crc << 8) ^ t);
    }
    return crc;
}

// A fake chip: the receive FIFO holds one frame per receive window.
static struct {
    std::vector<Bytes> frames;
    size_t next;
    Bytes current;
} fifo;
static u8 fake_chip(int, int index, u8 first, u8)
{
    if (index == 0)
        return 0;
    if (first == (0x80 | CC2500_3B_RXBYTES)) {
        fifo.current = fifo.next < fifo.frames.size() ? fifo.frames[fifo.next++] : Bytes();
        return (u8)fifo.current.size();
    }
    if (first == 0xFF)
        return index - 1 < (int)fifo.current.size() ? fifo.current[index - 1] : 0;
    return 0;
}

class FrskyX : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        fifo.frames.clear();
        fifo.next = 0;
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_FRSKYX;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.proto_opts[OPT_AD2GAIN] = 100;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
    // Starts the protocol (bound, or binding) and records `ms` of its life.
    std::vector<SpiWindow> Run(u32 ms, bool bind = false)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        if (bind)
            PROTOCOL_Bind();
        SIM_RunMs(ms);
        return rec.Stop();
    }
    // The packets written to the transmit FIFO.
    static std::vector<Bytes> Packets(const std::vector<SpiWindow>& windows)
    {
        std::vector<Bytes> out;
        for (auto& w : windows)
            if (w.module == "CC2500" && !w.bytes.empty() && w.bytes[0] == 0x7F)
                out.push_back(Bytes(w.bytes.begin() + 1, w.bytes.end()));
        return out;
    }
    std::vector<Bytes> RunPackets(int n) { return Packets(Run(FIRST_MS + FRAME_MS * (n - 1) + 1)); }
    // The 12-bit channel words of a data packet.
    static std::vector<int> Words(const Bytes& p)
    {
        std::vector<int> w;
        for (int i = 0; i < 4; i++) {
            const u8* b = &p[9 + 3 * i];
            w.push_back(b[0] | ((b[1] & 0x0F) << 8));
            w.push_back((b[1] >> 4) | (b[2] << 4));
        }
        return w;
    }
};

TEST_F(FrskyX, ChipSetUpCalibratesEveryHopThenTransmits)
{
    auto w = Run(0);
    // FCC column of the set-up table, then the shared registers.
    ASSERT_GE(w.size(), 36u + 2 + 48 * 6 + 2 + 4);
    EXPECT_EQ(w[0].bytes, (Bytes{0x02, 0x06}));
    EXPECT_EQ(w[2].bytes, (Bytes{0x17, 0x0C}));
    EXPECT_EQ(w[4].bytes, (Bytes{0x06, 0x1E}));
    EXPECT_EQ(w[11].bytes, (Bytes{0x0E, 0x76}));
    EXPECT_EQ(w[18].bytes, (Bytes{0x15, 0x51}));
    EXPECT_EQ(w[35].bytes, (Bytes{0x09, 0x00}));
    EXPECT_EQ(w[36].bytes, (Bytes{0x0C, 0x00}));
    EXPECT_EQ(w[37].bytes, (Bytes{0x36}));
    for (int c = 0; c < 48; c++) {
        const SpiWindow* cal = &w[38 + 6 * c];
        EXPECT_EQ(cal[0].bytes, (Bytes{0x36}));
        EXPECT_EQ(cal[1].bytes, (Bytes{0x0A, c == 47 ? (u8)0 : hop_data[c]})) << c;
        EXPECT_EQ(cal[2].bytes, (Bytes{0x33}));
        EXPECT_EQ(cal[3].bytes, (Bytes{0xA3, 0x00}));
        EXPECT_EQ(cal[5].bytes, (Bytes{0xA5, 0x00}));
    }
    size_t t = 38 + 48 * 6;
    EXPECT_EQ(w[t].bytes, (Bytes{0x00, 0x2F}));
    EXPECT_EQ(w[t + 1].bytes, (Bytes{0x02, 0x6F}));
    EXPECT_EQ(w[t + 4].bytes, (Bytes{0x09, 0x25}));   // data address: the ID's low byte
    EXPECT_EQ(w[t + 5].bytes, (Bytes{0x07, 0x05}));

    // The EU format changes its column and the frame length.
    Model.proto_opts[OPT_FORMAT] = 1;
    w = Run(FIRST_MS + 1);
    EXPECT_EQ(w[2].bytes, (Bytes{0x17, 0x0E}));
    EXPECT_EQ(w[4].bytes, (Bytes{0x06, 0x23}));
    EXPECT_EQ(w[14].bytes, (Bytes{0x11, 0xF8}));
    auto p = Packets(w);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].size(), 33u);
    EXPECT_EQ(p[0][0], 0x20);
}

TEST_F(FrskyX, HopsFollowTheTransmitterId)
{
    // The ID's low 16 bits, the hop step (sent as counter_rst * 4 + ctr) and
    // the channels of the first frames.
    const struct {
        u32 fixed_id;
        u16 tx_id;
        u8 chanskip, ctr, counter_rst;
        Bytes channels;
    } cases[] = {
        {0, 0xF825, 35, 3, 8, {0x02, 0x43, 0x84, 0xC5, 0x1B, 0x5C}},
        {1, 0x3827, 38, 2, 9, {0x02, 0xE3, 0xD9, 0xCF, 0xC5, 0xBB}},
        {123456, 0xF9C5, 16, 0, 4, {0x02, 0x48, 0x8E, 0xD4, 0x2F, 0x75}},
        {0xFFFFFFFF, 0x47DB, 15, 3, 3, {0x02, 0x61, 0xC0, 0x34, 0x93, 0x07}},
    };
    for (const auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        auto w = Run(FIRST_MS + FRAME_MS * 5 + 1);
        Bytes channels;
        for (size_t i = 0; i + 1 < w.size(); i++)
            if (w[i].bytes == Bytes{0x25, 0x00} && w[i + 1].bytes.size() == 2 &&
                w[i + 1].bytes[0] == 0x0A)
                channels.push_back(w[i + 1].bytes[1]);
        EXPECT_EQ(channels, c.channels) << c.fixed_id;
        auto p = Packets(w);
        ASSERT_EQ(p.size(), 6u);
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(p[k][1] | p[k][2] << 8, c.tx_id);
            EXPECT_EQ(p[k][4], (u8)((c.ctr << 6) + (k * c.chanskip) % 47)) << k;
            EXPECT_EQ(p[k][5], c.counter_rst);
        }
        EXPECT_EQ(c.counter_rst * 4 + c.ctr, c.chanskip);
    }
}

TEST_F(FrskyX, BindSendsTheHopTableFiveTimesThenData)
{
    auto w = Run(FIRST_MS + FRAME_MS * 50 + 2, true);
    auto p = Packets(w);
    ASSERT_GE(p.size(), 51u);
    Bytes first(30, 0);
    first[0] = 0x1D;
    first[1] = 0x03;
    first[2] = 0x01;
    first[3] = 0x25;
    first[4] = 0xF8;
    first[5] = 0;
    for (int i = 0; i < 5; i++)
        first[6 + i] = hop_data[i];
    first[11] = 0x02;
    first[12] = 0x10;
    u16 crc = ref_crc(&first[3], 25);
    first[28] = crc >> 8;
    first[29] = crc & 0xFF;
    EXPECT_EQ(p[0], first);
    for (int k = 0; k < 50; k++) {
        EXPECT_EQ(p[k][5], (k % 10) * 5) << k;
        EXPECT_EQ(p[k][10], hop_data[(k % 10) * 5 + 4]) << k;
    }
    // Bind packets go out on the bind channel at the bind address; then the
    // link switches to data by itself.
    EXPECT_EQ(p[50][3], 0x02);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(FrskyX, ChannelWordsForBothHalves)
{
    Model.num_channels = 12;
    const s32 values[12] = {0, 10000, -10000, 15000, -15000, 5000, 1, -1, 10000, -10000, 15000, 0};
    for (int i = 0; i < 12; i++)
        Channels[i] = values[i];
    auto p = RunPackets(4);
    ASSERT_EQ(p.size(), 4u);
    // +-100 % is 1024 +- 751, clamped to 1..2046; channels 9-16 add 2048, and
    // those beyond the model's 12 repeat channels 5-8 there.
    const std::vector<int> lower = {1024, 1775, 273, 2046, 1, 1399, 1024, 1024};
    const std::vector<int> upper = {2048 + 1775, 2048 + 273, 2048 + 2046, 2048 + 1024,
                                    2048 + 1, 2048 + 1399, 2048 + 1024, 2048 + 1024};
    EXPECT_EQ(Words(p[0]), lower);
    EXPECT_EQ(Words(p[1]), upper);
    EXPECT_EQ(Words(p[2]), lower);
    // The rest of the packet, and its CRC.
    const Bytes& d = p[0];
    ASSERT_EQ(d.size(), 30u);
    EXPECT_EQ(d[0], 0x1D);
    EXPECT_EQ(d[3], 0x02);
    EXPECT_EQ(d[6], 0x10);
    EXPECT_EQ(d[7], 0x00);
    EXPECT_EQ(d[21], 0x08);   // the stream starts in its reset state
    for (int i = 22; i < 28; i++)
        EXPECT_EQ(d[i], 0) << i;
    for (const auto& q : p)
        EXPECT_EQ(q[28] << 8 | q[29], ref_crc(&q[3], 25));
    // The CRC is that of the recorded receiver frames.
    static const u8 recorded[10] = {0x02, 0xBF, 0x32, 0x06, 0x03, 0xF1, 0xD3, 0x00, 0x00, 0x00};
    EXPECT_EQ(ref_crc(recorded, 10), 0x8EAD);
}

TEST_F(FrskyX, EightChannelsRepeatInTheUpperHalf)
{
    for (int i = 0; i < 8; i++)
        Channels[i] = (i - 4) * 2000;
    auto p = RunPackets(2);
    auto lo = Words(p[0]), hi = Words(p[1]);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(hi[i], lo[i] + 2048) << i;
}

TEST_F(FrskyX, FailsafeCycleSendsEveryChannelInTurn)
{
    Model.limits[0].flags = CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -100;
    Model.limits[3].flags = CH_FAILSAFE_EN;
    Model.limits[3].failsafe = 50;
    auto p = RunPackets(150);
    ASSERT_EQ(p.size(), 150u);
    std::vector<int> starts;
    for (int k = 0; k < 150; k++)
        if (p[k][7] == 0x10)
            starts.push_back(k);
    // The first channels-1-8 packet after 64 without one, then again 74 later.
    EXPECT_EQ(starts, (std::vector<int>{66, 140}));
    for (int c = 0; c < 8; c++) {
        const Bytes& q = p[66 + c];
        EXPECT_EQ(q[7], 0x10 + 2 * c) << c;
        // The slot (channel & 7) of this packet's half carries the value.
        int slot = c & 7;
        int expected = c == 0 ? 273 : c == 3 ? 1024 + 375 : 2047;   // "Hold" for the rest
        EXPECT_EQ(Words(q)[slot], expected) << c;
    }
    EXPECT_EQ(p[74][7], 0x00);
    EXPECT_EQ(p[65][7], 0x00);
    // "NoPulse" sends 0 for channels without a value.
    Model.proto_opts[OPT_FAILSAFE] = 1;
    p = RunPackets(68);
    EXPECT_EQ(Words(p[67])[1], 0);
}

TEST_F(FrskyX, FailsafeRxNeverStartsACycle)
{
    Model.proto_opts[OPT_FAILSAFE] = 2;
    Model.limits[0].flags = CH_FAILSAFE_EN;
    auto p = RunPackets(300);
    ASSERT_EQ(p.size(), 300u);
    for (int k = 0; k < 300; k++)
        ASSERT_EQ(p[k][7], 0) << k;
}

TEST_F(FrskyX, RssiOnTheLastChannel)
{
    Model.proto_opts[OPT_RSSICHAN] = 1;
    const struct {
        s32 rssi;
        int word;
    } cases[] = {{0, 1}, {39, 819}, {97, 2037}, {127, 2046}};
    for (const auto& c : cases) {
        SpiRecord rec;
        PROTOCOL_Init(0);
        Telemetry.value[TELEM_FRSKY_RSSI] = c.rssi;
        SIM_RunMs(FIRST_MS + FRAME_MS + 1);
        auto p = Packets(rec.Stop());
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(Words(p[0])[7], c.word) << c.rssi;
        EXPECT_EQ(Words(p[0])[6], 1024);
    }
}

// The store after the first n recorded frames went through the check.
TEST_F(FrskyX, RecordedTelemetryFillsTheStore)
{
    const struct {
        int frames;
        int id;
        s32 value;
    } cases[] = {
        {1, TELEM_FRSKY_VOLT1, 450},   {1, TELEM_FRSKY_LQI, 0x28},   {1, TELEM_FRSKY_LRSSI, -100},
        {2, TELEM_FRSKY_RSSI, 39},     {2, TELEM_FRSKY_LQI, 0x48},   {2, TELEM_FRSKY_LRSSI, -81},
        {2, TELEM_FRSKY_VARIO, 0},     {3, TELEM_FRSKY_VARIO, -211}, {4, TELEM_FRSKY_VOLT2, 278},
        {4, TELEM_FRSKY_RSSI, 63},     {6, TELEM_FRSKY_VARIO, 211},  {9, TELEM_FRSKY_ALTITUDE, 0},
        {12, TELEM_FRSKY_CURRENT, 5},  {13, TELEM_FRSKY_VARIO, 210}, {15, TELEM_FRSKY_VARIO, 211},
        {19, TELEM_FRSKY_RSSI, 90},    {19, TELEM_FRSKY_VOLT1, 450}, {19, TELEM_FRSKY_MIN_CELL, 500},
    };
    for (const auto& c : cases) {
        PROTOCOL_Init(0);
        SIM_RunMs(FIRST_MS + FRAME_MS * (c.frames - 1) + 86);
        EXPECT_EQ(Telemetry.value[c.id], c.value) << c.frames << " frames, id " << c.id;
    }
    // Altitude is first seen in frame 9: its value is the ground level.
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_MS + FRAME_MS * 7 + 86);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_ALTITUDE));
    SIM_RunMs(FRAME_MS);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_ALTITUDE));
}

// A receiver frame with a correct CRC: RSSI byte, stream sequence and chunk.
static Bytes frame(u8 rssi, u8 seq, Bytes chunk, u16 id = 0xF825)
{
    Bytes f(17, 0);
    f[0] = 0x0E;
    f[1] = id & 0xFF;
    f[2] = id >> 8;
    f[3] = 0x02;
    f[4] = rssi;
    f[5] = seq;
    f[6] = (u8)chunk.size();
    for (size_t i = 0; i < chunk.size() && i < 6; i++)
        f[7 + i] = chunk[i];
    u16 crc = ref_crc(&f[3], 10);
    f[13] = crc >> 8;
    f[14] = crc & 0xFF;
    f[15] = 0x9C;   // -100: -120 dBm
    f[16] = 0x55;
    return f;
}

TEST_F(FrskyX, BadFramesLeaveTheStoreUntouched)
{
    EMU_SetSpiReply(fake_chip);
    Bytes good = frame(0x80 | 42, 0x88, {});
    Bytes bad_crc = frame(0x80 | 7, 0x88, {});
    bad_crc[14] ^= 1;
    Bytes foreign = frame(0x80 | 7, 0x88, {}, 0x1234);
    Bytes bad_len = frame(0x80 | 7, 0x88, {});
    bad_len[0] = 0x0D;
    Bytes short_frame(good.begin(), good.begin() + 16);
    Bytes long_frame = frame(0x80 | 7, 0x88, {});
    long_frame.resize(40, 0x7E);
    fifo.frames = {good, bad_crc, foreign, bad_len, short_frame, long_frame};
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_MS + 86);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 42);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], -120);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x55);
    struct Telemetry before;
    memcpy(&before, (const void*)&Telemetry, sizeof(before));
    SIM_RunMs(FRAME_MS * 5);
    EXPECT_EQ(fifo.next, 6u);
    EXPECT_EQ(memcmp(&before, (const void*)&Telemetry, sizeof(before)), 0);
}

// S.Port frame 1A 10 <app id> <value> split over stream chunks.
static Bytes sport(u16 app_id, u32 value)
{
    return {0x7E, 0x1A, 0x10, (u8)app_id, (u8)(app_id >> 8), (u8)value, (u8)(value >> 8), (u8)(value >> 16),
            (u8)(value >> 24)};
}

TEST_F(FrskyX, StreamSequenceResendsAndHeldBackChunks)
{
    EMU_SetSpiReply(fake_chip);
    Bytes rpm = sport(0x0500, 1234);   // 9 bytes: two chunks
    Bytes fuel = sport(0x0600, 77);
    fifo.frames = {
        frame(0x2D, 0x88, {}),                                      // stream reset
        frame(0x2D, 0x00, Bytes(rpm.begin(), rpm.begin() + 6)),     // 0
        frame(0x2D, 0x02, Bytes(fuel.begin(), fuel.begin() + 6)),   // 2: 1 was lost, 2 is kept
        frame(0x2D, 0x01, Bytes(rpm.begin() + 6, rpm.end())),       // 1 again, then the kept 2
        frame(0x2D, 0x03, Bytes(fuel.begin() + 6, fuel.end())),     // 3
        frame(0x2D, 0x02, {}),                                      // 2 while 0 is due: dropped
        frame(0x2D, 0x00, {}),                                      // 0 again
    };
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_MS + FRAME_MS * 2 + 86);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0);
    SIM_RunMs(FRAME_MS);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 1234);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 0);
    SIM_RunMs(FRAME_MS * 4);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 77);
    // Byte 21 tells the receiver the sequence expected next (bit 2 set: send
    // again) and counts its own.
    auto p = Packets(rec.Stop());
    ASSERT_GE(p.size(), 8u);
    Bytes seq;
    for (int k = 0; k < 8; k++)
        seq.push_back(p[k][21]);
    EXPECT_EQ(seq, (Bytes{0x08, 0x81, 0x12, 0x53, 0x30, 0x01, 0x42, 0x13}));
}

TEST_F(FrskyX, SportFramesEchoOnTheSerialPort)
{
    Model.proto_opts[OPT_SPORTOUT] = 1;
    Transmitter.audio_player = (enum AudioPlayers)(AUDIO_DISABLED + 1);
    auto w = Run(FIRST_MS + FRAME_MS * 2 + 86);
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DISABLED);
    std::vector<Bytes> uart;
    bool rate = false;
    for (auto& x : w) {
        if (x.module == "UART")
            uart.push_back(x.bytes);
        if (x.module == "UART-RATE")
            rate = true;
    }
    EXPECT_TRUE(rate);
    // The vario frame of the recorded stream, with its checksum.
    ASSERT_EQ(uart.size(), 1u);
    u16 sum = 0;
    const Bytes f = {0x1A, 0x10, 0x10, 0x01, 0x2D, 0xFF, 0xFF, 0xFF};
    for (int i = 2; i < 8; i++) {
        sum += f[i];
        sum = (sum & 0xFF) + (sum >> 8);
    }
    Bytes expected = {0x7E};
    expected.insert(expected.end(), f.begin(), f.end());
    expected.push_back((u8)~sum);
    EXPECT_EQ(uart[0], expected);
    // A model with PPM input keeps the port to itself.
    Model.num_ppmin = 0x40;
    w = Run(FIRST_MS + FRAME_MS * 2 + 86);
    for (auto& x : w)
        EXPECT_NE(x.module, "UART");
}
