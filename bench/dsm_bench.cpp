// Cost of the DSM timer callback on the headless virtual clock: the bind
// states, a 12-channel DSMX link's data states, and the same link with its
// telemetry window answered by a GPS position packet on every window; the chip
// completes each transmission at its first poll.
//
//   dsm_bench                    Google Benchmark timing of one 22 ms frame
//                                (its 8 or 10 callbacks plus the frame's idle
//                                1 ms ticks) next to the same ticks without a
//                                protocol; the difference is the callbacks' cost;
//                                and each callback of a frame with its one tick,
//                                next to as many bare ticks
//   dsm_bench --frames N [telemetry]
//   dsm_bench --binds N          runs exactly N frames, or N bind sequences (a
//                                bind packet and its status check), and exits, for
//       valgrind --tool=callgrind --toggle-collect='*dsm2_cb*' dsm_bench --frames 1000
//   (instructions per callback = the collected total / the callbacks' call count)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "target/common/emu/emu.h"
#include "target/sim/sim.h"
#include "transmitter.h"

namespace {

// One frame: 22000 us, which the emulated clock counts as milliseconds.
const u32 FRAME_MS = 22000;
const u32 START_MS = 20000;   // channel selection and the first packet
const u32 BIND_MS = 10000 + 8500;
const long RESTART_FRAMES = 50000;   // 1.1e9 ms

// A chip that completes every transmission at the first poll and, with
// telemetry on, answers every receive window with a GPS position packet, the
// type with the most decoding.
const u8 gps_packet[CYRF_PACKET_LEN] = {0x16, 0, 0x34, 0x12, 0x34, 0x12, 0x08, 0x47,
                                        0x00, 0x50, 0x30, 0x22, 0x15, 0x27, 0, 0x05};
u8 chip(int module, int index, u8 first, u8 sent)
{
    if (index == 0 || (first & 0x80))
        return 0;
    switch (first) {
    case CYRF_04_TX_IRQ_STATUS: return 0x02;
    case CYRF_07_RX_IRQ_STATUS: return Model.proto_opts[PROTOOPTS_TELEMETRY] ? 0x02 : 0;
    case CYRF_09_RX_COUNT: return CYRF_PACKET_LEN;
    case CYRF_21_RX_BUFFER: return index - 1 < CYRF_PACKET_LEN ? gps_packet[index - 1] : 0;
    default: return 0;
    }
}

void start(bool protocol, bool telemetry)
{
    PROTOCOL_DeInit();
    EMU_SetSpiReply(protocol ? chip : nullptr);
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    Model.protocol = protocol ? PROTOCOL_DSMX : PROTOCOL_NONE;
    Model.num_channels = 12;
    Model.tx_power = TXPOWER_10mW;
    Model.proto_opts[PROTOOPTS_TELEMETRY] = telemetry ? 1 : 0;
    for (int i = 0; i < 12; i++) {
        Channels[i] = (i - 6) * 1700;
        Model.limits[i].flags = CH_FAILSAFE_EN;
    }
    CLOCK_Init();
    PROTOCOL_Init(1);
    SIM_RunMs(START_MS);
}

void BM_Frame(benchmark::State& state)
{
    start(state.range(0) != 0, state.range(1) != 0);
    for (auto _ : state)
        SIM_RunMs(FRAME_MS);
    PROTOCOL_DeInit();
    EMU_SetSpiReply(nullptr);
}
// (protocol, telemetry): idle ticks, data states, data and telemetry states.
BENCHMARK(BM_Frame)->Args({0, 0})->Args({1, 0})->Args({1, 1});

// Every callback of a frame on its own: the clock jumps to the millisecond
// before each callback is due and one tick runs it, so an iteration is the
// frame's callbacks with one tick each. Without a protocol the same loop
// measures the bare ticks.
const u32 data_steps[] = {1550, 2460, 1550, 5440, 1550, 2460, 1550, 5440};
const u32 telemetry_steps[] = {1550, 2460, 1550, 4840, 600, 1550, 2460, 1550, 4840, 600};
void BM_Callbacks(benchmark::State& state)
{
    bool telemetry = state.range(1) != 0;
    start(state.range(0) != 0, telemetry);
    const u32* steps = telemetry ? telemetry_steps : data_steps;
    int n = telemetry ? NUM_ELEMS(telemetry_steps) : NUM_ELEMS(data_steps);
    long frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            SIM_SkipMs(steps[i] - 1);
            SIM_RunMs(1);
        }
        // The headless clock stops ticking 2^31 ms after its first tick:
        // start over long before.
        if (++frames == RESTART_FRAMES) {
            state.PauseTiming();
            start(state.range(0) != 0, telemetry);
            frames = 0;
            state.ResumeTiming();
        }
    }
    state.counters["per_callback_ns"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    PROTOCOL_DeInit();
    EMU_SetSpiReply(nullptr);
}
BENCHMARK(BM_Callbacks)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "--frames") == 0) {
        start(true, argc > 3 && strcmp(argv[3], "telemetry") == 0);
        long frames = atol(argv[2]);
        for (long i = 0; i < frames; i++)
            SIM_RunMs(FRAME_MS);
        PROTOCOL_DeInit();
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "--binds") == 0) {
        start(true, false);
        long binds = atol(argv[2]);
        for (long i = 0; i < binds; i++) {
            PROTOCOL_Bind();
            SIM_RunMs(BIND_MS);
        }
        PROTOCOL_DeInit();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
