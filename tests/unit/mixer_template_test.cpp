// The template editor's rules on the screen: linking a rate curve, the
// source that a fixed curve switches off, the "Mixers" count, the Trim
// button, and Save versus EXIT.
#include <string>

#include "page_util.h"
#include "pages/128x64x1/advanced/mixer_page.h"

namespace {

// The editor works on the lines held here. Model.mixers changes only on saving, so the tests look
// at both to tell an edit from a save.
struct mixer_page* const mp = &pagemem.u.mixer_page;

class Template : public PageTest {
  protected:
    struct advmixcfg_obj* o = &gui_objs.u.advmixcfg;

    void SetUp() override
    {
        PageTest::SetUp();
        Model.num_channels = 4;
        for (unsigned i = 0; i < NUM_MIXERS; i++)
            Model.mixers[i].scalar = 100;
        Start();
        // The mixer list lies under the editor, and EXIT returns to it.
        PAGE_PushByID(PAGEID_MIXER, 0);
    }
    // The channel's lines are loaded before the page is pushed, since the page shows what is
    // already in mp. The refresh draws it, so that its rows can be looked up.
    void Open(unsigned ch)
    {
        MIXPAGE_LoadChannel(ch);
        PAGE_PushByID(PAGEID_MIXTEMPL, 0);
        GUI_RefreshScreen();
    }
    // The value selector of a view row, scrolled into view.
    guiTextSelect_t* Value(int row)
    {
        GUI_ShowScrollableRowCol(&o->scrollable, row, 0);
        return MIXPAGE_FindValue(row);
    }
    // Calls the selector's callback directly: dir 0 reads the text without a change, 1 and -1 step
    // the value. It works on a disabled selector too, which the tests use.
    static std::string Step(guiTextSelect_t* sel, int dir) { return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data); }
};

TEST_F(Template, LinkingTheMidRateCopiesTheHighRateCurve)
{
    Model.mixers[0].src = INP_AILERON;
    Model.mixers[0].curve.type = CURVE_EXPO;
    Model.mixers[0].curve.points[0] = Model.mixers[0].curve.points[1] = 40;
    Model.mixers[1] = Model.mixers[0];
    Model.mixers[1].sw = INP_FMOD1;
    Model.mixers[1].curve.points[0] = Model.mixers[1].curve.points[1] = 10;
    Model.templates[0] = MIXERTEMPLATE_EXPO_DR;
    Open(0);
    // Bit 0 is clear because the mid rate has a curve of its own, 10 against 40. ENTER on the
    // row's label sets it, giving 0xff.
    EXPECT_EQ(0xfe, mp->link_curves);
    guiTextSelect_t* mid = Value(4);
    ASSERT_NE(nullptr, mid);
    EXPECT_TRUE(GUI_IsTextSelectEnabled((guiObject_t*)mid));
    EXPECT_EQ("EXPO 10", Step(mid, 0));
    guiObject_t* link = MIXPAGE_FindLabel(4);
    GUI_SetSelected(link);
    Press(BUT_ENTER);
    EXPECT_EQ(0xff, mp->link_curves);
    EXPECT_EQ(40, mp->mixer[1].curve.points[0]);
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)mid));
    EXPECT_EQ("Linked", Step(mid, 0));
    // The low rate has no switch: its widgets stay off.
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)Value(8)));
    // A long ENTER saves: the linked curve reaches the model while the page stays open.
    Hold(BUT_ENTER, 700);
    EXPECT_EQ(40, Model.mixers[1].curve.points[0]);
    EXPECT_EQ(PAGEID_MIXTEMPL, PAGE_GetID());
}

TEST_F(Template, FixedCurveTurnsTheSourceOff)
{
    Model.mixers[0].src = INP_RUDDER;
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    Open(0);
    guiTextSelect_t* src = Value(0);
    EXPECT_EQ("RUD", Step(src, 0));
    Step(Value(1), -1);   // 1-to-1 is the lowest type; fixed is next
    Step(Value(1), 1);
    EXPECT_EQ(CURVE_FIXED, CURVE_TYPE(&mp->mixer[0].curve));
    src = Value(0);
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)src));
    // With a fixed curve the selector shows None and ignores the step. The line keeps its source
    // underneath, as the next check shows.
    EXPECT_EQ("None", Step(src, 1));
    EXPECT_EQ(INP_RUDDER, mp->mixer[0].src);
}

TEST_F(Template, MixersCountGivesNewLinesSourceOneAndKeepsTheEditedLine)
{
    Model.mixers[0].src = INP_THROTTLE;
    Model.mixers[1].src = INP_ELEVATOR;
    Model.templates[2] = MIXERTEMPLATE_COMPLEX;
    Model.mixers[0].dest = Model.mixers[1].dest = 2;
    Open(2);
    guiTextSelect_t* mixers = Value(0);
    EXPECT_EQ("2", Step(mixers, 0));
    // The added line has to get a source at once, because a line with source 0 counts as free.
    EXPECT_EQ("3", Step(mixers, 1));
    EXPECT_EQ(1, mp->mixer[2].src);
    EXPECT_EQ(3, mp->num_mixers);
    // Editing line 3: the count cannot drop below it.
    Step(Value(1), 1);
    EXPECT_EQ("3", Step(Value(1), 1));
    // Gives the page one tick to move cur_mixer to the newly selected line before it is checked.
    Tick(1);
    EXPECT_EQ(&mp->mixer[2], mp->cur_mixer);
    EXPECT_EQ("3", Step(Value(0), -1));
    // EXIT keeps the model as it was.
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MIXER, PAGE_GetID());
    EXPECT_EQ(0, MIXER_SRC(Model.mixers[2].src));
}

TEST_F(Template, TrimButtonOnlyForASourceWithATrim)
{
    Model.trims[0].src = INP_AILERON;
    Model.mixers[0].src = INP_AUX4;
    Model.templates[0] = MIXERTEMPLATE_COMPLEX;
    Open(0);
    GUI_ShowScrollableRowCol(&o->scrollable, 8, 0);
    guiObject_t* trim = MIXPAGE_FindLabel(8);
    ASSERT_NE(nullptr, trim);
    EXPECT_TRUE(trim->flags & OBJFLAG_HIDDEN);
    // Writing the source directly bypasses the selector's callback, so the button's update has to
    // be called by hand.
    mp->mixer[0].src = INP_AILERON;
    MIXPAGE_ComplexUpdateTrim();
    EXPECT_FALSE(trim->flags & OBJFLAG_HIDDEN);
}

}  // namespace
