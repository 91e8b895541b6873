// The window target's clock: a monotonic millisecond clock and the 1 ms tick
// that runs the emulated interrupt with the main thread stopped.
//
// Mechanism: a POSIX timer (timer_create on CLOCK_MONOTONIC) sends a real-time
// signal to the main thread itself (SIGEV_THREAD_ID), and the signal handler
// runs ALARMhandler. A signal handler runs on the thread it interrupts, so the
// kernel gives the three guarantees the firmware relies on without any
// hand-made protocol: the tick comes every millisecond (the first after
// 100 ms); while the handler runs the main thread is stopped wherever it was,
// between two instructions, exactly like an interrupt; and it resumes there
// when the handler returns. The other choice, a timer thread that parks the
// main thread (by a signal whose handler waits until the timer thread has run
// the tick) needs that same signal plus two thread switches and a hand-off per
// tick; measured here it costs more (about 5 % of a core against about 3 %)
// for no gain. A late signal merges with the next one (an overrun); the clock's
// deadlines catch up one step per tick, so nothing is lost but the timing.
//
// Everything reached from the handler must be async-signal-safe: it never
// allocates, locks or waits (no stdio, heap, FLTK or PortAudio), and console
// output goes through tfp_printf, which ends in write().
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "hardware.h"
#include "misc.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/window/window.h"

static const long FIRST_TICK_NS = 100 * 1000000L;
static const long TICK_NS = 1000000L;
// With tracing on, the handler prints a line every this many ticks.
static const u32 TRACE_TICKS = 100;

static timer_t tick_timer;
static volatile sig_atomic_t tick_running;
static volatile u32 ticks;
static volatile u32 overruns;

static void on_tick(int sig, siginfo_t* info, void* context);

u32 EMU_NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int EMU_StartTick()
{
    struct sigaction sa = {};
    sa.sa_sigaction = on_tick;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGRTMIN, &sa, nullptr) != 0)
        return 0;

    struct sigevent sev = {};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev.sigev_signo = SIGRTMIN;
    sev._sigev_un._tid = gettid(); // the main thread: CLOCK_Init runs on it
    if (timer_create(CLOCK_MONOTONIC, &sev, &tick_timer) != 0)
        return 0;
    struct itimerspec its = {};
    its.it_value.tv_nsec = FIRST_TICK_NS;
    its.it_interval.tv_nsec = TICK_NS;
    if (timer_settime(tick_timer, 0, &its, nullptr) != 0)
        return 0;
    tick_running = 1;
    return 1;
}

void EMU_StopTick()
{
    if (!tick_running)
        return;
    // Blocking the signal first means no handler runs once this returns.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGRTMIN);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    timer_delete(tick_timer);
    tick_running = 0;
}

u32 EMU_TickOverruns()
{
    return overruns;
}

static void on_tick(int, siginfo_t* info, void*)
{
    int saved_errno = errno;
    if (info && info->si_overrun > 0)
        overruns = overruns + info->si_overrun;
    ALARMhandler();
    ticks = ticks + 1;
    if (WINDOW_trace && ticks % TRACE_TICKS == 0)
        tfp_printf("tick %u\n", (unsigned)ticks);
    errno = saved_errno;
}
