// Cost of the VAVI timer callback: a bound 12-channel link with fixed ID, with
// and without its telemetry path, running on the headless virtual clock.
//
//   vavi_bench                   Google Benchmark timing of one 2400 us packet
//                                slot (its 2 or 3 callbacks plus the slot's idle
//                                1 ms ticks) next to the same ticks without a
//                                protocol; the difference is the callbacks' cost;
//                                and one plain-link callback with its tick, next
//                                to the bare tick
//   vavi_bench --slots N [telemetry]
//                                runs exactly N packet slots and exits, for
//       valgrind --tool=callgrind --toggle-collect='*vavi_*cb*' vavi_bench --slots 1000
//   (instructions per callback = the collected total / the callbacks' call count)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/sim/sim.h"

namespace {

// One packet slot: 2400 us, which the emulated clock counts as milliseconds.
const u32 SLOT_MS = 2400;
const u32 PLAIN_STEP_MS = 1200;

void start(bool protocol, bool telemetry)
{
    PROTOCOL_DeInit();
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    Transmitter.txid = 0x5555;   // a nonzero manufacturer ID: packets are scrambled
    Model.protocol = protocol ? PROTOCOL_VAVI : PROTOCOL_NONE;
    Model.num_channels = 12;
    Model.fixed_id = 0x123456;
    Model.tx_power = TXPOWER_10mW;
    Model.proto_opts[PROTOOPTS_TELEMETRY] = telemetry ? 0 : 1;
    for (int i = 0; i < 12; i++) {
        Channels[i] = (i - 6) * 1700;
        Model.limits[i].flags = CH_FAILSAFE_EN;
    }
    CLOCK_Init();
    PROTOCOL_Init(1);
    SIM_RunMs(SLOT_MS);
}

void BM_Slot(benchmark::State& state)
{
    start(state.range(0) != 0, state.range(1) != 0);
    for (auto _ : state)
        SIM_RunMs(SLOT_MS);
    PROTOCOL_DeInit();
}
// (protocol, telemetry): idle ticks, plain link, telemetry link.
BENCHMARK(BM_Slot)->Args({0, 0})->Args({1, 0})->Args({1, 1});

// One callback of the plain link on its own: its steps are 1200 apart, so the
// clock jumps to the millisecond before each and one tick runs it. Without a
// protocol the same loop measures the bare tick.
void BM_PlainStep(benchmark::State& state)
{
    start(state.range(0) != 0, false);
    for (auto _ : state) {
        SIM_SkipMs(PLAIN_STEP_MS - 1);
        SIM_RunMs(1);
    }
    PROTOCOL_DeInit();
}
BENCHMARK(BM_PlainStep)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "--slots") == 0) {
        start(true, argc > 3 && strcmp(argv[3], "telemetry") == 0);
        long slots = atol(argv[2]);
        for (long i = 0; i < slots; i++)
            SIM_RunMs(SLOT_MS);
        PROTOCOL_DeInit();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
