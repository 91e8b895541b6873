// Stand-in until the standard mixer mode lands: its mode names, hooks that do
// nothing, and a shape check that no model passes yet. No state.
#include "mixer_standard.h"

#include "config/language.h"
#include "model.h"

const char* STDMIXER_ModeName(int mode)
{
    return _tr(mode == MIXER_ADVANCED ? "Advanced" : "Standard");
}

void STDMIXER_Preset() {}
void STDMIXER_SetChannelOrderByProtocol() {}
// Before the standard mode's channel map is filled no model has its shape.
unsigned STDMIXER_ValidateTraditionModel() { return 0; }
void STDMIXER_SaveSwitches() {}
