// What the parts of the window target share: its command-line settings and
// the tick's own figures.
#pragma once

#include <poll.h>

#include "common.h"

// Set by -t: the tick handler and the key handler print trace lines.
extern volatile bool WINDOW_trace;

// Stops the 1 ms tick for good; no handler runs once this returns.
void EMU_StopTick();
// The main loop's idle wait: polls `fd` for at most `timeout_ms` unless one of
// the `wake` bits of `flags` is set; a tick that sets one ends the wait. While
// it waits, ticks with nothing due are skipped; after it they come every
// millisecond again. The poll's result.
int EMU_IdlePoll(struct pollfd* fd, int timeout_ms, volatile u8* flags, u8 wake);
// Ticks that came so late that they merged with the next one.
u32 EMU_TickOverruns();
