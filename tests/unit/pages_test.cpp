// The page framework and the menus: the quick-page ring, the page stack and
// its limit, EXIT handling, modal refusal and the menu contents per mixer mode.
#include <cstring>
#include <string>
#include <vector>

#include "config/display.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "model.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "screen/lcd.h"
#include "screen_util.h"

namespace {

// Drives the page framework through its public calls and checks both the page on show, from
// PAGE_GetID, and the top of the page stack, from PAGE_GetCurrentID. The two differ while a quick
// page is up, because quick pages are shown without being pushed. Button events go straight to the
// handlers as a mask plus a press, release or long-press flag. The fixture resets the global model
// and starts the page system for each test, whereas the menu test only sets the mixer mode and
// lists page names.
const u32 EXIT = CHAN_ButtonMask(BUT_EXIT);
const u32 UP = CHAN_ButtonMask(BUT_UP);
const u32 DOWN = CHAN_ButtonMask(BUT_DOWN);

class Pages : public testing::Test {
  protected:
    void SetUp() override
    {
        // Also empties all quick-page slots, so a test's ring holds only the pages it sets itself.
        memset(&Model, 0, sizeof(Model));
        Model.mixer_mode = MIXER_ADVANCED;
        // Must be zero before PAGE_Init, which then opens the main page directly.
        Transmitter.splash_delay = 0;
        CONFIG_ReadDisplay();
        PAGE_Init();
    }
    void TearDown() override
    {
        // The modal flag has to go first, because a page change is refused while it is set.
        PAGE_SetModal(0);
        PAGE_ChangeByID(PAGEID_MAIN, 0);
    }
    void Quick(u32 button) { PAGE_QuickPage(button, BUTTON_LONGPRESS, nullptr); }
    // As a member it exists before SetUp runs and lasts until after TearDown.
    screen::ScratchDir dir;
};

TEST_F(Pages, StartsOnTheMainPageWithoutSplashDelay)
{
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetCurrentID());
}

TEST_F(Pages, QuickPagesRingOverTheSetSlots)
{
    // Slot 1 stays empty, so the ring is main, timer, model and back to main, and UP steps from
    // slot 0 straight to slot 2.
    Model.pagecfg2.quickpage[0] = PAGEID_TIMER;
    Model.pagecfg2.quickpage[2] = PAGEID_MODEL;
    Quick(UP);
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetID());
    Quick(UP);
    EXPECT_EQ(PAGEID_MODEL, PAGE_GetID());
    Quick(UP);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
    // Going down from the main page wraps to the last set slot.
    Quick(DOWN);
    EXPECT_EQ(PAGEID_MODEL, PAGE_GetID());
    // The stack is untouched: the quick page's stack top is the main page.
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetCurrentID());
    // EXIT on a quick page goes back to the top of the stack, here the main page.
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(Pages, QuickPagesOfTheOtherMixerModeAreSkipped)
{
    Model.mixer_mode = MIXER_STANDARD;
    Model.pagecfg2.quickpage[0] = PAGEID_MIXER;
    Model.pagecfg2.quickpage[1] = PAGEID_SPLASH;
    // Neither set slot may be shown in standard mode, so the search runs round the ring and ends
    // where it began.
    Quick(UP);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
    Model.pagecfg2.quickpage[3] = PAGEID_REVERSE;
    Quick(DOWN);
    EXPECT_EQ(PAGEID_REVERSE, PAGE_GetID());
}

TEST_F(Pages, SamePageInTwoSlotsCountsAsTheFirst)
{
    Model.pagecfg2.quickpage[0] = PAGEID_TIMER;
    Model.pagecfg2.quickpage[1] = PAGEID_TIMER;
    Model.pagecfg2.quickpage[2] = PAGEID_MODEL;
    Quick(UP);
    Quick(UP);
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetID());
    // The second UP showed slot 1, but the position is looked up by page and finds slot 0. DOWN
    // therefore leads to the main page; counted from slot 1 it would show the timer page again.
    Quick(DOWN);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(Pages, StackHoldsFivePushedPages)
{
    // The main page holds one of the six stack places, which leaves room for five.
    const enum PageID ids[] = {PAGEID_MENU, PAGEID_MODELMNU, PAGEID_MODEL, PAGEID_MAINCFG, PAGEID_TIMER};
    for (enum PageID id : ids)
        PAGE_PushByID(id, 0);
    // The sixth push is refused with a console message, and the timer page stays up.
    std::string out = screen::Console([] { PAGE_PushByID(PAGEID_TXMENU, 0); });
    EXPECT_EQ("ERROR: Page stack limit(6) exceeded\n", out);
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetID());
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(PAGEID_MAINCFG, PAGE_GetID());
    // A release pops one page, while a long press drops every pushed page at once.
    default_button_action_cb(EXIT, BUTTON_LONGPRESS, nullptr);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetCurrentID());
}

TEST_F(Pages, DefaultHandlerTakesOnlyExit)
{
    PAGE_PushByID(PAGEID_MENU, 0);
    EXPECT_EQ(0u, default_button_action_cb(UP, BUTTON_PRESS, nullptr));
    // The press is reported as handled but does nothing yet; the page is popped on release.
    EXPECT_EQ(1u, default_button_action_cb(EXIT, BUTTON_PRESS, nullptr));
    EXPECT_EQ(PAGEID_MENU, PAGE_GetID());
    EXPECT_EQ(1u, default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr));
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(Pages, ModalRefusesPageChanges)
{
    PAGE_PushByID(PAGEID_MENU, 0);
    PAGE_SetModal(1);
    PAGE_ChangeByID(PAGEID_TXMENU, 0);
    PAGE_Pop();
    EXPECT_EQ(PAGEID_MENU, PAGE_GetID());
    // The call returns the value it replaces, so a caller can restore the earlier state.
    EXPECT_EQ(1, PAGE_SetModal(0));
    PAGE_Pop();
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

// A pop asked for while a dialog is open (a telemetry alarm) or while the
// page holds itself up leaves both the page and the stack as they are.
TEST_F(Pages, RefusedPopsLeaveTheStack)
{
    PAGE_PushByID(PAGEID_MENU, 0);
    PAGE_PushByID(PAGEID_MODELMNU, 0);
    PAGE_PushByID(PAGEID_TIMER, 0);
    PAGE_ShowWarning(nullptr, "Warning");
    PAGE_Pop();
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetID());
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetCurrentID());
    // The dialog must be closed before the next step, so that the modal flag alone is what refuses
    // the long press.
    DialogClose(GUI_IsModal(), 0);
    PAGE_SetModal(1);
    default_button_action_cb(EXIT, BUTTON_LONGPRESS, nullptr);
    PAGE_SetModal(0);
    EXPECT_EQ(PAGEID_TIMER, PAGE_GetCurrentID());
    // Landing on the model menu shows that the entries below the timer page survived both
    // refusals. Had the long press emptied the stack, this would not be the next page.
    default_button_action_cb(EXIT, BUTTON_RELEASE, nullptr);
    EXPECT_EQ(PAGEID_MODELMNU, PAGE_GetID());
}

TEST_F(Pages, NamesOfPages)
{
    EXPECT_STREQ("None", PAGE_GetName(0));
    EXPECT_STREQ("Main page config", PAGE_GetName(PAGEID_MAINCFG));
    EXPECT_STREQ("", PAGE_GetName(PAGEID_LAYOUT));
    // A literal count, to be updated here when the number of pages changes.
    EXPECT_EQ(45, PAGE_GetNumPages());
}

TEST_F(Pages, TelemetryStateText)
{
    char str[64];
    Model.protocol = PROTOCOL_NONE;
    PROTOCOL_Init(1);
    EXPECT_EQ(0, PAGE_TelemStateCheck(str, sizeof(str)));
    EXPECT_STREQ("Telemetry\nis not supported", str);
    // The text never runs past the buffer it is given.
    EXPECT_EQ(0, PAGE_TelemStateCheck(str, 8));
    EXPECT_STREQ("Telemet", str);
    PROTOCOL_DeInit();
}

// Rows come out in page ID order, since the loop walks the IDs and keeps those the menu accepts.
// The mode is written to the global Model and stays set after the call.
std::vector<std::string> MenuRows(unsigned menu, enum MixerMode mode)
{
    Model.mixer_mode = mode;
    std::vector<std::string> rows;
    for (int i = 0; i < PAGEID_LAST; i++)
        if (PAGE_InMenu(i, menu))
            rows.push_back(PAGE_GetName(i));
    return rows;
}

TEST(PageMenus, RowsFollowTheMixerMode)
{
    using V = std::vector<std::string>;
    const V main_menu = {"Model menu", "Transmitter menu", "USB", "Debuglog", "About Orvane"};
    const V tx_menu = {"Transmitter config", "Channel monitor", "Telemetry monitor", "Range Test"};
    // The main and transmitter menus must be the same in both modes; only the model menu differs.
    EXPECT_EQ(main_menu, MenuRows(MENU_MAIN, MIXER_ADVANCED));
    EXPECT_EQ(main_menu, MenuRows(MENU_MAIN, MIXER_STANDARD));
    EXPECT_EQ(tx_menu, MenuRows(MENU_TX, MIXER_ADVANCED));
    EXPECT_EQ(tx_menu, MenuRows(MENU_TX, MIXER_STANDARD));
    // Mixer and Trims appear only in advanced mode. Standard mode puts its own pages, Reverse to
    // Switch assignment, between Model setup and Timers.
    EXPECT_EQ((V{"Model setup", "Mixer", "Timers", "Telemetry config", "Trims", "Datalog", "Main page config",
                 "Voice config"}),
              MenuRows(MENU_MODEL, MIXER_ADVANCED));
    EXPECT_EQ((V{"Model setup", "Reverse", "D/R & Exp", "Subtrim", "Travel adjust", "Throttle curves", "Pitch curves",
                 "Throttle hold", "Gyro sense", "Swash", "Fail-safe", "Switch assignment", "Timers",
                 "Telemetry config", "Datalog", "Main page config", "Voice config"}),
              MenuRows(MENU_MODEL, MIXER_STANDARD));
}

}  // namespace
