// The "Transmitter config" list: language, stick mode and calibration, the
// buzzer, voice and alarm settings, display contrast and dimmer, the countdown
// alerts and the telemetry units, in five titled sections. Every change goes
// into the Transmitter record at once; tx.ini is written at power-off when the
// record changed. Holds the remembered list row and the texts being drawn.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "extended_audio.h"
#include "hal.h"
#include "misc.h"
#include "music.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "telemetry.h"
#include "timer.h"
#include "transmitter.h"

// Shows the settings as a scrolling list and applies each change as it is made. rows[] gives the
// title, label and control position for a row number, and row_cb builds a button or a selector
// that carries the number as its data. value_cb serves the selectors: it steps the setting by dir,
// stores it in Transmitter, triggers effects such as a new contrast, and returns the text to draw.
// shown_row records which list row a slot holds, so that a new dimmer time can reach the dimmer
// target's selector.
#define CONTROL_END 123   // right end of every control and section title
#define X_GENERIC 68
#define X_AUDIO 76
#define X_LCD 83
#define MS_PER_S 1000
// The battery alarm moves by 10 mV, or 0.5 V with a long press.
#define MIN_BATTERY_ALARM_STEP 10
#define BATTERY_ALARM_LONG_STEP 500
#define BATTERY_ALARM_MIN 3300
#define BATTERY_ALARM_MAX 12000

// These values index rows[], so both must keep the same order. A new selector row also needs a
// case in value_cb, or it shows an empty text.
enum {
    ROW_LANGUAGE = 0,
    ROW_MODE,
    ROW_CALIBRATE,
    ROW_BUZZ_VOLUME,
    ROW_AUDIO_VOLUME,
    ROW_VIBRATION,
    ROW_POWER_ALARM,
    ROW_BATT_ALARM,
    ROW_ALARM_INTERVAL,
    ROW_POWERDOWN_ALERT,
    ROW_CONTRAST,
    ROW_DIMMER_TIME,
    ROW_DIMMER_TARGET,
    ROW_PREALERT_TIME,
    ROW_PREALERT_INTERVAL,
    ROW_TIMEUP_INTERVAL,
    ROW_TEMPERATURE,
    ROW_LENGTH,
    ROW_TELEM_INTERVAL,
    NUM_ROWS,
};

struct row_desc {
    const char* section;   // title above the row, or null
    const char* label;
    u8 x;                  // where the control starts
};

static const struct row_desc rows[NUM_ROWS] = {
    {_tr_noop("Generic settings"), _tr_noop("Language"), X_GENERIC},
    {nullptr, _tr_noop("Stick mode"), X_GENERIC},
    {nullptr, _tr_noop("Sticks"), X_GENERIC},
    {_tr_noop("Audio settings"), _tr_noop("Buzz volume"), X_AUDIO},
    {nullptr, _tr_noop("Audio volume"), X_AUDIO},
    {nullptr, _tr_noop("Vibration"), X_AUDIO},
    {nullptr, _tr_noop("PwrOn alarm"), X_AUDIO},
    {nullptr, _tr_noop("Batt alarm"), X_AUDIO},
    {nullptr, _tr_noop("Alarm intvl"), X_AUDIO},
    {nullptr, _tr_noop("PwrDn alert"), X_AUDIO},
    {_tr_noop("LCD settings"), _tr_noop("Contrast"), X_LCD},
    {nullptr, _tr_noop("Dimmer time"), X_LCD},
    {nullptr, _tr_noop("Dimmer target"), X_LCD},
    {_tr_noop("Timer settings"), _tr_noop("Prealert time"), X_LCD},
    {nullptr, _tr_noop("Prealert intvl"), X_LCD},
    {nullptr, _tr_noop("Timeup intvl"), X_LCD},
    {_tr_noop("Telemetry settings"), _tr_noop("Temperature"), X_AUDIO},
    {nullptr, _tr_noop("Length"), X_AUDIO},
    {nullptr, _tr_noop("Alert intvl"), X_AUDIO},
};

// Kept outside the page's objects, so the memset in PAGE_TxConfigureInit does not lose the
// remembered row.
static u16 current_selected;
static s8 shown_row[NUM_ROW_OBJS];   // the list row each row slot shows, -1 for none
// One buffer for all selectors: a returned text lasts only until the next callback that formats
// into it.
static char value_text[TIMER_STRING_LEN];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static int size_cb(int absrow, void* data);
static guiTextSelect_t* shown_select(int row);
static const char* button_text_cb(guiObject_t* obj, const void* data);
static void button_cb(guiObject_t* obj, const void* data);
static const char* value_cb(guiObject_t* obj, int dir, void* data);
static const char* off_or_number(unsigned value);
static const char* off_or_time(u32 ms);
static const char* off_on(unsigned value);
static u32 seconds_select(u32 ms, u32 max_s, s8 dir, u32 step, u32 longstep);

void PAGE_TxConfigureInit(int page)
{
    (void)page;
    struct txconfig_obj* o = &gui_objs.u.txconfig;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // The old objects are taken off the page before this memory is cleared for the new ones.
    memset(o, 0, sizeof(*o));
    // Sets each byte to 0xff, which reads as -1 in an s8; zero would claim the language row. It
    // comes before the list is created, because row_cb fills in the entries.
    memset(shown_row, -1, sizeof(shown_row));
    PAGE_ShowHeader(_tr("Configure"));
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space, NUM_ROWS,
                         row_cb, getobj_cb, size_cb, nullptr);
    PAGE_SetScrollable(&o->scrollable, &current_selected);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    struct txconfig_obj* o = &gui_objs.u.txconfig;
    const struct row_desc* r = &rows[absrow];
    u8 lh = Display.metrics.line_height;
    // A slot left unfilled after scrolling keeps its old row number, which is why shown_select
    // also tests the used flag.
    shown_row[relrow] = (s8)absrow;
    if (r->section) {
        // The whole first line: the title's font needs more than a row box
        // to keep its descenders off the underline.
        u8 ls = Display.metrics.line_space;
        GUI_CreateLabelBox(&o->title[relrow], 0, y, CONTROL_END, ls, &SECTION_FONT, nullptr, nullptr,
                           _tr(r->section));
        // Moves the label and control below the title. size_cb reports two lines for such a row,
        // and the two have to agree or rows would overlap.
        y += ls;
    }
    GUI_CreateLabelBox(&o->label[relrow], 0, y, 0, lh, &LABEL_FONT, nullptr, nullptr, _tr(r->label));
    void* row = (void*)(intptr_t)absrow;
    // Controls start at their section's x and share one right end: 123 - 68 = 55 pixels for the
    // generic rows, 47 from X_AUDIO and 40 from X_LCD.
    u16 w = (u16)(CONTROL_END - r->x);
    if (absrow == ROW_LANGUAGE || absrow == ROW_CALIBRATE) {
        GUI_CreateButtonPlateText(&o->value[relrow].button, r->x, y, w, lh, &BUTTON_FONT, button_text_cb,
                                  button_cb, row);
        return 1;
    }
    GUI_CreateTextSelectPlate(&o->value[relrow].textsel, r->x, y, w, lh, &TEXTSEL_FONT, nullptr, value_cb, row);
    // The time may have been changed while this row was out of view, so the state is set here as
    // well as in value_cb.
    if (absrow == ROW_DIMMER_TARGET)
        GUI_TextSelectEnable(&o->value[relrow].textsel, Transmitter.auto_dimmer.timer != 0);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    (void)col;
    (void)data;
    return (guiObject_t*)&gui_objs.u.txconfig.value[relrow];
}

// A row with a section title takes two lines.
static int size_cb(int absrow, void* data)
{
    (void)data;
    return rows[absrow].section ? 2 : 1;
}

// The selector of a row while the list shows it.
static guiTextSelect_t* shown_select(int row)
{
    // Stays null when the row is scrolled out of view, so the caller has to test the result.
    guiTextSelect_t* ts = nullptr;
    for (unsigned i = 0; i < NUM_ROW_OBJS; i++)
        if (shown_row[i] == row && (gui_objs.u.txconfig.value[i].textsel.header.flags & OBJFLAG_USED))
            ts = &gui_objs.u.txconfig.value[i].textsel;
    return ts;
}

static const char* button_text_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    return (intptr_t)data == ROW_LANGUAGE ? _tr("Change") : _tr("Calibrate");
}

static void button_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    // The position is saved before the other page takes over, so that coming back can return to
    // the same row.
    PAGE_SaveCurrentPos();
    if ((intptr_t)data == ROW_LANGUAGE) {
        PAGE_PushByID(PAGEID_LANGUAGE, 0);
    } else {
        PAGE_PushByID(PAGEID_CALIB, 0);
    }
}

// Both changes a setting and supplies its text. A redraw must not sound a tone or set the hardware
// again, so those effects depend on changed and not on the call itself.
static const char* value_cb(guiObject_t* obj, int dir, void* data)
{
    (void)obj;
    struct Transmitter* t = &Transmitter;
    u8 changed = 0;
    s8 d = (s8)dir;
    switch ((int)(intptr_t)data) {
    case ROW_MODE:
        t->mode = (enum Mode)GUI_TextSelectHelper(t->mode, MODE_1, MODE_4, d, 1, 1, nullptr);
        tfp_snprintf(value_text, sizeof(value_text), _tr("Mode %d"), (int)t->mode);
        return value_text;
    case ROW_BUZZ_VOLUME:
        t->volume = (u8)GUI_TextSelectHelper(t->volume, 0, 10, d, 1, 1, &changed);
        if (changed)
            MUSIC_Play(MUSIC_VOLUME);
        return off_or_number(t->volume);
    case ROW_AUDIO_VOLUME:
        // The AudioFX player has no volume of its own to set.
        if (t->audio_player == AUDIO_AUDIOFX)
            return "----";
        t->audio_vol = (u8)GUI_TextSelectHelper(t->audio_vol, 0, 10, d, 1, 5, &changed);
        if (changed) {
            AUDIO_SetVolume();
            // The volume is set in either case; the tone is left out while the audio queue still
            // holds something.
            if (AUDIO_QueueLength() == 0)
                MUSIC_Play(MUSIC_VOLUME);
        }
        return off_or_number(t->audio_vol);
    case ROW_VIBRATION:
        t->vibration_state = (u8)GUI_TextSelectHelper(t->vibration_state, 0, 1, d, 1, 1, nullptr);
        return off_on(t->vibration_state);
    case ROW_POWER_ALARM:
        t->power_alarm = (u8)GUI_TextSelectHelper(t->power_alarm, 0, 60, d, 1, 5, nullptr);
        if (!t->power_alarm)
            return _tr("Off");
        tfp_snprintf(value_text, sizeof(value_text), "%2dmn", (int)t->power_alarm);
        return value_text;
    case ROW_BATT_ALARM:
        t->batt_alarm = (u16)GUI_TextSelectHelper(t->batt_alarm, BATTERY_ALARM_MIN, BATTERY_ALARM_MAX, d,
                                                  MIN_BATTERY_ALARM_STEP, BATTERY_ALARM_LONG_STEP, nullptr);
        // Millivolts shown with two decimals: 3750 gives 3 and 750 / 10 = 75, so " 3.75V". The
        // zero padding makes 4050 read " 4.05V" and not " 4.5V".
        tfp_snprintf(value_text, sizeof(value_text), "%2d.%02dV", t->batt_alarm / 1000, t->batt_alarm % 1000 / 10);
        return value_text;
    case ROW_ALARM_INTERVAL:
        t->batt_warning_interval = (u16)GUI_TextSelectHelper(t->batt_warning_interval, 0, 60, d, 5, 30, nullptr);
        // This interval is kept in seconds, unlike the dimmer and countdown times, so it is
        // converted for off_or_time: 30 becomes 30000.
        return off_or_time(t->batt_warning_interval * MS_PER_S);
    case ROW_POWERDOWN_ALERT:
        t->music_shutdown = (u8)GUI_TextSelectHelper(t->music_shutdown, 0, 1, d, 1, 1, nullptr);
        return off_on(t->music_shutdown);
    case ROW_CONTRAST:
        t->contrast = (u8)GUI_TextSelectHelper(t->contrast, 0, 10, d, 1, 1, &changed);
        if (changed) {
            // One setting drives both: the display's contrast and its light.
            LCD_Contrast(t->contrast);
            t->backlight = t->contrast;
            BACKLIGHT_Brightness(t->backlight);
        }
        return off_or_number(t->contrast);
    case ROW_DIMMER_TIME:
        t->auto_dimmer.timer = seconds_select(t->auto_dimmer.timer, 120, d, 5, 10);
        // Zero time switches the dimmer off and with it the target's selector. If that row is out
        // of view, row_cb sets the state when it builds the row.
        if (guiTextSelect_t* target = shown_select(ROW_DIMMER_TARGET))
            GUI_TextSelectEnable(target, t->auto_dimmer.timer != 0);
        return off_or_time(t->auto_dimmer.timer);
    case ROW_DIMMER_TARGET:
        // With the dimmer off, the target keeps its value and still shows it, but does not move.
        if (t->auto_dimmer.timer)
            t->auto_dimmer.backlight_dim_value =
                (u8)GUI_TextSelectHelper(t->auto_dimmer.backlight_dim_value, 0, 10, d, 1, 1, nullptr);
        return off_or_number(t->auto_dimmer.backlight_dim_value);
    case ROW_PREALERT_TIME:
        // The limit of 1800 s is 1800000 ms, too large for 16 bits, so the result is not cast to
        // u16 as the two intervals below are.
        t->countdown_timer_settings.prealert_time =
            seconds_select(t->countdown_timer_settings.prealert_time, 1800, d, 5, 30);
        return off_or_time(t->countdown_timer_settings.prealert_time);
    case ROW_PREALERT_INTERVAL:
        // 60 s is 60000 ms and fits a u16, which ends at 65535; a limit above 65 s would be cut
        // off by the cast.
        t->countdown_timer_settings.prealert_interval =
            (u16)seconds_select(t->countdown_timer_settings.prealert_interval, 60, d, 1, 5);
        return off_or_number(t->countdown_timer_settings.prealert_interval / MS_PER_S);
    case ROW_TIMEUP_INTERVAL:
        t->countdown_timer_settings.timeup_interval =
            (u16)seconds_select(t->countdown_timer_settings.timeup_interval, 60, d, 1, 5);
        return off_or_number(t->countdown_timer_settings.timeup_interval / MS_PER_S);
    case ROW_TEMPERATURE: {
        // The unit is one flag in telem, edited as a 0 or 1 choice. Setting or clearing just that
        // flag preserves the length unit, which lives in the same field.
        unsigned f = (unsigned)GUI_TextSelectHelper((t->telem & TELEMUNIT_FAREN) != 0, 0, 1, d, 1, 1, nullptr);
        t->telem = (u8)(f ? t->telem | TELEMUNIT_FAREN : t->telem & ~TELEMUNIT_FAREN);
        return f ? _tr("Fahren") : _tr("Celsius");
    }
    case ROW_LENGTH: {
        unsigned feet = (unsigned)GUI_TextSelectHelper((t->telem & TELEMUNIT_FEET) != 0, 0, 1, d, 1, 1, nullptr);
        t->telem = (u8)(feet ? t->telem | TELEMUNIT_FEET : t->telem & ~TELEMUNIT_FEET);
        return feet ? _tr("Foot") : _tr("Meter");
    }
    case ROW_TELEM_INTERVAL:
        // The range starts at 1, so this interval has no Off.
        t->telem_alert_interval = (u16)GUI_TextSelectHelper(t->telem_alert_interval, 1, 255, d, 1, 5, nullptr);
        tfp_snprintf(value_text, sizeof(value_text), "%d", (int)t->telem_alert_interval);
        return value_text;
    }
    // Reached only for a row number without a case; language and calibration are buttons and do
    // not use this callback.
    return "";
}

static const char* off_or_number(unsigned value)
{
    // Zero reads as Off, so the low end of a range that starts at 0 doubles as the switch for that
    // setting.
    if (!value)
        return _tr("Off");
    tfp_snprintf(value_text, sizeof(value_text), "%d", (int)value);
    return value_text;
}

static const char* off_or_time(u32 ms)
{
    return ms ? TIMER_SetString(value_text, (s32)ms) : _tr("Off");
}

static const char* off_on(unsigned value)
{
    return value ? _tr("On") : _tr("Off");
}

// A setting kept in milliseconds, edited in whole seconds. A stored value off
// the step grid stays until it is moved.
static u32 seconds_select(u32 ms, u32 max_s, s8 dir, u32 step, u32 longstep)
{
    // changed decides which value goes back. 7500 ms is edited as 7 s, and a mere redraw returns
    // 7500, where 7 * 1000 would lose half a second; a move to 10 s returns 10000.
    u8 changed = 0;
    s32 s = GUI_TextSelectHelper((s32)(ms / MS_PER_S), 0, (s32)max_s, dir, step, longstep, &changed);
    return changed ? (u32)s * MS_PER_S : ms;
}
