// Corona on the emulated clock: ID, hops, bind sequences and frames of the
// three formats checked byte for byte in the bus record.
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

// Starts the protocol on the virtual clock, jumps from callback to callback and checks the frames
// that reach the transmit FIFO. Packets does the run and pairs each frame with the channel written
// last before it and its time; Closed builds the expected frame with its checksum. Time
// differences in recorded milliseconds are compared directly with the protocol's delay values.
// Model, Transmitter and Channels are global, so SetUp refills them and a test changes them before
// the start it wants to affect.
enum { OPT_FORMAT = 0, OPT_FINE };
// The value itself is sent as byte 9 of sync and bind frames, so these numbers must match the
// protocol's.
enum { V1 = 0, V2, FDV3 };

struct Cc2500Packet {
    Bytes data;
    u8 chan_reg;
    u32 ms;
};

class Corona : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_CORONA;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x12345678;   // ID 96 66 3D AC, hops 19 65 118 182
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
        SIM_RunMs(100);   // past the clock's first tick: the first delay is short
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    // The first `n` callbacks after a start, the clock jumping to each.
    static std::vector<Cc2500Packet> Packets(int n, bool bind)
    {
        // Recording begins before the protocol starts, so that writes made during the start are
        // kept too.
        SpiRecord rec;
        PROTOCOL_Init(0);
        if (bind)
            PROTOCOL_Bind();
        for (int i = 0; i < n; i++) {
            u32 d = EMU_MsToDue(EMU_NowMs(), 100000);
            // The skip stops one millisecond short because callbacks run from ticks; the
            // SIM_RunMs(1) below delivers the tick on which this one is due.
            if (d > 1)
                SIM_SkipMs(d - 1);
            SIM_RunMs(1);
        }
        std::vector<Cc2500Packet> out;
        u8 chan = 0xFF;
        // Windows come in bus order, so a channel write counts for the frames after it, and 0xFF
        // marks a frame with no channel write before it.
        for (auto& win : rec.Stop()) {
            if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0A_CHANNR)
                chan = win.bytes[1];
            else if (win.bytes.size() > 1 && win.bytes[0] == (0x40 | CC2500_3F_TXFIFO))
                out.push_back({Bytes(win.bytes.begin() + 1, win.bytes.end()), chan, win.ms});
        }
        return out;
    }
    // Appends the XOR of all bytes, which makes the XOR over the finished frame zero. The V1 data
    // frame below ends in 0x9B this way.
    static Bytes Closed(Bytes p)
    {
        u8 x = 0;
        for (u8 b : p)
            x ^= b;
        p.push_back(x);
        return p;
    }
};

TEST_F(Corona, V1DataHopsAndAlternatingDelays)
{
    Channels[0] = 10000;    // 0xC00
    Channels[1] = -10000;   // 0x400
    Channels[2] = 30000;    // limited to 0xFFF
    Channels[3] = 5000;     // 0xA00
    auto p = Packets(6, false);
    ASSERT_EQ(p.size(), 6u);
    // Two 12-bit channels share three bytes: 0xC00 and 0x400 become C0 04 00, and 0xFFF and 0xA00
    // become FF FA 00. A channel at 0 is 0x800, so the two idle pairs are 80 08 00.
    EXPECT_EQ(p[0].data, Closed({0x5A, 0xC0, 0x04, 0x00, 0xFF, 0xFA, 0x00, 0x80, 0x08, 0x00, 0x80, 0x08, 0x00}));
    std::vector<u8> chans;
    for (auto& pkt : p)
        chans.push_back(pkt.chan_reg);
    EXPECT_EQ(chans, (std::vector<u8>{19, 65, 118, 182, 19, 65}));
    EXPECT_EQ(p[1].ms - p[0].ms, 3689u);
    EXPECT_EQ(p[2].ms - p[1].ms, 3438u);
    EXPECT_EQ(p[3].ms - p[2].ms, 3689u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Corona, SyncFramesOfV2AndFdv3)
{
    // For V2 the two delays add up to 26791, the gap between its bind packets in the next test.
    struct {
        int format;
        u32 sync_us, data_us;
    } cases[] = {{V2, 5147, 21644}, {FDV3, 8000, 2000}};
    for (auto& c : cases) {
        Model.proto_opts[OPT_FORMAT] = c.format;
        auto p = Packets(4, false);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0].data, Closed({0xF1, 0x96, 0x66, 0x3D, 0xAC, 19, 65, 118, 182, (u8)c.format, 0, 0, 0}));
        EXPECT_EQ(p[1].data[0], 0x5A);
        EXPECT_EQ(p[2].data[0], 0xF1);
        EXPECT_EQ(p[1].ms - p[0].ms, c.sync_us);
        EXPECT_EQ(p[2].ms - p[1].ms, c.data_us);
        // Sync and data share a hop; the next frame moves on.
        EXPECT_EQ(p[1].chan_reg, 19);
        EXPECT_EQ(p[2].chan_reg, 65);
        PROTOCOL_DeInit();
    }
}

TEST_F(Corona, BindSequencePerFormat)
{
    struct {
        int format;
        int count;
        u32 dialog_ms;
        u32 first_gap, second_gap;
    } cases[] = {{V1, 1400, 5000, 3689, 3438}, {V2, 187, 5000, 26791, 26791}, {FDV3, 2000, 10000, 5000, 5000}};
    // The packet counts fill the dialog time: 1400 packets at 3689 and 3438 in turn take about
    // 4.99 s, 187 at 26791 about 5.01 s, and 2000 at 5000 exactly 10 s.
    for (auto& c : cases) {
        Model.proto_opts[OPT_FORMAT] = c.format;
        PROTOCOL_Init(0);
        PROTOCOL_Bind();
        EXPECT_EQ(PROTOCOL_Binding(), c.dialog_ms) << c.format;
        // This start only served to read the dialog time. Packets needs a fresh one to see the
        // bind sequence from its first packet.
        PROTOCOL_DeInit();
        auto p = Packets(c.count + 1, true);
        ASSERT_EQ(p.size(), (size_t)c.count + 1) << c.format;
        for (int i = 0; i < c.count; i++) {
            ASSERT_EQ(p[i].data[0], 0x98) << c.format << " " << i;
            ASSERT_EQ(p[i].chan_reg, 0xD1);
        }
        EXPECT_EQ(p[0].data, Closed({0x98, 0x96, 0x66, 0x3D, 0xAC, 19, 65, 118, 182, (u8)c.format, 0, 0, 0}));
        EXPECT_EQ(p[1].ms - p[0].ms, c.first_gap);
        EXPECT_EQ(p[2].ms - p[1].ms, c.second_gap);
        EXPECT_NE(p[c.count].data[0], 0x98);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Corona, IdFromTheUnitAndTheFixedId)
{
    Model.fixed_id = 0;
    auto p = Packets(1, false);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data[0], 0x5A);
    PROTOCOL_DeInit();
    // V1 sends no ID in its data frame, so the unit's own ID is checked in the V2 sync frame.
    Model.proto_opts[OPT_FORMAT] = V2;
    p = Packets(1, false);
    EXPECT_EQ(p[0].data, Closed({0xF1, 0xEE, 0x30, 0x09, 0xBE, 13, 58, 113, 153, V2, 0, 0, 0}));
}

TEST_F(Corona, CommandAnswersAndFineTune)
{
    EXPECT_EQ(PROTO_INT(Corona_Cmds(PROTOCMD_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(Corona_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(Corona_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(PROTO_INT(Corona_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(CC2500, 1);
    EXPECT_EQ(PROTO_INT(Corona_Cmds(PROTOCMD_DEINIT)), -1);
    // The chip must be back before the protocol is started further down.
    EMU_SetChipMissing(CC2500, 0);
    struct ProtoOption opt;
    const char* const* opts = (const char* const*)Corona_Cmds(PROTOCMD_GETOPTIONS);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &opt));
    EXPECT_EQ(opt.num_values, 3);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &opt));
    EXPECT_EQ(opt.min, -127);

    Model.proto_opts[OPT_FINE] = -2;
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(10);
    Model.proto_opts[OPT_FINE] = 5;
    // 3689 is the first V1 delay, so exactly one more callback falls in this stretch and picks up
    // the new value. The earlier -2 goes out as 0xFE.
    SIM_RunMs(3689);
    std::vector<u8> fine;
    for (auto& win : rec.Stop())
        if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0C_FSCTRL0)
            fine.push_back(win.bytes[1]);
    EXPECT_EQ(fine, (std::vector<u8>{0xFE, 0x05}));
}
