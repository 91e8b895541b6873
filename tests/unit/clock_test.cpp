// The emulated interrupt clock on the virtual clock of the headless target.
#include <gtest/gtest.h>

#include "hardware.h"
#include "target/sim/sim.h"

static int calls;
static u16 returns_zero()
{
    calls++;
    return 0;
}

TEST(Clock, CallbackReturningZeroRunsEveryTick)
{
    CLOCK_Init();
    SIM_RunMs(100);
    calls = 0;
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
