// Language files and translation: loading, look-up, switching off, the limits
// of the tables, fix_crlf and the hash.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/display.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/tx.h"
#include "misc.h"
#include "scratch_dir.h"

namespace {

// The table's mechanics with made-up texts: any text is taken. BadInputTest
// below reads against the firmware's own list.
class LanguageTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override { CONFIG_SetKnownTexts(nullptr, 0); }
    void TearDown() override
    {
        CONFIG_ReadLang(0);
        CONFIG_SetKnownTexts(LANG_TextHashes, LANG_NumTextHashes);
    }
    std::string read_lang(u8 idx)
    {
        testing::internal::CaptureStdout();
        CONFIG_ReadLang(idx);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(LanguageTest, TranslatesListedTexts)
{
    ScratchDir::write("language/lang1.txt", "Deutsch\n:Save\nSpeichern\n:Two\\nLines\nZwei\\tZeilen\r\n"
                                            "no colon line\n:Key1\n:Key2\nlast\n");
    EXPECT_EQ(read_lang(1), "");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Save"), "Speichern");
    EXPECT_STREQ(_tr("Two\nLines"), "Zwei\tZeilen");
    // A key line followed by a key line takes it, colon and all.
    EXPECT_STREQ(_tr("Key1"), ":Key2");
    const char* other = "Exit";
    EXPECT_EQ(_tr(other), other);
    // Switching off and on again.
    CONFIG_EnableLanguage(0);
    EXPECT_STREQ(_tr("Save"), "Save");
    CONFIG_EnableLanguage(0); // a second "off" keeps the saved state
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Save"), "Speichern");
    CONFIG_EnableLanguage(1); // an unpaired "on" changes nothing
    EXPECT_STREQ(_tr("Save"), "Speichern");
}

TEST_F(LanguageTest, TranslationMustAskForTheSameArguments)
{
    ScratchDir::write("language/lang1.txt", "Deutsch\n"
                                            ":Ch%d\nK%d\n"
                                            ":%d%% full\n%d%% voll\n"
                                            ":Timer%d\nUhr%s\n"
                                            ":%s is %d%%\n%s ist\n"
                                            ":Value %02d\nWert %5d%%\n");
    std::string out = read_lang(1);
    EXPECT_STREQ(_tr("Ch%d"), "K%d");
    EXPECT_STREQ(_tr("%d%% full"), "%d%% voll");
    EXPECT_STREQ(_tr("Value %02d"), "Wert %5d%%");
    // A %s in place of %d, or a missing argument, keeps the English text.
    EXPECT_STREQ(_tr("Timer%d"), "Timer%d");
    EXPECT_STREQ(_tr("%s is %d%%"), "%s is %d%%");
    EXPECT_EQ(out, "Ignoring translation of 'Timer%d': its conversions differ\n"
                   "Ignoring translation of '%s is %d%%': its conversions differ\n");
}

TEST_F(LanguageTest, ParsesReadEnglishNames)
{
    ScratchDir::write("language/lang1.txt", "X\n:mode\nModus\n");
    read_lang(1);
    ScratchDir::write("t.ini", "a=1\n");
    std::string seen;
    auto handler = [](void* user, const char*, const char* name, const char*) {
        *static_cast<std::string*>(user) = _tr("mode");
        return 1;
    };
    CONFIG_IniParse("t.ini", handler, &seen);
    EXPECT_EQ(seen, "mode");
    EXPECT_STREQ(_tr("mode"), "Modus");
}

TEST_F(LanguageTest, PicksTheNthLangFile)
{
    ScratchDir::write("language/readme.txt", "Not\n:Save\nNo\n");
    ScratchDir::write("language/lang1.txt", "One\n:Save\nEins\n");
    EXPECT_EQ(read_lang(2), "");
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Save"), "Save");
    EXPECT_EQ(read_lang(1), "");
    EXPECT_STREQ(_tr("Save"), "Eins");
    EXPECT_EQ(read_lang(0), "");
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Save"), "Save");
    std::filesystem::remove_all("language");
    read_lang(1);
    EXPECT_EQ(Transmitter.language, 0);
}

TEST_F(LanguageTest, TableLimits)
{
    std::string file = "Many\n";
    for (int i = 0; i < 450; i++)
        file += ":t" + std::to_string(i) + "\nu" + std::to_string(i) + "\n";
    ScratchDir::write("language/lang1.txt", file);
    EXPECT_EQ(read_lang(1), "Only 450 strings are supported aborting @ t449\n");
    EXPECT_STREQ(_tr("t448"), "u448");
    EXPECT_STREQ(_tr("t449"), "t449");

    // The 8192-byte store: 200-character translations fill it after 40.
    std::string big = "Big\n";
    for (int i = 0; i < 50; i++)
        big += ":k" + std::to_string(i) + "\n" + std::string(199, 'a' + i % 26) + "\n";
    ScratchDir::write("language/lang1.txt", big);
    std::string out = read_lang(1);
    EXPECT_EQ(out, "Out of space processing " + std::string(199, 'a' + 40 % 26) + "\n");
    EXPECT_EQ(std::string(_tr("k39")), std::string(199, 'a' + 39 % 26));
    EXPECT_STREQ(_tr("k40"), "k40");
    EXPECT_EQ(Transmitter.language, 1);
}

// Every shipped file loads without a single problem against the firmware's
// own texts and display; the German one translates the two texts the first
// version of it held. (The files are numbered in the order the directory
// lists them, so each is told by its first translation.)
TEST_F(LanguageTest, ShippedLanguages)
{
    CONFIG_SetKnownTexts(LANG_TextHashes, LANG_NumTextHashes);
    ScratchDir::copy_shipped("language");
    ScratchDir::copy_shipped("media");
    CONFIG_ReadDisplay();
    std::set<std::string> saves;
    for (u8 idx = 1; idx <= 2; idx++) {
        EXPECT_EQ(read_lang(idx), "") << (int)idx;
        EXPECT_EQ(Transmitter.language, idx);
        saves.insert(_tr("Save"));
        if (std::string(_tr("Save")) == "Speichern") {
            EXPECT_STREQ(_tr("Exit"), "Beenden");
        }
    }
    EXPECT_EQ(saves, (std::set<std::string>{"Speichern", "Enreg."}));
}

// Bad lines against the firmware's own list of texts: each problem is one
// console line, the pair is left out, and the sound pairs around it load.
TEST_F(LanguageTest, BadLinesAreLeftOut)
{
    CONFIG_SetKnownTexts(LANG_TextHashes, LANG_NumTextHashes);
    ScratchDir::copy_shipped("media");
    CONFIG_ReadDisplay();
    std::string wide(LCD_WIDTH / 5 + 1, 'W');   // the default font is 5 pixels wide
    std::string tall = "1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\n9";
    std::string file = "Deutsch\n"
                       ":Save\nSpeichern\n"
                       ":No such text\nKein Text\n"
                       ":" + std::string(LANG_MAX_LINE + 20, 'k') + "\nlost\n"
                       ":Load\n" + std::string(LANG_MAX_LINE + 5, 't') + "\n"
                       ":Delete\n" + wide + "\n"
                       ":Value\n" + tall + "\n"
                       ":Ch%d\nK%s\n"
                       ":Yes\nJa\n"
                       ":No\n";
    ScratchDir::write("language/lang1.txt", file);
    EXPECT_EQ(read_lang(1), "Language file line 4: unknown text 'No such text'\n"
                            "Language file line 6 is longer than 299 characters: skipped\n"
                            "Language file line 9 is longer than 299 characters: skipped\n"
                            "Language file line 11: the translation of 'Delete' is larger than the display\n"
                            "Language file line 13: the translation of 'Value' is larger than the display\n"
                            "Ignoring translation of 'Ch%d': its conversions differ\n"
                            "Language file line 18: no translation follows 'No'\n");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Save"), "Speichern");
    EXPECT_STREQ(_tr("Yes"), "Ja");
    for (const char* english : {"Load", "Delete", "Value", "Ch%d", "No"})
        EXPECT_STREQ(_tr(english), english);
    // One character less is as wide as the display and is taken.
    ScratchDir::write("language/lang1.txt", "D\n:Delete\n" + wide.substr(1) + "\n");
    EXPECT_EQ(read_lang(1), "");
    EXPECT_EQ(_tr("Delete"), wide.substr(1));
}

TEST(Language, FixCrlfAndHash)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc\r\n", "abc"}, {"a\\nb", "a\nb"}, {"a\\tb\n", "a\tb"}, {"a\\xb", "a\\xb"},
        {"end\\", "end\\"}, {"", ""}, {"\nrest", ""},
    };
    for (auto& c : cases) {
        char buf[32];
        strlcpy(buf, c.in, sizeof(buf));
        EXPECT_EQ(fix_crlf(buf), strlen(c.out)) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // FNV-1 32-bit of "a" is 0x050C5D7E; folded: 0x050C ^ 0x5D7E.
    EXPECT_EQ(fnv_16_str("a"), 0x050C ^ 0x5D7E);
    EXPECT_EQ(fnv_16_str(""), 0x811C ^ 0x9DC5);
}

} // namespace
