// Speed of korax-sim with the virtual radio on: 600 virtual seconds of a
// running link (FrSky X, AFHDS-2A, HM830: the models of the simulator tests,
// tests/sim/*-rx.model) beside the same model with the radio off, in virtual
// seconds per wall second. By hand: time korax-sim on a staged directory
// with one of those setups and a script of "wait 600000".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

static const int VIRTUAL_S = 600;
static const char* const MODELS[] = {"frskyx-rx", "afhds2a-rx", "hm830-rx"};

// A staged run directory with the model's setup; `on` 0 takes the radio out
// of the hardware file again.
static std::string make_run_dir(const char* model, int on)
{
    char tmpl[] = "/tmp/korax-bench.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cmd = std::string(STAGE_SCRIPT) + " " + DATA_DIR + " " + dir + " >/dev/null && cd " + dir +
                      " && sh " + DATA_DIR + "/../tests/sim/" + model + ".model";
    if (!on)
        cmd += " && sed -i '/^virtual-radio=1$/d' filesystem/korax/hardware.ini";
    if (system(cmd.c_str()) != 0)
        abort();
    FILE* fh = fopen((dir + "/run.sim").c_str(), "w");
    fprintf(fh, "wait %d\n", VIRTUAL_S * 1000);
    fclose(fh);
    return dir;
}

static void BM_SimLink(benchmark::State& state)
{
    const char* model = MODELS[state.range(0)];
    const int on = (int)state.range(1);
    state.SetLabel(std::string(model) + (on ? " radio on" : " radio off"));
    std::string dir = make_run_dir(model, on);
    std::string script = dir + "/run.sim";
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
        benchmark::Counter(VIRTUAL_S * (double)state.iterations(), benchmark::Counter::kIsRate);
    std::string rm = "rm -rf " + dir;
    if (system(rm.c_str()) != 0)
        abort();
}
BENCHMARK(BM_SimLink)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
