// What the standard mixer pages share: the one-value-per-channel list, the
// channel names, finding a function's lines, a line's value for the graphs,
// the flight-mode names and the invalid-model notice. No state of its own
// beyond the text buffers it returns.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "transmitter.h"

// Builds a scrollable list with a name and a value per model channel, the values supplied by the
// callbacks of a page_defs, and gives the other pages their mixer-line helpers. STANDARD_Init
// stores the page_defs before it creates the list, because row_cb takes the callbacks from there.
// STDMIX_GetMixers hands out pointers into the model's own list, so an edit through them changes
// the model at once.
#define LABEL_W 63
#define VALUE_X 63
#define VALUE_W 60
#define INVALID_Y 10
#define NUM_ORDERED_CHANNELS 5
#define HOLD_FMOD_BITS (0xfu << INP_HOLD0)
#define CH_GEAR 4
#define CH_PIT 5
#define FIRST_AUX_CHANNEL 6   // channel 7 is AUX2
// Index 6 is labelled 7-AUX2: 6 + 1 is the channel number 7, and 7 - 5 the AUX number 2.
#define AUX_NUMBER_OFFSET 5

// Only the pointer is kept and row_cb follows it for each row it builds, so the page_defs must
// outlive the page.
static const struct page_defs* cur_defs;
static char channame[SOURCE_NAME_LEN + 8];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);

void STANDARD_Init(const struct page_defs* defs)
{
    struct stdchan_obj* o = &gui_objs.u.stdchan;
    cur_defs = defs;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr(defs->title));
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space,
                         Model.num_channels, row_cb, getobj_cb, nullptr, nullptr);
    // With no channels there is no row, and so no value plate to select.
    if (Model.num_channels)
        GUI_SetSelected((guiObject_t*)&o->value[0]);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct stdchan_obj* o = &gui_objs.u.stdchan;
    u8 lh = Display.metrics.line_height;
    void* ch = (void*)(intptr_t)absrow;
    GUI_CreateLabelBox(&o->name[relrow], 0, y, LABEL_W, lh, &LABEL_FONT, STDMIX_channelname_cb, nullptr, ch);
    GUI_CreateTextSelectPlate(&o->value[relrow], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, cur_defs->tgl,
                              cur_defs->value, ch);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.stdchan.value[relrow];
}

void STANDARD_ShowInvalid(guiLabel_t* label)
{
    GUI_CreateLabelBox(label, 0, INVALID_Y, 0, 0, &DEFAULT_FONT, nullptr, nullptr, _tr("Invalid model ini!"));
}

const char* STDMIX_channelname_cb(guiObject_t* obj, const void* data)
{
    unsigned ch = (unsigned)(intptr_t)data;
    // When all four source bits from INP_HOLD0 on are ignored, the protocol order names four
    // channels instead of five, and index 4 falls through to the fixed GEAR label.
    unsigned ordered = (Transmitter.ignore_src & HOLD_FMOD_BITS) == HOLD_FMOD_BITS ? NUM_ORDERED_CHANNELS - 1
                                                                                : NUM_ORDERED_CHANNELS;
    const u8* map = (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    char name[SOURCE_NAME_LEN];
    if (ch < ordered && map)
        tfp_snprintf(channame, sizeof(channame), "%d-%s", ch + 1, INPUT_SourceNameAbbrevSwitch(name, map[ch]));
    else if (ch == CH_GEAR)
        tfp_snprintf(channame, sizeof(channame), "%d-%s", ch + 1, _tr("GEAR"));
    else if (ch == CH_PIT)
        tfp_snprintf(channame, sizeof(channame), "%d-%s", ch + 1, _tr("PIT"));
    else if (ch >= FIRST_AUX_CHANNEL)
        tfp_snprintf(channame, sizeof(channame), "%d-%s%d", ch + 1, _tr("AUX"), ch + 1 - AUX_NUMBER_OFFSET);
    else
        // No channel order to name the first channels by: the channel itself.
        INPUT_SourceName(channame, ch + SRC_FIRST_OUTPUT);
    return channame;
}

int STDMIX_GetMixers(struct Mixer** mixers, unsigned ch, int count)
{
    struct Mixer* all = MIXER_GetAllMixers();
    int n = 0;
    // Slots without a source are skipped, not taken as the end of the list. A result equal to
    // count may mean that more lines exist.
    for (unsigned i = 0; i < NUM_MIXERS && n < count; i++)
        if (MIXER_SRC(all[i].src) && all[i].dest == ch)
            mixers[n++] = &all[i];
    // Clears pointers left from an earlier load and gives callers a null to stop at.
    for (int i = n; i < count; i++)
        mixers[i] = nullptr;
    return n;
}

s32 STDMIX_EvalMixerCb(s32 xval, const struct Mixer* mix, s32 max_value, s32 min_value)
{
    s32 x = MIXER_SRC_IS_INV(mix->src) ? -xval : xval;
    // With a curve that returns its input, an inverted source at 5000, scalar 80 and offset 10
    // give -5000 * 80 / 100 + 10 * 100 = -3000.
    s32 v = CURVE_Evaluate(x, &mix->curve) * mix->scalar / 100 + mix->offset * 100;
    if (v > max_value)
        return max_value;
    if (v < min_value)
        return min_value;
    return v;
}

const char* STDMIX_ModeName(int mode)
{
    switch (mode) {
    case PITTHROMODE_NORMAL: return _tr("Normal");
    case PITTHROMODE_IDLE1: return _tr("Idle Up 1");
    case PITTHROMODE_IDLE2: return _tr("Idle Up 2");
    default: return _tr("Thr hold");
    }
}

int STDMIX_SameSwitch(unsigned sw, unsigned ref)
{
    // A sw without a source never matches, even when ref has none either. Reducing both to the
    // first position of their switch makes any two positions of one switch equal.
    return MIXER_SRC(sw) && INPUT_GetFirstSwitch(MIXER_SRC(sw)) == INPUT_GetFirstSwitch(MIXER_SRC(ref));
}

int STDMIX_SwitchPositions(unsigned fs)
{
    return STDMIXER_NumSwitchPos(mapped_std_channels.switches[fs]);
}
