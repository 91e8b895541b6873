// The telemetry store: the values the active protocol receives, their names,
// limits, units and display formats per telemetry type, and the alarm check
// that compares up to six of them with the model's thresholds every 100 ms.
// Owns the Telemetry record and the alarm state.
#include "telemetry.h"

#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "music.h"
#include "protocol/interface.h"
#include "transmitter.h"
#include "ui.h"

// The updated bits are copied aside and cleared every window, so a value stays
// fresh for 5 to 10 s after it last arrived.
static const u32 FRESH_WINDOW_MS = 5000;
// The least time between two comparisons of the same alarm. One call visits one alarm, so with six
// alarms and a call every 100 ms a slot comes round about every 600 ms and passes this limit; it
// takes effect when calls come faster.
static const u32 ALARM_EVAL_MS = 500;
// Mute offset of an alarm that fires at or below its threshold.
static const s32 MUTE_BELOW_OFFSET = 256;
// VAVI temperatures are stored in degrees Celsius plus 20.
static const s32 VAVI_TEMP_OFFSET = 20;
// Ids up to this one are FrSky's named values; those above are "FrST%d".
static const int FRSKY_LAST_NAMED = TELEM_FRSKY_DISCHARGE;
// JetCat status and off-condition codes above 15 skip six unused codes.
static const s32 JETCAT_GAP_START = 15;
static const s32 JETCAT_GAP = 6;
// Size of the local buffer that receives the translated "Amps" when VoltA's short name is built; a
// longer translation is cut to fit.
static const int NAME_TEXT_LEN = 20;

// How a value is shown.
enum ValueFormat {
    FMT_NUMBER = 0,   // decimals and unit character
    FMT_TEMP,         // degrees Celsius or Fahrenheit
    FMT_ALT,          // metres or feet
    FMT_VAVI_TEMP,    // VAVI's offset temperature
    FMT_DSM_AMPS,     // DSM current sensor counts
    FMT_ONOFF,
    FMT_JETCAT_STATUS,
    FMT_JETCAT_OFF,
};

// Row flags.
enum {
    NUM_SHORT = 0x01,   // short name is stem + number within the group
    NUM_LONG = 0x02,    // long name likewise
    NUMBERED = NUM_SHORT | NUM_LONG,
    SIGNED16 = 0x04,    // stored as an unsigned 16-bit number, read back signed
    VOLTA = 0x08,       // FrSky's VoltA: names built from "Amps"
};

// One group of value ids sharing name stem, format and limits.
struct ValueDesc {
    // Inclusive id range. Within a table the ranges must not overlap, because find_desc takes the
    // first row that contains the id. An id outside all of them has no limits, stem or format.
    u8 first, last;
    u8 base;                  // the number of `first` in a numbered name
    u8 flags;
    // The untranslated English text; stem_text looks it up by content when a name is built, so a
    // changed spelling here needs the same change in translated_stems.
    const char* short_stem;
    const char* long_stem;    // null: as the short name
    // Indexed by id minus `first`, so the string needs at least as many characters as the group
    // has ids.
    const char* letters;      // names "%s%c": one letter per id
    u8 format;
    // Values are whole numbers scaled by this power of ten: 999 with one decimal means 99.9. The
    // limits below use the same scale, so changing the decimals changes what the limits mean.
    u8 decimals;
    // Zero prints no unit. The temperature and altitude formats ignore this field and choose their
    // character from the transmitter's display settings.
    char unit;
    s32 min, max;
    s32 max_step;             // the maximum grows by this per id in the group
    // What an alarm hands to the voice output, independent of the displayed unit and decimals: a
    // temperature is spoken from its Celsius value even when the screen shows Fahrenheit.
    u8 voice_unit, voice_prec;
};

// Ties a type to its row table. Its address also serves as the type's identity:
// _TELEMETRY_GetValue compares the pointer with entries of `types`.
struct TypeDesc {
    const struct ValueDesc* rows;
    u8 num_rows;
    // The last value id of the type, which equals the count since ids start at 1: 9 for VAVI, 58
    // for DSM and 23 for FrSky. GPS ids are not included.
    u8 num_src;
};

// The type code in the low two bits of `capabilities`; bit 0 (DSM) wins over
// bit 1 (FrSky), and neither set is VAVI.
enum CapsCode {
    CAPS_VAVI = 0,
    CAPS_DSM = 1,
    CAPS_FRSKY = 2,
};
// capabilities code per type number (TELEM_FRSKY, TELEM_VAVI, TELEM_DSM).
static const u8 type_caps[] = {CAPS_FRSKY, CAPS_VAVI, CAPS_DSM};
// type_caps is indexed by type number, so renumbering the types without reordering it would store
// the wrong code in `capabilities`.
static_assert(TELEM_FRSKY == 0 && TELEM_VAVI == 1 && TELEM_DSM == 2, "type_caps order");
// Type number per capabilities code.
static const u8 caps_type[] = {TELEM_VAVI, TELEM_DSM, TELEM_FRSKY};

// The nine ids 1 to 9 are covered without a gap. Numbering restarts in each group: id 5 is the
// second temperature, "Temp2" in short and "TelemT2" in long form.
static const struct ValueDesc vavi_values[] = {
    {1, 3, 1, NUMBERED, "Volt", "TelemV", nullptr, FMT_NUMBER, 1, 'V', 2, 999, 0, VOICE_UNIT_VOLT, 1},
    {4, 7, 1, NUMBERED, "Temp", "TelemT", nullptr, FMT_VAVI_TEMP, 0, 0, -20, 220, 0, VOICE_UNIT_TEMP, 0},
    {8, 9, 1, NUMBERED, "RPM", "TelemRPM", nullptr, FMT_NUMBER, 0, 0, 120, 30600, 0, VOICE_UNIT_RPM, 0},
};

// Rows cover ids 1 to 58 in enum order. Neighbouring ids that share a stem still get separate rows
// when their scale or limits differ, as ESC.A1 with two decimals and ESC.A2 with one; `base` then
// keeps the numbering going.
static const struct ValueDesc dsm_values[] = {
    {1, 4, 1, 0, "Fades", nullptr, "ABLR", FMT_NUMBER, 0, 0, 0, 999, 0, VOICE_UNIT_NONE, 0},
    {5, 5, 1, 0, "Loss", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 999, 0, VOICE_UNIT_NONE, 0},
    {6, 6, 1, 0, "Holds", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 999, 0, VOICE_UNIT_NONE, 0},
    {7, 7, 1, NUM_LONG, "RxV", "Volt", nullptr, FMT_NUMBER, 2, 'V', 0, 800, 0, VOICE_UNIT_VOLT, 2},
    {8, 8, 2, NUM_LONG, "Bat", "Volt", nullptr, FMT_NUMBER, 2, 'V', 0, 6000, 0, VOICE_UNIT_VOLT, 2},
    {9, 9, 1, 0, "RPM", nullptr, nullptr, FMT_NUMBER, 0, 0, 200, 65500, 0, VOICE_UNIT_RPM, 0},
    {10, 10, 1, SIGNED16, "Temp", nullptr, nullptr, FMT_TEMP, 0, 0, -40, 538, 0, VOICE_UNIT_TEMP, 1},
    {11, 11, 1, SIGNED16, "Amps", nullptr, nullptr, FMT_DSM_AMPS, 1, 'A', -762, 762, 0, VOICE_UNIT_AMPS, 1},
    {12, 13, 1, NUMBERED, "Pbox.V", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 1000, 0, VOICE_UNIT_VOLT, 2},
    {14, 15, 1, NUMBERED, "Pbox.C", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 32766, 0, VOICE_UNIT_NONE, 0},
    {16, 17, 1, NUMBERED, "PboxAV", nullptr, nullptr, FMT_ONOFF, 0, 0, 0, 1, 0, VOICE_UNIT_NONE, 0},
    {18, 19, 1, NUMBERED, "PboxAC", nullptr, nullptr, FMT_ONOFF, 0, 0, 0, 1, 0, VOICE_UNIT_NONE, 0},
    {20, 20, 1, 0, "AirSpd", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 999, 0, VOICE_UNIT_NONE, 0},
    {21, 21, 1, SIGNED16, "Alt.", nullptr, nullptr, FMT_ALT, 1, 0, 0, 65500, 0, VOICE_UNIT_ALTITUDE, 1},
    {22, 22, 1, SIGNED16, "Alt.max", nullptr, nullptr, FMT_ALT, 1, 0, 0, 65500, 0, VOICE_UNIT_ALTITUDE, 1},
    {23, 25, 1, SIGNED16, "g -> ", nullptr, "XYZ", FMT_NUMBER, 2, 'g', -4000, 4000, 0, VOICE_UNIT_GFORCE, 2},
    {26, 28, 1, SIGNED16, "g max ", nullptr, "XYZ", FMT_NUMBER, 2, 'g', -4000, 4000, 0, VOICE_UNIT_GFORCE, 2},
    {29, 29, 1, SIGNED16, "g min Z", nullptr, nullptr, FMT_NUMBER, 2, 'g', -4000, 4000, 0, VOICE_UNIT_GFORCE, 2},
    {30, 30, 1, 0, "Jc.Stat", nullptr, nullptr, FMT_JETCAT_STATUS, 0, 0, 0, 0, 0, VOICE_UNIT_NONE, 0},
    {31, 31, 1, 0, "Jc.THR", nullptr, nullptr, FMT_NUMBER, 0, '%', 0, 159, 0, VOICE_UNIT_NONE, 0},
    {32, 33, 1, NUMBERED, "Jc.V", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 6000, 0, VOICE_UNIT_VOLT, 2},
    {34, 34, 1, 0, "Jc.RPM", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 999999, 0, VOICE_UNIT_RPM, 0},
    {35, 35, 1, 0, "Jc.Temp", nullptr, nullptr, FMT_TEMP, 0, 0, 0, 999, 0, VOICE_UNIT_TEMP, 0},
    {36, 36, 1, 0, "Jc.Off", nullptr, nullptr, FMT_JETCAT_OFF, 0, 0, 0, 0, 0, VOICE_UNIT_NONE, 0},
    {37, 37, 1, SIGNED16, "RxCap.A", nullptr, nullptr, FMT_NUMBER, 2, 'A', -1800, 1800, 0, VOICE_UNIT_AMPS, 2},
    {38, 38, 1, SIGNED16, "RxCap.C", nullptr, nullptr, FMT_NUMBER, 1, 0, -32766, 32766, 0, VOICE_UNIT_NONE, 0},
    {39, 39, 1, 0, "RxCap.V", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 1260, 0, VOICE_UNIT_VOLT, 2},
    {40, 40, 1, SIGNED16, "BtCap.A", nullptr, nullptr, FMT_NUMBER, 1, 'A', -1400, 1400, 0, VOICE_UNIT_AMPS, 1},
    {41, 41, 1, SIGNED16, "BtCap.C", nullptr, nullptr, FMT_NUMBER, 0, 0, -32766, 32766, 0, VOICE_UNIT_NONE, 0},
    {42, 42, 1, 0, "BtCap.T", nullptr, nullptr, FMT_TEMP, 1, 0, 0, 1500, 0, VOICE_UNIT_NONE, 0},
    {43, 43, 1, SIGNED16, "Var.Alt", nullptr, nullptr, FMT_ALT, 1, 0, 0, 65500, 0, VOICE_UNIT_ALTITUDE, 1},
    {44, 44, 1, NUMBERED | SIGNED16, "Var.CR", nullptr, nullptr, FMT_ALT, 1, 0, 0, 25, 0, VOICE_UNIT_ALTITUDE, 1},
    {45, 49, 2, NUMBERED | SIGNED16, "Var.CR", nullptr, nullptr, FMT_ALT, 1, 0, 0, 50, 50, VOICE_UNIT_ALTITUDE, 1},
    {50, 50, 1, NUMBERED, "ESC.A", nullptr, nullptr, FMT_NUMBER, 2, 'A', 0, 15000, 0, VOICE_UNIT_AMPS, 2},
    {51, 51, 2, NUMBERED, "ESC.A", nullptr, nullptr, FMT_NUMBER, 1, 'A', 0, 254, 0, VOICE_UNIT_AMPS, 1},
    {52, 52, 1, NUMBERED, "ESC.V", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 6000, 0, VOICE_UNIT_VOLT, 2},
    {53, 53, 2, NUMBERED, "ESC.V", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 1270, 0, VOICE_UNIT_VOLT, 2},
    {54, 55, 1, NUMBERED, "ESC.T", nullptr, nullptr, FMT_TEMP, 1, 0, 0, 1500, 0, VOICE_UNIT_TEMP, 1},
    {56, 56, 1, 0, "ESC.RPM", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 655340, 0, VOICE_UNIT_RPM, 0},
    {57, 57, 1, 0, "ESC.THR", nullptr, nullptr, FMT_NUMBER, 1, '%', 0, 1270, 0, VOICE_UNIT_NONE, 0},
    {58, 58, 1, 0, "ESC.PWR", nullptr, nullptr, FMT_NUMBER, 1, '%', 0, 1270, 0, VOICE_UNIT_NONE, 0},
};

// The three voltages have a row each because their maxima differ, and `base` makes them Volt1 to
// Volt3. Ids above 23 have no row here; the name and text functions handle them separately.
static const struct ValueDesc frsky_values[] = {
    {1, 1, 1, 0, "RSSI", "TelemRSSI", nullptr, FMT_NUMBER, 0, 'd', 0, 60000, 0, VOICE_UNIT_NONE, 0},
    {2, 2, 1, NUMBERED, "Volt", "TelemV", nullptr, FMT_NUMBER, 2, 'V', 0, 1326, 0, VOICE_UNIT_VOLT, 2},
    {3, 3, 2, NUMBERED, "Volt", "TelemV", nullptr, FMT_NUMBER, 2, 'V', 0, 8538, 0, VOICE_UNIT_VOLT, 2},
    {4, 4, 3, NUMBERED, "Volt", "TelemV", nullptr, FMT_NUMBER, 2, 'V', 0, 3000, 0, VOICE_UNIT_VOLT, 2},
    {5, 5, 1, 0, "LQI", nullptr, nullptr, FMT_NUMBER, 0, 0, 0, 127, 0, VOICE_UNIT_NONE, 0},
    {6, 6, 1, 0, "LRSSI", nullptr, nullptr, FMT_NUMBER, 0, 'd', -200, -10, 0, VOICE_UNIT_NONE, 0},
    {7, 7, 1, VOLTA, "Volt", "TelemV", nullptr, FMT_NUMBER, 2, 'V', 0, 4800, 0, VOICE_UNIT_VOLT, 2},
    {8, 9, 1, NUMBERED, "Temp", "TelemT", nullptr, FMT_TEMP, 0, 0, -30, 250, 0, VOICE_UNIT_TEMP, 0},
    {10, 10, 1, 0, "RPM", "TelemRPM", nullptr, FMT_NUMBER, 0, 'R', 60, 60000, 0, VOICE_UNIT_RPM, 0},
    {11, 11, 1, 0, "MinCell", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 500, 0, VOICE_UNIT_VOLT, 2},
    {12, 12, 1, 0, "AllCell", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 3000, 0, VOICE_UNIT_VOLT, 2},
    {13, 18, 1, NUMBERED, "C", nullptr, nullptr, FMT_NUMBER, 2, 'V', 0, 500, 0, VOICE_UNIT_VOLT, 2},
    {19, 19, 1, 0, "Fuel", nullptr, nullptr, FMT_NUMBER, 0, '%', 0, 100, 0, VOICE_UNIT_NONE, 0},
    {20, 20, 1, 0, "Amps", nullptr, nullptr, FMT_NUMBER, 1, 'A', 0, 1000, 0, VOICE_UNIT_AMPS, 2},
    {21, 21, 1, 0, "Alt", nullptr, nullptr, FMT_ALT, 2, 0, -50000, 900000, 0, VOICE_UNIT_ALTITUDE, 2},
    {22, 22, 1, 0, "VSI", nullptr, nullptr, FMT_ALT, 2, 0, -500000, 500000, 0, VOICE_UNIT_NONE, 0},
    {23, 23, 1, 0, "DIS", nullptr, nullptr, FMT_NUMBER, 0, 'D', 0, 500000, 0, VOICE_UNIT_NONE, 0},
};

// Indexed by the capabilities code.
static const struct TypeDesc types[] = {
    {vavi_values, NUM_ELEMS(vavi_values), TELEM_VAVI_LAST - 1},
    {dsm_values, NUM_ELEMS(dsm_values), TELEM_DSM_LAST - 1},
    {frsky_values, NUM_ELEMS(frsky_values), TELEM_FRSKY_LAST - 1},
};
// Both arrays are indexed by the same code, so they must grow together.
static_assert(NUM_ELEMS(caps_type) == NUM_ELEMS(types), "one type number per capabilities code");

// Name stems shown through the translation.
static const char* const translated_stems[] = {
    _tr_noop("Fades"), _tr_noop("Loss"), _tr_noop("Holds"), _tr_noop("Volt"), _tr_noop("RPM"), _tr_noop("Temp"), _tr_noop("Amps"), _tr_noop("AirSpd"), _tr_noop("Alt."), _tr_noop("Alt.max"), _tr_noop("RxV"), _tr_noop("Bat"), _tr_noop("None"),
};

// In the order of the GPS ids, since compose_name indexes it with the id minus TELEM_GPS_LAT.
static const char* const gps_names[] = {_tr_noop("Latitude"), _tr_noop("Longitude"), _tr_noop("Altitude"), _tr_noop("Speed"), _tr_noop("Time"), _tr_noop("SatCount"), _tr_noop("Heading")};
static_assert(NUM_ELEMS(gps_names) == TELEM_GPS_HEADING - TELEM_GPS_LAT + 1, "one name per GPS id");

// Position is the status code up to 15; higher codes are first lowered by six in table_text, so
// code 22 reads entry 16, "PRE HEAT 2". The empty entry keeps the later texts in place.
static const char* const jetcat_status[] = {
    "OFF", "WAIT FOR RPM", "IGNITE", "ACCELERATE", "STABILIZE", "LEARN HIGH", "LEARN LOW", "?",
    "SLOW DOWN", "MANUAL", "AUTO OFF", "RUN", "ACCELERATION DELAY", "SPEED REG", "TWO SHAFT REGULATE",
    "PRE HEAT", "PRE HEAT 2", "MAIN F START", "", "KERO FULL ON", "MAX STATE",
};

// Uses the same code shift as the status table. Its longest text takes 33 bytes with the
// terminator, which a buffer passed to the value text functions must be able to hold.
static const char* const jetcat_offcond[] = {
    "NA", "OFF BY RC", "OVER TEMPERATURE", "IGNITION TIMEOUT", "ACCELERATION TIMEOUT",
    "ACCELERATION TOO SLOW", "OVER RPM", "LOW RPM OFF", "LOW BATTERY", "AUTO OFF", "LOW TEMP OFF",
    "HIGH TEMP OFF", "GLOW PLUG DEFECTIVE", "WATCH DOG TIMER", "FAIL SAFE OFF", "MANUAL OFF",
    "POWER BATT FAIL", "TEMP SENSOR FAIL", "FUEL FAIL", "PROP FAIL", "2nd ENGINE FAIL",
    "2nd ENGINE DIFFERENTIAL TOO HIGH", "2nd ENGINE NO COMMUNICATION", "MAX OFF CONDITION",
};

struct Telemetry Telemetry;

// The alarm slot being checked. TELEMETRY_Alarm advances it before use, so the first call after
// start looks at slot 1 and slot 0 comes last in the round.
static u8 k;
// 0: condition not met; 1: met, and sounding once its delay is over; 2: muted while still met. A
// muted alarm goes back to 0 when its condition ends, and can then reach 1 again.
static u8 alarm_state[NUM_TELEM_ALARMS];
// Subtracted from the reading before the comparison. It outlasts the muted state and is cleared by
// TELEMETRY_ResetAlarm, which also runs when the value goes stale.
static s32 mute_value[NUM_TELEM_ALARMS];
static u32 alarm_time[NUM_TELEM_ALARMS];
// The earliest time the alarm may sound, set when its state goes from 0 to 1, so a condition that
// ends before then stays silent.
static u32 limit_th_time[NUM_TELEM_ALARMS];
static u32 last_updated[TELEM_UPDATED_WORDS];
// Shared by all alarms: after one has sounded, the others also wait for the alert interval to
// pass.
static u32 music_time;
// When the updated bits are next moved to last_updated. It starts at zero, so the first check with
// telemetry on moves them at once.
static u32 error_time;

static enum CapsCode caps_code(const struct Telemetry* t);
static const struct TypeDesc* current_type(const struct Telemetry* t);
static const struct ValueDesc* find_desc(int id);
static int is_gps(int id);
static const char* stem_text(const char* stem);
static const char* compose_name(char* str, int id, int long_name);
static void get_value_str(char* str, s32 value, int decimals, char unit);
static void temp_str(char* str, s32 value, int decimals);
static void alt_str(char* str, s32 value, int decimals);
static void gps_str(char* str, int id, s32 value);
static const char* table_text(const char* const* table, int count, s32 code);
static s32 scale10(int decimals);

// Replaces the low two bits and keeps the rest of `capabilities`. The stored code differs from the
// type number: TELEM_DSM, 2, is stored as 1 and TELEM_FRSKY, 0, as 2. An unknown type is stored as
// 0, which reads back as VAVI.
void TELEMETRY_SetType(int type)
{
    u8 caps = type >= 0 && type < (int)NUM_ELEMS(type_caps) ? type_caps[type] : 0;
    Telemetry.capabilities = (u16)((Telemetry.capabilities & ~3) | caps);
}

int TELEMETRY_Type()
{
    return caps_type[caps_code(&Telemetry)];
}

void TELEMETRY_SetUpdated(int id)
{
    // The three words have room for ids 0 to 95, which includes the GPS ids; anything else would
    // write past the array.
    if (id < 0 || id >= TELEM_UPDATED_WORDS * 32)
        return;
    // A plain read and write could restore bits that TELEMETRY_Alarm clears in between, or lose a
    // bit set at the same time. Id 40, for example, is bit 8 of word 1. Relaxed order covers this
    // word alone and orders no other data.
    __atomic_fetch_or(&Telemetry.updated[id / 32], 1u << (id % 32), __ATOMIC_RELAXED);
}

int TELEMETRY_IsUpdated(int id)
{
    // This marker, 255, lies outside the 96 ids with a bit, so it can't be confused with a real
    // one.
    if (id == TELEM_ANY_VALUE) {
        for (int i = 0; i < TELEM_UPDATED_WORDS; i++)
            if (Telemetry.updated[i] || last_updated[i])
                return 1;
        return 0;
    }
    if (id < 0 || id >= TELEM_UPDATED_WORDS * 32)
        return 0;
    // Joins the current window with the previous one. Without the previous bits, every value would
    // look stale right after the words are cleared.
    return ((last_updated[id / 32] | Telemetry.updated[id / 32]) >> (id % 32)) & 1;
}

// Reads from the record passed in and takes the type from that record too, so it also works on a
// copy. It may return a no-data marker, which TELEMETRY_GetValue turns into 0.
s32 _TELEMETRY_GetValue(struct Telemetry* t, int id)
{
    // GPS ids come first because they begin at 59, just past the end of the value array, and would
    // be refused by the range check below.
    switch (id) {
    case TELEM_GPS_LAT: return t->gps.latitude;
    case TELEM_GPS_LONG: return t->gps.longitude;
    case TELEM_GPS_ALT: return t->gps.altitude;
    case TELEM_GPS_SPEED: return (s32)t->gps.velocity;
    case TELEM_GPS_TIME: return (s32)t->gps.time;
    case TELEM_GPS_SATCOUNT: return t->gps.satcount;
    case TELEM_GPS_HEADING: return t->gps.heading;
    default: break;
    }
    if (id <= 0 || id >= TELEM_NUM_VALUES)
        return 0;
    s32 value = t->value[id];
    const struct TypeDesc* type = current_type(t);
    if (type == &types[CAPS_VAVI]) {
        // A missing sensor's 255 becomes 0xFFFF, one of the markers that TELEMETRY_GetValue reads
        // as 0. Passed on unchanged, it would show as 235 degrees once the offset of 20 is
        // removed.
        if (id >= TELEM_VAVI_TEMP1 && id <= TELEM_VAVI_TEMP4)
            return value == VAVI_NO_SENSOR ? 0xFFFF : (s16)value;
        return value;
    }
    if (type == &types[CAPS_DSM]) {
        // A stored 65531 in a SIGNED16 row comes back as -5. Other rows keep the full number, as
        // JetCat's speed, whose maximum of 999999 would not survive a cut to 16 bits.
        for (int i = 0; i < type->num_rows; i++)
            if (id >= type->rows[i].first && id <= type->rows[i].last)
                return (type->rows[i].flags & SIGNED16) ? (s16)value : value;
    }
    return value;
}

s32 TELEMETRY_GetValue(int id)
{
    // The test looks at the low 15 bits, so one comparison catches the markers in their signed,
    // unsigned and 32-bit forms.
    s32 value = _TELEMETRY_GetValue(&Telemetry, id);
    // The protocols' no-data markers (0x7FFF, 0xFFFF, -1, ...) read as 0.
    return (value & 0x7FFF) == 0x7FFF ? 0 : value;
}

// Formats the given number without reading the store's value, so a limit or threshold can be shown
// like a reading. The type and units still come from the global settings. No buffer size is
// passed: the caller must supply enough room. An id without a format leaves an empty string.
const char* TELEMETRY_GetValueStrByValue(char* str, int id, s32 value)
{
    str[0] = 0;
    if (is_gps(id)) {
        gps_str(str, id, value);
        return str;
    }
    const struct ValueDesc* d = find_desc(id);
    if (!d) {
        // FrSky ids 24 to 58 have no row and appear as a plain number with neither decimals nor
        // unit.
        if (TELEMETRY_Type() == TELEM_FRSKY && id > FRSKY_LAST_NAMED && id < TELEM_NUM_VALUES)
            get_value_str(str, value, 0, 0);
        return str;
    }
    switch (d->format) {
    case FMT_TEMP: temp_str(str, value, d->decimals); break;
    case FMT_ALT: alt_str(str, value, d->decimals); break;
    // Zero stays zero, because it is what a missing sensor reads as; subtracting the offset would
    // show -20. A stored 45 gives 25 degrees.
    case FMT_VAVI_TEMP: temp_str(str, value ? value - VAVI_TEMP_OFFSET : 0, 0); break;
    // One count is 1.96791 tenths of an ampere: 100 counts become 196, shown as "19.6A". The
    // 64-bit product is needed because 32 bits overflow from about 10900 counts.
    case FMT_DSM_AMPS: get_value_str(str, (s32)((s64)value * 196791 / 100000), d->decimals, d->unit); break;
    case FMT_ONOFF: strcpy(str, _tr(value ? "On" : "Off")); break;
    case FMT_JETCAT_STATUS: strcpy(str, table_text(jetcat_status, NUM_ELEMS(jetcat_status), value)); break;
    case FMT_JETCAT_OFF: strcpy(str, table_text(jetcat_offcond, NUM_ELEMS(jetcat_offcond), value)); break;
    default: get_value_str(str, value, d->decimals, d->unit); break;
    }
    return str;
}

const char* TELEMETRY_GetValueStr(char* str, int id)
{
    return TELEMETRY_GetValueStrByValue(str, id, TELEMETRY_GetValue(id));
}

const char* TELEMETRY_Name(char* str, int id)
{
    return compose_name(str, id, 1);
}

const char* TELEMETRY_ShortName(char* str, int id)
{
    return compose_name(str, id, 0);
}

// The step matters for the climb rates with ids 45 to 49: id 47 is the third of its group and gets
// 50 + 2 * 50 = 150. GPS values and ids without a row have a maximum of 0.
s32 TELEMETRY_GetMaxValue(int id)
{
    const struct ValueDesc* d = find_desc(id);
    return d ? d->max + (id - d->first) * d->max_step : 0;
}

s32 TELEMETRY_GetMinValue(int id)
{
    const struct ValueDesc* d = find_desc(id);
    return d ? d->min : 0;
}

int TELEMETRY_GetNumTelemSrc()
{
    return current_type(&Telemetry)->num_src;
}

// Expects a value from TELEMETRY_GetValue, before any display conversion, and fills both outputs
// even when the id has no row. A VAVI temperature stored as 45 is spoken as 25.
s32 TELEMETRY_VoiceValue(int id, s32 value, u8* unit, u8* prec)
{
    const struct ValueDesc* d = find_desc(id);
    int vavi = TELEMETRY_Type() == TELEM_VAVI;
    *unit = d ? d->voice_unit : (u8)(vavi ? VOICE_UNIT_TEMP : VOICE_UNIT_NONE);
    *prec = d ? d->voice_prec : 0;
    // Every VAVI value that is no voltage or speed is an offset temperature.
    if (vavi && *unit == VOICE_UNIT_TEMP)
        return value - VAVI_TEMP_OFFSET;
    return value;
}

// A call goes through three stages: age the updated bits, move on to the next alarm and update its
// state, then sound it if it is due. Comparison and sounding have separate timers, so an alarm
// held back by another one's sound stays in state 1 and tries again on its next turn.
int TELEMETRY_Alarm()
{
    // Returns before anything moves, so alarm states, timers and updated bits stay as they were
    // while telemetry is off.
    if (PROTOCOL_GetTelemetryState() == PROTO_TELEM_OFF)
        return -1;
    u32 now = CLOCK_getms();
    if (now >= error_time) {
        error_time = now + FRESH_WINDOW_MS;
        // The protocol callback may set a bit at any moment: take and clear
        // each word in one step so no reception is lost.
        for (int i = 0; i < TELEM_UPDATED_WORDS; i++)
            last_updated[i] = __atomic_exchange_n(&Telemetry.updated[i], 0, __ATOMIC_RELAXED);
    }
    k = (k + 1) % NUM_TELEM_ALARMS;
    int id = Model.telem_alarm[k];
    if (now >= alarm_time[k]) {
        alarm_time[k] = now + ALARM_EVAL_MS;
        // An alarm without a value never fires, however the store's bits look.
        if (!id || !TELEMETRY_IsUpdated(id)) {
            // Drops the mute as well: once the value arrives again, it is compared unshifted and
            // the start delay begins anew.
            TELEMETRY_ResetAlarm(k);
        } else {
            s32 v = TELEMETRY_GetValue(id) - mute_value[k];
            int below = (Model.telem_flags >> k) & 1;
            // The exclusive or turns the test round for a below alarm. With a threshold of 350, an
            // above alarm holds from 351 and a below alarm holds at 350 and lower, so equality
            // counts for the below kind.
            int holds = (v > Model.telem_alarm_val[k]) ^ below;
            if (holds && alarm_state[k] == 0) {
                alarm_state[k] = 1;
                // The threshold time is multiplied into milliseconds and counted from the first
                // check that found the condition met. Later checks in state 1 leave it alone, so
                // the delay isn't pushed back.
                limit_th_time[k] = now + Model.telem_alarm_th[k] * 1000;
            } else if (!holds && alarm_state[k]) {
                alarm_state[k] = 0;
                limit_th_time[k] = 0;
            }
        }
    }
    if (alarm_state[k] != 1 || now < music_time || now < limit_th_time[k])
        return -1;
    music_time = now + Transmitter.telem_alert_interval * 1000;
    if (k > 2 && id <= TELEMETRY_Type() + 9)
        PAGE_ShowTelemetryAlarm();
    u8 unit, prec;
    // Reads the value again without the mute offset, so the spoken number is the actual reading.
    s32 value = TELEMETRY_VoiceValue(id, TELEMETRY_GetValue(id), &unit, &prec);
    // Adding the slot number requires the telemetry alarm sounds to be numbered consecutively, in
    // alarm order.
    MUSIC_PlayValue(MUSIC_GetTelemetryAlarm(MUSIC_TELEMALARM1 + k), value, unit, prec);
    return k;
}

void TELEMETRY_ResetAlarm(int i)
{
    if (i < 0 || i >= NUM_TELEM_ALARMS)
        return;
    alarm_state[i] = 0;
    mute_value[i] = 0;
}

// Acts on alarms in state 1, including those still in their start delay; idle and already muted
// ones keep their offset. For an above alarm the offset is the present reading: muted at 120, a
// later 150 is compared as 30.
void TELEMETRY_MuteAlarm()
{
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (alarm_state[i] != 1)
            continue;
        int below = (Model.telem_flags >> i) & 1;
        mute_value[i] = TELEMETRY_GetValue(Model.telem_alarm[i]) - (below ? MUTE_BELOW_OFFSET : 0);
        alarm_state[i]++;
    }
}

// A muted alarm counts as none, since its state is 2. State 1 is reported as soon as the condition
// is found met, even before the delay lets it sound.
int TELEMETRY_HasAlarm(int id)
{
    for (int i = 0; i < NUM_TELEM_ALARMS; i++)
        if (Model.telem_alarm[i] == id)
            return alarm_state[i] == 1;
    return 0;
}

static enum CapsCode caps_code(const struct Telemetry* t)
{
    return (t->capabilities & 1) ? CAPS_DSM : (t->capabilities & 2) ? CAPS_FRSKY : CAPS_VAVI;
}

static const struct TypeDesc* current_type(const struct Telemetry* t)
{
    return &types[caps_code(t)];
}

// Uses the type of the global record, so names, limits and texts follow the protocol in use. The
// result points into a constant table; id 0 and GPS ids give null, which callers must check.
static const struct ValueDesc* find_desc(int id)
{
    const struct TypeDesc* type = current_type(&Telemetry);
    for (int i = 0; i < type->num_rows; i++)
        if (id >= type->rows[i].first && id <= type->rows[i].last)
            return &type->rows[i];
    return nullptr;
}

static int is_gps(int id)
{
    return id >= TELEM_GPS_LAT && id <= TELEM_GPS_HEADING;
}

// A stem that isn't in the list, such as "TelemV" or "Jc.RPM", is shown as it stands.
static const char* stem_text(const char* stem)
{
    for (unsigned i = 0; i < NUM_ELEMS(translated_stems); i++)
        if (strcmp(stem, translated_stems[i]) == 0)
            return _tr(stem);
    return stem;
}

static const char* compose_name(char* str, int id, int long_name)
{
    str[0] = 0;
    if (id == 0) {
        strcpy(str, _tr("None"));
        return str;
    }
    if (is_gps(id)) {
        strcpy(str, _tr(gps_names[id - TELEM_GPS_LAT]));
        return str;
    }
    const struct ValueDesc* d = find_desc(id);
    if (!d) {
        // Gives names from "FrST24" to "FrST58", using the id itself as the number.
        if (TELEMETRY_Type() == TELEM_FRSKY && id > FRSKY_LAST_NAMED && id < TELEM_NUM_VALUES)
            tfp_sprintf(str, "FrST%d", id);
        return str;
    }
    const char* stem = long_name && d->long_stem ? d->long_stem : d->short_stem;
    if (d->flags & VOLTA) {
        // Gives "TelemVAmp" in long and "VoltA" in short form when untranslated. The short name
        // takes just the first character of the translated word.
        if (long_name) {
            tfp_sprintf(str, "%s%s", stem, _tr("Amp"));
        } else {
            char amps[NAME_TEXT_LEN];
            strlcpy(amps, _tr("Amps"), sizeof(amps));
            tfp_sprintf(str, "%s%c", stem_text(stem), amps[0]);
        }
    } else if (d->letters) {
        // For the DSM fades, id 3 picks the third letter of "ABLR" and becomes "FadesL".
        tfp_sprintf(str, "%s%c", stem_text(stem), d->letters[id - d->first]);
    } else if (d->flags & (long_name ? NUM_LONG : NUM_SHORT)) {
        // The long and short names test separate flags: DSM id 7 is plain "RxV" in short form but
        // "Volt1" in long form.
        tfp_sprintf(str, "%s%d", stem_text(stem), d->base + id - d->first);
    } else {
        strcpy(str, stem_text(stem));
    }
    return str;
}

// The number with `decimals` places: "0.05V", "12.3V"; a five-digit value with
// two decimals drops them ("123V"), a four-digit one keeps only the first.
static void get_value_str(char* str, s32 value, int decimals, char unit)
{
    char digits[12];
    // Negating in unsigned arithmetic also works for the lowest 32-bit value, whose positive
    // counterpart doesn't fit a signed one.
    u32 magnitude = value < 0 ? 0u - (u32)value : (u32)value;
    int n = 0;
    // Digits are collected lowest first and printed backwards later. Testing at the end gives zero
    // its one digit.
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // Pads with leading zeros so that a digit stands before the point: 5 with two decimals becomes
    // 005 and prints as "0.05".
    while (n < decimals + 1 && n < (int)sizeof(digits))
        digits[n++] = '0';
    char* p = str;
    if (value < 0)
        *p++ = '-';
    // The branch for short numbers. 1234 with two decimals is first written as "12.34" and cut to
    // "12.3"; 12345 goes to the other branch and gives "123". Digits are dropped, not rounded, and
    // zero prints as "0" without decimals.
    if (decimals && value && n <= decimals + 2) {
        char* start = p;
        for (int i = n - 1; i >= decimals; i--)
            *p++ = digits[i];
        *p++ = '.';
        for (int i = decimals - 1; i >= 0; i--)
            *p++ = digits[i];
        // From four digits on, the text keeps its digit count: the last
        // decimal gives way to the point.
        if (n > 3)
            p = start + n;
    } else {
        for (int i = n - 1; i >= decimals; i--)
            *p++ = digits[i];
    }
    if (unit)
        *p++ = unit;
    *p = 0;
}

static void temp_str(char* str, s32 value, int decimals)
{
    char unit = 'C';
    if (Transmitter.telem & TELEMUNIT_FAREN) {
        // The offset of 32 degrees must carry the value's scale: 25 gives (225 + 160) / 5 = 77,
        // and 250 with one decimal gives (2250 + 1600) / 5 = 770. Zero isn't converted, as it also
        // stands for no data.
        if (value)
            value = (s32)(((s64)value * 9 + 160 * scale10(decimals)) / 5);
        unit = 'F';
    }
    get_value_str(str, value, decimals, unit);
}

static void alt_str(char* str, s32 value, int decimals)
{
    char unit = 'm';
    if (Transmitter.telem & TELEMUNIT_FEET) {
        // Scaling by 3.28 keeps the decimals: 100 with one decimal, 10.0 m, becomes 328 and shows
        // as "32.8'". The product is taken in 64 bits because large altitudes would overflow 32.
        value = (s32)((s64)value * 328 / 100);
        unit = '\'';
    }
    get_value_str(str, value, decimals, unit);
}

static void gps_str(char* str, int id, s32 value)
{
    int feet = Transmitter.telem & TELEMUNIT_FEET;
    switch (id) {
    case TELEM_GPS_LAT:
    case TELEM_GPS_LONG: {
        char hemi = id == TELEM_GPS_LAT ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
        // The sign has moved into the hemisphere letter, so the split works on the magnitude.
        // 3723004 gives 1 degree, 2 minutes and 3.004 seconds.
        u32 a = value < 0 ? 0u - (u32)value : (u32)value;
        tfp_sprintf(str, "%c %3u\xc2\xb0 %02u' %02u.%03u\"", hemi, a / GPS_MAS_PER_DEGREE,
                    (a % GPS_MAS_PER_DEGREE) / GPS_MAS_PER_MINUTE, (a % GPS_MAS_PER_MINUTE) / 1000, a % 1000);
        break;
    }
    case TELEM_GPS_ALT: {
        u32 a = value < 0 ? 0u - (u32)value : (u32)value;
        // Millimetres become thousandths of a foot, so the same split prints both units: 100000
        // gives "328.000ft". In 32 bits the product would overflow above about 13 km.
        if (feet)
            a = (u32)((u64)a * 328 / 100);
        tfp_sprintf(str, "%c%u.%03u%s", value < 0 ? '-' : ' ', a / 1000, a % 1000, feet ? "ft" : "m");
        break;
    }
    case TELEM_GPS_SPEED: {
        // Gives thousandths of the shown unit: 10000 mm/s becomes 36000, "36.000km/h", or 22370,
        // "22.370mph".
        u32 v = (u32)((u64)(u32)value * (feet ? 2237 : 3600) / 1000);
        tfp_sprintf(str, "%u.%03u%s", v / 1000, v % 1000, feet ? "mph" : "km/h");
        break;
    }
    case TELEM_GPS_TIME: {
        // Unsigned, so that the shift for the year brings in zeros; from 2032 on the top bit is
        // set and a signed shift would give a negative year.
        u32 t = (u32)value;
        tfp_sprintf(str, "%2u:%02u:%02u %4u-%02u-%02u", (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F,
                    2000 + (t >> 26), (t >> 22) & 0x0F, (t >> 17) & 0x1F);
        break;
    }
    case TELEM_GPS_SATCOUNT:
        tfp_sprintf(str, "%d", value);
        break;
    default:
        // The heading is in tenths of a degree: 905 shows as "90.5", while 1234 has too many
        // digits for a decimal and shows as "123".
        get_value_str(str, value, 1, 0);
        break;
    }
}

static const char* table_text(const char* const* table, int count, s32 code)
{
    // The bounds are tested after the shift, so negative codes and codes past the table's end give
    // an empty text. The last status text is reached by code 26.
    s32 idx = code > JETCAT_GAP_START ? code - JETCAT_GAP : code;
    return idx >= 0 && idx < count ? table[idx] : "";
}

static s32 scale10(int decimals)
{
    s32 p = 1;
    while (decimals-- > 0)
        p *= 10;
    return p;
}
