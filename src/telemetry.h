// The telemetry store that every protocol fills, the names, limits and display
// formats of its values, and the telemetry alarms checked every 100 ms.
#pragma once

#include "common.h"

// Telemetry types, as PROTOCMD_TELEMETRYTYPE reports them.
enum {
    TELEM_FRSKY = 0,
    TELEM_VAVI = 1,
    TELEM_DSM = 2,
};

enum {
    TELEM_VAVI_VOLT1 = 1,
    TELEM_VAVI_VOLT2,
    TELEM_VAVI_VOLT3,
    TELEM_VAVI_TEMP1,
    TELEM_VAVI_TEMP2,
    TELEM_VAVI_TEMP3,
    TELEM_VAVI_TEMP4,
    TELEM_VAVI_RPM1,
    TELEM_VAVI_RPM2,
    TELEM_VAVI_LAST,
};
// A VAVI temperature byte with this value comes from no sensor.
#define VAVI_NO_SENSOR 255

enum {
    TELEM_DSM_FLOG_FADESA = 1,
    TELEM_DSM_FLOG_FADESB,
    TELEM_DSM_FLOG_FADESL,
    TELEM_DSM_FLOG_FADESR,
    TELEM_DSM_FLOG_FRAMELOSS,
    TELEM_DSM_FLOG_HOLDS,
    TELEM_DSM_FLOG_VOLT1,
    TELEM_DSM_FLOG_VOLT2,
    TELEM_DSM_FLOG_RPM1,
    TELEM_DSM_FLOG_TEMP1,
    TELEM_DSM_AMPS1,
    TELEM_DSM_PBOX_VOLT1,
    TELEM_DSM_PBOX_VOLT2,
    TELEM_DSM_PBOX_CAPACITY1,
    TELEM_DSM_PBOX_CAPACITY2,
    TELEM_DSM_PBOX_ALARMV1,
    TELEM_DSM_PBOX_ALARMV2,
    TELEM_DSM_PBOX_ALARMC1,
    TELEM_DSM_PBOX_ALARMC2,
    TELEM_DSM_AIRSPEED,
    TELEM_DSM_ALTITUDE,
    TELEM_DSM_ALTITUDE_MAX,
    TELEM_DSM_GFORCE_X,
    TELEM_DSM_GFORCE_Y,
    TELEM_DSM_GFORCE_Z,
    TELEM_DSM_GFORCE_XMAX,
    TELEM_DSM_GFORCE_YMAX,
    TELEM_DSM_GFORCE_ZMAX,
    TELEM_DSM_GFORCE_ZMIN,
    TELEM_DSM_JETCAT_STATUS,
    TELEM_DSM_JETCAT_THROTTLE,
    TELEM_DSM_JETCAT_PACKVOLT,
    TELEM_DSM_JETCAT_PUMPVOLT,
    TELEM_DSM_JETCAT_RPM,
    TELEM_DSM_JETCAT_TEMPEGT,
    TELEM_DSM_JETCAT_OFFCOND,
    TELEM_DSM_RXPCAP_AMPS,
    TELEM_DSM_RXPCAP_CAPACITY,
    TELEM_DSM_RXPCAP_VOLT,
    TELEM_DSM_FPCAP_AMPS,
    TELEM_DSM_FPCAP_CAPACITY,
    TELEM_DSM_FPCAP_TEMP,
    TELEM_DSM_VARIO_ALTITUDE,
    TELEM_DSM_VARIO_CLIMBRATE1,
    TELEM_DSM_VARIO_CLIMBRATE2,
    TELEM_DSM_VARIO_CLIMBRATE3,
    TELEM_DSM_VARIO_CLIMBRATE4,
    TELEM_DSM_VARIO_CLIMBRATE5,
    TELEM_DSM_VARIO_CLIMBRATE6,
    TELEM_DSM_ESC_AMPS1,
    TELEM_DSM_ESC_AMPS2,
    TELEM_DSM_ESC_VOLT1,
    TELEM_DSM_ESC_VOLT2,
    TELEM_DSM_ESC_TEMP1,
    TELEM_DSM_ESC_TEMP2,
    TELEM_DSM_ESC_RPM,
    TELEM_DSM_ESC_THROTTLE,
    TELEM_DSM_ESC_OUTPUT,
    TELEM_DSM_LAST,
};

enum {
    TELEM_FRSKY_RSSI = 1,
    TELEM_FRSKY_VOLT1,
    TELEM_FRSKY_VOLT2,
    TELEM_FRSKY_VOLT3,
    TELEM_FRSKY_LQI,
    TELEM_FRSKY_LRSSI,
    TELEM_FRSKY_VOLTA,
    TELEM_FRSKY_TEMP1,
    TELEM_FRSKY_TEMP2,
    TELEM_FRSKY_RPM,
    TELEM_FRSKY_MIN_CELL,
    TELEM_FRSKY_ALL_CELL,
    TELEM_FRSKY_CELL1,
    TELEM_FRSKY_CELL2,
    TELEM_FRSKY_CELL3,
    TELEM_FRSKY_CELL4,
    TELEM_FRSKY_CELL5,
    TELEM_FRSKY_CELL6,
    TELEM_FRSKY_FUEL,
    TELEM_FRSKY_CURRENT,
    TELEM_FRSKY_ALTITUDE,
    TELEM_FRSKY_VARIO,
    TELEM_FRSKY_DISCHARGE,
    TELEM_FRSKY_LAST,
};

// GPS values, common to every type; they read the gps record.
enum {
    TELEM_GPS_LAT = 59,
    TELEM_GPS_LONG,
    TELEM_GPS_ALT,
    TELEM_GPS_SPEED,
    TELEM_GPS_TIME,
    TELEM_GPS_SATCOUNT,
    TELEM_GPS_HEADING,
};

#define TELEM_NUM_VALUES 59
#define TELEM_UPDATED_WORDS 3
// TELEMETRY_IsUpdated: any value at all.
#define TELEM_ANY_VALUE 255
static_assert(TELEM_DSM_LAST == TELEM_NUM_VALUES, "the value array holds every DSM id");
static_assert(TELEM_GPS_HEADING < TELEM_UPDATED_WORDS * 32, "every id has an updated bit");

// Transmitter.telem display units.
#define TELEMUNIT_FEET 0x40
#define TELEMUNIT_FAREN 0x80

// The unit of the gps coordinates: milli-arcseconds per degree and per minute.
#define GPS_MAS_PER_DEGREE 3600000u
#define GPS_MAS_PER_MINUTE 60000u

struct gps {
    s32 latitude;    // milli-arcseconds, north positive
    s32 longitude;   // milli-arcseconds, east positive
    s32 altitude;    // millimetres
    u32 velocity;    // millimetres per second
    u32 time;        // year-2000:6 month:4 day:5 hour:5 minute:6 second:6
    u16 heading;     // tenths of a degree
    u8 satcount;
};

struct Telemetry {
    struct gps gps;
    s32 value[TELEM_NUM_VALUES];
    u16 capabilities;   // low two bits: the type (0 VAVI, 1 DSM, 2 FrSky)
    volatile u32 updated[TELEM_UPDATED_WORDS];
};

extern struct Telemetry Telemetry;

void TELEMETRY_SetType(int type);
int TELEMETRY_Type();
void TELEMETRY_SetUpdated(int id);
int TELEMETRY_IsUpdated(int id);
s32 _TELEMETRY_GetValue(struct Telemetry* t, int id);
s32 TELEMETRY_GetValue(int id);
const char* TELEMETRY_GetValueStrByValue(char* str, int id, s32 value);
const char* TELEMETRY_GetValueStr(char* str, int id);
const char* TELEMETRY_Name(char* str, int id);
const char* TELEMETRY_ShortName(char* str, int id);
s32 TELEMETRY_GetMaxValue(int id);
s32 TELEMETRY_GetMinValue(int id);
int TELEMETRY_GetNumTelemSrc();
// The spoken form of value `id` for an alarm: the value to say, its unit
// (enum VoiceUnit) and decimals.
s32 TELEMETRY_VoiceValue(int id, s32 value, u8* unit, u8* prec);

// The periodic alarm check; returns the alarm whose sound it started, or -1.
int TELEMETRY_Alarm();
void TELEMETRY_ResetAlarm(int i);
void TELEMETRY_MuteAlarm();
int TELEMETRY_HasAlarm(int id);
