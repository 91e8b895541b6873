// The layout editor: every main-page element as a numbered frame at its
// place; ENTER picks one up, the arrows move it (long presses by ten pixels)
// and EXIT puts it down. Writes positions straight into the model's layout;
// owns the `layout_page` record and the `mainlayout` objects while shown.
#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "screen/lcd.h"

#define TOP_Y 1
#define XLBL_X 0
#define XVAL_X 8
#define XVAL_W 13
#define YLBL_X 22
#define YVAL_X 30
#define YVAL_W 9
#define VAL_H 6
#define MOVE_X 41
#define MOVE_W 9
#define MOVE_H 5
#define SHORT_STEP 1
#define LONG_STEP 10

// Frame style of each element type, an index into the page's five styles.
static const u8 elem_style[] = {2, 2, 4, 3, 1, 1, 0, 2, 2};
static_assert(NUM_ELEMS(elem_style) == ELEM_LAST, "one style per element type");
#define BRACKET_STYLE 1

// The four-way arrow shown while an element is picked up, column by column
// from the left, bit 0 the top row.
static const u8 move_arrow[MOVE_W] = {0x04, 0x0e, 0x00, 0x0a, 0x1b, 0x0a, 0x00, 0x0e, 0x04};

static struct layout_page* const lp = &pagemem.u.layout_page;

static unsigned layout_buttons(u32 buttons, unsigned flags, void* data);
static void draw_elements();
static void enter_move(int idx);
static void leave_move();
static void move_selected(int dx, int dy);
static int selected_elem();
static int elem_of(guiObject_t* obj);
static int count_elems();
static void notify_cb(guiObject_t* obj);
static const char* elem_text_cb(guiObject_t* obj, const void* data);
static void elem_press_cb(guiObject_t* obj, s8 press_type, const void* data);
static const char* pos_text_cb(guiObject_t* obj, const void* data);
static void move_arrow_cb(guiObject_t* obj, const void* data);

void PAGE_LayoutEditInit(int page)
{
    struct mainlayout_obj* ml = &gui_objs.u.mainlayout;
    PAGE_SetActionCB(layout_buttons);
    lp->selected_x = lp->selected_y = 0;
    lp->selected_w = lp->selected_h = 0;
    lp->selected_for_move = -1;

    for (int i = 0; i < NUM_LAYOUT_STYLES; i++) {
        LabelDesc* d = &ml->desc[i];
        memset(d, 0, sizeof(*d));
        d->font = TINY_FONT.font;
        d->style = i == BRACKET_STYLE ? LABEL_BRACKET : LABEL_SQUAREBOX;
        d->font_color = 0xffff;
        d->outline_color = 0xffff;
        d->fill_color = 0;
    }
    static LabelDesc top;
    top = TINY_FONT;
    top.align = ALIGN_LEFT;
    GUI_CreateLabelBox(&ml->xlbl, XLBL_X, TOP_Y, 0, 0, &top, nullptr, nullptr, "X:");
    GUI_CreateLabelBox(&ml->x, XVAL_X, TOP_Y, XVAL_W, VAL_H, &top, pos_text_cb, nullptr, &lp->selected_x);
    GUI_CreateLabelBox(&ml->ylbl, YLBL_X, TOP_Y, 0, 0, &top, nullptr, nullptr, "Y:");
    GUI_CreateLabelBox(&ml->y, YVAL_X, TOP_Y, YVAL_W, VAL_H, &top, pos_text_cb, nullptr, &lp->selected_y);
    static LabelDesc blank;
    memset(&blank, 0, sizeof(blank));
    GUI_CreateRectCB(&ml->editelem, MOVE_X, TOP_Y, MOVE_W, MOVE_H, &blank, move_arrow_cb, nullptr);
    GUI_SetHidden((guiObject_t*)&ml->editelem, 1);

    GUI_SelectionNotify(notify_cb);
    draw_elements();
    if (count_elems())
        GUI_SetSelected((guiObject_t*)&ml->elem[0]);
}

static unsigned layout_buttons(u32 buttons, unsigned flags, void* data)
{
    int moving = lp->selected_for_move >= 0;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        if (flags & BUTTON_RELEASE) {
            if (moving)
                leave_move();
            else
                PAGE_Pop();
        }
        return 1;
    }
    if (!count_elems())
        return 0;
    if (buttons & CHAN_ButtonMask(BUT_ENTER)) {
        if (flags & BUTTON_LONGPRESS)
            return 1;
        if (!moving && (flags & BUTTON_PRESS)) {
            int idx = selected_elem();
            if (idx >= 0)
                enter_move(idx);
            return 1;
        }
        return 0;
    }
    if (!moving || (flags & BUTTON_RELEASE))
        return 0;
    // Stepping directions as the value selectors use them: 2 is a long step.
    int dir = (flags & BUTTON_LONGPRESS) ? 2 : 1;
    if (buttons & CHAN_ButtonMask(BUT_LEFT))
        move_selected(-dir, 0);
    else if (buttons & CHAN_ButtonMask(BUT_RIGHT))
        move_selected(dir, 0);
    else if (buttons & CHAN_ButtonMask(BUT_UP))
        move_selected(0, -dir);
    else if (buttons & CHAN_ButtonMask(BUT_DOWN))
        move_selected(0, dir);
    return 1;
}

// Rebuilds the element frames from the model, which also ends move mode.
static void draw_elements()
{
    struct mainlayout_obj* ml = &gui_objs.u.mainlayout;
    leave_move();
    GUI_RemoveHierObjects((guiObject_t*)&ml->elem[0]);
    u16 x, y, w, h, name_w, name_h;
    u8 old_font = LCD_SetFont(TINY_FONT.font);
    LCD_GetCharDimensions('0', &name_w, &name_h);
    LCD_SetFont(old_font);
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        const struct elem* e = &Model.pagecfg2.elem[i];
        if (!GetWidgetLoc(e, &x, &y, &w, &h))
            break;
        // The frame goes round the element's area, one pixel outside it (as
        // far as the display reaches), and is at least high enough for the
        // name between its top and bottom lines (names are numbers and
        // capitals: nothing below the base line): drawn on the area itself,
        // the frame of a small element (battery, transmit power, trims, bars)
        // would leave no room for its name.
        u16 fx = x ? x - 1 : 0, fy = y ? y - 1 : 0;
        u16 fw = x + w + 1 - fx, fh = y + h + 1 - fy;
        if (fh < name_h + 1)
            fh = name_h + 1;
        if (fx + fw > LCD_WIDTH)
            fw = LCD_WIDTH - fx;
        if (fy + fh > LCD_HEIGHT)
            fy = fh < LCD_HEIGHT ? LCD_HEIGHT - fh : 0;
        GUI_CreateLabelBox(&ml->elem[i], fx, fy, fw, fh, &ml->desc[elem_style[ELEM_TYPE(e)]], elem_text_cb,
                           elem_press_cb, (const void*)(intptr_t)i);
    }
}

static void enter_move(int idx)
{
    struct mainlayout_obj* ml = &gui_objs.u.mainlayout;
    int old = lp->selected_for_move;
    lp->selected_for_move = idx;
    GUI_SetSelected((guiObject_t*)&ml->elem[idx]);
    notify_cb((guiObject_t*)&ml->elem[idx]);
    if (old >= 0 && old != idx)
        GUI_Redraw((guiObject_t*)&ml->elem[old]);
    GUI_SetHidden((guiObject_t*)&ml->editelem, 0);
}

static void leave_move()
{
    lp->selected_for_move = -1;
    GUI_SetHidden((guiObject_t*)&gui_objs.u.mainlayout.editelem, 1);
}

// Keeps the element on the display; y stays at 1 or more so a placed element
// never becomes the free-slot marker at 0, 0.
static void move_selected(int dir_x, int dir_y)
{
    int idx = lp->selected_for_move;
    struct elem* e = &Model.pagecfg2.elem[idx];
    u16 x, y, w, h;
    if (!GetWidgetLoc(e, &x, &y, &w, &h))
        return;
    s32 nx = x, ny = y;
    if (dir_x)
        nx = GUI_TextSelectHelper(x, 0, w < LCD_WIDTH ? LCD_WIDTH - w : 0, dir_x, SHORT_STEP, LONG_STEP, nullptr);
    if (dir_y)
        ny = GUI_TextSelectHelper(y, 1, h < LCD_HEIGHT ? LCD_HEIGHT - h : 1, dir_y, SHORT_STEP, LONG_STEP, nullptr);
    ELEM_SET(e, nx, ny, ELEM_TYPE(e));
    draw_elements();
    enter_move(idx);
}

static int selected_elem()
{
    return elem_of(GUI_GetSelected());
}

static int elem_of(guiObject_t* obj)
{
    struct mainlayout_obj* ml = &gui_objs.u.mainlayout;
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        if (obj == (guiObject_t*)&ml->elem[i])
            return i;
    }
    return -1;
}

static int count_elems()
{
    int n = 0;
    while (n < NUM_LAYOUT_ELEMS && ELEM_USED(&Model.pagecfg2.elem[n]) &&
           ELEM_TYPE(&Model.pagecfg2.elem[n]) < ELEM_LAST)
        n++;
    return n;
}

static void notify_cb(guiObject_t* obj)
{
    struct mainlayout_obj* ml = &gui_objs.u.mainlayout;
    int idx = elem_of(obj);
    if (idx < 0)
        return;
    GetWidgetLoc(&Model.pagecfg2.elem[idx], &lp->selected_x, &lp->selected_y, &lp->selected_w,
                 &lp->selected_h);
    GUI_Redraw((guiObject_t*)&ml->x);
    GUI_Redraw((guiObject_t*)&ml->y);
}

// Each frame shows the element's number in its group, or what it is.
static const char* elem_text_cb(guiObject_t* obj, const void* data)
{
    int idx = (int)(intptr_t)data;
    unsigned type = ELEM_TYPE(&Model.pagecfg2.elem[idx]);
    if (type == ELEM_MODELICO)
        return _tr("Model");
    int number = 0;
    for (int i = MAINPAGE_FindNextElem(type, 0); i >= 0 && i <= idx; i = MAINPAGE_FindNextElem(type, i + 1))
        number++;
    const char* format = type == ELEM_BATTERY ? "B: %d" : type == ELEM_TXPOWER ? "P: %d" : "%d";
    tfp_snprintf(tempstring, TEMPSTRINGLENGTH, format, number);
    return tempstring;
}

static void elem_press_cb(guiObject_t* obj, s8 press_type, const void* data) {}

static const char* pos_text_cb(guiObject_t* obj, const void* data)
{
    tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "%d", *(const u16*)data);
    return tempstring;
}

static void move_arrow_cb(guiObject_t* obj, const void* data)
{
    for (int col = 0; col < MOVE_W; col++) {
        for (int row = 0; row < MOVE_H; row++) {
            if (move_arrow[col] & (1 << row))
                LCD_DrawPixelXY(MOVE_X + col, TOP_Y + row, 0xffff);
        }
    }
}
