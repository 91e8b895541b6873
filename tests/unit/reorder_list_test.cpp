// The reorder list: filling, the five buttons with their refusals at the
// ends and at the capacity, and the page handing the new order back on Save.
#include <string>
#include <vector>

#include "page_util.h"
#include "pages/128x64x1/advanced/mixer_page.h"

namespace {

// The fields are filled by position in the table below, so their order must stay as it is. The
// expected list needs max entries, not count, because the test compares the whole capacity,
// including the unused tail.
struct ReorderCase {
    const char* name;
    u8 count, max, selected, copyto;
    enum ReorderOp op;
    int accepted;
    std::vector<u8> list;   // entries after the button
    u8 count_after, selected_after;
};

// Each row starts from the filled list, 1 up to count and then REORDER_EMPTY up to max. For
// "insert", count 2 and max 4 start as 1, 2, empty, empty; the new entry takes index 1, the old 2
// moves to index 2 and count becomes 3. Removing the last entry moves the selection from 2 to 1,
// so it stays on an entry.
const ReorderCase cases[] = {
    {"up", 3, 3, 2, 2, REORDER_UP, 1, {1, 3, 2}, 3, 1},
    {"up at the top", 3, 3, 0, 0, REORDER_UP, 0, {1, 2, 3}, 3, 0},
    {"down", 3, 3, 0, 0, REORDER_DOWN, 1, {2, 1, 3}, 3, 1},
    {"down at the end", 3, 3, 2, 2, REORDER_DOWN, 0, {1, 2, 3}, 3, 2},
    {"copy to", 3, 3, 0, 2, REORDER_COPYTO, 1, {1, 2, 1}, 3, 0},
    {"copy to itself", 3, 3, 1, 1, REORDER_COPYTO, 0, {1, 2, 3}, 3, 1},
    {"insert", 2, 4, 1, 1, REORDER_INSERT, 1, {1, REORDER_NEW, 2, REORDER_EMPTY}, 3, 1},
    {"insert at capacity", 10, 10, 0, 0, REORDER_INSERT, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0},
    {"remove", 3, 4, 0, 0, REORDER_REMOVE, 1, {2, 3, REORDER_EMPTY, REORDER_EMPTY}, 2, 0},
    {"remove the last", 3, 3, 2, 2, REORDER_REMOVE, 1, {1, 2, REORDER_EMPTY}, 2, 1},
    {"remove the only one", 1, 10, 0, 0, REORDER_REMOVE, 0,
     {1, REORDER_EMPTY, REORDER_EMPTY, REORDER_EMPTY, REORDER_EMPTY, REORDER_EMPTY, REORDER_EMPTY, REORDER_EMPTY,
      REORDER_EMPTY, REORDER_EMPTY},
     1, 0},
};

TEST(ReorderList, Buttons)
{
    for (const ReorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        u8 list[NUM_CHANNELS];
        struct reorder_list rl = {};
        rl.list = list;
        rl.count = c.count;
        rl.max = c.max;
        rl.selected = c.selected;
        rl.copyto = c.copyto;
        // Filling reads count and max, so both are set first.
        REORDER_Fill(&rl);
        EXPECT_EQ(c.accepted, REORDER_Apply(&rl, c.op));
        EXPECT_EQ(c.list, std::vector<u8>(list, list + rl.max));
        EXPECT_EQ(c.count_after, rl.count);
        EXPECT_EQ(c.selected_after, rl.selected);
    }
}

// The capacity stays 0 from the zeroed struct, and filling raises it to 5. The list is then full,
// which is why the insert is refused.
TEST(ReorderList, CapacityBelowTheCountIsRaisedToIt)
{
    u8 list[NUM_CHANNELS];
    struct reorder_list rl = {};
    rl.list = list;
    rl.count = 5;
    REORDER_Fill(&rl);
    EXPECT_EQ(5, rl.max);
    EXPECT_EQ(0, REORDER_Apply(&rl, REORDER_INSERT));
}

// Written only by the save callback, so a null value after a reset shows that no save took place.
u8* returned;
const char* item_text(u8 idx)
{
    // Static, so the text outlives the call, but the next call overwrites it.
    static char text[8];
    snprintf(text, sizeof(text), "I%d", idx);
    return text;
}
void on_save(u8* list)
{
    returned = list;
}

class ReorderPage : public PageTest {};

// Dn, then Save: the caller gets the list in its new order; EXIT gives nothing.
TEST_F(ReorderPage, SaveHandsBackTheNewOrder)
{
    u8 list[NUM_CHANNELS];
    Start();
    returned = nullptr;
    PAGE_ShowReorderList(list, 3, 0, 0, item_text, on_save);
    GUI_RefreshScreen();
    // The presses below count on this focus order, so it is checked before they are sent.
    EXPECT_EQ((guiObject_t*)&gui_objs.u.reorder.down, GUI_GetNextSelectable(GUI_GetSelected()));
    Press(BUT_DOWN);
    Press(BUT_ENTER);   // Dn
    Press(BUT_DOWN);    // Save
    Press(BUT_ENTER);
    // The very same buffer must come back; the check stops the test before the entries are read if
    // it did not.
    ASSERT_EQ(list, returned);
    EXPECT_EQ(2, list[0]);
    EXPECT_EQ(1, list[1]);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());

    // Clears the pointer left by the first save, which would otherwise hide whether EXIT calls
    // back.
    returned = nullptr;
    PAGE_ShowReorderList(list, 3, 0, 0, item_text, on_save);
    Press(BUT_EXIT);
    EXPECT_EQ(nullptr, returned);
}

}  // namespace
