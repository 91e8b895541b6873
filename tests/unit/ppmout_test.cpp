// PPM output on the emulated clock: the channel count its options allow and
// the pulse trains the port is given, read back from the port record.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"

class PpmOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        Model.protocol = PROTOCOL_PPM;
        Model.num_channels = 3;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    std::vector<std::string> Run(u32 ms)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_RunMs(ms);
        return rec.StopLines();
    }
    static void Options(s16 center, s16 delta, s16 notch, s16 frame)
    {
        const s16 o[] = {center, delta, notch, frame};
        memcpy(Model.proto_opts, o, sizeof(o));
    }
};

// The line's text after its time stamp.
static std::string Body(const std::string& line)
{
    return line.substr(line.find(' ') + 1);
}

TEST_F(PpmOut, ChannelCountFromTheFrameOptions)
{
    struct {
        s16 center, delta, notch, frame;
        int channels;
    } cases[] = {
        {1100, 400, 400, 22500, 11},   // (22500 - 400) / 1900
        {1100, 400, 400, 30000, 15},
        {1000, 100, 100, 30000, 16},   // 24 fit, the port carries 16
        {1000, 100, 100, 10000, 8},
        {0, 0, 0, 0, 10},              // unset
        {1000, -600, -400, 22500, 10}, // damaged: no pulse width
    };
    PROTOCOL_Load();
    for (auto& c : cases) {
        Options(c.center, c.delta, c.notch, c.frame);
        EXPECT_EQ(PROTOCOL_NumChannels(), c.channels) << c.center << " " << c.frame;
    }
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 6);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED);
}

TEST_F(PpmOut, UnsetOptionsTakeTheDefaults)
{
    PROTOCOL_Load();
    Model.proto_opts[1] = 123;
    struct ProtoOption opt;
    ASSERT_EQ(PROTOCOL_GetOption(PROTOCOL_GetOptions(), 3, &opt), 1);
    EXPECT_STREQ(opt.name, "Frame Size");
    EXPECT_TRUE(opt.numeric);
    EXPECT_EQ(opt.min, 10000);
    EXPECT_EQ(opt.max, 30000);
    EXPECT_EQ(opt.step_small, 100);
    EXPECT_EQ(opt.step_large, 500);
    const s16 defaults[] = {1100, 400, 400, 22500};
    EXPECT_EQ(memcmp(Model.proto_opts, defaults, sizeof(defaults)), 0);
    // Once set, a centre keeps the other options as they are.
    Model.proto_opts[1] = 500;
    PROTOCOL_GetOptions();
    EXPECT_EQ(Model.proto_opts[1], 500);
}

TEST_F(PpmOut, PulseWidthsFollowTheChannels)
{
    Channels[0] = -10000;
    Channels[1] = 0;
    Channels[2] = 10000;
    Channels[3] = 5000; // beyond the model's channels
    auto lines = Run(1000 + 2 * 3000);
    // The first frame after 1 ms of timer time, then one every 3000.
    ASSERT_EQ(lines.size(), 3u);
    for (auto& l : lines)
        EXPECT_EQ(Body(l), "PPM 400 1100 1500 1900 22500");
    u32 t0 = std::stoul(lines[0]), t1 = std::stoul(lines[1]);
    EXPECT_EQ(t1 - t0, 3000u);
    // Other options: +-delta around the centre, each pulse with its notch.
    Options(1500, 500, 300, 20000);
    Channels[0] = 15000;
    lines = Run(1000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), "PPM 300 2550 1800 2300 20000");
}

TEST_F(PpmOut, AModelWithMoreChannelsThanThePortKeepsSixteen)
{
    Model.num_channels = 20;
    auto lines = Run(1000);
    ASSERT_EQ(lines.size(), 1u);
    std::string expect = "PPM 400";
    for (int i = 0; i < 16; i++)
        expect += " 1500";
    EXPECT_EQ(Body(lines[0]), expect + " 22500");
}
