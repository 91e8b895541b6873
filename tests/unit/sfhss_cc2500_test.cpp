// S-FHSS on the emulated clock: ID, calibration, frames, hops and packets
// checked byte for byte in the bus record.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Runs S-FHSS against the emulated clock and bus, then checks what it wrote to the radio chip.
// SetUp clears the shared globals and sets up an eight-channel model. Run() starts the protocol
// under a recorder and returns the chip-select windows, from which Packets() picks the transmitted
// packets. Times count from PROTOCOL_Init: a first wait, 32 calibration slots, then two packets in
// each frame. A test changes Model, Channels or rand_seed before Run(), because the recording
// covers the start as well.
enum { OPT_FINE = 0, OPT_COARSE };
static const u32 FIRST_MS = 10000;
// 31 calibration steps and the tuning of the first channel.
static const u32 CAL_MS = 32 * 2000;
static const u32 FRAME_MS = 6800;

// One transmitted packet: the payload without its FIFO command byte, the channel register value in
// force when it was written, and the time of its window.
struct Cc2500Packet {
    Bytes data;
    u8 chan_reg;
    u32 ms;
};

class Sfhss : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops a protocol left loaded by an earlier test before the globals it works from are
        // cleared.
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_SFHSS;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x12345678;   // ID 0x7285
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    static std::vector<SpiWindow> Run(u32 ms)
    {
        // The recorder is created before PROTOCOL_Init so that the set-up traffic is in the record
        // too.
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_RunMs(ms);
        return rec.Stop();
    }
    // Walks the windows in bus order and remembers the last channel written, so each FIFO burst is
    // paired with the channel tuned before it. A packet seen before any channel write would carry
    // 0xFF.
    static std::vector<Cc2500Packet> Packets(const std::vector<SpiWindow>& w)
    {
        std::vector<Cc2500Packet> out;
        u8 chan = 0xFF;
        for (auto& win : w) {
            if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0A_CHANNR)
                chan = win.bytes[1];
            else if (win.bytes.size() > 1 && win.bytes[0] == (0x40 | CC2500_3F_TXFIFO))
                out.push_back({Bytes(win.bytes.begin() + 1, win.bytes.end()), chan, win.ms});
        }
        return out;
    }
};

TEST_F(Sfhss, IdWithoutLongRunsOfEqualBits)
{
    struct {
        u32 fixed_id;
        u16 id;
    } cases[] = {
        {0, 0x24FD},
        {0x12345678, 0x7285},
        // 0x24FF ends in eight ones: the seventh becomes 0.
        {2, 0x24FD},
        // 0x2480 ends in eight zeros.
        {0x7D, 0x2481},
    };
    for (auto& c : cases) {
        Model.fixed_id = c.fixed_id;
        // The run ends on the tick of the first packet, hence exactly one. The ID sits in bytes 1
        // and 2, high byte first.
        auto p = Packets(Run(FIRST_MS + CAL_MS));
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].data[1], c.id >> 8) << c.fixed_id;
        EXPECT_EQ(p[0].data[2], c.id & 0xFF) << c.fixed_id;
        EXPECT_EQ(PROTOCOL_CurrentID(), c.id);
        // Unloads the protocol so that the next case starts from a fresh PROTOCOL_Init with its
        // own fixed ID.
        PROTOCOL_DeInit();
    }
}

TEST_F(Sfhss, CalibrationThenFramesOf6800us)
{
    const s32 values[8] = {10000, -10000, 30000, 5000, 0, -5000, 1, 10000};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    // Two frames past the first packet give five packets: two full pairs and the one that falls on
    // the last tick.
    auto w = Run(FIRST_MS + CAL_MS + 2 * FRAME_MS);
    // Each of channels 0-30 calibrated 2000 apart.
    std::vector<u32> cal_at;
    std::vector<u8> cal_chan;
    u8 chan = 0;
    for (auto& win : w) {
        if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0A_CHANNR)
            chan = win.bytes[1];
        if (win.bytes == Bytes{CC2500_SCAL}) {
            cal_at.push_back(win.ms);
            cal_chan.push_back(chan);
        }
    }
    ASSERT_EQ(cal_at.size(), 31u);
    for (int i = 0; i < 31; i++) {
        // Hop channel i is register value 16 + 6 * i, so the 31 channels span 16 to 196.
        EXPECT_EQ(cal_chan[i], 16 + 6 * i) << i;
        EXPECT_EQ(cal_at[i] - cal_at[0], 2000u * i) << i;
    }
    auto p = Packets(w);
    ASSERT_EQ(p.size(), 5u);
    u8 code = p[0].data[4];
    // The hop step is code + 2, at most 29, so the first hop from channel 0 cannot wrap and the
    // checks on p[2] below can use code + 2 directly.
    ASSERT_LT(code, 28);
    // Each channel value is 1500 + value / 20 as a big-endian word: 10000 gives 2000 (07 D0),
    // -10000 gives 1000 (03 E8) and 5000 gives 1750 (06 D6). The 30000 is limited to 2000.
    EXPECT_EQ(p[0].data, (Bytes{0x81, 0x72, 0x85, 0, code, 0x07, 0xD0, 0x03, 0xE8, 0x07, 0xD0, 0x06, 0xD6}));
    // The second packet carries channels 5 to 8 and is told apart by bit 7 of the code byte. The
    // value 1 disappears in the division and gives 1500 (05 DC).
    EXPECT_EQ(p[1].data, (Bytes{0x81, 0x72, 0x85, 0, (u8)(code | 0x80), 0x05, 0xDC, 0x04, 0xE2, 0x05, 0xDC, 0x07, 0xD0}));
    EXPECT_EQ(p[0].chan_reg, 16);
    EXPECT_EQ(p[1].ms - p[0].ms, 1630u);
    // 1630 + 2020 + 3150 makes up the 6800 of a whole frame.
    EXPECT_EQ(p[2].ms - p[1].ms, 2020u + 3150);
    EXPECT_EQ(p[2].ms - p[0].ms, FRAME_MS);
    EXPECT_EQ(p[2].data[3], code + 2);
    EXPECT_EQ(p[2].chan_reg, 16 + 6 * (code + 2));
}

TEST_F(Sfhss, HopsStayWithinTheCalibratedChannels)
{
    // Every hop code, through many wraps.
    for (u32 seed = 1; seed < 60; seed++) {
        // Set before the start, so that the seeds lead to different hop codes.
        rand_seed = seed * 0x9E3779B1u;
        auto p = Packets(Run(FIRST_MS + CAL_MS + 40 * FRAME_MS));
        ASSERT_GE(p.size(), 80u);
        u8 code = p[0].data[4];
        u8 ch = 0;
        // Steps by two to look at the first packet of each frame.
        for (size_t i = 0; i < p.size(); i += 2) {
            ASSERT_EQ(p[i].data[3], ch) << seed << " " << i;
            ASSERT_EQ(p[i].chan_reg, 16 + 6 * ch);
            ASSERT_LE(ch, 30);
            // One subtraction is enough, since 30 + 29 - 31 is 28. With code 27 the channels run
            // 0, 29, 27, 25.
            ch = (u8)(ch + code + 2);
            if (ch > 30)
                ch -= 31;
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(Sfhss, FrequencyOptions)
{
    Model.proto_opts[OPT_FINE] = -5;
    Model.proto_opts[OPT_COARSE] = 3;
    // Records by hand instead of through Run(), because an option has to change while the protocol
    // is running.
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(FIRST_MS + CAL_MS + FRAME_MS);
    Model.proto_opts[OPT_FINE] = 127;
    SIM_RunMs(FRAME_MS);
    auto w = rec.Stop();
    std::vector<u8> fine, coarse;
    for (auto& win : w) {
        if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0C_FSCTRL0)
            fine.push_back(win.bytes[1]);
        if (win.bytes.size() == 2 && win.bytes[0] == CC2500_0F_FREQ0)
            coarse.push_back(win.bytes[1]);
    }
    // -5 is written as its two's complement byte 0xFB. Two entries over several frames show that
    // the register is written at the start and again after the change, not in every frame.
    EXPECT_EQ(fine, (std::vector<u8>{0xFB, 0x7F}));
    // The coarse value is written along with the fine one, even though it did not change.
    EXPECT_EQ(coarse, (std::vector<u8>{0xC7, 0xC7}));
    struct ProtoOption opt;
    const char* const* opts = (const char* const*)SFHSS_Cmds(PROTOCMD_GETOPTIONS);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &opt));
    EXPECT_STREQ(opt.name, "Freq-Coarse");
    EXPECT_EQ(opt.min, -127);
    EXPECT_EQ(opt.max, 127);
}

TEST_F(Sfhss, CommandAnswers)
{
    EXPECT_EQ(PROTO_INT(SFHSS_Cmds(PROTOCMD_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(SFHSS_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_INT(SFHSS_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    EXPECT_EQ(PROTO_INT(SFHSS_Cmds(PROTOCMD_RESET)), 1);
    EMU_SetChipMissing(CC2500, 1);
    EXPECT_EQ(PROTO_INT(SFHSS_Cmds(PROTOCMD_DEINIT)), -1);
    // The chip is put back so that TearDown and later tests find it present.
    EMU_SetChipMissing(CC2500, 0);
}
