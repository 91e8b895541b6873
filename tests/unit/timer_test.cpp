// Model timers over virtual time: each type with its switch, the countdown's
// pre-alerts, zero alarm and overrun reminders, the count-up minute marks, the
// permanent timer across a power cycle, the time texts and the inactivity alarm.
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
#include "protocol/interface.h"
#include "scratch_dir.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"
#include "timer.h"

namespace {

// What was heard after one update: a tune (by the event its note stands for)
// or the clips queued, at the time since the test started.
struct Heard {
    u32 at;
    std::string what;
    bool operator==(const Heard& o) const { return at == o.at && what == o.what; }
};
std::ostream& operator<<(std::ostream& os, const Heard& h) { return os << h.at << ":" << h.what; }

// Each event's tune is one note that names it.
const char SOUNDS[] = "[alarm1]\nc1=100\n[alarm2]\nd1=100\n[timer_warning]\ne1=100\n[inactivity_alarm]\nf1=100\n";
const struct {
    unsigned hz;
    const char* name;
} TUNES[] = {{523, "alarm1"}, {587, "alarm2"}, {659, "warning"}, {698, "inactivity"}};

class Timers : public ::testing::Test {
protected:
    ScratchDir dir;
    u32 elapsed = 0;
    std::vector<Heard> heard;

    void SetUp() override
    {
        ScratchDir::write("media/sound.ini", SOUNDS);
        SOUND_Init();
        Model = {};
        Transmitter = {};
        Transmitter.mode = MODE_2;
        Transmitter.volume = 10;
        Transmitter.audio_vol = 10;
        Transmitter.countdown_timer_settings = {30000, 10000, 10000};
        memset(voice_map, 0, sizeof(voice_map));
        voice(false);
        AUDIO_VoiceAvailable();   // empties the queue
        for (int i = 0; i <= NUM_SOURCES; i++)
            MIXER_GetInputs()[i] = -CHAN_MAX_VALUE;
        gui.buttons = 0;
        set_stick_positions();   // sticks centred, throttle low
    }

    static void voice(bool on) { Transmitter.audio_player = on ? AUDIO_AUDIOFX : AUDIO_NONE; }
    static void clip(int c, u16 ms) { voice_map[c].id = (u16)c, voice_map[c].duration = ms; }
    // A voice table with every number and unit clip and the given event clips.
    static void voice_table(std::vector<std::pair<int, u16>> events)
    {
        for (int c = 20; c <= 150; c++)
            clip(c, 500);
        for (auto& e : events)
            clip(e.first, e.second);
        voice(true);
    }
    static void set_source(unsigned src, s32 value) { MIXER_GetInputs()[src] = value; }

    // Runs `ms` of virtual time in 100 ms updates, noting what each one played.
    void run(u32 ms)
    {
        for (u32 t = 0; t < ms; t += 100) {
            SIM_SkipMs(100);
            elapsed += 100;
            TIMER_Update();
            if (SIM_SoundPlaying()) {
                std::string name = "?";
                for (auto& tn : TUNES)
                    if (tn.hz == SIM_SoundFrequency())
                        name = tn.name;
                heard.push_back({elapsed, name});
                SOUND_Stop();
            }
            if (AUDIO_QueueLength()) {
                std::string clips;
                for (int i = 0; i < AUDIO_QueueLength(); i++)
                    clips += (i ? " " : "") + std::to_string(AUDIO_QueueEntry(i));
                heard.push_back({elapsed, clips});
                voice(false);
                AUDIO_VoiceAvailable();
                voice(true);
            }
        }
    }
};

TEST_F(Timers, CountdownRunsWhileItsSwitchIsOn)
{
    Model.timer[0] = {INP_HOLD1, 0, 60, 0, TIMER_COUNTDOWN};
    TIMER_Init();
    EXPECT_EQ(TIMER_GetValue(0), 60000);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 60000);   // switch off: not started
    set_source(INP_HOLD1, CHAN_MAX_VALUE);
    run(100);                              // switched on: counting starts now
    run(10000);
    EXPECT_EQ(TIMER_GetValue(0), 50000);
    set_source(INP_HOLD1, -CHAN_MAX_VALUE);
    run(5000);
    EXPECT_EQ(TIMER_GetValue(0), 50000);
    set_source(INP_HOLD1, CHAN_MAX_VALUE);
    run(100);
    run(2000);
    EXPECT_EQ(TIMER_GetValue(0), 48000);
    // An inverted switch runs the other way round.
    Model.timer[0].src = INP_HOLD1 | SRC_INVERT;
    run(2000);
    EXPECT_EQ(TIMER_GetValue(0), 48000);
}

TEST_F(Timers, CountdownAlertsWithoutAVoiceTable)
{
    Model.timer[1] = {0, 0, 40, 0, TIMER_COUNTDOWN};
    TIMER_Init();
    TIMER_StartStop(1);
    run(45000);
    // The pre-alerts fall as the value crosses 21 s and 11 s (never at the
    // 30 s mark itself); the alarm when the value goes below zero.
    EXPECT_EQ(heard, (std::vector<Heard>{{19000, "warning"}, {29000, "warning"}, {40100, "alarm2"}}));
    EXPECT_EQ(TIMER_GetValue(1), -5000);
}

TEST_F(Timers, CountdownSpeaksTheRemainingAndTheOverrunTime)
{
    // The warning clip lasts 1 s and the alarm clip 0.5 s: each starts early
    // enough to end on its mark.
    voice_table({{MUSIC_TIMER_WARNING, 1000}, {MUSIC_ALARM1, 500}});
    Model.timer[0] = {0, 0, 25, 0, TIMER_COUNTDOWN};
    TIMER_Init();
    TIMER_StartStop(0);
    run(46000);
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {3000, "9 40 148"},    // 20 seconds, as 22 s are crossed
                         {13000, "9 30 148"},   // 10 seconds
                         {25100, "3"},          // zero
                         {34500, "3 30 148"},   // 10 seconds past zero, from -9.5 s
                         {44500, "3 40 148"},
                     }));
}

TEST_F(Timers, StopwatchAnnouncesItsMinuteMarks)
{
    Model.timer[0] = {0, 0, 0, 0, TIMER_STOPWATCH};
    TIMER_Init();
    TIMER_StartStop(0);
    run(17 * 60000);
    EXPECT_TRUE(heard.empty());   // no clip length, so no mark comes within reach

    SetUp();
    heard.clear();
    elapsed = 0;
    voice_table({{MUSIC_ALARM1, 1500}});
    TIMER_Init();
    TIMER_StartStop(0);
    run(17 * 60000);
    std::vector<u32> minutes = {1, 2, 3, 4, 5, 6, 7, 9, 11, 16};
    ASSERT_EQ(heard.size(), minutes.size());
    for (size_t k = 0; k < minutes.size(); k++) {
        EXPECT_EQ(heard[k].at, minutes[k] * 60000 - 1400) << k;
        EXPECT_EQ(heard[k].what.substr(0, 2), "3 ") << k;
    }
    EXPECT_EQ(heard[0].what, "3 21 149");          // one minute
    EXPECT_EQ(heard[9].what, "3 36 149");          // sixteen minutes
    // Start and stop by the user.
    s32 v = TIMER_GetValue(0);
    TIMER_StartStop(0);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(0), v);
}

TEST_F(Timers, ProportionalTimersFollowTheirControl)
{
    Model.timer[0] = {INP_THROTTLE, 0, 0, 0, TIMER_STOPWATCH_PROP};
    Model.timer[1] = {0, 0, 0, 0, TIMER_STOPWATCH_PROP};
    Model.timer[2] = {INP_THROTTLE | SRC_INVERT, 0, 100, 0, TIMER_COUNTDOWN_PROP};
    TIMER_Init();
    set_source(INP_THROTTLE, CHAN_MAX_VALUE / 2);
    TIMER_StartStop(0);   // no effect on proportional timers
    run(10000);
    EXPECT_EQ(TIMER_GetValue(0), 5000);
    EXPECT_EQ(TIMER_GetValue(1), 0);
    EXPECT_EQ(TIMER_GetValue(2), 95000);
    set_source(INP_THROTTLE, -CHAN_MAX_VALUE);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 6000);
}

TEST_F(Timers, ResetSwitchHoldsTheStartValue)
{
    Model.timer[0] = {0, INP_FMOD1, 30, 0, TIMER_COUNTDOWN};
    TIMER_Init();
    TIMER_StartStop(0);
    run(5000);
    EXPECT_EQ(TIMER_GetValue(0), 25000);
    set_source(INP_FMOD1, CHAN_MAX_VALUE);
    run(100);
    EXPECT_EQ(TIMER_GetValue(0), 30000);
    TIMER_StartStop(0);
    run(3000);
    EXPECT_EQ(TIMER_GetValue(0), 30000);
    set_source(INP_FMOD1, -CHAN_MAX_VALUE);
    TIMER_StartStop(0);
    run(3000);
    EXPECT_EQ(TIMER_GetValue(0), 27000);
}

TEST_F(Timers, PermanentTimerAccumulatesAcrossAPowerCycle)
{
    Model.timer[3] = {INP_HOLD1, 0, 0, 359999000, TIMER_PERMANENT};
    set_source(INP_HOLD1, CHAN_MAX_VALUE);
    TIMER_Init();
    run(900);   // the first update finds the switch on and starts counting
    EXPECT_EQ(TIMER_GetValue(3), 359999800);
    EXPECT_EQ(Model.timer[3].val, 359999800u);
    // Only the model record survives a power cycle.
    struct Timer saved = Model.timer[3];
    Model = {};
    Model.timer[3] = saved;
    TIMER_Init();
    EXPECT_EQ(TIMER_GetValue(3), 359999800);
    run(200);
    EXPECT_EQ(TIMER_GetValue(3), 0);   // past 99:59:59.899 it starts again
    run(1000);
    EXPECT_EQ(TIMER_GetValue(3), 1000);
    TIMER_SetValue(3, 7000);
    EXPECT_EQ(TIMER_GetValue(3), 7000);
    TIMER_SetValue(0, 7000);   // not a permanent timer
    EXPECT_EQ(TIMER_GetValue(0), 0);
}

TEST_F(Timers, TimersStandStillWhileTheProtocolWaitsForSafeInputs)
{
    Model.timer[0] = {0, 0, 0, 0, TIMER_STOPWATCH};
    Model.safety[INP_THROTTLE] = SAFE_MIN;
    set_source(INP_THROTTLE, CHAN_MAX_VALUE);
    TIMER_Init();
    TIMER_StartStop(0);
    run(1000);
    PROTOCOL_Init(0);
    ASSERT_TRUE(PROTOCOL_WaitingForSafe());
    run(3000);
    EXPECT_EQ(TIMER_GetValue(0), 1000);
    // Once the wait is over, the time that passed is accounted.
    PROTOCOL_Init(1);
    ASSERT_FALSE(PROTOCOL_WaitingForSafe());
    run(100);
    EXPECT_EQ(TIMER_GetValue(0), 4100);
    PROTOCOL_DeInit();
}

TEST_F(Timers, TimeTexts)
{
    struct {
        s32 ms;
        const char* text;
    } cases[] = {{0, "00:00"}, {-65000, "-01:05"}, {3723000, "01:02:03"}, {59999, "00:59"},
                 {-3600000, "-01:00:00"}, {359999899, "99:59:59"}, {-2147483647 - 1, "-596:31:23"}};
    char str[TIMER_STRING_LEN];
    for (auto& c : cases)
        EXPECT_STREQ(TIMER_SetString(str, c.ms), c.text) << c.ms;
    EXPECT_STREQ(TIMER_Name(str, 2), "Timer3");
}

TEST_F(Timers, InactivityAlarm)
{
    Transmitter.power_alarm = 1;
    TIMER_Init();
    run(60000);
    EXPECT_TRUE(heard.empty());
    run(100);
    run(25000);
    EXPECT_EQ(heard, (std::vector<Heard>{{60200, "inactivity"}, {70300, "inactivity"}, {80400, "inactivity"}}));
    // A button press starts the minute again.
    heard.clear();
    gui.buttons = 1;
    run(100);
    gui.buttons = 0;
    run(60000);
    EXPECT_TRUE(heard.empty());
    run(200);
    EXPECT_EQ(heard.size(), 1u);
}

// Which controls count as activity: the sticks other than the throttle when
// moved off centre, the throttle when it moves, by stick mode.
TEST_F(Timers, InactivityAlarmWatchesTheSticksByMode)
{
    const struct {
        enum Mode mode;
        int Gui::*control;   // hardware axis moved for one update
        int position;             // 0..10, 5 is the centre
        bool back;                // returned to the centre afterwards
        bool active;
    } cases[] = {
        {MODE_2, &Gui::aileron, 6, true, true},     // input 1
        {MODE_2, &Gui::rudder, 4, true, true},      // input 4
        {MODE_2, &Gui::throttle, 6, true, true},    // input 3: the other vertical stick
        {MODE_2, &Gui::elevator, 1, false, true},   // input 2: the throttle moves
        {MODE_2, &Gui::elevator, 0, false, false},  // the throttle stays low
        {MODE_1, &Gui::elevator, 6, true, true},    // input 2: the other vertical stick
        {MODE_1, &Gui::throttle, 1, false, true},   // input 3: the throttle moves
    };
    for (auto& c : cases) {
        SetUp();
        Transmitter.mode = c.mode;
        Transmitter.power_alarm = 1;
        set_stick_positions();
        TIMER_Init();
        run(50000);
        int centre = gui.*c.control;
        gui.*c.control = c.position;
        run(100);
        if (c.back)
            gui.*c.control = centre;
        heard.clear();
        elapsed = 0;
        run(10500);
        EXPECT_EQ(heard.empty(), c.active) << c.mode << " " << c.position;
        run(50000);
        EXPECT_EQ(heard.empty(), false) << c.mode << " " << c.position;
    }
}

} // namespace
