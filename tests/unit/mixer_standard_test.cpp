// The standard mixer mode: the shape check, the rewrite of switch-dependent
// lines, the protocol's channel order and the refusal of a model of another
// shape, on a helicopter built line by line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "mixer.h"
#include "mixer_standard.h"
#include "model.h"
#include "protocol/interface.h"
#include "timer.h"

namespace {

const u8 VIRT1 = 16, VIRT2 = 17, VIRT3 = 18, VIRT10 = 25;
const u8 INV = SRC_INVERT;

// The line switches of one destination in list order, and their rates.
std::vector<int> switches_of(unsigned dest)
{
    std::vector<int> v;
    for (auto& m : Model.mixers)
        if (MIXER_SRC(m.src) && m.dest == dest)
            v.push_back(m.sw);
    return v;
}
std::vector<int> scalars_of(unsigned dest)
{
    std::vector<int> v;
    for (auto& m : Model.mixers)
        if (MIXER_SRC(m.src) && m.dest == dest)
            v.push_back(m.scalar);
    return v;
}

class StdMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Model, 0, sizeof(Model));
        memset(&mapped_std_channels, 0, sizeof(mapped_std_channels));
        for (auto& l : Model.limits)
            MIXER_SetDefaultLimit(&l);
        Model.type = MODELTYPE_HELI;
        Model.mixer_mode = MIXER_STANDARD;
        STDMIXER_TakeRefusal();
    }
    // A line of rate `scalar` for each switch given, in that order.
    static void group(u8 src, u8 dest, std::vector<int> sws, int scalar = 10)
    {
        if (Model.templates[dest] == MIXERTEMPLATE_NONE)
            Model.templates[dest] = MIXERTEMPLATE_COMPLEX;
        unsigned i = 0;
        while (MIXER_SRC(Model.mixers[i].src))
            i++;
        for (int sw : sws) {
            struct Mixer* m = &Model.mixers[i++];
            MIXER_InitMixer(m, dest);
            m->src = src;
            m->sw = (u8)sw;
            m->scalar = (s8)scalar;
            scalar += 10;
        }
    }
    // The standard helicopter in the order T, A, E, R (DSMX): flight modes on
    // SW A, hold on HOLD, gyro on SW C, rates on SW D and the rudder's on SW A.
    static void heli_taerg()
    {
        Model.protocol = PROTOCOL_DSMX;
        group(INP_THROTTLE, 0, {0, INP_SWA1, INP_SWA2});
        Model.templates[1] = MIXERTEMPLATE_CYC1;
        Model.templates[2] = MIXERTEMPLATE_CYC2;
        Model.templates[5] = MIXERTEMPLATE_CYC3;
        group(INP_RUDDER, 3, {0, INP_SWA1, INP_SWA2});
        group(INP_AUX4, GYROOUTPUT_GEAR, {0, INP_SWC1, INP_SWC2});
        group(INP_AILERON, VIRT1, {0, INP_SWD1, INP_SWD2});
        group(INP_ELEVATOR, VIRT2, {0, INP_SWD1, INP_SWD2});
        group(INP_THROTTLE, VIRT3, {0, INP_SWA1, INP_SWA2, INP_HOLD0 | INV});
        Model.limits[0].safetysw = INP_HOLD1;
        Model.limits[0].safetyval = -150;
        MIXER_SetMixers(nullptr, 0);
    }
};

// One function's lines through save_switch with a switch assigned to it.
struct SaveCase {
    const char* what;
    u8 dest;
    enum FunctionSwitch func;
    int assigned;
    int hold;   // the hold switch, for the pitch
    std::vector<int> before;
    std::vector<int> after;
    std::vector<int> rates_after;
};

TEST_F(StdMixerTest, SaveSwitchesGivesOneLinePerPositionAndKeepsTheHoldLine)
{
    const SaveCase cases[] = {
        {"pitch hold line kept", VIRT3, SWITCHFUNC_FLYMODE, INP_FMOD0, INP_HOLD0,
         {0, INP_FMOD1, INP_HOLD0 | INV}, {0, INP_FMOD1, INP_HOLD0 | INV}, {10, 20, 30}},
        {"third flight mode is no hold line", VIRT3, SWITCHFUNC_FLYMODE, INP_SWA0, INP_HOLD0,
         {0, INP_SWA1, INP_SWA2}, {0, INP_SWA1, INP_SWA2}, {10, 20, 30}},
        {"hold line follows a new hold switch", VIRT3, SWITCHFUNC_FLYMODE, INP_SWA0, INP_SWB0,
         {0, INP_SWA1, INP_SWA2, INP_HOLD0 | INV}, {0, INP_SWA1, INP_SWA2, INP_SWB0 | INV}, {10, 20, 30, 40}},
        {"2-position flight mode keeps the hold", VIRT3, SWITCHFUNC_FLYMODE, INP_FMOD0, INP_HOLD0,
         {0, INP_SWA1, INP_SWA2, INP_HOLD0 | INV}, {0, INP_FMOD1, INP_HOLD0 | INV}, {10, 20, 40}},
        {"3-position rate grows a copy", VIRT1, SWITCHFUNC_DREXP_AIL, INP_SWA0, 0,
         {0, INP_FMOD1}, {0, INP_SWA1, INP_SWA2}, {10, 20, 20}},
        {"2-position rate drops the third", VIRT1, SWITCHFUNC_DREXP_AIL, INP_FMOD0, 0,
         {0, INP_SWD1, INP_SWD2}, {0, INP_FMOD1}, {10, 20}},
        {"any position names its switch", 3, SWITCHFUNC_DREXP_RUD, INP_SWC2, 0,
         {INP_SWA1, 0}, {0, INP_SWC1, INP_SWC2}, {10, 20, 20}},
    };
    for (const SaveCase& c : cases) {
        SetUp();
        group(INP_AILERON, c.dest, c.before);
        group(INP_RUDDER, 7, {0});   // another destination stays as it is
        mapped_std_channels.switches[c.func] = (u8)c.assigned;
        save_switch(c.dest, c.func, (unsigned)c.hold);
        EXPECT_EQ(switches_of(c.dest), c.after) << c.what;
        EXPECT_EQ(scalars_of(c.dest), c.rates_after) << c.what;
        EXPECT_EQ(switches_of(7), std::vector<int>{0}) << c.what;
    }
}

// Too few free lines: the message, and that destination keeps its lines.
TEST_F(StdMixerTest, SaveSwitchWithoutFreeLinesLeavesTheDestination)
{
    group(INP_AILERON, VIRT1, {0, INP_FMOD1});
    group(INP_RUDDER, 7, std::vector<int>(NUM_MIXERS - 2, 0));
    mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_SWA0;
    testing::internal::CaptureStdout();
    save_switch(VIRT1, SWITCHFUNC_DREXP_AIL, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Need 3 free mixers, but only 2 are available\n");
    EXPECT_EQ(switches_of(VIRT1), (std::vector<int>{0, INP_FMOD1}));
}

TEST_F(StdMixerTest, ProtocolOrderTaergToAetrgMovesThrottleServosHoldAndTimer)
{
    heli_taerg();
    Model.timer[0].src = SRC_FIRST_OUTPUT;               // started by Ch1, the throttle
    Model.timer[1].src = (u8)(INP_HOLD1 | INV);          // started by a switch
    Model.timer[2].src = 0;                              // started by hand
    Model.mixers[0].offset = 7;                          // marks the first throttle line
    std::vector<int> thr = switches_of(0);

    Model.protocol = PROTOCOL_FLYSKY;   // A, E, T, R
    STDMIXER_SetChannelOrderByProtocol();

    EXPECT_EQ(mapped_std_channels.throttle, 2);
    EXPECT_EQ(switches_of(2), thr);
    EXPECT_TRUE(switches_of(0).empty());
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_CYC1);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_CYC2);
    EXPECT_EQ(Model.templates[2], MIXERTEMPLATE_COMPLEX);
    EXPECT_EQ(Model.limits[2].safetysw, INP_HOLD1);
    EXPECT_EQ(Model.limits[2].safetyval, -150);
    EXPECT_EQ(Model.limits[0].safetysw, 0);
    EXPECT_EQ(Model.limits[0].safetyval, 0);
    EXPECT_EQ(Model.timer[0].src, SRC_FIRST_OUTPUT + 2);
    EXPECT_EQ(Model.timer[1].src, (SRC_FIRST_OUTPUT + 2) | INV);
    EXPECT_EQ(Model.timer[2].src, 0);
    EXPECT_EQ(mapped_std_channels.aile, VIRT1);
    EXPECT_EQ(mapped_std_channels.elev, VIRT2);
    EXPECT_EQ(mapped_std_channels.actual_aile, 0);
    EXPECT_EQ(mapped_std_channels.actual_elev, 1);
    // The pitch reads the throttle stick but is no output: it stays.
    EXPECT_EQ(switches_of(VIRT3).size(), 4u);
    EXPECT_TRUE(STDMIXER_ValidateTraditionModel());
}

// The shape check, for changes of the standard helicopter.
TEST_F(StdMixerTest, ValidationNeedsOneLinePerSwitchPosition)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        unsigned valid;
    } cases[] = {
        {"as built", [] {}, 1},
        {"pitch without a hold line", [] { Model.mixers[18].src = 0; }, 1},
        {"2-position flight mode", [] {
             memset(Model.mixers, 0, sizeof(Model.mixers));
             group(INP_THROTTLE, 0, {0, INP_FMOD1});
             group(INP_RUDDER, 3, {0, INP_SWA1, INP_SWA2});
             group(INP_AUX4, GYROOUTPUT_AUX2, {0, INP_HOLD1});
             group(INP_AILERON, VIRT1, {0, INP_SWD1, INP_SWD2});
             group(INP_ELEVATOR, VIRT2, {0, INP_FMOD1});
             group(INP_THROTTLE, VIRT3, {0, INP_FMOD1, INP_HOLD0 | INV});
         }, 1},
        {"replace line into Virt10", [] { group(INP_AUX5, VIRT10, {0}); }, 0},
        {"aileron rate line missing", [] { Model.mixers[9].src = 0; }, 0},
        {"extra throttle line", [] { group(INP_THROTTLE, 0, {INP_SWA2}); }, 0},
        {"gyro on both outputs, one short", [] { group(INP_AUX4, GYROOUTPUT_AUX2, {0, INP_SWC1}); }, 0},
        {"no gyro", [] { Model.templates[GYROOUTPUT_GEAR] = 0; MIXER_SetMixers(nullptr, 0); }, 0},
        {"a servo mix missing", [] { Model.templates[5] = MIXERTEMPLATE_NONE; }, 0},
        // The rewrite would switch it anew: an adding line counts too.
        {"adding line on the throttle", [] {
             group(INP_AUX5, 0, {0});
             MIXER_SET_MUX(&Model.mixers[19], MUX_ADD);
         }, 0},
    };
    for (auto& c : cases) {
        SetUp();
        heli_taerg();
        c.change();
        // What a model loaded before left in the map does not count.
        mapped_std_channels.throttle = 2;
        mapped_std_channels.pitch = 4;
        memset(mapped_std_channels.switches, INP_FMOD0, sizeof(mapped_std_channels.switches));
        testing::internal::CaptureStdout();
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), c.valid) << c.what;
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(console.empty(), c.valid == 1) << c.what << ": " << console;
    }
}

// A hand-edited standard-mode model of another shape opens in the advanced
// mode with every line as it was; one of the shape is rewritten to itself.
TEST_F(StdMixerTest, PresetRefusesAModelOfAnotherShapeUntouched)
{
    for (int broken = 0; broken < 2; broken++) {
        SetUp();
        heli_taerg();
        if (broken)
            group(INP_AILERON, VIRT1, {INP_SWD2});
        struct Model before = Model;
        testing::internal::CaptureStdout();
        STDMIXER_Preset();
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, memcmp(before.mixers, Model.mixers, sizeof(Model.mixers))) << broken;
        EXPECT_EQ(Model.mixer_mode, broken ? MIXER_ADVANCED : MIXER_STANDARD);
        EXPECT_EQ(STDMIXER_TakeRefusal(), (unsigned)broken);
        EXPECT_EQ(STDMIXER_TakeRefusal(), 0u);
        if (broken)
            EXPECT_EQ(console, "Standard mixer: Virt1 needs 3 lines, has 4\n"
                               "Standard mixer: the model is opened in the advanced mode\n");
        else
            EXPECT_EQ(console, "");
        EXPECT_EQ(mapped_std_channels.throttle, 0);
        EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_FLYMODE], INP_SWA1);
        EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_HOLD], INP_HOLD1);
        EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_GYROSENSE], INP_SWC1);
    }
    // An advanced model is not looked at.
    SetUp();
    Model.mixer_mode = MIXER_ADVANCED;
    mapped_std_channels.throttle = 9;
    STDMIXER_Preset();
    EXPECT_EQ(mapped_std_channels.throttle, 9);
}

} // namespace
