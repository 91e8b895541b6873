// The "Debuglog" page: numbered rows of the console's newest lines, newest
// first, empty rows where the ring holds no line, and a redraw once something
// was printed.
#include <string>

#include "debuglog.h"
#include "page_util.h"

namespace {

class DebuglogPage : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        Start();
        // One line as long as the ring pushes out everything printed before.
        Print(std::string(DEBUGLOG_SIZE, 'x') + "\n");
    }
    static void Print(const std::string& s)
    {
        for (char c : s)
            DEBUGLOG_Putc(c);
    }
    static void Open()
    {
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_DEBUGLOG, 0);
        GUI_RefreshScreen();
    }
    static std::string Row(int relrow)
    {
        guiLabel_t* l = &gui_objs.u.debuglog.line[relrow];
        if (!(l->header.flags & OBJFLAG_USED) || (l->header.flags & OBJFLAG_HIDDEN))
            return "<none>";
        return l->strCallback(&l->header, l->cb_data);
    }
};

TEST_F(DebuglogPage, RowsShowTheNewestLinesFirst)
{
    Print("first\nsecond\nabc\n");
    Open();
    EXPECT_EQ("0:abc", Row(0));
    EXPECT_EQ("1:second", Row(1));
    EXPECT_EQ("2:first", Row(2));
    // The long line was dropped to make room, so nothing older is left.
    EXPECT_EQ("", Row(3));
}

TEST_F(DebuglogPage, ALineWithoutItsEndIsShownAsFarAsPrinted)
{
    Print("done\nhalf");
    Open();
    EXPECT_EQ("0:half", Row(0));
    EXPECT_EQ("1:done", Row(1));
}

TEST_F(DebuglogPage, PrintingWhileOpenMovesTheRowsDown)
{
    Print("old\n");
    Open();
    Print("new\n");
    Tick();
    EXPECT_EQ("0:new", Row(0));
    EXPECT_EQ("1:old", Row(1));
    // What is shown is what the ring held at the last look.
    screen::ExpectScreen("debuglog-new");
}

// A line as long as the whole ring is one row, cut to the row's width.
TEST_F(DebuglogPage, ALongLineIsOneRowEndingInDots)
{
    Print(std::string(DEBUGLOG_SIZE - 1, 'y'));
    Open();
    std::string row = Row(0);
    EXPECT_EQ(0u, row.rfind("0:yyy", 0));
    EXPECT_EQ("..", row.substr(row.size() - 2));
    EXPECT_EQ("", Row(1));
    screen::ExpectScreen("debuglog-long");
}

}  // namespace
