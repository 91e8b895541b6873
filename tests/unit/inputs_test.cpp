// Source names, switch geometry, source selection, stick-mode mapping and the
// input change detector.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/tx.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "hal.h"
#include "inputs.h"
#include "mixer.h"
#include "model.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

namespace {

void centre_controls()
{
    gui.aileron = gui.elevator = gui.throttle = gui.rudder = 5;
    gui.aux4 = gui.aux5 = 5;
    gui.gear = gui.rud_dr = gui.ele_dr = gui.ail_dr = gui.mix = gui.fmod = gui.hold = gui.trn = 0;
}

class Inputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.mode = MODE_1;
        memset(&Model, 0, sizeof(Model));
        centre_controls();
    }
};

// Runs first in its process: the detector remembers nothing at power-up. Of
// the positions that are on, the lowest is reported and the others are taken
// in silently in the same pass; a position that comes on later is reported once.
TEST_F(Inputs, DetectorReportsOneSwitchPositionPerPass)
{
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_HOLD0);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    gui.gear = 1;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_HOLD1);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    // Two positions coming on in one pass: the first in number order wins.
    gui.rud_dr = 1;
    gui.ele_dr = 1;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_FMOD1);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    // Going off is not a change.
    gui.gear = 0;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_HOLD0);
    gui.gear = 1;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_HOLD1);
}

TEST_F(Inputs, DetectorReportsAnalogMovesBeyondThresholdThroughStickMode)
{
    while (INPUT_CheckChanges()) {}
    // Up to 35 coarse units (of 128) from the last reported reading are quiet;
    // a slow creep is reported once it adds up to more.
    gui.aux4 = 6;   // 20 %: 15 units
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    gui.aux4 = 7;   // 40 %: 31 units
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    gui.aux4 = 8;   // 60 %: 46 units
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AUX4);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    gui.aux4 = 6;   // back 31 units from the reported 46
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    gui.aux4 = 5;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AUX4);

    Transmitter.mode = MODE_2;
    gui.elevator = 10;   // hardware input 2 feeds THR in mode 2
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_THROTTLE);
    gui.throttle = 0;    // hardware input 3 feeds ELE
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_ELEVATOR);
    // Two moves in one pass: the first in number order wins, the other waits.
    gui.aileron = 0;
    gui.rudder = 0;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AILERON);
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_RUDDER);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
}

std::vector<int> queued_clips()
{
    std::vector<int> q;
    for (int i = 0; i < AUDIO_QueueLength(); i++)
        q.push_back(AUDIO_QueueEntry(i));
    return q;
}

// A switch position announces its clip when it is reported; a knob announces
// its clip (down or up, by the last move) with its position in per cent once
// it has been still for a second, and every further move restarts the wait.
TEST_F(Inputs, DetectorAnnouncesSwitchClipsAndStillKnobs)
{
    Transmitter.audio_player = AUDIO_AUDIOFX;
    Transmitter.audio_vol = 10;
    for (int c = 0; c < 210; c++) {
        voice_map[c].id = (u16)c;
        voice_map[c].duration = 500;
    }
    Model.voice.switches[INP_SWA1 - INP_HOLD0] = 201;
    Model.voice.aux[0] = 202;   // AUX4 down
    Model.voice.aux[1] = 203;   // AUX4 up
    Model.voice.aux[3] = 204;   // AUX5 up
    while (INPUT_CheckChanges()) {}
    ASSERT_TRUE(queued_clips().empty());

    gui.ele_dr = 1;   // SW A1
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_SWA1);
    EXPECT_EQ(queued_clips(), std::vector<int>({201}));

    const std::vector<int> up_full = {201, 203, 120, 145};   // clip, "100", "%"
    gui.aux4 = 10;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AUX4);
    SIM_RunMs(999);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    EXPECT_EQ(queued_clips().size(), 1u);
    SIM_RunMs(1);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    EXPECT_EQ(queued_clips(), up_full);
    SIM_RunMs(2000);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    EXPECT_EQ(queued_clips(), up_full);   // once

    // Down to centre, then on down before the second is up: one announcement,
    // of the down clip and the final position, a second after the last move.
    gui.aux4 = 5;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AUX4);
    SIM_RunMs(600);
    gui.aux4 = 0;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AUX4);
    SIM_RunMs(999);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    EXPECT_EQ(queued_clips(), up_full);
    SIM_RunMs(1);
    EXPECT_EQ(INPUT_CheckChanges(), 0u);
    std::vector<int> want = up_full;
    want.insert(want.end(), {202, 131, 120, 145});   // clip, "minus", "100", "%"
    EXPECT_EQ(queued_clips(), want);

    // The second knob has entries of its own.
    gui.aux5 = 10;
    EXPECT_EQ(INPUT_CheckChanges(), (unsigned)INP_AUX5);
    SIM_RunMs(1000);
    INPUT_CheckChanges();
    EXPECT_EQ(queued_clips().size(), want.size() + 3);
    EXPECT_EQ(queued_clips()[want.size()], 204);
}

TEST_F(Inputs, SourceNames)
{
    strcpy(Model.virtname[2], "Gyro");
    memcpy(Model.virtname[4], "0123456789", VIRT_NAME_LEN);   // full width, no terminator
    const struct {
        unsigned src;
        const char* name;
        const char* real;
        const char* abbrev;
        const char* abbrev_real;
    } cases[] = {
        {0, "None", "None", "None", "None"},
        {0x80, "None", "None", "None", "None"},
        {INP_AILERON, "AIL", "AIL", "AIL", "AIL"},
        {0x80 | INP_AUX5, "!AUX5", "!AUX5", "!AUX5", "!AUX5"},
        {INP_HOLD1, "HOLD1", "HOLD1", "HOLD", "HOLD"},
        {0x80 | INP_FMOD1, "!FMODE1", "!FMODE1", "!FMODE", "!FMODE"},
        {0x80 | INP_SWB1, "!SW B1", "!SW B1", "!SW B", "!SW B"},
        {INP_SWH1, "SW H1", "SW H1", "SW H", "SW H"},
        {31, "Ch1", "Ch1", "Ch1", "Ch1"},
        {0x80 | 46, "!Ch16", "!Ch16", "!Ch16", "!Ch16"},
        {47, "Virt1", "Virt1", "Virt1", "Virt1"},
        {49, "Gyro", "Virt3", "Gyro", "Virt3"},
        {0x80 | 51, "!0123456789", "!Virt5", "!0123456789", "!Virt5"},
        {56, "Virt10", "Virt10", "Virt10", "Virt10"},
        {57, "PPM1", "PPM1", "PPM1", "PPM1"},
        {64, "PPM8", "PPM8", "PPM8", "PPM8"},
        {65, "", "", "", ""},
        {0xff, "", "", "", ""},
    };
    for (const auto& c : cases) {
        char buf[SOURCE_NAME_LEN];
        EXPECT_STREQ(INPUT_SourceName(buf, c.src), c.name) << c.src;
        EXPECT_STREQ(INPUT_SourceNameReal(buf, c.src), c.real) << c.src;
        EXPECT_STREQ(INPUT_SourceNameAbbrevSwitch(buf, c.src), c.abbrev) << c.src;
        EXPECT_STREQ(INPUT_SourceNameAbbrevSwitchReal(buf, c.src), c.abbrev_real) << c.src;
    }
}

TEST_F(Inputs, SwitchGeometry)
{
    const struct {
        unsigned src;
        int pos;
        int num;
        unsigned first;
    } cases[] = {
        {0, -1, 0, 0}, {INP_THROTTLE, -1, 0, 3}, {INP_AUX5, -1, 0, 6}, {INP_HOLD0, 0, 2, 7},
        {INP_HOLD1, 1, 2, 7}, {INP_SWA1, 1, 3, 11}, {INP_SWA2, 2, 3, 11}, {INP_SWB0, 0, 3, 14},
        {INP_SWE1, 1, 2, 23}, {INP_SWH1, 1, 2, 29}, {31, -1, 0, 31}, {64, -1, 0, 64}, {100, -1, 0, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INPUT_SwitchPos(c.src), c.pos) << c.src;
        EXPECT_EQ(INPUT_NumSwitchPos(c.src), c.num) << c.src;
        EXPECT_EQ(INPUT_GetFirstSwitch(c.src), c.first) << c.src;
    }
    // An absent third position makes SW A a two-position switch.
    Transmitter.ignore_src = 1u << INP_SWA2;
    EXPECT_EQ(INPUT_NumSwitchPos(INP_SWA0), 2);
}

TEST_F(Inputs, SelectSourceStepsOverAbsentInputsAndKeepsInvert)
{
    Transmitter.ignore_src = (1u << INP_AUX4) | (1u << INP_AUX5);
    u8 changed = 0;
    EXPECT_EQ(INPUT_SelectSource(INP_RUDDER, 1, &changed), (unsigned)INP_HOLD0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(INPUT_SelectSource(INP_HOLD0, -1, nullptr), (unsigned)INP_RUDDER);
    EXPECT_EQ(INPUT_SelectSource(0x80 | INP_RUDDER, 1, nullptr), 0x80u | INP_HOLD0);
    EXPECT_EQ(INPUT_SelectSource(INP_AUX5, 0, &changed), (unsigned)INP_RUDDER);   // no direction: down
    EXPECT_EQ(INPUT_SelectSource(64, 1, &changed), 64u);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(INPUT_SelectSource(0, -1, &changed), 0u);
    EXPECT_EQ(INPUT_SelectSource(0x80 | 64, 2, nullptr), 0x80u | 64);

    EXPECT_EQ(INPUT_SelectInput(0x80 | INP_AILERON, INP_SWA1, &changed), 0x80u | INP_SWA1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(INPUT_SelectInput(0x80 | INP_SWA1, INP_SWA1, &changed), 0x80u | INP_SWA1);
    EXPECT_EQ(changed, 0);
}

TEST_F(Inputs, AbbrevSourceCountsASwitchAsOneEntry)
{
    const struct {
        u32 ignore;
        unsigned orig, next;
        int dir;
        unsigned result;
    } cases[] = {
        {0, INP_SWA0, INP_SWA1, 1, INP_SWB0},
        {0, INP_SWB0, INP_SWA2, -1, INP_SWA0},
        {0, INP_SWA0, INP_SWA0, 1, INP_SWA0},
        {0, INP_AILERON, 0, -1, 0},
        {0, INP_AUX5, INP_HOLD0, 1, INP_HOLD0},
        {0, INP_SWH0, INP_SWH1, 1, 31},
        {(1u << INP_SWB0) | (1u << INP_SWB1) | (1u << INP_SWB2), INP_SWA0, INP_SWA1, 1, INP_SWC0},
        {(1u << INP_SWB0) | (1u << INP_SWB1) | (1u << INP_SWB2), INP_SWC0, INP_SWB2, -1, INP_SWA0},
        {1u << INP_AUX5, INP_AUX4, INP_AUX5, 0, INP_AUX4},
    };
    for (const auto& c : cases) {
        Transmitter.ignore_src = c.ignore;
        EXPECT_EQ(INPUT_GetAbbrevSource(c.orig, c.next, c.dir), c.result) << c.orig << " " << c.next;
    }
    Transmitter.ignore_src = 0;
    EXPECT_EQ(INPUT_SelectAbbrevSource(INP_SWA0, 1), (unsigned)INP_SWB0);
    EXPECT_EQ(INPUT_SelectAbbrevSource(INP_SWB0, -1), (unsigned)INP_SWA0);
    EXPECT_EQ(INPUT_SelectAbbrevSource(INP_FMOD0, 1), (unsigned)INP_SWA0);
}

TEST_F(Inputs, AliasNames)
{
    unsigned v = 0;
    EXPECT_STREQ(INPUT_MapSourceName(0, &v), "DR");
    EXPECT_EQ(v, 21u);
    EXPECT_STREQ(INPUT_MapSourceName(4, &v), "GEAR");
    EXPECT_EQ(v, 15u);
    EXPECT_STREQ(INPUT_MapSourceName(15, &v), "FMODE0");
    EXPECT_EQ(v, 11u);
    EXPECT_STREQ(INPUT_MapSourceName(22, &v), "GEAR1");
    EXPECT_EQ(v, 14u + 1);
    EXPECT_EQ(INPUT_MapSourceName(23, &v), nullptr);
    EXPECT_STREQ(tx_stick_names[1], "LEFT_V");
}

TEST_F(Inputs, StickModeMapping)
{
    const struct {
        enum Mode mode;
        unsigned map[5];
    } cases[] = {
        {MODE_1, {0, 1, 2, 3, 4}}, {MODE_2, {0, 1, 3, 2, 4}}, {MODE_3, {0, 4, 2, 3, 1}}, {MODE_4, {0, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        Transmitter.mode = c.mode;
        for (unsigned i = 0; i <= 4; i++) {
            EXPECT_EQ(MIXER_MapChannel(i), c.map[i]) << c.mode << " " << i;
            EXPECT_EQ(MIXER_MapChannel(MIXER_MapChannel(i)), i);
        }
        EXPECT_EQ(MIXER_MapChannel(INP_AUX4), (unsigned)INP_AUX4);
        EXPECT_EQ(MIXER_MapChannel(40), 40u);
    }
}

TEST_F(Inputs, SourceAsBoolean)
{
    volatile s32* raw = MIXER_GetInputs();
    raw[INP_AILERON] = 0;
    raw[INP_SWA1] = -10000;
    raw[INP_ELEVATOR] = -9000;
    raw[INP_RUDDER] = -8999;
    EXPECT_EQ(MIXER_SourceAsBoolean(0), 0);
    EXPECT_EQ(MIXER_SourceAsBoolean(0x80), 0);
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_AILERON), 1);
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_SWA1), 0);
    EXPECT_EQ(MIXER_SourceAsBoolean(0x80 | INP_SWA1), 1);
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_ELEVATOR), 0);
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_RUDDER), 1);
}

}  // namespace
