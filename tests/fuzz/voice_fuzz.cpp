// Fuzz target of the voice clip table: the input is media/voice.ini.
#include "config/voice.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("media/voice.ini", data, size);
    CONFIG_VoiceParse();
    return 0;
}
