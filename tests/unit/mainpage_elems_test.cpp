// Main-page elements: sizes, the model icon's size and clipping, numbering
// within the element groups and the names of box sources.
#include <string>

#include "inputs.h"
#include "page_util.h"

namespace {

class Elems : public PageTest {};

TEST_F(Elems, WidgetPlaceAndSize)
{
    struct Case {
        unsigned type, x, y;
        int ok;
        u16 w, h;
    };
    // The second model icon starts at (100, 40) on a 128 x 64 display, which leaves 128 - 100 = 28
    // by 64 - 40 = 24. The two rows with ok 0, an element at the origin and a type past the known
    // ones, are refused, so their sizes are not compared.
    const Case cases[] = {
        {ELEM_SMALLBOX, 3, 4, 1, 48, 10}, {ELEM_BIGBOX, 3, 4, 1, 48, 14}, {ELEM_TOGGLE, 3, 4, 1, 8, 11},
        {ELEM_BAR, 3, 4, 1, 4, 24},       {ELEM_VTRIM, 3, 4, 1, 4, 49},   {ELEM_HTRIM, 3, 4, 1, 49, 4},
        {ELEM_BATTERY, 3, 4, 1, 26, 6},   {ELEM_TXPOWER, 3, 4, 1, 26, 6},
        // Without an icon of its own the model element is 52 x 36, cut at the display's edges.
        {ELEM_MODELICO, 3, 4, 1, 52, 36}, {ELEM_MODELICO, 100, 40, 1, 28, 24},
        {ELEM_SMALLBOX, 0, 0, 0, 0, 0},   {ELEM_LAST, 3, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        struct elem e = {};
        ELEM_SET(&e, c.x, c.y, c.type);
        u16 x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(c.ok, GetWidgetLoc(&e, &x, &y, &w, &h)) << c.type;
        if (!c.ok)
            continue;
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
        EXPECT_EQ(c.w, w) << c.type << " at " << c.x;
        EXPECT_EQ(c.h, h) << c.type << " at " << c.x;
    }
}

TEST_F(Elems, ModelIconTakesThePictureSize)
{
    snprintf(Model.icon, sizeof(Model.icon), "media/splash.bmp");
    u16 w, h;
    // Only the type is passed, so the size has to come from the picture named in Model.icon: 120 x
    // 44 instead of the default 52 x 36.
    GetElementSize(ELEM_MODELICO, &w, &h);
    EXPECT_EQ(120, w);
    EXPECT_EQ(44, h);
}

TEST_F(Elems, GroupsNumberTheirElements)
{
    Place(0, ELEM_SMALLBOX, 1, 1);
    Place(1, ELEM_VTRIM, 1, 1);
    Place(2, ELEM_BIGBOX, 1, 1);
    Place(3, ELEM_HTRIM, 1, 1);
    Place(5, ELEM_SMALLBOX, 1, 1);   // after the free slot 4: not in the list
    // Both box types form one group, and so do both trim types. The search includes the given slot
    // and returns a slot number: asked for a small box from slot 1, it passes the trim there and
    // finds the big box in 2.
    EXPECT_EQ(0, MAINPAGE_FindNextElem(ELEM_BIGBOX, 0));
    EXPECT_EQ(2, MAINPAGE_FindNextElem(ELEM_SMALLBOX, 1));
    EXPECT_EQ(-1, MAINPAGE_FindNextElem(ELEM_SMALLBOX, 3));
    EXPECT_EQ(3, MAINPAGE_FindNextElem(ELEM_VTRIM, 2));
    EXPECT_EQ(-1, MAINPAGE_FindNextElem(ELEM_TOGGLE, 0));
}

TEST_F(Elems, NamesOfBoxSources)
{
    char str[SOURCE_NAME_LEN];
    EXPECT_STREQ("None", GetBoxSource(str, 0));
    EXPECT_STREQ("Timer1", GetBoxSource(str, BOX_SRC_FIRST_TIMER));
    EXPECT_STREQ("Timer4", GetBoxSourceReal(str, BOX_SRC_FIRST_TIMER + 3));
    EXPECT_STREQ("Ch1", GetBoxSource(str, BOX_SRC_FIRST_CHAN));
    EXPECT_STREQ("Virt10", GetBoxSourceReal(str, BOX_SRC_LAST_CHAN));
    EXPECT_STREQ("PPM8", GetBoxSourceReal(str, BOX_SRC_LAST));
    // The delete marker reads the same as source 0.
    EXPECT_STREQ("None", GetBoxSource(str, ELEM_SRC_DELETE));
    EXPECT_STREQ("Small-box", GetElemName(ELEM_SMALLBOX));
    EXPECT_STREQ("TxPower", GetElemName(ELEM_TXPOWER));
    // A type past the known ones gives an empty name.
    EXPECT_STREQ("", GetElemName(ELEM_LAST));
}

}  // namespace
