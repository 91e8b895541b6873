// Fuzz target of the display theme: the input is media/config.ini, read into
// the Display record and used to draw the main page.
#include "config/display.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("media/config.ini", data, size);
    CONFIG_ReadDisplay();
    FUZZ_ShowMainPage();
    return 0;
}
