// The voice queue: availability of the player, the full and empty rules, clips
// started one after another by their durations, and the player command the
// headless target records for a clip.
#include <gtest/gtest.h>

#include <string>

#include "config/tx.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "hal.h"
#include "model.h"
#include "music.h"
#include "scratch_dir.h"
#include "target/sim/sim.h"
#include "target/sim/voice_player.h"

namespace {

// Gives each test an empty queue, a usable player at volume 10 and 300 clips of one second each.
// Time is virtual and moves on in run(), so the start times are exact.
class VoiceQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model = {};
        Transmitter = {};
        Transmitter.audio_vol = 10;
        // Has to come before the player is set below: with a usable player the call would keep
        // clips left over from the previous test.
        AUDIO_VoiceAvailable();   // no player: empties the queue
        Transmitter.audio_player = AUDIO_AUDIOFX;
        memset(voice_map, 0, sizeof(voice_map));
        for (int c = 0; c < 300; c++)
            define(c, 1000);
        // Without a clip directory the recorded commands name ../../mp3/ and the four-digit clip
        // number.
        SIM_VoiceClipDir(nullptr);
        SIM_VoiceReset();
    }
    // The clip directory is a global setting and must not keep pointing at a scratch directory
    // that is gone.
    void TearDown() override { SIM_VoiceClipDir(nullptr); }

    // A duration of 0 makes a clip count as undefined, and AUDIO_AddQueue refuses it.
    static void define(int clip, u16 ms)
    {
        voice_map[clip].id = (u16)clip;
        voice_map[clip].duration = ms;
        snprintf(voice_map[clip].label, sizeof(voice_map[clip].label), "clip %d", clip);
    }

    // Runs the queue check every 100 ms for `ms` of virtual time; returns the console.
    static std::string run(u32 ms)
    {
        testing::internal::CaptureStdout();
        for (u32 t = 0; t < ms; t += 100) {
            // Time moves before the check, so run(100) makes a single check, 100 ms after the
            // previous one. Anything due between two checks happens at the later one.
            SIM_SkipMs(100);
            AUDIO_CheckQueue();
        }
        return testing::internal::GetCapturedStdout();
    }
};

// The player must be a real one and the volume above zero. A PPM trainer input or the PPM protocol
// then blocks the port, unless audio_uart5 is set, as the last case shows.
TEST_F(VoiceQueue, PlayerAvailability)
{
    struct {
        enum AudioPlayers player;
        u8 vol;
        u8 uart5;
        u8 ppmin_mode;
        enum Protocols protocol;
        int available;
        const char* console;
    } cases[] = {
        {AUDIO_AUDIOFX, 10, 0, PPM_IN_OFF, PROTOCOL_NONE, 1, ""},
        {AUDIO_DF_PLAYER, 1, 0, PPM_IN_OFF, PROTOCOL_DSM2, 1, ""},
        {AUDIO_NONE, 10, 0, PPM_IN_OFF, PROTOCOL_NONE, 0, ""},
        {AUDIO_DISABLED, 10, 0, PPM_IN_OFF, PROTOCOL_NONE, 0, ""},
        {AUDIO_AUDIOFX, 0, 0, PPM_IN_OFF, PROTOCOL_NONE, 0, ""},
        {AUDIO_AUDIOFX, 10, 0, PPM_IN_TRAIN1, PROTOCOL_NONE, 0, "Voice: PPM port in use\n"},
        {AUDIO_AUDIOFX, 10, 0, PPM_IN_OFF, PROTOCOL_PPM, 0, "Voice: PPM port in use\n"},
        {AUDIO_AUDIOFX, 10, 1, PPM_IN_SOURCE, PROTOCOL_PPM, 1, ""},
    };
    for (auto& c : cases) {
        Transmitter.audio_player = c.player;
        Transmitter.audio_vol = c.vol;
        Transmitter.audio_uart5 = c.uart5;
        Model.num_ppmin = PPMin_Pack(c.ppmin_mode, 4);
        Model.protocol = c.protocol;
        // Puts a clip in the queue first, so that emptying it can be seen. Usable cases leave
        // their clips behind, hence a full queue is accepted as well.
        ASSERT_TRUE(AUDIO_AddQueue(30) || AUDIO_QueueLength() == AUDIO_QUEUE_LENGTH);
        testing::internal::CaptureStdout();
        EXPECT_EQ(AUDIO_VoiceAvailable(), c.available) << c.player << " " << (int)c.vol;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        // An unusable player empties the queue.
        if (!c.available)
            EXPECT_EQ(AUDIO_QueueLength(), 0);
        else
            EXPECT_GT(AUDIO_QueueLength(), 0);
    }
}

TEST_F(VoiceQueue, FullAndUndefinedClipsAreRefused)
{
    for (int i = 0; i < AUDIO_QUEUE_LENGTH; i++)
        EXPECT_EQ(AUDIO_AddQueue((u16)(20 + i)), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AUDIO_AddQueue(41), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: Queue full, cannot add new mp3 #41\n");
    EXPECT_EQ(AUDIO_QueueLength(), AUDIO_QUEUE_LENGTH);

    // Starts again with an empty queue; otherwise the refusals below could come from the full one.
    SetUp();
    voice_map[77].duration = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(AUDIO_AddQueue(77), 0);
    // The first index past the table is refused with the same message as a clip of zero length.
    EXPECT_EQ(AUDIO_AddQueue(MAX_VOICEMAP_ENTRIES), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: mp3 length is zero\nVoice: mp3 length is zero\n");
    EXPECT_EQ(AUDIO_QueueLength(), 0);
}

TEST_F(VoiceQueue, ClipsFollowEachOtherAndTheQueueEmptiesAsAWhole)
{
    // Counted from the start, clip 30 plays at 100 and ends at 350, so the check at 400 starts
    // clip 31. That one ends at 800, but a clip is over only once its end has passed: the check at
    // 800 is quiet and clip 32 starts at 900.
    define(30, 250);
    define(31, 400);
    AUDIO_AddQueue(30);
    AUDIO_AddQueue(31);
    std::string out = run(100);
    // The -f value follows the volume: 10 gives 32786, and 5 gives half of that, 16393.
    EXPECT_EQ(out, "Voice: Playing mp3 #30 (clip 30)\nVoice player: mpg123 -o pulse -f 32786 -q ../../mp3/0030.mp3\n");
    // The second clip starts once the first one's 250 ms have passed.
    EXPECT_EQ(run(200), "");
    EXPECT_EQ(run(100), "Voice: Playing mp3 #31 (clip 31)\nVoice player: mpg123 -o pulse -f 32786 -q ../../mp3/0031.mp3\n");
    // A clip added meanwhile is appended and played in turn.
    AUDIO_AddQueue(32);
    EXPECT_EQ(AUDIO_Pending(), 1);
    EXPECT_EQ(run(400), "");
    EXPECT_EQ(run(100), "Voice: Playing mp3 #32 (clip 32)\nVoice player: mpg123 -o pulse -f 32786 -q ../../mp3/0032.mp3\n");
    // Clip 32 lasts from 900 to 1900, and the check at 1900 is still quiet. The one at 2000 resets
    // the queue and sets the volume again.
    EXPECT_EQ(run(1000), "");
    EXPECT_EQ(run(100), "Voice: Queue finished, resetting.\nVoice: Setting external audio volume to 10\n");
    EXPECT_EQ(AUDIO_QueueLength(), 0);
    EXPECT_EQ(SIM_VoiceCount(), 3);
    // Nothing left: the check is quiet.
    EXPECT_EQ(run(500), "");
}

TEST_F(VoiceQueue, KeyClickAndFullTextAreNeverSpoken)
{
    // The slot begins at 100 and ends at 400, so the checks at 200, 300 and 400 are quiet and clip
    // 40 starts at 500.
    define(MUSIC_KEY_PRESSING, 300);
    AUDIO_AddQueue(MUSIC_KEY_PRESSING);
    AUDIO_AddQueue(40);
    EXPECT_EQ(run(100), "Voice: beep only\n");
    // Its slot still waits for its listed length.
    EXPECT_EQ(run(300), "");
    EXPECT_NE(run(100).find("Voice: Playing mp3 #40"), std::string::npos);
    testing::internal::CaptureStdout();
    // A direct call is refused too, with the same message and a return of 0.
    EXPECT_EQ(AUDIO_Play(MUSIC_MAXLEN), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: beep only\n");
}

TEST_F(VoiceQueue, StartUpHoldDelaysTheFirstClip)
{
    // The check at 1400 is too early and the one at 1500 only meets the end of the hold, so the
    // clip starts at 1600. The run of 200 ms covers both.
    AUDIO_HoldQueue(CLOCK_getms() + 1500);
    AUDIO_AddQueue(MUSIC_STARTUP);
    EXPECT_EQ(run(1400), "");
    EXPECT_EQ(run(200), "Voice: Playing mp3 #0 (clip 0)\nVoice player: mpg123 -o pulse -f 32786 -q ../../mp3/0000.mp3\n");
    // With nothing queued, the hold ends as a finished queue.
    SetUp();
    AUDIO_HoldQueue(CLOCK_getms() + 1500);
    // The hold takes a slot of its own, so the length is 1 though no clip was added.
    EXPECT_EQ(AUDIO_QueueLength(), 1);
    EXPECT_EQ(run(1400), "");
    EXPECT_EQ(run(200), "Voice: Queue finished, resetting.\nVoice: Setting external audio volume to 10\n");
    EXPECT_EQ(AUDIO_QueueLength(), 0);
}

TEST_F(VoiceQueue, PlayerCommandForAClip)
{
    ScratchDir dir;
    dir.write("mp3/0201-gear.mp3", "");
    // Begins with the same four digits but has a fifth, so it must not be taken for clip 201.
    dir.write("mp3/02010.mp3", "");
    SIM_VoiceClipDir((dir.path() + "/mp3").c_str());
    define(201, 500);
    Transmitter.audio_vol = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(AUDIO_Play(201), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Voice: Playing mp3 #201 (clip 201)\nVoice player: mpg123 -o pulse -f 16393 -q " + dir.path()
                  + "/mp3/0201-gear.mp3\n");
    // A clip without a file is not queued, so its event plays the tune.
    testing::internal::CaptureStdout();
    // Clip 202 has a duration from SetUp, so the missing file is the only reason for the refusal.
    EXPECT_EQ(AUDIO_AddQueue(202), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: no file for mp3 #202 in " + dir.path() + "/mp3\n");
    EXPECT_EQ(AUDIO_AddQueue(201), 1);
}

TEST_F(VoiceQueue, VolumeAndPortMessages)
{
    struct {
        u8 uart5;
        u8 ppmin_mode;
        enum Protocols protocol;
        // A free port is set up and then given the volume. With PPM on it neither happens. With
        // audio_uart5 set the port counts as ready, even under the PPM protocol, and no volume
        // message appears.
        const char* init;
    } cases[] = {
        {0, PPM_IN_OFF, PROTOCOL_NONE,
         "Voice: Initializing UART for extended-audio\nVoice: Setting up UART for extended-audio\n"
         "Voice: Setting external audio volume to 10\n"},
        {0, PPM_IN_TRAIN2, PROTOCOL_NONE,
         "Voice: Initializing UART for extended-audio\nVoice: Cannot initialize UART for extended-audio, PPM in use\n"
         "Voice: PPM port in use, cannot set volume\n"},
        {1, PPM_IN_OFF, PROTOCOL_PPM, "Voice: Initializing UART for extended-audio\nVoice: UART5 already initialized\n"},
    };
    for (auto& c : cases) {
        Transmitter.audio_uart5 = c.uart5;
        Model.num_ppmin = PPMin_Pack(c.ppmin_mode, 0);
        Model.protocol = c.protocol;
        testing::internal::CaptureStdout();
        AUDIO_Init();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.init);
    }
}

} // namespace
