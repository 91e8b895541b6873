// The working copy of the advanced mixer pages: loading a channel, keeping
// the lines in line with the template, saving, the channel preview, channel
// and line reordering, the curve graph value and the channel names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/tx.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "screen_util.h"

namespace {

// Exercises the working copy behind the mixer pages by calling its functions directly, with no
// page opened and no key pressed. A typical test fills Model with lines and templates, has
// MIXPAGE_LoadChannel copy one channel into the state behind mp, edits that state, and calls
// MIXPAGE_Sync so the lines fit the chosen template. It then checks the state itself or what
// MIXPAGE_Save wrote back. The reorder and name tests start from Model instead. Model, Transmitter
// and mp are globals shared by the tests, so SetUp has to clear them before each one.
struct mixer_page* const mp = &pagemem.u.mixer_page;

struct Mixer line(unsigned src, unsigned dest, unsigned sw = 0, enum MuxType mux = MUX_REPLACE)
{
    struct Mixer m;
    // Clears the curve and offset as well, so a test only sets what it is about and curves of two
    // lines can be compared with memcmp.
    memset(&m, 0, sizeof(m));
    m.src = (u8)src;
    m.dest = (u8)dest;
    m.sw = (u8)sw;
    m.scalar = 100;
    MIXER_SET_MUX(&m, mux);
    return m;
}

class MixerEdit : public testing::Test {
  protected:
    void SetUp() override
    {
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.mode = MODE_1;
        memset(&Model, 0, sizeof(Model));
        Model.mixer_mode = MIXER_ADVANCED;
        Model.type = MODELTYPE_PLANE;
        Model.num_channels = 8;
        // A zeroed limit has a max of 0, which would hold the channel preview at nothing; the
        // default max is 150.
        for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
            MIXER_SetDefaultLimit(&Model.limits[i]);
        // The page state lives outside Model, so raw inputs, links and the chosen template would
        // otherwise carry over from the test before.
        memset(mp, 0, sizeof(*mp));
    }
    // Puts lines into the model as a loaded file would.
    static void Lines(std::initializer_list<struct Mixer> lines)
    {
        // Fills from slot 0 and neither clears later slots nor checks the count, so call it once
        // per test on the Model that SetUp cleared. Templates are set separately.
        unsigned i = 0;
        for (const struct Mixer& m : lines)
            Model.mixers[i++] = m;
    }
    static int CountLines(unsigned dest)
    {
        int n = 0;
        // Source 0 marks a free slot. Free slots also have dest 0, so without the source test
        // CountLines(0) would count the unused rest of the store.
        for (unsigned i = 0; i < NUM_MIXERS; i++)
            n += MIXER_SRC(Model.mixers[i].src) && Model.mixers[i].dest == dest;
        return n;
    }
    // The callback takes the channel index itself in its data pointer, counted from 0. Wrapping
    // the result in a string makes the checks compare text, not addresses.
    static std::string Name(unsigned ch) { return MIXPAGE_ChanNameProtoCB(nullptr, (const void*)(intptr_t)ch); }
};

TEST_F(MixerEdit, LoadingExpoDrUnlinksRatesWhoseCurveDiffers)
{
    struct Mixer high = line(INP_AILERON, 0), mid = line(INP_AILERON, 0, INP_SWA1),
                 low = line(INP_AILERON, 0, INP_SWA2);
    high.curve.type = CURVE_EXPO;
    high.curve.points[0] = 30;
    // The middle rate gets the high rate's exact curve, while the low rate shares only the type
    // and keeps point 0 at 0 instead of 30.
    mid.curve = high.curve;
    low.curve.type = CURVE_EXPO;
    Lines({high, mid, low});
    Model.templates[0] = MIXERTEMPLATE_EXPO_DR;
    MIXPAGE_LoadChannel(0);
    EXPECT_EQ(3, mp->num_complex_mixers);
    // Bit 1 stands for the low rate, mixer[2]. Its curve alone differs, so 0xff becomes 0xfd.
    EXPECT_EQ(0xff & ~2, mp->link_curves);
    EXPECT_EQ(&mp->mixer[0], mp->cur_mixer);
}

TEST_F(MixerEdit, NoneTemplateStartsWithOneEmptyLine)
{
    // The channel's template is still NONE, so this model line must not show up in the working
    // copy.
    Lines({line(INP_AILERON, 2)});
    MIXPAGE_LoadChannel(2);
    EXPECT_EQ(1, mp->num_complex_mixers);
    EXPECT_EQ(0, mp->mixer[0].src);
    EXPECT_EQ(2, mp->mixer[0].dest);
    EXPECT_EQ(100, mp->mixer[0].scalar);
}

// Simple's sync takes line 0's switch and combining rule; the other lines stay.
TEST_F(MixerEdit, ComplexToSimpleAndBackKeepsLinesButLine0LosesSwitchAndMux)
{
    Lines({line(INP_AILERON, 0, INP_SWA0, MUX_ADD), line(INP_ELEVATOR, 0, 0, MUX_MULTIPLY)});
    Model.templates[0] = MIXERTEMPLATE_COMPLEX;
    MIXPAGE_LoadChannel(0);
    mp->cur_template = MIXERTEMPLATE_SIMPLE;
    MIXPAGE_Sync();
    // num_mixers is the number of lines the template uses. The second line stays in the array
    // beyond it, which is how the return to Complex finds it again.
    EXPECT_EQ(1, mp->num_mixers);
    EXPECT_EQ(0, mp->mixer[0].sw);
    EXPECT_EQ(MUX_REPLACE, MIXER_MUX(&mp->mixer[0]));
    mp->cur_template = MIXERTEMPLATE_COMPLEX;
    MIXPAGE_Sync();
    EXPECT_EQ(2, mp->num_mixers);
    EXPECT_EQ(INP_ELEVATOR, mp->mixer[1].src);
    EXPECT_EQ(MUX_MULTIPLY, MIXER_MUX(&mp->mixer[1]));

    mp->cur_template = MIXERTEMPLATE_SIMPLE;
    MIXPAGE_Sync();
    MIXPAGE_Save(mp);
    // Save replaces both model lines of the channel with the single line that Simple uses.
    EXPECT_EQ(1, CountLines(0));
    EXPECT_EQ(MIXERTEMPLATE_SIMPLE, Model.templates[0]);
}

TEST_F(MixerEdit, ExpoDrWithOnlyTheLowRateSavesHighAndLowRate)
{
    Lines({line(INP_RUDDER, 3)});
    Model.templates[3] = MIXERTEMPLATE_SIMPLE;
    MIXPAGE_LoadChannel(3);
    mp->cur_template = MIXERTEMPLATE_EXPO_DR;
    mp->mixer[0].offset = 20;
    // Only the low rate gets a switch. The middle rate has none, so Sync leaves it without a
    // source and it counts as absent.
    mp->mixer[2].sw = INP_SWB2;
    mp->mixer[2].scalar = 50;
    MIXPAGE_Sync();
    EXPECT_EQ(0, mp->mixer[1].src);
    EXPECT_EQ(INP_RUDDER, mp->mixer[2].src);
    EXPECT_EQ(0, mp->mixer[0].offset);
    // Linked by default: the low rate takes the high rate's curve.
    EXPECT_EQ(0, memcmp(&mp->mixer[0].curve, &mp->mixer[2].curve, sizeof(struct Curve)));
    MIXPAGE_Save(mp);
    ASSERT_EQ(2, CountLines(3));
    // Save skips the absent middle rate and packs the rest, so the low rate moves from working
    // slot 2 to model slot 1.
    EXPECT_EQ(0, Model.mixers[0].sw);
    EXPECT_EQ(INP_SWB2, Model.mixers[1].sw);
    EXPECT_EQ(50, Model.mixers[1].scalar);
}

TEST_F(MixerEdit, NoneTemplateSavesNoLines)
{
    Lines({line(INP_AILERON, 0), line(INP_ELEVATOR, 1)});
    Model.templates[0] = Model.templates[1] = MIXERTEMPLATE_SIMPLE;
    MIXPAGE_LoadChannel(0);
    mp->cur_template = MIXERTEMPLATE_NONE;
    MIXPAGE_Sync();
    MIXPAGE_Save(mp);
    EXPECT_EQ(0, CountLines(0));
    EXPECT_EQ(1, CountLines(1));
}

// A full line store refuses a Complex mix of ten lines: the channel keeps
// its template and its line, and the save reports the failure.
TEST_F(MixerEdit, SaveWithoutRoomKeepsTheChannelAndFails)
{
    // With a store of 104 lines this puts 25 on each of channels 1 to 4. Channel 0 then takes one
    // more, leaving 3 free. Its own line is given up on saving, so at most 4 lines fit: ten are
    // refused, and the four tried further down fill the store exactly.
    for (unsigned i = 0; i < NUM_MIXERS - 4; i++) {
        Model.mixers[i] = line(INP_AILERON, 1 + i % 4);
        Model.templates[1 + i % 4] = MIXERTEMPLATE_COMPLEX;
    }
    Model.mixers[NUM_MIXERS - 4] = line(INP_ELEVATOR, 0);
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    MIXPAGE_LoadChannel(0);
    mp->cur_template = MIXERTEMPLATE_COMPLEX;
    mp->num_complex_mixers = NUM_COMPLEX_MIXERS;
    for (unsigned i = 1; i < NUM_COMPLEX_MIXERS; i++)
        mp->mixer[i].src = INP_THROTTLE;
    MIXPAGE_Sync();
    std::string out = screen::Console([&] { EXPECT_EQ(0, MIXPAGE_Save(mp)); });
    EXPECT_NE(std::string::npos, out.find("free mixers")) << out;
    EXPECT_EQ(MIXERTEMPLATE_SIMPLE, Model.templates[0]);
    EXPECT_EQ(1, CountLines(0));
    // A refused save must not have removed lines of the other channels either.
    EXPECT_EQ(NUM_MIXERS - 4, CountLines(1) + CountLines(2) + CountLines(3) + CountLines(4));

    mp->num_complex_mixers = 4;
    MIXPAGE_Sync();
    EXPECT_EQ(1, MIXPAGE_Save(mp));
    EXPECT_EQ(MIXERTEMPLATE_COMPLEX, Model.templates[0]);
    EXPECT_EQ(4, CountLines(0));
}

TEST_F(MixerEdit, CurveValueScalesOffsetsInvertsAndClamps)
{
    struct Mixer m = line(INP_AILERON, 0);
    m.scalar = 50;
    m.offset = 10;
    // 10000 is full deflection: 50% of it is 5000, and an offset of 10 adds 1000.
    EXPECT_EQ(6000, MIXPAGE_CurveValue(&m, 10000));
    m.src |= SRC_INVERT;
    // Inversion acts on the input and not on the offset: -5000 + 1000.
    EXPECT_EQ(-4000, MIXPAGE_CurveValue(&m, 10000));
    m.scalar = 125;
    m.offset = 125;
    // The inverted input gives 12500 and the offset another 12500; the sum of 25000 is cut to
    // 12500.
    EXPECT_EQ(12500, MIXPAGE_CurveValue(&m, -10000));
}

// The preview applies the working lines instead of the channel's model lines.
TEST_F(MixerEdit, PreviewUsesTheWorkingLinesAndTheLimits)
{
    Lines({line(INP_AILERON, 0)});
    Model.templates[0] = MIXERTEMPLATE_COMPLEX;
    MIXPAGE_LoadChannel(0);
    mp->raw[INP_AILERON] = 4000;
    mp->raw[INP_ELEVATOR] = 3000;
    mp->mixer[0].scalar = 50;
    mp->mixer[1] = line(INP_ELEVATOR, 0, 0, MUX_ADD);
    mp->num_complex_mixers = 2;
    MIXPAGE_Sync();
    // 50% of 4000 plus all of 3000. The model's own line still has rate 100 and would give 4000.
    EXPECT_EQ(5000, MIXPAGE_ChannelPreview());
    Model.limits[0].flags |= CH_REVERSE;
    EXPECT_EQ(-5000, MIXPAGE_ChannelPreview());
    Model.limits[0].flags = 0;
    Model.limits[0].max = 40;
    // A max of 40 caps the 5000 at 4000. Limits are read from Model on each call, so no Sync is
    // needed after changing them.
    EXPECT_EQ(4000, MIXPAGE_ChannelPreview());
}

TEST_F(MixerEdit, ReorderingChannelsMovesLinesLimitsAndTemplatesNotSources)
{
    Lines({line(INP_AILERON, 0), line(SRC_FIRST_OUTPUT, 1), line(INP_THROTTLE, 1, INP_SWA0, MUX_ADD)});
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    Model.templates[1] = MIXERTEMPLATE_COMPLEX;
    Model.limits[0].subtrim = 25;
    Model.limits[1].flags = CH_REVERSE;
    u8 list[NUM_CHANNELS];
    // Entry i names the old channel that moves to position i, counted from 1, so this list changes
    // nothing until two entries are swapped.
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        list[i] = (u8)(i + 1);
    list[0] = 2;
    list[1] = 1;
    MIXPAGE_ReorderChannels(list);
    EXPECT_EQ(2, CountLines(0));
    EXPECT_EQ(1, CountLines(1));
    // The line moved with its channel but still reads the first output, which now holds a
    // different channel. The store is also regrouped by new channel, so the moved pair comes
    // first.
    EXPECT_EQ(SRC_FIRST_OUTPUT, Model.mixers[0].src);
    EXPECT_EQ(INP_THROTTLE, Model.mixers[1].src);
    EXPECT_EQ(INP_AILERON, Model.mixers[2].src);
    EXPECT_EQ(MIXERTEMPLATE_COMPLEX, Model.templates[0]);
    EXPECT_EQ(MIXERTEMPLATE_SIMPLE, Model.templates[1]);
    EXPECT_EQ(CH_REVERSE, Model.limits[0].flags);
    EXPECT_EQ(25, Model.limits[1].subtrim);
}

TEST_F(MixerEdit, AVirtualChannelMovedToAnOutputGivesItDefaultLimits)
{
    Lines({line(INP_AILERON, NUM_OUT_CHANNELS)});
    Model.templates[NUM_OUT_CHANNELS] = MIXERTEMPLATE_SIMPLE;
    Model.limits[0].max = 90;
    u8 list[NUM_CHANNELS];
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        list[i] = (u8)(i + 1);
    // The 1-based number of the first virtual channel. Virtual channels have no entry in
    // Model.limits, so there is nothing to bring along, and the output must not keep the old max
    // of 90.
    list[0] = NUM_OUT_CHANNELS + 1;
    list[NUM_OUT_CHANNELS] = 1;
    MIXPAGE_ReorderChannels(list);
    EXPECT_EQ(1, CountLines(0));
    EXPECT_EQ(150, Model.limits[0].max);
    EXPECT_EQ(MIXERTEMPLATE_SIMPLE, Model.templates[0]);
}

// Copying a channel of ten lines to every position asks for 260 lines: the
// model keeps the first 104 and the console says the rest were dropped.
TEST_F(MixerEdit, ChannelCopiesBeyondTheLineStoreAreDroppedAndReported)
{
    for (unsigned i = 0; i < NUM_COMPLEX_MIXERS; i++)
        Model.mixers[i] = line(INP_AILERON + i % 4, 0);
    Model.templates[0] = MIXERTEMPLATE_COMPLEX;
    u8 list[NUM_CHANNELS];
    memset(list, 1, sizeof(list));
    std::string out = screen::Console([&] { MIXPAGE_ReorderChannels(list); });
    // 26 channels of 10 lines ask for 260, and 260 - 104 = 156.
    EXPECT_NE(std::string::npos, out.find("156 mixer lines did not fit")) << out;
    int total = 0;
    for (unsigned ch = 0; ch < NUM_CHANNELS; ch++)
        total += CountLines(ch);
    EXPECT_EQ(NUM_MIXERS, total);
    EXPECT_EQ(NUM_COMPLEX_MIXERS, CountLines(0));
    // Templates are copied even to channels whose lines were dropped.
    EXPECT_EQ(MIXERTEMPLATE_COMPLEX, Model.templates[NUM_CHANNELS - 1]);
}

TEST_F(MixerEdit, ReorderingLinesKeepsTheCurrentLineAndAddsNewOnes)
{
    Lines({line(INP_AILERON, 5), line(INP_ELEVATOR, 5), line(INP_THROTTLE, 5)});
    Model.templates[5] = MIXERTEMPLATE_COMPLEX;
    MIXPAGE_LoadChannel(5);
    mp->cur_mixer = &mp->mixer[2];
    const u8 list[NUM_COMPLEX_MIXERS] = {3, REORDER_NEW, 1, REORDER_EMPTY};
    MIXPAGE_ReorderLines(list, NUM_COMPLEX_MIXERS);
    EXPECT_EQ(3, mp->num_complex_mixers);
    EXPECT_EQ(INP_THROTTLE, mp->mixer[0].src);
    EXPECT_EQ(1, mp->mixer[1].src);
    EXPECT_EQ(5, mp->mixer[1].dest);
    EXPECT_EQ(INP_AILERON, mp->mixer[2].src);
    EXPECT_EQ(0, mp->mixer[3].src);
    // cur_mixer follows its line from slot 2 to slot 0.
    EXPECT_EQ(&mp->mixer[0], mp->cur_mixer);

    // A current line that was dropped leaves the last line current.
    const u8 drop[NUM_COMPLEX_MIXERS] = {1, 3, REORDER_EMPTY};
    // This is the line just added, which drop leaves out. Slot 1 then holds the former third line,
    // the last one left.
    mp->cur_mixer = &mp->mixer[1];
    MIXPAGE_ReorderLines(drop, NUM_COMPLEX_MIXERS);
    EXPECT_EQ(2, mp->num_complex_mixers);
    EXPECT_EQ(&mp->mixer[1], mp->cur_mixer);
}

TEST_F(MixerEdit, ChannelNamesFollowTheProtocolOrderReverseAndSwash)
{
    Model.protocol = PROTOCOL_DSMX;
    EXPECT_EQ("1-THR", Name(0));
    Model.limits[2].flags = CH_REVERSE;
    EXPECT_EQ("!3-ELE", Name(2));
    EXPECT_EQ("Ch6", Name(5));
    Model.limits[5].flags = CH_REVERSE;
    EXPECT_EQ("!Ch6", Name(5));
    Model.num_channels = 4;
    EXPECT_EQ("Ch6", Name(5));
    // Without HOLD and FMOD the fifth channel is an ordinary one.
    Transmitter.ignore_src = 0xfu << INP_HOLD0;
    EXPECT_EQ("Ch5", Name(4));
    Model.protocol = PROTOCOL_PPM;
    EXPECT_EQ("Ch1", Name(0));
    EXPECT_EQ("Virt1", Name(NUM_OUT_CHANNELS));
    Model.type = MODELTYPE_HELI;
    // The cyclic template on an output is what renames the first three virtual channels; the
    // fourth keeps its plain name.
    Model.templates[1] = MIXERTEMPLATE_CYC1;
    EXPECT_EQ("CYC-AIL", Name(NUM_OUT_CHANNELS));
    EXPECT_EQ("CYC-COL", Name(NUM_OUT_CHANNELS + 2));
    EXPECT_EQ("Virt4", Name(NUM_OUT_CHANNELS + 3));
}

}  // namespace
