// Starts voice players with posix_spawn and keeps the table of those running.
// A player whose output cannot be opened may hang at full CPU and ignore
// SIGTERM, so one that overruns its clip is ended with SIGKILL.
#include "target/common/emu/voice_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hal.h"
#include "misc.h"

extern char** environ;

// A slot stays taken from a successful start until waitpid has collected the process, even after
// it was killed.
struct Player {
    pid_t pid;   // 0 = free slot
    u32 started;
    u32 limit_ms;
    int killed;
};

static struct Player players[MAX_VOICE_PLAYERS];
static bool exit_hook;

static int spawn(const struct VoiceCommand* cmd, pid_t* pid);

int VOICESPAWN_Start(const struct VoiceCommand* cmd, u32 limit_ms)
{
    // Frees the slots of players that have finished before one is looked for.
    VOICESPAWN_Poll();
    struct Player* slot = nullptr;
    for (auto& p : players)
        if (!p.pid) {
            slot = &p;
            break;
        }
    if (!slot) {
        tfp_printf("Voice: %d players still running, %s skipped\n", MAX_VOICE_PLAYERS, cmd->clip);
        return 0;
    }
    if (!exit_hook) {
        atexit(VOICESPAWN_EndAll);
        exit_hook = true;
    }
    // The pid reaches the table only on success, so a failed start leaves the slot free.
    // posix_spawn returns its error number, hence strerror(err) and not errno.
    pid_t pid;
    int err = spawn(cmd, &pid);
    if (err) {
        tfp_printf("Voice: cannot start %s: %s\n", cmd->program, strerror(err));
        return 0;
    }
    slot->pid = pid;
    slot->started = CLOCK_getms();
    slot->limit_ms = limit_ms;
    slot->killed = 0;
    return 1;
}

void VOICESPAWN_Poll()
{
    // The unsigned difference from started survives a wrap of the clock: from 0xFFFFFF00 to 0x100
    // is 512 ms.
    u32 now = CLOCK_getms();
    for (auto& p : players) {
        if (!p.pid)
            continue;
        int status;
        pid_t r = waitpid(p.pid, &status, WNOHANG);
        // ECHILD means there is no such child left to collect; without this case the slot would
        // stay taken for good.
        if (r == p.pid || (r < 0 && errno == ECHILD)) {
            if (r == p.pid && !p.killed && WIFEXITED(status) && WEXITSTATUS(status) != 0)
                tfp_printf("Voice: player ended with status %d\n", WEXITSTATUS(status));
            p.pid = 0;
        } else if (r == 0 && !p.killed && now - p.started > p.limit_ms) {
            tfp_printf("Voice: player overran its clip, stopping it\n");
            // The flag stops a second signal and message; a later poll collects the process and
            // frees the slot.
            kill(p.pid, SIGKILL);
            p.killed = 1;
        }
    }
}

int VOICESPAWN_Running()
{
    // Counts without polling, so a caller waiting for zero must also call VOICESPAWN_Poll.
    int n = 0;
    for (auto& p : players)
        n += p.pid != 0;
    return n;
}

void VOICESPAWN_EndAll()
{
    for (auto& p : players) {
        if (!p.pid)
            continue;
        // SIGKILL cannot be caught or ignored, so a blocking wait is acceptable here. It is
        // retried when a signal interrupts it, and clearing pid makes a second run at exit do
        // nothing.
        kill(p.pid, SIGKILL);
        while (waitpid(p.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        p.pid = 0;
    }
}

// The player gets /dev/null for its standard streams, default signal handling
// and no blocked signals, whatever the emulator's own threads use.
static int spawn(const struct VoiceCommand* cmd, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    sigset_t none;
    sigset_t defaults;
    // Blocked and ignored signals are inherited across exec, so both are reset; the sets count
    // only with the matching flags below.
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn does not search PATH, so argv[0] must already be a usable path, such as
    // VOICECMD_FindProgram gives.
    int err = posix_spawn(pid, cmd->argv[0], &actions, &attr, (char* const*)cmd->argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}
