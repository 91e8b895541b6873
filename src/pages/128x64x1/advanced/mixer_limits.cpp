// The limits editor of one output channel: reverse, fail-safe, safety switch
// and value, end points, servo scaling, sub-trim and speed, written straight
// into the model's limit record. Owns the copy taken on entry for "Revert".
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define TITLE_W 62
#define REVERT_X 66
#define REVERT_W 54
#define LABEL_W 63
#define VALUE_X 63
#define VALUE_W 60
#define LONG_STEP 5
#define FAILSAFE_MAX 125
#define SAFETYVAL_MAX 150
// Limits, scales and speed are stored in single unsigned bytes, so this may not be raised above
// 255.
#define LIMIT_MAX 250
#define SCALE_MIN 1
// In tenths: 500 is shown as 50.0.
#define SUBTRIM_MAX 500
#define LABEL_LEN 16

// The order is the order on screen. The numbers also index `row_labels` and travel to the
// callbacks as their data, so a new row needs its label at the same position.
enum LimitRow {
    ROW_REVERSE,
    ROW_FAILSAFE,
    ROW_SAFETY,
    ROW_SAFEVAL,
    ROW_MINLIMIT,
    ROW_MAXLIMIT,
    ROW_SCALENEG,
    ROW_SCALEPOS,
    ROW_SUBTRIM,
    ROW_SPEED,
    NUM_LIMIT_ROWS,
};

static struct mixer_page* const mp = &pagemem.u.mixer_page;
// The two scale rows have no entry here, as their labels are put together on entry; row_cb must
// pick those before it looks in this table.
static const char* const row_labels[NUM_LIMIT_ROWS] = {
    _tr_noop("Reverse"), _tr_noop("Fail-safe"), _tr_noop("Safety"), _tr_noop("Safe Val"), _tr_noop("Min Limit"), _tr_noop("Max Limit"), nullptr, nullptr, _tr_noop("Subtrim"), _tr_noop("Speed"),
};

static struct Limit origin_limit;
// Shared by value_cb and input_cb, so a text holds only until the next call.
static char valstr[SOURCE_NAME_LEN];
static char scale_label[2][LABEL_LEN];
// Which limit row each on-screen row object currently shows, -1 for none; redraw_row and
// set_safety use it to find a row again after scrolling.
static int shown_row[NUM_LIST_ROW_OBJS];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* value_cb(guiObject_t* obj, int dir, void* data);
static const char* input_cb(guiObject_t* obj, int src, int value, void* data);
static void select_cb(guiObject_t* obj, void* data);
static void revert_cb(guiObject_t* obj, const void* data);
static void redraw_row(int row);
static void set_safety(unsigned sw);

void PAGE_EditLimitsInit(int page)
{
    struct advlimit_obj* o = &gui_objs.u.advlimit;
    // A page number outside the outputs, such as -1, reopens the channel already being edited and
    // keeps the earlier copy, so Revert still goes back to the values from the first entry.
    if (page >= 0 && page < NUM_OUT_CHANNELS) {
        mp->channel = (u8)page;
        mp->limit = MIXER_GetLimit((unsigned)page);
        origin_limit = *mp->limit;
    }
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    tfp_snprintf(scale_label[0], LABEL_LEN, _tr("Scale%s"), "-");
    tfp_snprintf(scale_label[1], LABEL_LEN, _tr("Scale%s"), "+");
    // Cleared before the list is created, so that no row number from an earlier visit is matched.
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        shown_row[i] = -1;
    u8 hh = Display.metrics.header_height;
    GUI_CreateLabelBox(&o->title, 0, 0, TITLE_W, hh, &TITLE_FONT, MIXPAGE_ChanNameProtoCB, nullptr,
                       (const void*)(intptr_t)mp->channel);
    GUI_CreateButtonPlateText(&o->revert, REVERT_X, 0, REVERT_W, Display.metrics.header_widget_height, &BUTTON_FONT,
                              nullptr, revert_cb, _tr("Revert"));
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space,
                         NUM_LIMIT_ROWS, row_cb, getobj_cb, nullptr, nullptr);
    GUI_SetSelected((guiObject_t*)&o->value[0]);
}

// Safe Val follows the safety switch; Scale- mirrors Scale+ while it is 0.
static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct advlimit_obj* o = &gui_objs.u.advlimit;
    u8 lh = Display.metrics.line_height;
    const char* label = absrow == ROW_SCALENEG   ? scale_label[0]
                        : absrow == ROW_SCALEPOS ? scale_label[1]
                                                 : _tr(row_labels[absrow]);
    void* row = (void*)(intptr_t)absrow;
    // Row objects are reused while scrolling, so the entry is renewed each time a row is built.
    shown_row[relrow] = absrow;
    GUI_CreateLabelBox(&o->label[relrow], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, label);
    // Pressing toggles something only on these three rows: reverse, the fail-safe on or off, and
    // the inversion of the safety switch.
    int pressable = absrow == ROW_REVERSE || absrow == ROW_FAILSAFE || absrow == ROW_SAFETY;
    // The safety row also accepts an input directly, through input_cb, besides stepping through
    // the sources.
    if (absrow == ROW_SAFETY)
        GUI_CreateTextSourcePlate(&o->value[relrow], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, select_cb, value_cb,
                                  input_cb, row);
    else
        GUI_CreateTextSelectPlate(&o->value[relrow], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT,
                                  pressable ? select_cb : nullptr, value_cb, row);
    if (absrow == ROW_SAFEVAL)
        GUI_TextSelectEnable(&o->value[relrow], mp->limit->safetysw != 0);
    // Pressing inverts the switch, which makes sense only once one is chosen.
    if (absrow == ROW_SAFETY)
        GUI_TextSelectEnablePress(&o->value[relrow], MIXER_SRC(mp->limit->safetysw) != 0);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.advlimit.value[relrow];
}

static const char* value_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = mp->limit;
    int row = (int)(intptr_t)data;
    u8 changed = 0;
    switch (row) {
    case ROW_REVERSE: {
        u8 old = l->flags;
        if (dir > 0)
            l->flags |= CH_REVERSE;
        else if (dir < 0)
            l->flags &= ~CH_REVERSE;
        // The title shows a reversed channel with a leading "!", so it changes along with the
        // flag.
        if (old != l->flags)
            GUI_Redraw(&gui_objs.u.advlimit.title);
        return _tr((l->flags & CH_REVERSE) ? "Reversed" : "Normal");
    }
    case ROW_FAILSAFE:
        // While fail-safe is off, turning does nothing and the stored value stays as it was;
        // pressing the row switches it on.
        if (!(l->flags & CH_FAILSAFE_EN))
            return _tr("Off");
        l->failsafe = (s8)GUI_TextSelectHelper(l->failsafe, -FAILSAFE_MAX, FAILSAFE_MAX, (s8)dir, 1, LONG_STEP, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", l->failsafe);
        return valstr;
    case ROW_SAFETY: {
        unsigned sw = INPUT_SelectSource(l->safetysw, dir, &changed);
        // Goes through set_safety rather than a plain store, so that the Safe Val row is updated
        // too.
        if (changed)
            set_safety(sw);
        return INPUT_SourceName(valstr, l->safetysw);
    }
    case ROW_SAFEVAL:
        // Without a safety switch the row shows a fixed 0 and cannot be changed.
        if (!GUI_IsTextSelectEnabled(obj))
            return "0";
        l->safetyval = (s16)GUI_TextSelectHelper(l->safetyval, -SAFETYVAL_MAX, SAFETYVAL_MAX, (s8)dir, 1, LONG_STEP,
                                                 nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", l->safetyval);
        return valstr;
    case ROW_MINLIMIT:
        // The lower limit is stored as a positive size but edited as a negative number: a stored
        // 100 is edited as -100, and one step up gives -99, stored as 99.
        l->min = (u8)-GUI_TextSelectHelper(-(s32)l->min, -LIMIT_MAX, 0, (s8)dir, 1, LONG_STEP, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", -(int)l->min);
        return valstr;
    case ROW_MAXLIMIT:
        l->max = (u8)GUI_TextSelectHelper(l->max, 0, LIMIT_MAX, (s8)dir, 1, LONG_STEP, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", l->max);
        return valstr;
    case ROW_SCALENEG: {
        // 0 stored means "as Scale+"; choosing Scale+'s value stores 0 again.
        s32 v = l->servoscale_neg ? l->servoscale_neg : l->servoscale;
        v = GUI_TextSelectHelper(v, SCALE_MIN, LIMIT_MAX, (s8)dir, 1, LONG_STEP, nullptr);
        // With Scale+ at 100 and 0 stored, the row shows 100. One step down stores 99, and
        // stepping back up to 100 stores 0, so the row follows Scale+ again.
        l->servoscale_neg = v == l->servoscale ? 0 : (u8)v;
        tfp_snprintf(valstr, sizeof(valstr), "%d", (int)v);
        return valstr;
    }
    case ROW_SCALEPOS:
        l->servoscale = (u8)GUI_TextSelectHelper(l->servoscale, SCALE_MIN, LIMIT_MAX, (s8)dir, 1, LONG_STEP, &changed);
        // Scale- shows Scale+'s value while it stores 0, so its text is out of date after this
        // change.
        if (changed && l->servoscale_neg == 0)
            redraw_row(ROW_SCALENEG);
        tfp_snprintf(valstr, sizeof(valstr), "%d", l->servoscale);
        return valstr;
    case ROW_SUBTRIM: {
        l->subtrim = (s16)GUI_TextSelectHelper(l->subtrim, -SUBTRIM_MAX, SUBTRIM_MAX, (s8)dir, 1, LONG_STEP, nullptr);
        // The sign is printed separately because the division drops it for small values: -5 / 10
        // is 0, yet the text has to be "-0.5".
        int v = l->subtrim < 0 ? -l->subtrim : l->subtrim;
        tfp_snprintf(valstr, sizeof(valstr), "%s%d.%d", l->subtrim < 0 ? "-" : "", v / 10, v % 10);
        return valstr;
    }
    default:
        l->speed = (u8)GUI_TextSelectHelper(l->speed, 0, LIMIT_MAX, (s8)dir, 1, LONG_STEP, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", l->speed);
        return valstr;
    }
}

// Takes over the input reported in `src`, by the same route as stepping to it: a change goes
// through set_safety, and the text is read back from the stored switch.
static const char* input_cb(guiObject_t* obj, int src, int value, void* data)
{
    u8 changed = 0;
    unsigned sw = INPUT_SelectInput(mp->limit->safetysw, (unsigned)src, &changed);
    if (changed)
        set_safety(sw);
    return INPUT_SourceName(valstr, mp->limit->safetysw);
}

static void select_cb(guiObject_t* obj, void* data)
{
    struct Limit* l = mp->limit;
    switch ((int)(intptr_t)data) {
    case ROW_REVERSE:
        l->flags ^= CH_REVERSE;
        GUI_Redraw(&gui_objs.u.advlimit.title);
        break;
    case ROW_FAILSAFE: l->flags ^= CH_FAILSAFE_EN; break;
    case ROW_SAFETY:
        // With no switch chosen there is nothing to invert, and setting the bit alone would make
        // the field nonzero.
        if (!MIXER_SRC(l->safetysw))
            return;
        // Flips only the inversion. The switch itself stays, so Safe Val keeps its value and
        // remains editable.
        l->safetysw ^= SRC_INVERT;
        break;
    default: return;
    }
    GUI_Redraw(obj);
}

static void revert_cb(guiObject_t* obj, const void* data)
{
    // Has to come before the copy: set_safety clears the safety value when there is no switch, and
    // the copy then restores the whole record. The call is needed for the row states, which the
    // copy does not touch.
    set_safety(origin_limit.safetysw);
    *mp->limit = origin_limit;
    GUI_RedrawAllObjects();
}

static void redraw_row(int row)
{
    // A row scrolled out of view needs no redraw, as row_cb builds it afresh when it returns. The
    // flag check skips entries whose object is no longer in use.
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        if (shown_row[i] == row && (gui_objs.u.advlimit.value[i].header.flags & OBJFLAG_USED))
            GUI_Redraw(&gui_objs.u.advlimit.value[i]);
}

static void set_safety(unsigned sw)
{
    struct Limit* l = mp->limit;
    // A safety value has no meaning without a switch, so it is reset and does not come back when a
    // switch is chosen later.
    if (!sw)
        l->safetyval = 0;
    l->safetysw = (u8)sw;
    // Updates only the rows on screen; row_cb sets the same states for rows that scroll into view
    // later.
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++) {
        if (!(gui_objs.u.advlimit.value[i].header.flags & OBJFLAG_USED))
            continue;
        if (shown_row[i] == ROW_SAFEVAL) {
            GUI_TextSelectEnable(&gui_objs.u.advlimit.value[i], sw != 0);
            GUI_Redraw(&gui_objs.u.advlimit.value[i]);
        } else if (shown_row[i] == ROW_SAFETY) {
            GUI_TextSelectEnablePress(&gui_objs.u.advlimit.value[i], MIXER_SRC(sw) != 0);
        }
    }
}
