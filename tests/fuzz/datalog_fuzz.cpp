// Fuzz target of the data logger: the input is datalog.bin, opened as at
// start-up and then logged into with every source chosen. The file must
// never grow past the length it had.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datalog.h"
#include "fuzz_input.h"
#include "inputs.h"
#include "mixer.h"
#include "model.h"
#include "target/sim/sim.h"

static long file_size(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 ? (long)st.st_size : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("datalog.bin", data, size);
    memset(Model.datalog.source, 0xFF, sizeof(Model.datalog.source));
    Model.datalog.enable = INP_HOLD1;
    Model.datalog.rate = DLOG_RATE_1SEC;
    MIXER_GetInputs()[INP_HOLD1] = CHAN_MAX_VALUE;
    DATALOG_Init();
    for (int i = 0; i < 30; i++) {
        SIM_SkipMs(1000);
        DATALOG_Update();
    }
    if (file_size("datalog.bin") != (long)size || DATALOG_Remaining() < 0) {
        fprintf(stderr, "datalog.bin grew from %zu to %ld bytes\n", size, file_size("datalog.bin"));
        abort();
    }
    return 0;
}
