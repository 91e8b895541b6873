// The main-page elements of the model's layout: their sizes, groups, names and
// the names of the box sources. Shared by the main page, its two editors and
// the model file. No state of its own; the layout lives in `Model`.
#include "config/language.h"
#include "config/model_store.h"
#include "inputs.h"
#include "model.h"
#include "pages/128x64x1/pages.h"
#include "screen/lcd.h"
#include "telemetry.h"
#include "timer.h"

#define MODELICO_W 52
#define MODELICO_H 36

struct elem_kind {
    u8 w;
    u8 h;
    u8 group;   // the first type of the element's numbering group
    const char* name;
};

// In element-type order.
static const struct elem_kind elem_kind[] = {
    {48, 10, ELEM_SMALLBOX, _tr_noop("Small-box")},
    {48, 14, ELEM_SMALLBOX, _tr_noop("Big-box")},
    {8, 11, ELEM_TOGGLE, _tr_noop("Toggle")},
    {4, 24, ELEM_BAR, _tr_noop("Bargraph")},
    {4, 49, ELEM_VTRIM, _tr_noop("V-trim")},
    {49, 4, ELEM_VTRIM, _tr_noop("H-trim")},
    {MODELICO_W, MODELICO_H, ELEM_MODELICO, _tr_noop("Model")},
    {26, 6, ELEM_BATTERY, _tr_noop("Battery")},
    {26, 6, ELEM_TXPOWER, _tr_noop("TxPower")},
};
static_assert(NUM_ELEMS(elem_kind) == ELEM_LAST, "one row per element type");

static const char* box_source(char* str, int src, int real);

int MAINPAGE_FindNextElem(unsigned type, int idx)
{
    if (type >= ELEM_LAST || idx < 0)
        return -1;
    for (int i = idx; i < NUM_LAYOUT_ELEMS; i++) {
        const struct elem* e = &Model.pagecfg2.elem[i];
        if (!ELEM_USED(e) || ELEM_TYPE(e) >= ELEM_LAST)
            return -1;
        if (elem_kind[ELEM_TYPE(e)].group == elem_kind[type].group)
            return i;
    }
    return -1;
}

void GetElementSize(unsigned type, u16* w, u16* h)
{
    if (type >= ELEM_LAST) {
        *w = *h = 0;
        return;
    }
    *w = elem_kind[type].w;
    *h = elem_kind[type].h;
    if (type == ELEM_MODELICO && Model.icon[0]) {
        u16 iw, ih;
        if (LCD_ImageDimensions(CONFIG_GetCurrentIcon(), &iw, &ih)) {
            *w = iw;
            *h = ih;
        }
    }
}

int GetWidgetLoc(const struct elem* elem, u16* x, u16* y, u16* w, u16* h)
{
    unsigned type = ELEM_TYPE(elem);
    if (!ELEM_USED(elem) || type >= ELEM_LAST)
        return 0;
    *x = ELEM_X(elem);
    *y = ELEM_Y(elem);
    GetElementSize(type, w, h);
    if (type == ELEM_MODELICO) {
        // The picture may be larger than the display; it ends at the edges.
        *w = *x >= LCD_WIDTH ? 0 : (*x + *w > LCD_WIDTH ? LCD_WIDTH - *x : *w);
        *h = *y >= LCD_HEIGHT ? 0 : (*y + *h > LCD_HEIGHT ? LCD_HEIGHT - *y : *h);
    }
    return 1;
}

const char* GetElemName(int type)
{
    if (type < 0 || type >= ELEM_LAST)
        return "";
    return _tr(elem_kind[type].name);
}

const char* GetBoxSource(char* str, int src)
{
    return box_source(str, src, 0);
}

const char* GetBoxSourceReal(char* str, int src)
{
    return box_source(str, src, 1);
}

// Box sources: 0 none, then the timers, the telemetry values, and from
// BOX_SRC_FIRST_CHAN on the source numbers from the first output channel up.
static const char* box_source(char* str, int src, int real)
{
    if (src >= BOX_SRC_FIRST_TIMER && src < BOX_SRC_FIRST_TELEM)
        return TIMER_Name(str, src - BOX_SRC_FIRST_TIMER);
    if (src >= BOX_SRC_FIRST_TELEM && src < BOX_SRC_FIRST_CHAN)
        return TELEMETRY_Name(str, src - BOX_SRC_FIRST_TELEM + 1);
    unsigned input = 0;
    if (src >= BOX_SRC_FIRST_CHAN && src <= BOX_SRC_LAST)
        input = src - BOX_SRC_FIRST_CHAN + SRC_FIRST_OUTPUT;
    return real ? INPUT_SourceNameReal(str, input) : INPUT_SourceName(str, input);
}
