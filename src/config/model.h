// Model files: loading, saving and the current model.
#pragma once

#include "common.h"
// The record itself (src/model.h; a plain "model.h" would find this file here).
#include "../model.h"

u8 CONFIG_GetCurrentModel();
u8 CONFIG_ReadModel(u8 model_num);
u8 CONFIG_SaveModelIfNeeded();
const char* CONFIG_GetCurrentIcon();
