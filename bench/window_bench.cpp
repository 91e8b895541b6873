// Figures of the window target under Xvfb: idle CPU of korax-emu over 30 s and
// the time from process start to the first drawn frame. Each run starts its
// own X server and a copy of the shipped data.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// Each iteration stages a fresh run directory, starts Xvfb, launches korax-emu on that display,
// measures and tears everything down. start() fills a Session step by step and can fail halfway;
// stop() accepts a partly filled one, so both benchmarks call it on success and on failure.
// Results are reported as counters, because the benchmark's own time includes set-up and teardown.
extern char** environ;

static const int IDLE_SECONDS = 30;
static const int SETTLE_SECONDS = 2;

// A zero pid means the process was not started. There is no destructor, so the caller of start()
// must also call stop().
struct Session {
    std::string dir;
    pid_t xvfb = 0;
    pid_t emu = 0;
};

// Returns 0 on failure. The child's standard output goes to a file, from which the display number
// and the first-frame time are read back.
static pid_t spawn(const char* const argv[], const std::string& out)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, (char**)argv, environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

static std::string read_file(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

static bool start(Session& s, bool trace)
{
    char tmpl[] = "/tmp/korax-window-bench.XXXXXX";
    s.dir = mkdtemp(tmpl);
    std::string cmd = std::string(STAGE_SCRIPT) + " " + DATA_DIR + " " + s.dir + "/run";
    if (system(cmd.c_str()) != 0)
        return false;
    // Xvfb writes the display number it chose on the descriptor given.
    std::string display_file = s.dir + "/display";
    // exec replaces the shell, so the pid kept in the session is Xvfb's own and SIGTERM reaches
    // the server.
    std::string xcmd = "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 800x600x24";
    const char* xargv[] = {"sh", "-c", xcmd.c_str(), nullptr};
    s.xvfb = spawn(xargv, display_file);
    for (int i = 0; i < 100 && read_file(display_file).empty(); i++)
        usleep(100000);
    std::string display = read_file(display_file);
    if (display.empty())
        return false;
    // Set in this process because spawn() passes environ on; "99" and a newline in the file give
    // ":99".
    setenv("DISPLAY", (":" + display.substr(0, display.find('\n'))).c_str(), 1);
    std::string run = s.dir + "/run";
    const char* eargv[] = {KORAX_EMU, "-C", run.c_str(), trace ? "-t" : nullptr, nullptr};
    s.emu = spawn(eargv, s.dir + "/console");
    return s.emu != 0;
}

static void stop(Session& s)
{
    for (pid_t pid : {s.emu, s.xvfb}) {
        // kill() with pid 0 would signal this whole process group.
        if (pid) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string rm = "rm -rf " + s.dir;
    if (system(rm.c_str()) != 0)
        abort();
}

static double cpu_seconds(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself hold spaces or brackets, so counting starts at the last ')', the
    // end of field 2. Twelve steps reach the space before field 14, utime; stime follows it.
    const char* p = strrchr(stat.c_str(), ')');
    unsigned long utime = 0, stime = 0;
    for (int field = 2; p && field < 14; field++)
        p = strchr(p + 1, ' ');
    if (p)
        sscanf(p + 1, "%lu %lu", &utime, &stime);
    // 150 ticks at 100 per second give 1.5 s; an unreadable stat file gives 0.
    return (double)(utime + stime) / sysconf(_SC_CLK_TCK);
}

static void BM_EmuIdleCpu(benchmark::State& state)
{
    for (auto _ : state) {
        Session s;
        if (!start(s, false)) {
            state.SkipWithError("cannot start Xvfb and korax-emu");
            stop(s);
            break;
        }
        // Keeps start-up work out of the idle figure.
        sleep(SETTLE_SECONDS);
        double before = cpu_seconds(s.emu);
        sleep(IDLE_SECONDS);
        double used = cpu_seconds(s.emu) - before;
        // 1.5 s of CPU time in 30 s is 5 percent of one core.
        state.counters["cpu_percent"] = 100.0 * used / IDLE_SECONDS;
        stop(s);
    }
}
BENCHMARK(BM_EmuIdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_EmuFirstFrame(benchmark::State& state)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        Session s;
        if (!start(s, true)) {
            state.SkipWithError("cannot start Xvfb and korax-emu");
            stop(s);
            break;
        }
        std::string console;
        for (int i = 0; i < 50 && console.find("first frame") == std::string::npos; i++) {
            usleep(100000);
            console = read_file(s.dir + "/console");
        }
        unsigned ms = 0;
        size_t at = console.find("first frame ");
        // A run whose time did not appear within the wait is left out of the mean, not counted as
        // 0.
        if (at != std::string::npos && sscanf(console.c_str() + at, "first frame %u", &ms) == 1) {
            total += ms;
            runs++;
        }
        stop(s);
    }
    if (runs)
        state.counters["first_frame_ms"] = total / runs;
}
BENCHMARK(BM_EmuFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
