// The cost of starting a sound event: every event reads its tune from the
// sound file again (no cache), and a spoken value composes and queues its
// clips. Run from the shipped data.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>

#include "config/tx.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "hal.h"
#include "music.h"

namespace {

// The shipped data directory: the benchmark runs with it as working directory.
bool enter_shipped_data()
{
    static bool ok = chdir(DATA_DIR "/filesystem/korax") == 0;
    return ok;
}

// The last section of the file is the worst case: every line is read.
void BM_GetSoundLastSection(benchmark::State& state)
{
    if (!enter_shipped_data()) {
        state.SkipWithError("no shipped data");
        return;
    }
    Transmitter.volume = 10;
    for (auto _ : state)
        benchmark::DoNotOptimize(MUSIC_GetSound(MUSIC_INACTIVITY_ALARM));
}
BENCHMARK(BM_GetSoundLastSection);

void BM_PlayValueVolts(benchmark::State& state)
{
    Transmitter.audio_player = AUDIO_AUDIOFX;
    Transmitter.audio_vol = 10;
    for (int c = 0; c <= 150; c++)
        voice_map[c] = {(u16)c, 500, ""};
    for (auto _ : state) {
        MUSIC_PlayValue(MUSIC_BATT_ALARM, 1180, VOICE_UNIT_VOLT, 2);
        state.PauseTiming();
        Transmitter.audio_player = AUDIO_NONE;
        AUDIO_VoiceAvailable();   // empties the queue
        Transmitter.audio_player = AUDIO_AUDIOFX;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayValueVolts);

} // namespace

BENCHMARK_MAIN();
