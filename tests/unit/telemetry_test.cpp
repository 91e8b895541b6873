// The telemetry store: types, value read-back, names, limits, display formats,
// the spoken form of alarm values, and the alarm check on the virtual clock.
#include "telemetry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/tx.h"
#include "hal.h"
#include "model.h"
#include "music.h"
#include "protocol/interface.h"
#include "target/sim/sim.h"

// Checks the telemetry store in two layers. The TelemetryStore tests write raw numbers into the
// global Telemetry, or pass them in directly, and compare the value, name, limit, text or spoken
// form that comes out for the type in force. The TelemetryAlarm tests build on that fixture: Alarm
// configures slot 0, then Run feeds a value step by step while moving the virtual clock and
// collects the times at which the alarm sounds. Telemetry, Transmitter and Model are globals that
// outlive a test, so SetUp has to reset them first.
static void clear_store(int type)
{
    // The type lives in the cleared memory too, so the memset has to come before
    // TELEMETRY_SetType; the other way round the store would fall back to VAVI.
    memset((void*)&Telemetry, 0, sizeof(Telemetry));
    TELEMETRY_SetType(type);
}

class TelemetryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroes the unit flags in Transmitter.telem as well, which makes Celsius and metres the
        // starting point for the texts.
        memset(&Transmitter, 0, sizeof(Transmitter));
        clear_store(TELEM_VAVI);
    }
    std::string Str(int id, s32 value)
    {
        char buf[64];
        // The returned std::string takes its own copy of the text before buf goes out of scope.
        return TELEMETRY_GetValueStrByValue(buf, id, value);
    }
    std::string Short(int id)
    {
        char buf[32];
        return TELEMETRY_ShortName(buf, id);
    }
    std::string Long(int id)
    {
        char buf[32];
        return TELEMETRY_Name(buf, id);
    }
};

TEST_F(TelemetryStore, TypesAndSourceCounts)
{
    const struct {
        int type, count;
    } cases[] = {{TELEM_VAVI, 9}, {TELEM_DSM, 58}, {TELEM_FRSKY, 23}};
    for (auto c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(TELEMETRY_Type(), c.type);
        EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), c.count);
    }
    // A cleared store is of type VAVI.
    memset((void*)&Telemetry, 0, sizeof(Telemetry));
    // The loop above leaves the type at FRSKY, so VAVI here can only come from the clearing.
    EXPECT_EQ(TELEMETRY_Type(), TELEM_VAVI);
}

TEST_F(TelemetryStore, ValuesReadBack)
{
    // -1 and 0x17FFF do not fit in 16 unsigned bits and read as 0. Cutting 0x17FFF down to 16 bits
    // would give 0x7FFF instead, so the 0 shows that the value is rejected. 0x8000 stays a
    // positive 32768 for VAVI.
    Telemetry.value[TELEM_VAVI_VOLT1] = -1;
    Telemetry.value[TELEM_VAVI_VOLT2] = 0x17FFF;
    Telemetry.value[TELEM_VAVI_VOLT3] = 0x8000;
    Telemetry.value[TELEM_VAVI_TEMP1] = 255;
    Telemetry.value[TELEM_VAVI_TEMP2] = 45;
    Telemetry.gps.satcount = 7;
    Telemetry.gps.heading = 0xFFFF;
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_VAVI_VOLT1), 0);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_VAVI_VOLT2), 0);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_VAVI_VOLT3), 0x8000);
    // The underscore variant shows the no-sensor marker 0xFFFF, which a stored temperature of 255
    // turns into; TELEMETRY_GetValue replaces the marker by 0.
    EXPECT_EQ(_TELEMETRY_GetValue(&Telemetry, TELEM_VAVI_TEMP1), 0xFFFF);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_VAVI_TEMP1), 0);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_VAVI_TEMP2), 45);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_SATCOUNT), 7);
    EXPECT_EQ(_TELEMETRY_GetValue(&Telemetry, TELEM_GPS_HEADING), 0xFFFF);
    // Id 0, a negative id and one beyond the sources must give 0 rather than index outside the
    // store.
    EXPECT_EQ(TELEMETRY_GetValue(0), 0);
    EXPECT_EQ(TELEMETRY_GetValue(-5), 0);
    EXPECT_EQ(TELEMETRY_GetValue(200), 0);

    // DSM reads its signed values back as 16-bit numbers.
    clear_store(TELEM_DSM);
    // The same bits go into two sources to show that signedness belongs to the source: 0xFF38 is
    // 65336 - 65536 = -200 as a g-force, but stays 65336 as an RPM.
    Telemetry.value[TELEM_DSM_GFORCE_X] = 0xFF38;
    Telemetry.value[TELEM_DSM_FLOG_RPM1] = 0xFF38;
    Telemetry.value[TELEM_DSM_VARIO_CLIMBRATE6] = 0xFFF6;
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_GFORCE_X), -200);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_FLOG_RPM1), 0xFF38);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_VARIO_CLIMBRATE6), -10);
}

TEST_F(TelemetryStore, UpdatedBits)
{
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_ANY_VALUE));
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_TIME));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_GPS_ALT));
    // Still true after the queries before it, so asking does not use up the mark.
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_ANY_VALUE));
    TELEMETRY_SetUpdated(500);   // out of range: ignored
    EXPECT_FALSE(TELEMETRY_IsUpdated(500));
}

TEST_F(TelemetryStore, Names)
{
    // Covers the edges of the id ranges. Id 10 is one past the nine VAVI sources and has an empty
    // name, while FrSky id 24, one past its 23, gets a name made from the number. GPS ids lie
    // outside these counts and still have names.
    struct {
        int type, id;
        const char* short_name;
        const char* long_name;
    } cases[] = {
        {TELEM_VAVI, 0, "None", "None"},
        {TELEM_VAVI, TELEM_VAVI_VOLT1, "Volt1", "TelemV1"},
        {TELEM_VAVI, TELEM_VAVI_TEMP4, "Temp4", "TelemT4"},
        {TELEM_VAVI, TELEM_VAVI_RPM2, "RPM2", "TelemRPM2"},
        {TELEM_VAVI, 10, "", ""},
        {TELEM_VAVI, TELEM_GPS_LAT, "Latitude", "Latitude"},
        {TELEM_VAVI, TELEM_GPS_HEADING, "Heading", "Heading"},
        {TELEM_DSM, TELEM_DSM_FLOG_FADESA, "FadesA", "FadesA"},
        {TELEM_DSM, TELEM_DSM_FLOG_FADESR, "FadesR", "FadesR"},
        {TELEM_DSM, TELEM_DSM_FLOG_FRAMELOSS, "Loss", "Loss"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, "RxV", "Volt1"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, "Bat", "Volt2"},
        {TELEM_DSM, TELEM_DSM_PBOX_ALARMV2, "PboxAV2", "PboxAV2"},
        {TELEM_DSM, TELEM_DSM_GFORCE_X, "g -> X", "g -> X"},
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMAX, "g max Z", "g max Z"},
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMIN, "g min Z", "g min Z"},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE1, "Var.CR1", "Var.CR1"},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, "Var.CR6", "Var.CR6"},
        {TELEM_DSM, TELEM_DSM_ESC_AMPS2, "ESC.A2", "ESC.A2"},
        {TELEM_DSM, TELEM_DSM_ESC_OUTPUT, "ESC.PWR", "ESC.PWR"},
        {TELEM_FRSKY, TELEM_FRSKY_RSSI, "RSSI", "TelemRSSI"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT2, "Volt2", "TelemV2"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLTA, "VoltA", "TelemVAmp"},
        {TELEM_FRSKY, TELEM_FRSKY_CELL1, "C1", "C1"},
        {TELEM_FRSKY, TELEM_FRSKY_CELL6, "C6", "C6"},
        {TELEM_FRSKY, TELEM_FRSKY_DISCHARGE, "DIS", "DIS"},
        {TELEM_FRSKY, 24, "FrST24", "FrST24"},
    };
    for (auto& c : cases) {
        // The same id stands for different sources under different types, so the type must be set
        // before the names are asked for.
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(Short(c.id), c.short_name) << c.type << "/" << c.id;
        EXPECT_EQ(Long(c.id), c.long_name) << c.type << "/" << c.id;
    }
}

TEST_F(TelemetryStore, Limits)
{
    // An id without a range, such as the GPS altitude or FrSky id 30, reports 0 for both ends. The
    // climb rate limits differ by source: 25 for the first, 50 for the second and 250 for the
    // sixth.
    struct {
        int type, id;
        s32 min, max;
    } cases[] = {
        {TELEM_VAVI, TELEM_VAVI_VOLT2, 2, 999},       {TELEM_VAVI, TELEM_VAVI_TEMP1, -20, 220},
        {TELEM_VAVI, TELEM_VAVI_RPM1, 120, 30600},    {TELEM_VAVI, TELEM_GPS_ALT, 0, 0},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE1, 0, 25}, {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE2, 0, 50},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, 0, 250}, {TELEM_DSM, TELEM_DSM_ESC_AMPS1, 0, 15000},
        {TELEM_DSM, TELEM_DSM_ESC_VOLT2, 0, 1270},   {TELEM_DSM, TELEM_DSM_AMPS1, -762, 762},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT2, 0, 8538},   {TELEM_FRSKY, TELEM_FRSKY_LRSSI, -200, -10},
        {TELEM_FRSKY, 30, 0, 0},
    };
    for (auto c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(TELEMETRY_GetMinValue(c.id), c.min) << c.id;
        EXPECT_EQ(TELEMETRY_GetMaxValue(c.id), c.max) << c.id;
    }
}

TEST_F(TelemetryStore, ValueTexts)
{
    // C has no flag set and so means Celsius and metres together; F and FT each switch one
    // quantity.
    const u8 C = 0, F = TELEMUNIT_FAREN, FT = TELEMUNIT_FEET;
    // The JETCAT rows probe both ends of the text tables: off condition 29 still has a text, while
    // 30, like status 27 and -3, must give an empty one instead of reading past the table.
    struct {
        int type, id;
        // In the unit of the source. VAVI temperatures carry an offset of 20, so 45 is 25C and 10
        // is -10C, but 0 shows as 0C. Positions count thousandths of an arc second, 3600000 to a
        // degree, negative for west. GPS altitude is in millimetres and speed in millimetres per
        // second. The time packs seconds from bit 0, minutes from 6, hours from 12, day from 17,
        // month from 22 and years since 2000 from 26.
        s32 value;
        u8 units;
        // Voltages keep about three digits and drop the rest without rounding up: in hundredths, 5
        // is 0.05V, 1234 is 12.3V and 12345 is 123V. Zero is written without decimals.
        const char* text;
    } cases[] = {
        {TELEM_VAVI, TELEM_VAVI_VOLT1, 123, C, "12.3V"},
        {TELEM_VAVI, TELEM_VAVI_VOLT1, 5, C, "0.5V"},
        {TELEM_VAVI, TELEM_VAVI_VOLT1, 0, C, "0V"},
        {TELEM_VAVI, TELEM_VAVI_VOLT1, 1234, C, "123V"},
        {TELEM_VAVI, TELEM_VAVI_TEMP1, 45, C, "25C"},
        {TELEM_VAVI, TELEM_VAVI_TEMP1, 45, F, "77F"},
        {TELEM_VAVI, TELEM_VAVI_TEMP1, 0, C, "0C"},
        {TELEM_VAVI, TELEM_VAVI_TEMP1, 10, C, "-10C"},
        {TELEM_VAVI, TELEM_VAVI_RPM1, 30600, C, "30600"},
        {TELEM_VAVI, 12, 5, C, ""},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, 5, C, "0.05V"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, 1234, C, "12.3V"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, 12345, C, "123V"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, 0, C, "0V"},
        {TELEM_DSM, TELEM_DSM_ESC_AMPS2, -41, C, "-4.1A"},
        {TELEM_DSM, TELEM_DSM_GFORCE_X, -200, C, "-2.00g"},
        {TELEM_DSM, TELEM_DSM_ESC_TEMP1, 250, C, "25.0C"},
        {TELEM_DSM, TELEM_DSM_ESC_TEMP1, 250, F, "77.0F"},
        {TELEM_DSM, TELEM_DSM_ALTITUDE, 55, C, "5.5m"},
        {TELEM_DSM, TELEM_DSM_ALTITUDE, 100, FT, "32.8'"},
        {TELEM_DSM, TELEM_DSM_AMPS1, 100, C, "19.6A"},
        {TELEM_DSM, TELEM_DSM_PBOX_ALARMV1, 1, C, "On"},
        {TELEM_DSM, TELEM_DSM_PBOX_ALARMC2, 0, C, "Off"},
        {TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0, C, "OFF"},
        {TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 15, C, "PRE HEAT"},
        {TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 16, C, "AUTO OFF"},
        {TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 27, C, ""},
        {TELEM_DSM, TELEM_DSM_JETCAT_STATUS, -3, C, ""},
        {TELEM_DSM, TELEM_DSM_JETCAT_OFFCOND, 29, C, "MAX OFF CONDITION"},
        {TELEM_DSM, TELEM_DSM_JETCAT_OFFCOND, 30, C, ""},
        {TELEM_DSM, TELEM_DSM_JETCAT_THROTTLE, 80, C, "80%"},
        {TELEM_FRSKY, TELEM_FRSKY_RSSI, 42, C, "42d"},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, -150, C, "-1.50m"},
        {TELEM_FRSKY, 40, 17, C, "17"},
        {TELEM_VAVI, TELEM_GPS_LAT, 0, C, "N   0\xc2\xb0 00' 00.000\""},
        {TELEM_VAVI, TELEM_GPS_LONG, -(12 * 3600000 + 34 * 60000 + 56789), C, "W  12\xc2\xb0 34' 56.789\""},
        {TELEM_VAVI, TELEM_GPS_LAT, 47 * 3600000 + 1, C, "N  47\xc2\xb0 00' 00.001\""},
        {TELEM_VAVI, TELEM_GPS_ALT, -1500, C, "-1.500m"},
        {TELEM_VAVI, TELEM_GPS_ALT, 1000, FT, " 3.280ft"},
        {TELEM_VAVI, TELEM_GPS_SPEED, 1000, C, "3.600km/h"},
        {TELEM_VAVI, TELEM_GPS_SPEED, 1000, FT, "2.237mph"},
        {TELEM_VAVI, TELEM_GPS_TIME, (s32)((18u << 26) | (2u << 22) | (1u << 17) | (12u << 12) | (34u << 6) | 56u), C,
         "12:34:56 2018-02-01"},
        {TELEM_VAVI, TELEM_GPS_SATCOUNT, 7, C, "7"},
        {TELEM_VAVI, TELEM_GPS_HEADING, 123, C, "12.3"},
    };
    for (auto& c : cases) {
        TELEMETRY_SetType(c.type);
        Transmitter.telem = c.units;
        EXPECT_EQ(Str(c.id, c.value), c.text) << c.type << "/" << c.id << " " << c.value;
    }
    // The current value, with the no-sensor marker.
    TELEMETRY_SetType(TELEM_VAVI);
    Transmitter.telem = 0;
    // 255 reads back as 0, and a VAVI temperature of 0 is shown as 0C, so a missing sensor does
    // not appear as 235C.
    Telemetry.value[TELEM_VAVI_TEMP3] = 255;
    char buf[32];
    EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_VAVI_TEMP3), "0C");
}

TEST_F(TelemetryStore, SpokenAlarmValues)
{
    // The spoken number is the stored one, with prec telling how many of its digits are decimals:
    // 118 with 1 is 11.8 volts. The VAVI temperature is the exception here, since its offset of 20
    // is taken off first and 45 is spoken as 25.
    struct {
        int type, id;
        s32 value;
        s32 spoken;
        u8 unit, prec;
    } cases[] = {
        {TELEM_VAVI, TELEM_VAVI_VOLT2, 118, 118, VOICE_UNIT_VOLT, 1},
        {TELEM_VAVI, TELEM_VAVI_RPM1, 1200, 1200, VOICE_UNIT_RPM, 0},
        {TELEM_VAVI, TELEM_VAVI_TEMP1, 45, 25, VOICE_UNIT_TEMP, 0},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 600, 600, VOICE_UNIT_VOLT, 2},
        {TELEM_DSM, TELEM_DSM_FLOG_TEMP1, 30, 30, VOICE_UNIT_TEMP, 1},
        {TELEM_DSM, TELEM_DSM_JETCAT_TEMPEGT, 300, 300, VOICE_UNIT_TEMP, 0},
        {TELEM_DSM, TELEM_DSM_ESC_AMPS1, 5, 5, VOICE_UNIT_AMPS, 2},
        {TELEM_DSM, TELEM_DSM_FPCAP_AMPS, 5, 5, VOICE_UNIT_AMPS, 1},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE3, 9, 9, VOICE_UNIT_ALTITUDE, 1},
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMIN, -9, -9, VOICE_UNIT_GFORCE, 2},
        {TELEM_DSM, TELEM_DSM_FLOG_HOLDS, 3, 3, VOICE_UNIT_NONE, 0},
        {TELEM_FRSKY, TELEM_FRSKY_MIN_CELL, 350, 350, VOICE_UNIT_VOLT, 2},
        {TELEM_FRSKY, TELEM_FRSKY_RPM, 60, 60, VOICE_UNIT_RPM, 0},
        {TELEM_FRSKY, TELEM_FRSKY_CURRENT, 60, 60, VOICE_UNIT_AMPS, 2},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 60, 60, VOICE_UNIT_ALTITUDE, 2},
        {TELEM_FRSKY, TELEM_FRSKY_FUEL, 60, 60, VOICE_UNIT_NONE, 0},
    };
    for (auto c : cases) {
        TELEMETRY_SetType(c.type);
        // 99 is not an expected result in the table, so a call that left unit or prec unwritten
        // would fail the row.
        u8 unit = 99, prec = 99;
        EXPECT_EQ(TELEMETRY_VoiceValue(c.id, c.value, &unit, &prec), c.spoken) << c.id;
        EXPECT_EQ(unit, c.unit) << c.id;
        EXPECT_EQ(prec, c.prec) << c.id;
    }
}

// ---- Alarms -----------------------------------------------------------------

// One phase of an alarm run: from the previous phase's end until `until_ms`
// the value reads `value`, and arrives (is marked updated) when `arriving`.
struct Phase {
    // Counted from the start of the run, not from the previous phase: ends of 2000, 3000 and 12000
    // make phases of 2, 1 and 9 seconds. Ends must rise, as a phase that ends no later than the
    // one before it runs no step.
    u32 until_ms;
    s32 value;
    bool arriving;
    bool mute_at_start;
};

class TelemetryAlarm : public TelemetryStore {
protected:
    void SetUp() override
    {
        // Has to run first, because it zeroes Transmitter and would wipe the alert interval set
        // below.
        TelemetryStore::SetUp();
        memset(&Model, 0, sizeof(Model));
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load();
        Transmitter.telem_alert_interval = 10;
        for (int i = 0; i < NUM_TELEM_ALARMS; i++)
            TELEMETRY_ResetAlarm(i);
        // Let sound and freshness windows of earlier runs pass.
        for (int i = 0; i < 700; i++) {
            // 700 steps of 100 ms make 70 s of virtual time, well beyond the 10 s repeat interval
            // and the longest freshness window. Checking in each step lets the alarm code notice
            // that values have gone stale.
            SIM_RunMs(100);
            TELEMETRY_Alarm();
        }
    }
    // Runs the 100 ms check through the phases; the times of alarm 0's sounds,
    // relative to the start.
    std::vector<u32> Run(const std::vector<Phase>& phases)
    {
        std::vector<u32> sounds;
        u32 t = 0;
        for (const Phase& p : phases) {
            if (p.mute_at_start)
                TELEMETRY_MuteAlarm();
            for (; t < p.until_ms; t += 100) {
                // Written in silent phases too, so the stored value still meets the condition
                // there and only its freshness runs out.
                Telemetry.value[TELEM_VAVI_VOLT1] = p.value;
                if (p.arriving)
                    TELEMETRY_SetUpdated(TELEM_VAVI_VOLT1);
                // The clock moves before the check, which is why a sound is noted at t + 100.
                SIM_RunMs(100);
                if (TELEMETRY_Alarm() == 0)
                    sounds.push_back(t + 100);
            }
        }
        return sounds;
    }
    void Alarm(bool at_or_below, s32 threshold, u8 hold_s)
    {
        Model.telem_alarm[0] = TELEM_VAVI_VOLT1;
        Model.telem_alarm_val[0] = threshold;
        Model.telem_alarm_th[0] = hold_s;
        // Bit 0 is the direction of slot 0: set fires at or below the threshold, clear fires above
        // it. The assignment also clears the bits of the other slots.
        Model.telem_flags = at_or_below ? 1 : 0;
    }
};

TEST_F(TelemetryAlarm, ThresholdDirectionHoldAndRepeat)
{
    // With a 3 s hold and a 10 s interval, a 25 s run has room for sounds near 3, 13 and 23 s,
    // hence three. A 20 s hold leaves room for one, as the repeat would fall near 30 s.
    struct {
        const char* name;
        bool below;
        s32 threshold;
        u8 hold;
        s32 value;
        size_t sounds;
        u32 first_from;   // the first sound comes in [first_from, first_from + 1200]
    } cases[] = {
        {"at or below, below", true, 100, 3, 90, 3, 3000},
        {"at or below, equal", true, 100, 3, 100, 3, 3000},
        {"at or below, above", true, 100, 3, 101, 0, 0},
        {"above, above", false, 100, 3, 101, 3, 3000},
        {"above, equal", false, 100, 3, 100, 0, 0},
        {"no hold time", true, 100, 0, 50, 3, 0},
        {"long hold", true, 100, 20, 50, 1, 20000},
    };
    for (auto& c : cases) {
        // Repeated for each row, so that hold, repeat and freshness times of the row before cannot
        // carry over. It zeroes Model, so Alarm must follow it.
        SetUp();
        Alarm(c.below, c.threshold, c.hold);
        auto sounds = Run({{25000, c.value, true, false}});
        ASSERT_EQ(sounds.size(), c.sounds) << c.name;
        if (sounds.empty())
            continue;
        EXPECT_GE(sounds[0], c.first_from) << c.name;
        EXPECT_LE(sounds[0], c.first_from + 1200) << c.name;
        // Repeats every telem_alert_interval (10 s), checked at 600 ms steps.
        for (size_t i = 1; i < sounds.size(); i++) {
            EXPECT_GE(sounds[i] - sounds[i - 1], 10000u) << c.name;
            // A repeat that falls due just after one check waits for the next, which adds less
            // than 600 ms.
            EXPECT_LT(sounds[i] - sounds[i - 1], 10600u) << c.name;
        }
        EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1)) << c.name;
    }
}

TEST_F(TelemetryAlarm, LeavingTheConditionRestartsTheHold)
{
    Alarm(true, 100, 3);
    // Two seconds low, one second back up, then low again for good.
    auto sounds = Run({{2000, 80, true, false}, {3000, 120, true, false}, {12000, 80, true, false}});
    ASSERT_EQ(sounds.size(), 1u);
    // The condition returns at 3 s and must then hold for a full 3 s. Counting the first two low
    // seconds would bring the sound before 6 s. The run ends at 12 s, too early for a repeat.
    EXPECT_GE(sounds[0], 3000u + 3000u);
    EXPECT_LE(sounds[0], 3000u + 3000u + 1200u);
}

TEST_F(TelemetryAlarm, MutedAlarmStaysSilentWhileTheConditionHolds)
{
    Alarm(true, 100, 0);
    auto sounds = Run({{1000, 80, true, false}, {30000, 80, true, true}});
    // The one sound falls in the first second, before the mute. Unmuted, repeats would follow near
    // 11 and 21 s.
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
}

TEST_F(TelemetryAlarm, StaleValuesEndTheAlarm)
{
    Alarm(true, 100, 3);
    // The value stops arriving after 2 s: fresh for 5 to 10 s more, then the
    // alarm resets before its second sound.
    auto sounds = Run({{2000, 80, true, false}, {40000, 80, false, false}});
    // The first sound is due at 3 s, while the value is still fresh. The second would be due after
    // 13 s, but freshness ends by 12 s.
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));

    // A value never received is never fresh.
    SetUp();
    Alarm(true, 100, 0);
    // 0 lies below the threshold and there is no hold time, so only the missing arrival keeps this
    // quiet.
    EXPECT_TRUE(Run({{20000, 0, false, false}}).empty());
}

TEST_F(TelemetryAlarm, UnconfiguredAlarmsAndTelemetryOffStayQuiet)
{
    // Alarm slot without a value, whose direction would fire on 0.
    Model.telem_flags = 0x3F;
    // Marks id 0 as fresh, so the silence has to come from the slot being empty and not from a
    // stale value.
    TELEMETRY_SetUpdated(0);
    EXPECT_TRUE(Run({{20000, 80, true, false}}).empty());

    // VAVI with its telemetry option off: nothing is evaluated.
    SetUp();
    Model.protocol = PROTOCOL_VAVI;
    Model.proto_opts[PROTOOPTS_TELEMETRY] = 1;
    // Gives the radio module a port so that it counts as present, which leaves the telemetry
    // option as the reason for the silence.
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    PROTOCOL_Load();
    Alarm(true, 100, 0);
    EXPECT_TRUE(Run({{20000, 80, true, false}}).empty());
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
    Model.protocol = PROTOCOL_NONE;
    PROTOCOL_Load();
}
