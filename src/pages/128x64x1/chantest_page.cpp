// The "Channel monitor" page: every mixer output in use, or every raw input
// the transmitter has, as a percent number and a bar, two to a row. RIGHT
// shows the raw inputs, LEFT the outputs again. Each tick refreshes the values
// that changed. Holds the page's state record (the values last shown).
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "transmitter.h"

// Shows live values for a list of source numbers in `cp->src`, with the last shown percentages
// beside them in `cp->pctvalue`. Opening the page or switching views runs show_page, which clears
// the screen, collects the sources and creates the list; row_cb then ties each widget to an index
// into those arrays. The tick handler recomputes all percentages but redraws only the widgets
// whose value changed and whose row is visible. The drawing callbacks read the stored percentage,
// so a number and its bar always agree.
#define PAGE_IND_X 118
#define PAGE_IND_W 10
#define COL_RIGHT_X 64
// The number ends at 40 + 18 = 58 pixels from its column's x, the same right edge as the 59-pixel
// bar, which starts one pixel further left.
#define VALUE_DX 40
#define VALUE_W 18
#define BAR_W 59
#define BAR_H 4
#define BAR_MIN -125
#define BAR_MAX 125
// The 8-pixel name and the 4-pixel bar leave one pixel between output rows. RAW_ROW_EXTRA does the
// same for the raw view: bar height plus one.
#define OUTPUT_ROW_H 13
#define OUTPUT_NAME_H 8
#define RAW_ROW_EXTRA 5

static struct chantest_page* const cp = &pagemem.u.chantest_page;
// One name and one number buffer per widget slot, not per source, so the texts of all visible
// widgets can exist at once. Rebuilding a row in a slot overwrites its name.
static char names[NUM_CHANTEST_OBJS][SOURCE_NAME_LEN];
static char values[NUM_CHANTEST_OBJS][8];
static struct LabelDesc value_font;

static void show_page(enum monitor_type type);
static void collect_sources();
static s16 percent_of(unsigned src);
static int row_cb(int absrow, int relrow, int y, void* data);
static s32 bar_cb(void* data);
static const char* value_cb(guiObject_t* obj, const void* data);
static unsigned chantest_buttons(u32 buttons, unsigned flags, void* data);

void PAGE_ChantestInit(int page)
{
    (void)page;
    PAGE_SetModal(0);
    show_page(MONITOR_MIXEROUTPUT);
}

void PAGE_ChantestEvent()
{
    guiScrollable_t* list = &gui_objs.u.chantest.scrollable;
    // Turns rows into source indexes: with two columns and row 3 on top, `first` is 6, and source
    // 9 is drawn by slot 3. This must match the slot numbering in row_cb.
    int first = GUI_ScrollableCurrentRow(list) * CHANTEST_COLS;
    int shown = GUI_ScrollableVisibleRows(list) * CHANTEST_COLS;
    for (int i = 0; i < cp->num_bars; i++) {
        s16 v = percent_of(cp->src[i]);
        if (v == cp->pctvalue[i])
            continue;
        // Stored even when the source is scrolled out of view, so that its row shows the current
        // value as soon as it is built.
        cp->pctvalue[i] = v;
        if (i >= first && i < first + shown) {
            GUI_Redraw(&gui_objs.u.chantest.bar[i - first]);
            GUI_Redraw(&gui_objs.u.chantest.value[i - first]);
        }
    }
}

void PAGE_ChantestExit() {}

static void show_page(enum monitor_type type)
{
    // Any type other than the raw inputs falls back to the outputs, so the rest of the page has
    // just two cases to handle.
    cp->type = type == MONITOR_RAWINPUT ? MONITOR_RAWINPUT : MONITOR_MIXEROUTPUT;
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(chantest_buttons);
    int raw = cp->type == MONITOR_RAWINPUT;
    PAGE_ShowHeader(raw ? _tr("Stick input") : _tr("Mixer output"));
    GUI_CreateLabelBox(&gui_objs.u.chantest.page, PAGE_IND_X, 0, PAGE_IND_W, Display.metrics.header_height,
                       &DEFAULT_FONT, nullptr, nullptr, raw ? "<-" : "->");
    // A private copy of the small font with right alignment, leaving the shared font unchanged. It
    // must be ready before the list is created, because row_cb passes its address to the value
    // labels.
    value_font = TINY_FONT;
    value_font.style = LABEL_RIGHT;
    // Has to come before the list is created: the row count and the rows' contents depend on it.
    collect_sources();
    u8 hh = Display.metrics.header_height;
    u8 row_h = raw ? Display.metrics.line_height + RAW_ROW_EXTRA : OUTPUT_ROW_H;
    // Adding one before halving gives an odd last source a row of its own: 7 sources need 4 rows,
    // 6 need 3.
    GUI_CreateScrollable(&gui_objs.u.chantest.scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, row_h,
                         (cp->num_bars + 1) / CHANTEST_COLS, row_cb, nullptr, nullptr, nullptr);
}

// Outputs: every channel with a template, outputs first, then the virtual
// channels. Inputs: the PPM inputs when they extend the sources, then every
// input the transmitter has.
static void collect_sources()
{
    cp->num_bars = 0;
    if (cp->type == MONITOR_MIXEROUTPUT) {
        for (unsigned ch = 0; ch < NUM_CHANNELS; ch++)
            if (MIXER_GetTemplate(ch) != MIXERTEMPLATE_NONE)
                cp->src[cp->num_bars++] = (u8)(SRC_FIRST_OUTPUT + ch);
    } else {
        if (PPMin_Mode(Model.num_ppmin) == PPM_IN_SOURCE) {
            unsigned n = PPMin_NumChannels(Model.num_ppmin);
            // Bounded by both the model's channel count and MAX_PPM_IN_CHANNELS, so no source past
            // the PPM range is listed.
            for (unsigned i = 0; i < n && i < MAX_PPM_IN_CHANNELS; i++)
                cp->src[cp->num_bars++] = (u8)(SRC_FIRST_PPM + i);
        }
        // Input numbers start at 1 and bit `src` of the mask excludes that input, so bit 0 is not
        // used here.
        for (unsigned src = 1; src <= NUM_TX_INPUTS; src++)
            if (!(Transmitter.ignore_src & (1u << src)))
                cp->src[cp->num_bars++] = (u8)src;
    }
    // Fills in the starting values, so the first drawing shows real readings and the first tick
    // redraws only what has moved since.
    for (int i = 0; i < cp->num_bars; i++)
        cp->pctvalue[i] = percent_of(cp->src[i]);
}

// Outputs show their final value, everything else the mixer's raw value.
static s16 percent_of(unsigned src)
{
    // Virtual channels lie from SRC_FIRST_VIRT on and therefore take the raw path below. Both
    // paths divide by 100 and drop the fraction, so 4250 is shown as 42.
    if (src >= SRC_FIRST_OUTPUT && src < SRC_FIRST_VIRT)
        return (s16)(Channels[src - SRC_FIRST_OUTPUT] / 100);
    return (s16)(MIXER_GetInputs()[src] / 100);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    struct chantest_obj* o = &gui_objs.u.chantest;
    int raw = cp->type == MONITOR_RAWINPUT;
    u8 name_h = raw ? Display.metrics.line_height : OUTPUT_NAME_H;
    const struct LabelDesc* name_font = raw ? &DEFAULT_FONT : &TINY_FONT;
    for (int col = 0; col < CHANTEST_COLS; col++) {
        int idx = absrow * CHANTEST_COLS + col;
        // An odd number of sources leaves the right half of the last row empty.
        if (idx >= cp->num_bars)
            break;
        int slot = relrow * CHANTEST_COLS + col;
        if (slot >= NUM_CHANTEST_OBJS)
            break;
        int x = col ? COL_RIGHT_X : 1;
        // The index is carried in the pointer itself and cast back by value_cb and bar_cb, so it
        // stays right whichever slot the row is built in.
        const void* bar = (const void*)(intptr_t)idx;
        INPUT_SourceName(names[slot], cp->src[idx]);
        GUI_CreateLabelBox(&o->name[slot], (u16)x, (u16)y, 0, name_h, name_font, nullptr, nullptr, names[slot]);
        GUI_CreateLabelBox(&o->value[slot], (u16)(x + VALUE_DX), (u16)y, VALUE_W, name_h, &value_font, value_cb,
                           nullptr, bar);
        GUI_CreateBarGraph(&o->bar[slot], (u16)(x - 1), (u16)(y + name_h), BAR_W, BAR_H, BAR_MIN, BAR_MAX,
                           TRIM_HORIZONTAL, bar_cb, (void*)bar);
    }
    return 0;
}

static s32 bar_cb(void* data)
{
    return cp->pctvalue[(intptr_t)data];
}

static const char* value_cb(guiObject_t* obj, const void* data)
{
    // The label's place in the widget array gives its text buffer, while `data` gives the source;
    // the two differ once the list is scrolled.
    int slot = (int)((guiLabel_t*)obj - gui_objs.u.chantest.value);
    tfp_snprintf(values[slot], sizeof(values[slot]), "%d", cp->pctvalue[(intptr_t)data]);
    return values[slot];
}

static unsigned chantest_buttons(u32 buttons, unsigned flags, void* data)
{
    // LEFT and RIGHT are taken on press and long press too, so the default action never sees them,
    // but the view switches only on release. The check of the present type keeps a repeated press
    // from rebuilding the same view.
    if (buttons & (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT))) {
        if (flags & BUTTON_RELEASE) {
            if ((buttons & CHAN_ButtonMask(BUT_RIGHT)) && cp->type == MONITOR_MIXEROUTPUT)
                show_page(MONITOR_RAWINPUT);
            else if ((buttons & CHAN_ButtonMask(BUT_LEFT)) && cp->type == MONITOR_RAWINPUT)
                show_page(MONITOR_MIXEROUTPUT);
        }
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}
