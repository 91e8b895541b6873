// The curve editor: point count and smoothing of multi-point curves, the
// points themselves (both sides at once for a symmetric expo or deadband),
// and the graph of the curve being edited. Works on the copy in
// `mixer_page.edit` and writes it back into the template editor's line.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define TYPE_W 60
#define SAVE_X 68
#define SAVE_W 60
#define SEPARATOR_H 1
#define SMOOTH_LBL_W 39
#define SMOOTH_X 39
#define SMOOTH_W 35
#define POINT_LBL_W 50
#define POINT_X 50
#define POINT_W 24
// The left column is 74 pixels wide in every layout: 39 + 35 for the smoothing row, 50 + 24 for
// the point row. The graph then spans 77 to 127.
#define WIDE_W 74
#define GRAPH_X 77
#define GRAPH_SIZE 50
// In tenths: 255 is shown as 25.5 and fills the whole byte of a curve point.
#define DEADBAND_MAX 255
#define LONG_STEP 5
// One below the first point index, so that symmetric, positive and negative form the unbroken
// range -1 to 1 for the selector.
#define POINT_SYMMETRIC -1

static struct mixer_page* const mp = &pagemem.u.mixer_page;
static const struct LabelDesc separator_desc = {0, LABEL_FILL, 0, 0xffff, 0xffff, 0xffff};
static struct curve_edit* const edit = &mp->edit;
// Shared by the text callbacks, so a returned text holds only until the next of them runs.
static char valstr[CURVE_NAME_LEN + 4];

static unsigned curve_buttons(u32 buttons, unsigned flags, void* data);
static int is_multipoint(unsigned type);
static int is_pos_neg(unsigned type);
static void store_curve();
static const char* type_cb(guiObject_t* obj, int dir, void* data);
static const char* smooth_cb(guiObject_t* obj, int dir, void* data);
static const char* point_cb(guiObject_t* obj, int dir, void* data);
static const char* posneg_cb(guiObject_t* obj, int dir, void* data);
static const char* value_cb(guiObject_t* obj, int dir, void* data);
static void save_cb(guiObject_t* obj, const void* data);
static s32 graph_cb(s32 xval, void* data);

// Expects `cur_mixer` and `curveptr` in the page memory to be set by the caller; the page argument
// is not used.
void PAGE_EditCurvesInit(int page)
{
    struct advcurve_obj* o = &gui_objs.u.advcurve;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(curve_buttons);
    edit->pointnum = 0;
    edit->reverse = MIXER_SRC_IS_INV(mp->cur_mixer->src);
    edit->curve = *edit->curveptr;
    unsigned type = CURVE_TYPE(&edit->curve);
    // Equal sides open as symmetric, so that one edit moves both. Points 20 and 20 start at
    // Symmetric, while 20 and 30 start at index 0, the positive side.
    if ((type == CURVE_EXPO || type == CURVE_DEADBAND) && edit->curve.points[0] == edit->curve.points[1])
        edit->pointnum = POINT_SYMMETRIC;

    u8 ls = Display.metrics.line_space;
    u8 lh = Display.metrics.line_height;
    u8 wh = Display.metrics.header_widget_height;
    // As high as the Save button, so neither covers the separator below them.
    GUI_CreateTextSelectPlate(&o->name, 0, 0, TYPE_W, wh, &TEXTSEL_FONT, nullptr, type_cb, nullptr);
    // Only multi-point curves can change type here, and only among themselves, so for the others
    // the selector just shows the name.
    if (!is_multipoint(type))
        GUI_TextSelectEnable(&o->name, 0);
    GUI_CreateButtonPlateText(&o->save, SAVE_X, 0, SAVE_W, wh, &BUTTON_FONT, nullptr, save_cb, _tr("Save"));
    GUI_CreateRect(&o->separator, 0, wh, LCD_WIDTH, SEPARATOR_H, &separator_desc);

    guiObject_t* first;
    u16 value_y;
    if (is_multipoint(type)) {
        GUI_CreateLabelBox(&o->smoothlbl, 0, ls, SMOOTH_LBL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Smooth"));
        GUI_CreateTextSelectPlate(&o->smooth, SMOOTH_X, ls, SMOOTH_W, lh, &TEXTSEL_FONT, nullptr, smooth_cb, nullptr);
        GUI_CreateLabelBox(&o->pointlbl, 0, 2 * ls, POINT_LBL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Point"));
        first = GUI_CreateTextSelectPlate(&o->point, POINT_X, 2 * ls, POINT_W, lh, &TEXTSEL_FONT, nullptr, point_cb,
                                          nullptr);
        value_y = 3 * ls;
    } else if (is_pos_neg(type)) {
        GUI_CreateLabelBox(&o->pointlbl, 0, ls, WIDE_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Pos/Neg"));
        first = GUI_CreateTextSelectPlate(&o->point, 0, 2 * ls, WIDE_W, lh, &TEXTSEL_FONT, nullptr, posneg_cb,
                                          nullptr);
        value_y = 3 * ls;
    } else {
        first = nullptr;
        value_y = 2 * ls;
    }
    GUI_CreateLabelBox(&o->valuelbl, 0, value_y, WIDE_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Value"));
    guiObject_t* value = GUI_CreateTextSelectPlate(&o->value, 0, value_y + ls, WIDE_W, lh, &TEXTSEL_FONT, nullptr,
                                                   value_cb, nullptr);
    GUI_CreateXYGraph(&o->graph, GRAPH_X, lh, GRAPH_SIZE, GRAPH_SIZE, CHAN_MIN_VALUE, CHAN_MIN_VALUE, CHAN_MAX_VALUE,
                      CHAN_MAX_VALUE, 0, 0, graph_cb, nullptr, nullptr, nullptr);
    // The cursor starts on the point selector if the curve has one, otherwise on the value.
    GUI_SetSelected(first ? first : value);
}

// EXIT leaves when it is let go: the release of a press consumed here comes
// back here, while after leaving on the press it would reach the template
// editor and leave that page too.
static unsigned curve_buttons(u32 buttons, unsigned flags, void* data)
{
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        if (flags & BUTTON_RELEASE)
            PAGE_Pop();
        return 1;
    }
    // Releases of the other buttons count as handled, so only presses and long presses get past
    // this point.
    if (flags & BUTTON_RELEASE)
        return 1;
    // A long ENTER saves to the model and stays on the page. The curve must be stored first,
    // because saving reads the mixer lines and not the copy being edited.
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_ENTER))) {
        store_curve();
        PAGE_SaveMixerSetup(mp);
        return 1;
    }
    return 0;
}

// Relies on the multi-point types being consecutive in the curve type enum.
static int is_multipoint(unsigned type)
{
    return type >= CURVE_3POINT && type <= CURVE_13POINT;
}

static int is_pos_neg(unsigned type)
{
    return type == CURVE_EXPO || type == CURVE_DEADBAND;
}

// A symmetric curve has its negative side equal to its positive side.
static void store_curve()
{
    // Until now only points[0] was edited, and points[1] may still hold an older value.
    if (edit->pointnum == POINT_SYMMETRIC)
        edit->curve.points[1] = edit->curve.points[0];
    *edit->curveptr = edit->curve;
    // For an Expo&DR channel this also hands the first line's curve on to the rates linked to it.
    MIXPAGE_Sync();
}

static const char* type_cb(guiObject_t* obj, int dir, void* data)
{
    struct Curve* c = &edit->curve;
    unsigned type = CURVE_TYPE(c);
    if (is_multipoint(type) && dir) {
        u8 changed = 0;
        type = (unsigned)GUI_TextSelectHelper(type, CURVE_3POINT, CURVE_13POINT, (s8)dir, 1, 1, &changed);
        if (changed) {
            CURVE_SET_TYPE(c, type);
            // With fewer points the selected one may be gone: if point 5 (index 4) was selected
            // and 3 points remain, the index becomes 2.
            if ((unsigned)edit->pointnum >= CURVE_NumPoints(c))
                edit->pointnum = (s8)(CURVE_NumPoints(c) - 1);
            GUI_Redraw(&gui_objs.u.advcurve.point);
            GUI_Redraw(&gui_objs.u.advcurve.value);
            GUI_Redraw(&gui_objs.u.advcurve.graph);
        }
    }
    return CURVE_GetName(valstr, c);
}

static const char* smooth_cb(guiObject_t* obj, int dir, void* data)
{
    struct Curve* c = &edit->curve;
    // Right switches smoothing on and left switches it off. The graph is redrawn only on a real
    // change, and a call with dir 0 just returns the text.
    if (dir > 0 && !CURVE_SMOOTHED(c)) {
        CURVE_SET_SMOOTHING(c, 1);
        GUI_Redraw(&gui_objs.u.advcurve.graph);
    } else if (dir < 0 && CURVE_SMOOTHED(c)) {
        CURVE_SET_SMOOTHING(c, 0);
        GUI_Redraw(&gui_objs.u.advcurve.graph);
    }
    return _tr(CURVE_SMOOTHED(c) ? "Yes" : "No");
}

static const char* point_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    int n = (int)CURVE_NumPoints(&edit->curve);
    // The selector counts from 1 and `pointnum` from 0, hence the + 1 going in and the - 1 coming
    // out.
    edit->pointnum = (s8)(GUI_TextSelectHelper(edit->pointnum + 1, 1, n, (s8)dir, 1, 1, &changed) - 1);
    // Choosing another point changes no point's value, so the graph can stay as it is.
    if (changed)
        GUI_Redraw(&gui_objs.u.advcurve.value);
    tfp_snprintf(valstr, sizeof(valstr), "%d", edit->pointnum + 1);
    return valstr;
}

static const char* posneg_cb(guiObject_t* obj, int dir, void* data)
{
    static const char* const names[] = {_tr_noop("Symmetric"), _tr_noop("Pos"), _tr_noop("Neg")};
    u8 changed = 0;
    // Choosing Symmetric leaves points[1] untouched until the curve is stored. With points 20 and
    // -40, going to Symmetric and back to Neg shows -40 again.
    edit->pointnum = (s8)GUI_TextSelectHelper(edit->pointnum, POINT_SYMMETRIC, 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        GUI_Redraw(&gui_objs.u.advcurve.value);
        // The graph depends on this choice, since Symmetric draws points[0] on both sides.
        GUI_Redraw(&gui_objs.u.advcurve.graph);
    }
    // Subtracting -1 turns -1, 0 and 1 into the indexes 0, 1 and 2.
    return _tr(names[edit->pointnum - POINT_SYMMETRIC]);
}

static const char* value_cb(guiObject_t* obj, int dir, void* data)
{
    struct Curve* c = &edit->curve;
    // Symmetric edits points[0]; graph_cb and store_curve carry it over to the other side.
    s8* point = &c->points[edit->pointnum < 0 ? 0 : edit->pointnum];
    s8 old = *point;
    const char* text;
    if (CURVE_TYPE(c) == CURVE_DEADBAND) {
        // A deadband is an unsigned byte kept in a signed one. A value of 200 is stored as -56,
        // read back through the u8 cast as 200 and shown as 20.0; without the cast it would be
        // below the selector's range.
        unsigned v = (unsigned)GUI_TextSelectHelper((u8)*point, 0, DEADBAND_MAX, (s8)dir, 1, LONG_STEP, nullptr);
        *point = (s8)(u8)v;
        tfp_snprintf(valstr, sizeof(valstr), "%d.%d", v / 10, v % 10);
        text = valstr;
    } else {
        text = PAGEMIXER_SetNumberCB(obj, dir, point);
    }
    if (*point != old) {
        GUI_Redraw(&gui_objs.u.advcurve.graph);
        GUI_Redraw(&gui_objs.u.advcurve.name);   // an expo's name shows its value
    }
    return text;
}

// Puts the curve into the edited mixer line and leaves; unlike a long ENTER it does not save the
// channel to the model.
static void save_cb(guiObject_t* obj, const void* data)
{
    store_curve();
    PAGE_Pop();
}

static s32 graph_cb(s32 xval, void* data)
{
    // Works on a copy, so that mirroring the positive side for display does not overwrite the
    // negative point being kept.
    struct Curve c = edit->curve;
    if (edit->pointnum == POINT_SYMMETRIC)
        c.points[1] = c.points[0];
    // With an inverted source the graph is mirrored: at x = 5000 it shows the curve's value for
    // -5000.
    return CURVE_Evaluate(edit->reverse ? -xval : xval, &c);
}
