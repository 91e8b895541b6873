// Dialogs: the buttons they open with, their results through ENTER, EXIT and
// focus movement, modality, and what closing removes and restores.
#include <vector>

#include "gui_util.h"

namespace {

// Opens dialogs over a page of two labels and checks what key presses do to the focus, the close
// callback and the page behind. `on_close` appends each result to the global `results` and keeps
// the data pointer, so a case can tell how often a dialog closed and with what; `SetUp` empties
// both. A result of 1 stands for Ok and 0 for Cancel.
std::vector<int> results;
void* result_data;

void on_close(u8 state, void* data)
{
    results.push_back(state);
    result_data = data;
}

const char* message(guiObject_t*, void*)
{
    return "Really?";
}

class Dialog : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        results.clear();
        result_data = nullptr;
        GUI_CreateLabelBox(&page[0], 0, 0, 60, 9, &LABEL_FONT, nullptr, pressed, "page one");
        GUI_CreateLabelBox(&page[1], 0, 10, 60, 9, &LABEL_FONT, nullptr, pressed, "page two");
        // Focus starts on the second label, so that getting it back after a dialog differs from
        // merely selecting the first object.
        GUI_SetSelected(&page[1].header);
    }
    static void pressed(guiObject_t*, s8, const void*) {}
    void Open(enum DialogType type, bool with_text_cb = false)
    {
        // The data pointer has two roles: without a callback it is the text itself, with one it is
        // an argument for the callback. The address of `results` is just a recognisable value.
        GUI_CreateDialog(&dialog, 10, 8, 108, 48, "", with_text_cb ? message : nullptr, on_close, type,
                         with_text_cb ? (void*)&results : (void*)"Really?");
    }
    guiLabel_t page[2];
    guiDialog_t dialog;
};

}  // namespace

TEST_F(Dialog, OkCancelOpensOnCancelAndEnterPressesIt)
{
    Open(dtOkCancel);
    EXPECT_EQ(&dialog.header, GUI_IsModal());
    EXPECT_EQ(&dialog.but2.header, GUI_GetSelected());
    // The buttons land at x = 10 + 17 - 1 = 26 and x = 65, and their row starts 18 pixels above
    // the dialog's lower edge, at y = 38.
    EXPECT_EQ(10 + (108 - 74) / 2 - 1, dialog.but1.header.box.x);
    EXPECT_EQ(10 + 54 + 1, dialog.but2.header.box.x);
    EXPECT_EQ(8 + 48 - 18, dialog.but1.header.box.y);
    Press(BUT_ENTER);
    EXPECT_EQ(std::vector<int>{0}, results);
    EXPECT_EQ(nullptr, GUI_IsModal());
    EXPECT_EQ(&page[1].header, GUI_GetSelected());
    // The second label is last in the object list again, so no part of the dialog is still linked
    // behind it.
    EXPECT_EQ(nullptr, page[1].header.next);
}

TEST_F(Dialog, DownThenEnterPressesOk)
{
    Open(dtOkCancel, true);
    Press(BUT_DOWN);
    EXPECT_EQ(&dialog.but1.header, GUI_GetSelected());
    Press(BUT_ENTER);
    EXPECT_EQ(std::vector<int>{1}, results);
    // With a text callback the callback's data is handed back.
    EXPECT_EQ((void*)&results, result_data);
}

TEST_F(Dialog, ExitPressesTheDefaultButton)
{
    Open(dtOk);
    EXPECT_EQ(&dialog.but1.header, GUI_GetSelected());
    Press(BUT_EXIT);
    EXPECT_EQ(std::vector<int>{1}, results);
    // Without a text callback the data is the text, and the close callback gets null instead of
    // it.
    EXPECT_EQ(nullptr, result_data);
    Open(dtCancel);
    Press(BUT_EXIT);
    // EXIT does not always mean Cancel: it gives 1 on a dialog with only Ok and 0 on one with only
    // Cancel.
    EXPECT_EQ((std::vector<int>{1, 0}), results);
}

TEST_F(Dialog, ModalScreenKeepsThePageUntouched)
{
    GUI_DrawScreen();
    Open(dtOkCancel);
    GUI_RefreshScreen();
    // The dialog starts at (10, 8), so this corner lies wholly outside it and shows only the page.
    std::string behind = screen::Area(0, 0, 10, 8);
    // Nothing behind the dialog is selected or redrawn while it is open.
    GUI_Redraw(&page[0]);
    for (int i = 0; i < 4; i++) {
        Press(BUT_UP);
        EXPECT_TRUE(GUI_GetSelected() == &dialog.but1.header || GUI_GetSelected() == &dialog.but2.header);
    }
    GUI_RefreshScreen();
    // The redraw request is held back, not lost: the flag stays set while the dialog is open and
    // is cleared by the first refresh after closing.
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&page[0].header));
    EXPECT_EQ(behind, screen::Area(0, 0, 10, 8));
    // The frame: two nested rounded outlines.
    EXPECT_EQ("..######\n.#.#####\n", screen::Area(10, 8, 8, 2));
    // LEFT and RIGHT go nowhere behind the dialog either.
    Press(BUT_LEFT);
    EXPECT_TRUE(results.empty());
    DialogClose(&dialog.header, 1);
    EXPECT_EQ(std::vector<int>{1}, results);
    GUI_RefreshScreen();
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&page[0].header));
    DialogClose(&dialog.header, 1);  // closing twice does nothing
    EXPECT_EQ(std::vector<int>{1}, results);
}

TEST_F(Dialog, FullRedrawKeepsTheFrame)
{
    Open(dtNone);
    // With no buttons there is nothing to focus, and the label selected before must not keep the
    // focus.
    EXPECT_EQ(nullptr, GUI_GetSelected());
    GUI_DrawScreen();
    std::string first = screen::Pbm();
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
    EXPECT_EQ(first, screen::Pbm());
}
