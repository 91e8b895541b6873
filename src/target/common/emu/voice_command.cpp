// Builds the voice player's argument vector and finds the clip file and the
// player program on the host. No shell is involved: the clip is looked up
// here instead of by a wildcard, and nothing from a file reaches a command
// interpreter.
#include "target/common/emu/voice_command.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

static const char CLIP_SUFFIX[] = ".mp3";
static const size_t ID_DIGITS = 4;

static int is_clip_name(const char* name, const char* digits);
static int is_regular(const char* path);

const char* VOICECMD_Program()
{
    // A variable that is set but empty counts as unset. The pointer may lead into the environment
    // itself, so it holds only while that variable is unchanged.
    const char* env = getenv(VOICE_PLAYER_ENV);
    return env && *env ? env : VOICE_DEFAULT_PLAYER;
}

const char* VOICECMD_Output()
{
    const char* env = getenv(VOICE_OUTPUT_ENV);
    return env && *env ? env : VOICE_DEFAULT_OUTPUT;
}

int VOICECMD_FindClip(const char* dir, u16 id, char* path, size_t len)
{
    // The range check keeps "%04u" at exactly four digits, which is what is_clip_name compares: 42
    // becomes "0042", while 10000 would need five.
    char digits[ID_DIGITS + 2];
    if (id > 9999)
        return 0;
    snprintf(digits, sizeof(digits), "%04u", (unsigned)id);
    DIR* d = opendir(dir);
    if (!d)
        return 0;
    // Holds the bare name of the best match so far, empty while there is none. readdir gives no
    // useful order, so the whole directory is read.
    char best[VOICE_PATH_LEN] = "";
    struct dirent* e;
    while ((e = readdir(d)) != nullptr) {
        if (!is_clip_name(e->d_name, digits) || strlen(e->d_name) >= sizeof(best))
            continue;
        // Comparing before the stat spares the names that cannot win. Of "0042.mp3" and
        // "0042-battery.mp3" the second wins, since '-' sorts before '.'.
        if (best[0] && strcmp(e->d_name, best) >= 0)
            continue;
        char candidate[VOICE_PATH_LEN];
        if ((size_t)snprintf(candidate, sizeof(candidate), "%s/%s", dir, e->d_name) >= sizeof(candidate))
            continue;
        // Checked before best changes, so a directory named like a clip cannot displace a real
        // file.
        if (is_regular(candidate))
            strcpy(best, e->d_name);
    }
    closedir(d);
    if (!best[0])
        return 0;
    return (size_t)snprintf(path, len, "%s/%s", dir, best) < len;
}

int VOICECMD_FindProgram(const char* program, char* path, size_t len)
{
    if (!*program)
        return 0;
    if (strchr(program, '/')) {
        if ((size_t)snprintf(path, len, "%s", program) >= len)
            return 0;
        return is_regular(path) && access(path, X_OK) == 0;
    }
    const char* dirs = getenv("PATH");
    if (!dirs || !*dirs)
        dirs = "/usr/local/bin:/usr/bin:/bin";
    // Each candidate overwrites path, so its text means something only after a return of 1. An
    // empty entry is skipped, not read as the current directory: "/a::/b" tries /a, then /b.
    while (*dirs) {
        const char* end = strchr(dirs, ':');
        size_t n = end ? (size_t)(end - dirs) : strlen(dirs);
        if (n > 0 && (size_t)snprintf(path, len, "%.*s/%s", (int)n, dirs, program) < len
            && is_regular(path) && access(path, X_OK) == 0)
            return 1;
        dirs += n;
        if (*dirs == ':')
            dirs++;
    }
    return 0;
}

void VOICECMD_Build(struct VoiceCommand* cmd, const char* program, const char* output, u16 scale,
                    const char* clip)
{
    // The texts are copied because argv points into this same struct; a plain copy of the struct
    // would still point at the first one.
    snprintf(cmd->program, sizeof(cmd->program), "%s", program);
    snprintf(cmd->output, sizeof(cmd->output), "%s", output);
    snprintf(cmd->scale, sizeof(cmd->scale), "%u", (unsigned)scale);
    snprintf(cmd->clip, sizeof(cmd->clip), "%s", clip);
    int n = 0;
    cmd->argv[n++] = cmd->program;
    cmd->argv[n++] = "-o";
    cmd->argv[n++] = cmd->output;
    cmd->argv[n++] = "-f";
    cmd->argv[n++] = cmd->scale;
    cmd->argv[n++] = "-q";
    cmd->argv[n++] = cmd->clip;
    // Seven words and this null fill all VOICE_MAX_ARGS entries, so another option needs a larger
    // array.
    cmd->argv[n] = nullptr;
}

void VOICECMD_Format(const struct VoiceCommand* cmd, char* buf, size_t len)
{
    size_t used = 0;
    buf[0] = 0;
    // snprintf returns the length it wanted, so used can pass len after a cut; the loop test then
    // stops before len - used wraps round.
    for (int i = 0; cmd->argv[i] && used < len; i++)
        used += snprintf(buf + used, len - used, "%s%s", i ? " " : "", cmd->argv[i]);
}

// "0042.mp3" and "0042-battery.mp3" are clip 42; "00421.mp3" is not.
static int is_clip_name(const char* name, const char* digits)
{
    size_t n = strlen(name);
    size_t suffix = sizeof(CLIP_SUFFIX) - 1;
    // The length test also keeps the suffix from overlapping the digits and the pointer below
    // inside the name.
    if (n < ID_DIGITS + suffix || strncmp(name, digits, ID_DIGITS) != 0)
        return 0;
    if (strcasecmp(name + n - suffix, CLIP_SUFFIX) != 0)
        return 0;
    char next = name[ID_DIGITS];
    return n == ID_DIGITS + suffix || (next < '0' || next > '9');
}

static int is_regular(const char* path)
{
    // stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
