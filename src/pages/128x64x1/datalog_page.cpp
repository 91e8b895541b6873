// The "Datalog" page: the bytes left in the log as its title, then one list of
// the logging switch, Reset, the rate, selecting none or all sources, and an
// On/Off button per loggable source (timers, the protocol's telemetry values,
// inputs, channels, PPM inputs, GPS values). Writes straight into the model's
// datalog settings; the selection is locked while the logging switch is on.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "datalog.h"
#include "hal.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "telemetry.h"

#define LABEL_W 63
#define COL2_X 63
#define COL2_W 60

enum {
    ROW_ENABLE = 0,
    ROW_RESET,
    ROW_RATE,
    ROW_SELECT,
    ROW_FIRST_SOURCE,
};
// Rows of the list besides the telemetry values: four fixed rows, four timers
// and the 68 sources from the inputs on.
#define NUM_FIXED_ROWS ((int)ROW_FIRST_SOURCE + (int)DLOG_TELEMETRY + ((int)DLOG_LAST - (int)DLOG_INPUTS))
// The byte count is redrawn at most this often.
static const u16 REMAINING_REDRAW_S = 5;

static struct datalog_page* const dp = &pagemem.u.datalog_page;
static u16 current_selected;
static char remaining_text[32];
static char value_text[SOURCE_NAME_LEN];
static char label_text[NUM_ROW_OBJS][SOURCE_NAME_LEN];

static u16 seconds();
static int source_of_row(int row);
static int locked();
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* remaining_cb(guiObject_t* obj, const void* data);
static const char* enable_cb(guiObject_t* obj, int dir, void* data);
static const char* enable_input_cb(guiObject_t* obj, int src, int value, void* data);
static void reset_cb(guiObject_t* obj, const void* data);
static const char* rate_cb(guiObject_t* obj, int dir, void* data);
static const char* seltype_cb(guiObject_t* obj, int dir, void* data);
static void select_all_cb(guiObject_t* obj, void* data);
static const char* onoff_cb(guiObject_t* obj, const void* data);
static void toggle_cb(guiObject_t* obj, const void* data);

void PAGE_DatalogInit(int page)
{
    struct datalog_obj* o = &gui_objs.u.datalog;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(o, 0, sizeof(*o));
    memset(dp, 0, sizeof(*dp));
    dp->remaining = DATALOG_Remaining();
    dp->next_update = (u16)(seconds() + REMAINING_REDRAW_S);
    GUI_CreateLabelBox(&o->remaining, 0, 0, LCD_WIDTH, Display.metrics.line_height, &TITLE_FONT, remaining_cb,
                       nullptr, nullptr);
    u8 header_h = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, header_h, LCD_WIDTH, LCD_HEIGHT - header_h,
                         Display.metrics.line_space, TELEMETRY_GetNumTelemSrc() + NUM_FIXED_ROWS, row_cb,
                         getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&o->scrollable, &current_selected);
}

// The count of bytes left changes only while logging; it is looked at once a
// second and redrawn when it changed, at most every 5 s.
void PAGE_DatalogEvent()
{
    u16 now = seconds();
    if ((s16)(now - dp->next_update) < 0)
        return;
    s32 remaining = DATALOG_Remaining();
    if (remaining == dp->remaining)
        return;
    dp->remaining = remaining;
    dp->next_update = (u16)(now + REMAINING_REDRAW_S);
    GUI_Redraw(&gui_objs.u.datalog.remaining);
}

static u16 seconds()
{
    return (u16)(CLOCK_getms() / 1000);
}

// Rows after the fixed ones: the timers and the protocol's telemetry values,
// then every source from the inputs on.
static int source_of_row(int row)
{
    int n = TELEMETRY_GetNumTelemSrc();
    int r = row - ROW_FIRST_SOURCE;
    return r < DLOG_TELEMETRY + n ? r : r - n + (DLOG_INPUTS - DLOG_TELEMETRY);
}

static int locked()
{
    return MIXER_SourceAsBoolean(Model.datalog.enable);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct datalog_obj* o = &gui_objs.u.datalog;
    u8 h = Display.metrics.line_height;
    static const char* const labels[] = {_tr_noop("Enable"), nullptr, _tr_noop("Rate"), _tr_noop("Select")};
    if (absrow < ROW_FIRST_SOURCE) {
        if (labels[absrow])
            GUI_CreateLabelBox(&o->label[relrow], 0, y, LABEL_W, h, &LABEL_FONT, nullptr, nullptr,
                               _tr(labels[absrow]));
    } else {
        DATALOG_Source(label_text[relrow], source_of_row(absrow));
        GUI_CreateLabelBox(&o->label[relrow], 0, y, LABEL_W, h, &LABEL_FONT, nullptr, nullptr,
                           label_text[relrow]);
    }
    switch (absrow) {
    case ROW_ENABLE:
        GUI_CreateTextSourcePlate(&o->col2[relrow].textsel, COL2_X, y, COL2_W, h, &TEXTSEL_FONT, nullptr,
                                  enable_cb, enable_input_cb, nullptr);
        break;
    case ROW_RESET:
        GUI_CreateButtonPlateText(&o->col2[relrow].button, COL2_X, y, COL2_W, h, &BUTTON_FONT, nullptr, reset_cb,
                                  _tr("Reset"));
        break;
    case ROW_RATE:
        GUI_CreateTextSelectPlate(&o->col2[relrow].textsel, COL2_X, y, COL2_W, h, &TEXTSEL_FONT, nullptr, rate_cb,
                                  nullptr);
        break;
    case ROW_SELECT:
        GUI_CreateTextSelectPlate(&o->col2[relrow].textsel, COL2_X, y, COL2_W, h, &TEXTSEL_FONT, select_all_cb,
                                  seltype_cb, nullptr);
        break;
    default:
        GUI_CreateButtonPlateText(&o->col2[relrow].button, COL2_X, y, COL2_W, h, &BUTTON_FONT, onoff_cb,
                                  toggle_cb, (const void*)(intptr_t)source_of_row(absrow));
        break;
    }
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.datalog.col2[relrow];
}

static const char* remaining_cb(guiObject_t* obj, const void* data)
{
    tfp_snprintf(remaining_text, sizeof(remaining_text), _tr("%d bytes left"), (int)dp->remaining);
    return remaining_text;
}

static const char* enable_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    Model.datalog.enable = (u8)INPUT_SelectSource(Model.datalog.enable, dir, &changed);
    if (changed)
        DATALOG_UpdateState();
    return INPUT_SourceName(value_text, Model.datalog.enable);
}

static const char* enable_input_cb(guiObject_t* obj, int src, int value, void* data)
{
    u8 changed = 0;
    Model.datalog.enable = (u8)INPUT_SelectInput(Model.datalog.enable, (unsigned)src, &changed);
    if (changed)
        DATALOG_UpdateState();
    return INPUT_SourceName(value_text, Model.datalog.enable);
}

static void reset_cb(guiObject_t* obj, const void* data)
{
    DATALOG_Reset();
    dp->remaining = DATALOG_Remaining();
    GUI_Redraw(&gui_objs.u.datalog.remaining);
}

// A new rate is a new header: the logger starts over with it.
static const char* rate_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    Model.datalog.rate = (u8)GUI_TextSelectHelper(Model.datalog.rate, 0, DLOG_RATE_LAST - 1, dir, 1, 1, &changed);
    if (changed)
        DATALOG_UpdateState();
    return DATALOG_RateString(Model.datalog.rate);
}

static const char* seltype_cb(guiObject_t* obj, int dir, void* data)
{
    dp->seltype = (u8)GUI_TextSelectHelper(dp->seltype, 0, 1, dir, 1, 1, nullptr);
    return dp->seltype ? _tr("All") : _tr("None");
}

static void select_all_cb(guiObject_t* obj, void* data)
{
    if (locked())
        return;
    memset(Model.datalog.source, dp->seltype ? 0xFF : 0, sizeof(Model.datalog.source));
    DATALOG_UpdateState();
    GUI_RedrawAllObjects();
}

static const char* onoff_cb(guiObject_t* obj, const void* data)
{
    int src = (int)(intptr_t)data;
    return Model.datalog.source[src / 8] & (1 << (src % 8)) ? _tr("On") : _tr("Off");
}

static void toggle_cb(guiObject_t* obj, const void* data)
{
    if (locked())
        return;
    int src = (int)(intptr_t)data;
    DATALOG_ApplyMask(src, !(Model.datalog.source[src / 8] & (1 << (src % 8))));
    DATALOG_UpdateState();
    GUI_Redraw(obj);
}
