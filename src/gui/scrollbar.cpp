// The scroll bar beside a scrollable list: a frame with a thumb that shows
// the list's position. It only shows the position and takes no buttons.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

#define SCROLLBAR_WIDTH 4
#define THUMB_HEIGHT 6

guiObject_t* GUI_CreateScrollbar(guiScrollbar_t* scrollbar, u16 x, u16 y, u16 height, u8 num_items,
                                 guiObject_t* parent,
                                 int (*press_cb)(guiObject_t* parent, u8 pos, s8 direction, void* data), void* data)
{
    // The wipe comes before connect_object, which then fills in the header, and it leaves cur_pos
    // at 0, so a new bar starts at the top.
    memset(scrollbar, 0, sizeof(*scrollbar));
    connect_object(&scrollbar->header, x, y, SCROLLBAR_WIDTH, height, Scrollbar);
    scrollbar->num_items = num_items;
    scrollbar->parent = parent;
    scrollbar->callback = press_cb;
    scrollbar->cb_data = data;
    return &scrollbar->header;
}

void GUI_SetScrollbar(guiScrollbar_t* scrollbar, u8 pos)
{
    // An unchanged position causes no redraw. The value is stored as given, and GUI_DrawScrollbar
    // limits it.
    if (pos != scrollbar->cur_pos) {
        scrollbar->cur_pos = pos;
        _GUI_Redraw(&scrollbar->header);
    }
}

u8 GUI_GetScrollbarNumItems(guiScrollbar_t* scrollbar)
{
    return scrollbar->num_items;
}

void GUI_DrawScrollbar(guiObject_t* obj)
{
    guiScrollbar_t* scrollbar = (guiScrollbar_t*)obj;
    const struct guiBox* box = &obj->box;
    // With one item the division by num_items - 1 below would be by zero, so short lists draw
    // nothing, not even the frame.
    if (scrollbar->num_items < 2)
        return;
    GUI_DrawBackground(box->x, box->y, box->width, box->height);
    LCD_DrawRect(box->x, box->y, box->width, box->height, 0xffff);
    u8 pos = scrollbar->cur_pos < scrollbar->num_items ? scrollbar->cur_pos : scrollbar->num_items - 1;
    // A box lower than the thumb gives no travel instead of a negative one.
    int travel = box->height > THUMB_HEIGHT ? box->height - THUMB_HEIGHT : 0;
    // Multiplying before dividing keeps the precision: with height 100, 11 items and position 5
    // the thumb starts at 5 * 94 / 10 = 47. The last position gives 94, so its 6 rows end on the
    // bottom edge.
    LCD_FillRect(box->x, box->y + pos * travel / (scrollbar->num_items - 1), box->width, THUMB_HEIGHT, 0xffff);
}

void GUI_RemoveScrollbar(guiObject_t* obj)
{
    BUTTON_UnregisterCallback(&((guiScrollbar_t*)obj)->action);
}
