// The transmitter settings: the one `Transmitter` record, its defaults, the
// start-up load (hardware.ini, then tx.ini) and the tx.ini reader and writer.
// Owns the CRC of the record as last loaded or saved.
#include "config/tx.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "config/filesave.h"
#include "config/hardware.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/voice.h"
// The hardware layer (src/hardware.h; a plain "hardware.h" would find the
// hardware file reader here).
#include "../hardware.h"
#include "misc.h"

static const char TX_FILE[] = "tx.ini";
static const char SECTION_CALIBRATE[] = "calibrate";
static const char SECTION_AUTODIMMER[] = "autodimmer";
static const char SECTION_COUNTDOWN[] = "countdowntimersettings";
static const char SECTION_TELEMETRY[] = "telemetry";
static const u8 TELEM_FAHRENHEIT = 0x80;
static const u8 TELEM_FEET = 0x40;

// One numeric key: where its value lives in the record and how wide it is;
// a key with a range (max > 0) refuses values outside it.
struct tx_key {
    const char* name;
    size_t offset;
    u8 size;
    int min;
    int max;
};

#define TX_FIELD(name, field) \
    { name, offsetof(struct Transmitter, field), sizeof(((struct Transmitter*)nullptr)->field), 0, 0 }
#define TX_RANGE(name, field, lo, hi) \
    { name, offsetof(struct Transmitter, field), sizeof(((struct Transmitter*)nullptr)->field), lo, hi }

// Keys before any section, in the order they are written.
static const struct tx_key TOP_KEYS[] = {
    TX_FIELD("current_model", current_model),
    TX_FIELD("language", language),
    TX_FIELD("music_shutdown", music_shutdown),
    // The stick mode is an enumeration that indexes stick tables: a value
    // outside it would be no mode at all, so the line is refused instead.
    TX_RANGE("mode", mode, MODE_1, MODE_4),
    TX_FIELD("brightness", backlight),
    TX_FIELD("contrast", contrast),
    TX_FIELD("volume", volume),
    TX_FIELD("audio_vol", audio_vol),
    TX_FIELD("vibration", vibration_state),
    TX_FIELD("power_alarm", power_alarm),
    TX_FIELD("batt_alarm", batt_alarm),
    TX_FIELD("batt_critical", batt_critical),
    TX_FIELD("batt_warning_interval", batt_warning_interval),
    TX_FIELD("splash_delay", splash_delay),
};

static const struct tx_key AUTODIMMER_KEYS[] = {
    TX_FIELD("timer", auto_dimmer.timer),
    TX_FIELD("dimvalue", auto_dimmer.backlight_dim_value),
};

static const struct tx_key COUNTDOWN_KEYS[] = {
    TX_FIELD("prealerttime", countdown_timer_settings.prealert_time),
    TX_FIELD("prealertinterval", countdown_timer_settings.prealert_interval),
    TX_FIELD("timeupinterval", countdown_timer_settings.timeup_interval),
};

static const struct tx_key TELEMETRY_KEYS[] = {
    TX_FIELD("alertinterval", telem_alert_interval),
};

// Calibration keys, as offsets into one StickCalibration.
static const struct tx_key CALIBRATION_KEYS[] = {
    {"max", offsetof(struct StickCalibration, max), sizeof(u16), 0, 0},
    {"min", offsetof(struct StickCalibration, min), sizeof(u16), 0, 0},
    {"zero", offsetof(struct StickCalibration, zero), sizeof(u16), 0, 0},
};

struct Transmitter Transmitter;

static u32 crc32;

static int tx_handler(void* user, const char* section, const char* name, const char* value);
static int calibration_line(struct Transmitter* t, const char* section, const char* name, const char* value);
static const struct tx_key* find_key(const struct tx_key* keys, unsigned count, const char* name);
static int set_field(void* base, const struct tx_key* key, int value);
static u32 get_field(const void* base, const struct tx_key* key);
static void write_keys(FILE* fh, const void* base, const struct tx_key* keys, unsigned count, const char* fmt);
static void set_defaults(struct Transmitter* t);

void CONFIG_LoadTx()
{
    set_defaults(&Transmitter);
    CHAN_SetSwitchCfg("");
    Transmitter.audio_player = AUDIO_NONE;
    Transmitter.audio_vol = 10;
    Transmitter.audio_uart5 = 0;
    MCU_InitModules();
    CONFIG_LoadHardware();
    CONFIG_IniParse(TX_FILE, tx_handler, &Transmitter);
    crc32 = Crc(&Transmitter, sizeof(Transmitter));
    CONFIG_VoiceParse();
}

int CONFIG_WriteTx()
{
    struct SaveFile sf;
    FILE* fh = CONFIG_SaveBegin(&sf, TX_FILE);
    if (!fh) {
        tfp_printf("Couldn't open %s\n", TX_FILE);
        return 0;
    }
    CONFIG_EnableLanguage(0);
    const struct Transmitter* t = &Transmitter;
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
    CONFIG_EnableLanguage(1);
    return CONFIG_SaveCommit(&sf);
}

void CONFIG_SaveTxIfNeeded()
{
    u32 crc = Crc(&Transmitter, sizeof(Transmitter));
    if (crc == crc32)
        return;
    // A failed save leaves the settings marked unsaved, so the next save
    // tries again.
    if (CONFIG_WriteTx())
        crc32 = crc;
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
        return set_field(t, key, atoi(value));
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
    return set_field(&t->calibration[idx - 1], key, atoi(value));
}

static const struct tx_key* find_key(const struct tx_key* keys, unsigned count, const char* name)
{
    for (unsigned i = 0; i < count; i++)
        if (strcasecmp(keys[i].name, name) == 0)
            return &keys[i];
    return nullptr;
}

// Stores the value truncated to the field's width; 0 for a value outside the
// key's range, which leaves the field as it was.
static int set_field(void* base, const struct tx_key* key, int value)
{
    if (key->max > 0 && (value < key->min || value > key->max)) {
        tfp_printf("Bad value %d for %s\n", value, key->name);
        return 0;
    }
    u8* p = (u8*)base + key->offset;
    switch (key->size) {
    case 1: {
        u8 v = (u8)value;
        memcpy(p, &v, 1);
        break;
    }
    case 2: {
        u16 v = (u16)value;
        memcpy(p, &v, 2);
        break;
    }
    default: {
        u32 v = (u32)value;
        memcpy(p, &v, 4);
        break;
    }
    }
    return 1;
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
