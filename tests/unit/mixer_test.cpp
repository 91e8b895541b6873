// The mixer engine: line arithmetic and combining rules, delay and announcement
// latches, swash mixes, the output stage in its order, trims and trim buttons,
// trainer input, and the editing of the mixer list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buttons.h"
#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

namespace {

// The defaults a freshly loaded model starts from.
void default_model()
{
    memcpy(&Model, &ModelDefaults, sizeof(Model));
}

// Clears the whole record first, so padding and latches are zero and lines can be compared byte by
// byte. Defaults make a line that copies its source: no curve, scalar 100, offset 0, no switch.
struct Mixer line(unsigned src, unsigned dest, enum MuxType mux = MUX_REPLACE, unsigned curve = CURVE_NONE,
                  int scalar = 100, int offset = 0, unsigned sw = 0)
{
    struct Mixer m;
    memset(&m, 0, sizeof(m));
    m.src = (u8)src;
    m.dest = (u8)dest;
    m.curve.type = (enum CurveType)curve;
    m.scalar = (s8)scalar;
    m.offset = (s8)offset;
    m.sw = (u8)sw;
    MIXER_SET_MUX(&m, mux);
    return m;
}

class MixerTest : public ::testing::Test {
protected:
    // The mixer's live value table, not a copy: writes here are what the next cycle() reads, and
    // its results appear here. Outputs start at index 31 and virtual channels at 47.
    volatile s32* raw = MIXER_GetInputs();

    void SetUp() override
    {
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.mode = MODE_1;
        default_model();
        MIXER_Init();
        ppmSync = 0;
        // 5 is the centre of the 0 to 10 range and reads as 0.
        gui.aileron = gui.elevator = gui.throttle = gui.rudder = gui.aux4 = gui.aux5 = 5;
        gui.buttons = 0;
    }
    // Lets the button handler see the released state, so that a button held at the end of one test
    // is not still down in the next.
    void TearDown() override
    {
        gui.buttons = 0;
        SIM_RunMs(10);
        BUTTON_Handler();
    }
    // One cycle on the value table as the test set it (inputs not re-read).
    void cycle() { MIXER_EvalCycle(raw); }
    // Fills the list from its start and leaves later lines as they are. A second call with fewer
    // lines would not remove the rest.
    void set_lines(std::initializer_list<struct Mixer> lines)
    {
        unsigned i = 0;
        for (const struct Mixer& m : lines)
            Model.mixers[i++] = m;
    }
};

TEST_F(MixerTest, LineArithmeticAndCombiningRules)
{
    // The rows fix the truncation and the limits. Multiplying -5000 by 3333 gives -1666.5, cut to
    // -1666. In "multiply large" the scalar first makes 41614 of 32767, the product is 136356, and
    // only the clamp at the end brings it to 32767.
    const struct {
        const char* what;
        struct Mixer m;
        s32 src_value;
        s32 cur;
        s32 result;
    } cases[] = {
        {"scalar and offset", line(1, 0, MUX_REPLACE, CURVE_NONE, 50, 10), 10000, 0, 6000},
        {"fixed curve", line(1, 0, MUX_REPLACE, CURVE_FIXED), -4000, 0, 10000},
        {"fixed curve negative scalar", line(1, 0, MUX_REPLACE, CURVE_FIXED, -100), 0, 0, -10000},
        {"scalar truncates toward zero", line(1, 0, MUX_REPLACE, CURVE_NONE, 33), -101, 0, -33},
        {"inverted source", line(0x81, 0, MUX_REPLACE, CURVE_NONE, 100, 5), 3000, 0, -2500},
        {"multiply", line(1, 0, MUX_MULTIPLY), 5000, 5000, 2500},
        {"multiply negative", line(1, 0, MUX_MULTIPLY), -5000, 3333, -1666},
        {"multiply large", line(1, 0, MUX_MULTIPLY, CURVE_NONE, 127), 32767, 32767, 32767},
        {"add", line(1, 0, MUX_ADD), 2000, 3000, 5000},
        {"add saturates high", line(1, 0, MUX_ADD), 10000, 30000, 32767},
        {"add saturates low", line(1, 0, MUX_ADD, CURVE_NONE, -100), 10000, -30000, -32768},
        {"max", line(1, 0, MUX_MAX), 2000, 3000, 3000},
        {"max takes v", line(1, 0, MUX_MAX), 4000, 3000, 4000},
        {"min", line(1, 0, MUX_MIN), 2000, 3000, 2000},
        {"min takes cur", line(1, 0, MUX_MIN), 4000, 3000, 3000},
        {"rule 8 replaces", line(1, 0, (enum MuxType)8), 1234, 999, 1234},
        {"rule 15 replaces", line(1, 0, (enum MuxType)15), -1234, 999, -1234},
        {"switch off keeps cur", line(1, 0, MUX_REPLACE, CURVE_NONE, 100, 0, INP_SWA0), 1000, 77, 77},
        {"inverted switch on", line(1, 0, MUX_REPLACE, CURVE_NONE, 100, 0, 0x80 | INP_SWA0), 1000, 77, 1000},
        {"switch on", line(1, 0, MUX_REPLACE, CURVE_NONE, 100, 0, INP_SWA1), 1000, 77, 1000},
        {"inverted None is no switch", line(1, 0, MUX_REPLACE, CURVE_NONE, 100, 0, 0x80), 1000, 77, 1000},
        {"curve before scalar", line(1, 0, MUX_REPLACE, CURVE_FIXED, 50, -10), 0, 0, 4000},
        {"virtual destination", line(1, 16, MUX_ADD), 100, 50, 150},
    };
    for (const auto& c : cases) {
        s32 table[NUM_SOURCES + 1] = {};
        table[1] = c.src_value;
        // One switch position is off and the next on, so a row chooses its switch state by the
        // source it names.
        table[INP_SWA0] = -10000;
        table[INP_SWA1] = 10000;
        table[31 + c.m.dest] = c.cur;
        struct Mixer m = c.m;
        s32 prev = c.cur;
        MIXER_ApplyMixer(&m, table, &prev);
        EXPECT_EQ(table[31 + c.m.dest], c.result) << c.what;
    }
}

TEST_F(MixerTest, ApplyTrimAddsTheSourcesTrimAfterTheRule)
{
    Model.trims[0].src = INP_ELEVATOR;   // physical left vertical in mode 1 order
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 5;   // 5 %
    s32 table[NUM_SOURCES + 1] = {};
    table[INP_ELEVATOR] = 1000;
    table[INP_THROTTLE] = 1000;
    struct Mixer m = line(INP_ELEVATOR, 0);
    MIXER_SET_APPLY_TRIM(&m, 1);
    MIXER_ApplyMixer(&m, table, nullptr);
    // Step 10 makes a unit worth one percent, so value 5 adds 500. With an inverted source the
    // trim is subtracted, giving -1000 - 500 = -1500 below.
    EXPECT_EQ(table[31], 1500);
    m.src = 0x80 | INP_ELEVATOR;
    MIXER_ApplyMixer(&m, table, nullptr);
    EXPECT_EQ(table[31], -1500);
    // Mode 2: the trim stored for the left vertical stick follows it to THR.
    Transmitter.mode = MODE_2;
    // Mode 2 swaps functions 2 and 3. The trim on position 2 no longer matches the elevator, which
    // stays at 1000, but matches the throttle, which gets 1500.
    m.src = INP_ELEVATOR;
    MIXER_ApplyMixer(&m, table, nullptr);
    EXPECT_EQ(table[31], 1000);
    m.src = INP_THROTTLE;
    MIXER_ApplyMixer(&m, table, nullptr);
    EXPECT_EQ(table[31], 1500);
    EXPECT_EQ(MIXER_SourceHasTrim(INP_THROTTLE), 1);
    EXPECT_EQ(MIXER_SourceHasTrim(INP_ELEVATOR), 0);
}

TEST_F(MixerTest, DelayLimitsTheSlewPerCycle)
{
    // The step is 50000 / (amount * 50) in integer arithmetic: 1 % gives 1000 and 10 % gives 100.
    // The negative amount shows that only the magnitude counts.
    const struct {
        int amount;    // fixed curve x scalar: the delay amount in percent
        s32 per_cycle;
    } cases[] = {{100, 10}, {50, 20}, {-50, 20}, {1, 1000}, {10, 100}};
    for (const auto& c : cases) {
        // The first line sets the target and the second slows the way to it, so their order
        // matters. The delay compares against the value from before the cycle, not against the
        // first line's jump.
        set_lines({line(INP_AILERON, 0), line(INP_AILERON, 0, MUX_DELAY, CURVE_FIXED, c.amount)});
        raw[INP_AILERON] = -10000;
        raw[31] = -10000;
        // Target and previous value are equal here, so nothing moves. This fixes the starting
        // point for the counted steps below.
        cycle();
        EXPECT_EQ(raw[31], -10000);
        raw[INP_AILERON] = 10000;
        for (int i = 1; i <= 3; i++) {
            cycle();
            EXPECT_EQ(raw[31], -10000 + i * c.per_cycle) << c.amount;
        }
    }
    // A full sweep at 100 % takes 2000 cycles.
    set_lines({line(INP_AILERON, 0), line(INP_AILERON, 0, MUX_DELAY, CURVE_FIXED, 100)});
    raw[31] = -10000;
    int n = 0;
    // 20000 at 10 per cycle makes 2000 cycles. The upper bound only keeps a stuck delay from
    // looping forever.
    while (raw[31] != 10000 && n < 5000) {
        cycle();
        n++;
    }
    EXPECT_EQ(n, 2000);
}

TEST_F(MixerTest, DelayPassesThroughBelowOnePercentAndWithoutPrevious)
{
    s32 table[NUM_SOURCES + 1] = {};
    struct Mixer m = line(INP_AILERON, 0, MUX_DELAY, CURVE_NONE);
    // These all come to zero whole percent, from which no step can be computed, so the destination
    // stays at 8000 although the previous value is far away.
    const s32 amounts[] = {0, 1, 99, -99};
    for (s32 v : amounts) {
        table[INP_AILERON] = v;
        table[31] = 8000;
        s32 prev = -8000;
        MIXER_ApplyMixer(&m, table, &prev);
        EXPECT_EQ(table[31], 8000) << v;
    }
    table[INP_AILERON] = 10000;
    // The amount is now 100 %, but with no previous value there is nothing to slow from.
    MIXER_ApplyMixer(&m, table, nullptr);
    EXPECT_EQ(table[31], 8000);
}

TEST_F(MixerTest, BeepAndVoiceLatchAnnounceOncePerApproach)
{
    for (enum MuxType rule : {MUX_BEEP, MUX_VOICE}) {
        // Threshold 0: a fixed curve scaled by 0.
        set_lines({line(INP_AILERON, 0), line(INP_AILERON, 0, rule, CURVE_FIXED, 0)});
        struct Mixer& ann = Model.mixers[1];
        // A reference into the model, because the cycle keeps its latch in the line itself.
        u8& lock = rule == MUX_BEEP ? ann.beep_lock : ann.voice_lock;
        const struct {
            s32 dest;
            u8 announced;   // latch set in this cycle
        } steps[] = {
            {-500, 0},   // far away: nothing
            {500, 1},    // crossed in one cycle
            {50, 0},     // still within 100: latched
            {-50, 0},    // crossed again, still latched
            {-200, 0},   // more than 100 away: the latch clears
            {5, 1},      // crossed again
            {300, 0},
            {8, 1},      // within 10 of the threshold
        };
        // The first step needs a previous value on the same side of the threshold. Starting from 0
        // or above could count as a crossing.
        raw[31] = -500;
        lock = 0;
        for (const auto& s : steps) {
            // The latch stays set over several cycles, so an announcement shows only as a change
            // from clear to set within one cycle.
            u8 before = lock;
            raw[INP_AILERON] = s.dest;
            cycle();
            EXPECT_EQ(raw[31], s.dest) << "the rule leaves the destination";
            EXPECT_EQ(!before && lock, s.announced) << rule << " at " << s.dest;
        }
    }
}

TEST_F(MixerTest, SwashMixes)
{
    // Odd inputs show that halving truncates toward zero: elevator 2001 and -2001 give 1000 and
    // -1000. In the second row that makes 3000 - 2001 = 999, 3000 + 1000 + 1000 = 5000 and 3000 +
    // 1000 - 1000 = 3000.
    const struct {
        enum SwashType type;
        u8 invert;
        u8 mix;
        s32 ail, ele, col;
        s32 out[3];
    } cases[] = {
        {SWASH_TYPE_120, 0, 60, 10000, 0, 0, {0, 6000, -6000}},
        {SWASH_TYPE_120, 0, 100, 1000, 2001, 3000, {999, 5000, 3000}},
        {SWASH_TYPE_120, 0, 100, 1000, -2001, 3000, {5001, 3000, 1000}},
        {SWASH_TYPE_120X, 0, 100, 2001, 1000, 3000, {999, 5000, 3000}},
        {SWASH_TYPE_140, 0, 100, 1000, 2000, 3000, {1000, 6000, 4000}},
        {SWASH_TYPE_90, 0, 100, 1000, 2000, 3000, {1000, 4000, 2000}},
        {SWASH_TYPE_90, SWASH_INV_ELEVATOR | SWASH_INV_AILERON | SWASH_INV_COLLECTIVE, 100, 1000, 2000, 3000,
         {-1000, -4000, -2000}},
        {SWASH_TYPE_140, SWASH_INV_COLLECTIVE, 50, 1000, 2000, 3000, {-2500, 0, -1000}},
        {SWASH_TYPE_NONE, 0, 60, 1000, 2000, 3000, {1000, 2000, 3000}},
    };
    for (const auto& c : cases) {
        Model.swash_type = c.type;
        Model.swash_invert = c.invert;
        Model.swashmix[0] = Model.swashmix[1] = Model.swashmix[2] = c.mix;
        s32 table[NUM_SOURCES + 1] = {};
        // Aileron, elevator and collective are taken from the first three virtual channels.
        table[47] = c.ail;
        table[48] = c.ele;
        table[49] = c.col;
        for (unsigned n = 1; n <= 3; n++)
            EXPECT_EQ(MIXER_CreateCyclicOutput(table, n), c.out[n - 1]) << c.type << " cyclic " << n;
        // Servo numbers outside 1 to 3 give 0.
        EXPECT_EQ(MIXER_CreateCyclicOutput(table, 0), 0);
        EXPECT_EQ(MIXER_CreateCyclicOutput(table, 4), 0);
    }
}

TEST_F(MixerTest, CyclicTemplateReplacesTheOutputsLines)
{
    Model.swash_type = SWASH_TYPE_120;
    Model.templates[1] = MIXERTEMPLATE_CYC2;
    // The first line puts 10000 on output 2, which the cyclic mix then replaces. The second feeds
    // the aileron input of the mix, and at the default 60 % that gives 6000.
    set_lines({line(INP_AILERON, 1), line(INP_AILERON, 16)});
    raw[INP_AILERON] = 10000;
    cycle();
    EXPECT_EQ(raw[32], 6000);
    EXPECT_EQ(Channels[1], 6000);
}

TEST_F(MixerTest, OutputStageInOrder)
{
    struct Limit base;
    memset(&base, 0, sizeof(base));
    MIXER_SetDefaultLimit(&base);
    // Each row isolates a stage or the order of two. In "all stages", 10000 is scaled to 5000,
    // reversed to -5000 and moved by the sub-trim to -4000; the speed limit allows 500 from -3000,
    // giving -3500, and the lower end point of 30 stops it at -3000.
    const struct {
        const char* what;
        s32 value;
        s32 prev;
        void (*setup)(struct Limit*);
        unsigned flags;
        s32 result;
    } cases[] = {
        {"end point", 20000, 0, [](struct Limit*) {}, APPLY_ALL, 15000},
        {"lower end point", -20000, 0, [](struct Limit*) {}, APPLY_ALL, -15000},
        {"no end points", 40000, 0, [](struct Limit*) {}, APPLY_ALL & ~APPLY_LIMITS, 32767},
        {"no end points low", -40000, 0, [](struct Limit*) {}, APPLY_ALL & ~APPLY_LIMITS, -32768},
        {"own end points", 9000, 0, [](struct Limit* l) { l->max = 80; l->min = 20; }, APPLY_ALL, 8000},
        {"own lower end point", -9000, 0, [](struct Limit* l) { l->max = 80; l->min = 20; }, APPLY_ALL, -2000},
        {"scale both ways", -8000, 0, [](struct Limit* l) { l->servoscale = 50; }, APPLY_ALL, -4000},
        {"scale positive", 8000, 0, [](struct Limit* l) { l->servoscale = 50; }, APPLY_ALL, 4000},
        {"negative scale", -8000, 0, [](struct Limit* l) { l->servoscale = 50; l->servoscale_neg = 25; }, APPLY_ALL, -2000},
        {"negative scale leaves positive", 8000, 0, [](struct Limit* l) { l->servoscale = 50; l->servoscale_neg = 25; }, APPLY_ALL, 4000},
        {"scale off", 8000, 0, [](struct Limit* l) { l->servoscale = 50; }, APPLY_ALL & ~APPLY_SCALAR, 8000},
        {"reverse then sub-trim", 2000, 0, [](struct Limit* l) { l->flags = CH_REVERSE; l->subtrim = 100; }, APPLY_ALL, -1000},
        {"reverse off", 2000, 0, [](struct Limit* l) { l->flags = CH_REVERSE; }, APPLY_ALL & ~APPLY_REVERSE, 2000},
        {"sub-trim tenths", 0, 0, [](struct Limit* l) { l->subtrim = -15; }, APPLY_ALL, -150},
        {"sub-trim off", 0, 0, [](struct Limit* l) { l->subtrim = -15; }, APPLY_ALL & ~APPLY_SUBTRIM, 0},
        {"safety reversed, not slowed", 0, 0,
         [](struct Limit* l) { l->safetysw = INP_SWA1; l->safetyval = -100; l->flags = CH_REVERSE; l->speed = 1; },
         APPLY_ALL, 10000},
        {"safety scaled and clamped", 0, 0,
         [](struct Limit* l) { l->safetysw = INP_SWA1; l->safetyval = 200; l->servoscale = 90; }, APPLY_ALL, 15000},
        {"safety switch off", 1234, 0, [](struct Limit* l) { l->safetysw = INP_SWA0; l->safetyval = -100; }, APPLY_ALL, 1234},
        {"safety not selected", 1234, 0, [](struct Limit* l) { l->safetysw = INP_SWA1; l->safetyval = -100; }, APPLY_ALL & ~APPLY_SAFETY, 1234},
        {"speed 1", 10000, 0, [](struct Limit* l) { l->speed = 1; }, APPLY_ALL, 8},
        {"speed 60", -10000, 0, [](struct Limit* l) { l->speed = 60; }, APPLY_ALL, -500},
        {"speed 255", 10000, 100, [](struct Limit* l) { l->speed = 255; }, APPLY_ALL, 2225},
        {"speed off", 10000, 0, [](struct Limit* l) { l->speed = 1; }, APPLY_ALL & ~APPLY_SPEED, 10000},
        {"speed before end points", 20000, 14900, [](struct Limit* l) { l->speed = 60; }, APPLY_ALL, 15000},
        {"all stages", 10000, -3000,
         [](struct Limit* l) { l->servoscale = 50; l->flags = CH_REVERSE; l->subtrim = 100; l->speed = 60; l->min = 30; },
         APPLY_ALL, -3000},
        {"all stages slowed", 10000, -2000,
         [](struct Limit* l) { l->servoscale = 50; l->flags = CH_REVERSE; l->subtrim = 100; l->speed = 60; l->min = 50; },
         APPLY_ALL, -2500},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so the settings of one do not carry into the next.
        struct Limit limit = base;
        c.setup(&limit);
        s32 table[NUM_SOURCES + 1] = {};
        table[INP_SWA0] = -10000;
        table[INP_SWA1] = 10000;
        table[31 + 2] = c.value;
        s32 channels[NUM_OUT_CHANNELS] = {};
        // The speed limit takes its starting point from the results array, so the row's prev goes
        // there and not into the value table.
        channels[2] = c.prev;
        EXPECT_EQ(MIXER_ApplyLimits(2, &limit, table, channels, c.flags), c.result) << c.what;
    }
    // Without a results array there is no speed limit.
    struct Limit slow = base;
    // The results array is the only source of the last position, so passing null turns the limit
    // off even at the slowest speed.
    slow.speed = 1;
    s32 table[NUM_SOURCES + 1] = {};
    table[31] = 5000;
    EXPECT_EQ(MIXER_ApplyLimits(0, &slow, table, nullptr, APPLY_ALL), 5000);
}

TEST_F(MixerTest, TrimOnAnOutputOrVirtualChannel)
{
    Model.trims[0].src = 31 + 4;   // Ch5
    Model.trims[0].step = 100;     // 10 %: one unit is 1 %
    Model.trims[0].value[0] = 10;
    Model.trims[1].src = 47;       // Virt1
    Model.trims[1].step = 2;
    Model.trims[1].value[0] = -10;
    Model.limits[4].flags = CH_REVERSE;
    raw[31 + 4] = 1000;
    raw[47] = 1000;
    // 1000 plus a trim of 10 % makes 2000, which is then reversed. Had the trim come after the
    // limit stage, the result would be 0.
    EXPECT_EQ(MIXER_GetChannel(4, APPLY_ALL), -2000);   // trim before the limit stage
    // Step 2 makes a unit worth 20, so the trim of -10 takes 200 from the 1000.
    EXPECT_EQ(MIXER_GetChannel(16, APPLY_ALL), 800);    // virtual: value and trim only
    EXPECT_EQ(MIXER_GetSourceVal(47, APPLY_ALL), 800);
    // Only the safety stage is requested, so the channel's reverse does not act and the trimmed
    // 2000 is returned.
    EXPECT_EQ(MIXER_GetSourceVal(31 + 4, APPLY_SAFETY), 2000);
    // Channels are numbered 0 to 25; the first number past them gives 0.
    EXPECT_EQ(MIXER_GetChannel(26, APPLY_ALL), 0);
}

TEST_F(MixerTest, TrimValuesAndTheirSwitch)
{
    // Steps up to 9 scale the value in tenths of a percent: 5 * 10 * 10 = 500. From 10 on, the
    // switch types included, one unit is one percent, so the step no longer affects the
    // contribution.
    const struct {
        u8 step;
        s8 value;
        s32 contribution;
    } cases[] = {
        {1, 7, 70}, {5, 10, 500}, {9, -100, -9000}, {10, 10, 1000}, {20, 10, 1000}, {190, -3, -300},
        {TRIM_ONOFF, 100, 10000}, {TRIM_MOMENTARY, -100, -10000}, {TRIM_3POS, 0, 0},
    };
    for (const auto& c : cases) {
        Model.trims[2].step = c.step;
        Model.trims[2].value[0] = c.value;
        EXPECT_EQ(MIXER_GetTrimValue(2), c.contribution) << (int)c.step;
    }
    // The switch's positions select the values, starting at its first position.
    Model.trims[2].step = 10;
    Model.trims[2].sw = INP_SWA0;
    // Different values show by the result which position was chosen.
    for (int j = 0; j < NUM_TRIM_VALUES; j++)
        Model.trims[2].value[j] = (s8)(j + 1);
    raw[INP_SWA0] = raw[INP_SWA1] = raw[INP_SWA2] = -10000;
    EXPECT_EQ(MIXER_GetTrim(2), &Model.trims[2].value[0]);   // none positive
    raw[INP_SWA2] = 10000;
    EXPECT_EQ(MIXER_GetTrimValue(2), 300);
    raw[INP_SWA1] = 10000;
    EXPECT_EQ(MIXER_GetTrimValue(2), 200);   // the first positive wins
    // A switch near the end of the source numbers is not read past 64.
    Model.trims[2].sw = 62;
    raw[64] = 10000;
    // Positions 62, 63 and 64 belong to the first three values, and 64 is the last valid source.
    // The remaining values have no source to select them.
    EXPECT_EQ(MIXER_GetTrim(2), &Model.trims[2].value[2]);
    Model.trims[2].sw = 0x7f;
    // A source number past the table has no position to read, so the first value is used.
    EXPECT_EQ(MIXER_GetTrim(2), &Model.trims[2].value[0]);
}

TEST_F(MixerTest, TrimButtonSteps)
{
    // Up to step 10 a press moves one unit, then step / 10. A long press moves nine times as much
    // but does not cross centre: from 1 downwards it ends at 0, not -8. At step 99 a press moves
    // 9, so 95 stops at the end at 100.
    const struct {
        u8 step;
        s8 start;
        bool neg;
        unsigned flags;
        s8 result;
    } cases[] = {
        {1, 0, false, BUTTON_PRESS, 1},
        {1, 0, false, BUTTON_LONGPRESS, 9},
        {1, 1, true, BUTTON_LONGPRESS, 0},      // stops at centre
        {1, -5, false, BUTTON_LONGPRESS, 0},
        {5, 0, true, BUTTON_PRESS, -1},          // up to 10: one unit per press
        {10, 0, true, BUTTON_LONGPRESS, -9},
        {20, 0, false, BUTTON_PRESS, 2},         // 11..99: step / 10
        {20, 0, false, BUTTON_LONGPRESS, 18},
        {99, 95, false, BUTTON_PRESS, 100},      // stops at the end
        {100, -95, true, BUTTON_PRESS, -100},
        {150, 0, false, BUTTON_LONGPRESS, 60},   // whole percent steps ignore long press
        {1, 4, false, BUTTON_RELEASE, 4},        // release changes nothing
        {1, 100, false, BUTTON_PRESS, 100},
    };
    for (const auto& c : cases) {
        Model.trims[0].pos = BUT_TRIM_LV_POS;
        Model.trims[0].neg = BUT_TRIM_LV_NEG;
        Model.trims[0].step = c.step;
        Model.trims[0].value[0] = c.start;
        u32 mask = CHAN_ButtonMask(c.neg ? BUT_TRIM_LV_NEG : BUT_TRIM_LV_POS);
        // The result 1 says that a trim owns the button. It is returned for a release too, though
        // the value does not change.
        EXPECT_EQ(MIXER_UpdateTrim(mask, c.flags, nullptr), 1u);
        EXPECT_EQ(Model.trims[0].value[0], c.result) << (int)c.step << " from " << (int)c.start;
    }
    // Both buttons in one event: the negative one wins.
    Model.trims[0].step = 1;
    Model.trims[0].value[0] = 0;
    // Shows that both bits are not added up to no movement: the value goes to -1.
    MIXER_UpdateTrim(CHAN_ButtonMask(BUT_TRIM_LV_POS) | CHAN_ButtonMask(BUT_TRIM_LV_NEG), BUTTON_PRESS, nullptr);
    EXPECT_EQ(Model.trims[0].value[0], -1);
    // Another trim's buttons leave it alone.
    MIXER_UpdateTrim(CHAN_ButtonMask(BUT_TRIM_RH_POS), BUTTON_PRESS, nullptr);
    EXPECT_EQ(Model.trims[0].value[0], -1);
}

TEST_F(MixerTest, TrimAsSwitch)
{
    const u32 POS = CHAN_ButtonMask(BUT_TRIM_RV_POS), NEG = CHAN_ButtonMask(BUT_TRIM_RV_NEG);
    // On/off goes by which button is pressed and ignores the release. Toggle goes by the current
    // value, so the same button turns -100 into 100 and back. Momentary and three-position act on
    // release as well, returning to -100 and to 0. A long press changes none of them.
    const struct {
        u8 step;
        s8 start;
        u32 buttons;
        unsigned flags;
        s8 result;
    } cases[] = {
        {TRIM_ONOFF, 0, POS, BUTTON_PRESS, 100},
        {TRIM_ONOFF, 100, NEG, BUTTON_PRESS, -100},
        {TRIM_ONOFF, 100, POS, BUTTON_RELEASE, 100},
        {TRIM_TOGGLE, -100, POS, BUTTON_PRESS, 100},
        {TRIM_TOGGLE, 100, POS, BUTTON_PRESS, -100},
        {TRIM_TOGGLE, 0, NEG, BUTTON_PRESS, -100},
        {TRIM_TOGGLE, 100, POS, BUTTON_RELEASE, 100},
        {TRIM_MOMENTARY, -100, POS, BUTTON_PRESS, 100},
        {TRIM_MOMENTARY, 100, POS, BUTTON_RELEASE, -100},
        {TRIM_3POS, 0, NEG, BUTTON_PRESS, -100},
        {TRIM_3POS, 0, POS, BUTTON_PRESS, 100},
        {TRIM_3POS, 100, POS, BUTTON_RELEASE, 0},
        {TRIM_3POS, 0, POS, BUTTON_LONGPRESS, 0},
        {TRIM_MOMENTARY, 100, POS, BUTTON_LONGPRESS, 100},
    };
    for (const auto& c : cases) {
        Model.trims[1].pos = BUT_TRIM_RV_POS;
        Model.trims[1].neg = BUT_TRIM_RV_NEG;
        Model.trims[1].step = c.step;
        Model.trims[1].value[0] = c.start;
        MIXER_UpdateTrim(c.buttons, c.flags, nullptr);
        EXPECT_EQ(Model.trims[1].value[0], c.result) << (int)c.step << " " << c.flags;
    }
    // Momentary: held gives +10000, released -10000.
    Model.trims[1].src = INP_RUDDER;
    Model.trims[1].step = TRIM_MOMENTARY;
    MIXER_UpdateTrim(POS, BUTTON_PRESS, nullptr);
    EXPECT_EQ(MIXER_GetTrimValue(1), 10000);
    MIXER_UpdateTrim(POS, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(MIXER_GetTrimValue(1), -10000);
}

// Holding a trim button repeats, and the repetition halts at centre.
TEST_F(MixerTest, HeldTrimButtonStopsAtCentre)
{
    Model.trims[0].src = INP_ELEVATOR;
    Model.trims[0].pos = BUT_TRIM_LV_POS;
    Model.trims[0].neg = BUT_TRIM_LV_NEG;
    Model.trims[0].value[0] = 20;
    // Trim buttons have to be registered again after pos or neg change; the handler calls during
    // the run act on what is registered here.
    MIXER_RegisterTrimButtons();
    // Advances the simulated clock in small steps and calls the handler after each, so that
    // presses and long presses are timed as in the running program.
    auto run = [](u32 ms) {
        for (u32 t = 0; t < ms; t += 10) {
            SIM_RunMs(10);
            BUTTON_Handler();
        }
    };
    run(20);
    gui.buttons = CHAN_ButtonMask(BUT_TRIM_LV_NEG);
    run(10);
    EXPECT_EQ(Model.trims[0].value[0], 19);
    run(510);
    EXPECT_EQ(Model.trims[0].value[0], 10);   // first long press: 9 units
    // The first repeat takes 10 down to 1. The next would pass centre, so it stops at 0 and ends
    // the repetition until the button is released.
    run(200);
    EXPECT_EQ(Model.trims[0].value[0], 0);    // 1, then stopped at 0
    run(500);
    EXPECT_EQ(Model.trims[0].value[0], 0);    // repetition has stopped
    gui.buttons = 0;
    run(20);
    gui.buttons = CHAN_ButtonMask(BUT_TRIM_LV_NEG);
    run(10);
    EXPECT_EQ(Model.trims[0].value[0], -1);   // a new press moves on
    gui.buttons = 0;
    run(20);
    // The registration outlives the test. Registering cleared trims removes these buttons, so
    // later tests do not move them by accident.
    memset(Model.trims, 0, sizeof(Model.trims));
    MIXER_RegisterTrimButtons();
}

TEST_F(MixerTest, SetMixersRefusesWhenTheListIsFull)
{
    // Compaction drops the lines of a destination without a suitable template, so both
    // destinations need one here.
    Model.templates[0] = Model.templates[1] = MIXERTEMPLATE_COMPLEX;
    for (unsigned i = 0; i < 100; i++)
        Model.mixers[i] = line(INP_AILERON, 1, MUX_ADD);
    // A refusal must leave the model untouched, latches and empty lines included, hence the
    // comparison of the whole record.
    struct Model before = Model;
    struct Mixer add[5];
    for (struct Mixer& m : add)
        m = line(INP_ELEVATOR, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MIXER_SetMixers(add, 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Need 5 free mixers, but only 4 are available\n");
    EXPECT_EQ(memcmp(&before, &Model, sizeof(Model)), 0);
    // Four more lines fill the list of 104 exactly. The new lines for the first channel move ahead
    // of the existing ones, which shift to the end without losing the last.
    EXPECT_EQ(MIXER_SetMixers(add, 4), 1);
    EXPECT_EQ(Model.mixers[0].src, INP_ELEVATOR);
    EXPECT_EQ(Model.mixers[4].src, INP_AILERON);
    EXPECT_EQ(Model.mixers[103].dest, 1);
}

TEST_F(MixerTest, SetMixersReplacesCompactsAndRegroups)
{
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    Model.templates[2] = MIXERTEMPLATE_NONE;     // its lines go at compaction
    Model.templates[3] = MIXERTEMPLATE_CYC1;     // likewise
    Model.templates[16] = MIXERTEMPLATE_COMPLEX;
    Model.templates[17] = MIXERTEMPLATE_EXPO_DR;
    set_lines({line(2, 16), line(3, 17), line(4, 2), line(5, 16, MUX_ADD), line(6, 0), line(7, 3)});
    Model.mixers[7] = line(8, 17);   // after a free slot

    // A line without a source is kept only if its curve is fixed, and then gets source 1, since
    // source 0 would mark it as free. The third line has neither and is dropped, so three lines
    // are stored.
    struct Mixer add[] = {line(9, 0), line(0, 0, MUX_ADD, CURVE_FIXED), line(0, 0, MUX_ADD), line(10, 0)};
    EXPECT_EQ(MIXER_SetMixers(add, 4), 1);
    const struct {
        u8 src;
        u8 dest;
        bool trim;
    } want[] = {{9, 0, true}, {1, 0, true}, {10, 0, true}, {2, 16, false}, {5, 16, false}, {3, 17, false}, {8, 17, false}};
    // Lines are grouped by destination and keep their order within a group: 2 before 5 on channel
    // 16, and 3 before 8 on channel 17 although 8 came after a gap. The new lines under the Simple
    // template get the trim flag.
    for (unsigned i = 0; i < NUM_ELEMS(want); i++) {
        EXPECT_EQ(Model.mixers[i].src, want[i].src) << i;
        EXPECT_EQ(Model.mixers[i].dest, want[i].dest) << i;
        EXPECT_EQ(MIXER_APPLY_TRIM_SET(&Model.mixers[i]), want[i].trim) << i;
    }
    struct Mixer zero;
    memset(&zero, 0, sizeof(zero));
    // Freed slots have to be zero in every byte, not merely without a source, so that equal models
    // give equal records.
    for (unsigned i = NUM_ELEMS(want); i < NUM_MIXERS; i++)
        EXPECT_EQ(memcmp(&Model.mixers[i], &zero, sizeof(zero)), 0) << i;

    // Adding a line for Ch2 after the Virt lines: it comes before them.
    Model.templates[1] = MIXERTEMPLATE_COMPLEX;
    struct Mixer ch2 = line(11, 1);
    EXPECT_EQ(MIXER_SetMixers(&ch2, 1), 1);
    EXPECT_EQ(Model.mixers[3].src, 11);
    // Under the Complex template the trim flag is left as the caller set it, unlike the Simple
    // lines above.
    EXPECT_FALSE(MIXER_APPLY_TRIM_SET(&Model.mixers[3]));
    EXPECT_EQ(Model.mixers[4].dest, 16);

    struct Mixer got[NUM_MIXERS];
    EXPECT_EQ(MIXER_GetMixers(0, got, NUM_MIXERS), 3);
    EXPECT_EQ(got[2].src, 10);
    // The count returned is limited by the space given: channel 17 has two lines, but only the
    // first is copied.
    EXPECT_EQ(MIXER_GetMixers(17, got, 1), 1);
    EXPECT_EQ(got[0].src, 3);
    // Replacing a destination's lines with none is done by compaction alone.
    Model.templates[17] = MIXERTEMPLATE_NONE;
    EXPECT_EQ(MIXER_SetMixers(nullptr, 0), 1);
    EXPECT_EQ(MIXER_GetMixers(17, got, NUM_MIXERS), 0);
    EXPECT_EQ(MIXER_GetMixers(16, got, NUM_MIXERS), 2);
}

// The model is saved when its CRC changes: a line stored from a buffer with
// junk between its fields gives the same record as one from a clean buffer.
TEST_F(MixerTest, SetMixersStoresTheSameBytesWhateverTheBuffer)
{
    Model.templates[0] = MIXERTEMPLATE_COMPLEX;
    struct Model results[2];
    for (int fill = 0; fill < 2; fill++) {
        default_model();
        Model.templates[0] = MIXERTEMPLATE_COMPLEX;
        struct Mixer m;
        // Every field is set below, so the two fills differ only in the bytes between fields.
        // Those must not reach the model.
        memset(&m, fill ? 0xa5 : 0, sizeof(m));
        m.curve.type = CURVE_EXPO;
        memset(m.curve.points, 0, sizeof(m.curve.points));
        m.src = INP_AILERON;
        m.dest = 0;
        m.sw = 0;
        m.scalar = 100;
        m.offset = 0;
        m.flags = 0;
        m.beep_lock = m.voice_lock = 0;
        ASSERT_EQ(MIXER_SetMixers(&m, 1), 1);
        results[fill] = Model;
    }
    EXPECT_EQ(memcmp(&results[0], &results[1], sizeof(struct Model)), 0);
}

TEST_F(MixerTest, EditingHelpers)
{
    struct Mixer m = line(0, 0);
    m.flags = MIXER_APPLY_TRIM | MUX_ADD;
    m.curve.type = (enum CurveType)(CURVE_5POINT | CURVE_SMOOTHING);
    m.curve.points[3] = 40;
    // The source becomes the channel number plus one. The smoothing bit and the flags survive,
    // while the curve turns to expo with its points cleared.
    MIXER_InitMixer(&m, 17);
    EXPECT_EQ(m.src, 18);
    EXPECT_EQ(m.dest, 17);
    EXPECT_EQ(m.scalar, 100);
    EXPECT_EQ((unsigned)m.curve.type, CURVE_EXPO | CURVE_SMOOTHING);
    EXPECT_EQ(m.curve.points[3], 0);
    EXPECT_EQ(m.flags, MIXER_APPLY_TRIM | MUX_ADD);

    MIXER_SetTemplate(5, MIXERTEMPLATE_EXPO_DR);
    // The first number past the channels is ignored on writing, and reading such a number gives
    // None.
    MIXER_SetTemplate(26, MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(MIXER_GetTemplate(5), MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(MIXER_GetTemplate(200), MIXERTEMPLATE_NONE);
    // Limits exist for the 16 outputs only. Virtual channels have none and are shown with the
    // default scale and format, as checked below.
    EXPECT_EQ(MIXER_GetLimit(16), nullptr);
    struct Limit l = *MIXER_GetLimit(3);
    l.displayscale = 50;
    strcpy(l.displayformat, "%d us");
    MIXER_SetLimit(3, &l);
    MIXER_SetLimit(16, &l);
    EXPECT_EQ(MIXER_GetChannelDisplayScale(3), 50);
    EXPECT_EQ(MIXER_GetChannelDisplayScale(20), 100);
    EXPECT_STREQ(MIXER_GetChannelDisplayFormat(3), "%d us");
    EXPECT_STREQ(MIXER_GetChannelDisplayFormat(16), "%3d%%");

    struct Limit d;
    // A recognisable fill shows which fields the call writes and which it leaves to the caller.
    memset(&d, 0x55, sizeof(d));
    MIXER_SetDefaultLimit(&d);
    EXPECT_EQ(d.max, 150);
    EXPECT_EQ(d.min, 150);
    EXPECT_EQ(d.servoscale, 100);
    EXPECT_EQ(d.servoscale_neg, 0);
    EXPECT_EQ(d.displayscale, 100);
    EXPECT_STREQ(d.displayformat, "%3d%%");
    EXPECT_EQ(d.flags, 0x55);   // the others stay

    const char* templates[] = {"None", "Simple", "Expo&DR", "Complex", "Cyclic1", "Cyclic2", "Cyclic3", "Unknown"};
    for (unsigned t = 0; t < 8; t++)
        EXPECT_STREQ(MIXER_TemplateName((enum TemplateType)t), templates[t]);
    const char* swash[] = {"None", "120", "120X", "140", "90"};
    for (unsigned t = 0; t < 5; t++)
        EXPECT_STREQ(MIXER_SwashType((enum SwashType)t), swash[t]);
    // Both calls return the model's own arrays, so a change through these pointers edits the model
    // directly.
    EXPECT_EQ(MIXER_GetAllMixers(), Model.mixers);
    EXPECT_EQ(MIXER_GetAllTrims(), Model.trims);
}

TEST_F(MixerTest, CycleReadsSticksThroughStickModeAndHoldsUnwrittenDestinations)
{
    Transmitter.mode = MODE_2;
    set_lines({line(INP_THROTTLE, 2), line(INP_AILERON, 4, MUX_REPLACE, CURVE_NONE, 100, 0, INP_SWA0)});
    // Mode 2 takes the throttle from the hardware input that is the elevator in mode 1. The
    // elevator source then reads the other stick, which is centred.
    gui.elevator = 10;   // hardware input 2: the throttle in mode 2
    gui.aileron = 8;
    gui.ele_dr = 0;      // SW A0 on
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_THROTTLE], 10000);
    EXPECT_EQ(raw[INP_ELEVATOR], 0);
    EXPECT_EQ(Channels[2], 10000);
    EXPECT_EQ(Channels[4], 6000);
    gui.ele_dr = 1;      // the line switches off: the output holds
    gui.aileron = 0;
    MIXER_CalcChannels();
    // The aileron has moved to its lower end, yet the output stays at 6000: with its only line
    // switched off nothing writes the destination.
    EXPECT_EQ(Channels[4], 6000);

    s32 cache[NUM_TX_INPUTS + 1] = {};
    // Returns 1 when an input differs from the cache by more than the threshold, and brings the
    // cache up to date. The second call therefore finds no difference.
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 100), 1);
    EXPECT_EQ(cache[INP_THROTTLE], 10000);
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 100), 0);
}

TEST_F(MixerTest, TrainerInput)
{
    Model.train_sw = INP_SWA1;
    Model.num_ppmin = PPMin_Pack(PPM_IN_TRAIN1, 4);
    // In this mode the map gives a zero-based output for each PPM channel. Further down the same
    // map names input sources instead.
    Model.ppm_map[1] = 2;   // PPM channel 2 replaces Ch3
    set_lines({line(INP_AILERON, 2)});
    gui.aileron = 10;
    gui.ele_dr = 1;         // trainer switch on
    ppmChannels[1] = 1234;
    ppmSync = 1;
    MIXER_CalcChannels();
    EXPECT_EQ(Channels[2], 1234);
    ppmSync = 0;            // no frame: the last result stays
    // Changed so that the result tells a held value from a fresh read of the PPM channel.
    ppmChannels[1] = 999;
    MIXER_CalcChannels();
    EXPECT_EQ(Channels[2], 1234);
    gui.ele_dr = 0;         // switch off: the mixer's value
    MIXER_CalcChannels();
    EXPECT_EQ(Channels[2], 10000);

    Model.num_ppmin = PPMin_Pack(PPM_IN_TRAIN2, 4);
    Model.ppm_map[1] = INP_AILERON;   // PPM channel 2 replaces the aileron input
    gui.ele_dr = 1;
    ppmSync = 1;
    ppmChannels[1] = -700;
    MIXER_CalcChannels();   // the switch is read from the value table: one cycle later
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], -700);
    EXPECT_EQ(Channels[2], -700);
    ppmSync = 0;
    MIXER_CalcChannels();
    // Without a frame the input keeps the last PPM value and does not return to the stick, which
    // is at full deflection.
    EXPECT_EQ(raw[INP_AILERON], -700);

    Model.num_ppmin = PPMin_Pack(PPM_IN_SOURCE, 3);
    ppmSync = 1;
    for (int k = 0; k < 8; k++)
        ppmChannels[k] = 100 * (k + 1);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[57], 100);
    EXPECT_EQ(raw[59], 300);
    // Only three channels are declared, so the source after them stays at 0 although the fourth
    // PPM channel holds 400.
    EXPECT_EQ(raw[60], 0);
    EXPECT_EQ(raw[INP_AILERON], 10000);
    ppmSync = 0;
}

// Inputs are taken over by trainer channels from the moment the switch reads
// on: an input scanned after the switch in the same pass already follows it,
// one scanned before it follows in the next cycle.
TEST_F(MixerTest, TrainerSwitchTakesEffectForLaterInputsInTheSamePass)
{
    Model.num_ppmin = PPMin_Pack(PPM_IN_TRAIN2, 2);
    Model.train_sw = INP_ELEVATOR;
    Model.ppm_map[0] = INP_AILERON;    // scanned before the switch
    Model.ppm_map[1] = INP_THROTTLE;   // scanned after it
    ppmChannels[0] = 111;
    ppmChannels[1] = 222;
    ppmSync = 1;
    gui.aileron = gui.throttle = 10;
    gui.elevator = 0;   // switch off
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], 10000);
    EXPECT_EQ(raw[INP_THROTTLE], 10000);
    gui.elevator = 10;  // switch on
    MIXER_CalcChannels();
    // When the aileron was scanned, the table still held the switch as off from the previous
    // cycle. The throttle comes after the switch and already sees it on.
    EXPECT_EQ(raw[INP_AILERON], 10000);
    EXPECT_EQ(raw[INP_THROTTLE], 222);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], 111);
    gui.elevator = 0;   // switch off again
    MIXER_CalcChannels();
    // The same lag on the way back: the aileron was scanned while the old switch position still
    // stood in the table, so it keeps the trainer's value for one more cycle.
    EXPECT_EQ(raw[INP_AILERON], 111);
    EXPECT_EQ(raw[INP_THROTTLE], 10000);
    ppmSync = 0;
}

// Values a hand-edited file can hold but the pages never produce: nothing is
// read or written outside the tables (the sanitizer build checks the accesses).
TEST_F(MixerTest, OutOfRangeDataStaysInsideTheTables)
{
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        struct Mixer& m = Model.mixers[i];
        // The source runs over 1 to 127 and is not 0, so the list has no early end and the cycle
        // reaches every line. Destinations and switches run past their tables.
        m = line(1 + (i * 37) % 127, (i * 11) % 256, (enum MuxType)(i % 16), i % 128, 100, 0, (i * 53) % 256);
        m.curve.type = (enum CurveType)((i * 7) % 256);
        for (int p = 0; p < MAX_POINTS; p++)
            m.curve.points[p] = (s8)(i * 13 + p * 29);
    }
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        Model.templates[i] = (u8)(i * 41);
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        Model.trims[i] = {(u8)(0xf0 + i), (u8)(200 + i), (u8)(15 + i), (u8)(250), (u8)(0x70 + i), {}};
    }
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        Model.limits[i].safetysw = (u8)(0x7f - i);
    Model.train_sw = 0xff;
    // Declares more PPM channels than there are entries to read from, so the copy must stop at the
    // smaller number.
    Model.num_ppmin = PPMin_Pack(PPM_IN_SOURCE, 63);
    Model.swash_type = (enum SwashType)9;
    ppmSync = 1;
    // Destinations keep their values from cycle to cycle, so repeating lets adding and multiplying
    // lines build up to the clamp.
    for (int i = 0; i < 50; i++)
        MIXER_CalcChannels();
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++) {
        EXPECT_LE(Channels[i], 32767);
        EXPECT_GE(Channels[i], -32768);
    }
    MIXER_RegisterTrimButtons();
    MIXER_UpdateTrim(0xffffffff, BUTTON_PRESS, nullptr);
    // Storing nothing still compacts the list, which drops lines whose destination or template is
    // out of range. The loop below checks what is left.
    EXPECT_EQ(MIXER_SetMixers(nullptr, 0), 1);
    for (unsigned i = 0; i < NUM_MIXERS; i++)
        if (Model.mixers[i].src) {
            EXPECT_LT(Model.mixers[i].dest, NUM_CHANNELS);
        }
    struct Mixer bad = line(3, 99);
    // A line for a destination that does not exist is no reason for a refusal: the call returns 1,
    // as it does for an ordinary line.
    EXPECT_EQ(MIXER_SetMixers(&bad, 1), 1);
    ppmSync = 0;
    memset(Model.trims, 0, sizeof(Model.trims));
    MIXER_RegisterTrimButtons();
}

}  // namespace
