// The flight data logger: samples of the model's chosen sources appended to
// the preallocated file datalog.bin at the model's rate while its switch is on.
// The file is a sequence of records: a header (20 bytes: 3, 0x7E, the rate and
// the 17-byte source bit map) names what the data records after it hold; a
// data record is 0xFF and one field per chosen source in ascending order; a
// byte 0 ends the log.
#pragma once

#include "common.h"

// Loggable sources, numbered in the model's datalog bit map.
enum {
    DLOG_TIMERS = 0,
    DLOG_TELEMETRY = 4,
    DLOG_INPUTS = 62,
    DLOG_CHANNELS = 92,
    DLOG_PPM = 118,
    DLOG_GPSLOC = 126,
    DLOG_GPSALT = 127,
    DLOG_GPSSPEED = 128,
    DLOG_GPSTIME = 129,
    DLOG_LAST = 130,
};

#define DLOG_HEADER_SIZE 20
#define DLOG_HEADER_TYPE 3
#define DLOG_HEADER_MARK 0x7E
#define DLOG_DATA_TYPE 0xFF

// Opens datalog.bin and finds where the log ends (start-up).
void DATALOG_Init();
// One sample when it is due (every 100 ms from the main loop).
void DATALOG_Update();
// The selection, rate or switch changed: the next record is a header, after
// a pause of 4 s.
void DATALOG_UpdateState();
// Empties the file (its length stays) and starts a new log.
void DATALOG_Reset();
// Bytes left in the file; 0 without a usable file.
int DATALOG_Remaining();
// Sets or clears source idx in the model's selection.
void DATALOG_ApplyMask(int idx, int set);
// Bytes of data per record for a selection bit map; all sources for null.
int DATALOG_GetSize(const u8* src);
// The name of loggable source idx (buffer of at least 20 characters).
const char* DATALOG_Source(char* str, int idx);
// The name of a sampling rate; empty for other indexes.
const char* DATALOG_RateString(int idx);
