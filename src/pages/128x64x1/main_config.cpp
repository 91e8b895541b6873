// The "Main page config" list: one row per layout element (its source, or
// "Delete"), the four quick pages, adding an element and loading a layout.
// Writes straight into the model's layout; owns its row memory and the
// element order of the list while it is shown.
#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "telemetry.h"

// The page works on an index of the layout: sort_elements fills the row arrays from the stored
// elements, row_cb builds the widgets of a row from them, and the widget callbacks change the
// model in place. Steps that change which elements exist, adding and deleting, end by changing to
// this same page, so the index is built anew instead of being patched. ELEM_SRC_DELETE is a
// passing mark kept in an element's own source field: elem_src_cb sets it, delete_cb acts on it
// and PAGE_MainLayoutExit takes it out.
#define COL1_W 56
#define BUTTON1_W 55
#define COL2_X 56
#define COL2_W 67
#define WIDE_W 123
#define NEWELEM_W 68
#define ADD_X 69
#define ADD_W 54
#define NUM_EXTRA_ROWS (NUM_QUICKPAGES + 2)   // quick pages, "Add", "Load"
// Where a new element is centred: below a band at the top of the display.
#define NEW_ELEM_TOP 10

// The row groups, in list order, and the word each row starts with.
struct row_group {
    u8 type;
    const char* word;
};
// The type is a key for MAINPAGE_FindNextElem, which matches whole numbering groups: "Box" also
// finds big boxes and "Trimbar" also finds horizontal trims. The groups together cover every
// element type once, so no element is listed twice and the row arrays cannot overflow.
static const struct row_group row_groups[] = {
    {ELEM_SMALLBOX, _tr_noop("Box")}, {ELEM_TOGGLE, _tr_noop("Toggle")},   {ELEM_BAR, _tr_noop("Bar")},        {ELEM_VTRIM, _tr_noop("Trimbar")},
    {ELEM_MODELICO, _tr_noop("Model")}, {ELEM_BATTERY, _tr_noop("Battery")}, {ELEM_TXPOWER, _tr_noop("TxPower")},
};

static struct layout_page* const lp = &pagemem.u.layout_page;
// Kept outside the page memory that PAGE_MainLayoutInit clears, so its value lasts when the page
// is entered again.
static u16 current_selected;
// Counts the valid entries of the three parallel arrays below, and is also the list row of the
// first quick page.
static u8 num_rows_elems;
static u8 row_elem[NUM_LAYOUT_ELEMS];    // element slot of each element row
static u8 row_number[NUM_LAYOUT_ELEMS];  // its number within its group
static u8 row_group_of[NUM_LAYOUT_ELEMS];

static unsigned config_buttons(u32 buttons, unsigned flags, void* data);
static void sort_elements();
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static int size_cb(int absrow, void* data);
static const char* elem_label_cb(guiObject_t* obj, const void* data);
static void toggle_button_cb(guiObject_t* obj, const void* data);
static const char* elem_src_cb(guiObject_t* obj, int dir, void* data);
static void delete_cb(guiObject_t* obj, void* data);
static unsigned step_box_source(unsigned src, int dir, u8* changed);
static const char* quickpage_label_cb(guiObject_t* obj, const void* data);
static const char* quickpage_cb(guiObject_t* obj, int dir, void* data);
static const char* newelem_cb(guiObject_t* obj, int dir, void* data);
static void add_cb(guiObject_t* obj, const void* data);
static void load_cb(guiObject_t* obj, const void* data);

void PAGE_MainLayoutInit(int page)
{
    PAGE_ShowHeader(_tr("Layout: Long-Press ENT"));
    PAGE_SetActionCB(config_buttons);
    memset(&gui_objs.u.mainconfig, 0, sizeof(gui_objs.u.mainconfig));
    // This also puts the new-element choice back to type 0, the small box.
    memset(lp, 0, sizeof(*lp));
    lp->selected_for_move = -1;
    // Has to run before the scrollable is created: the row count comes from it, and row_cb reads
    // the arrays it fills. With 3 elements and 4 quick pages the list has 3 + 4 + 2 = 9 rows.
    sort_elements();
    u8 header_h = Display.metrics.header_height;
    GUI_CreateScrollable(&gui_objs.u.mainconfig.scrollable, 0, header_h, LCD_WIDTH, LCD_HEIGHT - header_h,
                         Display.metrics.line_space, num_rows_elems + NUM_EXTRA_ROWS, row_cb, getobj_cb,
                         size_cb, nullptr);
    PAGE_SetScrollable(&gui_objs.u.mainconfig.scrollable, &current_selected);
}

// A row left showing "Delete" keeps its element, with no source.
void PAGE_MainLayoutExit()
{
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        if (Model.pagecfg2.elem[i].src == ELEM_SRC_DELETE)
            Model.pagecfg2.elem[i].src = 0;
    }
}

static unsigned config_buttons(u32 buttons, unsigned flags, void* data)
{
    // Tested before the default handler, so a long ENTER opens the layout editor whichever row is
    // selected; other presses go on to the default action.
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_ENTER))) {
        PAGE_PushByID(PAGEID_LAYOUT, 0);
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}

// The element rows: grouped in row-group order, in storage order within a group.
static void sort_elements()
{
    num_rows_elems = 0;
    for (unsigned g = 0; g < NUM_ELEMS(row_groups); g++) {
        int number = 0;
        // Each search resumes one slot after the last hit and ends at the first unused slot. With
        // a big box, a bar and a small box in slots 0 to 2, the rows become Box1 (slot 0), Box2
        // (slot 2) and Bar1 (slot 1).
        for (int i = MAINPAGE_FindNextElem(row_groups[g].type, 0); i >= 0;
             i = MAINPAGE_FindNextElem(row_groups[g].type, i + 1)) {
            row_elem[num_rows_elems] = (u8)i;
            row_number[num_rows_elems] = (u8)++number;
            row_group_of[num_rows_elems] = (u8)g;
            num_rows_elems++;
        }
    }
}

// Builds one row at height y. relrow picks the widget memory and absrow the content. The result is
// the number of controls the user can operate in the row: 2 where a button and a selector stand
// side by side, otherwise 1.
static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct mainconfig_obj* mc = &gui_objs.u.mainconfig;
    u8 line_h = Display.metrics.line_height;
    u8 line_space = Display.metrics.line_space;
    // Negative for element rows, then 0 up to NUM_QUICKPAGES - 1 for the quick pages,
    // NUM_QUICKPAGES for "Add" and one more for "Load". With 3 elements, row 5 gives 2, the third
    // quick page.
    int quick = absrow - num_rows_elems;
    if (quick < 0) {
        // Two different indexes go to the callbacks: the label and the toggle button get the list
        // row, the source selector gets the element slot. Mixing them up would edit another
        // element as soon as list order and storage order differ.
        const void* row = (const void*)(intptr_t)absrow;
        void* idx = (void*)(intptr_t)row_elem[absrow];
        int toggle = row_groups[row_group_of[absrow]].type == ELEM_TOGGLE;
        if (toggle) {
            GUI_CreateButtonPlateText(&mc->col1[relrow].button, 0, y, BUTTON1_W, line_h, &BUTTON_FONT,
                                      elem_label_cb, toggle_button_cb, row);
        } else {
            GUI_CreateLabelBox(&mc->col1[relrow].label, 0, y, COL1_W, line_h, &LABEL_FONT, elem_label_cb,
                               nullptr, row);
        }
        GUI_CreateTextSelectPlate(&mc->value[relrow].textsel, COL2_X, y, COL2_W, line_h, &TEXTSEL_FONT,
                                  delete_cb, elem_src_cb, idx);
        // A row can be built while its element is already marked, so the press state is set from
        // the model here; elem_src_cb keeps it right afterwards.
        GUI_TextSelectEnablePress(&mc->value[relrow].textsel,
                                  Model.pagecfg2.elem[row_elem[absrow]].src == ELEM_SRC_DELETE);
        return toggle ? 2 : 1;
    }
    if (quick < NUM_QUICKPAGES) {
        void* slot = (void*)(intptr_t)quick;
        GUI_CreateLabelBox(&mc->col1[relrow].label, 0, y, COL1_W, line_h, &LABEL_FONT, quickpage_label_cb,
                           nullptr, slot);
        // The selector sits one line below its label at full width, which is why size_cb must
        // report two lines for these rows.
        GUI_CreateTextSelectPlate(&mc->value[relrow].textsel, 0, y + line_space, WIDE_W, line_h,
                                  &TEXTSEL_FONT, nullptr, quickpage_cb, slot);
        return 1;
    }
    if (quick == NUM_QUICKPAGES) {
        GUI_CreateTextSelectPlate(&mc->col1[relrow].textsel, 0, y, NEWELEM_W, line_h, &TEXTSEL_FONT, nullptr,
                                  newelem_cb, nullptr);
        GUI_CreateButtonPlateText(&mc->value[relrow].button, ADD_X, y, ADD_W, line_h, &BUTTON_FONT, nullptr,
                                  add_cb, _tr("Add"));
        return 2;
    }
    GUI_CreateButtonPlateText(&mc->col1[relrow].button, 0, y, WIDE_W, line_h, &BUTTON_FONT, nullptr, load_cb,
                              _tr("Load"));
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    struct mainconfig_obj* mc = &gui_objs.u.mainconfig;
    return col == 0 ? (guiObject_t*)&mc->col1[relrow] : (guiObject_t*)&mc->value[relrow];
}

static int size_cb(int absrow, void* data)
{
    return absrow >= num_rows_elems && absrow < num_rows_elems + NUM_QUICKPAGES ? 2 : 1;
}

static const char* elem_label_cb(guiObject_t* obj, const void* data)
{
    int row = (int)(intptr_t)data;
    tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "%s%d", _tr(row_groups[row_group_of[row]].word), row_number[row]);
    return tempstring;
}

static void toggle_button_cb(guiObject_t* obj, const void* data)
{
    // The button carries the list row, so the element slot is looked up before the icon selection
    // is opened.
    int row = (int)(intptr_t)data;
    PAGE_SaveCurrentPos();
    TGLICO_Select(obj, (const void*)(intptr_t)row_elem[row]);
}

// Steps the source by dir, then returns the text for the resulting value. "Delete" lies just left
// of source 0: stepping left from 0 sets the mark, stepping right from the mark gives 0. Model
// icon, battery and transmit power have no stepping branch, so a source of 0 moves only between
// "None" and "Delete".
static const char* elem_src_cb(guiObject_t* obj, int dir, void* data)
{
    struct elem* e = &Model.pagecfg2.elem[(intptr_t)data];
    unsigned type = ELEM_TYPE(e);
    u8 changed = 0;
    // The mark must be handled first, or the branches below would step it like an ordinary source
    // number.
    if (e->src == ELEM_SRC_DELETE) {
        if (dir > 0)
            e->src = 0;
    } else if (dir < 0 && e->src == 0) {
        e->src = ELEM_SRC_DELETE;
    } else if (type == ELEM_SMALLBOX || type == ELEM_BIGBOX) {
        e->src = (u8)step_box_source(e->src, dir, &changed);
    } else if (type == ELEM_TOGGLE) {
        e->src = (u8)INPUT_SelectAbbrevSource(e->src, dir);
    } else if (type == ELEM_BAR) {
        e->src = (u8)GUI_TextSelectHelper(e->src, 0, NUM_CHANNELS, dir, 1, 1, &changed);
    } else if (type == ELEM_VTRIM || type == ELEM_HTRIM) {
        e->src = (u8)GUI_TextSelectHelper(e->src, 0, NUM_TRIMS, dir, 1, 1, &changed);
    }
    GUI_TextSelectEnablePress((guiTextSelect_t*)obj, e->src == ELEM_SRC_DELETE);
    if (e->src == ELEM_SRC_DELETE)
        return _tr("Delete");
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        return GetBoxSource(tempstring, e->src);
    case ELEM_TOGGLE:
        return INPUT_SourceNameAbbrevSwitch(tempstring, e->src);
    case ELEM_BAR:
        // Bar sources count channels from 1, so 1 maps to SRC_FIRST_OUTPUT itself; 0 is passed on
        // as "no source".
        return INPUT_SourceName(tempstring, e->src ? e->src + SRC_FIRST_OUTPUT - 1 : 0);
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        if (!e->src)
            return _tr("None");
        tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "%s%d", _tr("Trim"), e->src);
        return tempstring;
    default:
        return _tr("None");
    }
}

// ENTER on a row that shows "Delete" removes its element; the later ones
// move down one slot.
static void delete_cb(guiObject_t* obj, void* data)
{
    int idx = (int)(intptr_t)data;
    struct elem* elem = Model.pagecfg2.elem;
    if (elem[idx].src != ELEM_SRC_DELETE)
        return;
    // Finds the end of the run of used slots. With slots 0 to 4 used and idx 1, last becomes 4,
    // slots 2 to 4 move to 1 to 3 and slot 4 is cleared. Closing the gap matters because searches
    // and the main page stop at the first unused slot. Deleting the last element moves nothing and
    // only clears it.
    int last = idx;
    while (last + 1 < NUM_LAYOUT_ELEMS && ELEM_USED(&elem[last + 1]))
        last++;
    memmove(&elem[idx], &elem[idx + 1], (last - idx) * sizeof(elem[0]));
    memset(&elem[last], 0, sizeof(elem[0]));
    // The slots in row_elem are out of date after the move, so the page is entered again.
    PAGE_ChangeByID(PAGEID_MAINCFG, 0);
}

// Box sources step one at a time; telemetry values are skipped unless the
// protocol has telemetry turned on, and then only its own values are offered.
static unsigned step_box_source(unsigned src, int dir, u8* changed)
{
    src = GUI_TextSelectHelper(src, 0, BOX_SRC_LAST_CHAN, dir, 1, 1, changed);
    // An unchanged source is returned as it is, even a telemetry value while telemetry is off;
    // only a real step is redirected.
    if (!*changed || !dir)
        return src;
    if (src < BOX_SRC_FIRST_TELEM || src >= BOX_SRC_FIRST_CHAN)
        return src;
    // Going up jumps to the first channel, going down to the last timer, so the whole telemetry
    // range is passed in one step.
    if (PROTOCOL_GetTelemetryState() != PROTO_TELEM_ON)
        return dir > 0 ? BOX_SRC_FIRST_CHAN : BOX_SRC_FIRST_TELEM - 1;
    // With 3 telemetry values this is BOX_SRC_FIRST_TELEM + 2. A step up from there goes to the
    // first channel, and a step down from the first channel lands here. With no values it is the
    // last timer.
    unsigned last_telem = BOX_SRC_FIRST_TELEM - 1 + TELEMETRY_GetNumTelemSrc();
    if (src > last_telem)
        return dir > 0 ? BOX_SRC_FIRST_CHAN : last_telem;
    return src;
}

static const char* quickpage_label_cb(guiObject_t* obj, const void* data)
{
    tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "%s %d", _tr("Menu"), (int)(intptr_t)data + 1);
    return tempstring;
}

// One page at a time, passing over pages that cannot be quick pages in the
// current mixer mode; at either end of the range the slot keeps its page.
static const char* quickpage_cb(guiObject_t* obj, int dir, void* data)
{
    u8* slot = &Model.pagecfg2.quickpage[(intptr_t)data];
    if (dir) {
        int step = dir > 0 ? 1 : -1;
        // Held in an int so that stepping down from page 0 gives -1 and ends the search; the slot
        // is written only once a valid page is found.
        int page = *slot + step;
        while (page >= 0 && page < PAGEID_LAST && !PAGE_IsValidQuickPage(page))
            page += step;
        if (page >= 0 && page < PAGEID_LAST)
            *slot = (u8)page;
    }
    return PAGE_GetName(*slot);
}

static const char* newelem_cb(guiObject_t* obj, int dir, void* data)
{
    // The choice stays in the page memory until "Add" reads it.
    lp->newelem = (u8)GUI_TextSelectHelper(lp->newelem, 0, ELEM_LAST - 1, dir, 1, 1, nullptr);
    return GetElemName(lp->newelem);
}

// Takes the first unused slot, which keeps the used ones together. When all slots are taken
// nothing is added and the page is just entered again.
static void add_cb(guiObject_t* obj, const void* data)
{
    struct elem* elem = Model.pagecfg2.elem;
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        if (ELEM_USED(&elem[i]))
            continue;
        u16 w, h;
        GetElementSize(lp->newelem, &w, &h);
        // Clears the source and icons as well, so a new element starts with no source.
        memset(&elem[i], 0, sizeof(elem[i]));
        // The size tests keep the differences from going negative, as a model icon can be larger
        // than the display. On a 128x64 display a small box of 48x10 gets x = (128 - 48) / 2 = 40
        // and y = (64 - 10 - 10) / 2 + 10 = 32.
        unsigned x = w < LCD_WIDTH ? (LCD_WIDTH - w) / 2 : 0;
        unsigned y = h < LCD_HEIGHT - NEW_ELEM_TOP ? (LCD_HEIGHT - NEW_ELEM_TOP - h) / 2 + NEW_ELEM_TOP : 1;
        ELEM_SET(&elem[i], x, y, lp->newelem);
        break;
    }
    PAGE_ChangeByID(PAGEID_MAINCFG, 0);
}

static void load_cb(guiObject_t* obj, const void* data)
{
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_LAYOUT);
}
