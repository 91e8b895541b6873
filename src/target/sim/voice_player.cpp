// The voice player of the headless target: builds the same command as the
// window target and records it on the console and in memory instead of
// starting a player, so scripts and tests see every clip that would play.
#include "target/sim/voice_player.h"

#include <cstdio>

#include "hal.h"
#include "misc.h"
#include "target/common/emu/voice_command.h"

static const char* clip_dir;
static char clip_dir_text[VOICE_PATH_LEN];
static char last_command[2 * VOICE_PATH_LEN];
static int count;

void SIM_VoiceClipDir(const char* dir)
{
    clip_dir = nullptr;
    if (dir) {
        snprintf(clip_dir_text, sizeof(clip_dir_text), "%s", dir);
        clip_dir = clip_dir_text;
    }
}
const char* SIM_VoiceCommand() { return last_command; }
int SIM_VoiceCount() { return count; }

void SIM_VoiceReset()
{
    last_command[0] = 0;
    count = 0;
}

int VOICE_ClipAvailable(u16 id)
{
    char path[VOICE_PATH_LEN];
    if (clip_dir && !VOICECMD_FindClip(clip_dir, id, path, sizeof(path))) {
        tfp_printf("Voice: no file for mp3 #%d in %s\n", id, clip_dir);
        return 0;
    }
    return 1;
}

// The program and output are the defaults, not the environment's, so that a
// recorded line does not depend on who runs the simulator.
int VOICE_Play(u16 id, u16 scale, u32)
{
    char clip[VOICE_PATH_LEN];
    if (!clip_dir || !VOICECMD_FindClip(clip_dir, id, clip, sizeof(clip)))
        snprintf(clip, sizeof(clip), "%s/%04u.mp3", VOICE_MP3_DIR, (unsigned)id);
    struct VoiceCommand cmd;
    VOICECMD_Build(&cmd, VOICE_DEFAULT_PLAYER, VOICE_DEFAULT_OUTPUT, scale, clip);
    VOICECMD_Format(&cmd, last_command, sizeof(last_command));
    count++;
    tfp_printf("Voice player: %s\n", last_command);
    return 1;
}

void VOICE_Poll() {}
