// Value selectors: the stepping rule, short and long presses of LEFT and
// RIGHT within the limits, the press of ENTER, and what disabling changes.
#include "gui_util.h"

namespace {

// The callbacks get a null data pointer, so they share their state with the tests through these
// globals. SetUp zeroes value and selects before each test.
int value;
int selects;
// Outlives step_value, which returns a pointer to it; each call overwrites the previous text.
char shown[16];

const char* step_value(guiObject_t*, int dir, void*)
{
    // A dir of ±1 moves by 1 and ±2 by 10, held within -100..100; 0 leaves the value as it is and
    // only yields its text.
    value = GUI_TextSelectHelper(value, -100, 100, dir, 1, 10, nullptr);
    snprintf(shown, sizeof(shown), "%d", value);
    return shown;
}

void on_select(guiObject_t*, void*)
{
    selects++;
}

class TextSelect : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        value = 0;
        selects = 0;
        GUI_CreateTextSelectPlate(&select, 20, 10, 80, 10, &TEXTSEL_FONT, on_select, step_value, nullptr);
        GUI_SetSelected(&select.header);
    }
    guiTextSelect_t select;
};

}  // namespace

// The step is added first, then rounded down to a multiple of the short step, then clamped: 3304 +
// 10 = 3314 gives 3310, and 11900 + 500 = 12400 gives 12000. The changed flag stays 0 when a limit
// blocks the step.
TEST(TextSelectHelper, StepsClampsAndRounds)
{
    struct {
        s32 value, min, max;
        s8 dir;
        u32 shortstep, longstep;
        s32 want;
        u8 changed;
    } cases[] = {
        {3300, 3300, 12000, -1, 10, 500, 3300, 0},
        {3300, 3300, 12000, 2, 10, 500, 3800, 1},
        {11900, 3300, 12000, 2, 10, 500, 12000, 1},
        {3304, 3300, 12000, 1, 10, 500, 3310, 1},
        {0, -100, 100, -1, 1, 10, -1, 1},
        {-95, -100, 100, -2, 1, 10, -100, 1},
        {100, -100, 100, 1, 1, 10, 100, 0},
        {5, 0, 10, 0, 1, 5, 5, 0},
        {7, 0, 9, 2, 5, 5, 9, 1},
    };
    for (const auto& c : cases) {
        // 9 is neither expected result, so a flag left unwritten fails the check.
        u8 changed = 9;
        EXPECT_EQ(c.want, GUI_TextSelectHelper(c.value, c.min, c.max, c.dir, c.shortstep, c.longstep, &changed))
            << c.value << " dir " << (int)c.dir;
        EXPECT_EQ(c.changed, changed) << c.value << " dir " << (int)c.dir;
    }
}

TEST_F(TextSelect, ShortPressStepsOnceOnRelease)
{
    // The buttons are set by hand to look at the value between press and release.
    gui.buttons = CHAN_ButtonMask(BUT_RIGHT);
    Run(20);
    EXPECT_EQ(0, value);
    gui.buttons = 0;
    Run(20);
    EXPECT_EQ(1, value);
    Press(BUT_LEFT);
    Press(BUT_LEFT);
    EXPECT_EQ(-1, value);
}

TEST_F(TextSelect, HeldButtonStepsByTheLongStepWithinTheLimits)
{
    Hold(BUT_RIGHT, 720);  // long presses at about 510, 610 and 710 ms
    EXPECT_EQ(30, value);
    // The first long step already reaches the limit (95 + 10 = 105, cut to 100); the later ones
    // must leave it there.
    value = 95;
    Hold(BUT_RIGHT, 720);
    EXPECT_EQ(100, value);
    value = -80;
    Hold(BUT_LEFT, 720);
    EXPECT_EQ(-100, value);
    Press(BUT_LEFT);
    EXPECT_EQ(-100, value);
}

TEST_F(TextSelect, EnterPressesOnlyWhenAllowed)
{
    Press(BUT_ENTER);
    EXPECT_EQ(1, selects);
    GUI_TextSelectEnablePress(&select, 0);
    // The style is read without a redraw in between, so the enabling call itself has to update it.
    EXPECT_EQ(LABEL_NO_BOX, select.desc.style);
    Press(BUT_ENTER);
    EXPECT_EQ(1, selects);
    GUI_TextSelectEnablePress(&select, 1);
    EXPECT_EQ(LABEL_BOX, select.desc.style);
    GUI_TextSelectEnable(&select, 0);
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&select.header));
    Press(BUT_RIGHT);
    Press(BUT_LEFT);
    EXPECT_EQ(0, value);
    // With value changes off, the arrow zones press the selector too.
    EXPECT_EQ(3, selects);
}

TEST_F(TextSelect, BoxFollowsWhatIsAllowed)
{
    GUI_TextSelectEnable(&select, 0);
    GUI_DrawScreen();
    EXPECT_EQ(LABEL_BOX, select.desc.style);  // press only: the box stays
    GUI_TextSelectEnablePress(&select, 0);
    GUI_SetSelected(nullptr);
    // The same struct is created again below, so it is deselected and taken off the screen first.
    GUI_RemoveAllObjects();
    GUI_CreateTextSelectPlate(&select, 20, 10, 80, 10, &TEXTSEL_FONT, nullptr, step_value, nullptr);
    GUI_TextSelectEnable(&select, 0);
    GUI_DrawScreen();
    EXPECT_EQ(LABEL_NO_BOX, select.desc.style);  // neither: plain text
    // No arrows are drawn when values cannot change.
    EXPECT_EQ("...\n", screen::Area(20, 15, 3, 1));
    GUI_TextSelectEnable(&select, 1);
    GUI_RefreshScreen();
    // This row halfway down the plate crosses the left arrow, whose first pixel is back.
    EXPECT_EQ("#..\n", screen::Area(20, 15, 3, 1));
}
