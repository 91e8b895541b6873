// Buttons: size, enabling, and the callback on release; a long press is left
// to others.
#include "gui_util.h"

namespace {

// Lives at namespace scope because the button's callback captures nothing. SetUp sets it to zero,
// so each test counts from there.
int clicks;

class ButtonWidget : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        clicks = 0;
        GUI_CreateButton(&button, 10, 10, BUTTON_ZENTOR, nullptr, [](guiObject_t*, const void*) { clicks++; },
                         "Go");
    }
    guiButton_t button;
};

}  // namespace

TEST_F(ButtonWidget, IsADrawnBoxThatClicksOnRelease)
{
    EXPECT_EQ(37, button.header.box.width);
    EXPECT_EQ(15, button.header.box.height);
    EXPECT_EQ(37, GUI_ButtonWidth(BUTTON_ZENTOR));
    EXPECT_TRUE(button.header.flags & OBJFLAG_TRANSPARENT);
    // The button must be selected before Enter can reach it. Holding Enter for 20 ms leaves the
    // count at 0, and the release adds the click.
    Press(BUT_DOWN);
    EXPECT_EQ(&button.header, GUI_GetSelected());
    gui.buttons = CHAN_ButtonMask(BUT_ENTER);
    Run(20);
    EXPECT_EQ(0, clicks);
    gui.buttons = 0;
    Run(20);
    EXPECT_EQ(1, clicks);
    EXPECT_FALSE(button.flags & FLAG_LONGPRESS);
    // The count is cumulative: the 700 ms hold adds one click to the earlier one and leaves
    // FLAG_LONGPRESS set.
    Hold(BUT_ENTER, 700);
    EXPECT_TRUE(button.flags & FLAG_LONGPRESS);
    EXPECT_EQ(2, clicks);
}

TEST_F(ButtonWidget, DisabledButtonHasNoFrame)
{
    GUI_DrawScreen();
    EXPECT_EQ("..####\n", screen::Area(10, 10, 6, 1));
    GUI_ButtonEnable(&button.header, 0);
    EXPECT_FALSE(GUI_IsButtonEnabled(&button.header));
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&button.header));
    GUI_RefreshScreen();
    EXPECT_EQ("......\n", screen::Area(10, 10, 6, 1));
    // Selection brings the frame back even though the button is still disabled.
    GUI_SetSelected(&button.header);
    GUI_RefreshScreen();
    EXPECT_EQ("..####\n", screen::Area(10, 10, 6, 1));
}
