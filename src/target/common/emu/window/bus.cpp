// The radio bus of the window target: no chips are fitted, so chip selects and
// bytes go nowhere.
#include "target/common/emu/emu.h"

void EMU_SpiSelect(int) {}
void EMU_SpiByte(u8) {}
void EMU_SpiDeselect(int) {}
