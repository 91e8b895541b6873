// The limits editor's value rules: the negative scale that follows the
// positive one, sub-trim in tenths, the safety value tied to its switch,
// fail-safe enabling, and Revert.
#include <string>

#include "page_util.h"
#include "pages/128x64x1/advanced/mixer_page.h"

namespace {

// Drives the limits page through its rows and compares the text they show with the values stored
// in Model. SetUp gives the outputs default limits and opens the editor for channel index 2; Step
// then calls a row's value callback the way a key would. Edits reach Model at once, with no save
// step. The enumerators are the row numbers handed to the scroll list, so they have to keep the
// page's row order.
enum { REVERSE, FAILSAFE, SAFETY, SAFEVAL, MINLIMIT, MAXLIMIT, SCALENEG, SCALEPOS, SUBTRIM, SPEED };

class Limits : public PageTest {
  protected:
    // Points at the same entry the page is opened on below; both indexes must change together.
    struct Limit* limit = &Model.limits[2];

    void SetUp() override
    {
        PageTest::SetUp();
        for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
            MIXER_SetDefaultLimit(&Model.limits[i]);
        Model.num_channels = 8;
        Start();
        PAGE_PushByID(PAGEID_MIXER, 0);
        PAGE_PushByID(PAGEID_EDITLIMIT, 2);
        GUI_RefreshScreen();
    }
    static guiTextSelect_t* Row(int row)
    {
        return (guiTextSelect_t*)GUI_ShowScrollableRowCol(&gui_objs.u.advlimit.scrollable, row, 0);
    }
    // Steps a row's value by dir (±1 short, ±2 long) and returns what it shows.
    static std::string Step(int row, int dir)
    {
        guiTextSelect_t* sel = Row(row);
        return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data);
    }
    // A step of 0 changes nothing and just returns the text.
    static std::string Shown(int row) { return Step(row, 0); }
};

TEST_F(Limits, NegativeScaleFollowsThePositiveOneUntilSetApart)
{
    EXPECT_EQ("100", Shown(SCALENEG));
    EXPECT_EQ("99", Step(SCALENEG, -1));
    // A stored 0 means the same as the positive scale, so a real value is kept only while the two
    // differ.
    EXPECT_EQ(99, limit->servoscale_neg);
    // Back to the positive scale's value: stored as "the same" again.
    EXPECT_EQ("100", Step(SCALENEG, 1));
    EXPECT_EQ(0, limit->servoscale_neg);
    EXPECT_EQ("105", Step(SCALEPOS, 2));
    EXPECT_EQ("105", Shown(SCALENEG));
    EXPECT_EQ(0, limit->servoscale_neg);
    limit->servoscale = 1;
    // 1 is the lowest positive scale; a further step down is ignored.
    EXPECT_EQ("1", Step(SCALEPOS, -1));
}

TEST_F(Limits, SubtrimShowsTenthsWithItsSign)
{
    struct {
        s16 value;
        // -5 is the case where dividing by 10 gives 0 and loses the sign, so the minus has to be
        // written separately.
        const char* shown;
    } cases[] = {{-5, "-0.5"}, {-125, "-12.5"}, {0, "0.0"}, {37, "3.7"}, {500, "50.0"}};
    for (const auto& c : cases) {
        limit->subtrim = c.value;
        EXPECT_EQ(c.shown, Shown(SUBTRIM)) << c.value;
    }
    limit->subtrim = 498;
    EXPECT_EQ("50.0", Step(SUBTRIM, 2));
    limit->subtrim = -500;
    EXPECT_EQ("-50.0", Step(SUBTRIM, -1));
}

TEST_F(Limits, SafetyValueIsOnlyEditableWithASafetySwitch)
{
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)Row(SAFEVAL)));
    // With no safety switch chosen the step is ignored.
    EXPECT_EQ("0", Step(SAFEVAL, 1));
    EXPECT_EQ(0, limit->safetyval);
    Step(SAFETY, 1);
    EXPECT_NE(0, limit->safetysw);
    EXPECT_TRUE(GUI_IsTextSelectEnabled((guiObject_t*)Row(SAFEVAL)));
    EXPECT_EQ("-5", Step(SAFEVAL, -2));
    // Clearing the switch disables the value and sets it back to 0.
    Step(SAFETY, -1);
    EXPECT_EQ(0, limit->safetysw);
    EXPECT_EQ(0, limit->safetyval);
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)Row(SAFEVAL)));
}

TEST_F(Limits, FailsafeIsOffUntilEnterEnablesIt)
{
    EXPECT_EQ("Off", Step(FAILSAFE, 1));
    EXPECT_EQ(0, limit->failsafe);
    guiTextSelect_t* sel = Row(FAILSAFE);
    // ENTER goes to the selected row, so the row needs the focus first.
    GUI_SetSelected((guiObject_t*)sel);
    Press(BUT_ENTER);
    EXPECT_TRUE(limit->flags & CH_FAILSAFE_EN);
    EXPECT_EQ("1", Step(FAILSAFE, 1));
    EXPECT_EQ(1, limit->failsafe);
}

TEST_F(Limits, LimitsStepWithinTheirRangesAndRevertRestoresAll)
{
    EXPECT_EQ("-150", Shown(MINLIMIT));
    EXPECT_EQ("-155", Step(MINLIMIT, -2));
    // The lower limit is stored as a positive amount, so stepping down raises it from 150 to 155.
    EXPECT_EQ(155, limit->min);
    limit->max = 250;
    EXPECT_EQ("250", Step(MAXLIMIT, 1));
    EXPECT_EQ("Reversed", Step(REVERSE, 1));
    EXPECT_EQ("5", Step(SPEED, 2));
    GUI_SetSelected((guiObject_t*)&gui_objs.u.advlimit.revert);
    Press(BUT_ENTER);
    // By now min is 155, max 250, speed 5 and the channel reversed; one press undoes all four.
    EXPECT_EQ(150, limit->min);
    EXPECT_EQ(150, limit->max);
    EXPECT_EQ(0, limit->flags);
    EXPECT_EQ(0, limit->speed);
}

}  // namespace
