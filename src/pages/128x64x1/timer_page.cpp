// The "Timers" page: one screen per model timer with its kind, start switch,
// reset switch, countdown start and, for a permanent timer, its value with a
// reset and a "Set to" button. Every change goes into the model at once and
// restarts the timer. Holds the remembered screen and the texts being drawn.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "timer.h"

#define LABEL_W 57
#define SELECT_X 58
#define SELECT_W 65
#define BUTTON_X 61
#define BUTTON_W 59
#define START_MAX 5940   // seconds: 99 minutes
#define START_STEP 5
#define START_LONG_STEP 30
#define SETPERM_FLAG 0x80   // data of the "Set to" button: timer index | this

static struct timer_page* const tp = &pagemem.u.timer_page;
static u16 current_selected;
static char srcstr[SOURCE_NAME_LEN];
static char permstr[TIMER_STRING_LEN];
static char namestr[TIMER_STRING_LEN];

static const char* const type_names[TIMER_LAST] = {_tr_noop("stopwatch"), _tr_noop("stop-prop"), _tr_noop("countdown"), _tr_noop("cntdn-prop"), _tr_noop("permanent")};

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* name_cb(guiObject_t* obj, const void* data);
static const char* type_cb(guiObject_t* obj, int dir, void* data);
static const char* switchlbl_cb(guiObject_t* obj, const void* data);
static const char* src_cb(guiObject_t* obj, int dir, void* data);
static const char* src_input_cb(guiObject_t* obj, int src, int value, void* data);
static void src_press_cb(guiObject_t* obj, void* data);
static const char* start_cb(guiObject_t* obj, int dir, void* data);
static const char* perm_str_cb(guiObject_t* obj, const void* data);
static void perm_press_cb(guiObject_t* obj, const void* data);
static void update_visibility(unsigned t);
static int shown_objs(unsigned t);
static u8* source_of(guiObject_t* obj, unsigned t);
static void set_source(guiObject_t* obj, unsigned t, unsigned src);

void PAGE_TimerInit(int page)
{
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TIMER));
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&gui_objs.u.timer.scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, LCD_HEIGHT - hh,
                         NUM_TIMERS, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui_objs.u.timer.scrollable, &current_selected);
}

void PAGE_TimerEvent() {}

// One timer fills the list; its lines share places by kind (see
// update_visibility).
static int row_cb(int absrow, int relrow, int y, void* data)
{
    (void)relrow;
    struct timer_obj* o = &gui_objs.u.timer;
    const void* t = (const void*)(intptr_t)absrow;
    u8 lh = Display.metrics.line_height, ls = Display.metrics.line_space;
    int advanced = Model.mixer_mode != MIXER_STANDARD;
    int y1 = y + ls, y2 = y + 2 * ls, y3 = y + 3 * ls;
    GUI_CreateLabelBox(&o->name, 0, y, LABEL_W, lh, &LABEL_FONT, name_cb, nullptr, t);
    GUI_CreateTextSelectPlate(&o->type, SELECT_X, y, SELECT_W, lh, &TEXTSEL_FONT, nullptr, type_cb, (void*)t);
    GUI_CreateLabelBox(&o->switchlbl, 0, y1, LABEL_W, lh, &LABEL_FONT, switchlbl_cb, nullptr, t);
    GUI_CreateTextSourcePlate(&o->src, SELECT_X, y1, SELECT_W, lh, &TEXTSEL_FONT, src_press_cb, src_cb, src_input_cb,
                              (void*)t);
    GUI_CreateLabelBox(&o->resetpermlbl, 0, y2, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Reset"));
    GUI_CreateButtonPlateText(&o->resetperm, BUTTON_X, y2, BUTTON_W, lh, &BUTTON_FONT, perm_str_cb, perm_press_cb, t);
    GUI_CreateLabelBox(&o->resetlbl, 0, y2, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Reset sw"));
    GUI_CreateTextSourcePlate(&o->resetsrc, SELECT_X, y2, SELECT_W, lh, &TEXTSEL_FONT, src_press_cb, src_cb,
                              src_input_cb, (void*)t);
    int ystart = advanced ? y3 : y2;
    GUI_CreateLabelBox(&o->startlbl, 0, ystart, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Start"));
    GUI_CreateTextSelectPlate(&o->start, SELECT_X, ystart, SELECT_W, lh, &TEXTSEL_FONT, nullptr, start_cb, (void*)t);
    GUI_CreateButtonPlateText(&o->setperm, BUTTON_X, y3, BUTTON_W, lh, &BUTTON_FONT, perm_str_cb, perm_press_cb,
                              (const void*)(intptr_t)(absrow | SETPERM_FLAG));
    update_visibility((unsigned)absrow);
    return shown_objs((unsigned)absrow);
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    (void)relrow;
    (void)col;
    return (guiObject_t*)&gui_objs.u.timer.type;
}

// The selectable objects a timer's screen has.
static int shown_objs(unsigned t)
{
    enum TimerType type = Model.timer[t].type;
    if (type == TIMER_PERMANENT)
        return 4;
    int n = 2;
    if (type == TIMER_COUNTDOWN || type == TIMER_COUNTDOWN_PROP)
        n++;
    if (Model.mixer_mode != MIXER_STANDARD)
        n++;
    return n;
}

// Shows the lines the timer's kind uses: "Start" for the countdowns, the reset
// switch except for a permanent timer (and never in the standard mode), the
// value with its buttons only for a permanent timer. Hiding comes before
// showing, since the lines share places.
static void update_visibility(unsigned t)
{
    struct timer_obj* o = &gui_objs.u.timer;
    enum TimerType type = Model.timer[t].type;
    int countdown = type == TIMER_COUNTDOWN || type == TIMER_COUNTDOWN_PROP;
    int perm = type == TIMER_PERMANENT;
    int resetsw = !perm && Model.mixer_mode != MIXER_STANDARD;
    guiObject_t* objs[] = {
        (guiObject_t*)&o->startlbl,     (guiObject_t*)&o->start,     (guiObject_t*)&o->resetlbl,
        (guiObject_t*)&o->resetsrc,     (guiObject_t*)&o->resetpermlbl, (guiObject_t*)&o->resetperm,
        (guiObject_t*)&o->setperm,
    };
    const int shown[] = {countdown, countdown, resetsw, resetsw, perm, perm, perm};
    for (unsigned i = 0; i < sizeof(objs) / sizeof(objs[0]); i++)
        if (!shown[i])
            GUI_SetHidden(objs[i], 1);
    for (unsigned i = 0; i < sizeof(objs) / sizeof(objs[0]); i++)
        if (shown[i]) {
            GUI_SetHidden(objs[i], 0);
            GUI_Redraw(objs[i]);
        }
}

static const char* name_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    return TIMER_Name(namestr, (u8)(intptr_t)data);
}

static const char* type_cb(guiObject_t* obj, int dir, void* data)
{
    (void)obj;
    unsigned t = (unsigned)(intptr_t)data;
    struct Timer* timer = &Model.timer[t];
    u8 changed = 0;
    int type = timer->type;
    if (type == TIMER_PERMANENT && dir > 0) {
        type = TIMER_STOPWATCH;
        changed = 1;
    } else {
        type = (int)GUI_TextSelectHelper(type, TIMER_STOPWATCH, TIMER_PERMANENT, (s8)dir, 1, 1, &changed);
    }
    if (changed) {
        timer->type = (enum TimerType)type;
        TIMER_Reset((u8)t);
        update_visibility(t);
        GUI_Redraw(&gui_objs.u.timer.switchlbl);
    }
    return _tr(type_names[timer->type < TIMER_LAST ? timer->type : TIMER_STOPWATCH]);
}

static const char* switchlbl_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    enum TimerType type = Model.timer[(intptr_t)data].type;
    return _tr(type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP ? "Control" : "Switch");
}

static u8* source_of(guiObject_t* obj, unsigned t)
{
    return obj == (guiObject_t*)&gui_objs.u.timer.resetsrc ? &Model.timer[t].resetsrc : &Model.timer[t].src;
}

// A new source restarts the timer; ENTER may invert only a source that is set.
static void set_source(guiObject_t* obj, unsigned t, unsigned src)
{
    u8* s = source_of(obj, t);
    if (*s != (u8)src) {
        *s = (u8)src;
        TIMER_Reset((u8)t);
    }
    GUI_TextSelectEnablePress((guiTextSelect_t*)obj, MIXER_SRC(*s) != 0);
}

// A helicopter in the standard mode starts its timers by hand or by its
// throttle channel only: steps of the throttle channel's source number between
// 0 and it move any other stored source onto one of the two when shown. The
// inversion stays with the throttle channel; "none" is never inverted.
static int throttle_only()
{
    return Model.mixer_mode == MIXER_STANDARD && Model.type == MODELTYPE_HELI;
}

static unsigned throttle_or_none(unsigned src, int dir)
{
    s32 thr = mapped_std_channels.throttle + SRC_FIRST_OUTPUT;
    unsigned num = (unsigned)GUI_TextSelectHelper((s32)MIXER_SRC(src), 0, thr, (s8)dir, (u32)thr, (u32)thr, nullptr);
    return num ? num | (src & SRC_INVERT) : 0;
}

static const char* src_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned t = (unsigned)(intptr_t)data;
    u8 changed = 0;
    unsigned src = throttle_only() ? throttle_or_none(*source_of(obj, t), dir)
                                   : INPUT_SelectSource(*source_of(obj, t), dir, &changed);
    set_source(obj, t, src);
    return INPUT_SourceName(srcstr, *source_of(obj, t));
}

static const char* src_input_cb(guiObject_t* obj, int src, int value, void* data)
{
    (void)value;
    unsigned t = (unsigned)(intptr_t)data;
    u8 changed = 0;
    // Only the two choices above: a moved input picks nothing.
    unsigned s = throttle_only() ? throttle_or_none(*source_of(obj, t), 0)
                                 : INPUT_SelectInput(*source_of(obj, t), (unsigned)src, &changed);
    set_source(obj, t, s);
    return INPUT_SourceName(srcstr, *source_of(obj, t));
}

static void src_press_cb(guiObject_t* obj, void* data)
{
    unsigned t = (unsigned)(intptr_t)data;
    u8* s = source_of(obj, t);
    if (!MIXER_SRC(*s))
        return;
    *s ^= SRC_INVERT;
    TIMER_Reset((u8)t);
    GUI_Redraw(obj);
}

// A stored start off the 5-second grid or above the range is moved onto it
// when shown, which restarts the timer like any other change.
static const char* start_cb(guiObject_t* obj, int dir, void* data)
{
    (void)obj;
    unsigned t = (unsigned)(intptr_t)data;
    u8 changed = 0;
    Model.timer[t].timer =
        (u16)GUI_TextSelectHelper(Model.timer[t].timer, 0, START_MAX, (s8)dir, START_STEP, START_LONG_STEP, &changed);
    if (changed)
        TIMER_Reset((u8)t);
    return TIMER_SetString(tp->timer, Model.timer[t].timer * 1000);
}

static const char* perm_str_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    unsigned d = (unsigned)(intptr_t)data;
    if (d & SETPERM_FLAG)
        return _tr("Set to");
    return TIMER_SetString(permstr, (s32)Model.timer[d].val);
}

static void perm_press_cb(guiObject_t* obj, const void* data)
{
    unsigned d = (unsigned)(intptr_t)data;
    if (d & SETPERM_FLAG) {
        PAGE_SaveCurrentPos();
        PAGE_PushByID(PAGEID_SETTIMER, (int)(d & ~SETPERM_FLAG));
    } else {
        PAGE_ShowResetPermTimerDialog(obj, (int)d);
    }
}
