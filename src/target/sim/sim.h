// The headless simulator: a virtual millisecond clock that runs the emulated
// interrupt between main-loop steps, the display in memory, the radio bus
// recorder, the buzzer on virtual time, and the script that drives it all.
#pragma once

#include "common.h"

// Runs `ms` virtual milliseconds, one interrupt tick each.
void SIM_RunMs(u32 ms);
// Moves the clock on by `ms` without ticks, as when the host held the whole
// process up: the slots then catch up one step per tick.
void SIM_SkipMs(u32 ms);
// Lit state of one display pixel; 0 outside the display.
int SIM_Pixel(int x, int y);

// Radio bus record: one line per chip-select window, "MS MODULE b0 b1 ...",
// and one per output of the PPM port, the serial port and the USB joystick
// ("MS PPM low w1 w2 ... frame", "MS UART b0 b1 ...", "MS USBHID b0 ... b8";
// serial settings as "MS UART-RATE bps", "MS UART-FORMAT bits parity stop",
// "MS UART-DUPLEX d"), appended to `path` until SIM_SpiOff. 1 on success.
int SIM_SpiOn(const char* path);
// Ends the record; 0 when a write of it failed (the reason in errno).
int SIM_SpiOff();
// 1 once a write of the record has failed; errno then holds the reason.
int SIM_SpiFailed();

// The buzzer: 1 while a tune plays; the tone last set.
int SIM_SoundPlaying();
unsigned SIM_SoundFrequency();
unsigned SIM_SoundVolume();

// The script, run from the main loop's idle steps (script.cpp).
// Runs the commands that are due; 1 if one of them moved a control, so the
// main loop gets a pass at the next tick.
int SCRIPT_RunDue();
// 1 when a command waits for the current virtual millisecond.
int SCRIPT_Due();
// Runs the commands that come before the first pause, as controls held while
// the window opens.
void SCRIPT_WindowBuilt();
// Ends the run with `status`, or with the status of a failed command when an
// output of the script (the bus record) could not be written.
[[noreturn]] void SCRIPT_Exit(int status);
