// Sound events: the note table, the sound file's sections and keys, tunes
// rendered through the buzzer's stream callback into memory, the choice
// between tune and voice clip, beeps, spoken values and requests made from the
// tick handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/tx.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "music.h"
#include "scratch_dir.h"
#include "target/common/emu/tone.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

namespace {

struct Heard {
    unsigned hz;   // 0 for silence
    unsigned ms;
    int volume;    // peak amplitude in per cent
};

// Frames of silence that make a rest: inside a tone only single samples are 0.
const size_t REST_FRAMES = 8;


// Plays the tune that the buzzer was started with through the same stream
// callback the sound card uses, frame by frame, and cuts the samples into
// tones and rests. Every note starts its sine at phase 0, and every period
// starts with an exact 0 followed by a rise; a new note shows as a period
// start that breaks the rhythm of the one before.
std::vector<Heard> render()
{
    std::vector<float> s;
    float frame[2];
    for (size_t i = 0; i < (size_t)TONE_SAMPLE_RATE * 120; i++) {
        int more = TONE_Fill(frame, 1, next_note_cb);
        s.push_back(frame[0]);
        if (!more)
            break;
    }
    auto ms = [](size_t frames) { return (unsigned)((frames * 1000 + TONE_SAMPLE_RATE / 2) / TONE_SAMPLE_RATE); };
    std::vector<Heard> heard;
    auto tones = [&](size_t from, size_t to) {
        std::vector<size_t> starts;
        for (size_t i = from; i + 1 < to; i++)
            if (s[i] == 0.0f && s[i + 1] > 0)
                starts.push_back(i);
        starts.push_back(to);
        size_t note = from;
        size_t period = starts.size() > 1 ? starts[1] - starts[0] : 0;
        for (size_t k = 1; k + 1 < starts.size(); k++) {
            if (starts[k] - starts[k - 1] == period)
                continue;
            heard.push_back({(unsigned)(TONE_SAMPLE_RATE / period), ms(starts[k] - note), 0});
            note = starts[k];
            period = starts[k + 1] - starts[k];
        }
        heard.push_back({period ? (unsigned)(TONE_SAMPLE_RATE / period) : 0, ms(to - note), 0});
    };
    size_t begin = 0;
    for (size_t i = 0; i < s.size();) {
        size_t z = i;
        while (z < s.size() && s[z] == 0.0f)
            z++;
        if (z - i >= REST_FRAMES || (z == s.size() && z > i)) {
            if (i > begin)
                tones(begin, i);
            heard.push_back({0, ms(z - i), 0});
            begin = z;
        }
        i = z + 1;
    }
    if (begin < s.size())
        tones(begin, s.size());
    // The loudest sample of each tone gives its volume.
    size_t pos = 0;
    for (auto& h : heard) {
        size_t n = (size_t)h.ms * TONE_SAMPLE_RATE / 1000;
        float peak = 0;
        for (size_t i = pos; i < pos + n && i < s.size(); i++)
            peak = std::max(peak, s[i]);
        h.volume = (int)(peak * 100 + 0.5f);
        pos += n;
    }
    return heard;
}

class Music : public ::testing::Test {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        SOUND_Init();
        Model = {};
        Transmitter = {};
        Transmitter.volume = 10;
        Transmitter.audio_vol = 10;
        Transmitter.audio_player = AUDIO_NONE;
        AUDIO_VoiceAvailable();   // empties the queue
        memset(voice_map, 0, sizeof(voice_map));
    }

    void sound_file(const std::string& text) { dir.write("media/sound.ini", text); }

    // A voice player with clips `clips` defined in the voice table.
    void voice_on(const std::vector<int>& clips)
    {
        Transmitter.audio_player = AUDIO_AUDIOFX;
        for (int c : clips) {
            voice_map[c].id = (u16)c;
            voice_map[c].duration = 500;
        }
    }

    std::vector<int> queued()
    {
        std::vector<int> q;
        for (int i = 0; i < AUDIO_QueueLength(); i++)
            q.push_back(AUDIO_QueueEntry(i));
        return q;
    }
};

void expect_heard(const std::vector<Heard>& heard, const std::vector<Heard>& want)
{
    ASSERT_EQ(heard.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        // The sine table holds whole samples per period, so pitch is within 2 %.
        EXPECT_NEAR(heard[i].hz, want[i].hz, want[i].hz / 50 + 1) << "note " << i;
        EXPECT_NEAR(heard[i].ms, want[i].ms, 1) << "note " << i;
        if (want[i].hz) {
            EXPECT_NEAR(heard[i].volume, want[i].volume, 1) << "note " << i;
        }
    }
}

TEST(NoteTable, EqualTemperamentFrom220Hz)
{
    struct {
        const char* name;
        int index;
        u16 hz;
    } cases[] = {{"xx", 0, 0}, {"a", 1, 220}, {"b", 3, 247}, {"c0", 4, 262}, {"a0", 13, 440},
                 {"cx1", 17, 554}, {"a1", 25, 880}, {"c2", 28, 1047}, {"d2", 30, 1175},
                 {"a4", 61, 7040}, {"b4", 63, 7902}};
    for (auto& c : cases) {
        EXPECT_STREQ(note_map[c.index].str, c.name);
        EXPECT_EQ(note_map[c.index].note, c.hz) << c.name;
    }
}

// The render test: tones and rests measured from the samples of the stream.
TEST_F(Music, SavingTunePlaysOnTheBuzzerOnly)
{
    sound_file("[saving]\ndevice=buzzer\nc2=100\nxx=50\nc2=100\n[startup]\nd2=500\n");
    voice_on({MUSIC_SAVING});
    MUSIC_Play(MUSIC_SAVING);
    EXPECT_EQ(AUDIO_QueueLength(), 0);
    ASSERT_TRUE(SIM_SoundPlaying());
    expect_heard(render(), {{1047, 100, 100}, {0, 50, 0}, {1047, 100, 100}});
}

TEST_F(Music, NotesFollowTheirLinesAndUnknownNamesAreRests)
{
    sound_file("[Alarm1]\nA0 = 120\ne2=80\nnote=60\nC2=40\n");
    MUSIC_Play(MUSIC_ALARM1);
    expect_heard(render(), {{440, 120, 100}, {1319, 80, 100}, {0, 60, 0}, {1047, 40, 100}});
}

TEST_F(Music, VolumeKeyScalesTheTransmitterVolume)
{
    struct {
        const char* line;
        int volume;
        int percent;
    } cases[] = {{"volume=50", 6, 30}, {"volume=200", 6, 60}, {"", 6, 60}, {"volume=100", 0, 0}};
    for (auto& c : cases) {
        sound_file(std::string("[timer_warning]\n") + c.line + "\na1=50\n");
        Transmitter.volume = (u8)c.volume;
        MUSIC_Play(MUSIC_TIMER_WARNING);
        EXPECT_EQ((int)SIM_SoundVolume(), c.percent) << c.line;
    }
}

TEST_F(Music, LengthsOutsideOneByteAndTooManyNotes)
{
    std::string text = "[alarm2]\nc1=5\nd1=3000\n";
    for (int i = 0; i < 120; i++)
        text += "e1=10\n";
    sound_file(text);
    MUSIC_Play(MUSIC_ALARM2);
    std::vector<Heard> heard = render();
    // The 5 ms note is too short to keep; 3 s is cut to 2.55 s; 99 notes of
    // e1 follow and fill the tune.
    std::vector<Heard> want = {{587, 2550, 100}};
    want.resize(100, {659, 10, 100});
    expect_heard(heard, want);
}

TEST_F(Music, MissingOrDamagedSoundFile)
{
    voice_on({MUSIC_STARTUP});
    testing::internal::CaptureStdout();
    MUSIC_Play(MUSIC_STARTUP);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Could not read media/sound.ini\n");
    EXPECT_FALSE(SIM_SoundPlaying());
    EXPECT_EQ(AUDIO_QueueLength(), 0);   // the clip is not tried either

    // A line without separator is reported; the notes that could be read play.
    sound_file("[shutdown]\nc1=100\nbroken line\n[volume\ne1=100\n");
    testing::internal::CaptureStdout();
    MUSIC_Play(MUSIC_SHUTDOWN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Could not read media/sound.ini\nVoice: mp3 length is zero\n");
    expect_heard(render(), {{523, 100, 100}, {659, 100, 100}});

    testing::internal::CaptureStdout();
    EXPECT_EQ(MUSIC_GetSound(MUSIC_TOTAL), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Music 20 can not be found in sound.ini");
}

TEST_F(Music, DeviceChoosesBetweenTuneAndClip)
{
    struct {
        const char* device;   // the section's device line
        bool clip_exists;
        bool tone;
        bool queued;
    } cases[] = {
        {"", true, false, true},   {"", false, true, false},       {"device=all\n", true, true, true},
        {"device=voice\n", true, false, true}, {"device=voice\n", false, true, false},
        {"device=buzzer\n", true, true, false}, {"device=loud\n", true, false, true},
    };
    for (auto& c : cases) {
        SetUp();
        sound_file(std::string("[done_binding]\n") + c.device + "g2=100\n");
        voice_on(c.clip_exists ? std::vector<int>{MUSIC_DONE_BINDING} : std::vector<int>{});
        testing::internal::CaptureStdout();
        MUSIC_Play(MUSIC_DONE_BINDING);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ((bool)SIM_SoundPlaying(), c.tone) << c.device << c.clip_exists;
        EXPECT_EQ(queued(), c.queued ? std::vector<int>{MUSIC_DONE_BINDING} : std::vector<int>{})
            << c.device << c.clip_exists;
    }
    // Without a player every event is its tune.
    SetUp();
    sound_file("[done_binding]\ng2=100\n");
    MUSIC_Play(MUSIC_DONE_BINDING);
    EXPECT_TRUE(SIM_SoundPlaying());
}

// The voice module's serial port taken by PPM input: every announcement is
// its tune, and each attempt says why.
TEST_F(Music, PortTakenByPpmGivesTunes)
{
    sound_file("[done_binding]\ng2=100\n[batt_alarm]\na1=100\n");
    std::vector<int> all;
    for (int c = 0; c <= 150; c++)
        all.push_back(c);
    voice_on(all);
    Model.num_ppmin = PPMin_Pack(PPM_IN_TRAIN1, 4);
    testing::internal::CaptureStdout();
    MUSIC_Play(MUSIC_DONE_BINDING);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: PPM port in use\n");
    EXPECT_EQ(SIM_SoundFrequency(), 1568u);
    SOUND_Init();
    testing::internal::CaptureStdout();
    MUSIC_PlayValue(MUSIC_BATT_ALARM, 1180, VOICE_UNIT_VOLT, 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Voice: PPM port in use\n"), std::string::npos);
    EXPECT_EQ(SIM_SoundFrequency(), 880u);
    EXPECT_EQ(AUDIO_QueueLength(), 0);
}

TEST_F(Music, ClipNumbersAboveTheEventsOnlyQueue)
{
    sound_file("[startup]\nc1=100\n");
    MUSIC_Play(250);
    EXPECT_EQ(AUDIO_QueueLength(), 0);
    voice_on({250});
    MUSIC_Play(250);
    EXPECT_EQ(queued(), std::vector<int>{250});
    EXPECT_FALSE(SIM_SoundPlaying());
}

TEST_F(Music, Beeps)
{
    MUSIC_Beep("D2", 100, 100, 3);
    expect_heard(render(), {{1175, 100, 100}, {0, 100, 0}, {1175, 100, 100}, {0, 100, 0},
                            {1175, 100, 100}, {0, 100, 0}});
    SOUND_Init();
    MUSIC_Beep("d2", 100, 100, 0);
    EXPECT_FALSE(SIM_SoundPlaying());
    // No interval: the beeps follow each other instead of ending the tune early.
    MUSIC_Beep("a0", 50, 0, 2);
    expect_heard(render(), {{440, 50, 100}, {440, 50, 100}});
    // An unknown note is silence; the count stops at 50.
    MUSIC_Beep("h9", 20, 20, 200);
    std::vector<Heard> heard = render();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].hz, 0u);
    EXPECT_NEAR(heard[0].ms, 2000, 1);
}

TEST_F(Music, TimerAndTelemetryAlarmsUseTheModelsClips)
{
    Model.voice.timer[1] = 205;
    Model.voice.telemetry[5] = 210;
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_ALARM1), MUSIC_ALARM1);
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_ALARM2), 205);
    EXPECT_EQ(MUSIC_GetTimerAlarm(MUSIC_SAVING), MUSIC_SAVING);
    EXPECT_EQ(MUSIC_GetTelemetryAlarm(MUSIC_TELEMALARM6), 210);
    EXPECT_EQ(MUSIC_GetTelemetryAlarm(MUSIC_TELEMALARM1), MUSIC_TELEMALARM1);
}

TEST_F(Music, SpokenValues)
{
    struct {
        s32 value;
        u8 unit;
        u8 prec;
        std::vector<int> clips;   // after the event's own clip
    } cases[] = {
        {1180, VOICE_UNIT_VOLT, 2, {31, 130, 28, 20, 133}},
        {1234, VOICE_UNIT_NONE, 0, {21, 129, 121, 54}},
        {2000, VOICE_UNIT_NONE, 0, {22, 129}},
        {1050, VOICE_UNIT_NONE, 0, {21, 129, 70}},
        {-5, VOICE_UNIT_NONE, 0, {131, 25}},
        {0, VOICE_UNIT_NONE, 0, {20}},
        {200, VOICE_UNIT_NONE, 0, {121, 20}},
        {100, VOICE_UNIT_PERCENT, 0, {120, 145}},
        {199, VOICE_UNIT_NONE, 0, {120, 119}},
        {5, VOICE_UNIT_NONE, 1, {20, 130, 25}},
        {-405, VOICE_UNIT_TEMP, 1, {131, 60, 130, 25, 132}},
        {3725, VOICE_UNIT_TIME, 0, {21, 150, 22, 149, 25, 148}},
        {60, VOICE_UNIT_TIME, 0, {21, 149}},
        {0, VOICE_UNIT_TIME, 0, {}},
        // Beyond the fixed clips: a thousands part above 100 and hundreds of
        // hours are spoken with hundreds, never with clips past 150.
        {250300, VOICE_UNIT_NONE, 0, {121, 70, 129, 122, 20}},
        {150 * 3600, VOICE_UNIT_TIME, 0, {120, 70, 150}},
    };
    std::vector<int> all;
    for (int c = 0; c <= 150; c++)
        all.push_back(c);
    for (auto& c : cases) {
        SetUp();
        voice_on(all);
        MUSIC_PlayValue(MUSIC_BATT_ALARM, c.value, c.unit, c.prec);
        std::vector<int> want = {MUSIC_BATT_ALARM};
        want.insert(want.end(), c.clips.begin(), c.clips.end());
        EXPECT_EQ(queued(), want) << c.value << " unit " << (int)c.unit << " prec " << (int)c.prec;
    }
}

TEST_F(Music, SpokenValueFallsBackToTheTune)
{
    sound_file("[batt_alarm]\na1=100\n");
    // No player, then a player without the event's clip: the tune, no value.
    MUSIC_PlayValue(MUSIC_BATT_ALARM, 1180, VOICE_UNIT_VOLT, 2);
    EXPECT_TRUE(SIM_SoundPlaying());
    SOUND_Init();
    voice_on({31, 130, 28, 20, 133});
    testing::internal::CaptureStdout();
    MUSIC_PlayValue(MUSIC_BATT_ALARM, 1180, VOICE_UNIT_VOLT, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(SIM_SoundPlaying());
    EXPECT_EQ(AUDIO_QueueLength(), 0);
    // A custom clip without a definition: nothing at all.
    SOUND_Init();
    testing::internal::CaptureStdout();
    MUSIC_PlayValue(260, 5, VOICE_UNIT_NONE, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice: mp3 length is zero\n");
    EXPECT_FALSE(SIM_SoundPlaying());
}

// Sounds asked for from the tick handler start in the main loop's next pass.
u16 play_from_tick()
{
    MUSIC_Play(MUSIC_SAVING);
    MUSIC_PlayValue(MUSIC_ALARM1, 7, VOICE_UNIT_NONE, 0);
    CLOCK_StopTimer();
    return 0;
}

TEST_F(Music, RequestsFromTheTickRunInTheMainLoop)
{
    sound_file("[saving]\ndevice=buzzer\nc2=100\n");
    voice_on({MUSIC_ALARM1, 27});
    CLOCK_Init();
    CLOCK_StartTimer(1, play_from_tick);
    SIM_RunMs(200);
    EXPECT_FALSE(SIM_SoundPlaying());
    EXPECT_EQ(AUDIO_QueueLength(), 0);
    MUSIC_RunPending();
    EXPECT_TRUE(SIM_SoundPlaying());
    EXPECT_EQ(queued(), (std::vector<int>{MUSIC_ALARM1, 27}));
    MUSIC_RunPending();   // nothing twice
    EXPECT_EQ(AUDIO_QueueLength(), 2);
}

// The mixer's beep rule fires inside the tick; its tune starts in the main loop.
TEST_F(Music, MixerBeepRuleFromTheTickPlaysInTheMainLoop)
{
    sound_file("[saving]\ndevice=buzzer\nc2=100\n");
    Model.mixer_mode = MIXER_ADVANCED;
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&Model.limits[i]);
    // Channel 1 follows the aileron stick; the beep rule's threshold is 0.
    Model.mixers[0].src = INP_AILERON;
    Model.mixers[0].scalar = 100;
    Model.mixers[1].src = INP_AILERON;
    Model.mixers[1].curve.type = CURVE_FIXED;
    MIXER_SET_MUX(&Model.mixers[1], MUX_BEEP);
    gui.aileron = 0;
    CLOCK_Init();
    SIM_RunMs(100);   // the tick's first run
    MIXER_Init();
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    SIM_RunMs(20);
    gui.aileron = 10;   // across the threshold
    SIM_RunMs(20);
    CLOCK_ClearMsecCallback(MEDIUM_PRIORITY);
    gui.aileron = 5;
    EXPECT_FALSE(SIM_SoundPlaying());
    MUSIC_RunPending();
    EXPECT_TRUE(SIM_SoundPlaying());
    EXPECT_EQ(SIM_SoundFrequency(), 1047u);
}

// Binary junk and overlong lines as the sound file: whatever is read stays
// within the tune, and the tune still ends.
TEST_F(Music, JunkSoundFile)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::string junk = ScratchDir::junk(4000, seed);
        sound_file("[startup]\n" + junk + "\n" + std::string(300, 'c') + "=9999\n" + junk);
        SOUND_Init();
        testing::internal::CaptureStdout();
        MUSIC_Play(MUSIC_STARTUP);
        testing::internal::GetCapturedStdout();
        if (SIM_SoundPlaying()) {
            EXPECT_LE(render().size(), (size_t)MAX_NOTES);
        }
    }
}

// Every event of the shipped sound file has a tune the buzzer can play.
TEST_F(Music, ShippedTunes)
{
    std::filesystem::create_directories("media");
    std::filesystem::copy_file(SHIPPED_DATA_DIR "/media/sound.ini", "media/sound.ini");
    for (u16 m = 0; m < MUSIC_TOTAL; m++) {
        SOUND_Init();
        testing::internal::CaptureStdout();
        MUSIC_Play(m);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << m;
        ASSERT_TRUE(SIM_SoundPlaying()) << m;
        std::vector<Heard> heard = render();
        unsigned total = 0;
        for (auto& h : heard) {
            total += h.ms;
            if (h.hz) {
                EXPECT_GE(h.hz, 440u) << m;
                EXPECT_LE(h.hz, 2500u) << m;
            }
        }
        EXPECT_GT(total, 20u) << m;
        EXPECT_LT(total, 2000u) << m;
    }
}

} // namespace
