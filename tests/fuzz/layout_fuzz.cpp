// Fuzz target of main-page layouts: the input is layout/fuzz.ini, read over
// the empty model's layout, shown on the main page and written out with the
// model.
#include "config/model_store.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("layout/fuzz.ini", data, size);
    CONFIG_ReadModel(0);
    CONFIG_ReadLayout("layout/fuzz.ini");
    FUZZ_ShowMainPage();
    // What was read survives a save and a load; a model left without any
    // element gets the default layout when loaded, so it is not compared.
    CONFIG_WriteModel(2);
    if (!ELEM_USED(&Model.pagecfg2.elem[0]))
        return 0;
    CONFIG_ReadModel(2);
    CONFIG_WriteModel(3);
    FUZZ_ExpectSameFiles("models/model2.ini", "models/model3.ini");
    return 0;
}
