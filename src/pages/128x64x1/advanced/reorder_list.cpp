// The reorder list page: moves, copies, inserts and removes entries of a list
// of items (channels, or the lines of a Complex mix) and hands the new order
// to its caller on Save. Owns the list state `rl` while the page is open.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

// Edits an array of one-byte entries in place, in a buffer that belongs to the caller.
// PAGE_ShowReorderList stores the request in `rl` and opens the page; PAGE_ReorderInit then
// numbers the entries and builds the controls. A button press becomes an operation for
// REORDER_Apply, which touches no widgets and reports whether anything changed, and only then is
// the screen refreshed. Labels and selectors fetch their text from `rl` when drawn, so edits need
// a redraw but no new widgets. Save hands the buffer to the caller's callback before closing the
// page.
#define BUTTON_HALF_W 27
// The two half-width buttons span 0 to 27 and 28 to 55, together as wide as COLUMN_W. The list
// starts at 59 and ends at 59 + 69 = 128, the display's edge.
#define DOWN_X 28
#define COLUMN_W 55
#define SAVE_X 59
#define SAVE_W 65
#define LIST_X 59
#define LIST_W 69
#define LIST_LABEL_W 65
#define LONG_STEP 5

// Keeps the caller's `list` pointer, not a copy, so that buffer must stay valid while the page is
// open. Edits reach it at once, even if Save is never pressed; Save only tells the caller to use
// them.
static struct reorder_list rl;

static void redraw();
static void show_row(int row);
static void button_cb(guiObject_t* obj, const void* data);
static void save_cb(guiObject_t* obj, const void* data);
static const char* index_cb(guiObject_t* obj, int dir, void* data);
static int row_cb(int absrow, int relrow, int y, void* data);
static const char* row_text_cb(guiObject_t* obj, const void* data);

void PAGE_ShowReorderList(u8* list, u8 count, u8 selected, u8 max_allowed, const char* (*text_cb)(u8 idx),
                          void (*return_page)(u8* list))
{
    // The whole request must be stored before the page is pushed, since PAGE_ReorderInit takes no
    // other arguments.
    rl.return_page = return_page;
    rl.text_cb = text_cb;
    rl.list = list;
    rl.count = count;
    rl.selected = selected;
    rl.max = max_allowed;
    // The copy target starts on the selected entry, so "Copy To" does nothing until the user picks
    // another target.
    rl.copyto = selected;
    PAGE_PushByID(PAGEID_REORDER, 0);
}

// Starts from the plain order, overwriting what the buffer held: count 3 and max 5 give 1, 2, 3
// and two REORDER_EMPTY entries. The buffer needs room for the larger of `count` and `max`.
void REORDER_Fill(struct reorder_list* r)
{
    if (r->max < r->count)
        r->max = r->count;
    for (unsigned i = 0; i < r->max; i++)
        r->list[i] = i < r->count ? (u8)(i + 1) : REORDER_EMPTY;
    // The test for a nonzero count keeps count - 1 from wrapping round in the unsigned index.
    if (r->count && r->selected >= r->count)
        r->selected = r->count - 1;
    if (r->count && r->copyto >= r->count)
        r->copyto = r->count - 1;
}

// Returns 1 when the list changed and 0 when the operation does not apply, in which case nothing
// is touched. Moving an entry moves `selected` along with it, so repeated presses carry the same
// entry further.
int REORDER_Apply(struct reorder_list* r, enum ReorderOp op)
{
    u8* l = r->list;
    unsigned sel = r->selected;
    switch (op) {
    case REORDER_UP:
        if (sel == 0)
            return 0;
        {
            u8 t = l[sel - 1];
            l[sel - 1] = l[sel];
            l[sel] = t;
        }
        r->selected--;
        return 1;
    case REORDER_DOWN:
        if (sel + 1 >= r->count)
            return 0;
        {
            u8 t = l[sel + 1];
            l[sel + 1] = l[sel];
            l[sel] = t;
        }
        r->selected++;
        return 1;
    case REORDER_COPYTO:
        if (r->copyto == sel)
            return 0;
        // The target's old entry is overwritten, not shifted: 1, 2, 3 with entry 0 copied to index
        // 2 becomes 1, 2, 1.
        l[r->copyto] = l[sel];
        return 1;
    case REORDER_INSERT:
        if (r->count >= r->max)
            return 0;
        // Opens a gap at the selection; the ranges overlap, which memmove allows. With 1, 2, 3 and
        // index 1 selected, two entries move and the result is 1, new, 2, 3. The capacity check
        // above guarantees the extra place.
        memmove(&l[sel + 1], &l[sel], r->count - sel);
        l[sel] = REORDER_NEW;
        r->count++;
        return 1;
    case REORDER_REMOVE:
        // The last remaining entry cannot be removed, so the list never becomes empty this way.
        if (r->count < 2)
            return 0;
        // Removing the last entry moves zero bytes. The freed place at the old end is marked empty
        // before the count drops, while count - 1 still names it.
        memmove(&l[sel], &l[sel + 1], r->count - sel - 1);
        l[r->count - 1] = REORDER_EMPTY;
        r->count--;
        // Both indexes can point past the end after a removal: with three entries and index 2
        // selected, the selection steps back to 1.
        if (r->selected >= r->count)
            r->selected = r->count - 1;
        if (r->copyto >= r->count)
            r->copyto = r->count - 1;
        return 1;
    }
    return 0;
}

void PAGE_ReorderInit(int page)
{
    struct reorder_obj* o = &gui_objs.u.reorder;
    // A capacity below the count means the caller allows no insert or remove.
    u8 can_resize = rl.max != 0;
    REORDER_Fill(&rl);
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    u8 h = Display.metrics.line_height;
    GUI_CreateButtonPlateText(&o->up, 0, 0, BUTTON_HALF_W, h, &BUTTON_FONT, nullptr, button_cb, _tr("Up"));
    GUI_CreateButtonPlateText(&o->down, DOWN_X, 0, BUTTON_HALF_W, h, &BUTTON_FONT, nullptr, button_cb,
                              _tr("Dn"));
    GUI_CreateButtonPlateText(&o->save, SAVE_X, 0, SAVE_W, h, &BUTTON_FONT, nullptr, save_cb, _tr("Save"));
    // Both selectors share index_cb; the data pointer decides whether it edits the selected entry
    // or the copy target.
    GUI_CreateTextSelectPlate(&o->value, 0, h, COLUMN_W, h, &TEXTSEL_FONT, nullptr, index_cb, &rl.selected);
    GUI_CreateButtonPlateText(&o->apply, 0, 2 * h, COLUMN_W, h, &BUTTON_FONT, nullptr, button_cb,
                              _tr("Copy To"));
    GUI_CreateTextSelectPlate(&o->copy, 0, 3 * h, COLUMN_W, h, &TEXTSEL_FONT, nullptr, index_cb, &rl.copyto);
    if (can_resize) {
        GUI_CreateButtonPlateText(&o->insert, 0, 4 * h, BUTTON_HALF_W, h, &BUTTON_FONT, nullptr, button_cb,
                                  "+");
        GUI_CreateButtonPlateText(&o->remove, DOWN_X, 4 * h, BUTTON_HALF_W, h, &BUTTON_FONT, nullptr,
                                  button_cb, "-");
    }
    // Whole rows only, so the last one shown is not cut by the display's edge.
    u8 ls = Display.metrics.line_space;
    // The integer division drops the partial row: 52 free pixels at a spacing of 10 give 50. A
    // zero spacing gives height 0 instead of a division by zero.
    u16 list_h = ls ? (u16)((LCD_HEIGHT - h) / ls * ls) : 0;
    // One row per place of capacity, not per entry, so inserting or removing never changes the
    // number of rows.
    GUI_CreateScrollable(&o->scrollable, LIST_X, h, LIST_W, list_h, ls, rl.max, row_cb, nullptr, nullptr, nullptr);
    GUI_SetSelectable((guiObject_t*)&o->scrollable, 0);
    show_row(rl.selected);
    GUI_SetSelected((guiObject_t*)&o->up);
}

// The list holds nothing selectable, so it is scrolled by its first row:
// as little as needed to show `row`.
static void show_row(int row)
{
    guiScrollable_t* list = &gui_objs.u.reorder.scrollable;
    int first = GUI_ScrollableCurrentRow(list);
    int visible = GUI_ScrollableVisibleRows(list);
    // With four rows visible from row 0, showing row 5 gives first = 5 - 4 + 1 = 2, so rows 2 to 5
    // appear. A row already in view leaves `first` as it was.
    if (row < first)
        first = row;
    else if (visible > 0 && row >= first + visible)
        first = row - visible + 1;
    GUI_ShowScrollableRowOffset(list, first << 8);
}

static void redraw()
{
    struct reorder_obj* o = &gui_objs.u.reorder;
    // An operation can change the indexes as well as the entries they point at, so both selectors
    // are redrawn along with the list.
    GUI_Redraw(&o->value);
    GUI_Redraw(&o->copy);
    show_row(rl.selected);
    for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++)
        if (o->name[i].header.flags & OBJFLAG_USED)
            GUI_Redraw(&o->name[i]);
}

static void button_cb(guiObject_t* obj, const void* data)
{
    struct reorder_obj* o = &gui_objs.u.reorder;
    // The operation follows from which button was pressed; any object not named here counts as the
    // copy button.
    enum ReorderOp op = obj == (guiObject_t*)&o->up       ? REORDER_UP
                        : obj == (guiObject_t*)&o->down   ? REORDER_DOWN
                        : obj == (guiObject_t*)&o->insert ? REORDER_INSERT
                        : obj == (guiObject_t*)&o->remove ? REORDER_REMOVE
                                                          : REORDER_COPYTO;
    if (REORDER_Apply(&rl, op))
        redraw();
}

static void save_cb(guiObject_t* obj, const void* data)
{
    if (rl.return_page)
        rl.return_page(rl.list);
    PAGE_Pop();
}

// The item and target selectors: data points at the index they choose.
static const char* index_cb(guiObject_t* obj, int dir, void* data)
{
    u8* index = (u8*)data;
    u8 changed;
    *index = (u8)GUI_TextSelectHelper(*index, 0, rl.count - 1, (s8)dir, 1, LONG_STEP, &changed);
    if (changed)
        show_row(*index);
    // Shows the entry stored at the index, not the index itself, so a moved entry keeps its text
    // as the selection follows it.
    return rl.text_cb(rl.list[*index]);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    // The row number is passed as data and the entry is looked up at drawing time. The return
    // value 0 says that the row has nothing to select.
    GUI_CreateLabelBox(&gui_objs.u.reorder.name[relrow], LIST_X, y, LIST_LABEL_W, Display.metrics.line_height,
                       &LISTBOX_FONT, row_text_cb, nullptr, (const void*)(intptr_t)absrow);
    return 0;
}

static const char* row_text_cb(guiObject_t* obj, const void* data)
{
    return rl.text_cb(rl.list[(intptr_t)data]);
}
