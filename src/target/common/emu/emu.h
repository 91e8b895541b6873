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
// The transmitter's other outputs, seen by the front end from the tick handler:
// `count` values sent on `port` ("PPM" pulse widths, "UART" bytes, "UART-SET"
// settings), decimal or as two hex digits each. The headless target records
// them as bus-record lines "MS PORT v1 v2 ...".
void EMU_PortOutput(const char* port, const u32* values, int count, int hex);
// The USB joystick: enabled and disabled from the main loop; each report
// (8 signed axes and a byte of buttons) from the tick handler.
void EMU_HidEnable(int on);
void EMU_HidReport(const s8* report, int size);
// Feeds one received byte to the serial port's receive handler, as the port
// would with status 0x20 (byte received). 0 without a handler.
int EMU_UartReceive(u8 byte);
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
