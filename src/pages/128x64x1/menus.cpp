// The main, model and transmitter menus: numbered lists of the pages that
// belong to each menu in the model's mixer mode. Owns the row memory of each.
#include <cstdio>

#include "config/display.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define NUM_MENUS 3
#define MENU_INDEX_W 16
#define MENU_NAME_X 17
#define MENU_NAME_W 103

static u16 current_selected[NUM_MENUS];
static char rownum[8];

static void show_menu(enum PageID id, u8 menu_id);
static int row_page(int row);
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* index_cb(guiObject_t* obj, const void* data);
static const char* name_cb(guiObject_t* obj, const void* data);
static void press_cb(guiObject_t* obj, s8 press_type, const void* data);

void PAGE_MenuInit(int page)
{
    show_menu(PAGEID_MENU, MENU_MAIN);
}

void PAGE_ModelMenuInit(int page)
{
    show_menu(PAGEID_MODELMNU, MENU_MODEL);
}

void PAGE_TxMenuInit(int page)
{
    show_menu(PAGEID_TXMENU, MENU_TX);
}

static void show_menu(enum PageID id, u8 menu_id)
{
    pagemem.u.menu_page.menu_id = menu_id;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(id));
    int rows = 0;
    for (int i = 0; i < PAGEID_LAST; i++)
        rows += PAGE_InMenu(i, menu_id);
    u8 header_h = Display.metrics.header_height;
    GUI_CreateScrollable(&gui_objs.u.menu.scrollable, 0, header_h, LCD_WIDTH, LCD_HEIGHT - header_h,
                         Display.metrics.line_space, rows, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui_objs.u.menu.scrollable, &current_selected[(menu_id >> 4) - 1]);
}

// The page id shown in a row: the row-th page that the menu lists.
static int row_page(int row)
{
    u8 menu_id = pagemem.u.menu_page.menu_id;
    for (int i = 0; i < PAGEID_LAST; i++) {
        if (PAGE_InMenu(i, menu_id) && row-- == 0)
            return i;
    }
    return PAGEID_MAIN;
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct menu_obj* mp = &gui_objs.u.menu;
    u8 line_h = Display.metrics.line_height;
    intptr_t page = row_page(absrow);
    GUI_CreateLabelBox(&mp->idx[relrow], 0, y, MENU_INDEX_W, line_h, &LABEL_FONT, index_cb, nullptr,
                       (const void*)(intptr_t)(absrow + 1));
    GUI_CreateLabelBox(&mp->name[relrow], MENU_NAME_X, y, MENU_NAME_W, line_h, &MENU_FONT, name_cb,
                       press_cb, (const void*)page);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.menu.name[relrow];
}

static const char* index_cb(guiObject_t* obj, const void* data)
{
    tfp_snprintf(rownum, sizeof(rownum), "%d.", (int)(intptr_t)data);
    return rownum;
}

static const char* name_cb(guiObject_t* obj, const void* data)
{
    return PAGE_GetName((int)(intptr_t)data);
}

// The page opens when ENTER is let go, so its release does not reach it.
static void press_cb(guiObject_t* obj, s8 press_type, const void* data)
{
    if (press_type == -1)
        PAGE_PushByID((enum PageID)(intptr_t)data, 0);
}
