// The texts of the window's panel fields: a value on the scale where 10000 is
// 100 %, as a percentage with two decimals right-aligned in six characters.
#include <cstdio>

#include "target/common/emu/emu.h"

void EMU_PanelText(char* buf, int size, s32 value)
{
    snprintf(buf, size, "%6.2f%%", value / 100.0);
}
