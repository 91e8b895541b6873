// The INI reader on a table of small files: each case is the file's bytes,
// the dump of every handler call, and the parse result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/ini.h"
#include "config/language.h"
#include "scratch_dir.h"

namespace {

struct Dump {
    std::string text;
    // Handler results by call, 1 when the list runs out.
    std::vector<int> results;
    size_t calls = 0;
};

int dump_handler(void* user, const char* section, const char* name, const char* value)
{
    Dump* d = static_cast<Dump*>(user);
    d->text += "[" + std::string(section) + "] <" + name + "> = <" + value + ">\n";
    int r = d->calls < d->results.size() ? d->results[d->calls] : 1;
    d->calls++;
    return r;
}

int parse_bytes(const std::string& bytes, Dump* d)
{
    FILE* fh = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), fh);
    rewind(fh);
    int r = ini_parse_file(fh, dump_handler, d);
    fclose(fh);
    return r;
}

struct Case {
    const char* name;
    std::string file;
    std::string dump;
    int result;
};

TEST(Ini, Table)
{
    const Case cases[] = {
        {"comments and blanks", "; comment\n# hash\n\n   \n[s]\n  ; indented\nk=v\n", "[s] <k> = <v>\n", 0},
        {"inline comment", "name=Glider 3 ; comment\n", "[] <name> = <Glider 3>\n", 0},
        {"semicolon starts value", "a=;x\nb =   ;y\nc=x;y\n", "[] <a> = <;x>\n[] <b> = <;y>\n[] <c> = <x;y>\n", 0},
        {"colon separator", "k: v\n", "[] <k> = <v>\n", 0},
        {"equals wins over colon", "a:b=c\n", "[] <a:b> = <c>\n", 0},
        {"colon in value", "a=b:c\n", "[] <a> = <b:c>\n", 0},
        {"key without value", "k=\nk2 = \n", "[] <k> = <>\n[] <k2> = <>\n", 0},
        {"no separator", "[s]\njunk\nk=v\n", "[s] <k> = <v>\n", 2},
        {"open bracket keeps section", "[a]\n[b\nk=v\n", "[a] <k> = <v>\n", 2},
        {"section comment", "[a ;x]\nk=v\n", "[] <k> = <v>\n", 1},
        {"section spaces kept", "[ Mixer ]\nk=v\n", "[ Mixer ] <k> = <v>\n", 0},
        {"section truncated", "[" + std::string(60, 's') + "]\nk=v\n", "[" + std::string(49, 's') + "] <k> = <v>\n", 0},
        {"bom skipped", "\xEF\xBB\xBFk=v\n", "[] <k> = <v>\n", 0},
        {"bom on later line", "a=1\n\xEF\xBB\xBFk=v\n", "[] <a> = <1>\n[] <\xEF\xBB\xBFk> = <v>\n", 0},
        {"no final line end", "[s]\nk=v", "[s] <k> = <v>\n", 0},
        {"crlf", "[s]\r\nk = v \r\n", "[s] <k> = <v>\n", 0},
        {"leading white space", "   \tk = v\n", "[] <k> = <v>\n", 0},
        {"overlong line cut", std::string(150, 'x') + "=" + std::string(99, 'y') + "\n",
         "[] <" + std::string(150, 'x') + "> = <" + std::string(48, 'y') + ">\n", 0},
        {"nul inside line", std::string("k=ab\0cd\nk2=v\n", 13), "[] <k> = <ab>\n[] <k2> = <v>\n", 0},
        {"first error reported", "x\ny\nk=v\n", "[] <k> = <v>\n", 1},
        {"empty file", "", "", 0},
    };
    for (const Case& c : cases) {
        Dump d;
        int r = parse_bytes(c.file, &d);
        EXPECT_EQ(d.text, c.dump) << c.name;
        EXPECT_EQ(r, c.result) << c.name;
    }
}

TEST(Ini, RestOfAnOverlongLineIsSkipped)
{
    // 250 characters: the first 199 are read, the rest skipped with one
    // console line instead of being read as a line of its own.
    Dump d;
    testing::internal::CaptureStdout();
    int r = parse_bytes("k=" + std::string(248, 'v') + "\nnext=1\n", &d);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Line 1 is longer than 199 characters: the rest is skipped\n");
    EXPECT_EQ(d.text, "[] <k> = <" + std::string(197, 'v') + ">\n[] <next> = <1>\n");
    EXPECT_EQ(r, 0);

    // A long comment after a value hides no key in its rest.
    Dump d2;
    testing::internal::CaptureStdout();
    parse_bytes("protocol=None ; " + std::string(190, 'c') + " protocol=DSMX\n", &d2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(d2.text, "[] <protocol> = <None>\n");

    // A line of exactly 199 characters and its line end is whole.
    Dump d3;
    parse_bytes("k=" + std::string(197, 'v') + "\nk2=2", &d3);
    EXPECT_EQ(d3.text, "[] <k> = <" + std::string(197, 'v') + ">\n[] <k2> = <2>\n");
}

TEST(Ini, SpecialAndHugeFilesAreNotRead)
{
    ScratchDir dir;
    // A FIFO (no writer: opening it for reading would wait), a directory and
    // a device in place of a file are refused at once.
    ASSERT_EQ(mkfifo("fifo.ini", 0644), 0);
    std::filesystem::create_directory("dir.ini");
    std::filesystem::create_symlink("/dev/zero", "zero.ini");
    for (const char* name : {"fifo.ini", "dir.ini", "zero.ini"}) {
        Dump d;
        testing::internal::CaptureStdout();
        EXPECT_EQ(CONFIG_IniParse(name, dump_handler, &d), -1) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Not a regular file: ") + name + "\n");
        EXPECT_EQ(d.calls, 0u);
    }
    // A huge file is read up to the cap, as far as the last whole line.
    std::string big;
    size_t lines = 0;
    for (; big.size() <= INI_MAX_FILE + 1000; lines++)
        big += "k=" + std::to_string(big.size()) + "\n";
    ScratchDir::write("big.ini", big);
    Dump d;
    testing::internal::CaptureStdout();
    EXPECT_GT(CONFIG_IniParse("big.ini", dump_handler, &d), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stopped reading after 1048576 bytes\n");
    EXPECT_GT(d.calls, 0u);
    EXPECT_LT(d.calls, lines);
}

TEST(Ini, HandlerResults)
{
    Dump d;
    d.results = {1, 0, -1, 1};
    int r = parse_bytes("a=1\nb=2\nc=3\nd=4\n", &d);
    EXPECT_EQ(d.calls, 3u); // -1 ends the parse after its line
    EXPECT_EQ(r, 2);
    Dump d2;
    d2.results = {1, -1};
    EXPECT_EQ(parse_bytes("a=1\nb=2\nc=3\n", &d2), 2);
    EXPECT_EQ(d2.calls, 2u);
}

void dump_section(void* user, const char* section)
{
    static_cast<Dump*>(user)->text += "start " + std::string(section) + "\n";
}

TEST(Ini, SectionStartsAreReportedEvenForRepeatedNames)
{
    ScratchDir dir;
    ScratchDir::write("s.ini", "k=0\n[mixer]\na=1\n[mixer]\n[mixer\nb=2\n[other]\n");
    Dump d;
    EXPECT_EQ(CONFIG_IniParseSections("s.ini", dump_handler, dump_section, &d), 5);
    EXPECT_EQ(d.text, "[] <k> = <0>\nstart mixer\n[mixer] <a> = <1>\nstart mixer\n[mixer] <b> = <2>\n"
                      "start other\n");
}

TEST(Ini, BinaryJunkStaysInsideTheBuffer)
{
    std::string junk = ScratchDir::junk(100000, 12345);
    Dump d;
    parse_bytes(junk, &d);
    Dump d2;
    parse_bytes(std::string(100000, 'x') + "=" + std::string(100, '['), &d2);
    parse_bytes(std::string(100000, '['), &d2);
    SUCCEED();
}

TEST(Ini, MissingFileAndSmallHelpers)
{
    Dump d;
    EXPECT_EQ(ini_parse("/nonexistent/dir/file.ini", dump_handler, &d), -1);
    EXPECT_EQ(CONFIG_IniParse("/nonexistent/dir/file.ini", dump_handler, &d), -1);
    EXPECT_EQ(d.calls, 0u);

    char s1[] = "  ab \t\n";
    EXPECT_STREQ(rstrip(s1), "  ab");
    EXPECT_STREQ(lskip(s1), "ab");
    const char* t = ";x ;y";
    EXPECT_EQ(find_char_or_comment(t, 'q'), t + 3); // a leading ';' is not a comment
    EXPECT_EQ(find_char_or_comment("abc", 'q')[0], 0);
    const char* u = "a=b ;c";
    EXPECT_EQ(find_char_or_comment(u, '='), u + 1);
}

} // namespace
