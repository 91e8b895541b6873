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
// tick, and measured here it costs more for no gain.
//
// While the main thread sleeps in the main loop's idle wait nothing it does can
// be interrupted, and a tick that finds no slot due does nothing at all; so
// for the time of that wait the timer stops and the wait itself ends at the
// start of the millisecond in which the next slot is due, runs the handler
// there (the main thread is stopped in the wait, as an interrupt would find
// it) and waits on; the timer ticks every millisecond again as soon as the
// wait ends. Waking the process every millisecond costs about 3 % of a core
// here by itself; an idle emulator wakes every 5 ms, for the mixer, and each
// wake-up is one return from the wait, without a signal or a timer to set.
//
// A late signal merges with the next one (an overrun); the clock's deadlines
// catch up one step per tick, so nothing is lost but the timing.
//
// Everything reached from the handler must be async-signal-safe: it never
// allocates, locks or waits (no stdio, heap, FLTK or PortAudio), and console
// output goes through tfp_printf, which ends in write().
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "hal.h"
#include "misc.h"
#include "target/common/emu/emu.h"
#include "target/window/window.h"

static const long NS_PER_MS = 1000000L;
static const long FIRST_TICK_NS = 100 * NS_PER_MS;
// The longest the timer is set ahead while the main thread waits.
static const u32 MAX_IDLE_MS = 100;
// With tracing on, the handler prints a line this often.
static const u32 TRACE_MS = 100;

static timer_t tick_timer;
static volatile sig_atomic_t tick_running;
static volatile u32 overruns;
static volatile u32 next_trace_ms;
static u32 start_ms;

static void on_tick(int sig, siginfo_t* info, void* context);
static void run_tick();
static void set_timer(long long first_ns, int flags);
static void stop_timer();
static long long now_ns();

u32 EMU_NowMs()
{
    return (u32)(now_ns() / NS_PER_MS);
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
    start_ms = EMU_NowMs();
    next_trace_ms = start_ms + TRACE_MS;
    struct itimerspec its = {};
    its.it_value.tv_nsec = FIRST_TICK_NS;
    its.it_interval.tv_nsec = NS_PER_MS;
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

int EMU_IdlePoll(struct pollfd* fd, int timeout_ms, volatile u8* flags, u8 wake)
{
    if (!tick_running)
        return poll(fd, 1, timeout_ms);
    // With the tick's signal held off, no handler runs during the wait but
    // the ones it runs itself, and a tick that sets a wake-up flag cannot slip
    // in between the look at the flags and the wait.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGRTMIN);
    sigprocmask(SIG_BLOCK, &set, &old);
    int ready = 0;
    if (!(*flags & wake)) {
        stop_timer();
        long long end = now_ns() + timeout_ms * NS_PER_MS;
        for (;;) {
            long long ns = now_ns();
            if (ns >= end)
                break;
            // The start of the millisecond in which the next slot is due; an
            // overdue slot runs in the next millisecond, as the timer would.
            u32 wait = EMU_MsToDue((u32)(ns / NS_PER_MS), MAX_IDLE_MS);
            long long due = (ns / NS_PER_MS + (wait ? wait : 1)) * NS_PER_MS;
            long long until = due < end ? due : end;
            struct timespec ts = {(time_t)((until - ns) / 1000000000LL), (long)((until - ns) % 1000000000LL)};
            ready = ppoll(fd, 1, &ts, nullptr);
            if (ready != 0)
                break;   // window events, or another signal
            if (now_ns() >= due) {
                run_tick();
                if (*flags & wake)
                    break;
            }
        }
        set_timer(NS_PER_MS, 0);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ready;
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
    run_tick();
    errno = saved_errno;
}

// One tick: the handler, and the trace line when one is due.
static void run_tick()
{
    ALARMhandler();
    if (WINDOW_trace) {
        u32 now = EMU_NowMs();
        if ((s32)(now - next_trace_ms) >= 0) {
            next_trace_ms = now + TRACE_MS;
            tfp_printf("tick %u\n", (unsigned)(now - start_ms));
        }
    }
}

// The timer's next expiry (relative, or absolute with TIMER_ABSTIME), then
// every millisecond.
static void set_timer(long long first_ns, int flags)
{
    struct itimerspec its = {};
    its.it_value.tv_sec = first_ns / 1000000000LL;
    its.it_value.tv_nsec = first_ns % 1000000000LL;
    its.it_interval.tv_nsec = NS_PER_MS;
    timer_settime(tick_timer, flags, &its, nullptr);
}

static void stop_timer()
{
    struct itimerspec its = {};
    timer_settime(tick_timer, 0, &its, nullptr);
}

static long long now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
