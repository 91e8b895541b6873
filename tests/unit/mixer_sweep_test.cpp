// The mixer cycle and the curves against a plain reference kept only here:
// the same arithmetic written the direct way (every lookup a search, every
// tangent computed on each call). Random models over a sweep of sticks,
// switches, stick modes and switch layouts must give the same channels, the
// same value table and the same model record (latches) cycle after cycle, and
// every curve type the same value at every input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "music.h"
#include "target/emu_korax/emu_state.h"

namespace ref {

// ---- Curves ---------------------------------------------------------------------

s32 clamp(s32 v, s32 lo, s32 hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Rises from 0 at p to 10000 at full input: with p 5000, an input of 7500 gives 2500 * 10000 /
// 5000 = 5000. A point of 100 % or more leaves no span to divide by, and the result is 0.
s32 ramp_up(s32 xval, s32 p)
{
    return 10000 - p <= 0 ? 0 : (xval - p) * 10000 / (10000 - p);
}

// The falling side of ramp_up: 0 at p and 10000 at an input of -10000. Below p both the difference
// and the divisor are negative, so the result is positive; with p -5000, -7500 gives 5000. The
// caller negates it where the curve has to go below zero.
s32 ramp_down(s32 xval, s32 p)
{
    return -p - 10000 >= 0 ? 0 : (xval - p) * 10000 / (-p - 10000);
}

// Mixes a cubic and a straight line by k percent, with 50 added so that the division by 100 rounds
// to nearest. x must be at most 10000 and k at most 100, since 100 - k is unsigned. With x 5000
// and k 40 the cube is 1250, and (50000 + 300000 + 50) / 100 gives 3500.
u32 expou(u32 x, u32 k)
{
    u32 cube = ((x * x / 10000) * x) / 10000;
    return (k * cube + (100 - k) * x + 50) / 100;
}

// The first point shapes the positive side and zero, the second the negative side. The work is
// done on the magnitude and the sign is put back last. A negative k mirrors the curve about the
// diagonal: with k -40, 5000 gives 10000 - 3500 = 6500.
s32 expo(s32 xval, const struct Curve* c)
{
    s32 k = xval >= 0 ? c->points[0] : c->points[1];
    if (k == 0)
        return xval;
    // A wild point can be as low as -128 or as high as 127, and past 100 the unsigned 100 - k in
    // expou would wrap.
    k = clamp(k, -100, 100);
    u32 x = (u32)(xval < 0 ? -xval : xval);
    s32 y = k > 0 ? (s32)expou(x, (u32)k) : 10000 - (s32)expou(10000 - x, (u32)-k);
    return xval < 0 ? -y : y;
}

// The point is read as an unsigned byte in tenths of a percent, so -1 counts as 255 and the
// divisor 1000 - k is at least 745. Outside the band the rest is stretched to reach full scale
// again: with k 100, inputs below 1000 give 0, 5500 gives 4500000 / 900 = 5000 and 10000 stays
// 10000.
s32 deadband(s32 xval, const struct Curve* c)
{
    s32 k = (u8)(xval >= 0 ? c->points[0] : c->points[1]);
    if (k == 0)
        return xval;
    s32 x = xval < 0 ? -xval : xval;
    if (x < k * 10)
        return 0;
    s32 y = (1000 * x - 10000 * k) / (1000 - k);
    return xval < 0 ? -y : y;
}

// Finds the segment by search and works in whole percent, so the result moves in steps of 100.
// Segment ends are cut to whole percent: with 13 points the step is 1666 and the second point sits
// at -8334, cut to -8300. On a shared end the earlier segment is taken, and both would give the
// point itself.
s32 interpolate(s32 xval, const struct Curve* c, unsigned n)
{
    s32 step = 20000 / (s32)(n - 1);
    for (unsigned i = 0; i < n - 1; i++) {
        s32 pos1 = ((s32)i * step - 10000) / 100 * 100;
        s32 pos2 = ((s32)i * step - 10000 + step) / 100 * 100;
        if (xval >= pos1 && xval <= pos2)
            return (c->points[i] + (c->points[i + 1] - c->points[i]) * (xval - pos1) / (pos2 - pos1)) * 100;
    }
    // The cut ends can leave a gap at the top. With 13 points the last one sits at 9992, cut to
    // 9900, so inputs above 9900 fall out of the loop and get the last point.
    return c->points[n - 1] * 100;
}

// The slope at point j in 1/1024 units. The end points use their one neighbouring segment; inner
// points use the mean of both sides, held within bounds so that the curve does not overshoot
// between points. dxp is the distance between points in percent, 100 for 3 points and 16 for 13.
s32 tangent(const struct Curve* c, unsigned n, unsigned j)
{
    s32 dxp = 200 / (s32)(n - 1);
    const s8* pt = c->points;
    if (j == 0)
        return ((pt[1] - pt[0]) * 1024) / dxp;
    if (j == n - 1)
        return ((pt[j] - pt[j - 1]) * 1024) / dxp;
    s32 dl = ((pt[j] - pt[j - 1]) * 1024) / dxp;
    s32 dr = ((pt[j + 1] - pt[j]) * 1024) / dxp;
    s32 m = (dl + dr) / 2;
    // A flat side or a change of direction gives a level tangent. This has to come before the two
    // bounds below, which divide by dl and dr.
    if (dl == 0 || dr == 0 || (dl < 0) != (dr < 0))
        return 0;
    // The mean may be at most three times the slope of either side. With 3 points rising by 10 and
    // then 90, dl is 102, dr is 921 and the mean 511; 511 * 1024 / 102 is 5130, above 3072, so the
    // tangent becomes 306.
    if ((m * 1024) / dl > 3072)
        return 3 * dl;
    if ((m * 1024) / dr > 3072)
        return 3 * dr;
    return m;
}

// Cubic Hermite interpolation in integers, with t and the four weights in 1/1024 units. The order
// of the divisions is part of the expected result, because each one truncates; rearranging them
// changes the low digits and breaks the exact comparison with the mixer.
s32 spline(s32 xval, const struct Curve* c, unsigned n)
{
    s32 step = 20000 / (s32)(n - 1);
    for (unsigned i = 0; i < n - 1; i++) {
        s32 x0 = (s32)i * step - 10000;
        // The last segment is stretched to 10000 to take up what the step's division lost. With 13
        // points it would otherwise end at 9992 and leave the top inputs without a segment.
        s32 x1 = i == n - 2 ? 10000 : x0 + step;
        if (xval < x0 || xval > x1)
            continue;
        s32 y0 = c->points[i] * 100, y1 = c->points[i + 1] * 100;
        s32 m0 = tangent(c, n, i), m1 = tangent(c, n, i + 1);
        s32 dx = x1 - x0;
        s32 t = ((xval - x0) * 1024) / dx;
        s32 t2 = (t * t) / 1024;
        s32 t3 = (t2 * t) / 1024;
        s32 h00 = 2 * t3 - 3 * t2 + 1024, h10 = t3 - 2 * t2 + t, h01 = 3 * t2 - 2 * t3, h11 = t3 - t2;
        return (y0 * h00 + ((m0 * h10) / 1024) * dx + y1 * h01 + ((m1 * h11) / 1024) * dx) / 1024;
    }
    // Reached only by an input outside -10000 to 10000, which curve() has already clamped away.
    return 0;
}

// The low seven bits select the type and the top bit asks for smoothing, which matters only to the
// point curves. The other types ignore it.
s32 curve(s32 xval, const struct Curve* c)
{
    unsigned type = c->type & 0x7f;
    // Returned ahead of the clamp, so a line without a curve passes values beyond 100 % through
    // unchanged.
    if (type == CURVE_NONE)
        return xval;
    xval = clamp(xval, -10000, 10000);
    s32 p = c->points[0] * 100;
    switch (type) {
    case CURVE_FIXED: return 10000;
    case CURVE_MIN_MAX: return xval < p ? -10000 : 10000;
    case CURVE_ZERO_MAX: return xval < p ? 0 : 10000;
    case CURVE_GT_ZERO: return xval < p ? 0 : ramp_up(xval, p);
    case CURVE_LT_ZERO: return xval > p ? 0 : -ramp_down(xval, p);
    case CURVE_ABSVAL: return xval < p ? ramp_down(xval, p) : ramp_up(xval, p);
    case CURVE_EXPO: return expo(xval, c);
    case CURVE_DEADBAND: return deadband(xval, c);
    default: break;
    }
    // 2 * type - 15 turns the type number into its number of points: 9 gives 3 and 14 gives 13.
    // Types that match nothing here fall through and return the clamped input.
    if (type >= CURVE_3POINT && type <= CURVE_13POINT)
        return (c->type & 0x80) ? spline(xval, c, 2 * type - 15) : interpolate(xval, c, 2 * type - 15);
    return xval;
}

// ---- The cycle, on its own model copy, value table and results ---------------------

struct Model M;
// Indexed by source number. Entry 0 stands for no source and is left at 0. The table lives on
// between cycles: a destination that no line writes keeps its value, and delay and announcement
// rules compare against it.
s32 raw[NUM_SOURCES + 1];
// The results of the previous cycle until output() replaces them. The speed limit starts from
// them, and a trainer channel without a frame repeats them.
s32 channels[NUM_OUT_CHANNELS];

// Converts between a stick's function and its physical position. Rows for modes 2 to 4 only swap
// pairs, so the same table serves in both directions: in mode 2, 3 maps to 2 and 2 maps to 3.
// Numbers outside 1 to 4 and unknown modes pass unchanged.
unsigned map_channel(unsigned ch)
{
    static const u8 stick_map[5][5] = {
        {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 3, 2, 4}, {0, 4, 2, 3, 1}, {0, 4, 3, 2, 1},
    };
    unsigned mode = (unsigned)Transmitter.mode;
    return ch < 1 || ch > 4 || mode > 4 ? ch : stick_map[mode][ch];
}

// A source number past the table reads as 0, inverted or not, so a switch with such a number
// counts as off.
s32 source_value(unsigned src)
{
    unsigned num = MIXER_SRC(src);
    s32 v = num <= NUM_SOURCES ? raw[num] : 0;
    return MIXER_SRC_IS_INV(src) ? -v : v;
}

// Reads the switch straight from the table, so its inversion bit has no effect, and sees whatever
// the table holds at the moment of the call. That is why update_inputs asks again for each input.
int trainer_on(enum PPMInMode mode)
{
    unsigned sw = MIXER_SRC(M.train_sw);
    return mode != PPM_IN_OFF && sw && sw <= NUM_SOURCES && raw[sw] > 0;
}

// Trims on sticks are stored by physical position, hence the mapping of src before the comparison.
// The first trim that matches decides, and later ones for the same source are not added.
s32 trim_of(unsigned src)
{
    if (src == 0)
        return 0;
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        const struct Trim* t = &M.trims[i];
        if (MIXER_SRC(t->src) != map_channel(src))
            continue;
        s32 v = t->value[0];
        unsigned sw = MIXER_SRC(t->sw);
        // The switch's positions are consecutive sources and the first positive one selects the
        // value. If none is positive, or the source numbers run out, the first value stays.
        for (unsigned j = 0; sw && j < NUM_TRIM_VALUES && sw + j <= NUM_SOURCES; j++) {
            if (raw[sw + j] > 0) {
                v = t->value[j];
                break;
            }
        }
        // Up to step 9 one unit is worth step tenths of a percent, so value 10 at step 5 gives
        // 500. Above that one unit is a whole percent.
        return t->step <= 9 ? v * t->step * 10 : v * 100;
    }
    return 0;
}

void update_inputs()
{
    enum PPMInMode mode = PPMin_Mode(M.num_ppmin);
    for (unsigned i = 1; i < INP_LAST; i++) {
        int k = -1;
        // The trainer switch may itself be one of the inputs scanned in this loop. Asking inside
        // the loop lets inputs after it follow the new position at once, while those before it
        // still went by the old one.
        if (mode == PPM_IN_TRAIN2 && trainer_on(mode))
            for (unsigned j = 0; j < MAX_PPM_IN_CHANNELS && k < 0; j++)
                if (M.ppm_map[j] == (s8)i)
                    k = (int)j;
        // An input taken over by the trainer keeps its last value while there is no frame; it does
        // not fall back to the stick. If several PPM channels name the same input, the first one
        // counts.
        if (k < 0)
            raw[i] = CHAN_ReadInput((int)map_channel(i));
        else if (ppmSync)
            raw[i] = ppmChannels[k];
    }
    if (mode == PPM_IN_SOURCE && ppmSync)
        for (unsigned k = 0; k < PPMin_NumChannels(M.num_ppmin) && k < MAX_PPM_IN_CHANNELS; k++)
            raw[SRC_FIRST_PPM + k] = ppmChannels[k];
}

// prev points to the destination's value from before this cycle's first line, while cur includes
// what earlier lines of this cycle have done. Delay and announcements need both. A line whose
// switch is off leaves the destination alone, so the value holds.
void apply_line(struct Mixer* m, const s32* prev)
{
    if (MIXER_SRC(m->sw) && source_value(m->sw) <= 0)
        return;
    s32 cur = raw[SRC_FIRST_OUTPUT + m->dest];
    // Curve first, then the scalar in percent, then the offset: 10000 with scalar 50 and offset 10
    // gives 6000. The result is not clamped until the line's end, so the combining rule sees the
    // full value.
    s32 v = curve(source_value(m->src), &m->curve) * m->scalar / 100 + m->offset * 100;
    switch (MIXER_MUX(m)) {
    case MUX_REPLACE: break;
    case MUX_MULTIPLY: v = (s32)((s64)cur * v / 10000); break;
    case MUX_ADD: v = cur + v; break;
    case MUX_MAX: v = v > cur ? v : cur; break;
    case MUX_MIN: v = v < cur ? v : cur; break;
    case MUX_DELAY: {
        s32 a = (v < 0 ? -v : v) / 100;
        // An amount below one percent gives a of 0, which would divide by zero in the step. Such a
        // line lets the destination through unslowed.
        if (v == 0 || a == 0) {
            v = cur;
            break;
        }
        // The largest change per cycle: 10 at 100 % and 20 at 50 %. The sign of the amount does
        // not matter.
        s32 step = 50000 / (a * 50);
        v = cur - *prev > step ? *prev + step : cur - *prev < -step ? *prev - step : cur;
        break;
    }
    case MUX_BEEP:
    case MUX_VOICE: {
        u8* lock = MIXER_MUX(m) == MUX_BEEP ? &m->beep_lock : &m->voice_lock;
        s32 dist = v - cur;
        // Moving more than 100 away from the threshold v rearms the latch. This comes before the
        // crossing test so that a jump right across, such as -500 to 500 over a threshold of 0, is
        // announced in the same cycle.
        if (dist > 100 || dist < -100)
            *lock = 0;
        if (!*lock && ((*prev < v && v < cur) || (*prev > v && v > cur) || (dist >= -10 && dist <= 10))) {
            *lock = 1;
            if (MIXER_MUX(m) == MUX_BEEP)
                MUSIC_Play(MUSIC_SAVING);
            else if (M.voice.mixer[m->dest])
                MUSIC_Play(M.voice.mixer[m->dest]);
        }
        // Announcing lines leave the destination's value as it was, though a trim selected on the
        // line is still added below.
        v = cur;
        break;
    }
    default: break;
    }
    if (MIXER_APPLY_TRIM_SET(m)) {
        s32 trim = trim_of(MIXER_SRC(m->src));
        v += MIXER_SRC_IS_INV(m->src) ? -trim : trim;
    }
    raw[SRC_FIRST_OUTPUT + m->dest] = clamp(v, -32768, 32767);
}

// n is 1 to 3 for the three servos. Inversion comes before the mix percentages, and halving the
// tilt input truncates toward zero. With aileron 1000, elevator 2000 and collective 3000 at 100 %,
// the 120 type gives 1000, 5000 and 3000.
s32 cyclic(unsigned n)
{
    if (M.swash_type == SWASH_TYPE_NONE)
        return raw[SRC_FIRST_VIRT + n - 1];
    s32 ail = raw[SRC_FIRST_VIRT], ele = raw[SRC_FIRST_VIRT + 1], col = raw[SRC_FIRST_VIRT + 2];
    if (M.swash_invert & SWASH_INV_ELEVATOR)
        ele = -ele;
    if (M.swash_invert & SWASH_INV_AILERON)
        ail = -ail;
    if (M.swash_invert & SWASH_INV_COLLECTIVE)
        col = -col;
    ail = ail * M.swashmix[0] / 100;
    ele = ele * M.swashmix[1] / 100;
    col = col * M.swashmix[2] / 100;
    switch (M.swash_type) {
    case SWASH_TYPE_120: return n == 1 ? col - ele : n == 2 ? col + ele / 2 + ail : col + ele / 2 - ail;
    case SWASH_TYPE_120X: return n == 1 ? col - ail : n == 2 ? col + ail / 2 + ele : col + ail / 2 - ele;
    case SWASH_TYPE_140: return n == 1 ? col - ele : n == 2 ? col + ele + ail : col + ele - ail;
    case SWASH_TYPE_90: return n == 1 ? col - ele : n == 2 ? col + ail : col - ail;
    default: return raw[SRC_FIRST_VIRT + n - 1];
    }
}

s32 output(unsigned ch)
{
    // A trainer channel skips the whole output stage: no trim, safety, scale, sub-trim or end
    // point. Without a frame the last result stays.
    if (PPMin_Mode(M.num_ppmin) == PPM_IN_TRAIN1 && trainer_on(PPM_IN_TRAIN1))
        for (unsigned k = 0; k < MAX_PPM_IN_CHANNELS; k++)
            if (M.ppm_map[k] == (s8)ch)
                return ppmSync ? ppmChannels[k] : channels[ch];
    const struct Limit* l = &M.limits[ch];
    s32 value = raw[SRC_FIRST_OUTPUT + ch] + trim_of(SRC_FIRST_OUTPUT + ch);
    int safety = l->safetysw && source_value(l->safetysw) > 0;
    // The safety value replaces the input of the stage, not its result, so scale, reverse,
    // sub-trim and end points still act on it. Only the speed limit is skipped, to reach the
    // safety position at once.
    if (safety)
        value = l->safetyval * 100;
    // The sign is tested before reversing. A negative scale of 0 means that one scale serves both
    // sides; with scales 50 and 25, -8000 gives -2000.
    value = value * (value < 0 && l->servoscale_neg ? l->servoscale_neg : l->servoscale) / 100;
    if (l->flags & CH_REVERSE)
        value = -value;
    value += l->subtrim * 100 / 10;
    if (l->speed && !safety) {
        // The largest change per cycle from the last result. Speed 60 gives 500; speed 1 gives 166
        // * 5 / 100 = 8, so the order of the truncating divisions matters.
        s32 rate = (5 * (l->speed * 10000 / 60)) / 100;
        value = value > channels[ch] + rate ? channels[ch] + rate
              : value < channels[ch] - rate ? channels[ch] - rate : value;
    }
    return clamp(value, -l->min * 100, l->max * 100);
}

void cycle()
{
    update_inputs();
    s32 orig[NUM_CHANNELS];
    // Taken before any line runs, so that several lines with the same destination compare against
    // the same starting value.
    for (unsigned d = 0; d < NUM_CHANNELS; d++)
        orig[d] = raw[SRC_FIRST_OUTPUT + d];
    // The list ends at the first line without a source, and lines behind that gap have no effect.
    // A destination outside the channels is skipped, which also keeps orig and the voice table
    // within their bounds.
    for (unsigned i = 0; i < NUM_MIXERS && MIXER_SRC(M.mixers[i].src); i++)
        if (M.mixers[i].dest < NUM_CHANNELS)
            apply_line(&M.mixers[i], &orig[M.mixers[i].dest]);
    // Runs after the lines because it reads the virtual channels they fill. It overwrites whatever
    // the lines gave such an output.
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        if (M.templates[i] >= MIXERTEMPLATE_CYC1 && M.templates[i] <= MIXERTEMPLATE_CYC3)
            raw[SRC_FIRST_OUTPUT + i] = cyclic(M.templates[i] - MIXERTEMPLATE_CYC1 + 1);
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        channels[i] = output(i);
}

}  // namespace ref

namespace {

// One generator with a fixed seed serves the tests here, so a failing run can be repeated. Adding
// or removing a draw shifts the models that come after it.
std::mt19937 rng(20261221);

// Both ends are included: pick(0, 3) == 0 holds one time in four.
int pick(int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A source byte: mostly real sources, sometimes inverted, now and then a
// number beyond the table as a hand-edited file may hold.
u8 any_source()
{
    int num = pick(0, 9) == 0 ? pick(65, 127) : pick(0, NUM_SOURCES);
    return (u8)(num | (pick(0, 3) == 0 ? SRC_INVERT : 0));
}

void random_curve(struct Curve* c)
{
    unsigned type = pick(0, 19) == 0 ? (unsigned)pick(CURVE_MAX, 127) : (unsigned)pick(0, CURVE_MAX - 1);
    c->type = (enum CurveType)(type | (pick(0, 1) ? CURVE_SMOOTHING : 0));
    bool wild = pick(0, 4) == 0;
    for (int p = 0; p < MAX_POINTS; p++)
        c->points[p] = (s8)(wild ? pick(-128, 127) : pick(-100, 100));
    if (pick(0, 3) == 0)   // monotone points, where the spline's tangent bounds act
        for (int p = 0; p < MAX_POINTS; p++)
            c->points[p] = (s8)(-100 + p * 200 / (MAX_POINTS - 1) + pick(-5, 5));
}

void random_model()
{
    // Clears the padding as well, since the whole record is later compared byte by byte.
    memset(&Model, 0, sizeof(Model));
    Model.mixer_mode = MIXER_ADVANCED;
    unsigned lines = (unsigned)pick(0, NUM_MIXERS);
    for (unsigned i = 0; i < lines; i++) {
        struct Mixer* m = &Model.mixers[i];
        m->src = any_source();
        // A line without a source would end the list early and leave the lines after it untested.
        if (MIXER_SRC(m->src) == 0)
            m->src = 1;
        m->dest = (u8)(pick(0, 30) == 0 ? pick(NUM_CHANNELS, 255) : pick(0, NUM_CHANNELS - 1));
        m->sw = pick(0, 2) == 0 ? any_source() : 0;
        m->scalar = (s8)pick(-128, 127);
        m->offset = (s8)pick(-128, 127);
        m->flags = (u8)(pick(0, 15) | (pick(0, 1) ? MIXER_APPLY_TRIM : 0));
        // A quarter of the lines keep the random bits from flags. Of the others, a quarter get a
        // rule number past the defined ones, which must act as plain replacement.
        if (pick(0, 3))
            MIXER_SET_MUX(m, pick(0, 3) ? pick(MUX_REPLACE, MUX_VOICE) : pick(MUX_LAST, 15));
        random_curve(&m->curve);
    }
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        Model.templates[i] = (u8)pick(0, MIXERTEMPLATE_MAX - 1);
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++) {
        struct Limit* l = &Model.limits[i];
        l->flags = (u8)pick(0, 3);
        l->safetysw = pick(0, 3) == 0 ? any_source() : 0;
        l->safetyval = (s16)pick(-150, 150);
        l->max = (u8)pick(0, 255);
        l->min = (u8)pick(0, 255);
        l->servoscale = (u8)pick(0, 255);
        l->servoscale_neg = pick(0, 1) ? (u8)pick(0, 255) : 0;
        l->speed = pick(0, 1) ? (u8)pick(0, 255) : 0;
        l->subtrim = (s16)pick(-1000, 1000);
    }
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        struct Trim* t = &Model.trims[i];
        t->src = pick(0, 1) ? (u8)pick(1, 4) : any_source();
        t->step = (u8)pick(0, TRIM_3POS);
        t->sw = pick(0, 2) == 0 ? any_source() : 0;
        for (int j = 0; j < NUM_TRIM_VALUES; j++)
            t->value[j] = (s8)pick(-100, 100);
    }
    Model.swash_type = (enum SwashType)pick(0, SWASH_TYPE_LAST - 1);
    Model.swash_invert = (u8)pick(0, 7);
    for (unsigned i = 0; i < NUM_SWASH_MIX; i++)
        Model.swashmix[i] = (u8)pick(0, 100);
    Model.num_ppmin = PPMin_Pack(pick(0, 3), pick(0, 10));
    Model.train_sw = any_source();
    // The same number means an output in one trainer mode and an input source in the other, so one
    // range serves both; -1 leaves the PPM channel unused.
    for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        Model.ppm_map[i] = (s8)(pick(0, 1) ? -1 : pick(0, 30));
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        Model.voice.mixer[i] = (u16)pick(0, 1);
}

// One step of the sweep: sticks and knobs at different rates, the switch
// counters through their positions, the trainer's frame coming and going.
void move_controls(int n)
{
    // Controls take the values 0 to 10 with 5 as centre. Each divisor holds its control for a
    // different number of steps, so the combinations keep changing.
    gui.aileron = n / 3 % 11;
    gui.elevator = n / 7 % 11;
    gui.throttle = n / 11 % 11;
    gui.rudder = n / 13 % 11;
    gui.aux4 = n / 5 % 11;
    gui.aux5 = n / 17 % 11;
    int* counters[] = {&gui.gear, &gui.rud_dr, &gui.ele_dr, &gui.ail_dr, &gui.mix, &gui.fmod, &gui.hold, &gui.trn};
    for (unsigned i = 0; i < NUM_ELEMS(counters); i++)
        *counters[i] = n / (int)(19 + 4 * i) % 6;
    // Out of every 69 steps the frame is missing for the first 23, long enough to show that values
    // are held.
    ppmSync = n / 23 % 3 != 0;
    for (unsigned k = 0; k < MAX_PPM_IN_CHANNELS; k++)
        ppmChannels[k] = (s32)(k * 1500 + n * 37) % 20001 - 10000;
}

// The mixer's value table, channels and model record (latches) against the
// reference's after cycle n of a model.
void same_as_reference(int model, int n)
{
    volatile s32* raw = MIXER_GetInputs();
    for (unsigned i = 0; i <= NUM_SOURCES; i++)
        ASSERT_EQ(ref::raw[i], raw[i]) << "model " << model << " cycle " << n << " source " << i;
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        ASSERT_EQ(ref::channels[i], Channels[i]) << "model " << model << " cycle " << n << " channel " << i;
    // Covers the beep and voice latches, which the cycle writes into the model, and also shows
    // that nothing else in the model was changed.
    ASSERT_EQ(0, memcmp(&ref::M, &Model, sizeof(Model))) << "model " << model << " cycle " << n;
}

TEST(MixerSweep, CycleMatchesTheReferenceOverModelsSticksAndSwitches)
{
    // The beep rule's sound is read from the shipped sound file.
    ASSERT_EQ(0, chdir(SHIPPED_DATA_DIR));
    const char* layouts[] = {"", "nostock", "3x4", "2x8", "potx2"};
    const int models = 60, cycles = 400;
    for (int model = 0; model < models; model++) {
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.mode = (enum Mode)(1 + model % 4);
        Transmitter.audio_uart5 = 1;   // the voice port is free whatever the trainer does
        CHAN_SetSwitchCfg("");
        // Applies the first entries in turn, one more for each model, then starts over: model 3
        // has applied four of them.
        for (unsigned w = 0; w <= (unsigned)model % NUM_ELEMS(layouts); w++)
            CHAN_SetSwitchCfg(layouts[w]);
        random_model();
        ref::M = Model;
        MIXER_Init();
        // A destination without a line keeps its starting value, so the reference has to begin at
        // the same zeros that the mixer holds after MIXER_Init.
        memset(ref::raw, 0, sizeof(ref::raw));
        memset(ref::channels, 0, sizeof(ref::channels));
        for (int n = 0; n < cycles; n++) {
            move_controls(n + model * 31);
            MIXER_CalcChannels();
            ref::cycle();
            // An ASSERT in the helper leaves only the helper. This wrapper ends the test too, so
            // one difference does not set off a failure in every later cycle.
            ASSERT_NO_FATAL_FAILURE(same_as_reference(model, n));
            // Edits between cycles, as the pages make them: a curve point or
            // type of some line changes under the kept tangents, a trim
            // moves to another source, the stick mode changes.
            if (n % 50 == 49) {
                struct Mixer* m = &Model.mixers[pick(0, NUM_MIXERS - 1)];
                if (pick(0, 1))
                    m->curve.points[pick(0, MAX_POINTS - 1)] = (s8)pick(-100, 100);
                else
                    random_curve(&m->curve);
                Model.trims[pick(0, NUM_TRIMS - 1)].src = pick(0, 1) ? (u8)pick(1, 4) : any_source();
                // The copy also brings the mixer's latches over, which is harmless here because
                // they have just been found equal.
                ref::M = Model;
            }
            // The step differs each time: from mode 1 the change after cycle 149 goes to 2, and
            // the one after cycle 299 to 4.
            if (n % 150 == 149)
                Transmitter.mode = (enum Mode)(1 + (Transmitter.mode + n / 150) % 4);
        }
    }
    CHAN_SetSwitchCfg("");
}

// One edit of the model between any two cycles, as pages, dialogs and the
// loader make them: every field the cycle reads, of lines (a line freed or
// taken into use among them), limits, trims and templates, and the stick mode.
TEST(MixerSweep, EveryEditBetweenCyclesIsFollowed)
{
    ASSERT_EQ(0, chdir(SHIPPED_DATA_DIR));
    // Half of the draws stay within the first 13 lines, so that edits often meet lines near the
    // start of the list, where freeing one cuts off the rest.
    auto line = [] { return &Model.mixers[pick(0, pick(0, 1) ? 12 : NUM_MIXERS - 1)]; };
    auto limit = [] { return &Model.limits[pick(0, NUM_OUT_CHANNELS - 1)]; };
    auto trim = [] { return &Model.trims[pick(0, NUM_TRIMS - 1)]; };
    // Each call of l() or t() draws a new target, so an edit that sets two fields may touch two
    // different limits.
    void (*const edits[])(decltype(line)&, decltype(limit)&, decltype(trim)&) = {
        [](auto& l, auto&, auto&) { l()->src = any_source(); },
        [](auto& l, auto&, auto&) { l()->src = 0; },
        [](auto& l, auto&, auto&) { l()->dest = (u8)pick(0, NUM_CHANNELS); },
        [](auto& l, auto&, auto&) { l()->sw = pick(0, 1) ? any_source() : 0; },
        [](auto& l, auto&, auto&) { l()->scalar = (s8)pick(-128, 127); },
        [](auto& l, auto&, auto&) { l()->offset = (s8)pick(-128, 127); },
        [](auto& l, auto&, auto&) { l()->flags = (u8)pick(0, 31); },
        [](auto& l, auto&, auto&) { random_curve(&l()->curve); },
        [](auto& l, auto&, auto&) { l()->curve.points[pick(0, MAX_POINTS - 1)] = (s8)pick(-100, 100); },
        [](auto&, auto& l, auto&) { l()->safetysw = pick(0, 1) ? any_source() : 0; },
        [](auto&, auto& l, auto&) { l()->safetyval = (s16)pick(-150, 150); },
        [](auto&, auto& l, auto&) { l()->flags = (u8)pick(0, 3); },
        [](auto&, auto& l, auto&) { l()->max = (u8)pick(0, 255), l()->min = (u8)pick(0, 255); },
        [](auto&, auto& l, auto&) { l()->servoscale = (u8)pick(0, 255), l()->servoscale_neg = (u8)pick(0, 255); },
        [](auto&, auto& l, auto&) { l()->speed = (u8)pick(0, 255); },
        [](auto&, auto& l, auto&) { l()->subtrim = (s16)pick(-1000, 1000); },
        [](auto&, auto&, auto& t) { t()->src = any_source(); },
        [](auto&, auto&, auto& t) { t()->sw = pick(0, 1) ? any_source() : 0; },
        [](auto&, auto&, auto& t) { t()->step = (u8)pick(0, TRIM_3POS); },
        [](auto&, auto&, auto& t) { t()->value[pick(0, NUM_TRIM_VALUES - 1)] = (s8)pick(-100, 100); },
        [](auto&, auto&, auto&) { Model.templates[pick(0, NUM_CHANNELS - 1)] = (u8)pick(0, MIXERTEMPLATE_MAX - 1); },
        [](auto&, auto&, auto&) { Transmitter.mode = (enum Mode)pick(1, 4); },
    };
    for (int model = 0; model < 20; model++) {
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.mode = (enum Mode)(1 + model % 4);
        Transmitter.audio_uart5 = 1;
        CHAN_SetSwitchCfg("");
        random_model();
        MIXER_Init();
        memset(ref::raw, 0, sizeof(ref::raw));
        memset(ref::channels, 0, sizeof(ref::channels));
        for (int n = 0; n < 300; n++) {
            edits[pick(0, NUM_ELEMS(edits) - 1)](line, limit, trim);
            // Copied after the edit and before either side runs. The mixer gets no notice of the
            // edit and has to find it by itself.
            ref::M = Model;
            move_controls(n * 7 + model);
            MIXER_CalcChannels();
            ref::cycle();
            ASSERT_NO_FATAL_FAILURE(same_as_reference(model, n));
        }
    }
}

// Every type byte, plain and smoothed, at every input from beyond -100 % to
// beyond +100 %, through the cached form too: one cache serves curves that
// change under it, as a mixer line's cache does when its curve is edited.
TEST(MixerSweep, CurvesMatchTheReferenceAtEveryInput)
{
    // Cleared once and then kept through all sets and types, so an entry left by one curve must
    // not leak into the next.
    struct CurveCache cache;
    memset(&cache, 0, sizeof(cache));
    for (int set = 0; set < 4; set++) {
        struct Curve c;
        random_curve(&c);
        if (set == 0)   // a plateau and extremes, where tangents are flat
            for (int p = 0; p < MAX_POINTS; p++)
                c.points[p] = (s8)(p < 4 ? 50 : p % 2 ? 100 : -100);
        for (unsigned type = 0; type < 256; type++) {
            // Known types, the first numbers after them and the highest one are enough; the rest
            // of the range is skipped to save time. Both states of the smoothing bit are covered.
            if ((type & 0x7f) > CURVE_MAX + 1 && (type & 0x7f) != 0x7f)
                continue;
            c.type = (enum CurveType)type;
            struct Curve other = c;
            other.points[set + 1] = (s8)(other.points[set + 1] / 2 + 7);
            for (s32 x = -10300; x <= 10300; x++) {
                s32 want = ref::curve(x, &c);
                ASSERT_EQ(want, CURVE_Evaluate(x, &c)) << "type " << type << " x " << x;
                ASSERT_EQ(want, CURVE_EvaluateCached(x, &c, &cache)) << "type " << type << " x " << x;
                // Switches the cache to the other curve and, with the next input, back again, so
                // it must notice a change in either direction. The odd interval spreads the
                // switches over the segments.
                if (x % 97 == 0) {
                    ASSERT_EQ(ref::curve(x, &other), CURVE_EvaluateCached(x, &other, &cache)) << "type " << type;
                }
            }
        }
    }
}

}  // namespace
