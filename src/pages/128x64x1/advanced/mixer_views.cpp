// The three editable views of the template editor: Simple (one line),
// Expo&DR (a high rate and two switched rates sharing a source) and Complex
// (up to ten free lines with the channel preview). Each builds its rows in
// the editor's list and works on the working copy in `mixer_page`.

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

// Builds the rows of the three template editor views and wires them to shared callbacks that edit
// `mp->mixer`. A view function creates the scrollable list first; its row callback then fills one
// widget slot per visible row, recording which absolute row the slot holds so that later updates
// can find it. Because rows come and go with scrolling, enable and hidden states are set both when
// a row is built and by the update functions when the data changes. `mp->cur_mixer` is the line
// being edited in Complex and the line whose rows hold the cursor in Expo&DR. A Complex line
// change is only noted in `page_pending`, and MIXPAGE_ComplexEvent rebuilds the view later.
#define COL_W 60
#define SIMPLE_ROWS 4
#define EXPO_ROWS 9
#define COMPLEX_ROWS 9
#define COMPLEX_TRIM_ROW 8
#define COMPLEX_TRIM_UNITS 2
// The bar starts 10 pixels right of the 60-pixel column of rows and ends at y = 15 + 48 = 63, so
// it fits a 64-pixel-high display.
#define BAR_X 70
#define BAR_Y 15
#define BAR_W 5
#define BAR_H 48
#define SEPARATOR_H 1
#define LABEL_LEN 16

// Expo&DR rows of each rate line k (1 mid, 2 low): switch, link button and
// curve, scale.
#define EXPO_SWITCH_ROW(k) (3 * (k))
// Each rate takes three consecutive rows: for k = 1 the macros give 3, 4 and 5, for k = 2 they
// give 6, 7 and 8. Rows 0 to 2 belong to the high rate, whose first row holds the source instead
// of a switch. expo_row_cb reverses this with a division and a remainder by 3, so both must change
// together.
#define EXPO_CURVE_ROW(k) (3 * (k) + 1)
#define EXPO_SCALE_ROW(k) (3 * (k) + 2)

static struct mixer_page* const mp = &pagemem.u.mixer_page;
static const char* const simple_labels[SIMPLE_ROWS] = {_tr_noop("Src"), _tr_noop("Curve"), _tr_noop("Scale"), _tr_noop("Offset")};
static const char* const complex_labels[COMPLEX_ROWS] = {_tr_noop("Mixers"), _tr_noop("Page"), _tr_noop("Switch"), _tr_noop("Mux"), _tr_noop("Src"),
                                                         _tr_noop("Curve"), _tr_noop("Scale"), _tr_noop("Offset"), ""};
static const struct LabelDesc separator_desc = {0, LABEL_FILL, 0, 0xffff, 0xffff, 0xffff};

// Indexed by rate line. The buffers are static because the label text has to outlive the row
// callback that hands it over.
static char scale_label[NUM_CYCLIC][LABEL_LEN];
// Shared by mixers_cb and page_cb: the string either one returns holds only until the next call of
// one of them.
static char numstr[LABEL_LEN];
static char itemstr[LABEL_LEN];
static u8 page_pending;   // a "Page" change waits for the next tick to rebuild the view

static int simple_row_cb(int absrow, int relrow, int y, void* data);
static int expo_row_cb(int absrow, int relrow, int y, void* data);
static int expo_size_cb(int absrow, void* data);
static void expo_select_cb(guiObject_t* obj);
static const char* link_text_cb(guiObject_t* obj, const void* data);
static void link_cb(guiObject_t* obj, const void* data);
static int complex_row_cb(int absrow, int relrow, int y, void* data);
static int complex_size_cb(int absrow, void* data);
static const char* mixers_cb(guiObject_t* obj, int dir, void* data);
static const char* page_cb(guiObject_t* obj, int dir, void* data);
static void page_select_cb(guiObject_t* obj, void* data);
static const char* line_text_cb(u8 idx);
static void lines_reordered(u8* list);
static const char* trim_text_cb(guiObject_t* obj, const void* data);
static void trim_cb(guiObject_t* obj, const void* data);
static s32 preview_cb(void* data);
static void create_label(int relrow, int y, const char* text);
static void create_source(int relrow, int y, struct Mixer* line);
static void create_switch(int relrow, int y, struct Mixer* line);
static void create_curve(int relrow, int y, struct Mixer* line);
static void create_value(int relrow, int y, const char* (*value_cb)(guiObject_t*, int, void*), void* data);

// ---- Simple ----------------------------------------------------------------------
void MIXPAGE_SimpleView()
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    // A row is two line spaces high: the label goes on the first line and its value selector on
    // the second.
    mp->firstObj = MIXPAGE_CreateViewList(&o->scrollable, 2 * Display.metrics.line_space, SIMPLE_ROWS,
                                          simple_row_cb, nullptr);
    MIXPAGE_CreateStdCurveGraph(&mp->mixer[0]);
}

// `absrow` chooses what the row shows, `relrow` the widget slot it is built in. Slots are reused
// while scrolling, so neither number can stand for the other.
static int simple_row_cb(int absrow, int relrow, int y, void* data)
{
    struct Mixer* line = &mp->mixer[0];
    int vy = y + Display.metrics.line_space;
    // Records the slot's absolute row, which MIXPAGE_FindLabel, MIXPAGE_FindValue and
    // MIXPAGE_RowOf need to translate between rows and widgets.
    MIXPAGE_SetViewRow(relrow, absrow);
    create_label(relrow, y, _tr(simple_labels[absrow]));
    switch (absrow) {
    case 0: create_source(relrow, vy, line); break;
    case 1: create_curve(relrow, vy, line); break;
    case 2: create_value(relrow, vy, MIXPAGE_ScaleCB, line); break;
    default: create_value(relrow, vy, MIXPAGE_OffsetCB, line); break;
    }
    return 1;
}

// ---- Expo&DR ---------------------------------------------------------------------
void MIXPAGE_ExpoDRView()
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    // Filled before the list is created, because expo_row_cb passes these buffers to the scale
    // labels. The high rate gets no number; the two switched rates get 1 and 2.
    tfp_snprintf(scale_label[0], LABEL_LEN, _tr("Scale%s"), "");
    tfp_snprintf(scale_label[1], LABEL_LEN, _tr("Scale%s"), "1");
    tfp_snprintf(scale_label[2], LABEL_LEN, _tr("Scale%s"), "2");
    // Here the unit is a single line space and expo_size_cb gives each row two units, so a row is
    // as high as in the Simple view.
    mp->firstObj = MIXPAGE_CreateViewList(&o->scrollable, Display.metrics.line_space, EXPO_ROWS, expo_row_cb,
                                          expo_size_cb);
    MIXPAGE_CreateStdCurveGraph(nullptr);
    // Has to follow the list creation, since the update looks its widgets up among the rows
    // already built.
    MIXPAGE_ExpoDRUpdateRate(1);
    MIXPAGE_ExpoDRUpdateRate(2);
    GUI_SelectionNotify(expo_select_cb);
}

// Brings the widgets of one switched rate in line with its switch and link bit. `k` must be 1 or
// 2: the high rate has no link bit, and k = 0 would shift by a wrapped-around count. Without a
// switch the link button, curve and scale are all disabled; with one, a linked curve stays
// disabled while its scale can still be edited.
void MIXPAGE_ExpoDRUpdateRate(unsigned k)
{
    struct Mixer* line = &mp->mixer[k];
    int set = MIXER_SRC(line->sw) != 0;
    int linked = (mp->link_curves >> (k - 1)) & 1;
    // The lookups give null for a row that is not built at present. Nothing is lost then, as
    // expo_row_cb applies the same states when the row scrolls in.
    guiObject_t* button = MIXPAGE_FindLabel(EXPO_CURVE_ROW(k));
    if (button)
        GUI_ButtonEnable(button, (u8)set);
    guiTextSelect_t* curve = MIXPAGE_FindValue(EXPO_CURVE_ROW(k));
    if (curve) {
        GUI_TextSelectEnable(curve, (u8)(set && !linked));
        // Pressing needs a curve type above CURVE_FIXED on top of the conditions for changing the
        // value, the same limit create_curve uses.
        GUI_TextSelectEnablePress(curve, (u8)(set && !linked && CURVE_TYPE(&line->curve) > CURVE_FIXED));
        GUI_Redraw(curve);
    }
    guiTextSelect_t* scale = MIXPAGE_FindValue(EXPO_SCALE_ROW(k));
    if (scale) {
        GUI_TextSelectEnable(scale, (u8)set);
        GUI_Redraw(scale);
    }
    MIXPAGE_EnableSource();
    MIXPAGE_RedrawGraphs();
}

static int expo_row_cb(int absrow, int relrow, int y, void* data)
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    u8 lh = Display.metrics.line_height;
    int vy = y + Display.metrics.line_space;
    // Row 7, for example, gives k = 2 and remainder 1: the link button and curve of the low rate.
    unsigned k = (unsigned)absrow / 3;
    struct Mixer* line = &mp->mixer[k];
    MIXPAGE_SetViewRow(relrow, absrow);
    int selectable = 1;
    switch (absrow % 3) {
    case 0:
        if (k == 0) {
            create_label(relrow, y, _tr("Src"));
            create_source(relrow, vy, line);
        } else {
            // Rate switches start a group: a line across the top of the label.
            GUI_CreateRect(&o->sep[relrow], 0, y, COL_W, SEPARATOR_H, &separator_desc);
            // The label starts below the separator and loses the same height, so its bottom edge
            // stays where the other labels have theirs.
            GUI_CreateLabelBox(&o->label[relrow].label, 0, y + SEPARATOR_H, COL_W, lh - SEPARATOR_H, &LABEL_FONT,
                               nullptr, nullptr, _tr(k == 1 ? "Switch1" : "Switch2"));
            create_switch(relrow, vy, line);
        }
        break;
    case 1:
        if (k == 0) {
            create_label(relrow, y, _tr("High-Rate"));
        } else {
            // The rate number travels inside the data pointer itself; link_text_cb and link_cb
            // cast it back and never dereference it.
            GUI_CreateButtonPlateText(&o->label[relrow].button, 0, y, COL_W, lh, &BUTTON_FONT, link_text_cb,
                                      link_cb, (const void*)(intptr_t)k);
            // The return value is the number of selectable widgets in the row. This one has two,
            // the link button and the curve selector; a plain label does not count.
            selectable = 2;
        }
        create_curve(relrow, vy, line);
        break;
    default:
        create_label(relrow, y, scale_label[k]);
        create_value(relrow, vy, MIXPAGE_ScaleCB, line);
        break;
    }
    // A row scrolled into view starts with freshly created widgets, so the rate's states are
    // applied again here. The conditions must match those in MIXPAGE_ExpoDRUpdateRate, or a row
    // would change its behaviour after scrolling out and back.
    if (k > 0) {
        int set = MIXER_SRC(line->sw) != 0;
        int linked = (mp->link_curves >> (k - 1)) & 1;
        if (absrow % 3 == 1) {
            GUI_ButtonEnable((guiObject_t*)&o->label[relrow].button, (u8)set);
            GUI_TextSelectEnable(&o->value[relrow], (u8)(set && !linked));
            GUI_TextSelectEnablePress(&o->value[relrow],
                                      (u8)(set && !linked && CURVE_TYPE(&line->curve) > CURVE_FIXED));
        } else if (absrow % 3 == 2) {
            GUI_TextSelectEnable(&o->value[relrow], (u8)set);
        }
    }
    return selectable;
}

static int expo_size_cb(int absrow, void* data)
{
    return 2;
}

// The graph shows the rate line whose rows hold the cursor.
static void expo_select_cb(guiObject_t* obj)
{
    int row = MIXPAGE_RowOf(obj);
    struct Mixer* line = &mp->mixer[row >= EXPO_SWITCH_ROW(2) ? 2 : row >= EXPO_SWITCH_ROW(1) ? 1 : 0];
    // Moving between rows of the same rate leaves the graph as it is, which spares a redraw on
    // each cursor step.
    if (line != mp->cur_mixer) {
        mp->cur_mixer = line;
        MIXPAGE_RedrawGraphs();
    }
}

static const char* link_text_cb(guiObject_t* obj, const void* data)
{
    return _tr((intptr_t)data == 1 ? "Mid-Rate" : "Low-Rate");
}

static void link_cb(guiObject_t* obj, const void* data)
{
    unsigned k = (unsigned)(intptr_t)data;
    // A rate without a switch is not in use, so its link bit must not change even if the callback
    // runs.
    if (!MIXER_SRC(mp->mixer[k].sw))
        return;
    // Bit k - 1 belongs to rate k: with `link_curves` at 1, toggling the low rate (k = 2) flips
    // bit 1 and gives 3, both linked.
    mp->link_curves ^= (u8)(1 << (k - 1));
    // The sync runs only when the bit has just been set. Clearing it leaves the curve data alone
    // and merely lets the selector be edited again.
    if (mp->link_curves & (1 << (k - 1)))
        MIXPAGE_Sync();
    MIXPAGE_ExpoDRUpdateRate(k);
}

// ---- Complex ---------------------------------------------------------------------
void MIXPAGE_ComplexView()
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    // Drops a request left from an earlier view, which would otherwise cause a needless rebuild on
    // the first tick.
    page_pending = 0;
    mp->firstObj = MIXPAGE_CreateViewList(&o->scrollable, 2 * Display.metrics.line_space, COMPLEX_ROWS,
                                          complex_row_cb, complex_size_cb);
    GUI_CreateBarGraph(&o->bar, BAR_X, BAR_Y, BAR_W, BAR_H, CHAN_MIN_VALUE, CHAN_MAX_VALUE, BAR_VERTICAL,
                       preview_cb, nullptr);
    MIXPAGE_CreateStdCurveGraph(nullptr);
    MIXPAGE_ComplexUpdateTrim();
}

void MIXPAGE_ComplexUpdateTrim()
{
    guiObject_t* trim = MIXPAGE_FindLabel(COMPLEX_TRIM_ROW);
    // The button is hidden, not removed, so it can come back when the source changes without
    // rebuilding the list.
    if (trim)
        GUI_SetHidden(trim, !MIXER_SourceHasTrim(MIXER_SRC(mp->mixer[0].src)));
}

// The "Page" selector changed the line being edited: the view is rebuilt on
// the next tick, outside the selector's own callback.
void MIXPAGE_ComplexEvent()
{
    if (!page_pending)
        return;
    // Cleared before the rebuild so that one change of line leads to one rebuild.
    page_pending = 0;
    // The position has to be stored while the present rows still exist; the next call replaces
    // them.
    MIXPAGE_RememberPosition();
    MIXPAGE_ChangeTemplate(0);
}

// Builds one row for the line in `mp->cur_mixer`. The line's address is handed to the value
// callbacks as their data when the row is created, so existing rows keep editing the old line
// after `cur_mixer` changes. That is why a change of page needs the view rebuilt and not just
// redrawn.
static int complex_row_cb(int absrow, int relrow, int y, void* data)
{
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;
    struct Mixer* line = mp->cur_mixer;
    int vy = y + Display.metrics.line_space;
    MIXPAGE_SetViewRow(relrow, absrow);
    if (absrow == COMPLEX_TRIM_ROW) {
        GUI_CreateButtonPlateText(&o->label[relrow].button, 0, y, COL_W, Display.metrics.line_height, &BUTTON_FONT,
                                  trim_text_cb, trim_cb, nullptr);
        // MIXPAGE_ComplexUpdateTrim cannot reach this button while the row is scrolled out, so the
        // hidden state is worked out again here.
        if (!MIXER_SourceHasTrim(MIXER_SRC(mp->mixer[0].src)))
            GUI_SetHidden((guiObject_t*)&o->label[relrow].button, 1);
        return 1;
    }
    create_label(relrow, y, _tr(complex_labels[absrow]));
    switch (absrow) {
    case 0: create_value(relrow, vy, mixers_cb, nullptr); break;
    case 1:
        // Unlike the plain value rows, this selector takes a press, which opens the reorder list
        // of the lines.
        GUI_CreateTextSelectPlate(&o->value[relrow], 0, vy, COL_W, Display.metrics.line_height, &TEXTSEL_FONT,
                                  page_select_cb, page_cb, nullptr);
        break;
    case 2: create_switch(relrow, vy, line); break;
    case 3: create_value(relrow, vy, MIXPAGE_MuxCB, line); break;
    case MIXPAGE_COMPLEX_SRC_ROW: create_source(relrow, vy, line); break;
    case 5: create_curve(relrow, vy, line); break;
    case 6: create_value(relrow, vy, MIXPAGE_ScaleCB, line); break;
    default: create_value(relrow, vy, MIXPAGE_OffsetCB, line); break;
    }
    return 1;
}

static int complex_size_cb(int absrow, void* data)
{
    return absrow == COMPLEX_TRIM_ROW ? COMPLEX_TRIM_UNITS : 1;
}

static const char* mixers_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    // The count cannot fall below the line being edited: with the cursor on `mixer[2]` the minimum
    // is 3, so `cur_mixer` never points past the lines in use.
    int min = (int)(mp->cur_mixer - mp->mixer) + 1;
    unsigned old = mp->num_complex_mixers;
    unsigned n = (unsigned)GUI_TextSelectHelper(old, min, NUM_COMPLEX_MIXERS, (s8)dir, 1, 1, &changed);
    if (changed) {
        // Both step sizes are 1, so a call adds at most one line and only the last one needs
        // setting up. Giving it source 1 keeps it from starting with no source or with what the
        // slot held before.
        if (n > old)
            mp->mixer[n - 1].src = 1;
        mp->num_complex_mixers = (u8)n;
        MIXPAGE_Sync();
        guiTextSelect_t* page = MIXPAGE_FindValue(1);
        if (page)
            GUI_Redraw(page);
        MIXPAGE_RedrawGraphs();
    }
    tfp_snprintf(numstr, sizeof(numstr), "%d", mp->num_complex_mixers);
    return numstr;
}

static const char* page_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    // Pointer difference gives the zero-based line index; the selector shows and limits it from 1.
    int cur = (int)(mp->cur_mixer - mp->mixer) + 1;
    cur = GUI_TextSelectHelper(cur, 1, mp->num_mixers, (s8)dir, 1, 1, &changed);
    if (changed) {
        mp->cur_mixer = &mp->mixer[cur - 1];
        // The other rows still hold the old line in their callbacks, so the rebuild is asked for
        // here and left to MIXPAGE_ComplexEvent. Doing it at once would replace this selector
        // while its callback is running.
        page_pending = 1;
    }
    tfp_snprintf(numstr, sizeof(numstr), "%d", cur);
    return numstr;
}

static void page_select_cb(guiObject_t* obj, void* data)
{
    // Stored before the reorder page takes over the screen and this view's widgets are gone.
    MIXPAGE_RememberPosition();
    PAGE_ShowReorderList(mp->list, mp->num_complex_mixers, (u8)(mp->cur_mixer - mp->mixer), NUM_COMPLEX_MIXERS,
                         line_text_cb, lines_reordered);
}

// Entries are line numbers counted from 1 as REORDER_Fill writes them; the two marker values must
// be tested first, or they would be printed as numbers. The text lives in `itemstr` and is
// overwritten by the next numbered entry.
static const char* line_text_cb(u8 idx)
{
    if (idx == REORDER_EMPTY)
        return "";
    if (idx == REORDER_NEW)
        return _tr("New");
    tfp_snprintf(itemstr, sizeof(itemstr), "%s %d", _tr("Mixer"), idx);
    return itemstr;
}

static void lines_reordered(u8* list)
{
    // The full capacity is passed rather than the current count, because the user may have
    // inserted lines; unused places hold REORDER_EMPTY.
    MIXPAGE_ReorderLines(list, NUM_COMPLEX_MIXERS);
    MIXPAGE_Sync();
}

static const char* trim_text_cb(guiObject_t* obj, const void* data)
{
    return _tr(MIXER_APPLY_TRIM_SET(mp->cur_mixer) ? "Trim" : "No Trim");
}

static void trim_cb(guiObject_t* obj, const void* data)
{
    // Toggles the flag on the edited line. The caption comes from trim_text_cb, so redrawing the
    // button is enough to show the new state.
    MIXER_SET_APPLY_TRIM(mp->cur_mixer, !MIXER_APPLY_TRIM_SET(mp->cur_mixer));
    MIXPAGE_Sync();
    GUI_Redraw(obj);
    MIXPAGE_RedrawGraphs();
}

static s32 preview_cb(void* data)
{
    return MIXPAGE_ChannelPreview();
}

// ---- Row parts -------------------------------------------------------------------
static void create_label(int relrow, int y, const char* text)
{
    GUI_CreateLabelBox(&gui_objs.u.advmixcfg.label[relrow].label, 0, y, COL_W, Display.metrics.line_height,
                       &LABEL_FONT, nullptr, nullptr, text);
}

static void create_source(int relrow, int y, struct Mixer* line)
{
    guiTextSelect_t* sel = &gui_objs.u.advmixcfg.value[relrow];
    GUI_CreateTextSourcePlate(sel, 0, y, COL_W, Display.metrics.line_height, &TEXTSEL_FONT,
                              MIXPAGE_SourceSelectCB, MIXPAGE_SourceCB, MIXPAGE_SourceInputCB, line);
    // Pressing makes sense only when a source is chosen; with none the selector can still be
    // turned to pick one.
    GUI_TextSelectEnablePress(sel, MIXER_SRC(line->src) != 0);
}

static void create_switch(int relrow, int y, struct Mixer* line)
{
    guiTextSelect_t* sel = &gui_objs.u.advmixcfg.value[relrow];
    GUI_CreateTextSourcePlate(sel, 0, y, COL_W, Display.metrics.line_height, &TEXTSEL_FONT,
                              MIXPAGE_SwitchSelectCB, MIXPAGE_SwitchCB, MIXPAGE_SwitchInputCB, line);
    GUI_TextSelectEnablePress(sel, MIXER_SRC(line->sw) != 0);
}

static void create_curve(int relrow, int y, struct Mixer* line)
{
    guiTextSelect_t* sel = &gui_objs.u.advmixcfg.value[relrow];
    GUI_CreateTextSelectPlate(sel, 0, y, COL_W, Display.metrics.line_height, &TEXTSEL_FONT, MIXPAGE_CurveSelectCB,
                              MIXPAGE_CurveCB, line);
    // Types up to and including CURVE_FIXED take no press, so the curve's own select callback is
    // reachable only for the later types.
    GUI_TextSelectEnablePress(sel, CURVE_TYPE(&line->curve) > CURVE_FIXED);
}

static void create_value(int relrow, int y, const char* (*value_cb)(guiObject_t*, int, void*), void* data)
{
    // The press callback is null, so these rows only change by turning the value. `data` goes to
    // `value_cb` unchanged: a line for the shared callbacks, null for mixers_cb, which works from
    // `mp` instead.
    GUI_CreateTextSelectPlate(&gui_objs.u.advmixcfg.value[relrow], 0, y, COL_W, Display.metrics.line_height,
                              &TEXTSEL_FONT, nullptr, value_cb, data);
}
