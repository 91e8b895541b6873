// Cost of the Bayang and SymaX timer callbacks: bound links in their data
// phase on the headless virtual clock, Bayang with and without telemetry.
//
//   nrf24l01_bench               Google Benchmark timing of 10 ms of each link
//                                (its callbacks plus the 1 ms ticks) next to the
//                                same ticks without a protocol
//   nrf24l01_bench --run MS bayang|bayang-telemetry|symax
//                                runs one link for MS virtual ms after its bind
//                                and exits, for
//       valgrind --tool=callgrind --toggle-collect='*bay_callback*' nrf24l01_bench --run 100000 bayang
//       valgrind --tool=callgrind --toggle-collect='*symax_callback*' nrf24l01_bench --run 100000 symax
//   (instructions per callback = the collected total / the callback's call count)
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

const u32 BIND_MS = 40000;
const u32 STEP_MS = 10;

enum Link { NONE, BAYANG, BAYANG_TELEMETRY, SYMAX };

void start(Link link)
{
    PROTOCOL_DeInit();
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
    Model.protocol = link == NONE ? PROTOCOL_NONE : link == SYMAX ? PROTOCOL_SymaX : PROTOCOL_BAYANG;
    Model.num_channels = 12;
    Model.fixed_id = 0x123456;
    Model.tx_power = TXPOWER_10mW;
    Model.proto_opts[PROTOOPTS_TELEMETRY] = link == BAYANG_TELEMETRY;
    for (int i = 0; i < 12; i++)
        Channels[i] = (i - 6) * 1700;
    CLOCK_Init();
    PROTOCOL_Init(1);
    SIM_RunMs(BIND_MS);
}

void BM_Link(benchmark::State& state)
{
    start((Link)state.range(0));
    for (auto _ : state)
        SIM_RunMs(STEP_MS);
    PROTOCOL_DeInit();
}
BENCHMARK(BM_Link)->Arg(NONE)->Arg(BAYANG)->Arg(BAYANG_TELEMETRY)->Arg(SYMAX);

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "--run") == 0) {
        Link link = strcmp(argv[3], "symax") == 0              ? SYMAX
                    : strcmp(argv[3], "bayang-telemetry") == 0 ? BAYANG_TELEMETRY
                                                               : BAYANG;
        start(link);
        SIM_RunMs((u32)atol(argv[2]));
        PROTOCOL_DeInit();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
