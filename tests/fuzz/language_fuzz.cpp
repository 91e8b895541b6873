// Fuzz target of language files: the input is language/lang_de.txt (the one
// language file), loaded, asked for translations of a few texts and used to
// draw the main page.
#include "config/language.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("language/lang_de.txt", data, size);
    CONFIG_ReadLang(1);
    static const char* const texts[] = {"Model", "Save", "", "Channel %d"};
    for (const char* t : texts)
        (void)_tr(t);
    FUZZ_ShowMainPage();
    CONFIG_ReadLang(0);
    return 0;
}
