// The shipped pictures as the display reads them: every BMP file made from a
// drawn source under tools/pictures/ draws exactly the source's ink, and has
// the sizes the pages rely on.
#include <dirent.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "screen/lcd.h"
#include "screen_util.h"

namespace {

const std::string SOURCES = std::string(SHIPPED_DATA_DIR) + "/../../../tools/pictures";

struct Picture {
    std::string output;
    std::vector<std::string> rows;   // all cells side by side
};

// Reads a picture source: "output PATH", "= name" starting a cell, rows of
// '#' (ink) and '.'; cells are placed left to right.
Picture ReadSource(const std::string& path)
{
    Picture p;
    std::ifstream in(path);
    std::string line;
    std::vector<std::vector<std::string>> cells;
    while (std::getline(in, line)) {
        if (line.rfind("output ", 0) == 0)
            p.output = line.substr(7);
        else if (line.rfind("=", 0) == 0)
            cells.emplace_back();
        else if (!line.empty() && line.find_first_not_of("#.") == std::string::npos && !cells.empty())
            cells.back().push_back(line);
    }
    for (size_t r = 0; !cells.empty() && r < cells[0].size(); r++) {
        std::string row;
        for (const auto& c : cells)
            row += c[r];
        p.rows.push_back(row);
    }
    return p;
}

std::vector<std::string> SourceFiles()
{
    std::vector<std::string> files;
    DIR* d = opendir(SOURCES.c_str());
    if (!d)
        return files;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pic") == 0)
            files.push_back(SOURCES + "/" + n);
    }
    closedir(d);
    return files;
}

TEST(Pictures, EveryPictureDrawsItsSource)
{
    std::vector<std::string> files = SourceFiles();
    ASSERT_GE(files.size(), 12u);
    for (const std::string& f : files) {
        Picture p = ReadSource(f);
        ASSERT_FALSE(p.rows.empty()) << f;
        std::string bmp = std::string(SHIPPED_DATA_DIR) + "/" + p.output;
        u16 w = 0, h = 0;
        ASSERT_EQ(1, LCD_ImageDimensions(bmp.c_str(), &w, &h)) << bmp;
        EXPECT_EQ(p.rows[0].size(), w) << bmp;
        EXPECT_EQ(p.rows.size(), h) << bmp;
        EXPECT_EQ(0, LCD_ImageIsTransparent(bmp.c_str())) << bmp;
        // Wide strips are checked one display-wide window at a time.
        for (u16 x0 = 0; x0 < w; x0 += LCD_WIDTH) {
            u16 ww = w - x0 < LCD_WIDTH ? w - x0 : LCD_WIDTH;
            LCD_Clear(0);
            LCD_DrawWindowedImageFromFile(0, 0, bmp.c_str(), ww, h, x0, 0);
            std::string want;
            for (const std::string& row : p.rows)
                want += row.substr(x0, ww) + "\n";
            EXPECT_EQ(want, screen::Area(0, 0, ww, h)) << bmp << " from column " << x0;
        }
    }
}

TEST(Pictures, SizesThePagesUse)
{
    struct Want {
        const char* file;
        u16 w, h;
    };
    // Toggle strips are 8-pixel icons, 11 high; model icons fill the 52 x 36
    // model element; the splash leaves room for the version line.
    const Want wants[] = {
        {"modelico/heli.bmp", 52, 36}, {"modelico/plane.bmp", 52, 36}, {"modelico/multi.bmp", 52, 36},
        {"media/noicon.bmp", 52, 36},
    };
    for (const Want& want : wants) {
        u16 w = 0, h = 0;
        std::string path = std::string(SHIPPED_DATA_DIR) + "/" + want.file;
        ASSERT_EQ(1, LCD_ImageDimensions(path.c_str(), &w, &h)) << want.file;
        EXPECT_EQ(want.w, w) << want.file;
        EXPECT_EQ(want.h, h) << want.file;
    }
    for (int i = 0; i < 4; i++) {
        std::string path = std::string(SHIPPED_DATA_DIR) + "/media/toggle" + std::to_string(i) + ".bmp";
        u16 w = 0, h = 0;
        ASSERT_EQ(1, LCD_ImageDimensions(path.c_str(), &w, &h)) << path;
        EXPECT_EQ(0, w % 8) << path;
        EXPECT_EQ(11, h) << path;
    }
    u16 w = 0, h = 0;
    ASSERT_EQ(1, LCD_ImageDimensions((std::string(SHIPPED_DATA_DIR) + "/media/splash.bmp").c_str(), &w, &h));
    EXPECT_LE(w, 126);
    EXPECT_LT(h, 61 - 12);
}

}  // namespace
