// Labels and the text-box renderer: box styles, alignment, zero sizes,
// selection, style changes and texts longer than their box.
#include "gui_util.h"

namespace {

// Checks labels by the pixels they leave on the emulated display and by the style stored in the
// object. Style supplies a LabelDesc that differs from LABEL_FONT in type and alignment alone.
// Some tests create a label object and draw the screen, which covers selection and redraw
// tracking; others call GUI_DrawLabelHelper directly to look at the renderer by itself. Tests that
// draw several cases call LCD_Init before each, so that pixels of the last case are not counted.
class Label : public GuiTest {
  protected:
    struct LabelDesc Style(enum LabelType type, u8 align)
    {
        struct LabelDesc d = LABEL_FONT;
        d.style = type;
        d.align = align;
        return d;
    }
    guiLabel_t label;
};

}  // namespace

TEST_F(Label, ZeroWidthDropsTheBoxAndFitsTheText)
{
    struct LabelDesc d = Style(LABEL_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&label, 10, 10, 0, 11, &d, nullptr, nullptr, "Hi");
    // A box type given with width 0 is stored as LABEL_NO_BOX, whereas the underline type below
    // keeps its style.
    EXPECT_EQ(LABEL_NO_BOX, label.desc.style);
    GUI_DrawScreen();
    u16 w, h;
    LCD_SetFont(LABEL_FONT.font);
    LCD_GetStringDimensions((const u8*)"Hi", &w, &h);
    // Nothing left of the text's first column or right of its width + 1.
    EXPECT_EQ(std::string(10, '.') + "\n", screen::Area(0, 10, 10, 1));
    int lit = 0;
    // Scans the full height from column 11 + w, which is the label's x of 10 plus the text width
    // plus 1.
    for (int y = 0; y < LCD_HEIGHT; y++)
        for (int x = 11 + w; x < LCD_WIDTH; x++)
            lit += SIM_Pixel(x, y);
    EXPECT_EQ(0, lit);
    struct LabelDesc u = Style(LABEL_UNDERLINE, ALIGN_LEFT);
    guiLabel_t under;
    GUI_CreateLabelBox(&under, 0, 40, 0, 0, &u, nullptr, nullptr, "Hi");
    EXPECT_EQ(LABEL_UNDERLINE, under.desc.style);
}

TEST_F(Label, FontZeroTakesTheLabelStyleFont)
{
    struct LabelDesc d = {0, LABEL_NO_BOX, ALIGN_LEFT, 0xffff, 0, 0};
    GUI_CreateLabelBox(&label, 0, 0, 50, 9, &d, nullptr, nullptr, "x");
    EXPECT_EQ(LABEL_FONT.font, label.desc.font);
}

TEST_F(Label, AlignmentPlacesTheText)
{
    struct {
        u8 align;
        // A code rather than a column: 1 is left, -1 is right and 0 is centred. The last case
        // shows that an align value of 0 centres too.
        int first_col;
    } cases[] = {{ALIGN_LEFT, 1}, {ALIGN_RIGHT, -1}, {ALIGN_CENTER, 0}, {0, 0}};
    LCD_SetFont(LABEL_FONT.font);
    u16 tw, th;
    LCD_GetStringDimensions((const u8*)"I", &tw, &th);
    for (const auto& c : cases) {
        LCD_Init();
        struct LabelDesc d = Style(LABEL_NO_BOX, c.align);
        GUI_DrawLabelHelper(0, 0, 40, 9, "I", &d, 0);
        int x0 = -1;
        // Finds the leftmost lit column: the outer loop ends once x0 is set, and the inner one can
        // only store the same x again. A blank box leaves -1, which fails the check below.
        for (int x = 0; x < 40 && x0 < 0; x++)
            for (int y = 0; y < 9; y++)
                if (SIM_Pixel(x, y))
                    x0 = x;
        // For a text 3 wide the right-aligned start is 40 - 4 = 36 and the centred one is 1 + 37 /
        // 2 = 19.
        int want = c.first_col == 1 ? 1 : c.first_col == -1 ? 40 - (tw + 1) : 1 + (40 - (tw + 1) + 1) / 2;
        // The glyph may start a column into its box.
        EXPECT_GE(x0, want) << (int)c.align;
        EXPECT_LE(x0, want + 2) << (int)c.align;
    }
}

TEST_F(Label, SelectionInvertsAndStyleChangeRedraws)
{
    struct LabelDesc d = Style(LABEL_NO_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&label, 0, 0, 40, 9, &d, nullptr, [](guiObject_t*, s8, const void*) {}, "ab");
    GUI_DrawScreen();
    int plain = screen::LitCount();
    GUI_SetSelected(&label.header);
    GUI_RefreshScreen();
    // Selection swaps lit and unlit pixels in the 40 x 9 box, so 30 lit before would mean 330
    // after. The count covers the whole display, so nothing else may be drawn on it.
    EXPECT_EQ(40 * 9 - plain, screen::LitCount());
    GUI_SetLabelDesc(&label, &d);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&label.header));
    // The same style in a record whose padding bytes differ is no change.
    struct LabelDesc same;
    // Fills the padding with a pattern that d is unlikely to share. A field added to LabelDesc
    // must be copied below as well, or its 0xa5 bytes would count as a change.
    memset(&same, 0xa5, sizeof(same));
    same.font = d.font;
    same.style = d.style;
    same.align = d.align;
    same.font_color = d.font_color;
    same.fill_color = d.fill_color;
    same.outline_color = d.outline_color;
    GUI_SetLabelDesc(&label, &same);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&label.header));
    d.style = LABEL_INVERTED;
    GUI_SetLabelDesc(&label, &d);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&label.header));
}

TEST_F(Label, BoxStylesDrawTheirFrames)
{
    struct {
        enum LabelType type;
        const char* top_row;  // of a 10 x 6 box, no text
    } cases[] = {
        {LABEL_BOX, "..######..\n"},    {LABEL_SQUAREBOX, "##########\n"}, {LABEL_BRACKET, "..#....#..\n"},
        {LABEL_INVERTED, "##########\n"}, {LABEL_NO_BOX, "..........\n"},  {LABEL_FILL, "..........\n"},
    };
    for (const auto& c : cases) {
        LCD_Init();
        struct LabelDesc d = Style(c.type, ALIGN_CENTER);
        // The empty text leaves just the frame in the top row.
        GUI_DrawLabelHelper(0, 0, 10, 6, "", &d, 0);
        EXPECT_EQ(c.top_row, screen::Area(0, 0, 10, 1)) << c.type;
    }
    // Selected boxes are filled: square corners for square boxes and narrow ones.
    struct LabelDesc d = Style(LABEL_BOX, ALIGN_CENTER);
    LCD_Init();
    // The plain box above leaves out two pixels at each corner. At a width of 4 that would empty
    // the row, so a full row shows the square corners.
    GUI_DrawLabelHelper(0, 0, 4, 6, "", &d, 1);
    EXPECT_EQ("####\n", screen::Area(0, 0, 4, 1));
}

TEST_F(Label, LongTextNeverLeavesTheDisplay)
{
    struct LabelDesc d = Style(LABEL_BOX, ALIGN_CENTER);
    // This box ends at column 100 + 28 = 128 and row 56 + 8 = 64; the one drawn below it reaches
    // 180 and 80.
    GUI_CreateLabelBox(&label, 100, 56, 28, 8, &d, nullptr, nullptr,
                       "A label text that is much longer than its box and the display");
    GUI_DrawScreen();
    GUI_DrawLabelHelper(120, 60, 60, 20, "Beyond the right and bottom edges", &d, 1);
    EXPECT_GT(screen::LitCount(), 0);
}
