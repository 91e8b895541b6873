// What the parts of the window target share: its command-line settings and
// the tick's own figures.
#pragma once

#include "common.h"

// Set by -t: the tick handler and the key handler print trace lines.
extern volatile bool WINDOW_trace;

// Stops the 1 ms tick for good; no handler runs once this returns.
void EMU_StopTick();
// Ticks that came so late that they merged with the next one.
u32 EMU_TickOverruns();
