// The debug log: a ring of the last lines printed on the console, filled by
// the console printer and read by the debug-log page.
#pragma once

#include "common.h"

#define DEBUGLOG_SIZE 200
#define DEBUGLOG_LINES 20
// A line-start entry that names no line.
#define DEBUGLOG_NO_LINE 255

static_assert(DEBUGLOG_SIZE <= DEBUGLOG_NO_LINE, "line starts are byte offsets with 255 spare");

// Stores one console character; a newline ends a line. Safe from the tick
// handler: no lock, no allocation.
void DEBUGLOG_Putc(char c);
// Stores a text and ends the line after it.
void DEBUGLOG_AddStr(const char* str);

// Offsets of the starts of the newest DEBUGLOG_LINES lines, newest first;
// DEBUGLOG_NO_LINE where there is none.
void DEBUGLOG_FindLineEnds(u8* line_pos);
// Copies the line starting at offset `start` (up to its line end or the newest
// character) into `buf`, at most len - 1 characters, terminated.
void DEBUGLOG_GetLine(u8 start, char* buf, unsigned len);
// 1 if a character was stored since the last call.
int DEBUGLOG_TakeChanged();
