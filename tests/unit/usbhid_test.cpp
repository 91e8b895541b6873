// USB joystick reports on the emulated clock, read back from the port record.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"

// Model is cleared for every test, so each one sets num_channels before it starts the protocol.
class UsbHid : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops whatever an earlier test left running before the model is wiped under it.
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        Model.protocol = PROTOCOL_USBHID;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    std::vector<SpiWindow> Run(u32 ms)
    {
        // Recording starts before the protocol does, so nothing sent during start-up is missed.
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_RunMs(ms);
        return rec.Stop();
    }
};

TEST_F(UsbHid, AxesAreWholePercentLimitedToASignedByte)
{
    Model.num_channels = 12;
    // Of the last four, 100 (1 %) and 10000 count as pressed, 1 and -5000 do not: bits 1 and 3
    // make 0x0A.
    const s32 values[12] = {15000, -15000, 10000, -10000, 5599, -5599, 12800, 0,
                            1, 100, -5000, 10000};
    for (int i = 0; i < 12; i++)
        Channels[i] = values[i];
    auto w = Run(1000);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].module, "USBHID");
    // +-150 % is +-127; 55.99 % is 55; channels 9-12 are buttons 1-4, pressed
    // above 0 % (0.01 % is not).
    EXPECT_EQ(w[0].bytes, (Bytes{127, (u8)-127, 100, (u8)-100, 55, (u8)-55, 127, 0, 0x0A}));
}

TEST_F(UsbHid, ChannelsTheModelLacksReadZero)
{
    // All twelve channels are driven, but only channel 9 belongs to the model, so the button byte
    // is 0x01 and not 0x0F.
    Model.num_channels = 9;
    for (int i = 0; i < 12; i++)
        Channels[i] = 10000;
    auto w = Run(1000);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].bytes, (Bytes{100, 100, 100, 100, 100, 100, 100, 100, 0x01}));
    Model.num_channels = 4;
    w = Run(1000);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].bytes, (Bytes{100, 100, 100, 100, 0, 0, 0, 0, 0}));
}

TEST_F(UsbHid, ReportsFollowTheChannelsEvery50Ms)
{
    Model.num_channels = 6;
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(1000);
    Channels[0] = -2500;
    SIM_RunMs(100);
    auto w = rec.Stop();
    // One report falls in the first second, as in the tests above, and two more in the next 100
    // ms; the last must carry the new value.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].ms - w[0].ms, 50u);
    EXPECT_EQ(w[0].bytes[0], 0);
    EXPECT_EQ(w[2].bytes[0], (u8)-25);
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 6);
    EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
    // Stopped, it sends nothing more.
    SpiRecord after;
    // The second recorder is already running here, so a report sent while stopping would count as
    // well; 200 ms would hold four periods.
    PROTOCOL_DeInit();
    SIM_RunMs(200);
    EXPECT_TRUE(after.Stop().empty());
}
