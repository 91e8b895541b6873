// The "Trims" page (a table of the model's six trims: input, step and
// positive button) and the trim editor, which works on a copy of one trim
// that "Save" writes back. The step selector is shared: its data is the trim
// index, plus EDIT_COPY when it edits the editor's copy. Holds the remembered
// row of the table and the texts being drawn.
#include "buttons.h"
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "transmitter.h"

// Builds two lists that edit the same trims in different ways. The table writes a changed step
// directly into the mixer's trim, while the editor works on tp->trim until save_cb copies it to
// the entry at tp->index. A row's input button pushes the editor page with the row number. step_cb
// serves both lists, and in the editor it also calls apply_step_rules, which enables or disables
// the selectors that depend on the step. tp->modifying_trim is set on entering the editor and
// cleared by the table and by Save.
#define INPUT_W 38
#define STEP_X 38
#define STEP_W 52
#define TRIMPOS_X 90
#define TRIMPOS_TITLE_W 38
#define TRIMPOS_W 34
#define SRC_BUTTON_W 37
#define EDIT_TITLE_W 60
#define SAVE_X 63
#define SAVE_W 57
#define EDIT_LABEL_W 60
#define EDIT_VALUE_X 60
#define EDIT_VALUE_W 63
// Lies above the trim indices, so one comparison in step_cb tells the two uses apart: trim 2 is 2
// in the table and 258 in the editor.
#define EDIT_COPY 256
#define STEP_POSITIONS 194   // positions 0..193 of the step selector
#define STEP_LONG 5
#define MAX_TRIM_BUTTON 14

enum EditRow {
    EDIT_INPUT,
    EDIT_STEP,
    EDIT_NEG,
    EDIT_POS,
    EDIT_SWITCH,
    NUM_EDIT_ROWS,
};

static struct trim_page* const tp = &pagemem.u.trim_page;
static u16 current_selected;
// One buffer per row slot, because the texts of several rows are on screen together. editstr is
// shared by the editor's selectors, so a text in it lasts only until the next callback that fills
// it.
static char srcstr[NUM_ROW_OBJS][SOURCE_NAME_LEN];
static char stepstr[NUM_ROW_OBJS][SOURCE_NAME_LEN];
static char editstr[SOURCE_NAME_LEN];

static const char* const edit_labels[NUM_EDIT_ROWS] = {_tr_noop("Input"), _tr_noop("Trim Step"), _tr_noop("Trim -"), _tr_noop("Trim +"), _tr_noop("Switch")};

static unsigned trim_buttons(u32 buttons, unsigned flags, void* data);
static int trim_row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* trim_getobj_cb(int relrow, int col, void* data);
static const char* src_str_cb(guiObject_t* obj, const void* data);
static void src_press_cb(guiObject_t* obj, const void* data);
static const char* step_cb(guiObject_t* obj, int dir, void* data);
static int edit_row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* edit_getobj_cb(int relrow, int col, void* data);
static const char* edit_cb(guiObject_t* obj, int dir, void* data);
static const char* edit_input_cb(guiObject_t* obj, int src, int value, void* data);
static void save_cb(guiObject_t* obj, const void* data);
static void apply_step_rules(u8 step);
static guiTextSelect_t* edit_selector(int row);
static u8 step_button(u8 button, int dir);

// ---- The table ----------------------------------------------------------------------
void PAGE_TrimInit(int page)
{
    (void)page;
    struct trim_obj* o = &gui_objs.u.trim;
    tp->modifying_trim = 0;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    u8 hh = Display.metrics.header_height;
    GUI_CreateLabelBox(&o->inputlbl, 0, 0, INPUT_W, hh, &TITLE_FONT, nullptr, nullptr, _tr("Input"));
    GUI_CreateLabelBox(&o->steplbl, STEP_X, 0, STEP_W, hh, &TITLE_FONT, nullptr, nullptr, _tr("Step"));
    GUI_CreateLabelBox(&o->trimposlbl, TRIMPOS_X, 0, TRIMPOS_TITLE_W, hh, &TITLE_FONT, nullptr, nullptr,
                       _tr("Trim +"));
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space, NUM_TRIMS,
                         trim_row_cb, trim_getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&o->scrollable, &current_selected);
    PAGE_SetActionCB(trim_buttons);
}

// UP and DOWN move to the same column of the row above or below; at either
// end of the table they do what they do everywhere else. RIGHT on an input
// button goes over to the row's step.
static unsigned trim_buttons(u32 buttons, unsigned flags, void* data)
{
    struct trim_obj* o = &gui_objs.u.trim;
    u32 updown = CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_DOWN);
    if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
        guiObject_t* sel = GUI_GetSelected();
        for (int r = 0; r < NUM_ROW_OBJS; r++)
            if (sel == (guiObject_t*)&o->src[r]) {
                if (!(flags & BUTTON_PRESS))
                    GUI_SetSelected((guiObject_t*)&o->item[r]);
                return 1;
            }
        return 0;
    }
    if (!(buttons & updown))
        return default_button_action_cb(buttons, flags, data);
    guiObject_t* sel = GUI_GetSelected();
    // rel is the slot on screen and col the object in it, 0 for the input and 1 for the step, as
    // in trim_getobj_cb.
    int rel = -1, col = 0;
    for (int r = 0; r < NUM_ROW_OBJS && rel < 0; r++) {
        if (sel == (guiObject_t*)&o->src[r])
            rel = r;
        else if (sel == (guiObject_t*)&o->item[r])
            rel = r, col = 1;
    }
    if (rel < 0)
        return 0;
    // The slot counts from the first row shown: with row 2 on top and slot 1 selected, row 3 is
    // current, so UP gives 2 and DOWN gives 4.
    int row = GUI_ScrollableCurrentRow(&o->scrollable) + rel + ((buttons & CHAN_ButtonMask(BUT_DOWN)) ? 1 : -1);
    if (row < 0 || row >= NUM_TRIMS)
        return 0;
    // This follows the range test, so a press that would leave the table is still handed on.
    // Inside the table the press is consumed and a later event makes the move.
    if (flags & BUTTON_PRESS)
        return 1;
    // Bringing the row into view can change which slot shows it, so the object returned here is
    // selected, not one worked out from rel.
    guiObject_t* obj = GUI_ShowScrollableRowCol(&o->scrollable, row, col);
    if (obj)
        GUI_SetSelected(obj);
    return 1;
}

// Objects are indexed by the slot relrow, while their data carries the trim number absrow, so the
// callbacks find the right trim after scrolling. The result 2 counts the selectable objects, the
// input button and the step; the label is not one of them.
static int trim_row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    struct trim_obj* o = &gui_objs.u.trim;
    u8 lh = Display.metrics.line_height;
    const void* r = (const void*)(intptr_t)absrow;
    GUI_CreateButtonPlateText(&o->src[relrow], 0, y, SRC_BUTTON_W, lh, &BUTTON_FONT, src_str_cb, src_press_cb, r);
    GUI_CreateTextSelectPlate(&o->item[relrow], STEP_X, y, STEP_W, lh, &TINY_FONT, nullptr, step_cb, (void*)r);
    GUI_CreateLabelBox(&o->name[relrow], TRIMPOS_X, y, TRIMPOS_W, lh, &TINY_FONT, nullptr, nullptr,
                       INPUT_ButtonName(MIXER_GetAllTrims()[absrow].pos));
    return 2;
}

static guiObject_t* trim_getobj_cb(int relrow, int col, void* data)
{
    (void)data;
    struct trim_obj* o = &gui_objs.u.trim;
    return col == 0 ? (guiObject_t*)&o->src[relrow] : (guiObject_t*)&o->item[relrow];
}

static const char* src_str_cb(guiObject_t* obj, const void* data)
{
    int r = (int)(intptr_t)data;
    // The button's place in the src array is its slot, which picks the buffer; the trim number
    // differs from it once the list is scrolled.
    int rel = (int)((guiButton_t*)obj - gui_objs.u.trim.src);
    return INPUT_SourceName(srcstr[rel], MIXER_MapChannel(MIXER_GetAllTrims()[r].src));
}

static void src_press_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    PAGE_PushByID(PAGEID_TRIMEDIT, (int)(intptr_t)data);
}

// Positions run On/Off, Toggle, Momentary, 3 Pos, then 0.1 .. 100; the step is
// written back even unchanged, so a stored value off the scale is mended.
static const char* step_cb(guiObject_t* obj, int dir, void* data)
{
    int d = (int)(intptr_t)data;
    int editing = d >= EDIT_COPY;
    struct Trim* trim = editing ? &tp->trim : &MIXER_GetAllTrims()[d];
    // Rotates the scale so that steps 191 to 194 come first: 191 becomes 0, 194 becomes 3, 1
    // becomes 4 and 190 becomes 193.
    int p = (trim->step + 3) % STEP_POSITIONS;
    p = (int)GUI_TextSelectHelper(p, 0, STEP_POSITIONS - 1, (s8)dir, 1, STEP_LONG, nullptr);
    // Undoes the rotation: position 0 gives 190 % 194 + 1 = 191, and position 4 gives 194 % 194 +
    // 1 = 1. A stored 0 enters as position 3 and, if not moved, comes back as 194.
    trim->step = (u8)((p + 190) % STEP_POSITIONS + 1);
    if (editing)
        apply_step_rules(trim->step);
    char* str = editing ? editstr : stepstr[(guiTextSelect_t*)obj - gui_objs.u.trim.item];
    switch (trim->step) {
    case TRIM_MOMENTARY: return _tr("Momentary");
    case TRIM_TOGGLE: return _tr("Toggle");
    case TRIM_ONOFF: return _tr("On/Off");
    case TRIM_3POS: return _tr("3 Pos");
    default: break;
    }
    // Steps below 100 are tenths, those from 100 on whole numbers: 25 reads "2.5", 99 reads "9.9",
    // 100 reads "10" and 190 reads "100".
    if (trim->step >= 100)
        tfp_snprintf(str, SOURCE_NAME_LEN, "%d", trim->step - 90);
    else
        tfp_snprintf(str, SOURCE_NAME_LEN, "%d.%d", trim->step / 10, trim->step % 10);
    return str;
}

// ---- The editor -----------------------------------------------------------------------
void PAGE_TrimEditInit(int index)
{
    struct trim2_obj* o = &gui_objs.u.trim2;
    // An index outside the table opens the first trim, which keeps the array access below in
    // range.
    if (index < 0 || index >= NUM_TRIMS)
        index = 0;
    // The row and value callbacks read the index and the copy, so both are set before the list is
    // created.
    tp->index = (u8)index;
    tp->trim = MIXER_GetAllTrims()[index];
    tp->modifying_trim = 1;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    u8 hh = Display.metrics.header_height;
    GUI_CreateLabelBox(&o->header, 0, 0, EDIT_TITLE_W, hh, &TITLE_FONT, nullptr, nullptr, _tr("Edit"));
    GUI_CreateButtonPlateText(&o->save, SAVE_X, 0, SAVE_W, Display.metrics.header_widget_height, &BUTTON_FONT,
                              nullptr, save_cb, _tr("Save"));
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space,
                         NUM_EDIT_ROWS, edit_row_cb, edit_getobj_cb, nullptr, nullptr);
    GUI_SetSelected((guiObject_t*)&o->value[0]);
}

static int edit_row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    struct trim2_obj* o = &gui_objs.u.trim2;
    u8 lh = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->label[relrow], 0, y, EDIT_LABEL_W, lh, &LABEL_FONT, nullptr, nullptr,
                       _tr(edit_labels[absrow]));
    // The step row passes the trim index plus EDIT_COPY, as step_cb expects, while the other rows
    // pass their row number, on which edit_cb and edit_input_cb branch.
    if (absrow == EDIT_STEP)
        GUI_CreateTextSelectPlate(&o->value[relrow], EDIT_VALUE_X, y, EDIT_VALUE_W, lh, &TEXTSEL_FONT, nullptr,
                                  step_cb, (void*)(intptr_t)(tp->index + EDIT_COPY));
    else
        GUI_CreateTextSourcePlate(&o->value[relrow], EDIT_VALUE_X, y, EDIT_VALUE_W, lh, &TEXTSEL_FONT, nullptr,
                                  edit_cb, absrow == EDIT_INPUT || absrow == EDIT_SWITCH ? edit_input_cb : nullptr,
                                  (void*)(intptr_t)absrow);
    // The step row may be drawn before the rows it enables exist.
    apply_step_rules(tp->trim.step);
    return 1;
}

static guiObject_t* edit_getobj_cb(int relrow, int col, void* data)
{
    (void)col;
    (void)data;
    return (guiObject_t*)&gui_objs.u.trim2.value[relrow];
}

// The shown selector of an editor row, or none.
static guiTextSelect_t* edit_selector(int row)
{
    guiScrollable_t* list = &gui_objs.u.trim2.scrollable;
    // With row 2 on top, EDIT_SWITCH (4) is slot 2, while EDIT_INPUT (0) gives -2 and so no
    // selector.
    int rel = row - GUI_ScrollableCurrentRow(list);
    if (rel < 0 || rel >= GUI_ScrollableVisibleRows(list) || rel >= NUM_ROW_OBJS)
        return nullptr;
    guiTextSelect_t* sel = &gui_objs.u.trim2.value[rel];
    // While the list is being filled, a slot in the visible range may not have been built yet, so
    // the flag is tested too.
    return (sel->header.flags & OBJFLAG_USED) ? sel : nullptr;
}

// A momentary or toggling trim has no down button; only a numeric step has a
// switch choosing among trim values.
static void apply_step_rules(u8 step)
{
    // A selector scrolled out of view is skipped, and edit_row_cb applies the rules again when its
    // row is drawn. The stored neg and sw are not touched, so they reappear when the step allows
    // them again.
    guiTextSelect_t* neg = edit_selector(EDIT_NEG);
    guiTextSelect_t* sw = edit_selector(EDIT_SWITCH);
    if (neg)
        GUI_TextSelectEnable(neg, step != TRIM_MOMENTARY && step != TRIM_TOGGLE);
    // 190 is the highest numeric step, shown as 100.
    if (sw)
        GUI_TextSelectEnable(sw, step <= 190);
}

// The next present button in direction dir; the value stays when there is none.
static u8 step_button(u8 button, int dir)
{
    if (!dir)
        return button;
    int step = dir > 0 ? 1 : -1;
    // Button 0 is accepted without a look at ignore_buttons. From 3 downwards with 2 ignored the
    // result is 1, or 0 if 1 is ignored as well; from 14 upwards the loop does not run and 14
    // stays.
    for (int b = button + step; b >= 0 && b <= MAX_TRIM_BUTTON; b += step)
        if (b == 0 || !(Transmitter.ignore_buttons & CHAN_ButtonMask(b)))
            return (u8)b;
    return button;
}

static const char* edit_cb(guiObject_t* obj, int dir, void* data)
{
    struct Trim* t = &tp->trim;
    u8 changed = 0;
    switch ((int)(intptr_t)data) {
    case EDIT_INPUT:
        t->src = (u8)INPUT_SelectSource(t->src, dir, &changed);
        return INPUT_SourceName(editstr, MIXER_MapChannel(t->src));
    case EDIT_NEG:
    case EDIT_POS: {
        // Returning here leaves the stored button as it is. Of the two rows sharing this case,
        // apply_step_rules disables only EDIT_NEG.
        if (!GUI_IsTextSelectEnabled(obj))
            return _tr("None");
        u8* b = (int)(intptr_t)data == EDIT_NEG ? &t->neg : &t->pos;
        *b = step_button(*b, dir);
        return INPUT_ButtonName(*b);
    }
    default:
        if (!GUI_IsTextSelectEnabled(obj))
            return _tr("None");
        t->sw = (u8)INPUT_SelectAbbrevSource(t->sw, dir);
        return INPUT_SourceNameAbbrevSwitch(editstr, t->sw);
    }
}

static const char* edit_input_cb(guiObject_t* obj, int src, int value, void* data)
{
    (void)value;
    struct Trim* t = &tp->trim;
    u8 changed = 0;
    if ((int)(intptr_t)data == EDIT_INPUT) {
        t->src = (u8)INPUT_SelectInput(t->src, MIXER_MapChannel((unsigned)src), &changed);
        return INPUT_SourceName(editstr, MIXER_MapChannel(t->src));
    }
    // The same guard as in edit_cb: without it, a source handed in could change the switch while
    // its selector is disabled.
    if (!GUI_IsTextSelectEnabled(obj))
        return _tr("None");
    t->sw = (u8)src;
    return INPUT_SourceNameAbbrevSwitch(editstr, t->sw);
}

static void save_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    (void)data;
    // Until here the edits exist only in the copy, so leaving the editor another way drops them.
    // The buttons are registered after the write, so that the saved ones are in place by then.
    MIXER_GetAllTrims()[tp->index] = tp->trim;
    tp->modifying_trim = 0;
    MIXER_RegisterTrimButtons();
    PAGE_Pop();
}
