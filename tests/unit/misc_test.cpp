// Shared utilities: CRC-32, UTF-8 decoding, strict parsing, bounded copy, the
// random generator and the file test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "misc.h"

namespace {

TEST(Misc, CrcKnownVectors)
{
    struct {
        const char* text;
        u32 crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (auto& c : cases)
        EXPECT_EQ(Crc(c.text, (u32)strlen(c.text)), c.crc) << c.text;
    const u8 zeros[32] = {};
    EXPECT_EQ(Crc(zeros, sizeof(zeros)), 0x190A55ADu);
}

TEST(Misc, Utf8EveryLength)
{
    struct {
        const char* bytes;
        unsigned len;
        u32 code;
    } cases[] = {
        {"A", 1, 0x41},
        {"\x7F", 1, 0x7F},
        {"\xC3\xA4", 2, 0xE4},           // a with diaeresis
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE2\x82\xAC", 3, 0x20AC},     // euro sign
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF7\xBF\xBF\xBF", 4, 0x1FFFFF},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFB\xBF\xBF\xBF\xBF", 5, 0x3FFFFFF},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        {"\xC0\x80", 2, 0},               // over-long forms are not rejected
    };
    for (auto& c : cases) {
        u32 ch = 0xDEAD;
        const char* next = utf8_to_u32(c.bytes, &ch);
        ASSERT_NE(next, nullptr) << c.code;
        EXPECT_EQ(next - c.bytes, (long)c.len) << c.code;
        EXPECT_EQ(ch, c.code);
    }
    for (const char* bad : {"\x80", "\xBF", "\xFE", "\xFF"}) {
        u32 ch = 0;
        EXPECT_EQ(utf8_to_u32(bad, &ch), nullptr) << (unsigned)(u8)bad[0];
    }
    // A sequence cut short by the end of the text stops at the terminator.
    const char cut[] = "\xE2\x82";
    u32 ch;
    const char* next = utf8_to_u32(cut, &ch);
    EXPECT_EQ(next, cut + 2);
    EXPECT_EQ(*next, 0);
}

TEST(Misc, ExactAtoi)
{
    struct {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12}, {"-7", -7}, {"+5", 5}, {"  42", 42}, {"0", 0}, {"2147483647", 2147483647},
        {"-2147483648", (int)0x80000000u}, {"12a", 0}, {"", 0}, {"-", 0}, {"a12", 0},
        {"12 ", 0}, {"99999999999", 0}, {"1.5", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(exact_atoi(c.text), c.value) << "'" << c.text << "'";
}

TEST(Misc, Strlcpy)
{
    char buf[8];
    memset(buf, 'Z', sizeof(buf));
    EXPECT_EQ(strlcpy(buf, "hello", 1), 5u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 'Z');
    EXPECT_EQ(strlcpy(buf, "hello world", sizeof(buf)), 11u);
    EXPECT_STREQ(buf, "hello w");
    EXPECT_EQ(strlcpy(buf, "hi", sizeof(buf)), 2u);
    EXPECT_STREQ(buf, "hi");
    buf[0] = 'Z';
    EXPECT_EQ(strlcpy(buf, "abc", 0), 3u);
    EXPECT_EQ(buf[0], 'Z');

    std::string longer(TEMPSTRINGLENGTH + 50, 'x');
    tempstring_cpy(longer.c_str());
    EXPECT_EQ(strlen(tempstring), (size_t)TEMPSTRINGLENGTH - 1);
}

TEST(Misc, RandomGenerator)
{
    // Same seed and inputs give the same outputs.
    u32 a = 0x4D3AB5D0u, b = 0x4D3AB5D0u;
    for (u8 in : {0x12, 0x34, 0x00, 0xFF})
        EXPECT_EQ(rand32_r(&a, in), rand32_r(&b, in));
    // One step with a zero input: shift, feedback, and all bits inverted.
    u32 s = 1;
    update_lfsr(&s, 0);
    u32 want = 1;
    for (int i = 0; i < 8; i++)
        want = (want >> 1) ^ ((want & 1) ? LFSR_FEEDBACK : 0) ^ 0xFFFFFFFFu;
    EXPECT_EQ(s, want);
    // A fed 1 bit leaves bit 31 of the shifted state alone.
    s = 0;
    update_lfsr(&s, 0x01);
    u32 w2 = 0 ^ 0x7FFFFFFFu;
    for (int i = 1; i < 8; i++)
        w2 = (w2 >> 1) ^ ((w2 & 1) ? LFSR_FEEDBACK : 0) ^ 0xFFFFFFFFu;
    EXPECT_EQ(s, w2);
    // The default sequence runs on rand_seed.
    rand_seed = RAND_SEED_INIT;
    u32 copy = RAND_SEED_INIT;
    EXPECT_EQ(rand32(), rand32_r(&copy, 0));
    EXPECT_EQ(rand_seed, copy);
}

TEST(Misc, Fexists)
{
    char path[] = "/tmp/misc_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(fexists(path), 1);
    remove(path);
    EXPECT_EQ(fexists(path), 0);
}

} // namespace
