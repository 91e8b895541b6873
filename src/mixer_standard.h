// The simplified standard mixer mode for collective-pitch helicopters: its
// mode names and the hooks that the model loader and the pages call.
#pragma once

#include "common.h"

// "Advanced" for the advanced mode, "Standard" for anything else (translated).
const char* STDMIXER_ModeName(int mode);
// After a model or template load: the preset channel map for the standard mode.
void STDMIXER_Preset();
// Adapts a standard-mode model to its protocol's channel order.
void STDMIXER_SetChannelOrderByProtocol();
// 1 when the model has the shape the standard mixer pages need.
unsigned STDMIXER_ValidateTraditionModel();
// Rewrites the switch-dependent lines after the switches were assigned.
void STDMIXER_SaveSwitches();
