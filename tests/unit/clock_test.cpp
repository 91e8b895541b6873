// The emulated interrupt clock on the virtual clock of the headless target:
// slot deadlines, catch-up after a delay, and the protocol timer.
#include <gtest/gtest.h>

#include "hal.h"
#include "target/sim/sim.h"

static int calls;
static u16 returns_zero()
{
    calls++;
    return 0;
}
static u16 every_seven()
{
    calls++;
    return 7;
}

// Runs one tick and tells whether it ran the medium-priority slot.
static bool tick_fires_medium()
{
    priority_ready &= ~(1 << MEDIUM_PRIORITY);
    SIM_RunMs(1);
    return priority_ready & (1 << MEDIUM_PRIORITY);
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLOCK_Init();
        CLOCK_StopTimer();
        CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
        CLOCK_ClearMsecCallback(LOW_PRIORITY);
        SIM_RunMs(100); // past the first tick
        priority_ready = 0;
        calls = 0;
    }
};

TEST(ClockStart, FirstTickComesAfter100ms)
{
    CLOCK_Init();
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 0);
    priority_ready = 0;
    SIM_RunMs(99);
    EXPECT_EQ(priority_ready, 0);
    SIM_RunMs(1);
    EXPECT_TRUE(priority_ready & (1 << MEDIUM_PRIORITY));
}

TEST_F(Clock, CallbackReturningZeroRunsEveryTick)
{
    CLOCK_StartTimer(3, returns_zero);
    SIM_RunMs(2);
    EXPECT_EQ(calls, 0);
    SIM_RunMs(1);
    EXPECT_EQ(calls, 1);
    SIM_RunMs(10);
    EXPECT_EQ(calls, 11);
    CLOCK_StopTimer();
    SIM_RunMs(10);
    EXPECT_EQ(calls, 11);
}

TEST_F(Clock, ProtocolDelaysAddToTheDeadline)
{
    CLOCK_StartTimer(5, every_seven);
    SIM_RunMs(5 + 7 * 3);
    EXPECT_EQ(calls, 4);
    // A new callback after a stop is first called its delay after the start.
    CLOCK_StopTimer();
    SIM_RunMs(50);
    calls = 0;
    CLOCK_StartTimer(20, returns_zero);
    SIM_RunMs(19);
    EXPECT_EQ(calls, 0);
    SIM_RunMs(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(Clock, SlotsFireOnTheirPeriods)
{
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    int medium = 0;
    int low = 0;
    for (int i = 0; i < 1000; i++) {
        medium += tick_fires_medium();
        if (priority_ready & (1 << LOW_PRIORITY)) {
            low++;
            priority_ready &= ~(1 << LOW_PRIORITY);
        }
    }
    EXPECT_EQ(medium, 200);
    EXPECT_EQ(low, 10);
}

TEST_F(Clock, CatchUpAfterHoldUpFiresOncePerTick)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(tick_fires_medium());
    EXPECT_TRUE(tick_fires_medium()); // deadline t, next t + 5
    SIM_SkipMs(50);
    // Tick k after the hold-up is at t + 50 + k; the deadline t + 5k is due
    // for k <= 12, one step per tick.
    for (int k = 1; k <= 12; k++)
        EXPECT_TRUE(tick_fires_medium()) << "tick " << k;
    EXPECT_FALSE(tick_fires_medium());
    EXPECT_FALSE(tick_fires_medium());
    // Then the regular period again: the deadline t + 65 is at tick 15.
    EXPECT_TRUE(tick_fires_medium());
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(tick_fires_medium());
    EXPECT_TRUE(tick_fires_medium());
}

TEST_F(Clock, SettingARunningSlotRestartsItsPeriod)
{
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    SIM_RunMs(60);
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    SIM_RunMs(99);
    EXPECT_FALSE(priority_ready & (1 << LOW_PRIORITY));
    SIM_RunMs(1);
    EXPECT_TRUE(priority_ready & (1 << LOW_PRIORITY));
}

TEST_F(Clock, ClearedSlotStaysQuiet)
{
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
    SIM_RunMs(50);
    EXPECT_EQ(priority_ready, 0);
}
