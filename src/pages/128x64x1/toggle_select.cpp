// The toggle icons: the four icon strips of the file system, and the page on
// which the icon of each switch position of a main-page toggle element is
// chosen from a grid of all icons. Owns the strip counts, the position being
// edited and the `toggle_select_page` record while the page is shown.
#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "inputs.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "screen/lcd.h"

// Lets the user pick one icon per switch position of a toggle element and redraws the page after a
// choice. TGLICO_Select opens the page, PAGE_ToggleEditInit backs up the element's icons, and
// show_icons builds the objects for the position being edited. The grid turns a running number
// over the strips into an icon index with icon_at, and TGLICO_GetImage turns that index into a
// file and a pixel offset. A picked icon goes straight into the model, so the backup in tp is what
// Revert restores.
#define NUM_TGLICO_FILES 4
#define TGLICO_W 8
#define TGLICO_H 11
// An icon index keeps the strip in bits 6 and 7 and the place in the strip in the low six bits: 69
// is 0x45, so strip 1, icon 5.
#define TGLICO_FILE(idx) (((idx) >> 6) & 0x03)
#define TGLICO_NUM(idx) ((idx) & 0x3f)
#define TGLICO_MAX_PER_FILE 64

#define REVERT_X 78
#define REVERT_W 50
#define SEPARATOR_X 20
#define POSLABEL_W 9
#define POSICON_X 10
#define POS_TOP 5
#define POS_PITCH 13
#define GRID_X 22
#define GRID_W 106
#define GRID_PITCH 12
#define MIN_POSITIONS 2

static const char* const tglico_files[NUM_TGLICO_FILES] = {
    "media/toggle0.bmp", "media/toggle1.bmp", "media/toggle2.bmp", "media/toggle3.bmp",
};
static const char* const position_names[NUM_TOGGLE_ICONS] = {"0:", "1:", "2:"};

static u32 tglico_counts;   // icons per strip, one byte per file
static struct toggle_select_page* const tp = &pagemem.u.toggle_select_page;
static u8 current_toggleicon;
static char header[SOURCE_NAME_LEN];

static unsigned tglico_count(int file);
static int total_icons();
static int icon_at(int n);
static void show_icons(int pos);
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static void icon_press_cb(guiObject_t* obj, s8 press_type, const void* data);
static void revert_cb(guiObject_t* obj, const void* data);
static unsigned toggle_buttons(u32 buttons, unsigned flags, void* data);
static int num_positions();

// An index past the end of its strip falls back to the first icon of the first strip, so an
// unusable value in the model still yields a file name. With ten icons in strip 1, index 69 gives
// that strip and x_off 40.
struct ImageMap TGLICO_GetImage(int idx)
{
    struct ImageMap map;
    memset(&map, 0, sizeof(map));
    unsigned file = TGLICO_FILE(idx);
    unsigned num = TGLICO_NUM(idx);
    if (num >= tglico_count(file)) {
        file = 0;
        num = 0;
    }
    map.file = tglico_files[file];
    map.x_off = (u16)(num * TGLICO_W);
    return map;
}

void TGLICO_Select(guiObject_t* obj, const void* data)
{
    int idx = (int)(intptr_t)data;
    // For an element without a source, or with one beyond NUM_SOURCES, nothing is opened.
    unsigned src = MIXER_SRC(Model.pagecfg2.elem[idx].src);
    if (src && src <= NUM_SOURCES)
        PAGE_PushByID(PAGEID_TGLEDIT, idx);
}

void PAGE_ToggleEditInit(int page)
{
    tp->tglidx = (u8)page;
    // The copy has to be taken before an icon can be picked, because icon_press_cb overwrites the
    // model's own bytes.
    memcpy(tp->tglicons, Model.pagecfg2.elem[tp->tglidx].extra, NUM_TOGGLE_ICONS);
    PAGE_SetActionCB(toggle_buttons);
    show_icons(0);
}

// Counted from the strip widths on first use, and again while none is known.
static unsigned tglico_count(int file)
{
    if (!tglico_counts) {
        for (int i = 0; i < NUM_TGLICO_FILES; i++) {
            u16 w, h;
            unsigned n = LCD_ImageDimensions(tglico_files[i], &w, &h) ? w / TGLICO_W : 0;
            // The index has six bits for the place in a strip, so icons past the 64th could not be
            // addressed.
            if (n > TGLICO_MAX_PER_FILE)
                n = TGLICO_MAX_PER_FILE;
            tglico_counts |= (u32)n << (8 * i);
        }
    }
    return (tglico_counts >> (8 * file)) & 0xff;
}

static int total_icons()
{
    int n = 0;
    for (int i = 0; i < NUM_TGLICO_FILES; i++)
        n += tglico_count(i);
    return n;
}

// The icon index of the n-th icon of all strips taken in order.
static int icon_at(int n)
{
    for (int file = 0; file < NUM_TGLICO_FILES; file++) {
        int count = tglico_count(file);
        // Strips need not be full, so n is not the index itself: with 20 icons in strip 0, n = 25
        // leaves 5 in strip 1 and gives 64 + 5 = 69.
        if (n < count)
            return (file << 6) | n;
        n -= count;
    }
    return 0;
}

// Bounds both the positions drawn and the wrap-around of UP and DOWN. The upper limit keeps the
// loop in show_icons inside position_names and the saved icons.
static int num_positions()
{
    int n = INPUT_NumSwitchPos(MIXER_SRC(Model.pagecfg2.elem[tp->tglidx].src));
    if (n < MIN_POSITIONS)
        n = MIN_POSITIONS;
    return n > NUM_TOGGLE_ICONS ? NUM_TOGGLE_ICONS : n;
}

static void show_icons(int pos)
{
    struct toggleselect_obj* ts = &gui_objs.u.toggleselect;
    const struct elem* e = &Model.pagecfg2.elem[tp->tglidx];
    u8 header_h = Display.metrics.header_height;
    u8 widget_h = Display.metrics.header_widget_height;
    // The objects are taken off the page before their memory is cleared, since each call rebuilds
    // the whole page.
    PAGE_RemoveAllObjects();
    memset(ts, 0, sizeof(*ts));
    current_toggleicon = (u8)pos;

    INPUT_SourceNameAbbrevSwitch(header, MIXER_SRC(e->src));
    PAGE_ShowHeader(header);
    GUI_CreateButtonPlateText(&ts->revert, REVERT_X, 0, REVERT_W, widget_h, &BUTTON_FONT, nullptr, revert_cb,
                              _tr("Revert"));
    // The separator is a line in the default style's ink.
    static LabelDesc line;
    line = DEFAULT_FONT;
    line.fill_color = line.outline_color = line.font_color;
    GUI_CreateRect(&ts->separator, SEPARATOR_X, widget_h, 1, LCD_HEIGHT - header_h, &line);

    static LabelDesc current;
    current = DEFAULT_FONT;
    current.style = LABEL_INVERTED;
    current.align = ALIGN_CENTER;
    for (int i = 0; i < num_positions(); i++) {
        u16 y = header_h + POS_TOP + POS_PITCH * i;
        GUI_CreateLabelBox(&ts->togglelabel[i], 0, y, POSLABEL_W, TGLICO_H, i == pos ? &current : &DEFAULT_FONT,
                           nullptr, nullptr, position_names[i]);
        struct ImageMap map = TGLICO_GetImage(e->extra[i]);
        GUI_CreateImageOffset(&ts->toggleicon[i], POSICON_X, y, TGLICO_W, TGLICO_H, map.x_off, map.y_off, map.file,
                              nullptr, nullptr);
    }

    // Rounded up, so that a partly filled last row is still listed.
    int rows = (total_icons() + TGLICO_COLS - 1) / TGLICO_COLS;
    // The height is cut to whole grid rows: a header of 12 pixels would leave 50, so 4 rows or 48
    // pixels.
    GUI_CreateScrollable(&ts->scrollable, GRID_X, header_h + 1, GRID_W, (62 - header_h) / GRID_PITCH * GRID_PITCH,
                         GRID_PITCH, rows, row_cb, getobj_cb, nullptr, nullptr);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct toggleselect_obj* ts = &gui_objs.u.toggleselect;
    int total = total_icons();
    int count = 0;
    for (int k = 0; k < TGLICO_COLS; k++) {
        int n = absrow * TGLICO_COLS + k;
        int slot = relrow * TGLICO_COLS + k;
        // Ends the row at the last icon, or where the slots would run past the object array; the
        // count returned covers just the icons created.
        if (n >= total || slot >= NUM_TGLICO_OBJS)
            break;
        int idx = icon_at(n);
        struct ImageMap map = TGLICO_GetImage(idx);
        GUI_CreateImageOffset(&ts->symbolicon[slot], GRID_X + GRID_PITCH * k, y, TGLICO_W, TGLICO_H, map.x_off,
                              map.y_off, map.file, icon_press_cb, (const void*)(intptr_t)idx);
        count++;
    }
    return count;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    int slot = relrow * TGLICO_COLS + col;
    return slot < NUM_TGLICO_OBJS ? (guiObject_t*)&gui_objs.u.toggleselect.symbolicon[slot] : nullptr;
}

static void icon_press_cb(guiObject_t* obj, s8 press_type, const void* data)
{
    if (press_type != -1)
        return;
    // An index is at most 3 * 64 + 63 = 255, so it fits the byte. The rebuild that follows shows
    // the new icon beside its position.
    Model.pagecfg2.elem[tp->tglidx].extra[current_toggleicon] = (u8)(intptr_t)data;
    show_icons(current_toggleicon);
}

static void revert_cb(guiObject_t* obj, const void* data)
{
    memcpy(Model.pagecfg2.elem[tp->tglidx].extra, tp->tglicons, NUM_TOGGLE_ICONS);
    PAGE_ChangeByID(PAGEID_TGLEDIT, tp->tglidx);
}

static unsigned toggle_buttons(u32 buttons, unsigned flags, void* data)
{
    // ENTER is reported as unhandled, which leaves it to the selected object. Other buttons are
    // swallowed here and act on release.
    if (buttons & CHAN_ButtonMask(BUT_ENTER))
        return 0;
    if (!(flags & BUTTON_RELEASE))
        return 1;
    int n = num_positions();
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_Pop();
    } else if (buttons & CHAN_ButtonMask(BUT_UP)) {
        // Adding n before subtracting keeps the value from going negative: position 0 of 3 gives 2
        // % 3 = 2.
        show_icons((current_toggleicon + n - 1) % n);
    } else if (buttons & CHAN_ButtonMask(BUT_DOWN)) {
        show_icons((current_toggleicon + 1) % n);
    } else if (buttons & CHAN_ButtonMask(BUT_LEFT)) {
        GUI_SetSelected(GUI_GetPrevSelectable(GUI_GetSelected()));
    } else if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
        GUI_SetSelected(GUI_GetNextSelectable(GUI_GetSelected()));
    }
    return 1;
}
