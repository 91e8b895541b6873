// The "Set permanent timer" page: a time entered field by field (hours,
// minutes, seconds) that ENTER on "Set" or "Add" makes the timer's new value
// or adds to its old one. Nothing changes until the page is left, and then the
// new value (the old one when neither was pressed) is always written. Owns the
// time being entered.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "timer.h"

// Builds up a time and previews the result before it counts. PAGE_SetTimerInit takes a snapshot of
// the timer into permanent, the record the callbacks here share, and creates the widgets. The
// selectors share select_cb and the time labels share time_cb, and each callback tells its widgets
// apart by the number passed as callback data. Pressing the Set/Add selector only recomputes
// permanent.newvalue. PAGE_SetTimerExit then writes that value, so it relies on init having run
// first.
#define TIMER_SECONDS 321
#define TIMER_MINUTES 322
#define TIMER_HOURS 323
#define SET_BUTTON 100
#define ADD_BUTTON 101
// These three also index timestr, so they must stay 0 to 2.
#define OLD_TIMER 0
#define ADD_TIMER 1
#define NEW_TIMER 2
#define SELECT_HMS 102
#define SELECT_VALUE 103
#define ADDSET_SELECT 104

#define LABEL_X 75
#define LABEL_W 53
#define SELECT_W 55
#define VALUE_W 24
#define HOURS_MAX 99
#define MINSEC_MAX 59
#define VALUE_LONG_STEP 10
// The longest time that can be entered, 99:59:59, is 359999000 ms, so "Set" never passes this
// limit; only "Add" can.
#define PERMANENT_MAX_MS 360000000u   // 100 hours
#define HEADER_LEN 40

struct permanent_timer {
    u8 index;
    u8 second, minute, hour;
    u32 oldvalue;   // ms, the timer's value when the page was opened
    u32 newvalue;   // ms, what leaving the page writes
    int hms;        // the unit being entered
    int addset;     // SET_BUTTON or ADD_BUTTON
};

static struct permanent_timer permanent;
static char header[HEADER_LEN];
static char timestr[3][TIMER_STRING_LEN];
static char valstr[4];

static const char* time_cb(guiObject_t* obj, const void* data);
static const char* select_cb(guiObject_t* obj, int dir, void* data);
static void addset_press_cb(guiObject_t* obj, void* data);
static u32 entered_ms();

void PAGE_SetTimerInit(int index)
{
    struct settimer_obj* o = &gui_objs.u.settimer;
    // An index that names no timer opens the first one, which keeps the Model.timer access on exit
    // in range.
    if (index < 0 || index >= NUM_TIMERS)
        index = 0;
    memset(&permanent, 0, sizeof(permanent));
    permanent.index = (u8)index;
    // Starting the new value at the old one makes leaving without a press write back what was read
    // here.
    permanent.oldvalue = permanent.newvalue = (u32)TIMER_GetValue((u8)index);
    permanent.addset = ADD_BUTTON;
    permanent.hms = TIMER_HOURS;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    tfp_snprintf(header, sizeof(header), "%s %d", PAGE_GetName(PAGEID_SETTIMER), index + 1);
    PAGE_ShowHeader(header);
    u8 h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->oldtime, LABEL_X, h, LABEL_W, h, &DEFAULT_FONT, time_cb, nullptr,
                       (const void*)OLD_TIMER);
    GUI_CreateTextSelectPlate(&o->hms, 0, 2 * h, SELECT_W, h, &TEXTSEL_FONT, nullptr, select_cb,
                              (void*)SELECT_HMS);
    GUI_CreateTextSelectPlate(&o->value, LABEL_X, 2 * h, VALUE_W, h, &TEXTSEL_FONT, nullptr, select_cb,
                              (void*)SELECT_VALUE);
    GUI_CreateLabelBox(&o->addtime, LABEL_X, 3 * h, LABEL_W, h, &DEFAULT_FONT, time_cb, nullptr,
                       (const void*)ADD_TIMER);
    GUI_CreateTextSelectPlate(&o->addset, 0, 3 * h, SELECT_W, h, &TEXTSEL_FONT, addset_press_cb, select_cb,
                              (void*)ADDSET_SELECT);
    GUI_CreateLabelBox(&o->newvalue, LABEL_X, 4 * h, LABEL_W, h, &DEFAULT_FONT, time_cb, nullptr,
                       (const void*)NEW_TIMER);
}

void PAGE_SetTimerExit()
{
    TIMER_SetValue(permanent.index, (s32)permanent.newvalue);
    // The model's record gets the same value as the timer itself, so the two agree after the page
    // closes.
    Model.timer[permanent.index].val = permanent.newvalue;
}

// For example, 1 h 2 min 3 s gives 3600000 + 120000 + 3000 = 3723000 ms.
static u32 entered_ms()
{
    return permanent.hour * 3600000u + permanent.minute * 60000u + permanent.second * 1000u;
}

static const char* time_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    int which = (int)(intptr_t)data;
    u32 ms = which == OLD_TIMER ? permanent.oldvalue : which == ADD_TIMER ? entered_ms() : permanent.newvalue;
    // Each label has its own buffer, so drawing one leaves the text of the other two intact.
    return TIMER_SetString(timestr[which], (s32)ms);
}

static const char* select_cb(guiObject_t* obj, int dir, void* data)
{
    (void)obj;
    u8 changed = 0;
    switch ((int)(intptr_t)data) {
    case SELECT_HMS:
        // The unit codes are consecutive with seconds lowest, so one step moves to the
        // neighbouring unit.
        permanent.hms = (int)GUI_TextSelectHelper(permanent.hms, TIMER_SECONDS, TIMER_HOURS, (s8)dir, 1, 1, &changed);
        // The value selector shows the field of the chosen unit, so a new unit changes its text
        // too.
        if (changed)
            GUI_Redraw(&gui_objs.u.settimer.value);
        return _tr(permanent.hms == TIMER_SECONDS ? "Second" : permanent.hms == TIMER_MINUTES ? "Minute" : "Hour");
    case SELECT_VALUE: {
        // One selector edits all three fields; the other two keep what was entered when the unit
        // changes.
        u8* field = permanent.hms == TIMER_SECONDS   ? &permanent.second
                    : permanent.hms == TIMER_MINUTES ? &permanent.minute
                                                     : &permanent.hour;
        int max = permanent.hms == TIMER_HOURS ? HOURS_MAX : MINSEC_MAX;
        *field = (u8)GUI_TextSelectHelper(*field, 0, max, (s8)dir, 1, VALUE_LONG_STEP, &changed);
        if (changed)
            GUI_Redraw(&gui_objs.u.settimer.addtime);
        tfp_snprintf(valstr, sizeof(valstr), "%d", *field);
        return valstr;
    }
    default:
        // Choosing between "Set" and "Add" alters no time yet, so no other widget needs a redraw.
        permanent.addset = (int)GUI_TextSelectHelper(permanent.addset, SET_BUTTON, ADD_BUTTON, (s8)dir, 1, 1, nullptr);
        return _tr(permanent.addset == SET_BUTTON ? "Set" : "Add");
    }
}

// A sum beyond the permanent timer's 100 hours starts it again at 0.
static void addset_press_cb(guiObject_t* obj, void* data)
{
    (void)obj;
    (void)data;
    u32 v = entered_ms();
    if (permanent.addset == ADD_BUTTON)
        v += permanent.oldvalue;
    // Exactly 100 hours is kept: 359999000 + 1000 = 360000000 stays, while one second more gives
    // 0. Pressing "Add" again does not accumulate, since the sum starts from oldvalue each time.
    permanent.newvalue = v > PERMANENT_MAX_MS ? 0 : v;
    GUI_Redraw(&gui_objs.u.settimer.newvalue);
}
