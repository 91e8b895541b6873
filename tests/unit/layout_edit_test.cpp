// The layout editor: numbered frames, picking an element up with ENTER,
// moving it by one or ten pixels within the display, and putting it down.
#include "page_util.h"

namespace {

class LayoutEdit : public PageTest {
  protected:
    void Open()
    {
        Start();
        // The way a pilot comes here: the main menu ends quick paging.
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_MAINCFG, 0);
        PAGE_PushByID(PAGEID_LAYOUT, 0);
        GUI_RefreshScreen();
    }
    static struct elem* Elem(int i) { return &Model.pagecfg2.elem[i]; }
};

TEST_F(LayoutEdit, FramesAndTheMoveIndicator)
{
    Place(0, ELEM_SMALLBOX, 60, 12, BOX_SRC_FIRST_TIMER);
    Place(1, ELEM_SMALLBOX, 60, 24, BOX_SRC_FIRST_TIMER + 1);
    Place(2, ELEM_VTRIM, 2, 12, 1);
    Place(3, ELEM_TOGGLE, 20, 40, INP_HOLD0);
    Place(4, ELEM_MODELICO, 10, 12);
    Place(5, ELEM_BATTERY, 100, 56);
    Open();
    screen::ExpectScreen("layout_edit");
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    GUI_RefreshScreen();
    screen::ExpectScreen("layout_edit_moving");
    EXPECT_EQ(60, pagemem.u.layout_page.selected_x);
    EXPECT_EQ(24, pagemem.u.layout_page.selected_y);
}

TEST_F(LayoutEdit, MovesStopAtTheDisplayEdges)
{
    Place(0, ELEM_SMALLBOX, 70, 5, BOX_SRC_FIRST_TIMER);
    Open();
    // Arrows before ENTER only move the selection.
    Press(BUT_RIGHT);
    EXPECT_EQ(70u, ELEM_X(Elem(0)));
    Press(BUT_ENTER);
    Hold(BUT_RIGHT, 1000);
    EXPECT_EQ(128u - 48, ELEM_X(Elem(0)));
    Press(BUT_LEFT);
    EXPECT_EQ(128u - 48 - 1, ELEM_X(Elem(0)));
    Hold(BUT_UP, 700);
    EXPECT_EQ(1u, ELEM_Y(Elem(0)));
    Press(BUT_DOWN);
    EXPECT_EQ(2u, ELEM_Y(Elem(0)));
    EXPECT_EQ(ELEM_SMALLBOX, ELEM_TYPE(Elem(0)));
    // EXIT puts it down; the next EXIT leaves the editor.
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_LAYOUT, PAGE_GetID());
    Press(BUT_DOWN);
    EXPECT_EQ(2u, ELEM_Y(Elem(0)));
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MAINCFG, PAGE_GetID());
}

TEST_F(LayoutEdit, UpAndDownPickTheElementToMove)
{
    Place(0, ELEM_BATTERY, 10, 10);
    Place(1, ELEM_TXPOWER, 50, 30);
    Open();
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    Press(BUT_RIGHT);
    EXPECT_EQ(10u, ELEM_X(Elem(0)));
    EXPECT_EQ(51u, ELEM_X(Elem(1)));
}

}  // namespace
