// D/R & Exp: rate and symmetric expo of the aileron, elevator or rudder line
// of each position of the function's rate switch, with the graphed row's
// curve. Owns the function shown and the row the graph shows.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

// Draws a rate plate and an expo plate for each switch position and edits the model's mixer lines
// in place through mp->mixer_ptr. PAGE_DrExpInit must run first: it loads those pointers, checks
// their number and creates the widgets, and type_cb runs it again after a change of function. The
// value callbacks report to graph_row, which picks the line that graph_cb and graph_point_cb
// evaluate. PAGE_DrExpCurvesEvent refreshes mp->raw and redraws the graph so that the marker
// follows the input.
#define TYPE_W 60
#define LIST_W 76
#define LABEL_W 67
#define RATE_W 30
#define EXPO_X 31
#define EXPO_W 36
#define GRAPH_X 77
#define GRAPH_SIZE 50
// Ten units wider than MARKER_RANGE, so a marker clamped to 12500 still lies inside the graph. A
// curve value of 10000 at the top rate of 125 gives 10000 * 125 / 100 = 12500.
#define GRAPH_Y_RANGE 12510
#define MARKER_RANGE 12500
#define MAX_SCALAR 125
#define EXPO_LIMIT 100
#define LONG_STEP 5
#define INPUT_THRESHOLD 100
#define NUM_DREXP_TYPES 3

static const struct LabelDesc separator_desc = {0, LABEL_FILL, 0, 0xffff, 0xffff, 0xffff};

static struct mixer_page* const mp = &pagemem.u.mixer_page;
static u8 drexp_type;         // 0 AIL, 1 ELE, 2 RUD
static u8 current_pit_mode;   // the row the graph shows
static u8 num_rows;           // 0 while the page shows the invalid notice
static char valstr[2][8];

static const char* type_cb(guiObject_t* obj, int dir, void* data);
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* rate_cb(guiObject_t* obj, int dir, void* data);
static const char* expo_cb(guiObject_t* obj, int dir, void* data);
static void graph_row(guiObject_t* obj, unsigned row, u8 changed);
static s32 graph_cb(s32 xval, void* data);
static u8 graph_point_cb(s16* x, s16* y, u8 pos, void* data);

static unsigned type_channel()
{
    return drexp_type == 0 ? mapped_std_channels.aile
         : drexp_type == 1 ? mapped_std_channels.elev
                           : mapped_std_channels.rudd;
}

void PAGE_DrExpInit(int page)
{
    struct stddrexp_obj* o = &gui_objs.u.stddrexp;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    if (drexp_type >= NUM_DREXP_TYPES)
        drexp_type = 0;
    u8 hh = Display.metrics.header_height;
    u8 hwh = Display.metrics.header_widget_height;
    GUI_CreateRect(&o->separator, 0, hwh, LCD_WIDTH, 1, &separator_desc);
    GUI_CreateTextSelectPlate(&o->type, 0, 0, TYPE_W, hwh, &TEXTSEL_FONT, nullptr, type_cb, nullptr);
    GUI_SetSelected((guiObject_t*)&o->type);
    int n = STDMIX_GetMixers(mp->mixer_ptr, type_channel(), NUM_STD_MIXER_PTRS);
    // Rows are matched to switch positions by index, so the numbers must agree. A full pointer
    // array is refused too, because STDMIX_GetMixers stops at its count and further lines could go
    // unnoticed. Adding drexp_type needs the three D/R switch functions to be consecutive, in the
    // order AIL, ELE, RUD.
    if (n != STDMIX_SwitchPositions(SWITCHFUNC_DREXP_AIL + drexp_type) || n >= NUM_STD_MIXER_PTRS) {
        // Zero keeps PAGE_DrExpCurvesEvent from redrawing a graph that this path doesn't create.
        num_rows = 0;
        STANDARD_ShowInvalid(&o->msg);
        return;
    }
    num_rows = (u8)n;
    // The graphed row outlives a change of function: row 2 kept from a three-line function would
    // pick a null pointer in a two-line one.
    if (current_pit_mode >= num_rows)
        current_pit_mode = 0;
    GUI_CreateScrollable(&o->scrollable, 0, hh, LIST_W, LCD_HEIGHT - hh, 2 * Display.metrics.line_space, num_rows,
                         row_cb, getobj_cb, nullptr, nullptr);
    // The marker is computed from mp->raw, so the inputs are fetched before the graph is created.
    MIXER_GetCachedInputs(mp->raw, 0);
    GUI_CreateXYGraph(&o->graph, GRAPH_X, hh, GRAPH_SIZE, GRAPH_SIZE, CHAN_MIN_VALUE, -GRAPH_Y_RANGE, CHAN_MAX_VALUE,
                      GRAPH_Y_RANGE, 0, 0, graph_cb, graph_point_cb, nullptr, nullptr);
}

void PAGE_DrExpCurvesEvent()
{
    if (num_rows && MIXER_GetCachedInputs(mp->raw, INPUT_THRESHOLD))
        GUI_Redraw(&gui_objs.u.stddrexp.graph);
}

// Another function: its lines are loaded and the page built again.
static const char* type_cb(guiObject_t* obj, int dir, void* data)
{
    static const char* const names[NUM_DREXP_TYPES] = {"AIL", "ELE", "RUD"};
    u8 changed = 0;
    drexp_type = (u8)GUI_TextSelectHelper(drexp_type, 0, NUM_DREXP_TYPES - 1, (s8)dir, 1, 1, &changed);
    if (changed)
        PAGE_DrExpInit(0);
    return _tr(names[drexp_type]);
}

// Widgets are addressed by the visible row, but the callbacks get the absolute row, so a scrolled
// list still edits the right line. The 2 returned matches the two columns that getobj_cb serves.
static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct stddrexp_obj* o = &gui_objs.u.stddrexp;
    u8 lh = Display.metrics.line_height;
    u16 vy = (u16)(y + Display.metrics.line_space);
    void* row = (void*)(intptr_t)absrow;
    GUI_CreateLabelBox(&o->name[relrow], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, STDMIX_ModeName(absrow));
    GUI_CreateTextSelectPlate(&o->rate[relrow], 0, vy, RATE_W, lh, &TINY_FONT, nullptr, rate_cb, row);
    GUI_CreateTextSelectPlate(&o->expo[relrow], EXPO_X, vy, EXPO_W, lh, &TINY_FONT, nullptr, expo_cb, row);
    return 2;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    struct stddrexp_obj* o = &gui_objs.u.stddrexp;
    return col == 0 ? (guiObject_t*)&o->rate[relrow] : (guiObject_t*)&o->expo[relrow];
}

static const char* rate_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned row = (unsigned)(intptr_t)data;
    struct Mixer* line = mp->mixer_ptr[row];
    u8 changed = 0;
    line->scalar = (s8)GUI_TextSelectHelper(line->scalar, 0, MAX_SCALAR, (s8)dir, 1, LONG_STEP, &changed);
    graph_row(obj, row, changed);
    tfp_snprintf(valstr[0], sizeof(valstr[0]), "%d%%", line->scalar);
    return valstr[0];
}

// Expo is symmetric: both sides of the curve take the same value.
static const char* expo_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned row = (unsigned)(intptr_t)data;
    struct Mixer* line = mp->mixer_ptr[row];
    u8 changed = 0;
    line->curve.points[0] =
        (s8)GUI_TextSelectHelper(line->curve.points[0], -EXPO_LIMIT, EXPO_LIMIT, (s8)dir, 1, LONG_STEP, &changed);
    line->curve.points[1] = line->curve.points[0];
    graph_row(obj, row, changed);
    if (line->curve.points[0] == 0)
        return _tr("LIN");
    tfp_snprintf(valstr[1], sizeof(valstr[1]), "%d%%", line->curve.points[0]);
    return valstr[1];
}

// A changed value, or a selected value of another row, makes its row the
// graphed one.
static void graph_row(guiObject_t* obj, unsigned row, u8 changed)
{
    // Without the selection test, each row repainted with dir 0 would take over the graph. An
    // unselected row 2 returns here; the selected row 1 passes while the graph shows row 0, and
    // once graphed it passes only when its value changes.
    if (!changed && (row == current_pit_mode || obj != GUI_GetSelected()))
        return;
    current_pit_mode = (u8)row;
    GUI_Redraw(&gui_objs.u.stddrexp.graph);
}

static s32 graph_cb(s32 xval, void* data)
{
    const struct Mixer* line = mp->mixer_ptr[current_pit_mode];
    return CURVE_Evaluate(xval, &line->curve) * line->scalar / 100;
}

static u8 graph_point_cb(s16* x, s16* y, u8 pos, void* data)
{
    if (pos != 0)
        return 0;
    const struct Mixer* line = mp->mixer_ptr[current_pit_mode];
    // The inversion flag is stripped to index raw; STDMIX_EvalMixerCb applies the inversion
    // itself, so v must not be negated here.
    s32 v = mp->raw[MIXER_SRC(line->src)];
    if (v > CHAN_MAX_VALUE)
        v = CHAN_MAX_VALUE;
    if (v < CHAN_MIN_VALUE)
        v = CHAN_MIN_VALUE;
    *x = (s16)v;
    *y = (s16)STDMIX_EvalMixerCb(v, line, MARKER_RANGE, -MARKER_RANGE);
    return 1;
}
