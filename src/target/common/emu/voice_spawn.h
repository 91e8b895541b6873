// Running voice players: started from an argument vector with posix_spawn (no
// shell), never waited for, collected when they finish and ended when they
// overrun their clip.
#pragma once

#include "common.h"
#include "target/common/emu/voice_command.h"

// Clips follow each other, so a few players at once is plenty.
#define MAX_VOICE_PLAYERS 4

// Starts `cmd`; a player still running `limit_ms` later is ended. 1 when started.
int VOICESPAWN_Start(const struct VoiceCommand* cmd, u32 limit_ms);
// Collects finished players and ends overrunning ones.
void VOICESPAWN_Poll();
// Players started and not yet collected.
int VOICESPAWN_Running();
// Ends every player still running: the emulator is going away, and a player
// left behind (a hung one spins for ever) would outlive it. Power-off has
// already waited for the last clip's length. Also run at exit().
void VOICESPAWN_EndAll();
