// The backlight dimmer: dimming after the set time without presses, the next
// press restoring the level, and the settings that keep it off.
#include <gtest/gtest.h>

#include <string>

#include "autodimmer.h"
#include "config/tx.h"
#include "hal.h"
#include "target/sim/sim.h"

namespace {

// Runs the dimmer every 100 ms for `ms`; returns the backlight changes printed.
std::string run(u32 ms)
{
    testing::internal::CaptureStdout();
    for (u32 t = 0; t < ms; t += 100) {
        SIM_SkipMs(100);
        AUTODIMMER_Update();
    }
    return testing::internal::GetCapturedStdout();
}

void settings(u8 backlight, u32 timer, u8 dim)
{
    Transmitter = {};
    Transmitter.backlight = backlight;
    Transmitter.auto_dimmer = {timer, dim};
    AUTODIMMER_Init();
}

TEST(AutoDimmer, DimsAfterTheTimeAndWakesAtAPress)
{
    settings(9, 20000, 2);
    EXPECT_EQ(run(19900), "");
    EXPECT_EQ(run(100), "Backlight: 2\n");
    EXPECT_EQ(run(60000), "");
    testing::internal::CaptureStdout();
    AUTODIMMER_Check();
    AUTODIMMER_Check();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Backlight: 9\n");
    // Each press starts the time again.
    EXPECT_EQ(run(15000), "");
    AUTODIMMER_Check();
    EXPECT_EQ(run(19900), "");
    EXPECT_EQ(run(100), "Backlight: 2\n");
}

TEST(AutoDimmer, SettingsThatNeverDim)
{
    const struct {
        u8 backlight;
        u32 timer;
        u8 dim;
    } cases[] = {{9, 0, 2}, {5, 20000, 5}, {3, 20000, 7}};
    for (auto& c : cases) {
        settings(c.backlight, c.timer, c.dim);
        EXPECT_EQ(run(60000), "");
        testing::internal::CaptureStdout();
        AUTODIMMER_Check();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

} // namespace
