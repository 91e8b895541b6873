// The template editor: the title row (channel, template, Save), the switch
// between the Simple, Expo&DR and Complex views, the value editors and graphs
// the views share, and the editor's buttons. Works on the working copy in
// `mixer_page`; remembers which rows of the view are shown and where the
// cursor was when a sub-page or a view rebuild comes back.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define TITLE_W 40
#define TMPL_X 40
// Two columns short of the Save button, so its right arrow stays clear of the
// button's frame.
#define TMPL_W 48
#define SAVE_X 90
#define SAVE_W 38
#define VIEW_W 64
#define GRAPH_X 77
#define GRAPH_Y 16
#define GRAPH_SIZE 48
#define GRAPH_Y_RANGE 12510
// Scalar and offset are s8 fields, so the limit must stay within 127 for the casts in scale_value
// to keep the value.
#define SCALE_MAX 125
#define LONG_STEP 5
#define SETNUMBER_MAX 100
#define INPUT_THRESHOLD 100
// Serves both as "no row" and "no saved position"; real rows count from 0, so it cannot match one.
#define NO_POSITION -1

static struct mixer_page* const mp = &pagemem.u.mixer_page;
// Indexed by the line's mux value, so the order must follow the MUX_ constants. The entries are
// only marked for translation here; MIXPAGE_MuxCB translates the one it shows.
static const char* const mux_names[MUX_LAST] = {
    _tr_noop("replace"), _tr_noop("mult"), _tr_noop("add"), _tr_noop("max"), _tr_noop("min"), _tr_noop("delay"), _tr_noop("beep"), _tr_noop("voice"),
};

// Shared by the value callbacks: a text formatted here lasts only until the next callback writes
// its own.
static char valstr[SOURCE_NAME_LEN + 8];
static int view_row[NUM_LIST_ROW_OBJS];   // absolute row of each shown relative row, -1 none
// Set by MIXPAGE_RememberPosition and used up by the next MIXPAGE_ChangeTemplate.
static int saved_pos = NO_POSITION;       // list position to restore when the view is rebuilt

static unsigned template_buttons(u32 buttons, unsigned flags, void* data);
static void show_title();
static const char* template_cb(guiObject_t* obj, int dir, void* data);
static void save_cb(guiObject_t* obj, const void* data);
static struct Mixer* line_of(void* data);
static s32 graph_cb(s32 xval, void* data);
static u8 graph_point_cb(s16* x, s16* y, u8 pos, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static void source_changed(struct Mixer* line, guiObject_t* obj);
static void toggle_invert(guiObject_t* obj, u8* source);

// Loads nothing from the model, so edits in the working copy are still there when the page is
// built again after a sub-page.
void PAGE_MixTemplateInit(int page)
{
    PAGE_SetActionCB(template_buttons);
    MIXPAGE_ChangeTemplate(1);
}

void PAGE_MixTemplateEvent()
{
    // Templates outside Simple to Complex have no view and so no graphs to refresh. The test
    // relies on these three being adjacent in the enum.
    if (mp->cur_template < MIXERTEMPLATE_SIMPLE || mp->cur_template > MIXERTEMPLATE_COMPLEX)
        return;
    if (mp->cur_template == MIXERTEMPLATE_COMPLEX)
        MIXPAGE_ComplexEvent();
    // Refreshes the raw inputs the graph's point is read from; the graphs are redrawn only when
    // the call reports a change.
    if (MIXER_GetCachedInputs(mp->raw, INPUT_THRESHOLD))
        MIXPAGE_RedrawGraphs();
}

// Rebuilds the view for cur_template in a fixed order: settle the edited line, sync the lines,
// drop the old widgets, build the new ones, then set the cursor. With show_header the whole page
// is rebuilt, otherwise only the part below the title.
void MIXPAGE_ChangeTemplate(int show_header)
{
    if (mp->cur_template != MIXERTEMPLATE_COMPLEX || mp->cur_mixer < mp->mixer ||
        mp->cur_mixer >= mp->mixer + mp->num_mixers + 1)
        mp->cur_mixer = &mp->mixer[0];
    // Cyclic templates are not offered for planes, so a leftover one is dropped before
    // MIXPAGE_Sync shapes the lines by the template.
    if (Model.type == MODELTYPE_PLANE && mp->cur_template >= MIXERTEMPLATE_CYC1)
        mp->cur_template = MIXERTEMPLATE_NONE;
    MIXPAGE_Sync();
    if (show_header) {
        PAGE_SetModal(0);
        PAGE_RemoveAllObjects();
        show_title();
    } else if (mp->firstObj) {
        // The title row stays, because this path is taken from template_cb, the callback of the
        // template selector itself.
        GUI_RemoveHierObjects(mp->firstObj);
    }
    // Stays null for templates without a view, which tells the code below and
    // MIXPAGE_RememberPosition that there is no list.
    mp->firstObj = nullptr;
    GUI_SelectionNotify(nullptr);
    // Old slot numbers would otherwise let MIXPAGE_FindValue and MIXPAGE_FindLabel match rows of
    // the previous view.
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        view_row[i] = NO_POSITION;
    switch (mp->cur_template) {
    case MIXERTEMPLATE_SIMPLE: MIXPAGE_SimpleView(); break;
    case MIXERTEMPLATE_EXPO_DR: MIXPAGE_ExpoDRView(); break;
    case MIXERTEMPLATE_COMPLEX: MIXPAGE_ComplexView(); break;
    default: break;
    }
    // Has to follow the view's construction, since it looks up the source widget among the rows
    // just built.
    if (mp->cur_template >= MIXERTEMPLATE_SIMPLE && mp->cur_template <= MIXERTEMPLATE_COMPLEX)
        MIXPAGE_EnableSource();
    if (show_header && saved_pos == NO_POSITION)
        GUI_SetSelected((guiObject_t*)&gui_objs.u.advmixcfg.tmpl);
    // Returns the cursor to the remembered list entry, or to the template selector when that entry
    // yields no object.
    if (saved_pos != NO_POSITION && mp->firstObj) {
        guiObject_t* obj = GUI_ShowScrollableRowOffset(&gui_objs.u.advmixcfg.scrollable, saved_pos);
        GUI_SetSelected(obj ? obj : (guiObject_t*)&gui_objs.u.advmixcfg.tmpl);
    }
    // Cleared even if it was not used, so an old position cannot move the cursor in a later
    // rebuild.
    saved_pos = NO_POSITION;
}

// Records the cursor only when it sits inside the view's list. On the title row saved_pos is left
// alone, and the next full rebuild selects the template widget.
void MIXPAGE_RememberPosition()
{
    guiObject_t* sel = GUI_GetSelected();
    if (mp->firstObj && sel && GUI_FindScrollableParent(sel) == &gui_objs.u.advmixcfg.scrollable)
        saved_pos = GUI_ScrollableGetObjRowOffset(&gui_objs.u.advmixcfg.scrollable, sel);
}

void MIXPAGE_RedrawGraphs()
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    // The bar exists only in Complex. The remaining templates build no graph, so nothing may be
    // redrawn for them.
    switch (mp->cur_template) {
    case MIXERTEMPLATE_COMPLEX:
        GUI_Redraw(&o->bar);
        GUI_Redraw(&o->graph);
        break;
    case MIXERTEMPLATE_SIMPLE:
    case MIXERTEMPLATE_EXPO_DR: GUI_Redraw(&o->graph); break;
    default: break;
    }
}

// Edits whatever s8 data points at, within -100 to 100. Unlike the line editors below it neither
// syncs the working copy nor redraws a graph, so that is left to its user.
const char* PAGEMIXER_SetNumberCB(guiObject_t* obj, int dir, void* data)
{
    s8* value = (s8*)data;
    *value = (s8)GUI_TextSelectHelper(*value, -SETNUMBER_MAX, SETNUMBER_MAX, (s8)dir, 1, LONG_STEP, nullptr);
    tfp_snprintf(valstr, sizeof(valstr), "%d", *value);
    return valstr;
}

guiObject_t* MIXPAGE_CreateViewList(guiScrollable_t* list, u8 row_height, u8 rows,
                                    int (*row_cb)(int absrow, int relrow, int y, void* data),
                                    int (*size_cb)(int absrow, void* data))
{
    u8 ls = Display.metrics.line_space;
    u8 hh = Display.metrics.header_height;
    // Rounded down to an even number so that two-line rows fit whole. With 52 pixels below the
    // header and a line space of 10, 5 lines become 4 and the list is 40 high. A line space of 0
    // gives 0 lines instead of a division by zero.
    int lines = ls ? (LCD_HEIGHT - hh) / ls : 0;
    lines &= ~1;
    return GUI_CreateScrollable(list, 0, hh, VIEW_W, (u16)(lines * ls), row_height, rows, row_cb, getobj_cb,
                                size_cb, nullptr);
}

void MIXPAGE_SetViewRow(int relrow, int absrow)
{
    if (relrow >= 0 && relrow < NUM_LIST_ROW_OBJS)
        view_row[relrow] = absrow;
}

// Returns null when the row is scrolled out of sight or has no value widget, so callers must
// check. The used flag is tested because a slot's row number alone does not prove its widget
// exists.
guiTextSelect_t* MIXPAGE_FindValue(int absrow)
{
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        if (view_row[i] == absrow && (gui_objs.u.advmixcfg.value[i].header.flags & OBJFLAG_USED))
            return &gui_objs.u.advmixcfg.value[i];
    return nullptr;
}

int MIXPAGE_RowOf(guiObject_t* obj)
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        if (obj == (guiObject_t*)&o->label[i] || obj == (guiObject_t*)&o->value[i])
            return view_row[i];
    return NO_POSITION;
}

// The label slot is a union of label and button; the flags are read through the label member for
// both kinds.
guiObject_t* MIXPAGE_FindLabel(int absrow)
{
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        if (view_row[i] == absrow && (gui_objs.u.advmixcfg.label[i].label.header.flags & OBJFLAG_USED))
            return (guiObject_t*)&gui_objs.u.advmixcfg.label[i];
    return nullptr;
}

// The line pointer is kept as callback data. A null one is resolved by line_of at each draw, so
// the graph follows cur_mixer without being recreated.
void MIXPAGE_CreateCurveGraph(guiXYGraph_t* graph, u16 x, u16 y, u16 w, u16 h, struct Mixer* line)
{
    GUI_CreateXYGraph(graph, x, y, w, h, CHAN_MIN_VALUE, -GRAPH_Y_RANGE, CHAN_MAX_VALUE, GRAPH_Y_RANGE, 0, 0,
                      graph_cb, graph_point_cb, nullptr, line);
}

void MIXPAGE_CreateStdCurveGraph(struct Mixer* line)
{
    MIXPAGE_CreateCurveGraph(&gui_objs.u.advmixcfg.graph, GRAPH_X, GRAPH_Y, GRAPH_SIZE, GRAPH_SIZE, line);
}

// ---- Value editors on a line (data: the line) ----------------------------------
static const char* source_value(guiObject_t* obj, struct Mixer* line, unsigned new_src, u8 changed)
{
    if (changed) {
        line->src = (u8)new_src;
        source_changed(line, obj);
    }
    return INPUT_SourceName(valstr, line->src);
}

const char* MIXPAGE_SourceCB(guiObject_t* obj, int dir, void* data)
{
    struct Mixer* line = line_of(data);
    // A disabled selector returns before the input is stepped, so the stored source stays
    // unchanged and comes back once the widget is enabled.
    if (!GUI_IsTextSelectEnabled(obj))
        return _tr("None");
    u8 changed = 0;
    unsigned src = INPUT_SelectSource(line->src, dir, &changed);
    return source_value(obj, line, src, changed);
}

const char* MIXPAGE_SourceInputCB(guiObject_t* obj, int src, int value, void* data)
{
    struct Mixer* line = line_of(data);
    if (!GUI_IsTextSelectEnabled(obj))
        return _tr("None");
    u8 changed = 0;
    // Takes the source from the input that was operated instead of stepping through the list;
    // value is not needed for that.
    unsigned new_src = INPUT_SelectInput(line->src, (unsigned)src, &changed);
    return source_value(obj, line, new_src, changed);
}

void MIXPAGE_SourceSelectCB(guiObject_t* obj, void* data)
{
    toggle_invert(obj, &line_of(data)->src);
}

static const char* switch_value(guiObject_t* obj, struct Mixer* line, unsigned new_sw, u8 changed)
{
    if (changed) {
        // Must be read before the switch is overwritten. Going from none to some switch, or back,
        // turns a rate on or off in Expo&DR and needs its widgets updated; swapping one switch for
        // another only needs the graph.
        unsigned was_set = MIXER_SRC(line->sw) != 0;
        line->sw = (u8)new_sw;
        MIXPAGE_Sync();
        if (was_set == (MIXER_SRC(line->sw) != 0))
            MIXPAGE_RedrawGraphs();
        else if (mp->cur_template == MIXERTEMPLATE_EXPO_DR)
            MIXPAGE_ExpoDRUpdateRate((unsigned)(line - mp->mixer));
        else
            MIXPAGE_RedrawGraphs();
        // ENTER inverts the switch, which makes sense only while one is set.
        GUI_TextSelectEnablePress((guiTextSelect_t*)obj, MIXER_SRC(line->sw) != 0);
    }
    return INPUT_SourceName(valstr, line->sw);
}

const char* MIXPAGE_SwitchCB(guiObject_t* obj, int dir, void* data)
{
    struct Mixer* line = line_of(data);
    u8 changed = 0;
    unsigned sw = INPUT_SelectSource(line->sw, dir, &changed);
    return switch_value(obj, line, sw, changed);
}

const char* MIXPAGE_SwitchInputCB(guiObject_t* obj, int src, int value, void* data)
{
    struct Mixer* line = line_of(data);
    u8 changed = 0;
    unsigned sw = INPUT_SelectInput(line->sw, (unsigned)src, &changed);
    return switch_value(obj, line, sw, changed);
}

void MIXPAGE_SwitchSelectCB(guiObject_t* obj, void* data)
{
    toggle_invert(obj, &line_of(data)->sw);
}

const char* MIXPAGE_CurveCB(guiObject_t* obj, int dir, void* data)
{
    struct Mixer* line = line_of(data);
    if (!GUI_IsTextSelectEnabled(obj))
        return _tr("Linked");
    u8 changed = 0;
    unsigned type = CURVE_TYPE(&line->curve);
    type = (unsigned)GUI_TextSelectHelper(type, CURVE_NONE, CURVE_MAX - 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        CURVE_SET_TYPE(&line->curve, type);
        MIXPAGE_Sync();
        // A change to or from the fixed curve switches the source selector off or on, as a fixed
        // value reads no source.
        MIXPAGE_EnableSource();
        MIXPAGE_RedrawGraphs();
        // Only types after CURVE_FIXED open the curve editor; MIXPAGE_CurveSelectCB applies the
        // same limit.
        GUI_TextSelectEnablePress((guiTextSelect_t*)obj, type > CURVE_FIXED);
    }
    return CURVE_GetName(valstr, &line->curve);
}

void MIXPAGE_CurveSelectCB(guiObject_t* obj, void* data)
{
    struct Mixer* line = line_of(data);
    if (CURVE_TYPE(&line->curve) <= CURVE_FIXED || !GUI_IsTextSelectEnabled(obj))
        return;
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR && line != mp->mixer &&
        (mp->link_curves & (1 << (line - mp->mixer - 1))))
        return;
    mp->cur_mixer = line;
    // Points into the working copy, not the model, so an edited curve still needs Save to take
    // effect.
    mp->edit.curveptr = &line->curve;
    // Has to run while the list still exists; the rebuild on return then puts the cursor back on
    // this row.
    MIXPAGE_RememberPosition();
    PAGE_PushByID(PAGEID_EDITCURVE, 0);
}

// Shared by scalar and offset. A disabled widget still shows its number but ignores dir, so it
// follows the stored value without changing it.
static const char* scale_value(guiObject_t* obj, s8* value, int dir)
{
    if (GUI_IsTextSelectEnabled(obj)) {
        u8 changed = 0;
        *value = (s8)GUI_TextSelectHelper(*value, -SCALE_MAX, SCALE_MAX, (s8)dir, 1, LONG_STEP, &changed);
        if (changed) {
            MIXPAGE_Sync();
            MIXPAGE_RedrawGraphs();
        }
    }
    tfp_snprintf(valstr, sizeof(valstr), "%d", *value);
    return valstr;
}

const char* MIXPAGE_ScaleCB(guiObject_t* obj, int dir, void* data)
{
    return scale_value(obj, &line_of(data)->scalar, dir);
}

const char* MIXPAGE_OffsetCB(guiObject_t* obj, int dir, void* data)
{
    return scale_value(obj, &line_of(data)->offset, dir);
}

const char* MIXPAGE_MuxCB(guiObject_t* obj, int dir, void* data)
{
    struct Mixer* line = line_of(data);
    u8 changed = 0;
    unsigned mux = (unsigned)GUI_TextSelectHelper(MIXER_MUX(line), MUX_REPLACE, MUX_LAST - 1, (s8)dir, 1, 1,
                                                  &changed);
    if (changed) {
        MIXER_SET_MUX(line, mux);
        MIXPAGE_Sync();
        MIXPAGE_RedrawGraphs();
    }
    return _tr(mux_names[mux]);
}

// Enables or disables the source selector according to whether a source matters for the template
// shown. It sits in row 0, or row 4 in Complex.
void MIXPAGE_EnableSource()
{
    int row = mp->cur_template == MIXERTEMPLATE_COMPLEX ? MIXPAGE_COMPLEX_SRC_ROW : 0;
    int fixed;
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR) {
        // In Expo&DR the rates share the source, so it is disabled only if every rate in use is
        // fixed. A fixed high rate with a curved mid rate keeps it enabled; rates without a source
        // do not count.
        fixed = CURVE_TYPE(&mp->mixer[0].curve) == CURVE_FIXED;
        for (unsigned k = 1; k <= 2 && fixed; k++)
            if (MIXER_SRC(mp->mixer[k].src) && CURVE_TYPE(&mp->mixer[k].curve) != CURVE_FIXED)
                fixed = 0;
    } else {
        fixed = CURVE_TYPE(&mp->cur_mixer->curve) == CURVE_FIXED;
    }
    guiTextSelect_t* sel = MIXPAGE_FindValue(row);
    // The source row may be scrolled out, in which case there is no widget to update.
    if (!sel)
        return;
    GUI_TextSelectEnable(sel, !fixed);
    GUI_TextSelectEnablePress(sel, !fixed && MIXER_SRC(line_of(sel->cb_data)->src) != 0);
    GUI_Redraw(sel);
}

static unsigned template_buttons(u32 buttons, unsigned flags, void* data)
{
    // Holding ENTER saves without popping the page here, whereas the Save button leaves once the
    // save succeeds.
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_ENTER))) {
        PAGE_SaveMixerSetup(mp);
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}

static void show_title()
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    u8 hh = Display.metrics.header_height;
    u8 wh = Display.metrics.header_widget_height;
    GUI_CreateLabelBox(&o->chan, 0, 0, TITLE_W, hh, &TITLE_FONT, MIXPAGE_ChanNameProtoCB, nullptr,
                       (const void*)(intptr_t)mp->channel);
    GUI_CreateTextSelectPlate(&o->tmpl, TMPL_X, 0, TMPL_W, wh, &TEXTSEL_FONT, nullptr, template_cb, nullptr);
    GUI_CreateButtonPlateText(&o->save, SAVE_X, 0, SAVE_W, wh, &BUTTON_FONT, nullptr, save_cb, _tr("Save"));
}

static const char* template_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    // Helicopters can go on to the cyclic templates; other models stop at Complex. This depends on
    // the cyclic entries following Complex in the enum.
    int max = Model.type == MODELTYPE_HELI ? MIXERTEMPLATE_CYC3 : MIXERTEMPLATE_COMPLEX;
    unsigned t = (unsigned)GUI_TextSelectHelper(mp->cur_template, MIXERTEMPLATE_NONE, max, (s8)dir, 1, 1, &changed);
    if (changed) {
        mp->cur_template = (enum TemplateType)t;
        // 0 keeps the title row, and with it the selector this callback is running for.
        MIXPAGE_ChangeTemplate(0);
    }
    return MIXER_TemplateName(mp->cur_template);
}

static void save_cb(guiObject_t* obj, const void* data)
{
    // Without room for the lines the editor stays, so the edits are not lost.
    if (MIXPAGE_Save(mp))
        PAGE_Pop();
}

// Widgets created with null data edit whichever line is current at the time of the call, not the
// one current when they were built.
static struct Mixer* line_of(void* data)
{
    return data ? (struct Mixer*)data : mp->cur_mixer;
}

static s32 graph_cb(s32 xval, void* data)
{
    return MIXPAGE_CurveValue(line_of(data), xval);
}

static u8 graph_point_cb(s16* x, s16* y, u8 pos, void* data)
{
    // The graph gets a single point, so positions after the first end the list.
    if (pos != 0)
        return 0;
    // MIXER_SRC strips the flag bits, leaving a plain index into raw. The input comes from
    // cur_mixer even when the graph draws another line's curve.
    s32 v = mp->raw[MIXER_SRC(mp->cur_mixer->src)];
    // Limited to the graph's x range, which also keeps the casts to s16 from wrapping.
    if (v > CHAN_MAX_VALUE)
        v = CHAN_MAX_VALUE;
    if (v < CHAN_MIN_VALUE)
        v = CHAN_MIN_VALUE;
    *x = (s16)v;
    *y = (s16)MIXPAGE_CurveValue(line_of(data), v);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    guiObject_t* label = (guiObject_t*)&o->label[relrow];
    guiObject_t* value = (guiObject_t*)&o->value[relrow];
    int label_sel = (label->flags & OBJFLAG_USED) && (label->flags & OBJFLAG_SELECTABLE);
    int value_used = (value->flags & OBJFLAG_USED) != 0;
    // Column 0 prefers a label that can be pressed, then the value. A row with neither returns the
    // plain label, so the list still gets an object for it.
    if (col == 0)
        return label_sel ? label : value_used ? value : label;
    return value;
}

static void source_changed(struct Mixer* line, guiObject_t* obj)
{
    GUI_TextSelectEnablePress((guiTextSelect_t*)obj, MIXER_SRC(line->src) != 0);
    // Sync comes before the trim button and graphs are updated, so both work from lines that
    // already match the new source.
    MIXPAGE_Sync();
    if (mp->cur_template == MIXERTEMPLATE_COMPLEX)
        MIXPAGE_ComplexUpdateTrim();
    MIXPAGE_RedrawGraphs();
}

// ENTER on a source or switch that is set inverts it.
static void toggle_invert(guiObject_t* obj, u8* source)
{
    // Without a source there is nothing to invert, and setting the bit would leave a nonzero byte
    // that still means "none".
    if (!MIXER_SRC(*source))
        return;
    *source ^= SRC_INVERT;
    MIXPAGE_Sync();
    // The shown name depends on the invert bit, so the widget is redrawn along with the graphs.
    GUI_Redraw(obj);
    MIXPAGE_RedrawGraphs();
}
