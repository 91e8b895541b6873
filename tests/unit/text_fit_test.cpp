// Shortening texts to a box: texts that fit stay, longer ones end in ".."
// within the width, and a multi-byte character is never cut in two.
#include <string>

#include "gui_util.h"
#include "pages/128x64x1/text_fit.h"

namespace {

class TextFit : public GuiTest {
  protected:
    static u16 Width(const char* text)
    {
        u16 w, h;
        u8 old = LCD_SetFont(LABEL_FONT.font);
        LCD_GetStringDimensions((const u8*)text, &w, &h);
        LCD_SetFont(old);
        return w;
    }
    char buf[32];
};

TEST_F(TextFit, KeepsWhatFitsAndShortensTheRest)
{
    const char* text = "Throttle curve";
    u16 full = Width(text);
    EXPECT_STREQ(text, TEXTFIT_Shorten(buf, sizeof(buf), text, full, LABEL_FONT.font));
    TEXTFIT_Shorten(buf, sizeof(buf), text, full - 1, LABEL_FONT.font);
    std::string s = buf;
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ("..", s.substr(s.size() - 2));
    EXPECT_EQ(0u, std::string(text).find(s.substr(0, s.size() - 2)));
    EXPECT_LE(Width(buf), full - 1);
    // The font in use is left as it was.
    LCD_SetFont(0);
    TEXTFIT_Shorten(buf, sizeof(buf), text, 10, LABEL_FONT.font);
    EXPECT_EQ(0, LCD_GetFont());
}

TEST_F(TextFit, NeverCutsInsideACharacter)
{
    // "Höhe" with a two-byte o-umlaut: shortened until only the H is left.
    const char* text = "H\xc3\xb6he";
    for (u16 width = 0; width < Width(text); width++) {
        TEXTFIT_Shorten(buf, sizeof(buf), text, width, LABEL_FONT.font);
        std::string s = buf;
        size_t dots = s.rfind("..");
        ASSERT_NE(std::string::npos, dots) << width;
        // What stands before the dots is a whole prefix of the text.
        EXPECT_TRUE(dots == 0 || dots == 1 || dots == 3 || dots == 4) << width << " " << s;
    }
}

}  // namespace
