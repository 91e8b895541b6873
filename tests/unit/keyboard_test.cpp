// The on-screen keyboard: focus movement with wrapping, typing into the
// caller's buffer within its length (UTF-8 text included), capitals, layouts,
// deleting, the numeric limit, DONE and EXIT.
#include "gui_util.h"

namespace {

int calls;
guiObject_t* called_with;

void done(guiObject_t* obj, void*)
{
    calls++;
    called_with = obj;
}

class Keyboard : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        calls = 0;
        called_with = nullptr;
        result = -5;
        memset(buffer, '#', sizeof(buffer));
    }
    void Open(enum KeyboardType type, const char* start, int max)
    {
        strcpy(buffer, start);
        GUI_CreateKeyboard(&kb, type, buffer, max, done, &result);
        GUI_RefreshScreen();
    }
    void Times(int button, int n)
    {
        for (int i = 0; i < n; i++)
            Press(button);
    }
    guiKeyboard_t kb;
    char buffer[16];
    int result;
};

}  // namespace

TEST_F(Keyboard, FocusWrapsAlongRowsAndColumns)
{
    Open(KEYBOARD_ALPHA, "", 10);
    EXPECT_EQ('Q', kb.lastchar);
    Press(BUT_LEFT);
    EXPECT_EQ('P', kb.lastchar);
    Press(BUT_RIGHT);
    EXPECT_EQ('Q', kb.lastchar);
    Times(BUT_RIGHT, 8);
    EXPECT_EQ('O', kb.lastchar);
    Press(BUT_DOWN);
    EXPECT_EQ('L', kb.lastchar);  // row 1 is shorter: its last key
    Press(BUT_DOWN);
    EXPECT_EQ(8, kb.lastchar);  // DEL, column 8 of row 2
    Press(BUT_DOWN);
    EXPECT_EQ(6, kb.lastchar);  // DONE
    Press(BUT_DOWN);
    EXPECT_EQ('O', kb.lastchar);  // wrapped to the first row
    Press(BUT_UP);
    EXPECT_EQ(3, kb.last_row);
    EXPECT_EQ(6, kb.lastchar);
    EXPECT_EQ(0, calls);
}

TEST_F(Keyboard, TypesANameWithAccentsWithinTheLength)
{
    Open(KEYBOARD_ALPHA, "Zo\xc3\xab", 6);
    Press(BUT_ENTER);  // q
    Press(BUT_ENTER);
    EXPECT_STREQ("Zo\xc3\xabqq", buffer);
    Press(BUT_ENTER);  // the buffer is full: refused
    EXPECT_STREQ("Zo\xc3\xabqq", buffer);
    // To DEL: two rows down, then left from CAP around to DEL.
    Times(BUT_DOWN, 2);
    Press(BUT_LEFT);
    ASSERT_EQ(8, kb.lastchar);
    Times(BUT_ENTER, 3);
    EXPECT_STREQ("Zo", buffer);  // the accented letter went whole
    Press(BUT_RIGHT);            // around to CAP
    Press(BUT_ENTER);
    EXPECT_EQ(1, kb.flags & 1);
    Times(BUT_UP, 2);  // row 0, remembered column 0
    Press(BUT_ENTER);
    EXPECT_STREQ("ZoQ", buffer);
    Times(BUT_DOWN, 3);  // row 3 at column 0: the symbols key
    Press(BUT_ENTER);
    EXPECT_EQ(KEYBOARD_SPECIAL, kb.type);
    Times(BUT_UP, 3);
    Press(BUT_ENTER);  // '1'
    EXPECT_STREQ("ZoQ1", buffer);
    Press(BUT_UP);  // row 3
    Press(BUT_RIGHT);
    Press(BUT_RIGHT);
    Press(BUT_ENTER);  // DONE
    EXPECT_EQ(1, calls);
    EXPECT_EQ(&kb.header, called_with);
    EXPECT_EQ(1, result);
    EXPECT_EQ('#', buffer[sizeof(buffer) - 1]);
}

TEST_F(Keyboard, ExitReportsCancelAndLeavesTheTextAlone)
{
    Open(KEYBOARD_ALPHA, "Heli", 10);
    Press(BUT_EXIT);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0, result);
    EXPECT_STREQ("Heli", buffer);
    // Once called back, the keyboard takes no more buttons.
    Press(BUT_ENTER);
    EXPECT_STREQ("Heli", buffer);
    EXPECT_EQ(1, calls);
}

TEST_F(Keyboard, NumbersStayWithinTheMaximum)
{
    Open(KEYBOARD_NUM, "", 255);
    Press(BUT_RIGHT);
    Press(BUT_ENTER);  // 2
    Press(BUT_DOWN);
    Times(BUT_ENTER, 2);  // 5 5
    EXPECT_STREQ("255", buffer);
    Times(BUT_DOWN, 2);
    Press(BUT_LEFT);  // 0
    ASSERT_EQ('0', kb.lastchar);
    Press(BUT_ENTER);
    EXPECT_STREQ("255", buffer);
    strcpy(buffer, "0");
    Press(BUT_ENTER);
    EXPECT_STREQ("0", buffer);  // leading zeros vanish
}

TEST_F(Keyboard, LongPressOfDeleteClearsAndTypingNeverOverruns)
{
    Open(KEYBOARD_ALPHA, "", 4);
    Hold(BUT_ENTER, 1500);  // a held character key repeats
    EXPECT_STREQ("qqqq", buffer);
    EXPECT_EQ('#', buffer[5]);
    Times(BUT_DOWN, 2);
    Press(BUT_LEFT);
    Hold(BUT_ENTER, 600);
    EXPECT_STREQ("", buffer);
    Press(BUT_ENTER);  // deleting from an empty text does nothing
    EXPECT_STREQ("", buffer);
}

TEST_F(Keyboard, TakesTheWholeScreen)
{
    guiLabel_t behind;
    GUI_RemoveAllObjects();
    GUI_CreateLabelBox(&behind, 0, 30, 128, 9, &LABEL_FONT, nullptr, nullptr, "behind");
    GUI_DrawScreen();
    Open(KEYBOARD_ALPHA, "abc", 10);
    EXPECT_EQ(&kb.header, GUI_IsModal());
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
    // The text field's frame, and the focused first key filled.
    EXPECT_EQ(".." + std::string(124, '#') + "..\n", screen::Area(0, 1, LCD_WIDTH, 1));
    EXPECT_EQ("##########\n", screen::Area(LCD_WIDTH / 2 - 55, 16, 10, 1));
}
