// The curve editor's point editing: symmetric and one-sided expo, the
// deadband's tenths, the point count of multi-point curves, Save into the
// working line, EXIT without it, and a long ENTER into the model.
#include <string>

#include "page_util.h"
#include "pages/128x64x1/advanced/mixer_page.h"

namespace {

struct mixer_page* const mp = &pagemem.u.mixer_page;

class Curves : public PageTest {
  protected:
    struct advcurve_obj* o = &gui_objs.u.advcurve;

    // Channel 1 holds one Simple line with the given curve; the editor opens on it.
    void Open(enum CurveType type, std::initializer_list<int> points)
    {
        Model.num_channels = 4;
        Model.mixers[0].src = INP_AILERON;
        Model.mixers[0].scalar = 100;
        Model.mixers[0].curve.type = type;
        int i = 0;
        for (int p : points)
            Model.mixers[0].curve.points[i++] = (s8)p;
        Model.templates[0] = MIXERTEMPLATE_SIMPLE;
        Start();
        PAGE_PushByID(PAGEID_MIXER, 0);
        MIXPAGE_LoadChannel(0);
        PAGE_PushByID(PAGEID_MIXTEMPL, 0);
        mp->edit.curveptr = &mp->mixer[0].curve;
        PAGE_PushByID(PAGEID_EDITCURVE, 0);
        GUI_RefreshScreen();
    }
    static std::string Step(guiTextSelect_t* sel, int dir) { return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data); }
    const struct Curve& Line() { return mp->mixer[0].curve; }
};

TEST_F(Curves, SymmetricExpoEditsBothSides)
{
    Open(CURVE_EXPO, {20, 20});
    EXPECT_EQ(-1, mp->edit.pointnum);
    EXPECT_EQ((guiObject_t*)&o->point, GUI_GetSelected());
    EXPECT_EQ("Symmetric", Step(&o->point, 0));
    EXPECT_EQ("25", Step(&o->value, 2));
    GUI_SetSelected((guiObject_t*)&o->save);
    Press(BUT_ENTER);
    EXPECT_EQ(PAGEID_MIXTEMPL, PAGE_GetID());
    EXPECT_EQ(25, Line().points[0]);
    EXPECT_EQ(25, Line().points[1]);
    // Not in the model until the template editor saves.
    EXPECT_EQ(20, Model.mixers[0].curve.points[0]);
}

TEST_F(Curves, OneSidedExpoEditsOnlyItsSide)
{
    Open(CURVE_EXPO, {20, -10});
    EXPECT_EQ(0, mp->edit.pointnum);
    EXPECT_EQ("Neg", Step(&o->point, 1));
    for (int i = 0; i < 30; i++)
        Step(&o->value, -2);
    EXPECT_EQ(-100, mp->edit.curve.points[1]);
    EXPECT_EQ(20, mp->edit.curve.points[0]);
    // EXIT leaves the line as it was, and only one page.
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MIXTEMPL, PAGE_GetID());
    EXPECT_EQ(-10, Line().points[1]);
}

TEST_F(Curves, DeadbandCountsInTenthsUpTo25point5)
{
    Open(CURVE_DEADBAND, {0, 0});
    EXPECT_EQ("0.1", Step(&o->value, 1));
    for (int i = 0; i < 60; i++)
        Step(&o->value, 2);
    EXPECT_EQ("25.5", Step(&o->value, 0));
    EXPECT_EQ(255, (u8)mp->edit.curve.points[0]);
    EXPECT_EQ("25.4", Step(&o->value, -1));
}

TEST_F(Curves, MultiPointCountChangesKeepThePointInRange)
{
    Open(CURVE_5POINT, {-100, -50, 0, 50, 100});
    EXPECT_EQ("1", Step(&o->point, 0));
    for (int i = 0; i < 4; i++)
        Step(&o->point, 1);
    EXPECT_EQ(4, mp->edit.pointnum);
    EXPECT_EQ("100", Step(&o->value, 0));
    Step(&o->name, -1);
    EXPECT_EQ(CURVE_3POINT, CURVE_TYPE(&mp->edit.curve));
    EXPECT_EQ(2, mp->edit.pointnum);
    Step(&o->name, -1);
    EXPECT_EQ(CURVE_3POINT, CURVE_TYPE(&mp->edit.curve));
    EXPECT_EQ("Yes", Step(&o->smooth, 1));
    EXPECT_TRUE(CURVE_SMOOTHED(&mp->edit.curve));
}

TEST_F(Curves, LongEnterSavesIntoTheModelAndStays)
{
    Open(CURVE_3POINT, {-100, 0, 100});
    GUI_SetSelected((guiObject_t*)&o->value);
    Step(&o->value, 2);
    Hold(BUT_ENTER, 700);
    EXPECT_EQ(PAGEID_EDITCURVE, PAGE_GetID());
    EXPECT_EQ(-95, Model.mixers[0].curve.points[0]);
}

}  // namespace
