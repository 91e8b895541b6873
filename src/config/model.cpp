// Stand-in until model files land.
#include "config/model.h"

u8 CONFIG_GetCurrentModel() { return 1; }
u8 CONFIG_ReadModel(u8) { return 1; }
u8 CONFIG_SaveModelIfNeeded() { return 0; }
