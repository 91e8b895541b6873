// Fuzz target of main-page layouts: the input is layout/fuzz.ini, read over
// the empty model's layout, then written out with the model.
#include "config/model.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("layout/fuzz.ini", data, size);
    CONFIG_ReadModel(0);
    CONFIG_ReadLayout("layout/fuzz.ini");
    CONFIG_WriteModel(2);
    return 0;
}
