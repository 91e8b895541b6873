// Cost of the AFHDS-2A and Hubsan4 timer callbacks on the headless virtual
// clock: AFHDS-2A bound, 14 channels, in its send and receive slots; Hubsan4
// H301 started without bind, with and without its telemetry slots.
//
//   a7105_bench                  Google Benchmark timing of one frame of each
//                                (3850 us for AFHDS-2A, 10 ms for Hubsan4) with
//                                its idle 1 ms ticks, next to the same ticks
//                                without a protocol
//   a7105_bench --frames N afhds2a|hubsan|hubsan-telemetry
//                                runs exactly N frames and exits, for
//       valgrind --tool=callgrind --toggle-collect='*afhds2a_cb*' a7105_bench --frames 1000 afhds2a
//       valgrind --tool=callgrind --toggle-collect='*hubsan_cb*' a7105_bench --frames 1000 hubsan
//   (instructions per callback = the collected total / the callback's call count)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/sim/sim.h"
#include "transmitter.h"

namespace {

enum Link { NONE_AFHDS2A, AFHDS2A, NONE_HUBSAN, HUBSAN, HUBSAN_TELEMETRY };

const u32 AFHDS2A_FRAME_MS = 3850;
const u32 AFHDS2A_START_MS = 50000;
const u32 HUBSAN_FRAME_MS = 10000;
const u32 HUBSAN_START_MS = 10000;

u32 frame_ms(Link link)
{
    return link <= AFHDS2A ? AFHDS2A_FRAME_MS : HUBSAN_FRAME_MS;
}

void start(Link link)
{
    PROTOCOL_DeInit();
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[A7105].port = 0xBBBBBBBB;
    Model.fixed_id = 0x123456;
    Model.tx_power = TXPOWER_10mW;
    if (link <= AFHDS2A) {
        Model.protocol = link == AFHDS2A ? PROTOCOL_AFHDS2A : PROTOCOL_NONE;
        Model.num_channels = 14;
        Model.proto_opts[1] = 50;   // "Servo Hz"
        Model.proto_opts[2] = 1;    // "LQI output" on channel 5
    } else {
        Model.protocol = link == NONE_HUBSAN ? PROTOCOL_NONE : PROTOCOL_HUBSAN;
        Model.num_channels = 11;
        Model.proto_opts[0] = 1;    // "H301": data at once
        Model.proto_opts[2] = link == HUBSAN_TELEMETRY ? 0 : 1;
    }
    for (int i = 0; i < 14; i++) {
        Channels[i] = (i - 7) * 1500;
        Model.limits[i].flags = CH_FAILSAFE_EN;
    }
    CLOCK_Init();
    PROTOCOL_Init(1);
    SIM_RunMs(link <= AFHDS2A ? AFHDS2A_START_MS : HUBSAN_START_MS);
}

void BM_Frame(benchmark::State& state)
{
    Link link = (Link)state.range(0);
    start(link);
    u32 ms = frame_ms(link);
    for (auto _ : state)
        SIM_RunMs(ms);
    PROTOCOL_DeInit();
}
BENCHMARK(BM_Frame)->Arg(NONE_AFHDS2A)->Arg(AFHDS2A)->Arg(NONE_HUBSAN)->Arg(HUBSAN)->Arg(HUBSAN_TELEMETRY);

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "--frames") == 0) {
        Link link = strcmp(argv[3], "afhds2a") == 0  ? AFHDS2A
                    : strcmp(argv[3], "hubsan") == 0 ? HUBSAN
                                                     : HUBSAN_TELEMETRY;
        start(link);
        long frames = atol(argv[2]);
        for (long i = 0; i < frames; i++)
            SIM_RunMs(frame_ms(link));
        PROTOCOL_DeInit();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
