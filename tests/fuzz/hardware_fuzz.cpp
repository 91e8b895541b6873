// Fuzz target of the hardware file: the input is hardware.ini, read into the
// Transmitter record.
#include "config/hardware_ini.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("hardware.ini", data, size);
    CONFIG_LoadHardware();
    return 0;
}
