// The voice player's command line, shared by both front ends: the program, its
// explicit output module, the volume and the clip file found by its four-digit
// number in the mp3 directory beside the run directory.
#pragma once

#include <cstddef>

#include "common.h"

// Clip files, relative to the working directory filesystem/korax.
#define VOICE_MP3_DIR "../../mp3"
#define VOICE_DEFAULT_PLAYER "mpg123"
// mpg123's default output search can hang at full CPU on a machine without a
// sound card, so the output module is always named.
#define VOICE_DEFAULT_OUTPUT "pulse"
// Environment variables that override the two defaults.
#define VOICE_PLAYER_ENV "KORAX_VOICE_PLAYER"
#define VOICE_OUTPUT_ENV "KORAX_VOICE_OUTPUT"
#define VOICE_PATH_LEN 256
#define VOICE_MAX_ARGS 8

struct VoiceCommand {
    char scale[8];
    char output[32];
    char program[VOICE_PATH_LEN];
    char clip[VOICE_PATH_LEN];
    const char* argv[VOICE_MAX_ARGS];   // ends with a null entry
};

// The player program and output module: the environment's, else the defaults.
const char* VOICECMD_Program();
const char* VOICECMD_Output();
// Finds the file of clip `id` in `dir`: a regular file whose name is the
// four-digit number, optionally followed by a non-digit and more text, ending
// in ".mp3"; the first such name in sort order. 1 when found.
int VOICECMD_FindClip(const char* dir, u16 id, char* path, size_t len);
// Resolves a program name through PATH (a name with a slash is taken as it
// is); 1 when an executable file was found.
int VOICECMD_FindProgram(const char* program, char* path, size_t len);
// Builds the argument vector: program -o OUTPUT -f SCALE -q CLIP.
void VOICECMD_Build(struct VoiceCommand* cmd, const char* program, const char* output, u16 scale,
                    const char* clip);
// The vector as one line of text, words separated by blanks.
void VOICECMD_Format(const struct VoiceCommand* cmd, char* buf, size_t len);
