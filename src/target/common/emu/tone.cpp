// The buzzer's tone generator: a one-period sine table at 44100 samples per
// second, stepped frame by frame; owns the table and the note in progress.
#include "target/common/emu/tone.h"

#include <cmath>

struct Tone tone;

// Frequencies below this would need more samples than one period holds; they
// are played at this frequency instead.
static const unsigned MIN_FREQUENCY = (TONE_SAMPLE_RATE + TONE_TABLE_SIZE - 1) / TONE_TABLE_SIZE;

static const unsigned MAX_VOLUME = 100;

static int note_samples(unsigned msec);

void TONE_SetFrequency(unsigned freq, unsigned volume)
{
    // Above full volume the samples would leave the -1..1 range of the
    // stream, which plays unclipped.
    if (volume > MAX_VOLUME)
        volume = MAX_VOLUME;
    if (freq == 0) {
        tone.table_size = TONE_TABLE_SIZE;
        volume = 0;
    } else {
        if (freq < MIN_FREQUENCY)
            freq = MIN_FREQUENCY;
        tone.table_size = TONE_SAMPLE_RATE / freq;
    }
    for (int i = 0; i < tone.table_size; i++)
        tone.sine[i] = (float)(sin(2 * M_PI * i / tone.table_size) * volume / 100);
}

void TONE_Start(unsigned msec)
{
    tone.duration = note_samples(msec);
    tone.phase = 0;
}

int TONE_Fill(float* out, unsigned frames, next_note_cb_t cb)
{
    for (unsigned i = 0; i < frames; i++) {
        if (out) {
            float s = tone.table_size ? tone.sine[tone.phase] : 0.0f;
            *out++ = s;
            *out++ = s;
        }
        tone.phase++;
        if (--tone.duration <= 0) {
            unsigned next = cb ? cb() : 0;
            if (!next) {
                for (unsigned j = i + 1; out && j < frames; j++) {
                    *out++ = 0.0f;
                    *out++ = 0.0f;
                }
                return 0;
            }
            tone.duration = note_samples(next);
            tone.phase = 0;
        }
        if (tone.phase >= tone.table_size)
            tone.phase -= tone.table_size;
    }
    return 1;
}

static int note_samples(unsigned msec)
{
    return (int)((u64)msec * TONE_SAMPLE_RATE / 1000);
}
