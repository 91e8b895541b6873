// The backlight dimmer: lowers the backlight after a time without button
// presses and restores it at the next press.
#pragma once

#include "common.h"

enum AutoDimmerState {
    AUTODIMMER_STOP = 0,    // full brightness
    AUTODIMMER_START,       // dimmed
};

void AUTODIMMER_Init();
// A button press: restores the backlight before the press is handled.
void AUTODIMMER_Check();
// Every 100 ms: dims once the time without presses has passed.
void AUTODIMMER_Update();
