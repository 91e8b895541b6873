// The interface between the emulator's shared hardware layer and its two front
// ends: the FLTK window with a real 1 ms tick, and the headless simulator with
// a virtual clock.
#pragma once

#include "common.h"

// The emulated interrupt: run once per 1 ms tick with the main thread stopped.
void ALARMhandler();

// Milliseconds from `now` until the emulated interrupt has a slot due (0 when
// one is due now), at most `limit`.
u32 EMU_MsToDue(u32 now, u32 limit);

// Front-end services.
u32 EMU_NowMs();           // the millisecond clock
int EMU_StartTick();       // starts the 1 ms tick (first after 100 ms); 0 on failure
void EMU_PumpEvents();     // handles pending window events
void EMU_DisplayChanged(); // the display image changed: redraw it

// Radio bus traffic, seen by the front end: a chip-select window opens, one
// byte is sent, the window closes. Reached from the tick handler.
void EMU_SpiSelect(int module);
void EMU_SpiByte(u8 byte);
void EMU_SpiDeselect(int module);
// Test double of the chips: `reply` answers each byte the bus clocks in, given
// the module, the byte's position in its chip-select window, the window's first
// byte (the address) and the byte sent. Null: the bus echoes what it sends and
// 3-wire reads give 0.
typedef u8 (*EMU_SpiReplyFn)(int module, int index, u8 first, u8 sent);
void EMU_SetSpiReply(EMU_SpiReplyFn reply);
// Fault injection for tests: the chip of `module` (0 CYRF6936, 1 A7105,
// 2 CC2500) stops answering its reset while `missing` is nonzero.
void EMU_SetChipMissing(int module, int missing);

// The display image as a picture file: PNG with lit pixels yellow, or plain
// PBM (P1, one text row per display row, 1 = lit). 1 on success.
int EMU_SavePng(const char* path);
int EMU_SavePbm(const char* path);

// The text a panel field shows for `value` (10000 = 100 %): "%6.2f%%".
void EMU_PanelText(char* buf, int size, s32 value);

// The supply voltage PWR_ReadVoltage reports, in mV (5100 at start).
void EMU_SetVoltage(unsigned mv);
