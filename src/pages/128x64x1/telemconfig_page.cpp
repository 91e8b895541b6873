// The "Telemetry config" page: the model's six telemetry alarms, each a value
// of the protocol's telemetry, a direction (">" fires above the threshold,
// "<=" at or below it), the threshold and the seconds the condition must hold.
// Every change goes into the model at once. ENTER on the direction plays the
// alarm's sound; ENTER on the threshold steps the hold time. Holds the
// remembered cursor row and the texts being drawn.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "model.h"
#include "music.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "telemetry.h"

#define IDX_W 9
#define NAME_X 9
#define NAME_W 51
#define GTLT_X 61
#define GTLT_W 21
#define VALUE_X 83
#define VALUE_W 40
#define MSG_X 20
#define MSG_Y 10
#define MAX_HOLD_SECONDS 9

static u16 current_selected;
static char msg[64];
static char idxstr[NUM_ROW_OBJS][4];
static char namestr[24];
static char valuestr[32];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* source_cb(guiObject_t* obj, int dir, void* data);
static const char* gtlt_cb(guiObject_t* obj, int dir, void* data);
static void sound_cb(guiObject_t* obj, void* data);
static const char* value_cb(guiObject_t* obj, int dir, void* data);
static void hold_cb(guiObject_t* obj, void* data);
static void threshold_steps(unsigned id, s32 value, int dir, u32* step, u32* long_step);

void PAGE_TelemconfigInit(int page)
{
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    if (!PAGE_TelemStateCheck(msg, sizeof(msg))) {
        GUI_CreateLabelBox(&gui_objs.u.telemcfg.msg, MSG_X, MSG_Y, 0, 0, &DEFAULT_FONT, nullptr, nullptr, msg);
        return;
    }
    PAGE_ShowHeader(_tr("Telemetry config"));
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&gui_objs.u.telemcfg.scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh,
                         Display.metrics.line_space, NUM_TELEM_ALARMS, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui_objs.u.telemcfg.scrollable, &current_selected);
}

void PAGE_TelemconfigEvent() {}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    struct telemcfg_obj* o = &gui_objs.u.telemcfg;
    u8 lh = Display.metrics.line_height;
    void* alarm = (void*)(intptr_t)absrow;
    tfp_snprintf(idxstr[relrow], sizeof(idxstr[relrow]), "%d", absrow + 1);
    GUI_CreateLabelBox(&o->idx[relrow], 0, (u16)y, IDX_W, lh, &TINY_FONT, nullptr, nullptr, idxstr[relrow]);
    GUI_CreateTextSelectPlate(&o->name[relrow], NAME_X, (u16)y, NAME_W, lh, &TEXTSEL_FONT, nullptr, source_cb,
                              alarm);
    GUI_CreateTextSelectPlate(&o->gtlt[relrow], GTLT_X, (u16)y, GTLT_W, lh, &TINY_FONT, sound_cb, gtlt_cb, alarm);
    GUI_CreateTextSelectPlate(&o->value[relrow], VALUE_X, (u16)y, VALUE_W, lh, &TINY_FONT, hold_cb, value_cb,
                              alarm);
    return 3;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    (void)data;
    struct telemcfg_obj* o = &gui_objs.u.telemcfg;
    if (col == 0)
        return (guiObject_t*)&o->name[relrow];
    if (col == 1)
        return (guiObject_t*)&o->gtlt[relrow];
    return (guiObject_t*)&o->value[relrow];
}

// One value at a time, passing over values that cannot be alarmed on (their
// maximum is 0); past the last such value the step turns back.
static const char* source_cb(guiObject_t* obj, int dir, void* data)
{
    int i = (int)(intptr_t)data;
    int num = TELEMETRY_GetNumTelemSrc();
    int id = Model.telem_alarm[i];
    if (dir) {
        int step = dir > 0 ? 1 : -1;
        int next = id + step;
        while (next >= 1 && next <= num && TELEMETRY_GetMaxValue(next) == 0)
            next += step;
        if (next > num)
            for (next = num; next > 0 && TELEMETRY_GetMaxValue(next) == 0; next--) {}
        if (next < 0)
            next = 0;
        if (next != id) {
            Model.telem_alarm[i] = (u8)next;
            if (next) {
                s32 v = Model.telem_alarm_val[i];
                s32 min = TELEMETRY_GetMinValue(next), max = TELEMETRY_GetMaxValue(next);
                Model.telem_alarm_val[i] = v < min ? min : v > max ? max : v;
            }
            TELEMETRY_ResetAlarm(i);
            // The threshold beside it shows the new value's units.
            GUI_Redraw(&gui_objs.u.telemcfg.value[(guiTextSelect_t*)obj - gui_objs.u.telemcfg.name]);
        }
    }
    return TELEMETRY_ShortName(namestr, Model.telem_alarm[i]);
}

// RIGHT turns toward ">", LEFT toward "<=".
static const char* gtlt_cb(guiObject_t* obj, int dir, void* data)
{
    (void)obj;
    int i = (int)(intptr_t)data;
    u8 bit = (u8)(1 << i);
    u8 flags = Model.telem_flags;
    if (dir > 0)
        flags &= (u8)~bit;
    else if (dir < 0)
        flags |= bit;
    if (flags != Model.telem_flags) {
        Model.telem_flags = flags;
        TELEMETRY_ResetAlarm(i);
    }
    return (Model.telem_flags & bit) ? "<=" : ">";
}

static void sound_cb(guiObject_t* obj, void* data)
{
    (void)obj;
    MUSIC_Play(MUSIC_GetTelemetryAlarm((u16)(MUSIC_TELEMALARM1 + (int)(intptr_t)data)));
}

static const char* value_cb(guiObject_t* obj, int dir, void* data)
{
    (void)obj;
    int i = (int)(intptr_t)data;
    unsigned id = Model.telem_alarm[i];
    if (!id)
        return "----";
    s32 v = Model.telem_alarm_val[i];
    if (dir) {
        u32 step, long_step;
        threshold_steps(id, v, dir, &step, &long_step);
        v = GUI_TextSelectHelper(v, TELEMETRY_GetMinValue(id), TELEMETRY_GetMaxValue(id), (s8)dir, step, long_step,
                                 nullptr);
        Model.telem_alarm_val[i] = v;
    }
    char text[sizeof(valuestr)];
    TELEMETRY_GetValueStrByValue(text, id, v);
    if (Model.telem_alarm_th[i])
        tfp_snprintf(valuestr, sizeof(valuestr), "%ds%s%s", Model.telem_alarm_th[i], "@", text);
    else
        tfp_snprintf(valuestr, sizeof(valuestr), "%s", text);
    return valuestr;
}

static void hold_cb(guiObject_t* obj, void* data)
{
    int i = (int)(intptr_t)data;
    Model.telem_alarm_th[i] = (u8)(Model.telem_alarm_th[i] >= MAX_HOLD_SECONDS ? 0 : Model.telem_alarm_th[i] + 1);
    GUI_Redraw(obj);
}

// Short and long steps of a threshold: finer near zero, coarser for large
// values, and whole 50s for values that start at 50 or more (the speeds).
static void threshold_steps(unsigned id, s32 value, int dir, u32* step, u32* long_step)
{
    s32 min = TELEMETRY_GetMinValue(id), max = TELEMETRY_GetMaxValue(id);
    *step = 1;
    *long_step = 10;
    if (min >= 50) {
        *step = 50;
        *long_step = 500;
    } else if (max > 9999 && (value > 10000 || (value == 10000 && dir > 0))) {
        *step = 100;
        *long_step = 1000;
    } else if (value > 1000 || (value == 1000 && dir > 0)) {
        *step = 10;
        *long_step = 100;
    }
}
