// Scrollable lists: the rows built, scrolling by focus movement, the scroll
// bar, saving and restoring a position, and requests beyond the list.
#include "gui_util.h"

namespace {

const int ROWS = 10;
guiLabel_t row_labels[ROWS][2];
// Counts how often each row was built, to show that rows out of view are left alone.
int built[ROWS];
bool selectable_rows = true;

void pressed(guiObject_t*, s8, const void*) {}

// Two labels per row; only the first is selectable.
int make_row(int absrow, int, int y, void*)
{
    static const char* names[ROWS] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"};
    built[absrow]++;
    GUI_CreateLabelBox(&row_labels[absrow][0], 0, y, 40, 10, &LABEL_FONT, nullptr,
                       selectable_rows ? pressed : nullptr, names[absrow]);
    GUI_CreateLabelBox(&row_labels[absrow][1], 40, y, 40, 10, &LABEL_FONT, nullptr, nullptr, "x");
    return 1;
}

// The list asks by place on the screen, but the labels are stored by row number. With row 3 at the
// top, place 2 is row 5.
guiObject_t* get_obj(int relrow, int col, void* data)
{
    int first = GUI_ScrollableCurrentRow((guiScrollable_t*)data);
    return &row_labels[first + relrow][col].header;
}

class Scrollable : public GuiTest {
  protected:
    // The counters and the flag are globals that outlive a test, so each test resets them.
    void SetUp() override
    {
        GuiTest::SetUp();
        memset(built, 0, sizeof(built));
        selectable_rows = true;
    }
    // Rows are 10 high, so the default height shows four. The list is passed as its own callback
    // data because get_obj needs it to find the top row.
    void Create(int items, int height = 40)
    {
        GUI_CreateScrollable(&list, 0, 10, 100, height, 10, items, make_row, get_obj, nullptr, &list);
    }
    guiObject_t* Row(int r) { return &row_labels[r][0].header; }
    guiScrollable_t list;
};

}  // namespace

TEST_F(Scrollable, ShowsTheRowsThatFitAndScrollsPastTheLastOne)
{
    Create(ROWS);
    EXPECT_EQ(4, GUI_ScrollableVisibleRows(&list));
    EXPECT_EQ(0, GUI_ScrollableCurrentRow(&list));
    EXPECT_EQ(1, built[3]);
    EXPECT_EQ(0, built[4]);
    // The bar is 4 wide at the right edge of a list 100 wide.
    EXPECT_EQ(96, list.scrollbar.header.box.x);
    EXPECT_FALSE(list.scrollbar.header.flags & OBJFLAG_HIDDEN);
    // The first press puts the focus on row 0, so four presses reach row 3, the last one in view,
    // without scrolling.
    for (int i = 0; i < 4; i++)
        Press(BUT_DOWN);
    EXPECT_EQ(Row(3), GUI_GetSelected());
    Press(BUT_DOWN);
    EXPECT_EQ(Row(4), GUI_GetSelected());
    EXPECT_EQ(1, GUI_ScrollableCurrentRow(&list));
    // The bar's position is not the top row's number: it is 3 with row 1 at the top and 9 with row
    // 6 there.
    EXPECT_EQ(3, list.scrollbar.cur_pos);
    GUI_RefreshScreen();
    EXPECT_EQ(Row(4), GUI_GetSelected());
    // To the end, then around to the top.
    for (int i = 0; i < 5; i++)
        Press(BUT_DOWN);
    EXPECT_EQ(Row(9), GUI_GetSelected());
    // Ten rows with four in view leave row 6 as the last top row.
    EXPECT_EQ(6, GUI_ScrollableCurrentRow(&list));
    EXPECT_EQ(ROWS - 1, list.scrollbar.cur_pos);
    Press(BUT_DOWN);
    EXPECT_EQ(Row(0), GUI_GetSelected());
    EXPECT_EQ(0, GUI_ScrollableCurrentRow(&list));
    Press(BUT_UP);
    EXPECT_EQ(Row(9), GUI_GetSelected());
    Press(BUT_UP);
    EXPECT_EQ(Row(8), GUI_GetSelected());
    // Row 8 is already in view, so moving up to it does not scroll.
    EXPECT_EQ(6, GUI_ScrollableCurrentRow(&list));
}

TEST_F(Scrollable, PositionSurvivesARebuildOfThePage)
{
    Create(ROWS);
    for (int i = 0; i < 7; i++)
        Press(BUT_DOWN);
    ASSERT_EQ(Row(6), GUI_GetSelected());
    int pos = GUI_ScrollableGetObjRowOffset(&list, GUI_GetSelected());
    // The top row is in the high byte and the object's place below it in the low byte: row 6 with
    // row 3 at the top gives 3 and 3. It is read before the objects are removed, as that clears
    // the selection.
    EXPECT_EQ((3 << 8) | 3, pos);
    GUI_RemoveAllObjects();
    EXPECT_EQ(nullptr, GUI_GetSelected());
    Create(ROWS);
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&list, pos));
    EXPECT_EQ(Row(6), GUI_GetSelected());
    EXPECT_EQ(3, GUI_ScrollableCurrentRow(&list));
    EXPECT_EQ(&row_labels[5][1].header, GUI_GetScrollableObj(&list, 5, 1));
    // Rows 3 to 6 are in view, so row 0 has no object to give.
    EXPECT_EQ(nullptr, GUI_GetScrollableObj(&list, 0, 0));
}

TEST_F(Scrollable, RowsWithoutSelectableObjectsScrollOneRowAtATime)
{
    selectable_rows = false;
    Create(ROWS);
    // With nothing selectable in the rows the list itself takes the focus, and the keys move the
    // top row directly.
    EXPECT_EQ(&list.header, GUI_GetSelected());
    Press(BUT_DOWN);
    EXPECT_EQ(1, GUI_ScrollableCurrentRow(&list));
    Press(BUT_DOWN);
    EXPECT_EQ(2, GUI_ScrollableCurrentRow(&list));
    Press(BUT_UP);
    EXPECT_EQ(1, GUI_ScrollableCurrentRow(&list));
    Press(BUT_UP);
    // One press more than needed: this way of scrolling stops at the ends and does not wrap round
    // as the focus does.
    Press(BUT_UP);
    EXPECT_EQ(0, GUI_ScrollableCurrentRow(&list));
    for (int i = 0; i < 20; i++)
        Press(BUT_DOWN);
    EXPECT_EQ(6, GUI_ScrollableCurrentRow(&list));
}

TEST_F(Scrollable, ShortListHidesItsScrollBar)
{
    Create(3);
    EXPECT_EQ(3, GUI_ScrollableVisibleRows(&list));
    EXPECT_TRUE(list.scrollbar.header.flags & OBJFLAG_HIDDEN);
    GUI_DrawScreen();
    // The hidden bar must also leave its columns dark on the display.
    EXPECT_EQ(std::string(4, '.') + "\n", screen::Area(96, 20, 4, 1));
}

TEST_F(Scrollable, RequestsBeyondTheListStayInside)
{
    Create(ROWS);
    // Row numbers outside the list are limited to its ends, here 9 and then 0.
    EXPECT_EQ(Row(9), GUI_ShowScrollableRowCol(&list, 200, 0));
    EXPECT_EQ(6, GUI_ScrollableCurrentRow(&list));
    EXPECT_EQ(Row(0), GUI_ShowScrollableRowCol(&list, -5, 0));
    EXPECT_EQ(0, GUI_ScrollableCurrentRow(&list));
    // A saved position past the end shows the last rows and their last object.
    guiObject_t* obj = GUI_ShowScrollableRowOffset(&list, (50 << 8) | 200);
    EXPECT_EQ(Row(9), obj);
    // Restoring limits the saved top row 50 to the last row, so row 9 itself is at the top,
    // whereas asking for row 200 above left row 6 there.
    EXPECT_EQ(9, GUI_ScrollableCurrentRow(&list));
    for (int r = 0; r < ROWS; r++)
        EXPECT_LE(built[r], 3) << r;
    // A list of no rows has nothing to show or select.
    GUI_RemoveAllObjects();
    // Without rows the keys must leave the top row at 0, and a null object gives offset 0.
    Create(0);
    EXPECT_EQ(0, GUI_ScrollableVisibleRows(&list));
    Press(BUT_DOWN);
    EXPECT_EQ(0, GUI_ScrollableCurrentRow(&list));
    EXPECT_EQ(0, GUI_ScrollableGetObjRowOffset(&list, nullptr));
    Press(BUT_UP);
    EXPECT_EQ(0, GUI_ScrollableCurrentRow(&list));
}

TEST_F(Scrollable, DrawsItsRowsAndThumb)
{
    Create(ROWS);
    GUI_DrawScreen();
    // The frame of the scroll bar and its thumb at the top.
    EXPECT_EQ("####\n####\n", screen::Area(96, 10, 4, 2));
    // Further down only the two edges of the frame are lit, so the thumb does not reach this line.
    EXPECT_EQ("#..#\n", screen::Area(96, 30, 4, 1));
    EXPECT_GT(screen::LitCount(), 40);
}
