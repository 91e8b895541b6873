// Model files: loading, saving and the current model.
#pragma once

#include "common.h"

u8 CONFIG_GetCurrentModel();
u8 CONFIG_ReadModel(u8 model_num);
u8 CONFIG_SaveModelIfNeeded();
