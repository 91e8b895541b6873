// Travel adjust: the end points of every channel as its negative and positive
// servo scale, each raising the channel's limit when it goes past 150 %.
// Owns the list position kept between visits.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define DOWNLBL_X 52
#define UPLBL_X 92
#define COLLBL_W 35
#define LABEL_W 50
#define DOWN_X 50
#define UP_X 88
#define VALUE_W 35
#define TRAVEL_MIN 1
#define TRAVEL_MAX 175
// Smallest value down_cb and up_cb write to the channel's limits, however short the travel is.
#define LIMIT_FLOOR 150
#define LONG_STEP 5

static u16 current_selected;
// One buffer for each column, shared by all rows: a returned text lasts only until the same column
// is asked for another.
static char valstr[2][8];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* down_cb(guiObject_t* obj, int dir, void* data);
static const char* up_cb(guiObject_t* obj, int dir, void* data);

void PAGE_TravelAdjInit(int page)
{
    struct stdtravel_obj* o = &gui_objs.u.stdtravel;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // The title is left empty because the headings "Down" and "Up" stand in the title row at y 0.
    PAGE_ShowHeader("");
    u8 hh = Display.metrics.header_height;
    GUI_CreateLabelBox(&o->downlbl, DOWNLBL_X, 0, COLLBL_W, hh, &TITLE_FONT, nullptr, nullptr, _tr("Down"));
    GUI_CreateLabelBox(&o->uplbl, UPLBL_X, 0, COLLBL_W, hh, &TITLE_FONT, nullptr, nullptr, _tr("Up"));
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space,
                         Model.num_channels, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&o->scrollable, &current_selected);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct stdtravel_obj* o = &gui_objs.u.stdtravel;
    u8 lh = Display.metrics.line_height;
    // The channel number itself travels in the pointer; the value callbacks cast it back and
    // nothing is dereferenced.
    void* ch = (void*)(intptr_t)absrow;
    GUI_CreateLabelBox(&o->name[relrow], 0, y, LABEL_W, lh, &LABEL_FONT, STDMIX_channelname_cb, nullptr, ch);
    GUI_CreateTextSelectPlate(&o->down[relrow], DOWN_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr, down_cb, ch);
    GUI_CreateTextSelectPlate(&o->up[relrow], UP_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr, up_cb, ch);
    // Two selectable objects in each row, matching columns 0 and 1 in getobj_cb.
    return 2;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    struct stdtravel_obj* o = &gui_objs.u.stdtravel;
    return col == 0 ? (guiObject_t*)&o->down[relrow] : (guiObject_t*)&o->up[relrow];
}

// Down is the negative scale; 0 stored means it follows Up, and choosing
// Up's value stores 0 again.
static const char* down_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = MIXER_GetLimit((unsigned)(intptr_t)data);
    s32 neg = l->servoscale_neg ? l->servoscale_neg : l->servoscale;
    u8 changed = 0;
    // The scale is stored as a positive number but edited negated, so a stored 100 is shown as
    // -100 and a positive step of 1 gives -99, a shorter travel.
    s32 v = GUI_TextSelectHelper(-neg, -TRAVEL_MAX, -TRAVEL_MIN, (s8)dir, 1, LONG_STEP, &changed);
    if (changed) {
        // With Up at 100, choosing -100 stores 0 and choosing -120 stores 120.
        l->servoscale_neg = -v == l->servoscale ? 0 : (u8)-v;
        // Recomputed on each change, so it also comes down again: -160 sets min to 160, and going
        // back to -140 sets it to 150.
        l->min = (u8)(-v > LIMIT_FLOOR ? -v : LIMIT_FLOOR);
    }
    tfp_snprintf(valstr[0], sizeof(valstr[0]), "%d", (int)v);
    return valstr[0];
}

// Up is the positive scale. A Down that followed Up keeps its place.
static const char* up_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = MIXER_GetLimit((unsigned)(intptr_t)data);
    u8 changed = 0;
    s32 v = GUI_TextSelectHelper(l->servoscale, TRAVEL_MIN, TRAVEL_MAX, (s8)dir, 1, LONG_STEP, &changed);
    if (changed) {
        // Has to run before the new Up is stored, since it copies the old one: with Up 100 and
        // Down 0, a step to 101 first stores 100 for Down, which therefore still shows -100.
        if (l->servoscale_neg == 0)
            l->servoscale_neg = l->servoscale;
        l->servoscale = (u8)v;
        // Same rule as for min in down_cb: 175 gives 175, 120 gives 150. Both fit in a u8.
        l->max = (u8)(v > LIMIT_FLOOR ? v : LIMIT_FLOOR);
    }
    tfp_snprintf(valstr[1], sizeof(valstr[1]), "+%d", (int)v);
    return valstr[1];
}
