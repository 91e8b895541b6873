// The toggle icons: icon indices to strip windows, and the page on which the
// icon of each switch position is picked, with Revert.
#include "page_util.h"

namespace {

class ToggleSelect : public PageTest {
  protected:
    void Open(int elem)
    {
        Start();
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_MAINCFG, 0);
        TGLICO_Select(nullptr, (const void*)(intptr_t)elem);
        GUI_RefreshScreen();
    }
    static u8* Icons(int i) { return Model.pagecfg2.elem[i].extra; }
};

TEST_F(ToggleSelect, IconIndexPicksStripAndWindow)
{
    struct Case {
        int idx;
        const char* file;
        u16 x_off;
    };
    const Case cases[] = {
        {0, "media/toggle0.bmp", 0},
        {3, "media/toggle0.bmp", 24},
        {1 << 6 | 2, "media/toggle1.bmp", 16},
        {3 << 6 | 10, "media/toggle3.bmp", 80},
        // Past the end of its strip: the first icon of the first strip.
        {1 << 6 | 63, "media/toggle0.bmp", 0},
    };
    for (const Case& c : cases) {
        struct ImageMap map = TGLICO_GetImage(c.idx);
        EXPECT_STREQ(c.file, map.file) << c.idx;
        EXPECT_EQ(c.x_off, map.x_off) << c.idx;
        EXPECT_EQ(0, map.y_off) << c.idx;
    }
}

TEST_F(ToggleSelect, ElementWithoutSourceOpensNothing)
{
    Place(0, ELEM_TOGGLE, 10, 20, 0);
    Open(0);
    EXPECT_EQ(PAGEID_MAINCFG, PAGE_GetID());
}

TEST_F(ToggleSelect, PicksAnIconPerPositionAndReverts)
{
    Place(0, ELEM_TOGGLE, 10, 20, INP_SWA0);
    Icons(0)[1] = 2 << 6;
    Open(0);
    ASSERT_EQ(PAGEID_TGLEDIT, PAGE_GetID());
    screen::ExpectScreen("toggle_select");
    // RIGHT walks from the Revert button over the icons in index order.
    auto pick = [](int icon) {
        for (int i = 0; i < icon + 2; i++)
            Press(BUT_RIGHT);
        Press(BUT_ENTER);
    };
    pick(1);
    EXPECT_EQ(1, Icons(0)[0]);
    // DOWN moves on to position 1; UP from position 0 wraps to position 2.
    Press(BUT_DOWN);
    pick(2);
    EXPECT_EQ(2, Icons(0)[1]);
    Press(BUT_UP);
    Press(BUT_UP);
    pick(3);
    EXPECT_EQ(3, Icons(0)[2]);
    GUI_SetSelected((guiObject_t*)&gui_objs.u.toggleselect.revert);
    Press(BUT_ENTER);
    EXPECT_EQ(0, Icons(0)[0]);
    EXPECT_EQ(2 << 6, Icons(0)[1]);
    EXPECT_EQ(0, Icons(0)[2]);
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MAINCFG, PAGE_GetID());
}

}  // namespace
