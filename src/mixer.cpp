// The mixer engine: one cycle every 5 ms turns the inputs into the sixteen
// channel outputs (mixer lines, swash mixes, trims and the output limits), plus
// the editing helpers the pages use and the trim-button handler.
// Owns the current Model record, the value table `raw` and the results `Channels`.
#include "mixer.h"

#include <cstddef>
#include <cstring>

#include "buttons.h"
#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "music.h"
#include "transmitter.h"

#define PERCENT 100
#define LINE_MIN -32768
#define LINE_MAX 32767
#define DELAY_STEP_BASE 50000       // step = 50000 / (amount x 50): 1000 / amount per cycle
#define ANNOUNCE_HYSTERESIS 100     // a beep/voice latch clears this far from the threshold
#define ANNOUNCE_WINDOW 10          // a destination this close to the threshold announces
#define SPEED_CYCLE_MS 5
#define TRIM_LONGPRESS_MULT 9
#define TRIM_MAX 100
#define TRIM_CENTRE_FREQ 3951
#define TRIM_AWAY_FREQ 1300
#define TRIM_TOWARD_FREQ 1000
#define TRIM_TONE_MS 100
#define TRIM_TONE_GAP_MS 150
// The steps of the cycle are built into its loops (the lines and the outputs
// run a hundred and twenty times per cycle).
#define CYCLE_STEP static inline __attribute__((always_inline))

static const char* const template_names[MIXERTEMPLATE_MAX] = {
    _tr_noop("None"), _tr_noop("Simple"), _tr_noop("Expo&DR"), _tr_noop("Complex"), _tr_noop("Cyclic1"), _tr_noop("Cyclic2"), _tr_noop("Cyclic3"),
};
static const char* const swash_names[SWASH_TYPE_LAST] = {_tr_noop("None"), "120", "120X", "140", "90"};

struct Model Model;
volatile s32 Channels[NUM_OUT_CHANNELS];
static volatile s32 raw[NUM_SOURCES + 1];

// The trims as one cycle sees them, for its lines and outputs: the
// contribution of each trim once it is known. A trim whose switch positions
// are all inputs keeps its contribution for the whole cycle (the inputs are
// read before the lines); one that looks at channels is read at each use,
// since the lines change them.
#define TRIM_MAP_SIZE 128
static_assert(MIXER_SRC(0xff) < TRIM_MAP_SIZE, "every source number has an entry");
struct CycleTrims {
    u8 known[NUM_TRIMS];
    s32 value[NUM_TRIMS];
};
// Which trim acts on each source byte number (-1: none). It depends only on
// the trims' sources and the stick mode, so it is built again only when one
// of them changed since the last cycle.
struct TrimMap {
    u8 src[NUM_TRIMS];
    u32 mode;
    s8 by_src[TRIM_MAP_SIZE];
};
static struct TrimMap trim_map = {{}, ~0u, {}};

// A line as the cycle runs it. What depends only on the model is worked out
// when the line is compiled: the source and switch numbers with their signs,
// the curve's function and tangents, the trim. A source number beyond the
// table reads as 0 (sign 0); a line whose switch number is beyond the table
// never runs, and neither does one without a destination, so neither is
// compiled.
#define NO_TRIM 0xff
struct LineStep {
    struct Mixer* mixer;        // the line in the model: curve points and latches
    struct CurveCache curve;
    s32 offset;                 // in value units
    u8 src;
    s8 src_sign;                // 1, -1 when inverted, 0 beyond the table
    u8 sw;
    s8 sw_sign;                 // 0: no switch
    u8 dest;
    s8 scalar;
    u8 mux;
    u8 trim;                    // the trim applied, NO_TRIM for none
    u8 trim_inv;
};
// The steps hold for as long as the lines read from the model up to the
// first free one are byte for byte those they were compiled from, and the
// trim map stays. The cycle's own latches are copied into `compiled_from`
// as it sets them.
struct LineProgram {
    unsigned num_steps;
    unsigned compared;          // lines of the model compared, the first free one with them
    int valid;
    int reads_before;           // a delay or announce line reads the values from before the lines
    struct LineStep step[NUM_MIXERS];
    struct Mixer compiled_from[NUM_MIXERS];
};
static struct LineProgram program;

// An output as the cycle runs it: its limits in value units with the trim
// and safety switch resolved, kept while the limit's first twelve bytes
// (everything up to the display settings) stay those it was compiled from
// and the trim map stays. A plain output (no trim, safety switch, scaling,
// reversing, subtrim or speed) is only clamped.
#define LIMIT_KEY_BYTES 12
static_assert(offsetof(struct Limit, subtrim) + sizeof(s16) == LIMIT_KEY_BYTES, "the key ends with the subtrim");
struct OutputStep {
    u64 key_lo;                 // the limit's bytes 0-7 and 8-11 it was compiled from
    u32 key_hi;
    u8 valid;                   // cleared when the trim map changes
    u8 plain;
    u8 trim;                    // NO_TRIM for none
    u8 safety_sw;
    s8 safety_sign;             // 0: no safety switch that can be on
    u8 reverse;
    u8 scale_pos, scale_neg;
    s32 safety_value;
    s32 subtrim;
    s32 rate;                   // the speed limit per cycle, 0 for none
    s32 lo, hi;
};
static struct OutputStep output_steps[NUM_OUT_CHANNELS];

// Hardware axis read for inputs 1..4 per stick mode (modes 0 and 1 read
// them in order); the map is its own inverse.
static const u8 stick_map[MODE_4 + 1][NUM_STICKS + 1] = {
    {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 3, 2, 4}, {0, 4, 2, 3, 1}, {0, 4, 3, 2, 1},
};

static buttonAction_t button_action;
static u32 last_trim_music_time;
// Scratch list for regrouping; used only from the main loop.
static struct Mixer regroup_buf[NUM_MIXERS];

static s32 clamp(s32 v, s32 lo, s32 hi);
static s32 source_value(volatile s32* raw, unsigned src);
static int switch_on(volatile s32* raw, unsigned sw);
static int trainer_on(volatile s32* raw, enum PPMInMode mode);
static int find_trim(unsigned src);
static void build_trim_map(struct CycleTrims* ct);
static s8* selected_trim(volatile s32* raw, unsigned i);
static s32 trim_value(volatile s32* raw, unsigned i);
static s32 get_trim(volatile s32* raw, unsigned src);
static s32 learn_trim(volatile s32* raw, struct CycleTrims* ct, unsigned i);
static void eval_mixers(volatile s32* raw, struct CycleTrims* ct);
static void compile_lines();
static void compile_output(unsigned channel, struct OutputStep* o, u64 key_lo, u32 key_hi);
CYCLE_STEP s32 run_output(unsigned channel, struct OutputStep* o, volatile s32* raw, struct CycleTrims* ct);
CYCLE_STEP s32 signed_value(volatile s32* raw, unsigned num, s8 sign);
static int trainer_channel(unsigned channel, s32* value);
static int has_cyclic_template();
static void swash_mixes(volatile s32* raw, s32* cyclic);
static s32 apply_delay(s32 v, s32 cur, const s32* prev);
static void apply_announce(struct Mixer* mixer, s32 v, s32 cur, const s32* prev);
static int drops_lines(unsigned dest);
static void copy_line(struct Mixer* to, const struct Mixer* from);
static void trim_as_switch(unsigned i, unsigned flags, int is_neg);
static void trim_tone(const struct Trim* trim, s32 delta, s32 old_value, s32 new_value);
static u32 button_mask(unsigned button);

void MIXER_Init()
{
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = 0;
    for (unsigned i = 0; i <= NUM_SOURCES; i++)
        raw[i] = 0;
}

void MIXER_CalcChannels()
{
    MIXER_UpdateRawInputs();
    MIXER_EvalCycle(raw);
}

void MIXER_EvalCycle(volatile s32* raw)
{
    struct CycleTrims ct;
    build_trim_map(&ct);
    eval_mixers(raw, &ct);
    if (has_cyclic_template()) {
        // The swash inputs are virtual channels, which the outputs written
        // here are not: all three mixes come from one look at them.
        s32 cyclic[NUM_CYCLIC];
        int mixed = 0;
        for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++) {
            unsigned t = Model.templates[i];
            if (t < MIXERTEMPLATE_CYC1 || t > MIXERTEMPLATE_CYC3)
                continue;
            if (!mixed)
                swash_mixes(raw, cyclic), mixed = 1;
            raw[SRC_FIRST_OUTPUT + i] = cyclic[t - MIXERTEMPLATE_CYC1];
        }
    }
    int trainer = PPMin_Mode(Model.num_ppmin) == PPM_IN_TRAIN1 && trainer_on(raw, PPM_IN_TRAIN1);
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++) {
        s32 value;
        if (!trainer || !trainer_channel(i, &value))
            value = run_output(i, &output_steps[i], raw, &ct);
        Channels[i] = value;
    }
}

// MIXER_ApplyLimits with every stage, on the compiled output.
CYCLE_STEP s32 run_output(unsigned channel, struct OutputStep* o, volatile s32* raw, struct CycleTrims* ct)
{
    u64 key_lo;
    u32 key_hi;
    memcpy(&key_lo, &Model.limits[channel], sizeof(key_lo));
    memcpy(&key_hi, (const u8*)&Model.limits[channel] + sizeof(key_lo), sizeof(key_hi));
    if (!o->valid || key_lo != o->key_lo || key_hi != o->key_hi)
        compile_output(channel, o, key_lo, key_hi);
    s32 value = raw[SRC_FIRST_OUTPUT + channel];
    if (o->plain)
        return clamp(value, o->lo, o->hi);
    if (o->trim != NO_TRIM)
        value += ct->known[o->trim] ? ct->value[o->trim] : learn_trim(raw, ct, o->trim);
    int safety_applied = 0;
    if (o->safety_sign && signed_value(raw, o->safety_sw, o->safety_sign) > 0) {
        value = o->safety_value;
        safety_applied = 1;
    }
    s32 s = value < 0 ? o->scale_neg : o->scale_pos;
    if (s != PERCENT)
        value = value * s / PERCENT;
    if (o->reverse)
        value = -value;
    value += o->subtrim;
    if (o->rate && !safety_applied) {
        s32 prev = Channels[channel];
        if (value > prev + o->rate)
            value = prev + o->rate;
        else if (value < prev - o->rate)
            value = prev - o->rate;
    }
    return clamp(value, o->lo, o->hi);
}

static void compile_output(unsigned channel, struct OutputStep* o, u64 key_lo, u32 key_hi)
{
    const struct Limit* l = &Model.limits[channel];
    o->key_lo = key_lo;
    o->key_hi = key_hi;
    o->valid = 1;
    int trim = trim_map.by_src[SRC_FIRST_OUTPUT + channel];
    o->trim = (u8)(trim < 0 ? NO_TRIM : trim);
    // A safety switch numbered beyond the table reads 0: never on.
    unsigned sw = MIXER_SRC(l->safetysw);
    o->safety_sw = (u8)sw;
    o->safety_sign = (s8)(!l->safetysw || sw > NUM_SOURCES ? 0 : MIXER_SRC_IS_INV(l->safetysw) ? -1 : 1);
    o->safety_value = l->safetyval * PERCENT;
    o->scale_pos = l->servoscale;
    o->scale_neg = l->servoscale_neg ? l->servoscale_neg : l->servoscale;
    o->reverse = (l->flags & CH_REVERSE) != 0;
    o->subtrim = l->subtrim * PERCENT / 10;
    o->rate = l->speed ? (SPEED_CYCLE_MS * (l->speed * CHAN_MAX_VALUE / 60)) / PERCENT : 0;
    o->lo = -l->min * PERCENT;
    o->hi = l->max * PERCENT;
    o->plain = o->trim == NO_TRIM && !o->safety_sign && o->scale_pos == PERCENT && o->scale_neg == PERCENT &&
               !o->reverse && !o->subtrim && !o->rate;
}

void MIXER_UpdateRawInputs()
{
    enum PPMInMode mode = PPMin_Mode(Model.num_ppmin);
    if (mode != PPM_IN_TRAIN2) {
        // One read of all inputs into the table; then the sticks change
        // places for the stick mode.
        CHAN_ReadInputs(raw);
        unsigned mode = (unsigned)Transmitter.mode;
        if (mode > MODE_1 && mode <= MODE_4) {
            s32 stick[NUM_STICKS + 1];
            for (unsigned i = 1; i <= NUM_STICKS; i++)
                stick[i] = raw[i];
            const u8* map = stick_map[mode];
            for (unsigned i = 1; i <= NUM_STICKS; i++)
                raw[i] = stick[map[i]];
        }
    }
    for (unsigned i = 1; i < INP_LAST && mode == PPM_IN_TRAIN2; i++) {
        int k = -1;
        // The switch is read afresh for every input: an input read earlier in
        // this pass may be the switch itself.
        if (mode == PPM_IN_TRAIN2 && trainer_on(raw, mode)) {
            for (unsigned j = 0; j < MAX_PPM_IN_CHANNELS && k < 0; j++)
                if (Model.ppm_map[j] == (s8)i)
                    k = (int)j;
        }
        if (k < 0)
            raw[i] = CHAN_ReadInput((int)MIXER_MapChannel(i));
        else if (ppmSync)
            raw[i] = ppmChannels[k];
    }
    if (mode == PPM_IN_SOURCE && ppmSync) {
        unsigned n = PPMin_NumChannels(Model.num_ppmin);
        if (n > MAX_PPM_IN_CHANNELS)
            n = MAX_PPM_IN_CHANNELS;
        for (unsigned k = 0; k < n; k++)
            raw[SRC_FIRST_PPM + k] = ppmChannels[k];
    }
}

void MIXER_EvalMixers(volatile s32* raw)
{
    struct CycleTrims ct;
    build_trim_map(&ct);
    eval_mixers(raw, &ct);
}

void MIXER_ApplyMixer(struct Mixer* mixer, volatile s32* raw, const s32* orig_value)
{
    if (mixer->dest >= NUM_CHANNELS)
        return;
    // Switch number 0 is no switch, with or without the invert bit: the
    // selectors show both as "None", so both leave the line always active.
    if (MIXER_SRC(mixer->sw) && !switch_on(raw, mixer->sw))
        return;
    volatile s32* dest = &raw[SRC_FIRST_OUTPUT + mixer->dest];
    s32 cur = *dest;
    s32 v = CURVE_Evaluate(source_value(raw, mixer->src), &mixer->curve);
    v = v * mixer->scalar / PERCENT + mixer->offset * PERCENT;
    switch (MIXER_MUX(mixer)) {
    case MUX_REPLACE: break;
    case MUX_MULTIPLY: v = (s32)((s64)cur * v / CHAN_MAX_VALUE); break;
    case MUX_ADD: v = cur + v; break;
    case MUX_MAX: v = v > cur ? v : cur; break;
    case MUX_MIN: v = v < cur ? v : cur; break;
    case MUX_DELAY: v = apply_delay(v, cur, orig_value); break;
    case MUX_BEEP:
    case MUX_VOICE:
        apply_announce(mixer, v, cur, orig_value);
        v = cur;
        break;
    default: break;
    }
    if (MIXER_APPLY_TRIM_SET(mixer)) {
        s32 trim = get_trim(raw, MIXER_SRC(mixer->src));
        v += MIXER_SRC_IS_INV(mixer->src) ? -trim : trim;
    }
    *dest = clamp(v, LINE_MIN, LINE_MAX);
}

// The compiled lines, in order: the same arithmetic as MIXER_ApplyMixer.
static void eval_mixers(volatile s32* raw, struct CycleTrims* ct)
{
    if (!program.valid ||
        memcmp(Model.mixers, program.compiled_from, program.compared * sizeof(struct Mixer)) != 0)
        compile_lines();
    s32 orig[NUM_CHANNELS];
    if (program.reads_before) {
#pragma GCC unroll 32
        for (unsigned d = 0; d < NUM_CHANNELS; d++)
            orig[d] = raw[SRC_FIRST_OUTPUT + d];
    }
    const unsigned n = program.num_steps;
    for (unsigned k = 0; k < n; k++) {
        struct LineStep* st = &program.step[k];
        if (st->sw_sign && signed_value(raw, st->sw, st->sw_sign) <= 0)
            continue;
        volatile s32* dest = &raw[SRC_FIRST_OUTPUT + st->dest];
        s32 cur = *dest;
        s32 v = signed_value(raw, st->src, st->src_sign);
        v = CURVE_EvaluatePrepared(v, &st->mixer->curve, &st->curve);
        v = v * st->scalar / PERCENT + st->offset;
        switch (st->mux) {
        case MUX_REPLACE: break;
        case MUX_MULTIPLY: v = (s32)((s64)cur * v / CHAN_MAX_VALUE); break;
        case MUX_ADD: v = cur + v; break;
        case MUX_MAX: v = v > cur ? v : cur; break;
        case MUX_MIN: v = v < cur ? v : cur; break;
        case MUX_DELAY: v = apply_delay(v, cur, &orig[st->dest]); break;
        case MUX_BEEP:
        case MUX_VOICE: {
            struct Mixer* m = st->mixer;
            apply_announce(m, v, cur, &orig[st->dest]);
            struct Mixer* from = &program.compiled_from[m - Model.mixers];
            from->beep_lock = m->beep_lock;
            from->voice_lock = m->voice_lock;
            v = cur;
            break;
        }
        default: break;
        }
        if (st->trim != NO_TRIM) {
            s32 trim = ct->known[st->trim] ? ct->value[st->trim] : learn_trim(raw, ct, st->trim);
            v += st->trim_inv ? -trim : trim;
        }
        *dest = clamp(v, LINE_MIN, LINE_MAX);
    }
}

// The value of source number num (within the table) times sign, the
// product taken as the negation it stands for.
CYCLE_STEP s32 signed_value(volatile s32* raw, unsigned num, s8 sign)
{
    return (s32)((u32)raw[num] * (u32)(s32)sign);
}

static void compile_lines()
{
    unsigned n = 0, compared = 0;
    int reads_before = 0;
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        struct Mixer* m = &Model.mixers[i];
        compared = i + 1;
        unsigned src = MIXER_SRC(m->src);
        if (src == 0)
            break;
        unsigned sw = MIXER_SRC(m->sw);
        if (m->dest >= NUM_CHANNELS || sw > NUM_SOURCES)
            continue;
        struct LineStep* st = &program.step[n++];
        st->mixer = m;
        CURVE_Prepare(&m->curve, &st->curve);
        st->offset = m->offset * PERCENT;
        st->src = (u8)(src <= NUM_SOURCES ? src : 0);
        st->src_sign = (s8)(src > NUM_SOURCES ? 0 : MIXER_SRC_IS_INV(m->src) ? -1 : 1);
        st->sw = (u8)sw;
        st->sw_sign = (s8)(sw == 0 ? 0 : MIXER_SRC_IS_INV(m->sw) ? -1 : 1);
        st->dest = m->dest;
        st->scalar = m->scalar;
        st->mux = (u8)MIXER_MUX(m);
        reads_before |= st->mux == MUX_DELAY || st->mux == MUX_BEEP || st->mux == MUX_VOICE;
        int trim = MIXER_APPLY_TRIM_SET(m) ? trim_map.by_src[src] : -1;
        st->trim = (u8)(trim < 0 ? NO_TRIM : trim);
        st->trim_inv = MIXER_SRC_IS_INV(m->src);
    }
    memcpy(program.compiled_from, Model.mixers, compared * sizeof(struct Mixer));
    program.compared = compared;
    program.num_steps = n;
    program.reads_before = reads_before;
    program.valid = 1;
}

s32 MIXER_CreateCyclicOutput(volatile s32* raw, unsigned cycnum)
{
    if (cycnum < 1 || cycnum > NUM_CYCLIC)
        return 0;
    s32 cyclic[NUM_CYCLIC];
    swash_mixes(raw, cyclic);
    return cyclic[cycnum - 1];
}

// The three cyclic outputs of the swash mix.
static void swash_mixes(volatile s32* raw, s32* cyclic)
{
    if (Model.swash_type == SWASH_TYPE_NONE) {
        for (unsigned n = 0; n < NUM_CYCLIC; n++)
            cyclic[n] = raw[SRC_FIRST_VIRT + n];
        return;
    }
    s32 ail = raw[SRC_FIRST_VIRT];
    s32 ele = raw[SRC_FIRST_VIRT + 1];
    s32 col = raw[SRC_FIRST_VIRT + 2];
    if (Model.swash_invert & SWASH_INV_ELEVATOR)
        ele = -ele;
    if (Model.swash_invert & SWASH_INV_AILERON)
        ail = -ail;
    if (Model.swash_invert & SWASH_INV_COLLECTIVE)
        col = -col;
    ail = ail * Model.swashmix[0] / PERCENT;
    ele = ele * Model.swashmix[1] / PERCENT;
    col = col * Model.swashmix[2] / PERCENT;
    switch (Model.swash_type) {
    case SWASH_TYPE_120:
        cyclic[0] = col - ele, cyclic[1] = col + ele / 2 + ail, cyclic[2] = col + ele / 2 - ail;
        break;
    case SWASH_TYPE_120X:
        cyclic[0] = col - ail, cyclic[1] = col + ail / 2 + ele, cyclic[2] = col + ail / 2 - ele;
        break;
    case SWASH_TYPE_140:
        cyclic[0] = col - ele, cyclic[1] = col + ele + ail, cyclic[2] = col + ele - ail;
        break;
    case SWASH_TYPE_90:
        cyclic[0] = col - ele, cyclic[1] = col + ail, cyclic[2] = col - ail;
        break;
    default:
        for (unsigned n = 0; n < NUM_CYCLIC; n++)
            cyclic[n] = raw[SRC_FIRST_VIRT + n];
        break;
    }
}

s32 MIXER_ApplyLimits(unsigned channel, const struct Limit* limit, volatile s32* raw,
                      volatile s32* channels, unsigned flags)
{
    if (channel >= NUM_CHANNELS)
        return 0;
    s32 value = raw[SRC_FIRST_OUTPUT + channel] + get_trim(raw, SRC_FIRST_OUTPUT + channel);
    if (channel >= NUM_OUT_CHANNELS || !limit)
        return value;
    int safety_applied = 0;
    if ((flags & APPLY_SAFETY) && limit->safetysw && switch_on(raw, limit->safetysw)) {
        value = limit->safetyval * PERCENT;
        safety_applied = 1;
    }
    if (flags & APPLY_SCALAR) {
        s32 s = (value < 0 && limit->servoscale_neg) ? limit->servoscale_neg : limit->servoscale;
        if (s != PERCENT)
            value = value * s / PERCENT;
    }
    if ((flags & APPLY_REVERSE) && (limit->flags & CH_REVERSE))
        value = -value;
    if (flags & APPLY_SUBTRIM)
        value += limit->subtrim * PERCENT / 10;
    if ((flags & APPLY_SPEED) && limit->speed && channels && !safety_applied) {
        s32 rate = (SPEED_CYCLE_MS * (limit->speed * CHAN_MAX_VALUE / 60)) / PERCENT;
        s32 prev = channels[channel];
        if (value > prev + rate)
            value = prev + rate;
        else if (value < prev - rate)
            value = prev - rate;
    }
    if (flags & APPLY_LIMITS)
        return clamp(value, -limit->min * PERCENT, limit->max * PERCENT);
    return clamp(value, LINE_MIN, LINE_MAX);
}

s32 MIXER_GetChannel(unsigned channel, unsigned flags)
{
    if (channel >= NUM_CHANNELS)
        return 0;
    s32 value;
    if (channel < NUM_OUT_CHANNELS && PPMin_Mode(Model.num_ppmin) == PPM_IN_TRAIN1 &&
        trainer_on(raw, PPM_IN_TRAIN1) && trainer_channel(channel, &value))
        return value;
    const struct Limit* limit = channel < NUM_OUT_CHANNELS ? &Model.limits[channel] : nullptr;
    return MIXER_ApplyLimits(channel, limit, raw, Channels, flags);
}

volatile s32* MIXER_GetInputs()
{
    return raw;
}

int MIXER_GetCachedInputs(s32* cache, unsigned threshold)
{
    int changed = 0;
    for (unsigned i = 1; i < INP_LAST; i++) {
        s32 v = raw[i];
        s32 diff = v - cache[i];
        if (diff > (s32)threshold || diff < -(s32)threshold) {
            cache[i] = v;
            changed = 1;
        }
    }
    return changed;
}

unsigned MIXER_MapChannel(unsigned channel)
{
    unsigned mode = (unsigned)Transmitter.mode;
    if (channel - INP_AILERON < NUM_STICKS && mode <= MODE_4)
        return stick_map[mode][channel];
    return channel;
}

s32 MIXER_GetSourceVal(unsigned idx, unsigned opts)
{
    if (idx >= SRC_FIRST_OUTPUT && idx < SRC_FIRST_PPM)
        return MIXER_GetChannel(idx - SRC_FIRST_OUTPUT, opts);
    return idx <= NUM_SOURCES ? raw[idx] : 0;
}

int MIXER_SourceAsBoolean(unsigned src)
{
    unsigned num = MIXER_SRC(src);
    if (num == 0)
        return 0;
    s32 v = MIXER_GetSourceVal(num, APPLY_SAFETY);
    if (MIXER_SRC_IS_INV(src))
        v = -v;
    return v + CHAN_MAX_VALUE > 1000;
}

// ---- Editing ------------------------------------------------------------------

struct Mixer* MIXER_GetAllMixers()
{
    return Model.mixers;
}

struct Trim* MIXER_GetAllTrims()
{
    return Model.trims;
}

int MIXER_GetMixers(unsigned ch, struct Mixer* mixers, int count)
{
    int n = 0;
    for (unsigned i = 0; i < NUM_MIXERS && n < count; i++)
        if (MIXER_SRC(Model.mixers[i].src) && Model.mixers[i].dest == ch)
            mixers[n++] = Model.mixers[i];
    return n;
}

int MIXER_SetMixers(const struct Mixer* mixers, int count)
{
    if (count < 0 || !mixers)
        count = 0;
    if (count > 0) {
        unsigned d = mixers[0].dest;
        int others = 0;
        for (unsigned i = 0; i < NUM_MIXERS; i++)
            if (MIXER_SRC(Model.mixers[i].src) && Model.mixers[i].dest != d)
                others++;
        if (count + others > NUM_MIXERS) {
            tfp_printf("Need %d free mixers, but only %d are available\n", count, NUM_MIXERS - others);
            return 0;
        }
        for (unsigned i = 0; i < NUM_MIXERS; i++)
            if (MIXER_SRC(Model.mixers[i].src) && Model.mixers[i].dest == d)
                Model.mixers[i].src = 0;
    }
    // Compact: drop free slots and lines of destinations that keep none.
    unsigned pos = 0;
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        const struct Mixer* m = &Model.mixers[i];
        if (MIXER_SRC(m->src) == 0 || drops_lines(m->dest))
            continue;
        if (pos != i)
            Model.mixers[pos] = *m;
        pos++;
    }
    memset(&Model.mixers[pos], 0, (NUM_MIXERS - pos) * sizeof(struct Mixer));
    // Append the given lines.
    for (int i = 0; i < count && pos < NUM_MIXERS; i++) {
        struct Mixer m = mixers[i];
        if (m.dest >= NUM_CHANNELS)
            continue;
        if (MIXER_SRC(m.src) == 0 && CURVE_TYPE(&m.curve) == CURVE_FIXED)
            m.src = (u8)((m.src & SRC_INVERT) | INP_AILERON);
        if (MIXER_SRC(m.src) == 0)
            continue;
        if (Model.templates[m.dest] != MIXERTEMPLATE_COMPLEX)
            MIXER_SET_APPLY_TRIM(&m, 1);
        copy_line(&Model.mixers[pos++], &m);
    }
    // Regroup by destination, keeping the order within each group.
    unsigned n = 0;
    for (unsigned d = 0; d < NUM_CHANNELS; d++)
        for (unsigned i = 0; i < pos; i++)
            if (Model.mixers[i].dest == d)
                regroup_buf[n++] = Model.mixers[i];
    memcpy(Model.mixers, regroup_buf, n * sizeof(struct Mixer));
    memset(&Model.mixers[n], 0, (NUM_MIXERS - n) * sizeof(struct Mixer));
    return 1;
}

void MIXER_InitMixer(struct Mixer* mixer, unsigned ch)
{
    mixer->src = (u8)(ch + 1);
    mixer->dest = (u8)ch;
    mixer->scalar = 100;
    mixer->offset = 0;
    mixer->sw = 0;
    CURVE_SET_TYPE(&mixer->curve, CURVE_EXPO);
    memset(mixer->curve.points, 0, sizeof(mixer->curve.points));
}

enum TemplateType MIXER_GetTemplate(unsigned ch)
{
    return ch < NUM_CHANNELS ? (enum TemplateType)Model.templates[ch] : MIXERTEMPLATE_NONE;
}

void MIXER_SetTemplate(unsigned ch, enum TemplateType value)
{
    if (ch < NUM_CHANNELS)
        Model.templates[ch] = (u8)value;
}

struct Limit* MIXER_GetLimit(unsigned ch)
{
    return ch < NUM_OUT_CHANNELS ? &Model.limits[ch] : nullptr;
}

void MIXER_SetLimit(unsigned ch, const struct Limit* limit)
{
    if (ch < NUM_OUT_CHANNELS)
        Model.limits[ch] = *limit;
}

void MIXER_SetDefaultLimit(struct Limit* limit)
{
    const struct Limit* def = &ModelDefaults.limits[0];
    limit->max = def->max;
    limit->min = def->min;
    limit->servoscale = def->servoscale;
    limit->servoscale_neg = def->servoscale_neg;
    limit->displayscale = def->displayscale;
    memcpy(limit->displayformat, def->displayformat, sizeof(limit->displayformat));
}

int MIXER_GetChannelDisplayScale(unsigned ch)
{
    return ch < NUM_OUT_CHANNELS ? Model.limits[ch].displayscale : 100;
}

const char* MIXER_GetChannelDisplayFormat(unsigned ch)
{
    return ch < NUM_OUT_CHANNELS ? Model.limits[ch].displayformat : DEFAULT_DISPLAY_FORMAT;
}

const char* MIXER_TemplateName(enum TemplateType t)
{
    return _tr((unsigned)t < MIXERTEMPLATE_MAX ? template_names[t] : "Unknown");
}

const char* MIXER_SwashType(enum SwashType t)
{
    return (unsigned)t < SWASH_TYPE_LAST ? _tr(swash_names[t]) : "";
}

// ---- Trims --------------------------------------------------------------------

s8* MIXER_GetTrim(unsigned i)
{
    return selected_trim(raw, i);
}

s32 MIXER_GetTrimValue(unsigned i)
{
    return trim_value(raw, i);
}

int MIXER_SourceHasTrim(unsigned src)
{
    return find_trim(src) >= 0;
}

void MIXER_RegisterTrimButtons()
{
    u32 mask = 0;
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        mask |= button_mask(Model.trims[i].pos) | button_mask(Model.trims[i].neg);
    BUTTON_RegisterCallback(&button_action, mask, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS,
                            MIXER_UpdateTrim, nullptr);
}

unsigned MIXER_UpdateTrim(u32 buttons, unsigned flags, void* data)
{
    s32 mult = (flags & BUTTON_LONGPRESS) ? TRIM_LONGPRESS_MULT : 1;
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        struct Trim* trim = &Model.trims[i];
        int neg_hit = (buttons & button_mask(trim->neg)) != 0;
        int pos_hit = (buttons & button_mask(trim->pos)) != 0;
        if (!neg_hit && !pos_hit)
            continue;
        if (TRIM_SWITCH_TYPE(trim->step)) {
            trim_as_switch(i, flags, neg_hit);
            continue;
        }
        if (flags & BUTTON_RELEASE)
            continue;
        s32 delta = trim->step >= 100 ? trim->step - 90 : trim->step > 10 ? trim->step * mult / 10 : mult;
        if (neg_hit)
            delta = -delta;
        s8* value = MIXER_GetTrim(i);
        s32 p = *value;
        s32 v = p + delta;
        int at_stop = 1;
        if ((p > 0 && v <= 0) || (p < 0 && v >= 0))
            v = 0;
        else if (v > TRIM_MAX)
            v = TRIM_MAX;
        else if (v < -TRIM_MAX)
            v = -TRIM_MAX;
        else
            at_stop = 0;
        *value = (s8)v;
        if (at_stop && (flags & BUTTON_LONGPRESS))
            BUTTON_InterruptLongPress();
        trim_tone(trim, delta, p, v);
    }
    return 1;
}

// ---- Helpers ------------------------------------------------------------------

static s32 clamp(s32 v, s32 lo, s32 hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The value of a source byte, negated when inverted; 0 for numbers that do not exist.
static s32 source_value(volatile s32* raw, unsigned src)
{
    unsigned num = MIXER_SRC(src);
    s32 v = num <= NUM_SOURCES ? raw[num] : 0;
    return MIXER_SRC_IS_INV(src) ? -v : v;
}

static int switch_on(volatile s32* raw, unsigned sw)
{
    return source_value(raw, sw) > 0;
}

// The trainer switch is taken by its number only.
static int trainer_on(volatile s32* raw, enum PPMInMode mode)
{
    unsigned sw = MIXER_SRC(Model.train_sw);
    return mode != PPM_IN_OFF && sw && sw <= NUM_SOURCES && raw[sw] > 0;
}

// The stick-mode map is its own inverse: mapping src once finds the trim whose
// mapped source is src.
__attribute__((noinline)) static int find_trim(unsigned src)
{
    if (src == 0)
        return -1;
    unsigned stored = MIXER_MapChannel(src);
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        if (MIXER_SRC(Model.trims[i].src) == stored)
            return (int)i;
    return -1;
}

// The map of the trims by the source number they act on. The first trim
// wins where two act on the same source, as in find_trim.
static void build_trim_map(struct CycleTrims* ct)
{
    memset(ct->known, 0, sizeof(ct->known));
    unsigned differ = trim_map.mode ^ (u32)Transmitter.mode;
#pragma GCC unroll 6
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        differ |= trim_map.src[i] ^ Model.trims[i].src;
    if (!differ)
        return;
    memset(trim_map.by_src, -1, sizeof(trim_map.by_src));
    program.valid = 0;   // the lines and outputs name their trims
    for (struct OutputStep& o : output_steps)
        o.valid = 0;
    for (int i = NUM_TRIMS - 1; i >= 0; i--) {
        trim_map.src[i] = Model.trims[i].src;
        unsigned src = MIXER_SRC(Model.trims[i].src);
        if (src)
            trim_map.by_src[MIXER_MapChannel(src)] = (s8)i;
    }
    trim_map.mode = (u32)Transmitter.mode;
}

// The value of trim i that its switch selects in the value table raw.
static s8* selected_trim(volatile s32* raw, unsigned i)
{
    struct Trim* trim = &Model.trims[i];
    unsigned sw = MIXER_SRC(trim->sw);
    if (sw) {
        for (unsigned j = 0; j < NUM_TRIM_VALUES && sw + j <= NUM_SOURCES; j++)
            if (raw[sw + j] > 0)
                return &trim->value[j];
    }
    return &trim->value[0];
}

static s32 trim_value(volatile s32* raw, unsigned i)
{
    s32 v = *selected_trim(raw, i);
    u8 step = Model.trims[i].step;
    return step <= 9 ? v * step * 10 : v * PERCENT;
}

// The trim contribution to a source number, as the pages see it.
static s32 get_trim(volatile s32* raw, unsigned src)
{
    int i = find_trim(src);
    return i < 0 ? 0 : trim_value(raw, (unsigned)i);
}

// Once per trim and cycle: kept out of the loops that look it up.
__attribute__((noinline)) static s32 learn_trim(volatile s32* raw, struct CycleTrims* ct, unsigned i)
{
    s32 v = trim_value(raw, i);
    unsigned sw = MIXER_SRC(Model.trims[i].sw);
    if (sw + NUM_TRIM_VALUES - 1 < SRC_FIRST_OUTPUT) {
        ct->value[i] = v;
        ct->known[i] = 1;
    }
    return v;
}

// Whether any output takes a swash mix: a Cyclic template has bit 2 set,
// so one look at the sixteen template bytes rules out most models.
static int has_cyclic_template()
{
    static_assert((MIXERTEMPLATE_CYC1 & MIXERTEMPLATE_CYC2 & MIXERTEMPLATE_CYC3 & 4) == 4, "bit 2 marks Cyclic");
    static_assert(NUM_OUT_CHANNELS == 2 * sizeof(u64), "two words of templates");
    u64 w[2];
    memcpy(w, Model.templates, sizeof(w));
    return ((w[0] | w[1]) & 0x0404040404040404ull) != 0;
}

// The trainer's value of output channel while the trainer switch is on: 1
// with *value set when a PPM channel replaces it.
static int trainer_channel(unsigned channel, s32* value)
{
    for (unsigned k = 0; k < MAX_PPM_IN_CHANNELS; k++) {
        if (Model.ppm_map[k] == (s8)channel) {
            *value = ppmSync ? ppmChannels[k] : Channels[channel];
            return 1;
        }
    }
    return 0;
}

static s32 apply_delay(s32 v, s32 cur, const s32* prev)
{
    s32 amount = (v < 0 ? -v : v) / PERCENT;
    if (v == 0 || amount == 0 || !prev)
        return cur;
    s32 step = DELAY_STEP_BASE / (amount * 50);
    if (cur - *prev > step)
        return *prev + step;
    if (cur - *prev < -step)
        return *prev - step;
    return cur;
}

static void apply_announce(struct Mixer* mixer, s32 v, s32 cur, const s32* prev)
{
    if (!prev)
        return;
    u8* lock = MIXER_MUX(mixer) == MUX_BEEP ? &mixer->beep_lock : &mixer->voice_lock;
    s32 dist = v - cur;
    if (dist > ANNOUNCE_HYSTERESIS || dist < -ANNOUNCE_HYSTERESIS)
        *lock = 0;
    if (*lock)
        return;
    int crossed = (*prev < v && v < cur) || (*prev > v && v > cur);
    if (!crossed && (dist < -ANNOUNCE_WINDOW || dist > ANNOUNCE_WINDOW))
        return;
    *lock = 1;
    // From the tick the music module hands the sound to the main loop.
    if (MIXER_MUX(mixer) == MUX_BEEP)
        MUSIC_Play(MUSIC_SAVING);
    else if (Model.voice.mixer[mixer->dest])
        MUSIC_Play(Model.voice.mixer[mixer->dest]);
}

// Destinations whose lines are removed at compaction: template None or Cyclic,
// and any destination number outside the list.
static int drops_lines(unsigned dest)
{
    if (dest >= NUM_CHANNELS)
        return 1;
    unsigned t = Model.templates[dest];
    return t == MIXERTEMPLATE_NONE || (t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3);
}

// Field by field into a zeroed slot: the padding inside the record stays zero,
// so an unchanged model keeps its CRC whatever buffer the line came from.
static void copy_line(struct Mixer* to, const struct Mixer* from)
{
    memset(to, 0, sizeof(*to));
    to->curve.type = from->curve.type;
    memcpy(to->curve.points, from->curve.points, sizeof(to->curve.points));
    to->src = from->src;
    to->dest = from->dest;
    to->sw = from->sw;
    to->scalar = from->scalar;
    to->offset = from->offset;
    to->flags = from->flags;
    to->beep_lock = from->beep_lock;
    to->voice_lock = from->voice_lock;
}

static void announce(unsigned button, int on)
{
    if (button < BUT_TRIM_LV_NEG || button >= BUT_LAST)
        return;
    const struct VoiceButton* clips = &Model.voice.buttons[button - 1];
    u16 clip = on ? clips->on : clips->off;
    if (clip)
        MUSIC_Play(clip);
}

static void trim_as_switch(unsigned i, unsigned flags, int is_neg)
{
    struct Trim* trim = &Model.trims[i];
    s8* value = MIXER_GetTrim(i);
    unsigned button = is_neg ? trim->neg : trim->pos;
    if (flags & BUTTON_PRESS) {
        switch (trim->step) {
        case TRIM_ONOFF:
        case TRIM_3POS:
            *value = is_neg ? -TRIM_MAX : TRIM_MAX;
            announce(button, 1);
            break;
        case TRIM_TOGGLE:
            *value = *value == -TRIM_MAX ? TRIM_MAX : -TRIM_MAX;
            announce(button, *value == TRIM_MAX);
            break;
        case TRIM_MOMENTARY:
            *value = TRIM_MAX;
            announce(button, 1);
            break;
        default: break;
        }
    } else if (flags & BUTTON_RELEASE) {
        if (trim->step == TRIM_MOMENTARY) {
            *value = -TRIM_MAX;
            announce(button, 0);
        } else if (trim->step == TRIM_3POS) {
            *value = 0;
            announce(button, 0);
        }
    }
}

static void trim_tone(const struct Trim* trim, s32 delta, s32 old_value, s32 new_value)
{
    unsigned volume = Transmitter.volume * 10u;
    if (trim->value[0] == 0) {
        SOUND_SetFrequency(TRIM_CENTRE_FREQ, volume);
        SOUND_StartWithoutVibrating(TRIM_TONE_MS, nullptr);
        return;
    }
    u32 now = CLOCK_getms();
    if (now - last_trim_music_time <= TRIM_TONE_GAP_MS)
        return;
    last_trim_music_time = now;
    s32 mag = delta < 0 ? -delta : delta;
    s32 abs_new = new_value < 0 ? -new_value : new_value;
    s32 abs_old = old_value < 0 ? -old_value : old_value;
    unsigned freq;
    if (mag > 8)
        freq = 1000 + 10 * (unsigned)abs_new;
    else
        freq = abs_new > abs_old ? TRIM_AWAY_FREQ : TRIM_TOWARD_FREQ;
    SOUND_SetFrequency(freq, volume);
    SOUND_StartWithoutVibrating(TRIM_TONE_MS, nullptr);
}

static u32 button_mask(unsigned button)
{
    return button >= BUT_TRIM_LV_NEG && button < BUT_LAST ? CHAN_ButtonMask(button) : 0;
}
