// Throttle curves and Pitch curves: the 9-point curve of the line of each
// flight mode (and, for pitch, of the throttle-hold line), points set by hand
// or interpolated between them, with the curve's graph. Owns the flight mode
// shown, the hold state and which points are set by hand.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define MODELBL_W 32
#define MODE_X 32
#define MODE_W 59
#define HOLD_X 92
#define HOLD_W 36
#define POINT_LABEL_W 6
#define POINT_W 31
#define POINT_H 9
#define POINT_ROW_SPACE 10
#define RIGHT_X 40
#define MID_X 20
#define GRAPH_X 77
#define GRAPH_SIZE 50
#define POINT_LIMIT 100
#define LONG_STEP 5
#define INPUT_THRESHOLD 100
#define LAST_POINT (NUM_CURVE_POINTS - 1)
#define POINT_SPACING (2 * CHAN_MAX_VALUE / LAST_POINT)
#define NUM_BITMAPS 7

static const struct LabelDesc separator_desc = {0, LABEL_FILL, 0, 0xffff, 0xffff, 0xffff};

// Where each point's label and selector go, in selection order: line and x.
static const struct {
    u8 point;
    u8 line;
    u8 x;
    const char* label;
} point_place[NUM_CURVE_POINTS] = {
    {0, 0, 0, _tr_noop("L")},       {8, 0, RIGHT_X, _tr_noop("H")}, {4, 1, MID_X, "M"},
    {1, 2, 0, "2"},       {2, 2, RIGHT_X, "3"}, {3, 3, 0, "4"},
    {5, 3, RIGHT_X, "6"}, {6, 4, 0, "7"},       {7, 4, RIGHT_X, "8"},
};

static struct mixer_page* const mp = &pagemem.u.mixer_page;
static u8 pit_mode;                         // enum PitThroMode
static u8 curve_mode;                       // enum CurvesMode
static u8 pit_hold_state;                   // the pitch channel has its hold line
static u8 selectable_bitmaps[NUM_BITMAPS];  // per curve and flight mode: bit i - 1, point i set by hand
static s8 bitmap_points[NUM_BITMAPS][NUM_CURVE_POINTS];   // the curve each bitmap was last kept for
static u8 fm_positions;                     // positions of the flight-mode switch
static u8 valid;
static char valstr[8];

static void curves_init(unsigned mode);
static int load_lines();
static void select_line();
static void keep_points();
static u8* bitmap();
static s8 point_value(const struct Mixer* line, unsigned i);
static void make_9point(struct Mixer* line);
static u8 derived_bitmap(const struct Mixer* line);
static void update_points();
static const char* mode_cb(guiObject_t* obj, int dir, void* data);
static const char* hold_cb(guiObject_t* obj, int dir, void* data);
static const char* point_cb(guiObject_t* obj, int dir, void* data);
static void point_toggle_cb(guiObject_t* obj, void* data);
static s32 graph_cb(s32 xval, void* data);
static u8 graph_point_cb(s16* x, s16* y, u8 pos, void* data);

void PAGE_ThroCurvesInit(int page)
{
    curves_init(CURVESMODE_THROTTLE);
}

void PAGE_PitCurvesInit(int page)
{
    curves_init(CURVESMODE_PITCH);
}

void PAGE_CurvesEvent()
{
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    if (valid && MIXER_GetCachedInputs(mp->raw, INPUT_THRESHOLD) && !(o->graph.header.flags & OBJFLAG_HIDDEN))
        GUI_Redraw(&o->graph);
}

static void curves_init(unsigned mode)
{
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(mp, 0, sizeof(*mp));
    curve_mode = (u8)mode;
    valid = (u8)load_lines();
    if (!valid) {
        PAGE_ShowHeader(PAGE_GetName(mode == CURVESMODE_PITCH ? PAGEID_PITCURVES : PAGEID_THROCURVES));
        STANDARD_ShowInvalid(&o->msg);
        return;
    }
    if (pit_mode >= fm_positions && (curve_mode == CURVESMODE_THROTTLE || pit_mode != PITTHROMODE_HOLD))
        pit_mode = PITTHROMODE_NORMAL;
    u8 hh = Display.metrics.header_height;
    u8 hwh = Display.metrics.header_widget_height;
    GUI_CreateLabelBox(&o->modelbl, 0, 0, MODELBL_W, hh, &LABEL_FONT, nullptr, nullptr, _tr("Mode"));
    GUI_CreateRect(&o->separator, 0, hwh, LCD_WIDTH, 1, &separator_desc);
    GUI_CreateTextSelectPlate(&o->mode, MODE_X, 0, MODE_W, hwh, &TEXTSEL_FONT, nullptr, mode_cb, nullptr);
    GUI_CreateTextSelectPlate(&o->hold, HOLD_X, 0, HOLD_W, hwh, &TEXTSEL_FONT, nullptr, hold_cb, nullptr);
    select_line();
    STANDARD_DrawCurvePoints(o->label, o->point, *bitmap(), point_toggle_cb, point_cb);
    MIXER_GetCachedInputs(mp->raw, 0);
    GUI_CreateXYGraph(&o->graph, GRAPH_X, hh, GRAPH_SIZE, GRAPH_SIZE, CHAN_MIN_VALUE, CHAN_MIN_VALUE, CHAN_MAX_VALUE,
                      CHAN_MAX_VALUE, 0, 0, graph_cb, graph_point_cb, nullptr, nullptr);
    update_points();
    GUI_SetSelected((guiObject_t*)&o->mode);
}

// The channel's lines: one per flight-mode position, for pitch perhaps the
// hold line last. 1 when they match the switches.
static int load_lines()
{
    unsigned ch = curve_mode == CURVESMODE_PITCH ? mapped_std_channels.pitch : mapped_std_channels.throttle;
    int n = STDMIX_GetMixers(mp->mixer_ptr, ch, NUM_STD_MIXER_PTRS);
    fm_positions = (u8)STDMIX_SwitchPositions(SWITCHFUNC_FLYMODE);
    pit_hold_state = 0;
    if (curve_mode == CURVESMODE_PITCH) {
        const struct Mixer* last = mp->mixer_ptr[3] ? mp->mixer_ptr[3] : mp->mixer_ptr[2];
        unsigned hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
        pit_hold_state = (u8)(last && MIXER_SRC(hold) && STDMIX_SameSwitch(last->sw, hold));
    }
    return n == fm_positions + pit_hold_state && fm_positions <= PITTHROMODE_HOLD;
}

// The line the points edit; null in hold mode without a hold line.
static void select_line()
{
    if (pit_mode == PITTHROMODE_HOLD)
        mp->cur_mixer = pit_hold_state ? mp->mixer_ptr[fm_positions] : nullptr;
    else
        mp->cur_mixer = mp->mixer_ptr[pit_mode];
    // A curve seen for the first time, or changed since (another model, the
    // advanced editor): the points off the straight line between their
    // neighbours count as set by hand, so the first edit keeps its shape.
    if (mp->cur_mixer) {
        s8 p[NUM_CURVE_POINTS];
        for (unsigned i = 0; i < NUM_CURVE_POINTS; i++)
            p[i] = point_value(mp->cur_mixer, i);
        if (*bitmap() == 0 || memcmp(p, bitmap_points[bitmap() - selectable_bitmaps], sizeof(p)))
            *bitmap() = derived_bitmap(mp->cur_mixer);
        keep_points();
    }
}

static void keep_points()
{
    if (mp->cur_mixer)
        for (unsigned i = 0; i < NUM_CURVE_POINTS; i++)
            bitmap_points[bitmap() - selectable_bitmaps][i] = point_value(mp->cur_mixer, i);
}

static u8* bitmap()
{
    return &selectable_bitmaps[pit_mode + 4 * curve_mode];
}

static s8 point_value(const struct Mixer* line, unsigned i)
{
    if (CURVE_TYPE(&line->curve) == CURVE_9POINT)
        return line->curve.points[i];
    return (s8)(CURVE_Evaluate(-CHAN_MAX_VALUE + (s32)i * POINT_SPACING, &line->curve) / 100);
}

// A curve of another shape becomes the 9-point curve it showed.
static void make_9point(struct Mixer* line)
{
    if (CURVE_TYPE(&line->curve) == CURVE_9POINT)
        return;
    s8 p[NUM_CURVE_POINTS];
    for (unsigned i = 0; i < NUM_CURVE_POINTS; i++)
        p[i] = point_value(line, i);
    memset(line->curve.points, 0, sizeof(line->curve.points));
    memcpy(line->curve.points, p, sizeof(p));
    CURVE_SET_TYPE(&line->curve, CURVE_9POINT);
}

// The fewest points set by hand (up to rounding) that give the curve again.
static u8 derived_bitmap(const struct Mixer* line)
{
    s8 p[NUM_CURVE_POINTS], q[NUM_CURVE_POINTS];
    for (unsigned i = 0; i < NUM_CURVE_POINTS; i++)
        p[i] = point_value(line, i);
    u8 bits = 0;
    for (unsigned i = 1; i < LAST_POINT; i++)
        if (p[i] != p[i - 1] + (p[i + 1] - p[i - 1]) / 2)
            bits |= (u8)(1 << (i - 1));
    // Rounding may leave a point one off: it is set by hand too, until the
    // interpolation gives every point again.
    for (;;) {
        memcpy(q, p, sizeof(q));
        STANDARD_InterpolatePoints(q, bits);
        unsigned i = 1;
        while (i < LAST_POINT && q[i] == p[i])
            i++;
        if (i == LAST_POINT)
            return bits;
        bits |= (u8)(1 << (i - 1));
    }
}

// Points shown, enabled by their state, hidden with no line to edit.
static void update_points()
{
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    u8 hidden = mp->cur_mixer == nullptr;
    u8 bits = *bitmap();
    keep_points();
    for (unsigned k = 0; k < NUM_CURVE_POINTS; k++) {
        unsigned i = (unsigned)(intptr_t)o->point[k].cb_data;
        GUI_SetHidden((guiObject_t*)&o->label[k], hidden);
        GUI_SetHidden((guiObject_t*)&o->point[k], hidden);
        if (i > 0 && i < LAST_POINT)
            GUI_TextSelectEnable(&o->point[k], (bits >> (i - 1)) & 1);
        GUI_Redraw(&o->point[k]);
    }
    GUI_SetHidden((guiObject_t*)&o->graph, hidden);
    GUI_SetHidden((guiObject_t*)&o->hold, pit_mode != PITTHROMODE_HOLD);
    GUI_Redraw(&o->graph);
}

// Pitch has the hold mode after the flight modes the switch has.
static const char* mode_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned last = curve_mode == CURVESMODE_PITCH ? (unsigned)PITTHROMODE_HOLD : fm_positions - 1u;
    u8 changed = 0;
    unsigned m = (unsigned)GUI_TextSelectHelper(pit_mode, 0, (s32)last, (s8)(dir > 0 ? 1 : dir < 0 ? -1 : 0), 1, 1,
                                                &changed);
    if (m >= fm_positions && m != PITTHROMODE_HOLD)
        m = dir > 0 ? (unsigned)PITTHROMODE_HOLD : fm_positions - 1u;
    if (m != pit_mode) {
        pit_mode = (u8)m;
        select_line();
        update_points();
    }
    return STDMIX_ModeName(pit_mode);
}

// The hold line is a copy of the first line, switched by the hold switch's
// first position inverted (so it acts while the hold is on).
static const char* hold_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned hold = MIXER_SRC(mapped_std_channels.switches[SWITCHFUNC_HOLD]);
    unsigned want = dir > 0 ? 1 : dir < 0 ? 0 : pit_hold_state;
    if (want != pit_hold_state && (hold || !want) && mp->mixer_ptr[0]) {
        struct Mixer lines[NUM_STD_MIXER_PTRS];
        for (unsigned i = 0; i < fm_positions; i++)
            lines[i] = *mp->mixer_ptr[i];
        unsigned n = fm_positions;
        if (want) {
            lines[n] = lines[0];
            lines[n].sw = (u8)(INPUT_GetFirstSwitch(hold) | SRC_INVERT);
            n++;
        }
        MIXER_SetMixers(lines, (int)n);
        load_lines();
        select_line();
        update_points();
    }
    return _tr(pit_hold_state ? "On" : "Off");
}

static const char* point_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned i = (unsigned)(intptr_t)data;
    struct Mixer* line = mp->cur_mixer;
    if (!line)
        return "";
    s32 v = point_value(line, i);
    if (dir && GUI_IsTextSelectEnabled(obj)) {
        u8 changed = 0;
        v = GUI_TextSelectHelper(v, -POINT_LIMIT, POINT_LIMIT, (s8)dir, 1, LONG_STEP, &changed);
        if (changed) {
            make_9point(line);
            line->curve.points[i] = (s8)v;
            STANDARD_InterpolatePoints(line->curve.points, *bitmap());
            update_points();
        }
    }
    tfp_snprintf(valstr, sizeof(valstr), "%d", (int)v);
    return valstr;
}

// ENTER on a middle point: set by hand, or back to interpolated.
static void point_toggle_cb(guiObject_t* obj, void* data)
{
    unsigned i = (unsigned)(intptr_t)data;
    struct Mixer* line = mp->cur_mixer;
    if (!line || i == 0 || i >= LAST_POINT)
        return;
    *bitmap() ^= (u8)(1 << (i - 1));
    if (!((*bitmap() >> (i - 1)) & 1)) {
        make_9point(line);
        STANDARD_InterpolatePoints(line->curve.points, *bitmap());
    }
    update_points();
}

static s32 graph_cb(s32 xval, void* data)
{
    return mp->cur_mixer ? CURVE_Evaluate(xval, &mp->cur_mixer->curve) : 0;
}

static u8 graph_point_cb(s16* x, s16* y, u8 pos, void* data)
{
    const struct Mixer* line = mp->cur_mixer;
    if (pos != 0 || !line)
        return 0;
    s32 v = mp->raw[MIXER_SRC(line->src)];
    if (v > CHAN_MAX_VALUE)
        v = CHAN_MAX_VALUE;
    if (v < CHAN_MIN_VALUE)
        v = CHAN_MIN_VALUE;
    *x = (s16)v;
    *y = (s16)STDMIX_EvalMixerCb(v, line, CHAN_MAX_VALUE, CHAN_MIN_VALUE);
    return 1;
}

void STANDARD_DrawCurvePoints(guiLabel_t* labels, guiTextSelect_t* selects, u8 selectable_bitmap,
                              guiTextSelectSelectCB sel_cb, guiTextSelectValueCB value_cb)
{
    u16 y0 = Display.metrics.line_space;
    for (unsigned k = 0; k < NUM_CURVE_POINTS; k++) {
        unsigned i = point_place[k].point;
        u16 x = point_place[k].x, y = (u16)(y0 + point_place[k].line * POINT_ROW_SPACE);
        int middle = i > 0 && i < LAST_POINT;
        GUI_CreateLabelBox(&labels[k], x, y, POINT_LABEL_W, POINT_H, &TINY_FONT, nullptr, nullptr,
                           middle ? point_place[k].label : _tr(point_place[k].label));
        GUI_CreateTextSelectPlate(&selects[k], x + POINT_LABEL_W, y, POINT_W, POINT_H, &TINY_FONT,
                                  middle ? sel_cb : nullptr, value_cb, (void*)(intptr_t)i);
        if (middle)
            GUI_TextSelectEnable(&selects[k], (selectable_bitmap >> (i - 1)) & 1);
    }
}

void STANDARD_InterpolatePoints(s8* points, u8 selectable_bitmap)
{
    unsigned a = 0;
    for (unsigned j = 1; j <= LAST_POINT; j++) {
        if (j != LAST_POINT && !((selectable_bitmap >> (j - 1)) & 1))
            continue;
        for (unsigned k = a + 1; k < j; k++)
            points[k] = (s8)(points[a] + (points[j] - points[a]) * (int)(k - a) / (int)(j - a));
        a = j;
    }
}
