// Buzzer tunes and the voice queue: the only way anything makes a sound.
#pragma once

#include "common.h"

enum Music {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN = 1,
    MUSIC_KEY_PRESSING = 10,
    MUSIC_SAVING = 11,
    MUSIC_MAXLEN = 12,
};

enum VoiceUnit {
    VOICE_UNIT_PERCENT = 15,
};

// Plays an event (0-19) or queues a voice clip (above 20).
void MUSIC_Play(u16 music);
// Announces an event or clip followed by a spoken value with `prec` decimals.
void MUSIC_PlayValue(u16 music, s32 value, u8 unit, u8 prec);
void AUDIO_SetVolume();
int AUDIO_VoiceAvailable();
void AUDIO_CheckQueue();
// Makes the voice queue behave as if a clip played until `until_ms`.
void AUDIO_HoldQueue(u32 until_ms);
u32 AUDIO_NextPlayTime();
