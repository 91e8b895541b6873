// The battery watcher: voltage announcements below the warning level, and the
// one-time save and write protection below the critical level.
#pragma once

#include "common.h"

#define BATTERY_WARNING 0x02    // below the warning level
#define BATTERY_CRITICAL 0x01   // below the critical level: settings saved, flash protected

// Runs the watcher (every 100 ms) and returns its state bits.
u8 BATTERY_Check();
