// The transmitter settings: the one `Transmitter` record, its defaults, the
// start-up load (hardware.ini, then tx.ini) and the tx.ini reader and writer.
// Owns the CRC of the record as last loaded or saved.
#include "config/tx.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "config/filesave.h"
#include "config/hardware_ini.h"
#include "config/ini.h"
#include "config/voice.h"
#include "hal.h"
#include "misc.h"

static const char TX_FILE[] = "tx.ini";
static const char SECTION_CALIBRATE[] = "calibrate";
static const char SECTION_AUTODIMMER[] = "autodimmer";
static const char SECTION_COUNTDOWN[] = "countdowntimersettings";
static const char SECTION_TELEMETRY[] = "telemetry";
static const u8 TELEM_FAHRENHEIT = 0x80;
static const u8 TELEM_FEET = 0x40;

// One numeric key: where its value lives in the record, how wide it is and
// the values it may take. A value outside them is replaced by the default, so
// a damaged file can neither name a model file that is not one nor set a level
// the transmitter cannot work with.
struct tx_key {
    const char* name;
    size_t offset;
    u8 size;
    long min;
    long max;
};

#define TX_RANGE(name, field, lo, hi) \
    { name, offsetof(struct Transmitter, field), sizeof(((struct Transmitter*)nullptr)->field), lo, hi }

static const long MS_PER_S = 1000;

// Keys before any section, in the order they are written. The ranges are
// those the configuration pages offer.
static const struct tx_key TOP_KEYS[] = {
    // 0 and anything above the last model name no model file.
    TX_RANGE("current_model", current_model, 1, 255),
    TX_RANGE("language", language, 0, 255),
    TX_RANGE("music_shutdown", music_shutdown, 0, 1),
    TX_RANGE("mode", mode, MODE_1, MODE_4),
    TX_RANGE("brightness", backlight, 0, 10),
    TX_RANGE("contrast", contrast, 0, 10),
    TX_RANGE("volume", volume, 0, 10),
    TX_RANGE("audio_vol", audio_vol, 0, 10),
    TX_RANGE("vibration", vibration_state, 0, 1),
    TX_RANGE("power_alarm", power_alarm, 0, 60),
    TX_RANGE("batt_alarm", batt_alarm, 3300, 12000),
    // Also kept below batt_alarm once the file is read (check_levels).
    TX_RANGE("batt_critical", batt_critical, 3300, 12000),
    TX_RANGE("batt_warning_interval", batt_warning_interval, 0, 60),
    TX_RANGE("splash_delay", splash_delay, 0, 255),
};

static const struct tx_key AUTODIMMER_KEYS[] = {
    TX_RANGE("timer", auto_dimmer.timer, 0, 120 * MS_PER_S),
    TX_RANGE("dimvalue", auto_dimmer.backlight_dim_value, 0, 10),
};

static const struct tx_key COUNTDOWN_KEYS[] = {
    TX_RANGE("prealerttime", countdown_timer_settings.prealert_time, 0, 1800 * MS_PER_S),
    TX_RANGE("prealertinterval", countdown_timer_settings.prealert_interval, 0, 60 * MS_PER_S),
    TX_RANGE("timeupinterval", countdown_timer_settings.timeup_interval, 0, 60 * MS_PER_S),
};

static const struct tx_key TELEMETRY_KEYS[] = {
    TX_RANGE("alertinterval", telem_alert_interval, 1, 255),
};

// Calibration keys, as offsets into one StickCalibration: raw converter
// values, default 0.
static const struct tx_key CALIBRATION_KEYS[] = {
    {"max", offsetof(struct StickCalibration, max), sizeof(u16), 0, 0xFFFF},
    {"min", offsetof(struct StickCalibration, min), sizeof(u16), 0, 0xFFFF},
    {"zero", offsetof(struct StickCalibration, zero), sizeof(u16), 0, 0xFFFF},
};
static const struct StickCalibration NO_CALIBRATION = {};

struct Transmitter Transmitter;

static u32 crc32;
// The defaults, for values the file holds outside their range.
static struct Transmitter defaults;

static int tx_handler(void* user, const char* section, const char* name, const char* value);
static int calibration_line(struct Transmitter* t, const char* section, const char* name, const char* value);
static const struct tx_key* find_key(const struct tx_key* keys, unsigned count, const char* name);
static int set_field(void* base, const void* defaults, const struct tx_key* key, const char* value);
static void check_levels(struct Transmitter* t);
static u32 get_field(const void* base, const struct tx_key* key);
static void write_keys(FILE* fh, const void* base, const struct tx_key* keys, unsigned count, const char* fmt);
static void set_defaults(struct Transmitter* t);
static void write_tx(FILE* fh, const void* data);

void CONFIG_LoadTx()
{
    set_defaults(&defaults);
    set_defaults(&Transmitter);
    CHAN_SetSwitchCfg("");
    Transmitter.audio_player = AUDIO_NONE;
    Transmitter.audio_vol = 10;
    Transmitter.audio_uart5 = 0;
    MCU_InitModules();
    CONFIG_LoadHardware();
    CONFIG_IniParse(TX_FILE, tx_handler, &Transmitter);
    check_levels(&Transmitter);
    // Taken after every correction: a file is rewritten only for a change the
    // user made, never for one made while reading it.
    crc32 = Crc(&Transmitter, sizeof(Transmitter));
    CONFIG_VoiceParse();
}

int CONFIG_WriteTx()
{
    return CONFIG_SaveFile(TX_FILE, "Couldn't open %s\n", write_tx, &Transmitter);
}

int CONFIG_SaveTxIfNeeded()
{
    u32 crc = Crc(&Transmitter, sizeof(Transmitter));
    if (crc == crc32)
        return 1;
    // A failed save leaves the settings marked unsaved, so the next save
    // tries again.
    if (!CONFIG_WriteTx())
        return 0;
    crc32 = crc;
    return 1;
}

static void set_defaults(struct Transmitter* t)
{
    memset(t, 0, sizeof(*t));
    t->current_model = 1;
    t->backlight = 5;
    t->contrast = 5;
    t->audio_player = AUDIO_NONE;
    t->audio_vol = 10;
    t->mode = MODE_2;
    t->batt_alarm = 4100;
    t->batt_critical = 3900;
    t->batt_warning_interval = 30;
    t->telem_alert_interval = 15;
    t->splash_delay = 35;
    t->volume = 10;
    t->auto_dimmer.timer = 20000;
    t->countdown_timer_settings.prealert_time = 30000;
    t->countdown_timer_settings.prealert_interval = 10000;
    t->countdown_timer_settings.timeup_interval = 10000;
}

static int tx_handler(void* user, const char* section, const char* name, const char* value)
{
    struct Transmitter* t = (struct Transmitter*)user;
    const struct tx_key* key = nullptr;
    if (section[0] == 0) {
        key = find_key(TOP_KEYS, NUM_ELEMS(TOP_KEYS), name);
    } else if (strlen(section) > sizeof(SECTION_CALIBRATE) - 1 &&
               strncasecmp(section, SECTION_CALIBRATE, sizeof(SECTION_CALIBRATE) - 1) == 0) {
        return calibration_line(t, section, name, value);
    } else if (strcasecmp(section, SECTION_AUTODIMMER) == 0) {
        key = find_key(AUTODIMMER_KEYS, NUM_ELEMS(AUTODIMMER_KEYS), name);
    } else if (strcasecmp(section, SECTION_COUNTDOWN) == 0) {
        key = find_key(COUNTDOWN_KEYS, NUM_ELEMS(COUNTDOWN_KEYS), name);
    } else if (strcasecmp(section, SECTION_TELEMETRY) == 0) {
        // Values only ever set the unit bits.
        if (strcasecmp(name, "temp") == 0) {
            if (strcasecmp(value, "farenheit") == 0)
                t->telem |= TELEM_FAHRENHEIT;
            return 1;
        }
        if (strcasecmp(name, "length") == 0) {
            if (strcasecmp(value, "feet") == 0)
                t->telem |= TELEM_FEET;
            return 1;
        }
        key = find_key(TELEMETRY_KEYS, NUM_ELEMS(TELEMETRY_KEYS), name);
    }
    if (key)
        return set_field(t, &defaults, key, value);
    tfp_printf("Unknown values section: %s key: %s\n", section, name);
    return 0;
}

static int calibration_line(struct Transmitter* t, const char* section, const char* name, const char* value)
{
    int idx = atoi(section + sizeof(SECTION_CALIBRATE) - 1);
    // Also below 1: a negative number would name a slot before the array.
    if (idx < 1) {
        tfp_printf("%s: Unknown Calibration\n", section);
        return 0;
    }
    if (idx > INP_HAS_CALIBRATION) {
        tfp_printf("%s: Only %d calibrations are supported\n", section, INP_HAS_CALIBRATION);
        return 1;
    }
    const struct tx_key* key = find_key(CALIBRATION_KEYS, NUM_ELEMS(CALIBRATION_KEYS), name);
    if (!key) {
        tfp_printf("Unknown values section: %s key: %s\n", section, name);
        return 0;
    }
    return set_field(&t->calibration[idx - 1], &NO_CALIBRATION, key, value);
}

static const struct tx_key* find_key(const struct tx_key* keys, unsigned count, const char* name)
{
    for (unsigned i = 0; i < count; i++)
        if (strcasecmp(keys[i].name, name) == 0)
            return &keys[i];
    return nullptr;
}

// Stores a whole number that lies in the key's range; for anything else (no
// number, trailing text, out of range) the field takes its default from
// `defaults`, with one console line, and 0 marks the line as bad.
static int set_field(void* base, const void* defaults, const struct tx_key* key, const char* value)
{
    char* end;
    long v = strtol(value, &end, 10);
    u8* p = (u8*)base + key->offset;
    if (end == value || *end != 0 || v < key->min || v > key->max) {
        memcpy(p, (const u8*)defaults + key->offset, key->size);
        tfp_printf("Bad value %s for %s: using %u\n", value, key->name, get_field(base, key));
        return 0;
    }
    switch (key->size) {
    case 1: {
        u8 b = (u8)v;
        memcpy(p, &b, 1);
        break;
    }
    case 2: {
        u16 h = (u16)v;
        memcpy(p, &h, 2);
        break;
    }
    default: {
        u32 w = (u32)v;
        memcpy(p, &w, 4);
        break;
    }
    }
    return 1;
}

// The critical level must lie below the warning level: above the battery's
// voltage it would count the battery as critical from power-on, which stops
// every later save.
static void check_levels(struct Transmitter* t)
{
    if (t->batt_critical < t->batt_alarm)
        return;
    u16 level = defaults.batt_critical < t->batt_alarm ? defaults.batt_critical : (u16)(t->batt_alarm - 100);
    tfp_printf("Bad value %u for batt_critical: not below batt_alarm %u, using %u\n", t->batt_critical,
               t->batt_alarm, level);
    t->batt_critical = level;
}

static u32 get_field(const void* base, const struct tx_key* key)
{
    const u8* p = (const u8*)base + key->offset;
    switch (key->size) {
    case 1:
        return *p;
    case 2: {
        u16 v;
        memcpy(&v, p, 2);
        return v;
    }
    default: {
        u32 v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

static void write_keys(FILE* fh, const void* base, const struct tx_key* keys, unsigned count, const char* fmt)
{
    for (unsigned i = 0; i < count; i++)
        tfp_fprintf(fh, fmt, keys[i].name, get_field(base, &keys[i]));
}

static void write_tx(FILE* fh, const void* data)
{
    const struct Transmitter* t = (const struct Transmitter*)data;
    write_keys(fh, t, TOP_KEYS, NUM_ELEMS(TOP_KEYS), "%s=%d\n");
    for (unsigned i = 0; i < INP_HAS_CALIBRATION; i++) {
        tfp_fprintf(fh, "[%s%d]\n", SECTION_CALIBRATE, i + 1);
        write_keys(fh, &t->calibration[i], CALIBRATION_KEYS, NUM_ELEMS(CALIBRATION_KEYS), "  %s=%d\n");
    }
    tfp_fprintf(fh, "[%s]\n", SECTION_AUTODIMMER);
    write_keys(fh, t, AUTODIMMER_KEYS, NUM_ELEMS(AUTODIMMER_KEYS), "%s=%u\n");
    tfp_fprintf(fh, "[%s]\n", SECTION_COUNTDOWN);
    write_keys(fh, t, COUNTDOWN_KEYS, NUM_ELEMS(COUNTDOWN_KEYS), "%s=%u\n");
    tfp_fprintf(fh, "[%s]\n", SECTION_TELEMETRY);
    tfp_fprintf(fh, "%s=%s\n", "temp", (t->telem & TELEM_FAHRENHEIT) ? "farenheit" : "celcius");
    tfp_fprintf(fh, "%s=%s\n", "length", (t->telem & TELEM_FEET) ? "feet" : "meters");
    write_keys(fh, t, TELEMETRY_KEYS, NUM_ELEMS(TELEMETRY_KEYS), "%s=%u\n");
}
