// The voice player's host side: the clip file found by its four-digit number,
// the program found through PATH, the argument vector, and real players
// started without a shell, collected when done and ended when they overrun.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hal.h"
#include "scratch_dir.h"
#include "target/common/emu/voice_command.h"
#include "target/common/emu/voice_spawn.h"
#include "target/sim/sim.h"

namespace {

// The empty string stands for "not found", so hits and misses are both checked with one string
// comparison. The buffer is read only after the search reports success.
std::string find(const std::string& dir, u16 id)
{
    char path[VOICE_PATH_LEN];
    return VOICECMD_FindClip(dir.c_str(), id, path, sizeof(path)) ? path : "";
}

TEST(VoiceCommand, ClipFileByItsFourDigitNumber)
{
    ScratchDir dir;
    // Each name tests one rule: two candidates for 42, a five-digit number, an upper-case
    // extension, another file type, and no extension at all.
    for (const char* f : {"0042-forty-two.mp3", "0042.mp3", "00421.mp3", "0007-seven.MP3", "0008.wav", "0009"})
        dir.write(std::string("mp3/") + f, "");
    std::filesystem::create_directories(dir.path() + "/mp3/0010.mp3");   // a directory, not a clip
    std::string mp3 = dir.path() + "/mp3";
    // Both names match 0042. The hyphen (0x2D) sorts before the dot (0x2E), so the labelled file
    // wins over the plain one.
    EXPECT_EQ(find(mp3, 42), mp3 + "/0042-forty-two.mp3");   // first in sort order
    // 421 is looked up as 0421, so 00421.mp3 does not answer to it.
    EXPECT_EQ(find(mp3, 421), "");
    EXPECT_EQ(find(mp3, 7), mp3 + "/0007-seven.MP3");
    EXPECT_EQ(find(mp3, 8), "");
    EXPECT_EQ(find(mp3, 9), "");
    EXPECT_EQ(find(mp3, 10), "");
    // 10000 does not fit into four digits and so can name no clip.
    EXPECT_EQ(find(mp3, 10000), "");
    EXPECT_EQ(find(dir.path() + "/none", 42), "");
}

TEST(VoiceCommand, ProgramThroughPath)
{
    ScratchDir dir;
    dir.write("bin/player", "#!/bin/sh\n");
    dir.write("bin/notexec", "");
    chmod((dir.path() + "/bin/player").c_str(), 0755);
    // The value is copied into a string because a later setenv() may invalidate the pointer
    // getenv() returned.
    std::string old = getenv("PATH") ? getenv("PATH") : "";
    // The search has to get past a directory that does not exist and an empty entry (the double
    // colon) before it reaches the one that holds the player.
    setenv("PATH", ("/nonexistent::" + dir.path() + "/bin").c_str(), 1);
    char path[VOICE_PATH_LEN];
    EXPECT_EQ(VOICECMD_FindProgram("player", path, sizeof(path)), 1);
    EXPECT_EQ(std::string(path), dir.path() + "/bin/player");
    // The file is on the path, but only player was given execute permission, so being found by
    // name is not enough.
    EXPECT_EQ(VOICECMD_FindProgram("notexec", path, sizeof(path)), 0);
    EXPECT_EQ(VOICECMD_FindProgram("missing", path, sizeof(path)), 0);
    // A full path is accepted as it stands; appended to a PATH entry it would name nothing.
    EXPECT_EQ(VOICECMD_FindProgram((dir.path() + "/bin/player").c_str(), path, sizeof(path)), 1);
    EXPECT_EQ(VOICECMD_FindProgram("", path, sizeof(path)), 0);
    setenv("PATH", old.c_str(), 1);
}

TEST(VoiceCommand, ArgumentVectorNamesTheOutputModule)
{
    struct VoiceCommand cmd;
    // The clip name holds blanks and a semicolon, which must stay inside one element of the
    // vector.
    VOICECMD_Build(&cmd, "/usr/bin/mpg123", "alsa", 32786, "../../mp3/0005 with blank; rm -rf x.mp3");
    const char* want[] = {"/usr/bin/mpg123", "-o", "alsa", "-f", "32786", "-q", "../../mp3/0005 with blank; rm -rf x.mp3"};
    for (int i = 0; i < 7; i++)
        EXPECT_STREQ(cmd.argv[i], want[i]);
    // The exec functions find the end of the arguments by this null pointer.
    EXPECT_EQ(cmd.argv[7], nullptr);
    char line[512];
    VOICECMD_Format(&cmd, line, sizeof(line));
    // Arguments are joined by single blanks without quoting, so the line shows the command but
    // cannot be split back into its arguments.
    EXPECT_STREQ(line, "/usr/bin/mpg123 -o alsa -f 32786 -q ../../mp3/0005 with blank; rm -rf x.mp3");

    // Cleared first, or settings from the environment of whoever runs the tests would replace the
    // defaults checked here.
    unsetenv(VOICE_OUTPUT_ENV);
    unsetenv(VOICE_PLAYER_ENV);
    EXPECT_STREQ(VOICECMD_Output(), VOICE_DEFAULT_OUTPUT);
    EXPECT_STREQ(VOICECMD_Program(), "mpg123");
    setenv(VOICE_OUTPUT_ENV, "alsa", 1);
    setenv(VOICE_PLAYER_ENV, "/opt/player", 1);
    EXPECT_STREQ(VOICECMD_Output(), "alsa");
    EXPECT_STREQ(VOICECMD_Program(), "/opt/player");
    // Removed again so that later tests in the same process see the defaults.
    unsetenv(VOICE_OUTPUT_ENV);
    unsetenv(VOICE_PLAYER_ENV);
}

// Polls until every player is collected or two seconds of real time passed.
bool all_collected()
{
    // 200 rounds of 10 ms make the two seconds. The wait uses usleep() because the players are
    // host processes, which the emulated clock does not drive.
    for (int i = 0; i < 200 && VOICESPAWN_Running(); i++) {
        usleep(10000);
        VOICESPAWN_Poll();
    }
    return VOICESPAWN_Running() == 0;
}

TEST(VoiceSpawn, PlayersRunWithoutAShellAndAreCollected)
{
    ScratchDir dir;
    // The clip name reaches the program as one argument, untouched by a shell.
    dir.write("record.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt\n");
    chmod((dir.path() + "/record.sh").c_str(), 0755);
    struct VoiceCommand cmd;
    VOICECMD_Build(&cmd, (dir.path() + "/record.sh").c_str(), "pulse", 100, "a b;touch hacked");
    testing::internal::CaptureStdout();
    EXPECT_EQ(VOICESPAWN_Start(&cmd, 10000), 1);
    EXPECT_TRUE(all_collected());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    FILE* fh = fopen("args.txt", "r");
    ASSERT_NE(fh, nullptr);
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof(buf) - 1, fh);
    fclose(fh);
    // Had a shell seen the clip name, it would have split it at the blank and run the touch
    // command, leaving the file looked for below.
    EXPECT_EQ(std::string(buf, n), "[-o]\n[pulse]\n[-f]\n[100]\n[-q]\n[a b;touch hacked]\n");
    EXPECT_FALSE(std::filesystem::exists("hacked"));

    // A failing player is reported when it is collected.
    VOICECMD_Build(&cmd, "/bin/false", "pulse", 100, "x.mp3");
    testing::internal::CaptureStdout();
    EXPECT_EQ(VOICESPAWN_Start(&cmd, 10000), 1);
    EXPECT_TRUE(all_collected());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: player ended with status 1\n");

    VOICECMD_Build(&cmd, "/nonexistent/player", "pulse", 100, "x.mp3");
    testing::internal::CaptureStdout();
    // A program that cannot be executed is reported by the start itself and takes up no player
    // slot, so there is nothing to collect.
    EXPECT_EQ(VOICESPAWN_Start(&cmd, 10000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: cannot start /nonexistent/player: No such file or directory\n");
    EXPECT_EQ(VOICESPAWN_Running(), 0);
}

TEST(VoiceSpawn, OverrunningPlayersAreEnded)
{
    ScratchDir dir;
    // Stands for a player hung on its output: it ignores SIGTERM.
    dir.write("hang.sh", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n");
    chmod((dir.path() + "/hang.sh").c_str(), 0755);
    struct VoiceCommand cmd;
    VOICECMD_Build(&cmd, (dir.path() + "/hang.sh").c_str(), "pulse", 100, "x.mp3");
    testing::internal::CaptureStdout();
    // Fills every slot, so that the next start has to be refused instead of queued.
    for (int i = 0; i < MAX_VOICE_PLAYERS; i++)
        EXPECT_EQ(VOICESPAWN_Start(&cmd, 1000), 1);
    EXPECT_EQ(VOICESPAWN_Start(&cmd, 1000), 0);
    // No emulated time has passed since the starts, so this poll must leave all the players
    // running.
    VOICESPAWN_Poll();
    EXPECT_EQ(VOICESPAWN_Running(), MAX_VOICE_PLAYERS);
    // One millisecond past the 1000 ms limit. The limit follows the emulated clock, so the test
    // need not wait for it.
    SIM_SkipMs(1001);
    VOICESPAWN_Poll();
    EXPECT_TRUE(all_collected());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Voice: 4 players still running, x.mp3 skipped\n"), std::string::npos);
    EXPECT_NE(out.find("Voice: player overran its clip, stopping it\n"), std::string::npos);

    // At power-off every player still running is ended at once.
    testing::internal::CaptureStdout();
    // With a limit of 60000 ms neither player is overdue, so only the explicit end can remove
    // them. The count must be zero on return, without further polling, and nothing is printed.
    EXPECT_EQ(VOICESPAWN_Start(&cmd, 60000), 1);
    EXPECT_EQ(VOICESPAWN_Start(&cmd, 60000), 1);
    VOICESPAWN_EndAll();
    EXPECT_EQ(VOICESPAWN_Running(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
