// Nothing reached from the 1 ms tick may allocate: the handler stops the main
// thread, which may itself be inside the heap. This test replaces the heap's
// entry points with counting ones and runs the tick with the mixer and, in
// turn, every protocol of the table, bound and running.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/sim/sim.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
int CLOCK_InInterrupt();

static volatile int heap_calls_in_tick;

static void note_heap_call()
{
    if (CLOCK_InInterrupt())
        heap_calls_in_tick = heap_calls_in_tick + 1;
}

extern "C" void* malloc(size_t n)
{
    note_heap_call();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size)
{
    note_heap_call();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n)
{
    note_heap_call();
    return __libc_realloc(p, n);
}
extern "C" void free(void* p)
{
    if (p)
        note_heap_call();
    __libc_free(p);
}

TEST(TickSafety, MixerAndProtocolsNeverUseTheHeap)
{
    CLOCK_Init();
    MIXER_Init();
    for (int m = 0; m < NUM_TX_MODULES; m++)
        Transmitter.module_enable[m].port = 0xBBBBBBBB;
    Transmitter.module_enable[MULTIMOD].port = 0;
    SIM_RunMs(100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    for (int p = PROTOCOL_NONE; p < PROTOCOL_COUNT; p++) {
        heap_calls_in_tick = 0;
        Model.protocol = (enum Protocols)p;
        PROTOCOL_Init(1);
        SIM_RunMs(3000);
        PROTOCOL_Bind();
        SIM_RunMs(3000);
        PROTOCOL_DeInit();
        EXPECT_EQ(heap_calls_in_tick, 0) << ProtocolNames[p];
    }
    CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
}

static u16 allocating_callback()
{
    void* volatile p = malloc(16);
    free(p);
    return 5;
}

TEST(TickSafety, TheCheckSeesAnAllocationInTheTick)
{
    CLOCK_Init();
    SIM_RunMs(100);
    heap_calls_in_tick = 0;
    void* volatile outside = malloc(16); // not in the tick: not counted
    free(outside);
    EXPECT_EQ(heap_calls_in_tick, 0);
    CLOCK_StartTimer(1, allocating_callback);
    SIM_RunMs(10);
    CLOCK_StopTimer();
    EXPECT_EQ(heap_calls_in_tick, 4);
}
