// The voice queue: up to 20 clips played one after another by the external
// voice player, spaced by the clip lengths of the voice table.
#pragma once

#include "common.h"

#define AUDIO_QUEUE_LENGTH 20

// Prepares the voice player after a model is loaded.
void AUDIO_Init();
// 1 when clips can be played now; empties the queue when they cannot.
int AUDIO_VoiceAvailable();
// Appends a clip; 1 when queued.
int AUDIO_AddQueue(u16 music);
// Starts the next clip once the previous one has ended; every 100 ms.
void AUDIO_CheckQueue();
// Plays one clip now; 1 when a clip was started.
int AUDIO_Play(u16 music);
void AUDIO_SetVolume();
// Makes the queue behave as if a clip played until `until_ms` (start-up).
void AUDIO_HoldQueue(u32 until_ms);
// Plays everything queued and returns once the last clip has ended: the
// power-off wait for the shutdown clip. The queue only moves when it is
// checked, so the wait checks it on every step.
void AUDIO_Drain();
// Clips queued and not yet started.
int AUDIO_Pending();
// Clip number of queue entry i (0 .. num queued - 1), for inspection.
u16 AUDIO_QueueEntry(int i);
int AUDIO_QueueLength();
