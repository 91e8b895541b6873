// The display theme file: sections, keys, value forms and messages, and the
// shipped theme.
#include <cstring>
#include <fstream>

#include "config/display.h"
#include "screen/lcd.h"
#include "screen_util.h"

namespace {

// Writes small theme files, has `CONFIG_ReadDisplay` parse them and checks the global `Display`
// along with the console output. `Read` replaces the theme in the scratch directory and returns
// what was printed, so an empty string means that nothing was reported. Fonts are numbered from 1
// in the order the theme first names them, with the names kept in `FontNames`; `SetUp` clears that
// table so numbers do not depend on earlier cases.
class DisplayTheme : public testing::Test {
  protected:
    void SetUp() override
    {
        LCD_SetFont(0);
        memset(FontNames, 0, sizeof(FontNames));
    }
    // Replaces media/config.ini and reads it; returns the console output.
    std::string Read(const std::string& text)
    {
        std::ofstream("media/config.ini") << text;
        return screen::Console([] { CONFIG_ReadDisplay(); });
    }
    screen::ScratchDir dir;
};

}  // namespace

TEST_F(DisplayTheme, ColoursBecomeRgb565)
{
    // Each colour keeps its top 5, 6 and 5 bits. For 123456 that is 2, 13 and 10, packed as
    // 0x11AA.
    EXPECT_EQ("", Read("[select]\ncolor = FF0000\n[scrollbar]\nbg_color = 00FF00\nfg_color = FFFFFF\n"
                       "[listbox]\nbg_select=123456\n"));
    EXPECT_EQ(0xF800, Display.select_color);
    EXPECT_EQ(0x07E0, Display.scrollbar.bg_color);
    EXPECT_EQ(0xFFFF, Display.scrollbar.fg_color);
    EXPECT_EQ(((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3), Display.listbox.bg_select);
}

TEST_F(DisplayTheme, BoxTypeSetsAlignmentOnlyWhenNoneWasGiven)
{
    // The label section gives its alignment before the box type and the list section after it; the
    // given alignment must win in both orders. The section names also vary in separator and case.
    Read("[font.title]\nbox_type = right\n[font:label]\nalign = center\nbox_type = right\n"
         "[FONT.List]\nbox_type = outline\nalign=left\n[font.menu]\nbox_type = bogus\n");
    EXPECT_EQ(LABEL_RIGHT, Display.font[STYLE_TITLE].style);
    EXPECT_EQ(ALIGN_RIGHT, Display.font[STYLE_TITLE].align);
    EXPECT_EQ(LABEL_RIGHT, Display.font[STYLE_LABEL].style);
    EXPECT_EQ(ALIGN_CENTER, Display.font[STYLE_LABEL].align);
    EXPECT_EQ(LABEL_BOX, Display.font[STYLE_LIST].style);
    EXPECT_EQ(ALIGN_LEFT, Display.font[STYLE_LIST].align);
    // An unknown box type falls back to no box.
    EXPECT_EQ(LABEL_NO_BOX, Display.font[STYLE_MENU].style);
}

// The unknown key `something` is skipped without a message in a label section, unlike unknown keys
// in `[general]`.
TEST_F(DisplayTheme, LabelKeysFillTheStyle)
{
    EXPECT_EQ("", Read("[font.bigbox]\nfont = big\nfont_color = FFFFFF\nbg_color = 0000FF\n"
                       "outline_color = FF0000\nbox_type = inverted\nsomething = else\n"
                       "[font.tiny]\nfont = tiny\n[font.default]\nfont = BIG\n"));
    const LabelDesc& d = Display.font[STYLE_BIGBOX];
    EXPECT_EQ(1, d.font);
    EXPECT_EQ(0xFFFF, d.font_color);
    EXPECT_EQ(0x001F, d.fill_color);
    EXPECT_EQ(0xF800, d.outline_color);
    EXPECT_EQ(LABEL_INVERTED, d.style);
    // `tiny` is the second name seen and gets 2, while `BIG` matches `big` regardless of case and
    // reuses 1.
    EXPECT_EQ(2, Display.font[STYLE_TINY].font);
    EXPECT_EQ(1, Display.font[STYLE_DEFAULT].font);
    EXPECT_EQ(0xFFFF, Display.font[STYLE_DEFAULT].font_color);
}

TEST_F(DisplayTheme, UnknownLabelNameIsReportedAndIgnored)
{
    EXPECT_EQ("Couldn't parse font: font.huge\n", Read("[font.huge]\nfont = big\n"));
    // No name was stored, so the `font` key under the unknown section was skipped along with its
    // heading.
    EXPECT_EQ(0, FontNames[0][0]);
    EXPECT_EQ(7, Display.font[STYLE_DEFAULT].font);
}

TEST_F(DisplayTheme, SectionsMatchByPrefixOrExactly)
{
    // `[general1]` and `[Keyboard_x]` are accepted because these sections match by prefix, whereas
    // `[xygraph2]` is refused because that one must match exactly, apart from case. Each refused
    // key gets its own line, without the spaces around the equals sign.
    EXPECT_EQ("Could not handle [xygraph2] bg_color=FFFFFF\n"
              "Could not handle [xygraph2] axis_color=FFFFFF\n"
              "Could not handle [general] colour=1\n"
              "Could not handle [nonsense] a=b\n",
              Read("[xygraph2]\nbg_color = FFFFFF\naxis_color = FFFFFF\n[general1]\nline_height = 9\n"
                   "[general]\ncolour = 1\n[nonsense]\na = b\n[Keyboard_x]\nfont = normal\nbg_key3 = FFFFFF\n"
                   "[XYGRAPH]\ngrid_color = FFFFFF\n"));
    EXPECT_EQ(0, Display.xygraph.bg_color);
    EXPECT_EQ(0xFFFF, Display.xygraph.grid_color);
    EXPECT_EQ(9, Display.metrics.line_height);
    EXPECT_EQ(1, Display.keyboard.font);
    EXPECT_EQ(0xFFFF, Display.keyboard.bg_key3);
}

TEST_F(DisplayTheme, BarSectionsAndFlags)
{
    Read("[bargraph]\nfg_color_neg = FFFFFF\nfg_color = 000000\ntransparent = 1\n"
         "[trim]\nfg_color = FFFFFF\nfg_color_zero = 000000\ntransparent = 1\n"
         "[general]\nbat_icon = 1\nheader_height = 12\nheader_widget_height = 11\nline_space = 2\n");
    // `fg_color` sets the positive, negative and zero colours at once, so coming later it
    // overwrites the white given for negative. In `[trim]` it comes first, and the zero colour
    // after it survives.
    EXPECT_EQ(0, Display.bargraph.fg_color_pos);
    EXPECT_EQ(0, Display.bargraph.fg_color_neg);
    EXPECT_EQ(0, Display.bargraph.fg_color_zero);
    EXPECT_EQ(0xFFFF, Display.trim.fg_color_pos);
    EXPECT_EQ(0, Display.trim.fg_color_zero);
    EXPECT_EQ(BAR_TRANSPARENT | TRIM_TRANSPARENT | SHOW_BAT_ICON, Display.flags);
    EXPECT_EQ(12, Display.metrics.header_height);
    EXPECT_EQ(11, Display.metrics.header_widget_height);
    EXPECT_EQ(2, Display.metrics.line_space);
    // When a key is repeated, the last value counts. `[trim]` is missing here, so its flag from
    // the previous read can only be gone because each read starts again from the defaults.
    Read("[general]\nbat_icon = 1\nbat_icon = 0\n[bargraph]\ntransparent = 1\ntransparent = 0\n");
    EXPECT_EQ(0, Display.flags);
}

TEST_F(DisplayTheme, MissingFileLeavesDefaultsAndAReadableFont)
{
    // The scratch directory comes with a theme, which has to be removed to reach the case without
    // one.
    ASSERT_EQ(0, unlink("media/config.ini"));
    EXPECT_EQ("", screen::Console([] { CONFIG_ReadDisplay(); }));
    EXPECT_EQ(0xFFFF, Display.font[STYLE_DEFAULT].font_color);
    EXPECT_EQ(0, Display.font[STYLE_LABEL].font);
    LCD_Init();
    // No theme has named a font at this point, so the default style's own number must be enough to
    // draw legible text.
    LCD_SetFont(Display.font[STYLE_DEFAULT].font);
    LCD_SetFontColor(Display.font[STYLE_DEFAULT].font_color);
    LCD_PrintStringXY(0, 0, "Ok");
    EXPECT_GT(screen::LitCount(), 10);
}

TEST_F(DisplayTheme, ShippedThemeReadsCleanly)
{
    // Reads the theme already in the scratch directory, which is why `Read`, which would overwrite
    // it, is not used.
    EXPECT_EQ("", screen::Console([] { CONFIG_ReadDisplay(); }));
    for (int i = 0; i < NUM_LABEL_STYLES; i++) {
        // Stops the case at font 0, since the next check's message looks up the name at `font -
        // 1`.
        ASSERT_NE(0, Display.font[i].font) << i;
        // Selecting the font must print nothing, so a font the theme names but that cannot be
        // loaded shows up here with its name.
        ASSERT_EQ("", screen::Console([&] { LCD_SetFont(Display.font[i].font); })) << FontNames[Display.font[i].font - 1];
        EXPECT_EQ(0xFFFF, Display.font[i].font_color) << i;
    }
    EXPECT_NE(0, Display.keyboard.font);
    EXPECT_NE(0, Display.listbox.font);
    EXPECT_EQ(10, Display.metrics.header_height);
    EXPECT_EQ(9, Display.metrics.line_height);
}
