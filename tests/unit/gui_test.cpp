// The object framework: what a refresh redraws, hiding, removal, modality,
// selection and focus order, and the routing of buttons and inputs.
#include <map>
#include <string>
#include <vector>

#include "gui_util.h"

namespace {

// Checks the GUI framework by its visible effects: how often an object's text is fetched, which
// pixels are lit, which object is selected and which callbacks run. Labels built by the fixture
// fetch their text through a counting callback, so the count kept here per object address stands
// for the number of draws. Changes only mark objects; a test has to refresh or draw the screen
// before it reads counts or pixels. Button tests send presses through the real dispatcher, and
// focus, the framework's handler and a page's own handler decide where they end up.
std::map<const void*, int> draws;

const char* counted(guiObject_t* obj, const void* data)
{
    draws[obj]++;
    return (const char*)data;
}

void pressed(guiObject_t*, s8, const void*) {}

struct PageHandler {
    buttonAction_t action = {};
    std::vector<std::pair<u32, unsigned>> seen;
    // Static so that it fits a plain function pointer; the handler object itself comes back
    // through `data`, which must therefore be the PageHandler given at registration.
    static unsigned cb(u32 buttons, unsigned flags, void* data)
    {
        ((PageHandler*)data)->seen.push_back({buttons, flags});
        return 1;
    }
};

class GuiFramework : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Labels of different tests can sit at the same address, so counts left from an earlier
        // test would be added to this one's.
        draws.clear();
    }
    // The framework links these records into its list through their headers. They belong to the
    // fixture, and the base TearDown empties the list before they go away.
    guiLabel_t labels[6];
    guiObject_t* AddLabel(int i, int y, bool selectable)
    {
        static const char* texts[] = {"zero", "one", "two", "three", "four", "five"};
        // A non-null press callback is what makes a label selectable; `pressed` does nothing else.
        // Boxes are 9 high and the tests space them 10 apart, so redrawing one doesn't touch its
        // neighbour.
        return GUI_CreateLabelBox(&labels[i], 10, y, 60, 9, &LABEL_FONT, counted, selectable ? pressed : nullptr,
                                  texts[i]);
    }
    // An object that was never drawn gets a fresh entry of 0, so asking is valid at any time.
    int Drawn(int i) { return draws[&labels[i]]; }
};

}  // namespace

TEST_F(GuiFramework, RefreshDrawsOnlyDirtyObjects)
{
    for (int i = 0; i < 3; i++)
        AddLabel(i, i * 10, false);
    GUI_DrawScreen();
    EXPECT_EQ(1, Drawn(0));
    EXPECT_EQ(1, Drawn(1));
    EXPECT_EQ(1, Drawn(2));
    // Nothing is marked after the full draw, so this refresh must leave the counts at 1.
    GUI_RefreshScreen();
    EXPECT_EQ(1, Drawn(1));
    GUI_Redraw(&labels[1]);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&labels[1].header));
    GUI_RefreshScreen();
    EXPECT_EQ(1, Drawn(0));
    EXPECT_EQ(2, Drawn(1));
    EXPECT_EQ(1, Drawn(2));
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&labels[1].header));
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
    EXPECT_EQ(2, Drawn(0));
    EXPECT_EQ(3, Drawn(1));
}

TEST_F(GuiFramework, HidingClearsTheBoxAndSkipsDrawing)
{
    guiRect_t rect;
    struct LabelDesc lit = {0, LABEL_FILL, 0, 0, 0xffff, 0xffff};
    GUI_CreateRect(&rect, 20, 20, 10, 5, &lit);
    AddLabel(0, 0, false);
    GUI_DrawScreen();
    EXPECT_EQ("##########\n", screen::Area(20, 22, 10, 1));
    GUI_SetHidden(&rect.header, 1);
    GUI_SetHidden(&labels[0].header, 1);
    GUI_RefreshScreen();
    EXPECT_EQ(0, screen::LitCount());
    EXPECT_EQ(1, Drawn(0));
    GUI_SetHidden(&labels[0].header, 1);  // no change, nothing to do
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&labels[0].header));
    GUI_SetHidden(&rect.header, 0);
    GUI_RefreshScreen();
    // The rectangle is 10 by 5, so exactly 50 lit pixels also prove that the label is still
    // hidden.
    EXPECT_EQ(50, screen::LitCount());
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
    EXPECT_EQ(1, Drawn(0));
}

TEST_F(GuiFramework, RemovalRequestsAFullRedrawExceptBehindADialog)
{
    for (int i = 0; i < 3; i++)
        AddLabel(i, i * 10, false);
    GUI_DrawScreen();
    GUI_RemoveObj(&labels[1].header);
    GUI_RefreshScreen();
    EXPECT_EQ(2, Drawn(0));
    // The removed label keeps its single draw while the two remaining ones are drawn again.
    EXPECT_EQ(1, Drawn(1));
    EXPECT_EQ(2, Drawn(2));

    guiDialog_t dialog;
    GUI_CreateDialog(&dialog, 10, 10, 108, 44, "", nullptr, nullptr, dtOk, (void*)"Sure?");
    GUI_RefreshScreen();
    EXPECT_EQ(2, Drawn(0));
    // Marked on purpose: even a label waiting for a redraw must stay undrawn while the dialog is
    // in front of it.
    GUI_Redraw(&labels[0]);
    GUI_RemoveObj(&labels[2].header);
    GUI_RefreshScreen();
    // Only the dialog and what follows it is refreshed.
    EXPECT_EQ(2, Drawn(0));
    EXPECT_EQ(&dialog.header, GUI_IsModal());
    GUI_RemoveAllObjects();
    EXPECT_EQ(nullptr, GUI_IsModal());
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(GuiFramework, RemoveHierObjectsTakesTheTail)
{
    for (int i = 0; i < 4; i++)
        AddLabel(i, i * 10, true);
    GUI_SetSelected(&labels[3].header);
    guiLabel_t stranger;
    memset(&stranger, 0, sizeof(stranger));
    // This record was never added to the list, so the call must leave the list as it is.
    GUI_RemoveHierObjects(&stranger.header);
    GUI_RemoveHierObjects(&labels[2].header);
    // Label 3 was selected and lies behind label 2, so it went with the tail and took the
    // selection along.
    EXPECT_EQ(nullptr, GUI_GetSelected());
    EXPECT_EQ(&labels[1].header, labels[0].header.next);
    EXPECT_EQ(nullptr, labels[1].header.next);
    EXPECT_FALSE(labels[2].header.flags & OBJFLAG_USED);
    GUI_RemoveHierObjects(&labels[0].header);
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(GuiFramework, FocusMovesOverVisibleSelectableObjectsAndWraps)
{
    AddLabel(0, 0, true);
    AddLabel(1, 10, false);  // not selectable
    AddLabel(2, 20, true);
    AddLabel(3, 30, true);
    AddLabel(4, 40, true);
    GUI_SetHidden(&labels[3].header, 1);
    // With nothing selected, DOWN takes the first selectable object. The focus order here is 0, 2,
    // 4, because 1 has no press callback and 3 is hidden.
    Press(BUT_DOWN);
    EXPECT_EQ(&labels[0].header, GUI_GetSelected());
    Press(BUT_DOWN);
    EXPECT_EQ(&labels[2].header, GUI_GetSelected());
    Press(BUT_DOWN);
    EXPECT_EQ(&labels[4].header, GUI_GetSelected());
    Press(BUT_DOWN);
    EXPECT_EQ(&labels[0].header, GUI_GetSelected());
    Press(BUT_UP);
    EXPECT_EQ(&labels[4].header, GUI_GetSelected());
    Press(BUT_UP);
    EXPECT_EQ(&labels[2].header, GUI_GetSelected());
    EXPECT_EQ(&labels[0].header, GUI_GetPrevSelectable(&labels[2].header));
    EXPECT_EQ(&labels[4].header, GUI_GetNextSelectable(&labels[2].header));
    GUI_Select1stSelectableObj();
    EXPECT_EQ(&labels[0].header, GUI_GetSelected());
    // Holding DOWN keeps moving: once per long press (three in 720 ms) and
    // once more on release.
    Hold(BUT_DOWN, 720);
    // Four moves from label 0: 2, 4 and back to 0 during the hold, then 2 on release.
    EXPECT_EQ(&labels[2].header, GUI_GetSelected());
}

TEST_F(GuiFramework, SelectionNotifiesAndSelectedObjectShowsIt)
{
    // Static because a lambda used as a plain function pointer can't capture locals; it is cleared
    // since it outlives a single run of the test.
    static std::vector<guiObject_t*> notified;
    notified.clear();
    GUI_SelectionNotify([](guiObject_t* obj) { notified.push_back(obj); });
    AddLabel(0, 0, true);
    AddLabel(1, 10, true);
    GUI_DrawScreen();
    int dark = screen::LitCount();
    GUI_SetSelected(&labels[1].header);
    // Selecting the same object again must not notify a second time, hence the single entry
    // expected below.
    GUI_SetSelected(&labels[1].header);
    GUI_RefreshScreen();
    EXPECT_EQ(std::vector<guiObject_t*>{&labels[1].header}, notified);
    // A selected plain label shows its text unlit in a lit box.
    EXPECT_EQ(std::string(60, '#') + "\n", screen::Area(10, 10, 60, 1));
    // The box has 60 * 9 = 540 pixels. If the text takes t of them, inverting the box gains 540 -
    // 2t, which exceeds 300 as long as t is below 120.
    EXPECT_GT(screen::LitCount(), dark + 300);
    // EXIT released with a selection only clears it.
    Press(BUT_EXIT);
    EXPECT_EQ(nullptr, GUI_GetSelected());
    EXPECT_EQ(nullptr, notified.back());
    GUI_RefreshScreen();
    EXPECT_EQ(dark, screen::LitCount());
    // Removing the selected object leaves nothing selected, without notice.
    GUI_SetSelected(&labels[0].header);
    // Counted after the selection above, which sends a notice of its own.
    size_t n = notified.size();
    GUI_RemoveObj(&labels[0].header);
    EXPECT_EQ(nullptr, GUI_GetSelected());
    EXPECT_EQ(n, notified.size());
    GUI_SetSelectable(&labels[1].header, 0);
    EXPECT_FALSE(GUI_IsSelectable(&labels[1].header));
}

TEST_F(GuiFramework, ExitWithNothingSelectedReachesThePage)
{
    PageHandler page;
    BUTTON_RegisterCallback(&page.action, BUTTON_NAV_MASK, BUTTON_PRESS | BUTTON_RELEASE, PageHandler::cb, &page);
    // The framework registers at priority, ahead of the page's own handler.
    GUI_HandleButtons(1);
    AddLabel(0, 0, true);
    Press(BUT_EXIT);
    // One short press gives two calls, as the page registered for both press and release.
    ASSERT_EQ(2u, page.seen.size());
    EXPECT_EQ(CHAN_ButtonMask(BUT_EXIT), page.seen[0].first);
    page.seen.clear();
    GUI_SetSelected(&labels[0].header);
    Press(BUT_EXIT);
    // Neither half may arrive: the press has to be held back as well as the release that clears
    // the selection.
    EXPECT_TRUE(page.seen.empty());
    // `page` is local, so its action has to leave the dispatcher before the test returns.
    BUTTON_UnregisterCallback(&page.action);
}

TEST_F(GuiFramework, EnterOnALabelWithoutCallbackIsConsumed)
{
    PageHandler page;
    BUTTON_RegisterCallback(&page.action, BUTTON_NAV_MASK, BUTTON_PRESS | BUTTON_RELEASE, PageHandler::cb, &page);
    GUI_HandleButtons(1);
    AddLabel(0, 0, false);
    // Selected directly, because DOWN would skip a label without a press callback.
    GUI_SetSelected(&labels[0].header);
    Press(BUT_ENTER);
    EXPECT_TRUE(page.seen.empty());
    // LEFT is not for labels: it goes on to the page.
    Press(BUT_LEFT);
    EXPECT_EQ(2u, page.seen.size());
    BUTTON_UnregisterCallback(&page.action);
}

TEST_F(GuiFramework, LabelPressCallbackSeesPressAndRelease)
{
    static std::vector<int> kinds;
    kinds.clear();
    GUI_CreateLabelBox(&labels[0], 0, 0, 50, 9, &LABEL_FONT, nullptr,
                       [](guiObject_t*, s8 type, const void*) { kinds.push_back(type); }, "Tap");
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    // The callback gets 0 for the press and -1 for the release. DOWN only moved the focus to the
    // label and adds no entry.
    EXPECT_EQ((std::vector<int>{0, -1}), kinds);
}

TEST_F(GuiFramework, DialogKeepsTheFocusAmongItsButtons)
{
    AddLabel(0, 0, true);
    AddLabel(1, 10, true);
    GUI_SetSelected(&labels[1].header);
    guiDialog_t dialog;
    static int result;
    result = -1;
    GUI_CreateDialog(&dialog, 4, 4, 120, 56, "", nullptr, [](u8 state, void*) { result = state; }, dtOkCancel,
                     (void*)"Delete?");
    // Opening the dialog takes the focus away from label 1 and puts it on the second button.
    EXPECT_EQ(&dialog.but2.header, GUI_GetSelected());
    for (int i = 0; i < 5; i++) {
        Press(BUT_DOWN);
        guiObject_t* sel = GUI_GetSelected();
        EXPECT_TRUE(sel == &dialog.but1.header || sel == &dialog.but2.header);
    }
    // Five moves starting at the second button alternate 1, 2, 1, 2, 1, so an odd count ends on
    // the first.
    EXPECT_EQ(&dialog.but1.header, GUI_GetSelected());
    // Still the starting value: moving between the buttons must not report a result.
    EXPECT_EQ(-1, result);
    // The dialog's record ends with this test: it leaves the list first.
    GUI_RemoveObj(&dialog.header);
}

TEST_F(GuiFramework, InputMovementGoesToTheSelectedSourceSelector)
{
    static int got_source, got_value;
    got_source = got_value = 0;
    guiTextSelect_t select;
    GUI_CreateTextSourcePlate(
        &select, 0, 0, 60, 9, &TEXTSEL_FONT, nullptr, [](guiObject_t*, int, void*) -> const char* { return "x"; },
        [](guiObject_t*, int src, int value, void*) -> const char* {
            got_source = src;
            got_value = value;
            return "x";
        },
        nullptr);
    GUI_HandleInput(3, 500);
    // Nothing is selected yet, so the movement must not reach the selector.
    EXPECT_EQ(0, got_source);
    GUI_SetSelected(&select.header);
    // Clears the redraw mark left by creation and selection, so the mark checked at the end can
    // only come from the input.
    GUI_RefreshScreen();
    GUI_HandleInput(3, 500);
    EXPECT_EQ(3, got_source);
    EXPECT_EQ(500, got_value);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&select.header));
}

TEST_F(GuiFramework, BackgroundDuringFullRedrawOnlyClearsTheWholeScreen)
{
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, 1);
    GUI_DrawBackground(0, 0, 10, 10);
    // The screen was lit completely, and clearing a 10 by 10 area takes away 100 pixels.
    EXPECT_EQ(LCD_WIDTH * LCD_HEIGHT - 100, screen::LitCount());
    // A width of 0 is an empty area and must clear nothing.
    GUI_DrawBackground(0, 0, 0, 10);
    EXPECT_EQ(LCD_WIDTH * LCD_HEIGHT - 100, screen::LitCount());
    GUI_DrawScreen();
    // The object list is empty, so a full draw leaves just the cleared background.
    EXPECT_EQ(0, screen::LitCount());
}
