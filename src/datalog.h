// The flight data logger: the numbering of loggable sources in the model's
// datalog bit map, their names and the sampling-rate names.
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

void DATALOG_Init();
void DATALOG_Update();
// The name of loggable source idx (buffer of at least 20 characters).
const char* DATALOG_Source(char* str, int idx);
// The name of a sampling rate; empty for other indexes.
const char* DATALOG_RateString(int idx);
