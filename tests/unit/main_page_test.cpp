// The main page: every element type on screen, the periodic update of boxes,
// switch icons and the battery, the end of the element list, and its keys.
#include <cstring>

#include "config/model_store.h"
#include "hal.h"
#include "mixer.h"
#include "page_util.h"
#include "telemetry.h"
#include "timer.h"

namespace {

struct mainpage_obj& Objs()
{
    return gui_objs.u.mainpage;
}

class MainPage : public PageTest {};

// Icon indices: strip number in bits 6-7, icon number in bits 0-5.
const u8 ICON_TH = 2 << 6 | 0;         // strip 2: "TH"
// The strip number fills the top two bits of the byte, so 3 << 6 | 10 is 202: strip 3, icon 10.
const u8 ICON_DIGIT0_INV = 3 << 6 | 10;
const u8 ICON_DIGIT1_INV = 3 << 6 | 11;
// Strip 0, so the index equals the icon number. The toggle tests below rely on this when they
// expect an x_off of 8 * index: 8 for this icon and 24 for the next one.
const u8 ICON_SWITCH_UP = 1;
const u8 ICON_SWITCH_DOWN = 3;

TEST_F(MainPage, ShowsEveryElementType)
{
    Model.type = MODELTYPE_HELI;
    Model.tx_power = TXPOWER_100mW;
    Model.trims[0].value[0] = 40;
    Model.trims[2].value[0] = -25;
    Place(0, ELEM_VTRIM, 1, 12, 1);
    Place(1, ELEM_VTRIM, 123, 12, 2);
    Place(2, ELEM_MODELICO, 8, 12);
    Place(3, ELEM_HTRIM, 8, 51, 3);
    Place(4, ELEM_HTRIM, 70, 51, 4);
    Place(5, ELEM_BIGBOX, 66, 12, 1);
    Place(6, ELEM_SMALLBOX, 66, 27, BOX_SRC_FIRST_CHAN + 2);
    Place(7, ELEM_TOGGLE, 66, 38, INP_HOLD0);
    // Entry k of extra is the icon for switch position k. INP_HOLD1 is raised below, so this
    // toggle stands in position 1 and shows this icon.
    Model.pagecfg2.elem[7].extra[1] = ICON_TH;
    Place(8, ELEM_TOGGLE, 78, 38, INP_FMOD0);
    Model.pagecfg2.elem[8].extra[0] = ICON_DIGIT0_INV;
    Model.pagecfg2.elem[8].extra[1] = ICON_DIGIT1_INV;
    Place(9, ELEM_BAR, 114, 27, 1);
    Place(10, ELEM_BATTERY, 8, 57);
    Place(11, ELEM_TXPOWER, 92, 57);
    MIXER_GetInputs()[INP_HOLD1] = CHAN_MAX_VALUE;
    MIXER_GetInputs()[INP_FMOD0] = CHAN_MAX_VALUE;
    Start();
    Tick();
    screen::ExpectScreen("main_every_element");
}

// The main pages of the shipped models, each reviewed by eye: switches in
// their start positions, sticks centred, throttle low.
TEST_F(MainPage, ShippedModels)
{
    ASSERT_EQ(0, system("cp -r " SHIPPED_DATA_DIR "/models " SHIPPED_DATA_DIR "/layout ."));
    for (int n : {1, 2, 3, 4, 12}) {
        CONFIG_ReadModel((u8)n);
        // Channels are computed after the model is loaded and before its page opens, so that the
        // page starts from this model's outputs and not from those of the model before.
        MIXER_CalcChannels();
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        Tick();
        screen::ExpectScreen("main_model" + std::to_string(n));
    }
}

TEST_F(MainPage, ElementAtTheOriginEndsTheList)
{
    Place(0, ELEM_BATTERY, 2, 2);
    // The origin marks the end of the list even though this slot has a type, so the valid element
    // in slot 2 must get no object.
    Place(1, ELEM_BATTERY, 0, 0);
    Place(2, ELEM_TXPOWER, 60, 30);
    Start();
    EXPECT_TRUE(Objs().elem[0].box.header.flags & OBJFLAG_USED);
    EXPECT_FALSE(Objs().elem[2].box.header.flags & OBJFLAG_USED);
    // A type beyond the known ones ends it too.
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    Place(0, ELEM_LAST, 2, 2);
    Place(1, ELEM_TXPOWER, 60, 30);
    // The page builds its objects when it opens, so the changed configuration is tested by opening
    // it again.
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    EXPECT_FALSE(Objs().elem[1].box.header.flags & OBJFLAG_USED);
}

TEST_F(MainPage, TimerBoxInvertsOnceBelowZeroAndBackOnReset)
{
    Model.timer[0].type = TIMER_COUNTDOWN;
    // One second to count down: the 15 ticks below, 100 ms each, reach zero after about ten and
    // leave the timer roughly half a second below it.
    Model.timer[0].timer = 1;
    TIMER_Init();
    Place(0, ELEM_BIGBOX, 40, 20, 1);
    Start();
    EXPECT_EQ(BIGBOX_FONT.style, Objs().elem[0].box.desc.style);
    TIMER_StartStop(0);
    for (int i = 0; i < 15; i++) {
        Tick();
        TIMER_Update();
    }
    // The loop ends with a timer update that the page has not yet seen; this tick lets it set the
    // box from the final value.
    Tick();
    ASSERT_LT(TIMER_GetValue(0), 0);
    EXPECT_EQ(BIGBOXNEG_FONT.style, Objs().elem[0].box.desc.style);
    TIMER_Reset(0);
    Tick();
    EXPECT_EQ(BIGBOX_FONT.style, Objs().elem[0].box.desc.style);
}

TEST_F(MainPage, TelemetryBoxInvertsWhileNothingIsReceived)
{
    memset(&Telemetry, 0, sizeof(Telemetry));
    Place(0, ELEM_SMALLBOX, 40, 20, BOX_SRC_FIRST_TELEM);
    Start();
    Tick();
    EXPECT_EQ(SMALLBOXNEG_FONT.style, Objs().elem[0].box.desc.style);
    // Received again: it stays inverted until the value next changes.
    TELEMETRY_SetUpdated(1);
    Tick();
    EXPECT_EQ(SMALLBOXNEG_FONT.style, Objs().elem[0].box.desc.style);
    // Telemetry value 1 is the one behind BOX_SRC_FIRST_TELEM. It was zero, so 1234 is a change,
    // and only now does the box return to its normal font.
    Telemetry.value[1] = 1234;
    Tick();
    EXPECT_EQ(SMALLBOX_FONT.style, Objs().elem[0].box.desc.style);
}

TEST_F(MainPage, ToggleFollowsTheSwitchAndHidesWithoutIcon)
{
    // A three-position switch with icons for positions 0 and 2 only.
    Place(0, ELEM_TOGGLE, 40, 20, INP_SWA0);
    Model.pagecfg2.elem[0].extra[0] = ICON_SWITCH_UP;
    Model.pagecfg2.elem[0].extra[2] = ICON_SWITCH_DOWN;
    volatile s32* raw = MIXER_GetInputs();
    struct Case {
        int pos;
        bool hidden;
        u16 x_off;
    };
    const Case cases[] = {{0, false, 8 * ICON_SWITCH_UP}, {1, true, 0}, {2, false, 8 * ICON_SWITCH_DOWN}};
    Start();
    for (const Case& c : cases) {
        for (int k = 0; k < 3; k++)
            raw[INP_SWA0 + k] = k == c.pos ? CHAN_MAX_VALUE : CHAN_MIN_VALUE;
        Tick();
        EXPECT_EQ(c.hidden, (Objs().elem[0].img.header.flags & OBJFLAG_HIDDEN) != 0) << c.pos;
        if (!c.hidden) {
            EXPECT_EQ(c.x_off, Objs().elem[0].img.x_off) << c.pos;
        }
    }
}

TEST_F(MainPage, ToggleOnAStickShowsPositionOneAboveCentre)
{
    Place(0, ELEM_TOGGLE, 40, 20, INP_THROTTLE);
    Model.pagecfg2.elem[0].extra[0] = ICON_SWITCH_DOWN;
    Model.pagecfg2.elem[0].extra[1] = ICON_SWITCH_UP;
    volatile s32* raw = MIXER_GetInputs();
    // The smallest value above centre already selects position 1, while exactly 0 further down
    // still counts as position 0.
    raw[INP_THROTTLE] = 1;
    Start();
    Tick();
    EXPECT_EQ(8 * ICON_SWITCH_UP, Objs().elem[0].img.x_off);
    raw[INP_THROTTLE] = 0;
    Tick();
    EXPECT_EQ(8 * ICON_SWITCH_DOWN, Objs().elem[0].img.x_off);
}

TEST_F(MainPage, BatteryHidesSmallRisesAndShowsDrops)
{
    Place(0, ELEM_BATTERY, 90, 1);
    EMU_SetVoltage(5000);
    Start();
    struct Step {
        unsigned mv;
        s16 shown;
    };
    // Every reading comes 2 s after the one before.
    const Step steps[] = {{5010, 5000}, {5020, 5020}, {5010, 5010}, {4000, 4000}};
    // A rise is measured from the value shown, not from the last reading: 5010 is 10 above 5000
    // and stays hidden, then 5020 is 20 above 5000 and is shown, though only 10 above the reading
    // before it. A drop of the same 10 appears at once.
    for (const Step& s : steps) {
        EMU_SetVoltage(s.mv);
        Tick(20);
        EXPECT_EQ(s.shown, pagemem.u.main_page.battery) << s.mv;
    }
    EXPECT_EQ(BATTERY_FONT.style, Objs().elem[0].box.desc.style);
    // At 4000 mV the box still had its normal font; a further drop of 10 mV is enough to bring the
    // alarm font.
    EMU_SetVoltage(3990);
    Tick(20);
    EXPECT_EQ(BATTALARM_FONT.style, Objs().elem[0].box.desc.style);
}

TEST_F(MainPage, EnterOpensTheMainMenuAndExitDoesNothing)
{
    Start();
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
    Press(BUT_ENTER);
    EXPECT_EQ(PAGEID_MENU, PAGE_GetID());
    Hold(BUT_EXIT, 700);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(MainPage, RightStartsAndLeftResetsTheTimers)
{
    Model.timer[0].type = TIMER_STOPWATCH;
    TIMER_Init();
    Start();
    Press(BUT_RIGHT);
    // Twelve ticks of 100 ms give about 1200 ms, which leaves a margin over the 1000 checked
    // below.
    for (int i = 0; i < 12; i++) {
        Tick();
        TIMER_Update();
    }
    EXPECT_GT(TIMER_GetValue(0), 1000);
    Press(BUT_LEFT);
    EXPECT_EQ(0, TIMER_GetValue(0));
}

}  // namespace
