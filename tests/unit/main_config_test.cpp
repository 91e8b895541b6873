// The "Main page config" list: element rows with their sources and "Delete",
// adding an element, the quick-page selector and the way to the layout
// editor.
#include "page_util.h"

namespace {

class MainConfig : public PageTest {
  protected:
    void Open()
    {
        Start();
        // The way a pilot comes here: the main menu ends quick paging.
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_MAINCFG, 0);
        // The list remembers its row between visits; tests start at the top.
        GUI_SetSelected(GUI_ShowScrollableRowOffset(&gui_objs.u.mainconfig.scrollable, 0));
        GUI_RefreshScreen();
    }
    static struct elem* Elem(int i) { return &Model.pagecfg2.elem[i]; }
};

TEST_F(MainConfig, RowsShowTheElementsGrouped)
{
    Place(0, ELEM_BATTERY, 90, 1);
    Place(1, ELEM_BIGBOX, 40, 20, BOX_SRC_FIRST_TIMER);
    Place(2, ELEM_TOGGLE, 10, 20, INP_SWA0);
    Place(3, ELEM_SMALLBOX, 40, 40, BOX_SRC_FIRST_CHAN + 2);
    Open();
    screen::ExpectScreen("main_config");
}

TEST_F(MainConfig, DeletingTheFirstElementMovesTheOthersDown)
{
    Place(0, ELEM_SMALLBOX, 40, 20, BOX_SRC_FIRST_TIMER);
    Place(1, ELEM_TOGGLE, 10, 20, INP_HOLD0);
    Place(2, ELEM_BATTERY, 90, 1);
    Open();
    Press(BUT_LEFT);
    EXPECT_EQ(0, Elem(0)->src);
    Press(BUT_LEFT);
    EXPECT_EQ(ELEM_SRC_DELETE, Elem(0)->src);
    Press(BUT_ENTER);
    EXPECT_EQ(ELEM_TOGGLE, ELEM_TYPE(Elem(0)));
    EXPECT_EQ(INP_HOLD0, Elem(0)->src);
    EXPECT_EQ(ELEM_BATTERY, ELEM_TYPE(Elem(1)));
    EXPECT_FALSE(ELEM_USED(Elem(2)));
}

TEST_F(MainConfig, DeleteIsUndoneByStepingRightOrLeaving)
{
    Place(0, ELEM_BAR, 40, 20, 1);
    Open();
    Press(BUT_LEFT);
    Press(BUT_LEFT);
    EXPECT_EQ(ELEM_SRC_DELETE, Elem(0)->src);
    Press(BUT_RIGHT);
    EXPECT_EQ(0, Elem(0)->src);
    Press(BUT_ENTER);
    EXPECT_TRUE(ELEM_USED(Elem(0)));
    // Leaving the list while a row shows "Delete" keeps the element, without source.
    Press(BUT_LEFT);
    EXPECT_EQ(ELEM_SRC_DELETE, Elem(0)->src);
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MENU, PAGE_GetID());
    EXPECT_TRUE(ELEM_USED(Elem(0)));
    EXPECT_EQ(0, Elem(0)->src);
}

TEST_F(MainConfig, BoxSourcesSkipTelemetryWhileItIsOff)
{
    Place(0, ELEM_SMALLBOX, 40, 20, BOX_SRC_FIRST_TELEM - 1);
    Open();
    Press(BUT_RIGHT);
    EXPECT_EQ(BOX_SRC_FIRST_CHAN, Elem(0)->src);
    Press(BUT_LEFT);
    EXPECT_EQ(BOX_SRC_FIRST_TELEM - 1, Elem(0)->src);
}

TEST_F(MainConfig, AddCentresTheNewElementBelowTheTopBand)
{
    Open();
    // Quick-page rows 1 to 4, then the type selector of the "Add" row.
    for (int i = 0; i < NUM_QUICKPAGES; i++)
        Press(BUT_DOWN);
    Press(BUT_RIGHT);
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    ASSERT_TRUE(ELEM_USED(Elem(0)));
    EXPECT_EQ(ELEM_BIGBOX, ELEM_TYPE(Elem(0)));
    EXPECT_EQ((128 - 48) / 2, (int)ELEM_X(Elem(0)));
    EXPECT_EQ((54 - 14) / 2 + 10, (int)ELEM_Y(Elem(0)));
    EXPECT_EQ(0, Elem(0)->src);
    EXPECT_EQ(PAGEID_MAINCFG, PAGE_GetID());
}

TEST_F(MainConfig, NoTwentyEighthElement)
{
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++)
        Place(i, ELEM_TOGGLE, 1 + 4 * i, 20);
    struct PageCfg2 before = Model.pagecfg2;
    Open();
    // Everything lies in the list; "Add" is the last button but one.
    Press(BUT_UP);
    Press(BUT_UP);
    Press(BUT_ENTER);
    EXPECT_EQ(0, memcmp(&before, &Model.pagecfg2, sizeof(before)));
}

TEST_F(MainConfig, QuickPageSelectorSkipsPagesOfTheOtherMode)
{
    Model.mixer_mode = MIXER_STANDARD;
    Model.pagecfg2.quickpage[0] = PAGEID_MODEL;
    Open();
    Press(BUT_RIGHT);
    EXPECT_EQ(PAGEID_REVERSE, Model.pagecfg2.quickpage[0]);
    Press(BUT_LEFT);
    Press(BUT_LEFT);
    EXPECT_EQ(PAGEID_ABOUT, Model.pagecfg2.quickpage[0]);
    // Past the last valid page the slot keeps its page.
    Model.pagecfg2.quickpage[0] = PAGEID_RANGE;
    Press(BUT_RIGHT);
    EXPECT_EQ(PAGEID_RANGE, Model.pagecfg2.quickpage[0]);
}

TEST_F(MainConfig, LongEnterOpensTheLayoutEditor)
{
    Open();
    Hold(BUT_ENTER, 700);
    EXPECT_EQ(PAGEID_LAYOUT, PAGE_GetID());
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MAINCFG, PAGE_GetID());
}

}  // namespace
