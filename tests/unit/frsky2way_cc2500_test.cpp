// FrSky two-way on the emulated clock: bind and data packets and their hop
// channels checked byte for byte in the bus record, and the receiver packets
// (recorded ones and ones answered by a fake chip) decoded into the store.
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

enum { OPT_TELEMETRY = 0, OPT_FREQFINE, OPT_FREQCOARSE, OPT_AD2GAIN };
// The first callback at 100 ms; a frame of three packets and a receive
// window lasts 360 ms, and its first packet follows the window's parse.
static const u32 FIRST_MS = 100;
static const u32 FRAME_MS = 360;
static const u32 FIRST_PARSE_MS = 370;
// The transmitter ID's low 16 bits with the emulator's serial number.
static const u8 ID_LO = 0x25, ID_HI = 0xF8;

static u8 chan_num(int idx)
{
    static const u8 hops[48] = {0,   30,  60,  91,  120, 150, 180, 210, 5,   35,  65,  95,  125, 155, 185, 215,
                                10,  40,  70,  100, 130, 160, 190, 221, 15,  45,  75,  105, 135, 165, 195, 225,
                                20,  50,  80,  110, 140, 170, 200, 230, 25,  55,  85,  115, 145, 175, 205, 1};
    return idx < 48 ? hops[idx] : 0;
}

// A fake chip whose receive FIFO holds one packet per receive window.
static struct {
    std::vector<Bytes> packets;
    size_t next;
    Bytes current;
} fifo;
static u8 fake_chip(int, int index, u8 first, u8)
{
    if (index == 0)
        return 0;
    if (first == (0x80 | CC2500_3B_RXBYTES)) {
        fifo.current = fifo.next < fifo.packets.size() ? fifo.packets[fifo.next++] : Bytes();
        return (u8)fifo.current.size();
    }
    if (first == 0xFF)
        return index - 1 < (int)fifo.current.size() ? fifo.current[index - 1] : 0;
    return 0;
}

class Frsky2way : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        fifo.packets.clear();
        fifo.next = 0;
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_FRSKY2WAY;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
    std::vector<SpiWindow> Run(u32 ms, bool bind = false)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        if (bind)
            PROTOCOL_Bind();
        SIM_RunMs(ms);
        return rec.Stop();
    }
    // Each packet sent, with the channel set before it.
    struct Sent {
        Bytes packet;
        u8 channel;
    };
    static std::vector<Sent> Packets(const std::vector<SpiWindow>& windows)
    {
        std::vector<Sent> out;
        u8 channel = 0xFF;
        for (auto& w : windows) {
            if (w.bytes.size() == 2 && w.bytes[0] == CC2500_0A_CHANNR)
                channel = w.bytes[1];
            if (!w.bytes.empty() && w.bytes[0] == 0x7F)
                out.push_back({Bytes(w.bytes.begin() + 1, w.bytes.end()), channel});
        }
        return out;
    }
};

TEST_F(Frsky2way, BindSendsTenSlicesOfTheHopList)
{
    auto p = Packets(Run(FIRST_MS + 90 * 10 + 1, true));
    ASSERT_GE(p.size(), 11u);
    for (int k = 0; k < 10; k++) {
        Bytes expected = {0x11, 0x03, 0x01, ID_LO, ID_HI, (u8)(k * 5)};
        for (int i = 0; i < 5; i++)
            expected.push_back(chan_num(k * 5 + i));
        for (u8 b : {0, 0, 0, 0, 0, 0, 1})
            expected.push_back(b);
        EXPECT_EQ(p[k].packet, expected) << k;
        EXPECT_EQ(p[k].channel, 0) << k;
    }
    // The last slice ends with indexes 48 and 49, which give 0.
    EXPECT_EQ(p[9].packet[9], 0);
    EXPECT_EQ(p[9].packet[10], 0);
    // Then data, and the bind dialog is gone.
    EXPECT_EQ(p[10].packet[5], 0x01);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Frsky2way, ChipSetUpForBindAndForData)
{
    auto w = Run(FIRST_MS + 1, true);
    // The set-up of the bind, then (at the first callback) that of the data
    // link: the receiver gain and the address differ.
    std::vector<Bytes> gain, addr;
    for (auto& x : w) {
        if (x.bytes.size() == 2 && x.bytes[0] == CC2500_1B_AGCCTRL2)
            gain.push_back(x.bytes);
        if (x.bytes.size() == 2 && x.bytes[0] == CC2500_09_ADDR && x.bytes[1])
            addr.push_back(x.bytes);
    }
    // PROTOCOL_Init starts without bind, PROTOCOL_Bind starts over with it.
    EXPECT_EQ(gain, (std::vector<Bytes>{{0x1B, 0x03}, {0x1B, 0x43}}));
    EXPECT_EQ(addr, (std::vector<Bytes>{{0x09, ID_LO}, {0x09, 0x03}}));
    ASSERT_GT(w.size(), 4u);
    EXPECT_EQ(w[0].bytes, (Bytes{0x17, 0x0C}));
    EXPECT_EQ(w[2].bytes, (Bytes{0x06, 0x19}));
    EXPECT_EQ(w[10].bytes, (Bytes{0x0F, 0x27}));
}

TEST_F(Frsky2way, DataPacketsHopWithTheCounter)
{
    Model.num_channels = 6;
    const s32 values[6] = {0, 10000, -10000, 15000, -15000, 5000};
    for (int i = 0; i < 6; i++)
        Channels[i] = values[i];
    auto w = Run(FIRST_MS + FRAME_MS * 2 + 1);
    auto p = Packets(w);
    ASSERT_EQ(p.size(), 7u);
    // 2250 + value * 600 / 10000; channels 7 and 8 beyond the model send 2250.
    const u16 v[8] = {2250, 2850, 1650, 3150, 1350, 2550, 2250, 2250};
    Bytes expected = {0x11, ID_LO, ID_HI, 1, 8, 0x01};
    for (int i = 0; i < 4; i++)
        expected.push_back(v[i] & 0xFF);
    expected.push_back((u8)((v[0] >> 8) | (v[1] >> 8) << 4));
    expected.push_back((u8)((v[2] >> 8) | (v[3] >> 8) << 4));
    for (int i = 4; i < 8; i++)
        expected.push_back(v[i] & 0xFF);
    expected.push_back((u8)((v[4] >> 8) | (v[5] >> 8) << 4));
    expected.push_back((u8)((v[6] >> 8) | (v[7] >> 8) << 4));
    EXPECT_EQ(p[0].packet, expected);
    EXPECT_EQ(p[0].packet[14], 0xCA);
    EXPECT_EQ(p[0].packet[17], 0x88);
    // The first frame starts at its second packet: counters 1 and 2, the
    // window 3, then 4, 5, 6 and the window 7; every packet and the window on
    // the hop of counter mod 47.
    const u8 counters[7] = {1, 2, 4, 5, 6, 8, 9};
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(p[k].packet[3], counters[k]) << k;
        EXPECT_EQ(p[k].channel, chan_num(counters[k] % 47)) << k;
    }
    bool window = false;
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i].bytes == Bytes{0x36} && w[i + 1].bytes == Bytes{0x0A, chan_num(3)})
            window = true;
    EXPECT_TRUE(window);
}

TEST_F(Frsky2way, CounterWrapsAfter188Slots)
{
    auto p = Packets(Run(FIRST_MS + FRAME_MS * 48 + 1));
    ASSERT_GE(p.size(), 142u);
    // Slots count 0-187; 187 is a receive window, so the packets go on with
    // 186, 0, 1.
    EXPECT_EQ(p[139].packet[3], 186);
    EXPECT_EQ(p[140].packet[3], 0);
    EXPECT_EQ(p[140].channel, chan_num(0));
    EXPECT_EQ(p[141].packet[3], 1);
    EXPECT_EQ(p[141].channel, chan_num(1));
}

TEST_F(Frsky2way, RecordedPacketsFillTheStore)
{
    Model.proto_opts[OPT_AD2GAIN] = 100;
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_PARSE_MS + 1);
    // Packet 0: A1 0x45, RSSI 0x4B, link bytes 0x40 and 0xAD; its stream
    // starts mid-frame and yields the fuel frame 5E 04 64 00 5E.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 0x45 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT2], 0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0x4B);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x2D);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], 32 - 70);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 100);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_TEMP1));
    SIM_RunMs(FRAME_MS);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_TEMP1], 26);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_TEMP2], -20);
    // The barometric altitude (metres 70, fraction 26) first comes whole in
    // packets 10-11 and becomes the ground level.
    SIM_RunMs(FRAME_MS * 9);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_FRSKY_ALTITUDE));
    SIM_RunMs(FRAME_MS);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_ALTITUDE));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 0);
    // The last packet (A1 0x44, no stream bytes), then the table starts over.
    SIM_RunMs(FRAME_MS * 5);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 0x44 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], 0x49 / 2 - 70);
    SIM_RunMs(FRAME_MS);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 0x45 * 52 / 10);
}

// A received packet: count byte, ID, A1, A2, RSSI, stream count and sequence,
// stream bytes, then the chip's signal and link-quality bytes.
static Bytes packet(u8 a1, u8 count, u8 seq, Bytes stream, u8 lqi = 0x80 | 0x30, u8 len = 0)
{
    Bytes p = {0, ID_LO, ID_HI, a1, 0x10, 0x40, count, seq};
    for (u8 b : stream)
        p.push_back(b);
    p[0] = len ? len : (u8)(p.size() - 1);
    p.push_back(0x9C);
    p.push_back(lqi);
    return p;
}

TEST_F(Frsky2way, ReceivedPacketsAndTheirChecks)
{
    EMU_SetSpiReply(fake_chip);
    Model.proto_opts[OPT_AD2GAIN] = 50;
    const Bytes rpm = {0x5E, 0x03, 0x5D, 0x3E, 0x00, 0x5E};   // 0x5E, escaped
    fifo.packets = {
        packet(100, 6, 9, rpm),
        // A stream count beyond the packet: link values only.
        packet(101, 9, 10, {0x5E, 0x04, 0x07, 0x00, 0x5E, 0x00}),
        // Bad CRC flag, wrong length byte, foreign ID: ignored.
        packet(102, 0, 11, {}, 0x30),
        packet(103, 0, 11, {}, 0xB0, 20),
        packet(104, 0, 11, {}),
        // A sequence gap drops the frame in progress.
        packet(105, 3, 12, {0x5E, 0x04, 0x33}),
        packet(106, 3, 14, {0x00, 0x5E, 0x00}),
    };
    fifo.packets[4][1] ^= 0xFF;
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_PARSE_MS + 1);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 100 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT2], 0x10 * 132 * 50 / 1000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0x40);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 0x30);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], -120);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0x5E);
    SIM_RunMs(FRAME_MS);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 101 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 0);
    SIM_RunMs(FRAME_MS * 3);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 101 * 52 / 10);
    SIM_RunMs(FRAME_MS * 2);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 106 * 52 / 10);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 0);
    // The packet's sequence acknowledges the stream in byte 4.
    SpiRecord rec;
    SIM_RunMs(FRAME_MS);
    auto p = Packets(rec.Stop());
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0].packet[4], 14);
}
