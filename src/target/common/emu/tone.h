// The buzzer's tone generator, shared by the sound card output and the
// headless target: one period of a sine table and the note in progress.
#pragma once

#include "hal.h"

#define TONE_SAMPLE_RATE 44100
#define TONE_TABLE_SIZE 250

struct Tone {
    float sine[TONE_TABLE_SIZE]; // one period of the current tone
    int table_size;              // samples in the period
    int phase;                   // next sample index
    int duration;                // samples left in the current note
};

extern struct Tone tone;

// Builds one period of a `freq` Hz sine at `volume` per cent into the table.
void TONE_SetFrequency(unsigned freq, unsigned volume);
// Starts a note of `msec` milliseconds at the current tone.
void TONE_Start(unsigned msec);
// Produces `frames` stereo frames into `out` (or only counts them when `out`
// is null); when a note ends asks `cb` for the next one. 0 once the tune ended.
int TONE_Fill(float* out, unsigned frames, next_note_cb_t cb);
