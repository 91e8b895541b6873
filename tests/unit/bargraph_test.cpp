// Bar graphs and trim indicators: lengths, clamping, ticks and the centre mark.
#include "gui_util.h"

namespace {

s32 bar_value;
s32 get_value(void*)
{
    return bar_value;
}

class BarGraph : public GuiTest {
  protected:
    guiBarGraph_t bar;
};

}  // namespace

TEST_F(BarGraph, HorizontalAndVerticalBarsFillFromTheirStart)
{
    struct {
        u8 dir;
        s32 value;
        const char* rows;
    } cases[] = {
        {BAR_HORIZONTAL, 0, "############\n######.....#\n############\n"},
        {BAR_HORIZONTAL, 100, "############\n############\n############\n"},
        {BAR_HORIZONTAL, 500, "############\n############\n############\n"},
        {BAR_HORIZONTAL, -300, "############\n#..........#\n############\n"},
    };
    for (const auto& c : cases) {
        GUI_RemoveAllObjects();
        LCD_Init();
        bar_value = c.value;
        GUI_CreateBarGraph(&bar, 0, 0, 12, 3, -100, 100, c.dir, get_value, nullptr);
        GUI_DrawScreen();
        EXPECT_EQ(c.rows, screen::Area(0, 0, 12, 3)) << c.value;
    }
    GUI_RemoveAllObjects();
    LCD_Init();
    bar_value = 50;
    GUI_CreateBarGraph(&bar, 0, 0, 3, 10, 0, 100, BAR_VERTICAL, get_value, nullptr);
    GUI_DrawScreen();
    EXPECT_EQ("###\n#.#\n#.#\n#.#\n#.#\n###\n###\n###\n###\n###\n", screen::Area(0, 0, 3, 10));
}

TEST_F(BarGraph, TrimShowsHundredPercentTicksOnlyForWideRanges)
{
    struct {
        s16 min, max;
        int ticks;
    } cases[] = {{-125, 125, 3}, {-100, 100, 1}, {-200, 200, 3}, {-250, 250, 1}};
    for (const auto& c : cases) {
        GUI_RemoveAllObjects();
        LCD_Init();
        bar_value = c.max;  // away from the centre ticks
        GUI_CreateBarGraph(&bar, 10, 10, 51, 5, c.min, c.max, TRIM_HORIZONTAL, get_value, nullptr);
        GUI_DrawScreen();
        // Ticks stand out of the box on the row above it.
        int ticks = 0;
        for (int x = 0; x < LCD_WIDTH; x++)
            ticks += SIM_Pixel(x, 9);
        EXPECT_EQ(c.ticks, ticks) << c.max;
    }
}

TEST_F(BarGraph, TrimMarksTheCentreWithAWideBar)
{
    bar_value = 0;
    GUI_CreateBarGraph(&bar, 10, 10, 51, 5, -100, 100, TRIM_HORIZONTAL, get_value, nullptr);
    GUI_DrawScreen();
    // Centre at 10 + 50 / 2: a bar three pixels wide inside the cleared box.
    EXPECT_EQ("....###....\n", screen::Area(30, 12, 11, 1));
    bar_value = 50;
    GUI_Redraw(&bar);
    GUI_RefreshScreen();
    // A value off centre is a one-pixel line, three quarters along (from the left).
    EXPECT_EQ("...#...\n", screen::Area(44, 12, 7, 1));
    GUI_RemoveAllObjects();
    LCD_Init();
    GUI_CreateBarGraph(&bar, 10, 10, 51, 5, -100, 100, TRIM_INVHORIZONTAL, get_value, nullptr);
    GUI_DrawScreen();
    EXPECT_EQ("...#...\n", screen::Area(20, 12, 7, 1));
}

TEST_F(BarGraph, VerticalTrimCountsFromTheBottomAndItsCentreTickMeetsTheCentreBar)
{
    // Heights 10 and 11: with an even height the middle row depends on the
    // end it is counted from.
    for (u16 h : {10, 11}) {
        GUI_RemoveAllObjects();
        LCD_Init();
        bar_value = 0;
        GUI_CreateBarGraph(&bar, 20, 10, 5, h, -100, 100, TRIM_VERTICAL, get_value, nullptr);
        GUI_DrawScreen();
        int mid = 10 + (h - 1) - (h - 1) / 2;
        // Ticks stick out left of the box (column 19) and right of it (column 25).
        for (int y = 10; y < 10 + h; y++) {
            EXPECT_EQ(y == mid, SIM_Pixel(19, y)) << "h " << h << " row " << y;
            EXPECT_EQ(y == mid, SIM_Pixel(25, y)) << "h " << h << " row " << y;
            // Inside the outline, the centre bar is three rows high around the same row.
            if (y > 10 && y < 10 + h - 1) {
                EXPECT_EQ(y >= mid - 1 && y <= mid + 1, SIM_Pixel(22, y)) << "h " << h << " row " << y;
            }
        }
    }
}
