// The interface between the emulator's shared hardware layer and its two front
// ends: the FLTK window with a real 1 ms tick, and the headless simulator with
// a virtual clock.
#pragma once

#include "common.h"

// The emulated interrupt: run once per 1 ms tick with the main thread stopped.
void ALARMhandler();

// Front-end services.
u32 EMU_NowMs();           // the millisecond clock
void EMU_StartTick();      // starts the 1 ms tick (first after 100 ms)
void EMU_PumpEvents();     // handles pending window events
void EMU_DisplayChanged(); // the display image changed: redraw it
