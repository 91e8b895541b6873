// The headless simulator: a virtual millisecond clock that runs the emulated
// interrupt between main-loop steps, and the script that drives it.
#pragma once

#include "common.h"

// Runs `ms` virtual milliseconds, one interrupt tick each.
void SIM_RunMs(u32 ms);
// Reads the script the simulator follows from the main loop's idle steps.
void SIM_SetScript(const char* path);
// Lit state of one display pixel.
int SIM_Pixel(int x, int y);
