// Lines, rectangles, rounded rectangles and run-length pictures, pixel by pixel
// on the in-memory display.
#include <functional>

#include "screen/lcd.h"
#include "screen_util.h"

// Draws one shape at a time on a freshly initialised display and compares the result with a
// picture written as text, '#' for lit and '.' for dark. Each table entry pairs a drawing call
// with its expected area, and the loop in the first test resets the display, runs the call and
// reads the pixels back. The second test checks the USB logo against a stored screen and against
// its window.
struct ShapeCase {
    const char* name;
    // Takes any callable, so one case can make several calls, as the zero-size and clearing cases
    // do.
    std::function<void()> draw;
    // The 12 x 8 area at (0, 0) afterwards.
    const char* area;
};

TEST(LcdDrawShapes, MatchTheirPixels)
{
    // Rectangles take x, y, width and height, so (1, 1, 5, 4) covers columns 1 to 5 and rows 1 to
    // 4; a zero width or height draws nothing. Lines include both end points: (0, 1) to (9, 4)
    // lights ten pixels, split 2, 3, 3, 2 over four rows, and gives the same pixels drawn
    // backwards. A vertical line starting at -2 with height 4 keeps only rows 0 and 1. A new shape
    // has to fit into the 12 x 8 area to be compared whole.
    const ShapeCase cases[] = {
        {"one-point line", [] { LCD_DrawLine(3, 3, 3, 3, 1); },
         "............\n............\n............\n...#........\n"
         "............\n............\n............\n............\n"},
        {"shallow line", [] { LCD_DrawLine(0, 1, 9, 4, 1); },
         "............\n##..........\n..###.......\n.....###....\n"
         "........##..\n............\n............\n............\n"},
        {"shallow line drawn backwards", [] { LCD_DrawLine(9, 4, 0, 1, 1); },
         "............\n##..........\n..###.......\n.....###....\n"
         "........##..\n............\n............\n............\n"},
        {"steep line", [] { LCD_DrawLine(1, 0, 3, 7, 1); },
         ".#..........\n.#..........\n..#.........\n..#.........\n"
         "..#.........\n..#.........\n...#........\n...#........\n"},
        {"rectangle", [] { LCD_DrawRect(1, 1, 5, 4, 1); },
         "............\n.#####......\n.#...#......\n.#...#......\n"
         ".#####......\n............\n............\n............\n"},
        {"rectangle one pixel wide", [] { LCD_DrawRect(2, 1, 1, 4, 1); },
         "............\n..#.........\n..#.........\n..#.........\n"
         "..#.........\n............\n............\n............\n"},
        {"rectangle of zero size", [] { LCD_DrawRect(2, 1, 0, 4, 1); LCD_DrawRect(2, 1, 4, 0, 1); },
         "............\n............\n............\n............\n"
         "............\n............\n............\n............\n"},
        {"fill of zero width and height", [] { LCD_FillRect(2, 1, 0, 4, 1); LCD_FillRect(2, 1, 4, 0, 1); },
         "............\n............\n............\n............\n"
         "............\n............\n............\n............\n"},
        {"filled rectangle", [] { LCD_FillRect(1, 2, 3, 2, 1); },
         "............\n............\n.###........\n.###........\n"
         "............\n............\n............\n............\n"},
        {"vertical line", [] { LCD_DrawFastVLine(4, 2, 3, 1); },
         "............\n............\n....#.......\n....#.......\n"
         "....#.......\n............\n............\n............\n"},
        {"vertical line from above the display", [] { LCD_DrawFastVLine(4, -2, 4, 1); },
         "....#.......\n....#.......\n............\n............\n"
         "............\n............\n............\n............\n"},
        {"rounded outline", [] { LCD_DrawRoundRect(0, 0, 10, 7, 3, 1); },
         "..######....\n.#......#...\n#........#..\n#........#..\n"
         "#........#..\n.#......#...\n..######....\n............\n"},
        {"filled rounded box", [] { LCD_FillRoundRect(0, 0, 10, 7, 3, 1); },
         "..######....\n.########...\n##########..\n##########..\n"
         "##########..\n.########...\n..######....\n............\n"},
        {"rounded outline of radius 1", [] { LCD_DrawRoundRect(0, 0, 6, 4, 1, 1); },
         ".####.......\n#....#......\n#....#......\n.####.......\n"
         "............\n............\n............\n............\n"},
        {"filled rounded box of radius 1", [] { LCD_FillRoundRect(0, 0, 6, 4, 1, 1); },
         ".####.......\n######......\n######......\n.####.......\n"
         "............\n............\n............\n............\n"},
        {"clearing inside a lit box", [] { LCD_FillRect(0, 0, 5, 5, 1); LCD_FillRect(1, 1, 3, 3, 0); },
         "#####.......\n#...#.......\n#...#.......\n#...#.......\n"
         "#####.......\n............\n............\n............\n"},
        {"run-length picture", [] {
             static const u8 rle[] = {0x82, 0x01, 0x83, 0x0a, 0x85};
             // The window is given by its inclusive corners, here columns 0 to 3 and rows 0 to 7,
             // and has to be set before the picture data is sent; LCD_DrawStop ends the sequence.
             LCD_DrawStart(0, 0, 3, 7, DRAW_NWSE);
             LCD_DrawRLE(rle, sizeof(rle), 1);
             LCD_DrawStop();
         },
         "##.#........\n##..........\n............\n............\n"
         "####........\n#...........\n............\n............\n"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case drew; without it the shapes would pile up.
        LCD_Init();
        c.draw();
        // Every row ends in a newline, so the expected text must hold exactly eight rows of twelve
        // characters.
        EXPECT_EQ(c.area, screen::Area(0, 0, 12, 8)) << c.name;
    }
}

TEST(LcdDrawShapes, UsbLogoIsCentred)
{
    LCD_Init();
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    screen::ExpectScreen("usb_logo");
    // The 119 x 54 window at (4, 5): nothing outside it.
    int inside = 0;
    for (int y = 5; y < 5 + 54; y++)
        for (int x = 4; x < 4 + 119; x++)
            inside += SIM_Pixel(x, y);
    // Equal counts mean that no lit pixel lies outside the window, without having to visit the
    // outside.
    EXPECT_EQ(inside, screen::LitCount());
}
