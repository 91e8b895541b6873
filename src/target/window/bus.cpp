// The radio bus and ports of the window target: no chips are fitted, so chip
// selects, bytes, pulse trains and serial bytes go nowhere.
#include "target/common/emu/emu.h"

void EMU_SpiSelect(int) {}
void EMU_SpiByte(u8) {}
void EMU_SpiDeselect(int) {}
// The PPM and serial ports lead nowhere either.
void EMU_PortOutput(const char*, const u32*, int, int) {}
