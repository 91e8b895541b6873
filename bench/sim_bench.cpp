// Speed of the headless target: whole korax-sim runs idling on the main page
// (virtual seconds per wall second), the 1 ms tick with the mixer running, and
// a full-screen fill of the frame buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hal.h"
#include "mixer.h"
#include "target/sim/sim.h"

extern char** environ;

static const int IDLE_VIRTUAL_S = 600;

static std::string make_run_dir()
{
    char tmpl[] = "/tmp/korax-bench.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cmd = std::string(STAGE_SCRIPT) + " " + DATA_DIR + " " + dir;
    if (system(cmd.c_str()) != 0)
        abort();
    FILE* fh = fopen((dir + "/idle.sim").c_str(), "w");
    fprintf(fh, "wait %d\n", IDLE_VIRTUAL_S * 1000);
    fclose(fh);
    return dir;
}

// korax-sim waits 600 virtual seconds on the main page.
static void BM_SimIdle(benchmark::State& state)
{
    std::string dir = make_run_dir();
    std::string script = dir + "/idle.sim";
    const char* argv[] = {KORAX_SIM, "-C", dir.c_str(), script.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, KORAX_SIM, &fa, nullptr, (char**)argv, environ) != 0)
            abort();
        int status;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("korax-sim failed");
    }
    posix_spawn_file_actions_destroy(&fa);
    state.counters["virtual_s_per_s"] =
        benchmark::Counter(IDLE_VIRTUAL_S * (double)state.iterations(), benchmark::Counter::kIsRate);
    std::string rm = "rm -rf " + dir;
    if (system(rm.c_str()) != 0)
        abort();
}
BENCHMARK(BM_SimIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

// One second of ticks with the mixer slot running every 5 ms.
static void BM_TickSecond(benchmark::State& state)
{
    CLOCK_Init();
    MIXER_Init();
    SIM_RunMs(100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    for (auto _ : state)
        SIM_RunMs(1000);
    state.counters["ns_per_tick"] =
        benchmark::Counter(1000 * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
}
BENCHMARK(BM_TickSecond)->Unit(benchmark::kMicrosecond);

static void BM_FullScreenFill(benchmark::State& state)
{
    for (auto _ : state) {
        LCD_DrawStart(0, 0, 127, 63, DRAW_NWSE);
        for (int i = 0; i < 128 * 64; i++)
            LCD_DrawPixel(i & 1);
        LCD_DrawStop();
    }
}
BENCHMARK(BM_FullScreenFill)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
