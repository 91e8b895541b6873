// The BMP reader against pictures written by ImageMagick: the three accepted
// pixel forms, windows, odd widths, transparency, and every refused form.
#include <sys/stat.h>

#include <fstream>

#include "misc.h"
#include "screen/lcd.h"
#include "screen_util.h"

namespace {

// Has ImageMagick turn one computed pattern into BMP files of several pixel forms, draws them on
// the in-memory display and compares the pixels with the same pattern computed again. Pattern is
// the single source of truth: Convert writes it to disk and Expected renders the wanted area from
// it. The fixture creates the set of files anew for every test, so a test may patch or truncate
// them freely. Tests that draw more than once call LCD_Init in between where earlier pixels would
// disturb the count.
const int PW = 37, PH = 9;  // odd width: every row carries 2 padding bytes

// The test picture: 1 is black.
int Pattern(int x, int y)
{
    // Stepping one column adds 3 and one row adds 5, modulo 11, so neighbouring rows and columns
    // differ and a picture shifted by a single pixel no longer matches. For example (0, 0) gives 0
    // and is black, (1, 0) gives 3 and is white, (4, 0) gives 12 % 11 = 1 and is black.
    return (x * 3 + y * 5) % 11 < 3;
}

// Writes the pattern as a PBM and has ImageMagick turn it into `name` with
// the given options (before the output name).
void Convert(const std::string& name, const std::string& options)
{
    std::ofstream pbm("pattern.pbm");
    pbm << "P1\n" << PW << " " << PH << "\n";
    for (int y = 0; y < PH; y++) {
        for (int x = 0; x < PW; x++)
            pbm << Pattern(x, y) << ' ';
        pbm << '\n';
    }
    // The command below reads the file in another process, so the buffered text must be on disk
    // first.
    pbm.close();
    // An option text ending in ':' is a format prefix that must touch the file name, as in
    // "bmp3:rgb24.bmp"; other options need a blank. The options must not be empty, because back()
    // is called on them.
    std::string sep = options.back() == ':' ? "" : " ";
    std::string cmd = "convert pattern.pbm " + options + sep + name;
    // ASSERT leaves only this function, so after a failed conversion SetUp still goes on to the
    // next file.
    ASSERT_EQ(0, system(cmd.c_str())) << cmd;
}

// Overwrites four bytes in place, lowest byte first as BMP headers store them. The tests use
// offset 18 for the width, 22 for the height and 30 for the compression field.
void Patch32(const std::string& name, long offset, u32 value)
{
    // Opening for input and output together keeps the existing contents; output alone would empty
    // the file.
    std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    char b[4] = {(char)value, (char)(value >> 8), (char)(value >> 16), (char)(value >> 24)};
    f.write(b, 4);
}

void Truncate(const std::string& name, long len)
{
    ASSERT_EQ(0, truncate(name.c_str(), len));
}

// Gives -1 if the file cannot be examined.
long FileSize(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_size : -1;
}

// The expected display area for a window of the pattern, lit where `lit`.
std::string Expected(int w, int h, int x_off, int y_off, int lit)
{
    // Pattern yields 0 or 1, so lit = 1 shows the black pixels as '#' and lit = 0 would give the
    // inverse.
    std::string s;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            s += Pattern(x + x_off, y + y_off) == lit ? '#' : '.';
        s += '\n';
    }
    return s;
}

class LcdImage : public testing::Test {
  protected:
    void SetUp() override
    {
        LCD_Init();
        Convert("rgb565.bmp", "-type TrueColor -define bmp:subtype=RGB565");
        Convert("rgb555.bmp", "-type TrueColor -define bmp:subtype=RGB555 bmp3:");
        // ImageMagick writes 16-bit pictures only with bit fields; the same file
        // marked as compression 0 is the plain 16-bit (5-5-5) form.
        Convert("plain16.bmp", "-type TrueColor -define bmp:subtype=RGB555 bmp3:");
        Patch32("plain16.bmp", 30, 0);
        // White becomes transparent and black stays opaque, so the alpha bit alone separates the
        // two.
        Convert("argb1555.bmp", "-transparent white -define bmp:subtype=ARGB1555");
        Convert("rgb24.bmp", "-type TrueColor bmp3:");
        Convert("palette8.bmp", "-type Palette -colors 16 -depth 8 bmp3:");
    }
    screen::ScratchDir dir;
};

}  // namespace

TEST_F(LcdImage, OpaqueFormsDrawDarkPixelsLitWithoutRowShift)
{
    // Both files must give the same pixels, although one has 5-6-5 and the other 5-5-5 colours.
    for (const char* file : {"rgb565.bmp", "plain16.bmp"}) {
        LCD_Init();
        std::string out = screen::Console([&] { LCD_DrawWindowedImageFromFile(3, 2, file, -1, -1, 0, 0); });
        EXPECT_EQ("", out) << file;
        EXPECT_EQ(Expected(PW, PH, 0, 0, 1), screen::Area(3, 2, PW, PH)) << file;
        // Nothing outside the picture's place.
        int inside = 0;
        for (int y = 0; y < PH; y++)
            for (int x = 0; x < PW; x++)
                inside += Pattern(x, y);
        EXPECT_EQ(inside, screen::LitCount()) << file;
    }
}

TEST_F(LcdImage, WindowsWithOffsetsTakeTheRightRows)
{
    // -1 stands for the full picture size. Several windows end exactly at the picture's edge, the
    // last place still allowed: 27 + 10 = 37 columns, 5 + 4 = 9 rows, and (36, 8) is the very last
    // pixel.
    struct {
        int w, h, x_off, y_off;
    } cases[] = {{5, 3, 2, 1}, {PW, 4, 0, 5}, {10, PH, 27, 0}, {1, 1, 36, 8}, {6, -1, 3, 0}, {-1, 2, 0, 7}};
    for (const auto& c : cases) {
        LCD_Init();
        LCD_DrawWindowedImageFromFile(60, 30, "rgb565.bmp", c.w, c.h, c.x_off, c.y_off);
        int w = c.w < 0 ? PW : c.w, h = c.h < 0 ? PH : c.h;
        EXPECT_EQ(Expected(w, h, c.x_off, c.y_off, 1), screen::Area(60, 30, w, h))
            << c.w << "x" << c.h << "+" << c.x_off << "+" << c.y_off;
        // The row just below the window must stay dark, which catches a reader that draws one row
        // too many.
        EXPECT_EQ(std::string(w, '.') + "\n", screen::Area(60, 30 + h, w, 1));
    }
}

TEST_F(LcdImage, TransparentPixelsKeepWhatIsBehind)
{
    EXPECT_EQ(1, LCD_ImageIsTransparent("argb1555.bmp"));
    EXPECT_EQ(0, LCD_ImageIsTransparent("rgb565.bmp"));
    EXPECT_EQ(0, LCD_ImageIsTransparent("missing.bmp"));
    // The box covers columns 10 to 29 of the picture's rows, leaving dark ground on both sides to
    // compare with.
    LCD_FillRect(10, 10, 20, PH, 1);
    LCD_DrawWindowedImageFromFile(0, 10, "argb1555.bmp", -1, -1, 0, 0);
    // Black opaque pixels are written dark, transparent ones keep the box.
    std::string want;
    for (int y = 0; y < PH; y++) {
        for (int x = 0; x < PW; x++)
            want += (x >= 10 && x < 30 && !Pattern(x, y)) ? '#' : '.';
        want += '\n';
    }
    EXPECT_EQ(want, screen::Area(0, 10, PW, PH));
    // A window starting inside the picture places its transparent rows too.
    LCD_Init();
    // The window of 7 x 4 at (2, 3) lies wholly inside this box, so every transparent pixel must
    // come out lit.
    LCD_FillRect(0, 0, 20, 20, 1);
    LCD_DrawWindowedImageFromFile(2, 3, "argb1555.bmp", 7, 4, 5, 2);
    want.clear();
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 7; x++)
            want += Pattern(x + 5, y + 2) ? '.' : '#';
        want += '\n';
    }
    EXPECT_EQ(want, screen::Area(2, 3, 7, 4));
}

TEST_F(LcdImage, RefusedFormsPrintTheirMessageAndDrawNothing)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream("short.bmp") << "BM1234";
    std::ofstream("notbmp.bmp") << std::string(100, 'x');
    // A file too short for its header and one of sufficient length without the BMP signature give
    // the same message. rgb555.bmp gets past the first format check and is stopped by the second.
    struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"rgb24.bmp", "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n"},
        {"palette8.bmp", "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n"},
        {"rgb555.bmp", "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct second check\n"},
        {"short.bmp", "DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n"},
        {"notbmp.bmp", "DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n"},
    };
    for (const auto& c : cases) {
        LCD_Init();
        EXPECT_EQ(c.message, screen::Console([&] { LCD_DrawWindowedImageFromFile(0, 0, c.file, -1, -1, 0, 0); }))
            << c.file;
        EXPECT_EQ(0, screen::LitCount()) << c.file;
    }
    EXPECT_EQ("DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n",
              screen::Console([] { LCD_ImageIsTransparent("short.bmp"); }));
}

TEST_F(LcdImage, MissingPictureClearsOnlyAKnownArea)
{
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, 1);
    EXPECT_EQ("DEBUG: LCD_DrawWindowedImageFromFile: Image not found: none.bmp\n",
              screen::Console([] { LCD_DrawWindowedImageFromFile(4, 4, "none.bmp", -1, 10, 0, 0); }));
    // With a height given but the width left at -1 the area is unknown, so the lit display stays
    // as it was.
    EXPECT_EQ(LCD_WIDTH * LCD_HEIGHT, screen::LitCount());
    LCD_DrawWindowedImageFromFile(4, 4, "none.bmp", 10, 5, 0, 0);
    // Both sizes are known here, so 10 x 5 = 50 pixels go dark in rows 4 to 8; row 9 must still be
    // lit.
    EXPECT_EQ(LCD_WIDTH * LCD_HEIGHT - 50, screen::LitCount());
    EXPECT_EQ("##########\n", screen::Area(4, 9, 10, 1));
}

TEST_F(LcdImage, WindowOutOfBoundsIsRefused)
{
    std::string out = screen::Console([] { LCD_DrawWindowedImageFromFile(0, 0, "rgb565.bmp", 30, 5, 10, 0); });
    // The bounds printed are offset plus size: 10 + 30 = 40 columns are asked of a picture with
    // 37.
    EXPECT_EQ("DEBUG: LCD_DrawWindowedImageFromFile (rgb565.bmp): Dimensions asked for are out of bounds\n"
              "size: (37 x 9) bounds(40 x 5)\n",
              out);
    EXPECT_EQ(0, screen::LitCount());
}

TEST_F(LcdImage, FileCutShortStopsAtTheLastWholeRow)
{
    // Subtracting the 9 x 76 = 684 bytes of rows leaves the offset where the pixel data starts,
    // whatever header length ImageMagick chose.
    long data = FileSize("rgb565.bmp") - PH * 76;  // rows of 37 pixels: 74 bytes + 2 padding
    // Keeps three whole rows and 10 bytes of the fourth, which must not be drawn even in part.
    Truncate("rgb565.bmp", data + 3 * 76 + 10);
    LCD_DrawWindowedImageFromFile(0, 0, "rgb565.bmp", -1, -1, 0, 0);
    // Rows are stored bottom first: the three complete ones are the picture's last.
    std::string want;
    for (int y = 0; y < PH - 3; y++)
        want += std::string(PW, '.') + "\n";
    EXPECT_EQ(want + Expected(PW, 3, 0, PH - 3, 1), screen::Area(0, 0, PW, PH));
}

TEST_F(LcdImage, HeaderClaimingAHugePictureDrawsNothing)
{
    Patch32("rgb565.bmp", 18, 100000);
    LCD_DrawWindowedImageFromFile(0, 0, "rgb565.bmp", -1, -1, 0, 0);
    EXPECT_EQ(0, screen::LitCount());
    // The width patched above is still in the file, so now both sizes are huge, and even a small
    // window must be refused.
    Patch32("rgb565.bmp", 22, 100000);
    LCD_DrawWindowedImageFromFile(0, 0, "rgb565.bmp", 20, 20, 0, 0);
    EXPECT_EQ(0, screen::LitCount());
    u16 w, h;
    EXPECT_EQ(1, LCD_ImageDimensions("rgb565.bmp", &w, &h));
    // The sizes are returned in 16 bits, so only the low part of the width arrives: 100000 - 65536
    // = 34464.
    EXPECT_EQ(100000 & 0xffff, w);
}

TEST_F(LcdImage, DimensionsComeFromTheHeader)
{
    u16 w = 0, h = 0;
    EXPECT_EQ(1, LCD_ImageDimensions("argb1555.bmp", &w, &h));
    EXPECT_EQ(PW, w);
    EXPECT_EQ(PH, h);
    EXPECT_EQ(0, LCD_ImageDimensions("none.bmp", &w, &h));
    std::ofstream("short.bmp") << "BM12";
    EXPECT_EQ("DEBUG: LCD_ImageDimensions: Buffer read issue?\n",
              screen::Console([&] { EXPECT_EQ(0, LCD_ImageDimensions("short.bmp", &w, &h)); }));
}

TEST_F(LcdImage, DamagedFilesNeverDrawOutsideTheirWindow)
{
    // A real picture with random header and data bytes changed: whatever is
    // drawn stays inside the requested window, and nothing is read past a buffer.
    std::string good = screen::ReadFile("rgb565.bmp");
    // A fixed seed makes every run damage the same bytes, so a failing round can be repeated from
    // its number.
    u32 seed = 777;
    // The low bits of such a generator repeat after short periods, so the upper 16 are used.
    auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int n = 0; n < 60; n++) {
        std::string bad = good;
        for (int k = 0; k < 4; k++)
            bad[next() % 70] = (char)next();
        // Every third round also cuts the file, possibly down to nothing.
        if (n % 3 == 0)
            bad.resize(next() % bad.size());
        std::ofstream("bad.bmp", std::ios::binary) << bad;
        LCD_Init();
        screen::Console([] {
            // First with a window that fits the display, then with the size the damaged header
            // claims, where only the display edges limit the drawing.
            LCD_DrawWindowedImageFromFile(90, 40, "bad.bmp", 30, 20, 0, 0);
            LCD_DrawWindowedImageFromFile(90, 40, "bad.bmp", -1, -1, 0, 0);
            LCD_ImageIsTransparent("bad.bmp");
        });
        int outside = 0;
        for (int y = 0; y < LCD_HEIGHT; y++)
            for (int x = 0; x < LCD_WIDTH; x++)
                outside += SIM_Pixel(x, y) && (x < 90 || y < 40);
        EXPECT_EQ(0, outside) << n;
    }
}

TEST_F(LcdImage, PictureOverTheDisplayEdgesShowsItsVisiblePart)
{
    for (const char* file : {"rgb565.bmp", "argb1555.bmp"}) {
        LCD_Init();
        // Only this 8 x 4 corner is visible from (120, 60). Lighting it first tells the files
        // apart: the opaque one darkens it at white pixels, the transparent one at black pixels.
        LCD_FillRect(120, 60, 8, 4, 1);
        LCD_DrawWindowedImageFromFile(120, 60, file, -1, -1, 0, 0);
        int lit = std::string(file) == "rgb565.bmp";
        std::string want;
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++)
                want += (lit ? Pattern(x, y) : !Pattern(x, y)) ? '#' : '.';
            want += '\n';
        }
        EXPECT_EQ(want, screen::Area(120, 60, 8, 4)) << file;
    }
    // Entirely off the display: nothing at all.
    LCD_Init();
    // The start points lie just past the 128 columns and the 64 rows.
    LCD_DrawWindowedImageFromFile(130, 0, "rgb565.bmp", -1, -1, 0, 0);
    LCD_DrawWindowedImageFromFile(0, 70, "rgb565.bmp", -1, -1, 0, 0);
    EXPECT_EQ(0, screen::LitCount());
}
