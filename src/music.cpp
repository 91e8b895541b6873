// Stand-in until music and the voice queue land.
#include "music.h"

static u32 next_play_time;

void MUSIC_Play(u16) {}
void MUSIC_PlayValue(u16, s32, u8, u8) {}
void AUDIO_SetVolume() {}
int AUDIO_VoiceAvailable() { return 0; }
void AUDIO_CheckQueue() {}
void AUDIO_HoldQueue(u32 until_ms) { next_play_time = until_ms; }
u32 AUDIO_NextPlayTime() { return next_play_time; }
