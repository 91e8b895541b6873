// The working copy of one channel's mixer lines that the advanced mixer pages
// edit: loading it from the model, keeping it in line with the template,
// saving it back, previews, reordering, and the channel names these pages
// show. The copy lives in the shared page memory (`mixer_page`).
#include <cstring>

#include "config/language.h"
#include "misc.h"
#include "music.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "protocol/interface.h"
#include "transmitter.h"

// Channels that carry a fixed-order stick function on protocols that have one.
#define NUM_ORDERED_CHANNELS 5
// HOLD0, HOLD1, FMOD0, FMOD1 as ignore_src bits.
#define HOLD_FMOD_BITS (0xfu << INP_HOLD0)
// 125 percent, as MIXPAGE_CurveValue counts 100 for each percent of offset.
#define CURVE_GRAPH_MAX 12500

static struct mixer_page* const mp = &pagemem.u.mixer_page;

// Shared by both channel name callbacks, so the next call overwrites the text. The extra 8 bytes
// make room for a prefix such as "!5-".
static char channame[SOURCE_NAME_LEN + 8];
// The new order is built here in full first, because the model's lines are still being read while
// it is put together.
static struct Mixer reorder_buf[NUM_MIXERS];

static unsigned saved_lines(const struct mixer_page* page, struct Mixer* lines);
static int uses_cyclic();

void MIXPAGE_LoadChannel(unsigned ch)
{
    mp->cur_template = MIXER_GetTemplate(ch);
    mp->limit = MIXER_GetLimit(ch);
    mp->channel = (u8)ch;
    mp->num_complex_mixers = 1;
    // Every line starts as an unused one with defaults, src 0 marking it unused, so the lines the
    // model does not fill hold nothing from the channel edited before.
    for (unsigned i = 0; i < NUM_COMPLEX_MIXERS; i++) {
        MIXER_InitMixer(&mp->mixer[i], ch);
        mp->mixer[i].src = 0;
    }
    if (mp->cur_template != MIXERTEMPLATE_NONE) {
        int n = MIXER_GetMixers(ch, mp->mixer, NUM_COMPLEX_MIXERS);
        if (n > 0)
            mp->num_complex_mixers = (u8)n;
    }
    mp->cur_mixer = &mp->mixer[0];
    mp->link_curves = 0xff;
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR && mp->num_complex_mixers > 1) {
        if (memcmp(&mp->mixer[1].curve, &mp->mixer[0].curve, sizeof(struct Curve)) != 0)
            mp->link_curves &= ~1;
        if (mp->num_complex_mixers > 2 && memcmp(&mp->mixer[2].curve, &mp->mixer[0].curve, sizeof(struct Curve)) != 0)
            mp->link_curves &= ~2;
    }
}

// Forces the fields the template dictates and sets `num_mixers`. It has to run after an edit and
// before a save or preview, which take the line count from here for templates other than Expo&DR.
void MIXPAGE_Sync()
{
    struct Mixer* m = mp->mixer;
    switch (mp->cur_template) {
    case MIXERTEMPLATE_SIMPLE:
        m[0].sw = 0;
        MIXER_SET_MUX(&m[0], MUX_REPLACE);
        mp->num_mixers = 1;
        break;
    case MIXERTEMPLATE_EXPO_DR: {
        unsigned n = 1;
        for (unsigned k = 1; k <= 2; k++) {
            if (MIXER_SRC(m[k].sw)) {
                m[k].src = m[0].src;
                m[k].dest = m[0].dest;
                m[k].offset = 0;
                MIXER_SET_MUX(&m[k], MUX_REPLACE);
                MIXER_SET_APPLY_TRIM(&m[k], MIXER_APPLY_TRIM_SET(&m[0]));
                n++;
            } else {
                m[k].src = 0;
            }
            // Done for unused rates as well, so a linked rate already has the current curve when
            // it is given a switch.
            if (mp->link_curves & (1 << (k - 1)))
                m[k].curve = m[0].curve;
        }
        MIXER_SET_MUX(&m[0], MUX_REPLACE);
        m[0].offset = 0;
        m[0].sw = 0;
        mp->num_mixers = (u8)n;
        break;
    }
    case MIXERTEMPLATE_COMPLEX:
        mp->num_mixers = mp->num_complex_mixers;
        break;
    default:
        mp->num_mixers = 0;
        break;
    }
}

void PAGE_SaveMixerSetup(struct mixer_page* page)
{
    // The sound is heard only if the lines were stored; the long press is interrupted in either
    // case.
    if (MIXPAGE_Save(page))
        MUSIC_Play(MUSIC_SAVING);
    BUTTON_InterruptLongPress();
}

int MIXPAGE_Save(struct mixer_page* page)
{
    // Remembered so that the template can be put back if the lines do not fit, keeping template
    // and lines in agreement.
    enum TemplateType old = MIXER_GetTemplate(page->channel);
    MIXER_SetTemplate(page->channel, page->cur_template);
    struct Mixer lines[NUM_COMPLEX_MIXERS];
    unsigned n = saved_lines(page, lines);
    // A channel without lines still counts as saved, and MIXER_SetMixers gets an empty list.
    if (!n) {
        MIXER_SetMixers(nullptr, 0);
        return 1;
    }
    if (MIXER_SetMixers(lines, (int)n))
        return 1;
    // The model has no room for the lines: it keeps the channel as it was.
    MIXER_SetTemplate(page->channel, old);
    return 0;
}

s32 MIXPAGE_CurveValue(const struct Mixer* mix, s32 xval)
{
    s32 x = MIXER_SRC_IS_INV(mix->src) ? -xval : xval;
    s32 v = CURVE_Evaluate(x, &mix->curve);
    // The scalar is a percentage and the offset is in whole percent. A curve value of 5000 with
    // scalar 50 and offset 10 gives 2500 + 1000 = 3500.
    v = v * mix->scalar / 100 + mix->offset * 100;
    if (v > CURVE_GRAPH_MAX)
        return CURVE_GRAPH_MAX;
    if (v < -CURVE_GRAPH_MAX)
        return -CURVE_GRAPH_MAX;
    return v;
}

s32 MIXPAGE_ChannelPreview()
{
    s32 raw[NUM_SOURCES + 1];
    // The mixers write their results into this array, so the preview runs on a copy and leaves the
    // page's input values alone.
    memcpy(raw, mp->raw, sizeof(raw));
    struct Mixer* all = MIXER_GetAllMixers();
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        // The channel's stored lines are left out; the edited ones take their place after the
        // loop, so unsaved changes show in the preview.
        if (MIXER_SRC(all[i].src) && all[i].dest != mp->channel)
            MIXER_ApplyMixer(&all[i], raw, nullptr);
    }
    struct Mixer lines[NUM_COMPLEX_MIXERS];
    unsigned n = saved_lines(mp, lines);
    for (unsigned i = 0; i < n; i++)
        MIXER_ApplyMixer(&lines[i], raw, nullptr);
    s32 v = MIXER_ApplyLimits(mp->channel, mp->limit, raw, nullptr, APPLY_ALL);
    if (v > CHAN_MAX_VALUE)
        return CHAN_MAX_VALUE;
    if (v < CHAN_MIN_VALUE)
        return CHAN_MIN_VALUE;
    return v;
}

// list[j] is the channel, counted from 1, that moves to position j. A channel may be listed more
// than once and is then copied; one not listed loses its lines.
void MIXPAGE_ReorderChannels(const u8* list)
{
    struct Mixer* all = MIXER_GetAllMixers();
    unsigned n = 0;
    unsigned dropped = 0;
    for (unsigned j = 0; j < NUM_CHANNELS; j++) {
        if (list[j] == REORDER_EMPTY || list[j] == REORDER_NEW)
            continue;
        unsigned from = list[j] - 1u;
        for (unsigned i = 0; i < NUM_MIXERS; i++) {
            if (!MIXER_SRC(all[i].src) || all[i].dest != from)
                continue;
            // Copies of a channel can ask for more lines than the model holds.
            if (n == NUM_MIXERS) {
                dropped++;
                continue;
            }
            reorder_buf[n] = all[i];
            // With list[2] = 1, the lines of channel index 0 are written again with destination 2.
            reorder_buf[n].dest = (u8)j;
            n++;
        }
    }
    if (dropped)
        tfp_printf("Channel order: %u mixer lines did not fit and were dropped\n", dropped);
    memcpy(all, reorder_buf, n * sizeof(struct Mixer));
    // The lines are now packed at the front; zeroing the rest gives them src 0, which marks them
    // unused.
    memset(&all[n], 0, (NUM_MIXERS - n) * sizeof(struct Mixer));

    struct Limit limits[NUM_OUT_CHANNELS];
    u8 templates[NUM_CHANNELS];
    // Copied first because positions are overwritten in turn: when two channels swap, the second
    // would otherwise read what the first had just received.
    memcpy(limits, Model.limits, sizeof(limits));
    memcpy(templates, Model.templates, sizeof(templates));
    for (unsigned j = 0; j < NUM_CHANNELS; j++) {
        // An empty or new entry keeps the limit and template already at position j.
        unsigned from = (list[j] == REORDER_EMPTY || list[j] == REORDER_NEW) ? j : list[j] - 1u;
        if (j < NUM_OUT_CHANNELS) {
            if (from < NUM_OUT_CHANNELS) {
                Model.limits[j] = limits[from];
            } else {
                // Channels beyond the outputs have no limit record, so one moved to an output
                // position gets the defaults.
                memset(&Model.limits[j], 0, sizeof(struct Limit));
                MIXER_SetDefaultLimit(&Model.limits[j]);
            }
        }
        Model.templates[j] = templates[from];
    }
    MIXER_SetMixers(nullptr, 0);
}

// list[n] is the old line, counted from 1, for position n; {2, 1} swaps two lines. The list ends
// at `count`, at the first empty entry or when the working copy is full.
void MIXPAGE_ReorderLines(const u8* list, unsigned count)
{
    struct Mixer lines[NUM_COMPLEX_MIXERS];
    int cur = (int)(mp->cur_mixer - mp->mixer);
    int new_cur = -1;
    unsigned n = 0;
    for (; n < count && n < NUM_COMPLEX_MIXERS && list[n] != REORDER_EMPTY; n++) {
        if (list[n] == REORDER_NEW) {
            MIXER_InitMixer(&lines[n], mp->channel);
            // A nonzero source makes the new line count as used.
            lines[n].src = 1;
            lines[n].flags = 0;
        } else {
            lines[n] = mp->mixer[list[n] - 1];
            // The selection follows its line, or the first copy of it: with line index 1 selected,
            // {2, 1} moves the selection to index 0.
            if (list[n] - 1 == cur && new_cur < 0)
                new_cur = (int)n;
        }
    }
    // An empty list changes nothing, so the channel keeps at least one line.
    if (n == 0)
        return;
    memcpy(mp->mixer, lines, n * sizeof(struct Mixer));
    for (unsigned i = n; i < NUM_COMPLEX_MIXERS; i++) {
        MIXER_InitMixer(&mp->mixer[i], mp->channel);
        mp->mixer[i].src = 0;
    }
    // If the selected line was removed, the last remaining one is selected.
    mp->cur_mixer = &mp->mixer[new_cur >= 0 ? new_cur : (int)n - 1];
    // Only the working count changes here; `num_mixers` follows at the next MIXPAGE_Sync.
    mp->num_complex_mixers = (u8)n;
}

// True for the three channels right after the outputs, and only on a helicopter model where some
// output uses a cyclic template.
int MIXPAGE_IsSwashChannel(unsigned ch)
{
    return ch >= NUM_OUT_CHANNELS && ch < NUM_OUT_CHANNELS + NUM_CYCLIC && Model.type == MODELTYPE_HELI &&
           uses_cyclic();
}

const char* MIXPAGE_ChannelNameCB(guiObject_t* obj, const void* data)
{
    return INPUT_SourceName(channame, (unsigned)(intptr_t)data + SRC_FIRST_OUTPUT);
}

const char* MIXPAGE_ChanNameProtoCB(guiObject_t* obj, const void* data)
{
    static const char* const cyc_names[NUM_CYCLIC] = {"AIL", "ELE", "COL"};
    unsigned ch = (unsigned)(intptr_t)data;
    if (MIXPAGE_IsSwashChannel(ch)) {
        tfp_snprintf(channame, sizeof(channame), "%s-%s", _tr("CYC"), _tr(cyc_names[ch - NUM_OUT_CHANNELS]));
        return channame;
    }
    // With all four hold and flight mode inputs ignored, only the first four channels are named
    // after the protocol's order, otherwise five.
    unsigned ordered = (Transmitter.ignore_src & HOLD_FMOD_BITS) == HOLD_FMOD_BITS ? NUM_ORDERED_CHANNELS - 1
                                                                                : NUM_ORDERED_CHANNELS;
    const u8* map = (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    // The range check comes first because only outputs have a limit record to read.
    int reversed = ch < NUM_OUT_CHANNELS && (Model.limits[ch].flags & CH_REVERSE);
    if (ch < ordered && map) {
        char abbrev[SOURCE_NAME_LEN];
        tfp_snprintf(channame, sizeof(channame), "%s%d-%s", reversed ? "!" : "", ch + 1,
                 INPUT_SourceNameAbbrevSwitch(abbrev, map[ch]));
        return channame;
    }
    // A separate buffer, since the name is then formatted into `channame` and must not overlap it.
    char name[SOURCE_NAME_LEN];
    INPUT_SourceName(name, ch + SRC_FIRST_OUTPUT);
    tfp_snprintf(channame, sizeof(channame), "%s%s", reversed && ch < Model.num_channels ? "!" : "", name);
    return channame;
}

static int uses_cyclic()
{
    // Looks only at outputs the model really uses, and relies on CYC1 to CYC3 being consecutive.
    for (unsigned i = 0; i < Model.num_channels && i < NUM_OUT_CHANNELS; i++) {
        unsigned t = Model.templates[i];
        if (t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3)
            return 1;
    }
    return 0;
}

// The lines that make up the channel: the first num_mixers, except that
// Expo&DR keeps its rate lines in their rows, so a low rate without a mid
// rate is line 0 and the low-rate row.
static unsigned saved_lines(const struct mixer_page* page, struct Mixer* lines)
{
    // `lines` needs room for NUM_COMPLEX_MIXERS entries; the return value is how many were filled.
    unsigned n = 0;
    if (page->cur_template == MIXERTEMPLATE_EXPO_DR) {
        lines[n++] = page->mixer[0];
        for (unsigned k = 1; k <= 2; k++)
            if (MIXER_SRC(page->mixer[k].sw))
                lines[n++] = page->mixer[k];
        return n;
    }
    for (; n < page->num_mixers && n < NUM_COMPLEX_MIXERS; n++)
        lines[n] = page->mixer[n];
    return n;
}
