// The set-timer and trim pages driven through their own selectors: the trim
// step order and its ends, the editor's working copy (EXIT drops it, Save
// writes it) with the controls a switch-type step disables, and the set-timer
// page's Add/Set arithmetic and what leaving it writes.
#include <cstring>
#include <string>

#include "config/display.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "mixer.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "screen_util.h"
#include "timer.h"

namespace {

const u32 EXIT = CHAN_ButtonMask(BUT_EXIT);

std::string Step(guiTextSelect_t* sel, int dir)
{
    return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data);
}

void Press(guiTextSelect_t* sel)
{
    sel->SelectCB((guiObject_t*)sel, sel->cb_data);
}

class TimerTrimPages : public testing::Test {
  protected:
    void SetUp() override
    {
        memset(&Model, 0, sizeof(Model));
        Model.mixer_mode = MIXER_ADVANCED;
        Transmitter.splash_delay = 0;
        CONFIG_ReadDisplay();
        PAGE_Init();
    }
    void TearDown() override { PAGE_ChangeByID(PAGEID_MAIN, 0); }
    screen::ScratchDir dir;
};

TEST_F(TimerTrimPages, TrimStepRunsFromOnOffToHundredWithoutWrapping)
{
    struct Case {
        u8 stored;
        int dir;
        u8 step;
        const char* text;
    } cases[] = {
        {TRIM_ONOFF, -1, TRIM_ONOFF, "On/Off"},   // the low end stays
        {TRIM_ONOFF, 1, TRIM_TOGGLE, "Toggle"},
        {TRIM_TOGGLE, 1, TRIM_MOMENTARY, "Momentary"},
        {TRIM_MOMENTARY, 1, TRIM_3POS, "3 Pos"},
        {TRIM_3POS, 1, 1, "0.1"},
        {1, 2, 6, "0.6"},                        // a long step
        {99, 1, 100, "10"},
        {190, 1, 190, "100"},                    // the high end stays
        {0, 0, TRIM_3POS, "3 Pos"},              // off the scale: mended when shown
        {195, 0, 1, "0.1"},
    };
    for (const Case& c : cases) {
        Model.trims[2].step = c.stored;
        PAGE_ChangeByID(PAGEID_TRIM, 0);
        EXPECT_EQ(c.text, Step(&gui_objs.u.trim.item[2], c.dir)) << int(c.stored) << " " << c.dir;
        EXPECT_EQ(c.step, Model.trims[2].step) << int(c.stored) << " " << c.dir;
    }
}

TEST_F(TimerTrimPages, TrimEditorWorksOnACopyUntilSave)
{
    Model.trims[1] = {INP_ELEVATOR, BUT_TRIM_RV_POS, BUT_TRIM_RV_NEG, 1, 0, {}};
    PAGE_PushByID(PAGEID_TRIM, 0);
    PAGE_PushByID(PAGEID_TRIMEDIT, 1);
    struct trim2_obj* o = &gui_objs.u.trim2;
    // Step down to Momentary: no down button, no switch.
    Step(&o->value[1], -1);
    EXPECT_EQ("Momentary", Step(&o->value[1], -1));
    EXPECT_EQ("None", Step(&o->value[2], 1));
    EXPECT_EQ("None", Step(&o->value[4], 1));
    EXPECT_EQ(BUT_TRIM_RV_NEG, pagemem.u.trim_page.trim.neg);
    // 3 Pos has a down button but no switch.
    EXPECT_EQ("3 Pos", Step(&o->value[1], 1));
    EXPECT_NE("None", Step(&o->value[2], 0));
    EXPECT_EQ("None", Step(&o->value[4], 0));
    Step(&o->value[3], 1);
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(PAGEID_TRIM, PAGE_GetID());
    EXPECT_EQ(1, Model.trims[1].step);
    EXPECT_EQ(BUT_TRIM_RV_POS, Model.trims[1].pos);

    PAGE_PushByID(PAGEID_TRIMEDIT, 1);
    Step(&o->value[3], 1);
    o->save.CallBack((guiObject_t*)&o->save, o->save.cb_data);
    EXPECT_EQ(PAGEID_TRIM, PAGE_GetID());
    EXPECT_EQ(BUT_TRIM_LH_NEG, Model.trims[1].pos);
}

TEST_F(TimerTrimPages, SetTimerAddsOrSetsAndWritesWhenLeft)
{
    Model.timer[0].type = TIMER_PERMANENT;
    Model.timer[0].val = 3600000;   // one hour
    TIMER_Init();
    struct settimer_obj* o = &gui_objs.u.settimer;
    // 99:59:59 entered: hours first, then minutes and seconds.
    auto enter_max = [o]() {
        for (int i = 0; i < 10; i++)
            Step(&o->value, 2);
        Step(&o->hms, -1);
        for (int i = 0; i < 6; i++)
            Step(&o->value, 2);
        Step(&o->hms, -1);
        for (int i = 0; i < 6; i++)
            Step(&o->value, 2);
    };
    PAGE_PushByID(PAGEID_TIMER, 0);

    // Left without ENTER: the value read on opening is written back.
    PAGE_PushByID(PAGEID_SETTIMER, 0);
    enter_max();
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(3600000u, Model.timer[0].val);

    // Add: past 100 hours the sum starts again at 0.
    PAGE_PushByID(PAGEID_SETTIMER, 0);
    enter_max();
    EXPECT_EQ("Add", Step(&o->addset, 0));
    Press(&o->addset);
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(0u, Model.timer[0].val);
    EXPECT_EQ(0, TIMER_GetValue(0));

    PAGE_PushByID(PAGEID_SETTIMER, 0);
    enter_max();
    EXPECT_EQ("Set", Step(&o->addset, -1));
    Press(&o->addset);
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(359999000u, Model.timer[0].val);
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetID());
}

// A helicopter in the standard mode: only "none" and the throttle channel
// (here Ch3, source 33), any other stored source moved onto the nearer one.
TEST_F(TimerTrimPages, StandardHeliTimerStartsByHandOrByTheThrottleChannel)
{
    Model.type = MODELTYPE_HELI;
    Model.mixer_mode = MIXER_STANDARD;
    mapped_std_channels.throttle = 2;
    const u8 THR = SRC_FIRST_OUTPUT + 2;
    const struct {
        u8 stored;
        int dir;
        u8 shown;
    } cases[] = {
        {0, 1, THR},      {THR, 1, THR},    {THR, -1, 0},          {0, -1, 0},
        {THR + 7, 0, THR}, {16, 0, 0},      {17, 0, THR},          {(u8)(THR | SRC_INVERT), 0, (u8)(THR | SRC_INVERT)},
        {(u8)(INP_AILERON | SRC_INVERT), 0, 0},
    };
    PAGE_PushByID(PAGEID_TIMER, 0);
    guiTextSelect_t* src = &gui_objs.u.timer.src;
    for (const auto& c : cases) {
        Model.timer[0].src = c.stored;
        Step(src, c.dir);
        EXPECT_EQ(c.shown, Model.timer[0].src) << (int)c.stored << " " << c.dir;
    }
    // A moved stick picks nothing.
    Model.timer[0].src = THR;
    src->InputValueCB((guiObject_t*)src, INP_AILERON, 10000, src->cb_data);
    EXPECT_EQ(THR, Model.timer[0].src);
    // The advanced mode offers every source again.
    Model.mixer_mode = MIXER_ADVANCED;
    Step(src, 1);
    EXPECT_EQ(THR + 1, Model.timer[0].src);
}

}  // namespace
