// The firmware's formatted printer: the C library's snprintf is the oracle for
// the conversions both share; the cases where this printer differs are listed
// on their own.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "debuglog.h"
#include "misc.h"

namespace {

std::string tfp(const char* fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    struct Sink {
        static void put(void* p, char c) { static_cast<std::string*>(p)->push_back(c); }
    };
    std::string out;
    tfp_format(&out, Sink::put, TFP_NO_LIMIT, fmt, va);
    va_end(va);
    return out;
}

TEST(TfpPrintf, MatchesSnprintfOnSharedSubset)
{
    const int ints[] = {0, 1, -1, 7, -42, 255, 12345, INT_MAX, INT_MIN, 1000000000};
    const unsigned uints[] = {0u, 1u, 255u, 0xABCDu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 4000000000u};
    const char* int_fmts[] = {"%d", "%5d", "%05d", "%1d", "%12d", "%012d", "%ld", "x%dy", "%d%%"};
    const char* uint_fmts[] = {"%u", "%x", "%X", "%8x", "%08X", "%010u", "%lu", "%lx", "%2X"};
    char want[128];
    for (const char* f : int_fmts)
        for (int v : ints) {
            // snprintf puts zero padding after the sign; this printer puts it
            // before, so negative zero-padded fields are checked separately.
            if (v < 0 && strstr(f, "%0"))
                continue;
            // The C library's l means long; here it is accepted and ignored.
            if (strchr(f, 'l'))
                snprintf(want, sizeof(want), f, (long)v);
            else
                snprintf(want, sizeof(want), f, v);
            EXPECT_EQ(tfp(f, v), want) << f << " " << v;
        }
    for (const char* f : uint_fmts)
        for (unsigned v : uints) {
            if (strchr(f, 'l'))
                snprintf(want, sizeof(want), f, (unsigned long)v);
            else
                snprintf(want, sizeof(want), f, v);
            EXPECT_EQ(tfp(f, v), want) << f << " " << v;
        }
    const char* strs[] = {"", "a", "ab", "hello world"};
    const char* str_fmts[] = {"%s", "%5s", "%1s", "[%3s]"};
    for (const char* f : str_fmts)
        for (const char* s : strs) {
            snprintf(want, sizeof(want), f, s);
            EXPECT_EQ(tfp(f, s), want) << f << " '" << s << "'";
        }
    for (int c : {65, (int)'z', (int)' '}) {
        snprintf(want, sizeof(want), "%c", c);
        EXPECT_EQ(tfp("%c", c), want);
    }
    EXPECT_EQ(tfp("100%%"), "100%");
}

TEST(TfpPrintf, OwnRules)
{
    // Runtime format texts keep the compiler's printf checks out of the way.
    std::string f;
    f = "%05d";
    EXPECT_EQ(tfp(f.c_str(), -42), "00-42");
    f = "%05s";
    EXPECT_EQ(tfp(f.c_str(), "ab"), "   ab");
    f = "%5s";
    EXPECT_EQ(tfp(f.c_str(), "ab"), "   ab");
    f = "%5c";
    EXPECT_EQ(tfp(f.c_str(), 'A'), "A");
    // An unknown letter writes nothing and takes no argument.
    f = "a%qb%dc";
    EXPECT_EQ(tfp(f.c_str(), 9), "ab9c");
    f = "%f|%d";
    EXPECT_EQ(tfp(f.c_str(), 3), "|3");
    // The end of the format ends the output, also inside a conversion.
    f = "x%";
    EXPECT_EQ(tfp(f.c_str()), "x");
    f = "x%05";
    EXPECT_EQ(tfp(f.c_str(), 1), "x");
    // A run of width digits too long for an int stays bounded.
    f = "%99999999999999d";
    EXPECT_EQ(tfp(f.c_str(), 1).size(), 1000u);
    EXPECT_EQ(tfp("%s", (const char*)nullptr), "(null)");
}

TEST(TfpPrintf, SnprintfLimit)
{
    struct Case {
        int len;
        const char* fmt;
        int value;
        const char* want;
    } cases[] = {
        {4, "%d", 12345, "123"},
        {1, "%d", 12345, ""},
        {6, "%d", 12345, "12345"},
        {5, "%8d", 42, "    "},   // the padded field is cut to the room left
        {7, "%08d", 42, "000000"},
        {3, "ab%dcd", 7, "ab"},
    };
    for (const Case& c : cases) {
        char buf[16];
        memset(buf, 'Z', sizeof(buf));
        tfp_snprintf(buf, c.len, c.fmt, c.value);
        EXPECT_STREQ(buf, c.want) << c.fmt << " len " << c.len;
        // Nothing is written beyond len bytes.
        for (int i = c.len; i < (int)sizeof(buf); i++)
            EXPECT_EQ(buf[i], 'Z') << c.fmt << " byte " << i;
    }
    char buf[4] = {'Z', 'Z', 'Z', 'Z'};
    tfp_snprintf(buf, 0, "%d", 1);
    EXPECT_EQ(buf[0], 'Z');
}

TEST(TfpPrintf, SprintfAndEmptyResult)
{
    char buf[32];
    tfp_sprintf(buf, "%s=%d", "mode", 2);
    EXPECT_STREQ(buf, "mode=2");
    // An empty result still leaves a terminated text.
    memset(buf, 'Z', sizeof(buf));
    tfp_sprintf(buf, "%s", "");
    EXPECT_STREQ(buf, "");
    memset(buf, 'Z', sizeof(buf));
    tfp_snprintf(buf, 8, "%s", "");
    EXPECT_STREQ(buf, "");
}

TEST(TfpPrintf, FprintfAndConsole)
{
    FILE* fh = tmpfile();
    ASSERT_NE(fh, nullptr);
    tfp_fprintf(fh, "%s=%u\n", "timer", 20000u);
    rewind(fh);
    char line[32] = "";
    ASSERT_NE(fgets(line, sizeof(line), fh), nullptr);
    EXPECT_STREQ(line, "timer=20000\n");
    fclose(fh);

    // The console gets every character, also for texts longer than one write.
    std::string longtext(150, 'q');
    testing::internal::CaptureStdout();
    tfp_printf("console %d\n", 5);
    tfp_printf("%s\n", longtext.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "console 5\n" + longtext + "\n");

    // ... and the debug log keeps the newest line.
    testing::internal::CaptureStdout();
    tfp_printf("last line %d\n", 77);
    testing::internal::GetCapturedStdout();
    u8 starts[DEBUGLOG_LINES];
    DEBUGLOG_FindLineEnds(starts);
    char text[64];
    DEBUGLOG_GetLine(starts[0], text, sizeof(text));
    EXPECT_STREQ(text, "last line 77");
}

} // namespace
