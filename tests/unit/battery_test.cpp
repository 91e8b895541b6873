// The battery watcher: announcements below the warning level with their
// interval and hysteresis, and the one-time save below the critical level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battery.h"
#include "config/tx.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "hal.h"
#include "model.h"
#include "scratch_dir.h"
#include "target/common/emu/emu.h"
#include "target/sim/sim.h"

namespace {

class Battery : public ::testing::Test {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        Model = {};
        Transmitter = {};
        Transmitter.batt_alarm = 4100;
        Transmitter.batt_critical = 3900;
        Transmitter.batt_warning_interval = 30;
        Transmitter.audio_vol = 10;
        memset(voice_map, 0, sizeof(voice_map));
        for (int c = 0; c <= 150; c++)
            voice_map[c] = {(u16)c, 500, ""};
        EMU_SetVoltage(5100);
        BATTERY_Check();   // clears what an earlier test left
        Transmitter.audio_player = AUDIO_AUDIOFX;
        take();
    }
    void TearDown() override { EMU_SetVoltage(5100); }

    // The clips queued since the last call, the queue emptied.
    static std::vector<int> take()
    {
        std::vector<int> q;
        for (int i = 0; i < AUDIO_QueueLength(); i++)
            q.push_back(AUDIO_QueueEntry(i));
        enum AudioPlayers player = Transmitter.audio_player;
        Transmitter.audio_player = AUDIO_NONE;
        AUDIO_VoiceAvailable();
        Transmitter.audio_player = player;
        return q;
    }
    // Checks every 100 ms for `ms` at `mv`; returns how many announcements were queued.
    static int run(unsigned mv, u32 ms)
    {
        EMU_SetVoltage(mv);
        int n = 0;
        for (u32 t = 0; t < ms; t += 100) {
            SIM_SkipMs(100);
            BATTERY_Check();
            n += !take().empty();
        }
        return n;
    }
};

TEST_F(Battery, WarningRepeatsUntilTheVoltageRecovers)
{
    EMU_SetVoltage(4050);
    EXPECT_EQ(BATTERY_Check(), BATTERY_WARNING);
    // 4.05 volts: the battery clip, four, point, zero, five, volts.
    EXPECT_EQ(take(), (std::vector<int>{7, 24, 130, 20, 25, 133}));
    EXPECT_EQ(run(4050, 29900), 0);
    EXPECT_EQ(run(4050, 100), 1);
    // Within the 200 mV above the level the warning stays on.
    EXPECT_EQ(run(4250, 30000), 1);
    EXPECT_EQ(run(4301, 100), 0);
    EXPECT_EQ(BATTERY_Check(), 0);
    EXPECT_EQ(run(4301, 60000), 0);
    // A new fall is announced at once.
    EMU_SetVoltage(4099);
    BATTERY_Check();
    EXPECT_EQ(take(), (std::vector<int>{7, 24, 130, 20, 29, 133}));
}

TEST_F(Battery, NoIntervalAnnouncesAtEveryCheck)
{
    Transmitter.batt_warning_interval = 0;
    EXPECT_EQ(run(4000, 1000), 10);
}

TEST_F(Battery, CriticalLevelSavesOnce)
{
    Transmitter.contrast = 7;   // differs from the saved settings
    EMU_SetVoltage(3850);
    EXPECT_EQ(BATTERY_Check(), BATTERY_WARNING | BATTERY_CRITICAL);
    EXPECT_TRUE(ScratchDir::exists("tx.ini"));
    std::filesystem::remove("tx.ini");
    Transmitter.contrast = 8;
    run(3850, 5000);
    run(4050, 5000);   // still within the margin: nothing more
    EXPECT_FALSE(ScratchDir::exists("tx.ini"));
    EXPECT_EQ(BATTERY_Check() & BATTERY_CRITICAL, BATTERY_CRITICAL);
    // Above the margin the state clears, and the next fall saves again.
    run(4101, 100);
    EXPECT_EQ(BATTERY_Check() & BATTERY_CRITICAL, 0);
    run(3899, 100);
    EXPECT_TRUE(ScratchDir::exists("tx.ini"));
}

} // namespace
