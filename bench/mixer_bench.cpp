// Cost of one mixer cycle. The heavy model uses all 104 lines with a mix of
// curve types (smoothed 13-point curves among them) and combining rules, all 16
// limits with speed and scaling, and six trims; the shipped models are read
// from their files; the empty model has no lines at all (the fixed cost of
// inputs, trims and outputs).
//
//   mixer_bench                       Google Benchmark timing of MIXER_CalcChannels
//   mixer_bench --cycles N [MODEL]    runs exactly N cycles over a stick sweep
//       and exits; MODEL is "heavy" (the default), "empty" or a shipped model
//       number. For exact figures:
//       valgrind --tool=callgrind --toggle-collect='MIXER_CalcChannels()' mixer_bench --cycles 2200
//   (instructions per cycle = the collected total / N)
// Figures are taken in the default build (RelWithDebInfo); `make bench`
// prints them all.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/model_store.h"
#include "config/tx.h"
#include "mixer.h"
#include "model.h"
#include "target/emu_korax/emu_state.h"

namespace {

const enum CurveType curve_mix[] = {
    CURVE_13POINT, CURVE_EXPO, CURVE_NONE, CURVE_5POINT, CURVE_DEADBAND, CURVE_13POINT,
    CURVE_GT_ZERO, CURVE_7POINT, CURVE_ABSVAL, CURVE_3POINT, CURVE_FIXED, CURVE_MIN_MAX,
};
const enum MuxType mux_mix[] = {MUX_ADD, MUX_MULTIPLY, MUX_MAX, MUX_ADD, MUX_MIN, MUX_DELAY, MUX_ADD};

void full_model()
{
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.mode = MODE_2;
    Model.mixer_mode = MIXER_ADVANCED;
    for (unsigned d = 0; d < NUM_CHANNELS; d++)
        Model.templates[d] = MIXERTEMPLATE_COMPLEX;
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        struct Mixer* m = &Model.mixers[i];
        // 80 lines on the outputs (5 each), 24 on the virtual channels.
        unsigned dest = i < 80 ? i / 5 : NUM_OUT_CHANNELS + (i - 80) % NUM_VIRT_CHANNELS;
        bool first = i < 80 ? i % 5 == 0 : i - 80 < NUM_VIRT_CHANNELS;
        m->dest = (u8)dest;
        m->src = (u8)(i % 3 == 2 ? SRC_FIRST_VIRT + i % NUM_VIRT_CHANNELS : 1 + i % NUM_ANALOG_INPUTS);
        m->sw = (u8)(i % 4 == 3 ? INP_SWA0 + i % 3 : 0);
        m->scalar = (s8)(60 + i % 40);
        m->offset = (s8)(i % 7 - 3);
        enum CurveType t = curve_mix[i % NUM_ELEMS(curve_mix)];
        m->curve.type = (enum CurveType)(t | (t >= CURVE_3POINT && i % 2 ? CURVE_SMOOTHING : 0));
        for (int p = 0; p < MAX_POINTS; p++)
            m->curve.points[p] = (s8)(-100 + p * 200 / (MAX_POINTS - 1));
        if (t == CURVE_EXPO || t == CURVE_DEADBAND)
            m->curve.points[0] = 40, m->curve.points[1] = 25;
        MIXER_SET_MUX(m, first ? MUX_REPLACE : mux_mix[i % NUM_ELEMS(mux_mix)]);
        MIXER_SET_APPLY_TRIM(m, i % 2);
    }
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++) {
        struct Limit* l = &Model.limits[i];
        MIXER_SetDefaultLimit(l);
        l->servoscale = 90;
        l->servoscale_neg = 80;
        l->speed = (u8)(10 + i);
        l->subtrim = (s16)(i * 3);
        l->flags = i % 2 ? CH_REVERSE : 0;
        l->safetysw = i == 2 ? INP_HOLD1 : 0;
        l->safetyval = -100;
    }
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        struct Trim* t = &Model.trims[i];
        t->src = (u8)(i < NUM_STICKS ? INP_AILERON + i : SRC_FIRST_OUTPUT + 4 + i);
        t->step = (u8)(i == 5 ? 120 : 1 + i);
        t->sw = i == 1 ? INP_SWB0 : 0;
        for (int j = 0; j < NUM_TRIM_VALUES; j++)
            t->value[j] = (s8)(5 * i - 10 + j);
    }
    MIXER_Init();
    gui.aileron = 7;
    gui.elevator = 2;
    gui.throttle = 6;
    gui.rudder = 4;
    gui.aux4 = 3;
    gui.aux5 = 8;
}

void empty_model()
{
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.mode = MODE_2;
    Model.mixer_mode = MIXER_ADVANCED;
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&Model.limits[i]);
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        Model.trims[i].step = 1;
    for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        Model.ppm_map[i] = -1;
    MIXER_Init();
}

// A shipped model as the transmitter loads it, from the shipped data (read only).
bool shipped_model(int number)
{
    std::string dir = std::string(DATA_DIR) + "/filesystem/korax";
    if (chdir(dir.c_str()) != 0)
        return false;
    CONFIG_LoadTx();
    MIXER_Init();
    return CONFIG_ReadModel((u8)number) != 0;
}

bool load(const char* which)
{
    if (strcmp(which, "heavy") == 0)
        full_model();
    else if (strcmp(which, "empty") == 0)
        empty_model();
    else if (atoi(which) <= 0 || !shipped_model(atoi(which)))
        return false;
    return true;
}

// The sweep: the aileron stick steps through its range, so that delay and
// speed limits stay active.
void sweep(long i)
{
    gui.aileron = (int)(i / 200 % 11);
}

void BM_MixerCycle(benchmark::State& state)
{
    full_model();
    long n = 0;
    for (auto _ : state) {
        sweep(n++);
        MIXER_CalcChannels();
        benchmark::DoNotOptimize(Channels[0]);
    }
}
BENCHMARK(BM_MixerCycle);

}  // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && strcmp(argv[1], "--cycles") == 0) {
        if (!load(argc == 4 ? argv[3] : "heavy")) {
            fprintf(stderr, "mixer_bench: no model %s\n", argv[3]);
            return 2;
        }
        long cycles = atol(argv[2]);
        for (long i = 0; i < cycles; i++) {
            sweep(i);
            MIXER_CalcChannels();
        }
        return Channels[0] == 12345;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
