// The calls the firmware core (main loop, inputs, battery, telemetry, protocols,
// layout lines) makes up into the user interface: the page framework and the
// GUI. Core modules include this instead of the page and GUI headers.
#pragma once

#include "common.h"

// ---- Pages -------------------------------------------------------------------
// Main loop, power-off and battery check.
void PAGE_Init();
void PAGE_Event();
void PAGE_Test();

// Page names, as the model file's quick-page lines use them.
const char* PAGE_GetName(int id);
int PAGE_GetNumPages();

// Main-page element names and box-source names, as layout lines use them.
const char* GetElemName(int type);
const char* GetBoxSourceReal(char* str, int src);

// Dialogs opened by the protocol framework and the battery check.
void PAGE_ShowSafetyDialog();
void PAGE_ShowBindingDialog(u8 update);
void PAGE_CloseBindingDialog();
void PAGE_ShowLowBattDialog();
// A save failed: the file it was for, as a warning on the screen.
void PAGE_ShowSaveFailedDialog(const char* path);
void PAGE_ShowModuleDialog(const char** missing);
int PAGE_DialogVisible();
// A telemetry alarm sounded: leave for the main page unless a telemetry page shows.
void PAGE_ShowTelemetryAlarm();

// ---- GUI ---------------------------------------------------------------------
void GUI_DrawScreen();
void GUI_RefreshScreen();
void GUI_HandleButtons(u8 enable);
// An input source moved: a selected source selector may take it.
void GUI_HandleInput(int source, int value);
// The value one step of dir on, kept within min..max: shortstep for |dir| 1,
// longstep beyond; *changed (if given) tells whether it moved.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8* changed);
