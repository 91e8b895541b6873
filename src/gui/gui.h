// The retained GUI object framework.
#pragma once

#include "common.h"

void GUI_HandleButtons(u8 enable);
void GUI_DrawScreen();
void GUI_RefreshScreen();
// Passes an input movement to the selected source selector.
void GUI_HandleInput(int source, int value);
// The common stepping rule of value selectors.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8* changed);
