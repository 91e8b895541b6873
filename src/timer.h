// Model timers: stopwatches, countdowns, their proportional variants and the
// permanent timer, run from their switches every 100 ms with voice or tune
// announcements, and the inactivity alarm.
#pragma once

#include "common.h"

// Text room for TIMER_SetString: "-99:59:59" and more.
#define TIMER_STRING_LEN 16

void TIMER_Init();
void TIMER_Reset(u8 timer);
void TIMER_StartStop(u8 timer);
s32 TIMER_GetValue(u8 timer);
// Sets the value of a permanent timer; no effect on the other types.
void TIMER_SetValue(u8 timer, s32 value);
// "Timer1" .. "Timer4", translated.
const char* TIMER_Name(char* str, u8 timer);
// The time text of `ms`: "-01:05", "01:02:03".
const char* TIMER_SetString(char* str, s32 ms);
void TIMER_Update();
// The inactivity alarm; run by TIMER_Update.
void TIMER_Power();
