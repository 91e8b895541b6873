// Fonts: the name table, opening and refusing font files, glyph location,
// character and string drawing, and measuring; plus the shipped fonts.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "screen/lcd.h"
#include "screen_util.h"

namespace {

// Builds small font files in media, selects them by name and checks the drawn pixels, the measured
// sizes and the console messages. WriteFont produces the file, FONT_GetFromString turns the name
// into an index in the global table FontNames, and LCD_SetFont opens the font under that index;
// only then can text be drawn or measured. The fixture empties the table before every test, so
// indices start again from 1. Later tests feed damaged files and unsuitable names through the same
// path.
struct Glyph {
    u32 code;
    std::vector<u8> data;
};

// Writes media/<name>.fon with the given height, ranges and glyphs (one per
// character, in range order).
void WriteFont(const std::string& name, u8 height, const std::vector<std::pair<u16, u16>>& ranges,
               const std::vector<std::vector<u8>>& glyphs)
{
    // The file holds the height, the character ranges, a table of 3-byte offsets and then the
    // glyph data. There must be as many glyphs as the ranges have characters, since nothing else
    // ties the two together.
    std::vector<u8> out{height};
    auto put16 = [&](u16 v) { out.push_back(v & 0xff); out.push_back(v >> 8); };
    for (auto [first, last] : ranges) {
        put16(first);
        put16(last);
    }
    // A pair of zeros ends the range list.
    put16(0);
    put16(0);
    // The table has one offset more than there are glyphs, so that the last glyph has an end too.
    // For t8 the height and ranges take 1 + 8 + 4 = 13 bytes and the five offsets 15, so the first
    // glyph starts at 28.
    u32 offset = out.size() + 3 * (glyphs.size() + 1);
    auto put24 = [&](u32 v) { out.push_back(v & 0xff); out.push_back((v >> 8) & 0xff); out.push_back(v >> 16); };
    for (const auto& g : glyphs) {
        put24(offset);
        // A glyph's length is not stored; it is the distance to the next offset. An empty glyph
        // therefore gets two equal offsets.
        offset += g.size();
    }
    put24(offset);
    for (const auto& g : glyphs)
        out.insert(out.end(), g.begin(), g.end());
    std::ofstream("media/" + name + ".fon", std::ios::binary).write((const char*)out.data(), out.size());
}

class LcdString : public testing::Test {
  protected:
    void SetUp() override
    {
        // Font 0 is selected before the names are wiped, so the current font does not refer to a
        // cleared entry.
        LCD_SetFont(0);
        memset(FontNames, 0, sizeof(FontNames));
        LCD_Init();
        LCD_SetFontColor(1);
        // Height 8: one byte per column. 'A' a 2-column bar, 'B' a 3-column
        // pattern, Greek alpha and beta in a second range.
        WriteFont("t8", 8, {{'A', 'B'}, {0x3b1, 0x3b2}},
                  {{0xff, 0x81}, {0x01, 0x02, 0x04}, {0x0f}, {0xf0, 0xf0}});
        // Height 12: two bytes per column, rows 8..11 in bits 0..3 of the second.
        WriteFont("t12", 12, {{'0', '0'}}, {{0x01, 0x08, 0x00, 0x0f}});
    }
    // Runs while dir still exists, as members are destroyed only after TearDown.
    void TearDown() override { LCD_SetFont(0); }
    screen::ScratchDir dir;
};

}  // namespace

TEST_F(LcdString, GlyphsAreFoundAcrossRangesAndDrawnColumnByColumn)
{
    LCD_SetFont(FONT_GetFromString("t8"));
    LCD_PrintCharXY(0, 0, 'A');
    LCD_PrintCharXY(4, 0, 'B');
    LCD_PrintCharXY(8, 0, 0x3b1);
    LCD_PrintCharXY(10, 0, 0x3b2);
    // Bit 0 is the top row. The 0xff and 0x81 of 'A' give a full column and one with just its
    // first and last pixel; the single column of alpha, 0x0f, fills the upper four rows.
    EXPECT_EQ("##..#...#...\n"
              "#....#..#...\n"
              "#.....#.#...\n"
              "#.......#...\n"
              "#.........##\n"
              "#.........##\n"
              "#.........##\n"
              "##........##\n",
              screen::Area(0, 0, 12, 8));
    u16 w, h;
    LCD_GetCharDimensions(0x3b2, &w, &h);
    EXPECT_EQ(2, w);
    EXPECT_EQ(8, h);
}

TEST_F(LcdString, TwelveRowFontPacksTwoBytesPerColumn)
{
    LCD_SetFont(FONT_GetFromString("t12"));
    LCD_PrintCharXY(1, 1, '0');
    // Column 0: rows 0 and 11; column 1: rows 8..11 (drawn at 1, 1).
    std::string want = "...\n.#.\n...\n...\n...\n...\n...\n...\n...\n..#\n..#\n..#\n.##\n";
    EXPECT_EQ(want, screen::Area(0, 0, 3, 13));
}

TEST_F(LcdString, MissingGlyphDrawsTheFirstCharacter)
{
    LCD_SetFont(FONT_GetFromString("t8"));
    LCD_PrintCharXY(0, 0, 'Z');
    LCD_PrintCharXY(4, 0, 'A');
    EXPECT_EQ(screen::Area(0, 0, 2, 8), screen::Area(4, 0, 2, 8));
    // 'A' has 8 + 2 = 10 lit pixels, and the display holds it twice.
    EXPECT_EQ(10, screen::LitCount() / 2);
}

TEST_F(LcdString, OversizedGlyphIsCutToWholeColumns)
{
    // 101 bytes at two per column make 50 columns and a stray byte; the glyph is cut to 40
    // columns. The message gives the character in decimal, 87 for 'W'.
    WriteFont("huge", 12, {{'W', 'W'}}, {std::vector<u8>(101, 0xff)});
    LCD_SetFont(FONT_GetFromString("huge"));
    u16 w = 0, h = 0;
    EXPECT_EQ("Character '0087' is larger than allowed size\n",
              screen::Console([&] { LCD_GetCharDimensions('W', &w, &h); }));
    EXPECT_EQ(40, w);
    screen::Console([] { LCD_PrintCharXY(0, 0, 'W'); });
    EXPECT_EQ(40 * 12, screen::LitCount());
}

TEST_F(LcdString, ZeroWidthGlyphIsReported)
{
    WriteFont("gap", 8, {{'a', 'c'}}, {{0x01}, {}, {0x01}});
    LCD_SetFont(FONT_GetFromString("gap"));
    EXPECT_EQ("Could not locate character U-0062\n", screen::Console([] { LCD_PrintCharXY(0, 0, 'b'); }));
    EXPECT_EQ(0, screen::LitCount());
}

TEST_F(LcdString, LinesAndMeasurement)
{
    WriteFont("h7", 7, {{'A', 'B'}, {'a', 'b'}}, {{0x7f, 0x41}, {0x7f, 0x49, 0x36}, {0x01}, {0x01, 0x01}});
    LCD_SetFont(FONT_GetFromString("h7"));
    // The second line starts at y = 8, the height of 7 plus one row of space.
    LCD_PrintStringXY(10, 0, "A\nB");
    EXPECT_EQ("##.\n#.#\n#.#\n", screen::Area(10, 8, 3, 3));
    EXPECT_EQ("##\n", screen::Area(10, 0, 2, 1));
    // Each character counts its width plus one column of space, also at the end of a line, and the
    // widest line decides. "AB\na" is (2 + 1) + (3 + 1) = 7 wide and 7 + 8 = 15 high. A newline at
    // the end adds a further line, and an empty text still has the height of one.
    struct {
        const char* text;
        u16 w, h;
    } cases[] = {
        {"", 0, 7},
        {"ab", 1 + 1 + 2 + 1, 7},
        {"AB\na", 2 + 1 + 3 + 1, 7 + 8},
        {"a\nAB\n", 2 + 1 + 3 + 1, 7 + 8 + 8},
        {"\xce\xb1", 2 + 1, 7},  // not in the font: drawn as the first character
    };
    for (const auto& c : cases) {
        u16 w, h;
        LCD_GetStringDimensions((const u8*)c.text, &w, &h);
        EXPECT_EQ(c.w, w) << c.text;
        EXPECT_EQ(c.h, h) << c.text;
    }
}

TEST_F(LcdString, InvalidUtf8EndsTheText)
{
    LCD_SetFont(FONT_GetFromString("t8"));
    // The literal is split because a hex escape takes in every hex digit that follows, and B is
    // one.
    LCD_PrintStringXY(0, 0, "A\xff" "B");
    EXPECT_EQ(10, screen::LitCount());
    u16 w, h;
    LCD_GetStringDimensions((const u8*)"A\xff" "B", &w, &h);
    // Measuring stops at the same place as drawing: the 2 columns of 'A' and one of space.
    EXPECT_EQ(3, w);
}

TEST_F(LcdString, ElevenNamesOverflowTheTable)
{
    const char* names[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(i + 1, FONT_GetFromString(names[i]));
    // Names are found without regard to case, and a repeated name gets its old index instead of a
    // new place.
    EXPECT_EQ(3, FONT_GetFromString("F3"));
    // Starts at a value no lookup returns, so the 0 below must come from the call.
    u8 idx = 99;
    EXPECT_EQ("Unknown font: f11\n", screen::Console([&] { idx = FONT_GetFromString("f11"); }));
    EXPECT_EQ(0, idx);
    // A full table refuses new names but still finds those it holds.
    EXPECT_EQ(10, FONT_GetFromString("f10"));
}

TEST_F(LcdString, LongNamesAreKeptToEightCharacters)
{
    EXPECT_EQ(1, FONT_GetFromString("verylongname"));
    EXPECT_STREQ("verylong", FontNames[0]);
    // The search has to shorten the name in the same way as storing did, or this would take a
    // second place.
    EXPECT_EQ(1, FONT_GetFromString("VERYLONGNAME"));
}

TEST_F(LcdString, BrokenFontFileKeepsThePreviousFont)
{
    u8 good = FONT_GetFromString("t8");
    EXPECT_EQ(0, LCD_SetFont(good));
    std::ofstream("media/empty.fon");
    std::ofstream("media/cut.fon") << "\x08\x41\x00\x42";
    std::vector<std::pair<u16, u16>> many;
    // Ranges of one character with a gap between them, so that none could be joined; 21 of them
    // are refused.
    for (int i = 0; i < 21; i++)
        many.push_back({u16(0x100 + 2 * i), u16(0x100 + 2 * i)});
    WriteFont("many", 8, many, std::vector<std::vector<u8>>(21, {0x01}));
    struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"absent", "Couldn't open font file: media/absent.fon\n"},
        {"empty", "Failed to read height from font\n"},
        {"cut", "Failed to parse font range table\n"},
        {"many", "Failed to parse font range table\n"},
    };
    for (const auto& c : cases) {
        u8 idx = FONT_GetFromString(c.name);
        // LCD_SetFont returns the font that was selected before the call. After a failure the same
        // font must also still be current.
        u8 before = 99;
        EXPECT_EQ(c.message, screen::Console([&] { before = LCD_SetFont(idx); })) << c.name;
        EXPECT_EQ(good, before) << c.name;
        EXPECT_EQ(good, LCD_GetFont()) << c.name;
    }
    // The old font must remain usable for drawing, beyond merely being reported as current.
    LCD_PrintCharXY(0, 0, 'A');
    EXPECT_EQ(10, screen::LitCount());
}

TEST_F(LcdString, ShippedFontsCoverEveryScript)
{
    const char* fonts[] = {"tiny", "small", "normal", "medium", "bold", "big"};
    const char* text = "Ab1:\xc3\xa9\xc3\x9f\xc5\x81\xce\xa9\xce\xbb\xd0\x96\xd1\x8f";  // é ß Ł Ω λ Ж я
    int y = 0;
    for (const char* f : fonts) {
        ASSERT_EQ("", screen::Console([&] { LCD_SetFont(FONT_GetFromString(f)); })) << f;
        u16 w, h;
        LCD_GetStringDimensions((const u8*)text, &w, &h);
        EXPECT_EQ("", screen::Console([&] { LCD_PrintStringXY(0, y, text); })) << f;
        // Each font's line goes below the previous one by its own measured height, so the stored
        // screen depends on measuring as well as on drawing.
        y += h + 1;
    }
    screen::ExpectScreen("fonts");
}

TEST_F(LcdString, GarbageFontFilesDrawOnlyInsideTheGlyphBox)
{
    // Random bytes, a table cut short and offsets past the end: every text
    // draws at most inside the boxes of the characters, and nothing crashes.
    u32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int n = 0; n < 40; n++) {
        std::vector<u8> bytes(1 + next() % 300);
        for (auto& b : bytes)
            b = next();
        // Every fourth round gets a usable height, so that the random bytes after it are tried
        // with a normal row count.
        if (n % 4 == 0)
            bytes[0] = 8;
        std::ofstream("media/junk.fon", std::ios::binary).write((const char*)bytes.data(), bytes.size());
        // The same name is used in every round, so both the selection and the table are reset
        // before the new file is opened.
        LCD_SetFont(0);
        memset(FontNames, 0, sizeof(FontNames));
        LCD_Init();
        screen::Console([] {
            LCD_SetFont(FONT_GetFromString("junk"));
            u16 w, h;
            LCD_GetStringDimensions((const u8*)"Hello \xce\xa9", &w, &h);
            LCD_PrintStringXY(100, 60, "Hello \xce\xa9");
        });
        // Only the area right of and below the start point can be touched.
        EXPECT_EQ(0, screen::LitCount() - [] {
            int n = 0;
            for (int y = 60; y < LCD_HEIGHT; y++)
                for (int x = 100; x < LCD_WIDTH; x++)
                    n += SIM_Pixel(x, y);
            return n;
        }()) << n;
    }
    WriteFont("short", 8, {{'A', 'C'}}, {{0x01}, {0x01}, {0x01}});
    std::string path = "media/short.fon";
    // Keeps the height byte, the 8 bytes of ranges and 5 of the 12 bytes of offsets. The start of
    // 'A' can still be read, but its end, the second offset, is incomplete.
    ASSERT_EQ(0, truncate(path.c_str(), 1 + 8 + 5));  // inside the offset table
    LCD_SetFont(0);
    memset(FontNames, 0, sizeof(FontNames));
    LCD_Init();
    LCD_SetFont(FONT_GetFromString("short"));
    std::string out = screen::Console([] { LCD_PrintStringXY(0, 0, "ABC"); });
    EXPECT_EQ(0, screen::LitCount());
    // Searched for instead of compared whole, because the other characters may print messages of
    // their own.
    EXPECT_NE(std::string::npos, out.find("Could not locate character U-0041"));
}

TEST_F(LcdString, FontNamesThatLeadOutOfTheMediaFolderAreRefused)
{
    // Path separators and ".." are refused before any file is opened: the result is 0, the value
    // for no font, and the message repeats the name as given.
    for (const char* name : {"../t8", "/etc/t8", "a/b", ".."}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(FONT_GetFromString(name), 0) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Refused file name: ") + name + "\n");
    }
}
