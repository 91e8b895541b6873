// Cost of the FrSky timer callbacks on the headless virtual clock: FrSky X
// (a 16-channel FCC link whose receive windows decode the recorded telemetry
// frames), FrSky two-way (8 channels, recorded hub telemetry) and FrSky V8.
//
//   frsky_bench                  Google Benchmark timing of one frame of each
//                                protocol (its callbacks plus the frame's idle
//                                1 ms ticks) next to the same ticks without a
//                                protocol; the difference is the callbacks' cost
//   frsky_bench --frames N x|2way|v8
//                                runs exactly N frames of one protocol and
//                                exits, for callgrind, one profile dump per
//                                callback and so per state, for example
//       valgrind --tool=callgrind --toggle-collect='frskyx_cb()' --dump-after='frskyx_cb()' frsky_bench --frames 19 x
//   (the dumps follow the states in order: FrSky X DATA1 (packet out), DATA2,
//   DATA3, DATA4 (frame check and decoding; 19 frames are one round of the
//   recorded telemetry); two-way (frsky2way_cb) DATA1 (telemetry parse and a
//   packet), DATA2, DATA3 (packets), DATA4, DATA5 (receive window); V8
//   (frsky_cb) five data packets, the fifth also setting the power)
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

enum Which { NONE = 0, FRSKYX, FRSKY2WAY, FRSKYV8 };
// Frame lengths and the time to the first full frame, in the emulated
// clock's milliseconds (the protocols' microseconds).
const u32 FRAME_MS[] = {90, 90, 360, 5 * 9006};
const u32 START_MS[] = {100, 100, 370, 10000};

void start(int which)
{
    static const enum Protocols protocol[] = {PROTOCOL_NONE, PROTOCOL_FRSKYX, PROTOCOL_FRSKY2WAY,
                                              PROTOCOL_FRSKY1WAY};
    PROTOCOL_DeInit();
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
    Model.protocol = protocol[which];
    Model.num_channels = which == FRSKYX ? 16 : 8;
    Model.fixed_id = 0x123456;
    Model.tx_power = TXPOWER_10mW;
    Model.proto_opts[1] = 100;   // FrSky X AD2GAIN
    for (int i = 0; i < 16; i++) {
        Channels[i] = (i - 8) * 1200;
        Model.limits[i].flags = CH_FAILSAFE_EN;
    }
    CLOCK_Init();
    PROTOCOL_Init(1);
    SIM_RunMs(START_MS[which]);
}

void BM_Frame(benchmark::State& state)
{
    int which = (int)state.range(0);
    int frame_of = (int)state.range(1);
    start(which);
    for (auto _ : state)
        SIM_RunMs(FRAME_MS[frame_of]);
    PROTOCOL_DeInit();
}
// (protocol, frame length of): idle ticks and each protocol's frame.
BENCHMARK(BM_Frame)
    ->Args({NONE, FRSKYX})->Args({FRSKYX, FRSKYX})
    ->Args({NONE, FRSKY2WAY})->Args({FRSKY2WAY, FRSKY2WAY})
    ->Args({NONE, FRSKYV8})->Args({FRSKYV8, FRSKYV8});

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "--frames") == 0) {
        int which = strcmp(argv[3], "x") == 0 ? FRSKYX : strcmp(argv[3], "2way") == 0 ? FRSKY2WAY
                    : strcmp(argv[3], "v8") == 0                                       ? FRSKYV8
                                                                                       : NONE;
        if (which == NONE)
            return 2;
        start(which);
        long frames = atol(argv[2]);
        for (long i = 0; i < frames; i++)
            SIM_RunMs(FRAME_MS[which]);
        PROTOCOL_DeInit();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
