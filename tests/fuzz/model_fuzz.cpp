// Fuzz target of the model file: the input is models/model1.ini, loaded as the
// current model, run once through the mixer, shown on the main page and
// written back, as the transmitter does with every model it loads.
#include "config/model_store.h"
#include "fuzz_input.h"
#include "mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("models/model1.ini", data, size);
    CONFIG_ReadModel(1);
    MIXER_CalcChannels();
    FUZZ_ShowMainPage();
    // What was read survives a save and a load.
    CONFIG_WriteModel(2);
    CONFIG_ReadModel(2);
    CONFIG_WriteModel(3);
    FUZZ_ExpectSameFiles("models/model2.ini", "models/model3.ini");
    return 0;
}
