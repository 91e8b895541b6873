// The voice table reader: global and custom clips, the key and value rules,
// damaged and missing files, and the shipped table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/tx.h"
#include "config/voice.h"
#include "scratch_dir.h"

namespace {

// Parses `text` as media/voice.ini with a voice player configured; returns
// the console output.
std::string parse(const ScratchDir& dir, const std::string& text, int* result = nullptr)
{
    dir.write("media/voice.ini", text);
    // A player has to be set beforehand, so that a test can tell whether parsing left it alone or
    // switched it off.
    Transmitter.audio_player = AUDIO_AUDIOFX;
    testing::internal::CaptureStdout();
    int r = CONFIG_VoiceParse();
    if (result)
        *result = r;
    return testing::internal::GetCapturedStdout();
}

TEST(VoiceFile, GlobalKeysAreThePlainClipNumbers)
{
    ScratchDir dir;
    std::string out = parse(dir,
        "[global]\n"
        "12=Twelve,800\n"
        "012=Twelve again,900\n"
        "+7=Seven,500\n"
        "199=Last,100\n"
        "200=Too far,100\n"
        "0=Start up,1099\n");
    // A global key is the table index itself. Only its plain decimal spelling counts: 012 and +7
    // are refused, and so is 200, since the global clips end at 199.
    EXPECT_EQ(voice_map[12].id, 12);
    EXPECT_EQ(voice_map[12].duration, 800);
    // The refused 012 line must not overwrite the entry that 12 has already filled.
    EXPECT_STREQ(voice_map[12].label, "Twelve");
    // A duration of 0 is how an entry without a loaded clip reads.
    EXPECT_EQ(voice_map[7].duration, 0);
    EXPECT_EQ(voice_map[199].duration, 100);
    EXPECT_EQ(voice_map[0].duration, 1099);
    EXPECT_EQ(voice_map[200].duration, 0);
    EXPECT_NE(out.find("Unknown entry in voice.ini: Twelve again,900\n"), std::string::npos);
    EXPECT_NE(out.find("Unknown entry in voice.ini: Seven,500\n"), std::string::npos);
    EXPECT_NE(out.find("Unknown entry in voice.ini: Too far,100\n"), std::string::npos);
    // One refused line is enough for the whole file to be reported as failed, although the good
    // entries stay loaded.
    EXPECT_NE(out.find("Failed to parse voice.ini\n"), std::string::npos);
}

TEST(VoiceFile, CustomClipsTakeTheNextNumbersAndKeepTheirFileNumber)
{
    ScratchDir dir;
    int result = 0;
    std::string out = parse(dir, "[custom]\n1000=Gear,900\n1005=Flaps,700\n1010=Hold,650\n", &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, "");
    // The 200 global entries are counted whether filled or not, so three custom clips give 203.
    EXPECT_EQ(voice_map_entries, 203);
    const u16 ids[] = {1000, 1005, 1010};
    // Position follows the order in the file, while id keeps the key: 1005 is the second custom
    // clip and lands at index 201.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(voice_map[200 + i].id, ids[i]);
    EXPECT_STREQ(voice_map[201].label, "Flaps");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX);
}

TEST(VoiceFile, ValueForms)
{
    ScratchDir dir;
    parse(dir,
        "[global]\n"
        "1=No length\n"
        "2=Extra,300,more\n"
        "3=A label much longer than twenty-five characters,400\n"
        "4=Negative,-5\n"
        "5=Huge,99999\n");
    EXPECT_EQ(voice_map[1].duration, 0);
    EXPECT_STREQ(voice_map[1].label, "No length");
    EXPECT_EQ(voice_map[2].duration, 300);
    // The label is cut to 25 characters, the last of which is the blank after "than". The duration
    // behind the comma is still read.
    EXPECT_STREQ(voice_map[3].label, "A label much longer than ");
    EXPECT_EQ(voice_map[3].duration, 400);
    // Durations are limited to 0..65535. Plain truncation to sixteen bits would turn -5 into 65531
    // and 99999 into 34463.
    EXPECT_EQ(voice_map[4].duration, 0);
    EXPECT_EQ(voice_map[5].duration, 65535);
}

TEST(VoiceFile, MoreCustomClipsThanTheTableHoldsAreRefused)
{
    ScratchDir dir;
    std::string text = "[custom]\n";
    // Keys 1000 to 1199 fill the 200 entries from index 200 to 399, so 1200 is the first one
    // without room.
    for (int i = 0; i < 205; i++)
        text += std::to_string(1000 + i) + "=c,100\n";
    std::string out = parse(dir, text);
    EXPECT_EQ(voice_map_entries, MAX_VOICEMAP_ENTRIES);
    EXPECT_EQ(voice_map[399].id, 1199);
    EXPECT_NE(out.find("Voice: no room for custom clip 1200\n"), std::string::npos);
}

TEST(VoiceFile, DamagedFileKeepsItsGoodClipsAndThePlayer)
{
    ScratchDir dir;
    // The line without a separator must not stop the reader: the section header after it still has
    // to take effect, or 4=Two would be loaded as a global clip.
    std::string out = parse(dir, "[global]\n3=Alarm,500\nthis line has no separator\n[other]\n1=x,5\n4=Two,400\n");
    EXPECT_EQ(voice_map[3].duration, 500);
    EXPECT_EQ(voice_map[4].duration, 0);   // a line of another section
    EXPECT_NE(out.find("Failed to parse voice.ini\n"), std::string::npos);
    // Damage alone leaves the player on; only a file that cannot be read switches it off.
    EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX);
}

TEST(VoiceFile, MissingFileSwitchesThePlayerOff)
{
    ScratchDir dir;
    Transmitter.audio_player = AUDIO_DF_PLAYER;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CONFIG_VoiceParse(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to parse voice.ini\n");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_NONE);
    // The table is global and outlives a parse, so clips from an earlier file must be gone even
    // when there is nothing to replace them.
    EXPECT_EQ(voice_map[0].duration, 0);
}

// Binary junk as the voice file: clips stay within the table, labels stay
// terminated.
TEST(VoiceFile, JunkFile)
{
    ScratchDir dir;
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::string junk = ScratchDir::junk(6000, seed);
        // The same junk runs through both sections because custom and global keys follow different
        // rules.
        parse(dir, "[custom]\n" + junk + "\n[global]\n" + junk);
        EXPECT_LE(voice_map_entries, MAX_VOICEMAP_ENTRIES);
        // The whole table is checked, not just the entries in use, since a stray write could land
        // in any of them.
        for (auto& v : voice_map)
            EXPECT_LT(strlen(v.label), (size_t)VOICE_LABEL_LEN);
    }
}

// The shipped table defines every global clip the number speaker relies on.
TEST(VoiceFile, ShippedTableHasEveryGlobalClip)
{
    ScratchDir dir;
    // copy_file() does not create missing parent directories.
    std::filesystem::create_directories("media");
    std::filesystem::copy_file(SHIPPED_DATA_DIR "/media/voice.ini", "media/voice.ini");
    Transmitter.audio_player = AUDIO_AUDIOFX;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CONFIG_VoiceParse(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int clip = 0; clip <= 150; clip++)
        EXPECT_GT(voice_map[clip].duration, 0) << "clip " << clip;
    // An index lies inside the table only if the entry count is greater than it, hence the strict
    // comparison.
    EXPECT_GT(voice_map_entries, CUSTOM_ALARM_ID);
}

} // namespace
