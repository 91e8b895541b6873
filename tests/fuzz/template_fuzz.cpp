// Fuzz target of model templates: the input is template/fuzz.ini, applied over
// the empty model, then run through the mixer, shown on the main page and
// written out.
#include "config/model_store.h"
#include "fuzz_input.h"
#include "mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("template/fuzz.ini", data, size);
    CONFIG_ReadModel(0);
    CONFIG_ReadTemplate("fuzz.ini");
    MIXER_CalcChannels();
    FUZZ_ShowMainPage();
    // What was read survives a save and a load; a model left without a name
    // is named after its number when loaded, so it is not compared.
    CONFIG_WriteModel(2);
    if (!Model.name[0])
        return 0;
    CONFIG_ReadModel(2);
    CONFIG_WriteModel(3);
    FUZZ_ExpectSameFiles("models/model2.ini", "models/model3.ini");
    return 0;
}
