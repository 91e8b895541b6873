// Buzzer tunes and the voice queue: the only way anything makes a sound.
#pragma once

#include "common.h"

enum Music {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN = 1,
};

void MUSIC_Play(enum Music music);
void AUDIO_SetVolume();
int AUDIO_VoiceAvailable();
void AUDIO_CheckQueue();
// Makes the voice queue behave as if a clip played until `until_ms`.
void AUDIO_HoldQueue(u32 until_ms);
u32 AUDIO_NextPlayTime();
