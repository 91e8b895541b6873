// The debug log's ring: lines stored, the oldest whole line dropped when full,
// line starts found newest first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuglog.h"

namespace {

std::vector<std::string> lines()
{
    u8 starts[DEBUGLOG_LINES];
    DEBUGLOG_FindLineEnds(starts);
    std::vector<std::string> out;
    for (u8 s : starts) {
        if (s == DEBUGLOG_NO_LINE)
            break;
        char buf[DEBUGLOG_SIZE + 1];
        DEBUGLOG_GetLine(s, buf, sizeof(buf));
        out.push_back(buf);
    }
    return out;
}

void put(const std::string& s)
{
    for (char c : s)
        DEBUGLOG_Putc(c);
}

// The ring is shared by the whole test program: fill it with one long line
// without a line end, so every case starts from one known oldest line.
void reset_ring()
{
    put("\n");
    put(std::string(DEBUGLOG_SIZE, 'r'));
    put("\n");
}

TEST(Debuglog, StoresLinesNewestFirst)
{
    reset_ring();
    put("abc\n");
    std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 1u);
    EXPECT_EQ(l[0], "abc");
    put("def\nghi");
    l = lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "ghi");
    EXPECT_EQ(l[1], "def");
    EXPECT_EQ(l[2], "abc");
    EXPECT_TRUE(DEBUGLOG_TakeChanged());
    EXPECT_FALSE(DEBUGLOG_TakeChanged());
}

TEST(Debuglog, FullRingDropsWholeOldestLines)
{
    reset_ring();
    // 20 lines of 9 characters and a line end: 200 characters, more than the
    // 199 the ring holds, so the oldest line goes.
    for (int i = 0; i < 20; i++) {
        char text[16];
        snprintf(text, sizeof(text), "line%05d\n", i);
        put(text);
    }
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 19u);
    EXPECT_EQ(l.front(), "line00019");
    EXPECT_EQ(l.back(), "line00001");

    // A line longer than the ring: only its newest 199 characters stay.
    std::string huge;
    for (int i = 0; i < 300; i++)
        huge.push_back('a' + i % 26);
    put(huge);
    l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], huge.substr(300 - (DEBUGLOG_SIZE - 1)));
}

TEST(Debuglog, AddStrEndsTheLine)
{
    reset_ring();
    DEBUGLOG_AddStr("one");
    DEBUGLOG_AddStr("two");
    std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[0], "two");
    EXPECT_EQ(l[1], "one");
    char small[3];
    u8 starts[DEBUGLOG_LINES];
    DEBUGLOG_FindLineEnds(starts);
    DEBUGLOG_GetLine(starts[0], small, sizeof(small));
    EXPECT_STREQ(small, "tw");
    DEBUGLOG_GetLine(DEBUGLOG_NO_LINE, small, sizeof(small));
    EXPECT_STREQ(small, "");
}

} // namespace
