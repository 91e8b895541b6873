// Stand-in until the GUI framework lands.
#include "gui/gui.h"

void GUI_HandleButtons(u8) {}
void GUI_DrawScreen() {}
void GUI_RefreshScreen() {}
void GUI_HandleInput(int, int) {}
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8* changed)
{
    s32 old = value;
    if (dir > 0 && value < max)
        value += (s32)(dir > 1 ? longstep : shortstep);
    else if (dir < 0 && value > min)
        value -= (s32)(dir < -1 ? longstep : shortstep);
    if (value > max)
        value = max;
    if (value < min)
        value = min;
    if (changed)
        *changed = value != old;
    return value;
}
