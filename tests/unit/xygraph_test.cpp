// The XY graph: grid lines, axes, the curve column by column and the points.
#include <algorithm>
#include <vector>

#include "gui_util.h"

namespace {

s32 flat(s32, void*)
{
    return -100;
}

s32 line(s32 x, void*)
{
    return x;
}

u8 one_point(s16* x, s16* y, u8 pos, void*)
{
    *x = 100;
    *y = 100;
    return pos == 0;
}

class XYGraph : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Display.xygraph = {0, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff};
    }
    guiXYGraph_t graph;
};

}  // namespace

TEST_F(XYGraph, GridEveryStepExceptZeroAndAxesAtZero)
{
    GUI_CreateXYGraph(&graph, 0, 0, 201, 64, -100, -100, 100, 100, 25, 0, nullptr, nullptr, nullptr, nullptr);
    GUI_DrawScreen();
    // Columns lit over the middle row: the grid at -75..75 without 0, the axis
    // at 0 and the outline; the display keeps columns 0..127.
    std::vector<int> cols;
    for (int x = 0; x < LCD_WIDTH; x++)
        if (SIM_Pixel(x, 20))
            cols.push_back(x);
    std::vector<int> want = {0};
    for (int xv = -75; xv < 100; xv += 25) {
        int gx = (xv + 100 + 1) * 201 / 201;
        if (xv != 0 && gx < LCD_WIDTH)
            want.push_back(gx);
    }
    want.push_back(201 * 100 / 200);  // the vertical axis
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, cols);
    EXPECT_EQ(std::string(LCD_WIDTH, '#') + "\n", screen::Area(0, 64 - 64 * 100 / 200, LCD_WIDTH, 1));
}

TEST_F(XYGraph, CurveAndPointsStayInTheBox)
{
    GUI_CreateXYGraph(&graph, 10, 10, 40, 40, -100, -100, 100, 100, 0, 0, flat, one_point, nullptr, nullptr);
    GUI_DrawScreen();
    // The flat curve lies on the bottom row; the point at the top right is cut
    // to the box (its top row is the outline).
    EXPECT_EQ(std::string(40, '#') + "\n", screen::Area(10, 49, 40, 1));
    EXPECT_EQ("###\n.##\n.##\n", screen::Area(47, 10, 3, 3));
    EXPECT_EQ("....\n", screen::Area(50, 10, 4, 1));
    GUI_RemoveAllObjects();
    LCD_Init();
    GUI_CreateXYGraph(&graph, 0, 0, 64, 64, -100, -100, 100, 100, 0, 0, line, nullptr, nullptr, nullptr);
    GUI_DrawScreen();
    // The diagonal runs from the bottom left to the top right corner.
    EXPECT_TRUE(SIM_Pixel(16, 48));
    EXPECT_TRUE(SIM_Pixel(32, 32));
    EXPECT_TRUE(SIM_Pixel(48, 16));
    EXPECT_FALSE(SIM_Pixel(48, 48));
}
