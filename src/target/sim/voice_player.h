// The headless target's voice player: it records the command the window target
// would run instead of starting a player.
#pragma once

#include "common.h"

// Clip files are looked up in `dir` from now on; with a null `dir` (the start
// state) every clip counts as present and is recorded by its bare file name.
void SIM_VoiceClipDir(const char* dir);
// The last recorded command as one line ("" before the first), and how many
// commands were recorded since the last SIM_VoiceReset.
const char* SIM_VoiceCommand();
int SIM_VoiceCount();
void SIM_VoiceReset();
