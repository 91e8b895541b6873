// The voice player of the window target: the external MP3 player program,
// found through PATH and started on the clip file without a shell.
#include "hal.h"
#include "misc.h"
#include "target/common/emu/voice_command.h"
#include "target/common/emu/voice_spawn.h"

int VOICE_ClipAvailable(u16 id)
{
    char path[VOICE_PATH_LEN];
    const char* program = VOICECMD_Program();
    if (!VOICECMD_FindProgram(program, path, sizeof(path))) {
        tfp_printf("Voice: player program %s not found\n", program);
        return 0;
    }
    if (!VOICECMD_FindClip(VOICE_MP3_DIR, id, path, sizeof(path))) {
        tfp_printf("Voice: no file for mp3 #%d in %s\n", id, VOICE_MP3_DIR);
        return 0;
    }
    return 1;
}

int VOICE_Play(u16 id, u16 scale, u32 limit_ms)
{
    char program[VOICE_PATH_LEN];
    char clip[VOICE_PATH_LEN];
    if (!VOICECMD_FindProgram(VOICECMD_Program(), program, sizeof(program))
        || !VOICECMD_FindClip(VOICE_MP3_DIR, id, clip, sizeof(clip))) {
        tfp_printf("Voice: cannot play mp3 #%d\n", id);
        return 0;
    }
    struct VoiceCommand cmd;
    VOICECMD_Build(&cmd, program, VOICECMD_Output(), scale, clip);
    return VOICESPAWN_Start(&cmd, limit_ms);
}

void VOICE_Poll()
{
    VOICESPAWN_Poll();
}
