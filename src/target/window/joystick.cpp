// The USB joystick of the window target (not yet presented to the desktop).
#include "target/common/emu/emu.h"

void EMU_HidEnable(int) {}
void EMU_HidReport(const s8*, int) {}
