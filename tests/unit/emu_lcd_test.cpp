// The emulator's frame buffer: drawing windows, the cursor, clipping at the
// display's edge and the stored colours.
#include <gtest/gtest.h>

#include "hal.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

// Scans the whole display, so a test that compares this count also notices pixels lit outside its
// window.
static int lit_count()
{
    int n = 0;
    for (int y = 0; y < IMAGE_HEIGHT; y++)
        for (int x = 0; x < IMAGE_WIDTH; x++)
            n += SIM_Pixel(x, y);
    return n;
}

class EmuLcd : public ::testing::Test {
protected:
    // The frame buffer outlives a test, so the counts are right only if each test starts from a
    // dark display.
    void SetUp() override { LCD_Clear(0); }
};

TEST_F(EmuLcd, WindowPartlyOffTheRightEdgeIsClipped)
{
    // Columns 120 to 135 take 16 pixels, but only the 8 up to column 127 exist. The rest must be
    // dropped, not spill into the next row.
    LCD_DrawStart(120, 0, 135, 0, DRAW_NWSE);
    for (int i = 0; i < 16; i++)
        LCD_DrawPixel(1);
    LCD_DrawStop();
    for (int x = 120; x < IMAGE_WIDTH; x++)
        EXPECT_TRUE(SIM_Pixel(x, 0)) << x;
    EXPECT_EQ(lit_count(), 8);
}

TEST_F(EmuLcd, SouthWestWindowWritesTheBottomRowFirst)
{
    // Rows are filled in the order 22, 21, 20. Three pixels from the bottom row and one from the
    // top make the count of 4.
    LCD_DrawStart(10, 20, 12, 22, DRAW_SWNE);
    for (int i = 0; i < 3; i++)
        LCD_DrawPixel(1); // bottom row
    for (int i = 0; i < 3; i++)
        LCD_DrawPixel(0); // middle row
    for (int i = 0; i < 3; i++)
        LCD_DrawPixel(i == 1); // top row, middle pixel
    for (int x = 10; x <= 12; x++) {
        EXPECT_TRUE(SIM_Pixel(x, 22));
        EXPECT_FALSE(SIM_Pixel(x, 21));
    }
    EXPECT_TRUE(SIM_Pixel(11, 20));
    EXPECT_EQ(lit_count(), 4);
}

TEST_F(EmuLcd, RowsWrapToTheWindowsLeftEdge)
{
    // The window is two columns wide, so even-numbered pixels land in column 5 and odd ones in
    // column 6.
    LCD_DrawStart(5, 5, 6, 7, DRAW_NWSE);
    for (int i = 0; i < 6; i++)
        LCD_DrawPixel(i % 2 == 0);
    for (int y = 5; y <= 7; y++) {
        EXPECT_TRUE(SIM_Pixel(5, y));
        EXPECT_FALSE(SIM_Pixel(6, y));
    }
}

TEST_F(EmuLcd, PixelXYMovesTheWrapColumn)
{
    LCD_DrawStart(0, 0, 3, 3, DRAW_NWSE);
    // The right edge stays at column 3, which is why the second pixel after this one wraps.
    LCD_DrawPixelXY(2, 1, 1); // now the window's rows start at column 2
    LCD_DrawPixel(1);         // (3, 1)
    LCD_DrawPixel(1);         // wraps to (2, 2)
    EXPECT_TRUE(SIM_Pixel(2, 1));
    EXPECT_TRUE(SIM_Pixel(3, 1));
    EXPECT_TRUE(SIM_Pixel(2, 2));
    EXPECT_EQ(lit_count(), 3);
}

TEST_F(EmuLcd, LitPixelsAreYellowAndClearUnlightsAll)
{
    // A pixel takes three bytes, and colour 7 is stored as 255, 255, 0.
    LCD_DrawPixelXY(0, 0, 7);
    EXPECT_EQ(gui.image[0], 255);
    EXPECT_EQ(gui.image[1], 255);
    EXPECT_EQ(gui.image[2], 0);
    LCD_DrawPixelXY(0, 0, 0);
    EXPECT_EQ(gui.image[0], 0);
    LCD_DrawStart(0, 0, IMAGE_WIDTH - 1, IMAGE_HEIGHT - 1, DRAW_NWSE);
    for (int i = 0; i < IMAGE_WIDTH * IMAGE_HEIGHT; i++)
        LCD_DrawPixel(1);
    EXPECT_EQ(lit_count(), IMAGE_WIDTH * IMAGE_HEIGHT);
    // Even a nonzero argument leaves the display dark.
    LCD_Clear(0xffff);
    EXPECT_EQ(lit_count(), 0);
}
