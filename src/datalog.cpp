// Stand-in until the data logger lands: the names of sources and rates.
#include "datalog.h"

#include "config/language.h"
#include "inputs.h"
#include "misc.h"
#include "model.h"
#include "telemetry.h"
#include "timer.h"

// Loggable source idx is mixer source idx - 61 from the inputs on.
static const int DLOG_SOURCE_OFFSET = DLOG_INPUTS - 1;
static const char* const RATE_NAMES[] = {"1 sec", "5 sec", "10 sec", "30 sec", "60 sec"};
static_assert(NUM_ELEMS(RATE_NAMES) == DLOG_RATE_LAST, "one name per rate");
static_assert(DLOG_LAST == DLOG_NUM_SOURCES, "the model's bit map holds every source");
static const char* const GPS_NAMES[] = {"GPS Coords", "GPS Alt.", "GPS Speed", "GPS Time"};
static_assert(NUM_ELEMS(GPS_NAMES) == DLOG_LAST - DLOG_GPSLOC, "one name per GPS value");

void DATALOG_Init() {}
void DATALOG_Update() {}

const char* DATALOG_Source(char* str, int idx)
{
    if (idx < DLOG_TELEMETRY)
        return TIMER_Name(str, (u8)(idx - DLOG_TIMERS));
    if (idx < DLOG_INPUTS)
        return TELEMETRY_Name(str, idx - DLOG_TELEMETRY + 1);
    if (idx < DLOG_GPSLOC)
        return INPUT_SourceName(str, (unsigned)(idx - DLOG_SOURCE_OFFSET));
    if (idx < DLOG_LAST) {
        strlcpy(str, _tr(GPS_NAMES[idx - DLOG_GPSLOC]), SOURCE_NAME_LEN);
        return str;
    }
    str[0] = 0;
    return str;
}

const char* DATALOG_RateString(int idx)
{
    return (unsigned)idx < DLOG_RATE_LAST ? _tr(RATE_NAMES[idx]) : "";
}
