// Test helpers for everything that draws: the in-memory display as text or as
// a PBM picture, golden-picture comparison, a scratch directory holding a copy
// of the shipped media, and console capture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hal.h"
#include "target/sim/sim.h"

namespace screen {

// Rows of the area (x, y, w, h): '#' lit, '.' dark.
inline std::string Area(int x, int y, int w, int h)
{
    std::string s;
    for (int r = y; r < y + h; r++) {
        for (int c = x; c < x + w; c++)
            s += SIM_Pixel(c, r) ? '#' : '.';
        s += '\n';
    }
    return s;
}

inline int LitCount()
{
    int n = 0;
    for (int y = 0; y < LCD_HEIGHT; y++)
        for (int x = 0; x < LCD_WIDTH; x++)
            n += SIM_Pixel(x, y);
    return n;
}

// The whole display as a plain PBM (P1) picture.
inline std::string Pbm()
{
    std::ostringstream o;
    o << "P1\n" << LCD_WIDTH << " " << LCD_HEIGHT << "\n";
    for (int y = 0; y < LCD_HEIGHT; y++) {
        for (int x = 0; x < LCD_WIDTH; x++)
            o << (SIM_Pixel(x, y) ? '1' : '0');
        o << "\n";
    }
    return o.str();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compares the display with tests/data/screens/<name>.pbm. With
// KORAX_UPDATE_GOLDEN set the picture is written instead, for review by eye.
inline void ExpectScreen(const std::string& name)
{
    std::string path = std::string(TEST_DATA_DIR) + "/screens/" + name + ".pbm";
    std::string now = Pbm();
    if (getenv("KORAX_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << now;
        return;
    }
    std::string want = ReadFile(path);
    ASSERT_FALSE(want.empty()) << "missing golden picture " << path;
    EXPECT_EQ(want, now) << "screen differs from " << path;
}

// A scratch directory with media/ copied from the shipped file system; the
// working directory while the test runs.
class ScratchDir {
  public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/korax-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        std::string cmd = "cp -r " SHIPPED_DATA_DIR "/media " + dir_ + "/";
        EXPECT_EQ(0, system(cmd.c_str()));
        EXPECT_EQ(0, chdir(dir_.c_str()));
    }
    ~ScratchDir()
    {
        EXPECT_EQ(0, chdir(old_));
        free(old_);
        std::string cmd = "rm -rf " + dir_;
        EXPECT_EQ(0, system(cmd.c_str()));
    }
    const std::string& path() const { return dir_; }

  private:
    std::string dir_;
    char* old_;
};

// Runs `fn` and returns what it printed on the console.
template <typename F>
std::string Console(F fn)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace screen
