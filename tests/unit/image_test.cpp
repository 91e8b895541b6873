// Picture widgets: drawing a window of a file, the selection frame, and
// changing the picture (detected by name address and CRC).
#include "gui_util.h"

namespace {

// Draws picture widgets on the emulated screen and checks pixels, redraw flags and size. The
// widget is created from a file name, drawn once, then changed through GUI_ChangeImage or
// GUI_ReplaceImage; the redraw flag tells whether the change was noticed.
class ImageWidget : public GuiTest {
  protected:
    guiImage_t image;
};

}  // namespace

TEST_F(ImageWidget, DrawsTheFileAndFramesTheSelection)
{
    u16 w, h;
    ASSERT_EQ(1, LCD_ImageDimensions("media/noicon.bmp", &w, &h));
    // The callback does nothing but makes the widget selectable; the next test passes none and
    // gets one that isn't.
    GUI_CreateImageOffset(&image, 10, 10, w, h, 0, 0, "media/noicon.bmp", [](guiObject_t*, s8, const void*) {},
                          nullptr);
    EXPECT_TRUE(GUI_IsSelectable(&image.header));
    GUI_DrawScreen();
    int plain = screen::LitCount();
    EXPECT_GT(plain, 0);
    GUI_SetSelected(&image.header);
    GUI_RefreshScreen();
    // The frame lies one pixel outside the picture: its top row starts at 9, 9 and is w + 2 wide.
    EXPECT_EQ(std::string(w + 2, '#') + "\n", screen::Area(9, 9, w + 2, 1));
}

TEST_F(ImageWidget, ChangeIsDetectedThroughTheNameText)
{
    char name[32] = "media/noicon.bmp";
    GUI_CreateImageOffset(&image, 0, 0, 20, 20, 0, 0, name, nullptr, nullptr);
    EXPECT_FALSE(GUI_IsSelectable(&image.header));
    GUI_DrawScreen();
    GUI_ChangeImage(&image, name, 0, 0);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&image.header));
    strcpy(name, "media/missing.bmp");  // same buffer, other text
    GUI_ChangeImage(&image, name, 0, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image.header));
    std::string out = screen::Console([] { GUI_RefreshScreen(); });
    EXPECT_EQ("DEBUG: LCD_DrawWindowedImageFromFile: Image not found: media/missing.bmp\n", out);
    // The old picture is erased even though the new file can't be drawn.
    EXPECT_EQ(0, screen::LitCount());
    GUI_ChangeImage(&image, name, 1, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image.header));
}

TEST_F(ImageWidget, ReplaceAdoptsTheNewSize)
{
    GUI_CreateImageOffset(&image, 0, 0, 100, 60, 0, 0, nullptr, nullptr, nullptr);
    GUI_ReplaceImage(&image, "media/noicon.bmp", 0, 0);
    u16 w, h;
    LCD_ImageDimensions("media/noicon.bmp", &w, &h);
    EXPECT_EQ(w, image.header.box.width);
    EXPECT_EQ(h, image.header.box.height);
}
