// The emulated interrupt clock: three deadline slots (mixer, low-priority
// tick, protocol timer) checked by ALARMhandler on every 1 ms tick.
#include <cstdlib>

#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/radio.h"

volatile u8 priority_ready;

static volatile u32 msec_cbtime[NUM_MSEC_CALLBACKS];
static volatile u8 timer_enable;
static u16 (*volatile timer_callback)();
static volatile u8 in_interrupt;

void CLOCK_Init()
{
    timer_callback = nullptr;
    timer_enable = 0;
    if (!EMU_StartTick()) {
        tfp_printf("Couldn't start timer\n");
        exit(1);
    }
}

u32 CLOCK_getms()
{
    return EMU_NowMs();
}

void CLOCK_SetMsecCallback(int cb, u32 msec)
{
    msec_cbtime[cb] = CLOCK_getms() + msec;
    timer_enable |= 1 << cb;
}

void CLOCK_ClearMsecCallback(int cb)
{
    timer_enable &= ~(1 << cb);
}

void CLOCK_StartTimer(unsigned us, u16 (*cb)())
{
    timer_callback = cb;
    msec_cbtime[TIMER_ENABLE] = CLOCK_getms() + us;
    timer_enable |= 1 << TIMER_ENABLE;
}

void CLOCK_StopTimer()
{
    timer_enable &= ~(1 << TIMER_ENABLE);
}

void CLOCK_StartWatchdog() {}

// The 5 ms slot: all channel outputs are recomputed.
void medium_priority_cb()
{
    MIXER_CalcChannels();
}

static bool due(int slot, u32 now)
{
    return (timer_enable & (1 << slot)) && (s32)(now - msec_cbtime[slot]) >= 0;
}

u32 EMU_MsToDue(u32 now, u32 limit)
{
    // The virtual radio runs on every tick: frames end and receivers answer
    // between the slots.
    u32 best = RADIO_On() && limit > 1 ? 1 : limit;
    for (int slot = 0; slot < NUM_MSEC_CALLBACKS; slot++) {
        if (!(timer_enable & (1 << slot)) || (slot == TIMER_ENABLE && !timer_callback))
            continue;
        s32 d = (s32)(msec_cbtime[slot] - now);
        if (d <= 0)
            return 0;
        if ((u32)d < best)
            best = d;
    }
    return best;
}

int CLOCK_InInterrupt()
{
    return in_interrupt;
}

void ALARMhandler()
{
    in_interrupt = 1;
    u32 now = CLOCK_getms();
    // The air first: what ended by now is there for the protocol to read.
    RADIO_Tick(now);
    if (timer_callback && due(TIMER_ENABLE, now)) {
        u16 us = timer_callback();
        if (us)
            msec_cbtime[TIMER_ENABLE] += us;
    }
    if (due(MEDIUM_PRIORITY, now)) {
        medium_priority_cb();
        priority_ready |= 1 << MEDIUM_PRIORITY;
        msec_cbtime[MEDIUM_PRIORITY] += 5;
    }
    if (due(LOW_PRIORITY, now)) {
        priority_ready |= 1 << LOW_PRIORITY;
        msec_cbtime[LOW_PRIORITY] += 100;
    }
    in_interrupt = 0;
}
