// Scrollable lists: only the rows that fit are built, by the page's row
// callback, into the list's own object list; focus movement scrolls the list
// by as little as needed. The list record keeps the first row shown, so a page
// can save and restore its position.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

#define SCROLLBAR_WIDTH 4
// A column of -1 asks for the last selectable object of the previous row.
#define LAST_COLUMN -1

static void create_scrollable_objs(guiScrollable_t* list, int row);
static int first_row_for(guiScrollable_t* list, int target);
static int row_units(guiScrollable_t* list, int row);
static int has_selectable(guiScrollable_t* list);
static guiObject_t* find_rowcol(guiScrollable_t* list, int row, int col);
static guiObject_t* nth_in_row(guiScrollable_t* list, int relrow, int col, int* count);
static int locate(guiScrollable_t* list, guiObject_t* obj, int* relrow, int* col);
static guiObject_t* nth_selectable(guiScrollable_t* list, int idx, int* count);
static int is_selectable(guiObject_t* obj);

guiObject_t* GUI_CreateScrollable(guiScrollable_t* list, u16 x, u16 y, u16 width, u16 height, u8 row_height,
                                  u8 item_count, int (*row_cb)(int absrow, int relrow, int y, void* data),
                                  guiObject_t* (*getobj_cb)(int relrow, int col, void* data),
                                  int (*size_cb)(int absrow, void* data), void* data)
{
    memset(list, 0, sizeof(*list));
    guiObject_t* obj = &list->header;
    u16 list_w = width > SCROLLBAR_WIDTH ? width - SCROLLBAR_WIDTH : 0;
    connect_object(obj, x, y, list_w, height, Scrollable);
    obj->flags |= OBJFLAG_SELECTABLE;
    list->row_cb = row_cb;
    list->getobj_cb = getobj_cb;
    list->size_cb = size_cb;
    list->cb_data = data;
    list->row_height = row_height;
    list->item_count = item_count;
    int max_rows = row_height ? (height + row_height / 2) / row_height : 0;
    list->max_visible_rows = max_rows < item_count ? max_rows : item_count;
    GUI_CreateScrollbar(&list->scrollbar, x + list_w, y, height, item_count, obj, nullptr, nullptr);
    create_scrollable_objs(list, 0);
    if (!has_selectable(list))
        objSELECTED = obj;
    return obj;
}

guiObject_t* GUI_ScrollableGetNextSelectable(guiScrollable_t* list, guiObject_t* obj)
{
    int relrow, col;
    if (obj) {
        if (!locate(list, obj, &relrow, &col))
            return nullptr;
        return find_rowcol(list, list->cur_row + relrow, col + 1);
    }
    if (!has_selectable(list)) {
        int target = list->cur_row + list->visible_rows;
        if (target > list->item_count - 1)
            target = list->item_count - 1;
        // A list without rows has none to show (and a negative row would mean
        // "start exactly at" that row).
        if (target >= 0)
            create_scrollable_objs(list, target);
        return nullptr;
    }
    return find_rowcol(list, 0, 0);
}

guiObject_t* GUI_ScrollableGetPrevSelectable(guiScrollable_t* list, guiObject_t* obj)
{
    int relrow, col;
    if (obj) {
        if (!locate(list, obj, &relrow, &col))
            return nullptr;
        return find_rowcol(list, list->cur_row + relrow, col - 1);
    }
    if (!has_selectable(list)) {
        create_scrollable_objs(list, -(list->cur_row > 0 ? list->cur_row - 1 : 0));
        return nullptr;
    }
    return find_rowcol(list, list->item_count, LAST_COLUMN);
}

guiScrollable_t* GUI_FindScrollableParent(guiObject_t* obj)
{
    for (guiObject_t* o = objHEAD; o; o = o->next) {
        if (o->Type != Scrollable)
            continue;
        for (guiObject_t* row = ((guiScrollable_t*)o)->head; row; row = row->next) {
            if (row == obj)
                return (guiScrollable_t*)o;
        }
    }
    return nullptr;
}

guiObject_t* GUI_ShowScrollableRowCol(guiScrollable_t* list, int absrow, int col)
{
    // A row outside the list shows the nearest end of it.
    if (absrow > list->item_count - 1)
        absrow = list->item_count - 1;
    if (absrow < 0)
        absrow = 0;
    create_scrollable_objs(list, absrow);
    return find_rowcol(list, absrow, col);
}

guiObject_t* GUI_ShowScrollableRowOffset(guiScrollable_t* list, int row_idx)
{
    int first = row_idx >> 8;
    if (first >= list->item_count)
        first = list->item_count ? list->item_count - 1 : 0;
    create_scrollable_objs(list, -first);
    int count = 0;
    guiObject_t* obj = nth_selectable(list, row_idx & 0xff, &count);
    return obj ? obj : (count ? nth_selectable(list, count - 1, &count) : nullptr);
}

int GUI_ScrollableGetObjRowOffset(guiScrollable_t* list, guiObject_t* obj)
{
    int idx = 0, found = 0;
    for (guiObject_t* o = list->head; o; o = o->next) {
        if (!is_selectable(o))
            continue;
        if (o == obj) {
            found = 1;
            break;
        }
        idx++;
    }
    return (list->cur_row << 8) | (found ? idx : 0);
}

guiObject_t* GUI_GetScrollableObj(guiScrollable_t* list, int row, int col)
{
    if (row < list->cur_row || row >= list->cur_row + list->visible_rows || !list->getobj_cb)
        return nullptr;
    return list->getobj_cb(row - list->cur_row, col, list->cb_data);
}

int GUI_ScrollableCurrentRow(guiScrollable_t* list)
{
    return list->cur_row;
}

int GUI_ScrollableVisibleRows(guiScrollable_t* list)
{
    return list->visible_rows;
}

void GUI_DrawScrollable(guiObject_t* obj)
{
    GUI_DrawList(((guiScrollable_t*)obj)->head);
}

void GUI_RemoveScrollableObjs(guiObject_t* obj)
{
    guiScrollable_t* list = (guiScrollable_t*)obj;
    GUI_RemoveList(&list->head);
    GUI_RemoveObj(&list->scrollbar.header);
}

// Builds the rows shown: from exactly row n for a row of -n, else from the
// first row that shows `row` whole.
static void create_scrollable_objs(guiScrollable_t* list, int row)
{
    int first = row < 0 ? -row : first_row_for(list, row);
    if (list->item_count && first > list->item_count - 1)
        first = list->item_count - 1;
    if (list->head && first == list->cur_row)
        return;
    GUI_RemoveList(&list->head);
    list->cur_row = first;
    guiObject_t** saved = GUI_AppendTo(&list->head);
    const struct guiBox* box = &list->header.box;
    int y = box->y, limit = box->y + box->height, shown = 0;
    for (int rel = 0; list->row_cb && y < limit && first + rel < list->item_count && rel < list->max_visible_rows;) {
        guiObject_t* tail = list->head;
        while (tail && tail->next)
            tail = tail->next;
        list->row_cb(first + rel, rel, y, list->cb_data);
        guiObject_t* start = tail ? tail->next : list->head;
        if (start)
            start->flags |= OBJFLAG_ROW_START;
        int bottom = y;
        for (guiObject_t* o = start; o; o = o->next)
            if (o->box.y + o->box.height > bottom)
                bottom = o->box.y + o->box.height;
        y += list->row_height * row_units(list, first + rel);
        rel++;
        // A row that reaches well below the list is not counted, and neither
        // is one with an object that does not end inside the list (the second
        // line of a two-line row), so the selection never goes to a row that
        // is not wholly shown. Such a row is built but hidden: slivers of it
        // at the bottom would read as a row. The first row always counts.
        if (y > limit + list->row_height - 4 || (rel > 1 && bottom > limit)) {
            for (guiObject_t* o = start; o; o = o->next)
                o->flags |= OBJFLAG_HIDDEN;
            break;
        }
        shown = rel;
    }
    list->visible_rows = list->selectable_rows = shown;
    GUI_AppendTo(saved);
    for (guiObject_t* o = list->head; o; o = o->next)
        o->flags |= OBJFLAG_IN_SCROLLABLE;
    guiScrollbar_t* bar = &list->scrollbar;
    GUI_SetHidden(&bar->header, list->visible_rows >= list->item_count);
    if (first == 0)
        GUI_SetScrollbar(bar, 0);
    else if (first + list->visible_rows >= list->item_count)
        GUI_SetScrollbar(bar, list->item_count - 1);
    else
        GUI_SetScrollbar(bar, list->cur_row + list->visible_rows / 2);
    _GUI_Redraw(&list->header);
}

// The first row to show so that `target` is shown: the target itself when it
// lies at or above the current first row, else the smallest scroll that fits it.
static int first_row_for(guiScrollable_t* list, int target)
{
    if (target > list->item_count - 1)
        target = list->item_count - 1;
    if (target < 0)
        target = 0;
    if (target <= list->cur_row)
        return target;
    for (int first = list->cur_row; first < target; first++) {
        int height = 0;
        for (int r = first; r <= target; r++)
            height += list->row_height * row_units(list, r);
        if (height <= list->header.box.height)
            return first;
    }
    return target;
}

static int row_units(guiScrollable_t* list, int row)
{
    int units = list->size_cb ? list->size_cb(row, list->cb_data) : 1;
    return units > 0 ? units : 1;
}

static int is_selectable(guiObject_t* obj)
{
    return (obj->flags & (OBJFLAG_SELECTABLE | OBJFLAG_HIDDEN)) == OBJFLAG_SELECTABLE;
}

static int has_selectable(guiScrollable_t* list)
{
    for (guiObject_t* o = list->head; o; o = o->next) {
        if (is_selectable(o))
            return 1;
    }
    return 0;
}

// The col-th selectable object of shown row `relrow` (the last one for
// LAST_COLUMN); `count` receives how many the row has.
static guiObject_t* nth_in_row(guiScrollable_t* list, int relrow, int col, int* count)
{
    int row = -1;
    guiObject_t* last = nullptr;
    *count = 0;
    for (guiObject_t* o = list->head; o; o = o->next) {
        if (o->flags & OBJFLAG_ROW_START)
            row++;
        if (row < relrow || !is_selectable(o))
            continue;
        if (row > relrow)
            break;
        if (*count == col)
            return o;
        last = o;
        (*count)++;
    }
    return col == LAST_COLUMN ? last : nullptr;
}

static guiObject_t* find_rowcol(guiScrollable_t* list, int row, int col)
{
    if (col == LAST_COLUMN)
        row--;
    if (row < 0 || row >= list->item_count)
        return nullptr;
    if (row < list->cur_row || row >= list->cur_row + list->visible_rows)
        create_scrollable_objs(list, row);
    if (row < list->cur_row || row >= list->cur_row + list->visible_rows)
        return nullptr;
    int count;
    guiObject_t* obj = nth_in_row(list, row - list->cur_row, col, &count);
    if (obj)
        return obj;
    // Nothing at that column: go on to the next row, or back to the
    // previous one when looking for a row's last object.
    return col == LAST_COLUMN ? find_rowcol(list, row, LAST_COLUMN) : find_rowcol(list, row + 1, 0);
}

// The shown row and the column among selectable objects of `obj`.
static int locate(guiScrollable_t* list, guiObject_t* obj, int* relrow, int* col)
{
    int row = -1, c = 0;
    for (guiObject_t* o = list->head; o; o = o->next) {
        if (o->flags & OBJFLAG_ROW_START) {
            row++;
            c = 0;
        }
        if (o == obj) {
            *relrow = row < 0 ? 0 : row;
            *col = c;
            return 1;
        }
        if (is_selectable(o))
            c++;
    }
    return 0;
}

static guiObject_t* nth_selectable(guiScrollable_t* list, int idx, int* count)
{
    *count = 0;
    for (guiObject_t* o = list->head; o; o = o->next) {
        if (!is_selectable(o))
            continue;
        if (*count == idx)
            return o;
        (*count)++;
    }
    return nullptr;
}
