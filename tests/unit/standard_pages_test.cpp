// The standard mixer pages on a small standard-shaped helicopter: travel
// limits that follow the scales, the rate and expo editors, the 9-point
// curve editor's interpolation, the hold line, moving the gyro, throttle
// hold, the signed swash mixes, switch assignment, the channel names and the
// invalid-model notice of pages whose lines do not match their switch.
#include <cstring>
#include <string>
#include <vector>

#include "mixer_standard.h"
#include "page_util.h"
#include "protocol/interface.h"

namespace {

// Drives the standard mixer pages on a small helicopter model and checks both the text shown and
// what is stored in Model. SetUp builds the channel mapping and one group of mixer lines for each
// function, then starts the GUI. A test opens a page, changes values through Step(), which calls a
// widget's value callback directly, or through Enter(), which presses the button, and reads the
// result with Shown(), Line() and Count(). These constants are the mixer destinations that the
// groups, templates and limits are indexed by.
const unsigned THR = 0, RUD = 3, GEAR = 4, AUX2 = 6, AILE = 16, ELEV = 17, PITCH = 18;

// Does what one turn of the value does and returns the new text. A dir of 1 or -1 is a short step
// and 2 or -2 a long one, whose size depends on the page. It bypasses the GUI's selection, so it
// also reaches widgets that are disabled. Returning a std::string makes the checks compare text,
// not pointers.
std::string Step(guiTextSelect_t* sel, int dir)
{
    return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data);
}

// A step of 0 reads the text without moving the value.
std::string Shown(guiTextSelect_t* sel) { return Step(sel, 0); }

class StdPages : public PageTest {
  protected:
    void SetUp() override
    {
        // The base set-up runs first, since the model fields below are written on top of what it
        // leaves.
        PageTest::SetUp();
        Model.type = MODELTYPE_HELI;
        Model.mixer_mode = MIXER_STANDARD;
        Model.protocol = PROTOCOL_DSM2;
        Model.num_channels = 8;
        for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
            MIXER_SetDefaultLimit(&Model.limits[i]);
        mapped_std_channels = {};
        mapped_std_channels.aile = AILE;
        mapped_std_channels.elev = ELEV;
        mapped_std_channels.throttle = THR;
        mapped_std_channels.rudd = RUD;
        mapped_std_channels.pitch = PITCH;
        mapped_std_channels.gear = GEAR;
        mapped_std_channels.aux2 = AUX2;
        mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_SWA0;
        mapped_std_channels.switches[SWITCHFUNC_HOLD] = INP_HOLD0;
        mapped_std_channels.switches[SWITCHFUNC_GYROSENSE] = INP_SWC0;
        mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_SWD0;
        mapped_std_channels.switches[SWITCHFUNC_DREXP_ELE] = INP_SWD0;
        mapped_std_channels.switches[SWITCHFUNC_DREXP_RUD] = INP_FMOD0;
        const s8 linear[9] = {-100, -75, -50, -25, 0, 25, 50, 75, 100};
        // Throttle and pitch get one line for each of the three flight modes, aileron and elevator
        // one for each position of switch D, and rudder only two.
        Group(THR, INP_THROTTLE, INP_SWA0, 3, CURVE_9POINT, linear);
        Group(PITCH, INP_THROTTLE, INP_SWA0, 3, CURVE_9POINT, linear);
        const s8 expo[2] = {25, 25};
        Group(AILE, INP_AILERON, INP_SWD0, 3, CURVE_EXPO, expo);
        Group(ELEV, INP_ELEVATOR, INP_SWD0, 3, CURVE_EXPO, expo);
        Group(RUD, INP_RUDDER, INP_FMOD0, 2, CURVE_EXPO, expo);
        Group(GEAR, INP_AUX4, INP_SWC0, 3, CURVE_FIXED, nullptr, 30);
        // The three cyclic outputs go to channels 1, 2 and 5, because 3 and 4 are rudder and gear.
        for (unsigned c = 0; c < 3; c++)
            Model.templates[1 + c + (c == 2 ? 2 : 0)] = MIXERTEMPLATE_CYC1 + c;
        // Comes last so that the GUI starts on the finished model.
        Start();
    }
    // n lines into dest, line i > 0 switched by position i of sw.
    static void Group(unsigned dest, unsigned src, unsigned sw, int n, CurveType type, const s8* points,
                      s8 scalar = 100)
    {
        struct Mixer lines[3] = {};
        for (int i = 0; i < n; i++) {
            lines[i].src = (u8)src;
            lines[i].dest = (u8)dest;
            lines[i].sw = i ? (u8)(sw + i) : 0;
            lines[i].scalar = scalar;
            lines[i].curve.type = type;
            // The type has to be set before this, because CURVE_NumPoints reads it to decide how
            // many points to copy.
            if (points)
                memcpy(lines[i].curve.points, points, CURVE_NumPoints(&lines[i].curve));
        }
        Model.templates[dest] = MIXERTEMPLATE_COMPLEX;
        // A failed assertion here leaves only this helper; the calling test is marked as failed
        // but carries on.
        ASSERT_EQ(1, MIXER_SetMixers(lines, n));
    }
    // Returns the model's own line, not a copy, so tests can write through it. i must be below
    // Count(dest), and the pointer should be fetched again after a page adds, moves or removes
    // lines.
    static struct Mixer* Line(unsigned dest, int i)
    {
        struct Mixer* p[NUM_STD_MIXER_PTRS];
        STDMIX_GetMixers(p, dest, NUM_STD_MIXER_PTRS);
        return p[i];
    }
    static int Count(unsigned dest)
    {
        struct Mixer* p[NUM_STD_MIXER_PTRS];
        return STDMIX_GetMixers(p, dest, NUM_STD_MIXER_PTRS);
    }
    static void Open(enum PageID id)
    {
        PAGE_PushByID(id, 0);
        GUI_RefreshScreen();
    }
    // The D/R and curve pages keep the function and flight mode last shown:
    // these start from AIL and Normal.
    static void OpenDrExp()
    {
        Open(PAGEID_DREXP);
        while (Step(&gui_objs.u.stddrexp.type, 0) != "AIL")
            Step(&gui_objs.u.stddrexp.type, -1);
    }
    // The mode stops at its lower end, so PITTHROMODE_LAST steps down reach Normal from any mode.
    static void OpenCurves(enum PageID id)
    {
        Open(id);
        for (int i = 0; i < PITTHROMODE_LAST; i++)
            Step(&gui_objs.u.stdcurve.mode, -1);
    }
    // Goes through selection and a real button press, as the ENTER action belongs to SelectCB and
    // Step() calls only ValueCB.
    static void Enter(guiTextSelect_t* sel)
    {
        GUI_SetSelected((guiObject_t*)sel);
        Press(BUT_ENTER);
    }
};

TEST_F(StdPages, TravelUpRaisesTheLimitAndDownFollowsUntilSetApart)
{
    Open(PAGEID_TRAVELADJ);
    struct stdtravel_obj* o = &gui_objs.u.stdtravel;
    struct Limit* l = &Model.limits[0];
    // Up 100 -> 160 in long steps: the max limit follows past 150.
    for (int i = 0; i < 12; i++)
        Step(&o->up[0], 2);
    EXPECT_EQ("+160", Shown(&o->up[0]));
    EXPECT_EQ(160, l->max);
    // Down was following Up: the first change of Up fixed it at 100.
    EXPECT_EQ(100, l->servoscale_neg);
    EXPECT_EQ("-100", Shown(&o->down[0]));
    // On the way back the limit shrinks with the scale but stops at 150.
    for (int i = 0; i < 12; i++)
        Step(&o->up[0], -2);
    EXPECT_EQ("+100", Shown(&o->up[0]));
    EXPECT_EQ(150, l->max);
    // Down to -175 and its stop, then back up to Up's value: stored as 0.
    for (int i = 0; i < 20; i++)
        Step(&o->down[0], -2);
    EXPECT_EQ("-175", Shown(&o->down[0]));
    EXPECT_EQ(175, l->min);
    for (int i = 0; i < 15; i++)
        Step(&o->down[0], 2);
    EXPECT_EQ("-100", Shown(&o->down[0]));
    // A stored 0 means that Down follows Up, which is why equal values are kept this way.
    EXPECT_EQ(0, l->servoscale_neg);
    EXPECT_EQ(150, l->min);
    // The next change of Up leaves Down where it was.
    EXPECT_EQ("+101", Step(&o->up[0], 1));
    EXPECT_EQ(100, l->servoscale_neg);
    EXPECT_EQ("-100", Shown(&o->down[0]));
    // With the scale already at its upper end, a further step leaves it unchanged.
    l->servoscale = 175;
    EXPECT_EQ("+175", Step(&o->up[0], 1));
}

TEST_F(StdPages, RateStopsAt125AndExpoZeroIsLinear)
{
    OpenDrExp();
    struct stddrexp_obj* o = &gui_objs.u.stddrexp;
    struct Mixer* line = Line(AILE, 0);
    // 123 plus a long step of 5 would be 128, so this shows the cut to 125.
    line->scalar = 123;
    EXPECT_EQ("125%", Step(&o->rate[0], 2));
    EXPECT_EQ("125%", Step(&o->rate[0], 1));
    EXPECT_EQ(125, line->scalar);
    struct {
        s8 stored;
        int dir;
        const char* shown;
    } cases[] = {{1, -1, "LIN"}, {0, 0, "LIN"}, {-5, 2, "LIN"}, {0, -2, "-5%"}, {99, 2, "100%"}, {-100, -1, "-100%"}};
    for (const auto& c : cases) {
        // Only the first point is set here, so the callback has to copy it to the second, even
        // when the value is already at its stop, as with -100. The case with step 0 finds both
        // points at 0 from the case before it, so the order of the cases matters.
        line->curve.points[0] = c.stored;
        EXPECT_EQ(c.shown, Step(&o->expo[0], c.dir)) << (int)c.stored << " " << c.dir;
        EXPECT_EQ(line->curve.points[0], line->curve.points[1]) << "expo stays symmetric";
    }
}

TEST_F(StdPages, DrExpTypeLoadsTheFunctionsLines)
{
    OpenDrExp();
    struct stddrexp_obj* o = &gui_objs.u.stddrexp;
    EXPECT_EQ("AIL", Shown(&o->type));
    EXPECT_EQ(3, o->scrollable.item_count);
    // The graph follows the row whose value is selected, or was changed last.
    auto graph_at_full = [o] { return o->graph.CallBack(CHAN_MAX_VALUE, o->graph.cb_data); };
    Line(AILE, 1)->scalar = 50;
    GUI_SetSelected((guiObject_t*)&o->rate[0]);
    GUI_RefreshScreen();
    EXPECT_EQ(CHAN_MAX_VALUE, graph_at_full());
    GUI_SetSelected((guiObject_t*)&o->rate[1]);
    GUI_RefreshScreen();
    EXPECT_EQ(5000, graph_at_full());
    // Row 1 is still selected here, but the change in row 0 brings the graph back to that row.
    Step(&o->expo[0], 1);
    EXPECT_EQ(CHAN_MAX_VALUE, graph_at_full());
    // RUD has a two-position rate switch: two rows.
    Step(&o->type, 1);
    EXPECT_EQ("RUD", Step(&o->type, 1));
    EXPECT_EQ(2, o->scrollable.item_count);
    EXPECT_EQ("95%", Step(&o->rate[1], -2));
    EXPECT_EQ(95, Line(RUD, 1)->scalar);
}

TEST_F(StdPages, PitchPointReinterpolatesBetweenHandSetNeighbours)
{
    // Off the straight line only at points 2 and 6: those two count as set by hand.
    const s8 bent[9] = {-100, -60, -20, -10, 0, 10, 20, 60, 100};
    memcpy(Line(PITCH, 0)->curve.points, bent, sizeof(bent));
    OpenCurves(PAGEID_PITCURVES);
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    guiTextSelect_t* by_point[9];
    // The widgets are not stored in curve order; cb_data holds the curve point each one edits.
    for (auto& sel : o->point)
        by_point[(intptr_t)sel.cb_data] = &sel;
    for (int i = 1; i < 8; i++)
        EXPECT_EQ(i == 2 || i == 6, GUI_IsTextSelectEnabled((guiObject_t*)by_point[i])) << i;
    EXPECT_EQ("-15", Step(by_point[2], 2));
    // Point 2 goes from -20 to -15 and its neighbours follow. The distance from the left hand-set
    // point is cut towards zero: point 1 is -100 + 42.5, stored as -58, and point 3 is -15 + 8.75,
    // stored as -7. Points 6 to 8 do not move, since 6 is set by hand.
    const s8 expect[9] = {-100, -58, -15, -7, 2, 11, 20, 60, 100};
    EXPECT_EQ(0, memcmp(expect, Line(PITCH, 0)->curve.points, 9));
    // ENTER makes point 4 hand-set; ENTER on point 2 makes it interpolated
    // again, between L and point 4.
    Enter(by_point[4]);
    EXPECT_TRUE(GUI_IsTextSelectEnabled((guiObject_t*)by_point[4]));
    Enter(by_point[2]);
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)by_point[2]));
    // Between L at -100 and point 4 at 2 each step is 25.5, which gives -75, -49 and -24 after the
    // cut.
    const s8 after[9] = {-100, -75, -49, -24, 2, 11, 20, 60, 100};
    EXPECT_EQ(0, memcmp(after, Line(PITCH, 0)->curve.points, 9));
    // An interpolated point does not move by itself; L and H take no ENTER.
    EXPECT_EQ("-49", Step(by_point[2], 1));
    EXPECT_EQ(nullptr, by_point[0]->SelectCB);
    EXPECT_EQ(nullptr, by_point[8]->SelectCB);
}

TEST_F(StdPages, HandSetPointsStayUntilTheCurveChangesElsewhere)
{
    const s8 bent[9] = {-100, -60, -20, -10, 0, 10, 20, 60, 100};
    memcpy(Line(THR, 0)->curve.points, bent, sizeof(bent));
    OpenCurves(PAGEID_THROCURVES);
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    // Lists the widgets in their own order, each as its curve point and a + if it can be edited or
    // a - if it is interpolated. Point 4 comes third, so o->point[2] is M.
    auto enabled = [o] {
        std::string s;
        for (auto& sel : o->point)
            s += std::to_string((intptr_t)sel.cb_data) + (GUI_IsTextSelectEnabled((guiObject_t*)&sel) ? "+" : "-");
        return s;
    };
    EXPECT_EQ("0+8+4-1-2+3-5-6+7-", enabled());
    Enter(&o->point[2]);   // M, on the line, set by hand
    EXPECT_EQ("0+8+4+1-2+3-5-6+7-", enabled());
    // Point 4 still lies on the line between 2 and 6, so the curve alone cannot show that it was
    // set by hand. The mark has to outlast the closing of the page.
    PAGE_Pop();
    OpenCurves(PAGEID_THROCURVES);
    EXPECT_EQ("0+8+4+1-2+3-5-6+7-", enabled());
    // Another curve in its place (another model, the advanced editor): the
    // points are judged again.
    PAGE_Pop();
    const s8 linear[9] = {-100, -75, -50, -25, 0, 25, 50, 75, 100};
    memcpy(Line(THR, 0)->curve.points, linear, sizeof(linear));
    OpenCurves(PAGEID_THROCURVES);
    // On a straight line only the two ends stay editable.
    EXPECT_EQ("0+8+4-1-2-3-5-6-7-", enabled());
}

TEST_F(StdPages, AFivePointCurveBecomesTheNinePointCurveItShowed)
{
    struct Mixer* line = Line(THR, 1);
    line->curve.type = CURVE_5POINT;
    const s8 five[5] = {100, 75, 60, 75, 100};
    memcpy(line->curve.points, five, sizeof(five));
    OpenCurves(PAGEID_THROCURVES);
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    // One step from Normal selects Idle Up 1, whose line is the five-point one.
    Step(&o->mode, 1);
    EXPECT_EQ("Idle Up 1", Shown(&o->mode));
    guiTextSelect_t* h = &o->point[1];
    ASSERT_EQ(8, (intptr_t)h->cb_data);
    EXPECT_EQ("100", Shown(h));
    EXPECT_EQ("99", Step(h, -1));
    EXPECT_EQ(CURVE_9POINT, CURVE_TYPE(&line->curve));
    // Five-point values land on the even points and the odd ones are filled in: 100 - 12.5 is kept
    // as 88 and 75 - 7.5 as 68. H was stepped to 99, so point 7 becomes 75 + 12 = 87.
    const s8 nine[9] = {100, 88, 75, 68, 60, 67, 75, 87, 99};
    EXPECT_EQ(std::vector<s8>(nine, nine + 9), std::vector<s8>(line->curve.points, line->curve.points + 9));
}

TEST_F(StdPages, PitchModeSkipsToHoldAndTheHoldLineComesAndGoes)
{
    // A two-position flight-mode switch: Normal, Idle Up 1, then Thr hold.
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_FMOD0;
    const s8 linear[9] = {-100, -75, -50, -25, 0, 25, 50, 75, 100};
    // The groups are built again with two lines, since the number of lines has to match the
    // positions of the switch.
    Group(PITCH, INP_THROTTLE, INP_FMOD0, 2, CURVE_9POINT, linear);
    Group(THR, INP_THROTTLE, INP_FMOD0, 2, CURVE_9POINT, linear);
    OpenCurves(PAGEID_PITCURVES);
    struct stdcurve_obj* o = &gui_objs.u.stdcurve;
    EXPECT_TRUE(o->hold.header.flags & OBJFLAG_HIDDEN);
    // The first step reaches Idle Up 1 and the next goes straight to the hold, because a
    // two-position switch has no Idle Up 2.
    Step(&o->mode, 1);
    EXPECT_EQ("Thr hold", Step(&o->mode, 1));
    EXPECT_FALSE(o->hold.header.flags & OBJFLAG_HIDDEN);
    EXPECT_EQ("Off", Shown(&o->hold));
    // Without a hold line there is no curve to edit, so the points are hidden until it is switched
    // on.
    EXPECT_TRUE(o->point[0].header.flags & OBJFLAG_HIDDEN);
    EXPECT_EQ("On", Step(&o->hold, 1));
    // The hold line is added after the two flight-mode lines, with the inverted hold switch and a
    // copy of the Normal curve.
    ASSERT_EQ(3, Count(PITCH));
    EXPECT_EQ(INP_HOLD0 | SRC_INVERT, Line(PITCH, 2)->sw);
    EXPECT_EQ(0, memcmp(Line(PITCH, 0)->curve.points, Line(PITCH, 2)->curve.points, 9));
    EXPECT_FALSE(o->point[0].header.flags & OBJFLAG_HIDDEN);
    // The hold line's own curve is edited.
    EXPECT_EQ("-95", Step(&o->point[0], 2));
    EXPECT_EQ(-95, Line(PITCH, 2)->curve.points[0]);
    EXPECT_EQ(-100, Line(PITCH, 0)->curve.points[0]);
    EXPECT_EQ("Idle Up 1", Step(&o->mode, -1));
    EXPECT_TRUE(o->hold.header.flags & OBJFLAG_HIDDEN);
    Step(&o->mode, 1);
    // Off removes the line again, which leaves just the two flight-mode lines.
    EXPECT_EQ("Off", Step(&o->hold, -1));
    EXPECT_EQ(2, Count(PITCH));
    // Without a hold switch there is nothing to switch a hold line by.
    mapped_std_channels.switches[SWITCHFUNC_HOLD] = 0;
    EXPECT_EQ("Off", Step(&o->hold, 1));
    EXPECT_EQ(2, Count(PITCH));
}

TEST_F(StdPages, MovingTheGyroToAux2LeavesGearWithoutTemplateOrLines)
{
    Open(PAGEID_GYROSENSE);
    struct stdgyro_obj* o = &gui_objs.u.stdgyro;
    EXPECT_EQ("GEAR/Ch5", Shown(&o->chan));
    // The gain is shown as (scalar + 100) / 2: 30 reads 65% and 67% is stored as 34. A long step
    // is 2 here.
    EXPECT_EQ("65%", Shown(&o->value[0]));
    EXPECT_EQ("67%", Step(&o->value[0], 2));
    EXPECT_EQ(34, Line(GEAR, 0)->scalar);
    EXPECT_EQ("AUX2/Ch7", Step(&o->chan, 1));
    EXPECT_EQ(MIXERTEMPLATE_NONE, Model.templates[GEAR]);
    EXPECT_EQ(MIXERTEMPLATE_EXPO_DR, Model.templates[AUX2]);
    EXPECT_EQ(0, Count(GEAR));
    ASSERT_EQ(3, Count(AUX2));
    EXPECT_EQ(34, Line(AUX2, 0)->scalar);
    // The moved lines keep their switch positions as well as their scalars.
    EXPECT_EQ(INP_SWC2, Line(AUX2, 2)->sw);
    // The gains now edit the AUX2 lines; back to GEAR moves them again.
    EXPECT_EQ("66%", Step(&o->value[2], 1));
    EXPECT_EQ(32, Line(AUX2, 2)->scalar);
    EXPECT_EQ("GEAR/Ch5", Step(&o->chan, -1));
    EXPECT_EQ(0, Count(AUX2));
    EXPECT_EQ(MIXERTEMPLATE_NONE, Model.templates[AUX2]);
    EXPECT_EQ(32, Line(GEAR, 2)->scalar);
}

TEST_F(StdPages, ThrottleHoldSetsTheSafetySwitchOfTheThrottleChannel)
{
    Open(PAGEID_THROHOLD);
    struct stdthold_obj* o = &gui_objs.u.stdthold;
    struct Limit* l = &Model.limits[THR];
    EXPECT_EQ("Off", Shown(&o->value[0]));
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)&o->value[1]));
    EXPECT_EQ("On", Step(&o->value[0], 1));
    EXPECT_EQ(INP_HOLD0 | SRC_INVERT, l->safetysw);
    // Switching the hold on fills in -110 when no value was set before.
    EXPECT_EQ(-110, l->safetyval);
    EXPECT_TRUE(GUI_IsTextSelectEnabled((guiObject_t*)&o->value[1]));
    // Two short of the stop, so that the long step has to be cut at -200.
    l->safetyval = -198;
    EXPECT_EQ("-200", Step(&o->value[1], -2));
    EXPECT_EQ("Off", Step(&o->value[0], -1));
    EXPECT_EQ(0, l->safetysw);
    // The value reads Off while the hold is off, but safetyval keeps its -200, as the last check
    // shows.
    EXPECT_EQ("Off", Shown(&o->value[1]));
    // A value set before stays when the hold comes on again.
    EXPECT_EQ("On", Step(&o->value[0], 1));
    EXPECT_EQ(-200, l->safetyval);
}

TEST_F(StdPages, SwashMixSignIsTheInversionBit)
{
    Model.swash_type = SWASH_TYPE_120;
    Model.swashmix[0] = 60;   // aileron
    Model.swashmix[1] = 50;   // elevator
    Model.swashmix[2] = 40;   // collective
    Model.swash_invert = SWASH_INV_COLLECTIVE;
    Open(PAGEID_SWASH);
    struct stdswash_obj* o = &gui_objs.u.stdswash;
    EXPECT_EQ("3Servo 120", Shown(&o->type));
    // The rows do not follow the order of swashmix: row 0 is the elevator in swashmix[1], row 1
    // the aileron in swashmix[0] and row 2 the collective.
    EXPECT_EQ("50", Shown(&o->value[0]));
    EXPECT_EQ("60", Shown(&o->value[1]));
    EXPECT_EQ("-40", Shown(&o->value[2]));
    // Eleven long steps of 5 take 50 to -5, which is stored as 5 with the elevator's inversion bit
    // set.
    for (int i = 0; i < 11; i++)
        Step(&o->value[0], -2);
    EXPECT_EQ("-5", Shown(&o->value[0]));
    EXPECT_EQ(5, Model.swashmix[1]);
    EXPECT_EQ(SWASH_INV_COLLECTIVE | SWASH_INV_ELEVATOR, Model.swash_invert);
    // Eight steps take -40 to exactly 0, where the inversion bit must be gone.
    for (int i = 0; i < 8; i++)
        Step(&o->value[2], 2);
    EXPECT_EQ(0, Model.swash_invert & SWASH_INV_COLLECTIVE);
    EXPECT_EQ(0, Model.swashmix[2]);
    // No swash type: the mixes are shown as None and do not move.
    EXPECT_EQ("1Servo", Step(&o->type, -2));
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)&o->value[1]));
    EXPECT_EQ("None", Shown(&o->value[1]));
}

TEST_F(StdPages, SwitchAssignmentStoresOnEnterOnlyAndKeepsToSwitches)
{
    // The throttle's safety switch starts on the hold switch, so that the test can see it follow
    // the new assignment.
    Model.limits[THR].safetysw = INP_HOLD0 | SRC_INVERT;
    Open(PAGEID_SWITCHASSIGN);
    struct stdswitch_obj* o = &gui_objs.u.stdswitch;
    EXPECT_EQ("SW A", Shown(&o->value[0]));
    EXPECT_EQ("HOLD", Shown(&o->value[1]));
    EXPECT_EQ("HOLD", Step(&o->value[1], -1));   // nothing below the first switch
    EXPECT_EQ("FMODE", Step(&o->value[1], 1));
    EXPECT_EQ("SW A", Step(&o->value[1], 1));    // positions are not offered
    // The steps above changed only the text shown; the mapping still has the old switch until
    // ENTER.
    EXPECT_EQ(INP_HOLD0, mapped_std_channels.switches[SWITCHFUNC_HOLD]);
    GUI_SetSelected((guiObject_t*)&o->value[1]);
    Press(BUT_ENTER);
    EXPECT_EQ(INP_SWA0, mapped_std_channels.switches[SWITCHFUNC_HOLD]);
    // ENTER also moves the safety switch that was built on the old hold switch, and its inversion
    // is kept.
    EXPECT_EQ(INP_SWA0 | SRC_INVERT, Model.limits[THR].safetysw);
    EXPECT_EQ(PAGEID_SWITCHASSIGN, PAGE_GetID());
    Press(BUT_EXIT);
    EXPECT_NE(PAGEID_SWITCHASSIGN, PAGE_GetID());
}

TEST_F(StdPages, ChannelPagesEditTheLimits)
{
    Open(PAGEID_REVERSE);
    guiTextSelect_t* v = gui_objs.u.stdchan.value;
    EXPECT_EQ("Normal", Step(&v[1], -1));
    EXPECT_EQ("Reversed", Step(&v[1], 1));
    // A second step up stays on Reversed; the value does not wrap round to Normal.
    EXPECT_EQ("Reversed", Step(&v[1], 1));
    EXPECT_TRUE(Model.limits[1].flags & CH_REVERSE);
    PAGE_Pop();
    Open(PAGEID_SUBTRIM);
    // Subtrim is stored in tenths, so a long step of 5 reads as 0.5.
    EXPECT_EQ("-0.5", Step(&v[2], -2));
    EXPECT_EQ(-5, Model.limits[2].subtrim);
    PAGE_Pop();
    Open(PAGEID_FAILSAFE);
    // While the failsafe is off a step does nothing; ENTER switches it on and off.
    EXPECT_EQ("Off", Step(&v[3], 1));
    Enter(&v[3]);
    Model.limits[3].failsafe = 124;
    EXPECT_EQ("125", Step(&v[3], 2));
    EXPECT_EQ("125", Step(&v[3], 1));
    Enter(&v[3]);
    EXPECT_EQ("Off", Shown(&v[3]));
    // Switching off keeps the stored value, so the on/off state is held apart from it.
    EXPECT_EQ(125, Model.limits[3].failsafe);
}

TEST_F(StdPages, ChannelNamesFollowTheProtocolOrderThenTheFunctions)
{
    struct {
        enum Protocols protocol;
        u32 ignore;
        unsigned ch;
        const char* name;
    } cases[] = {
        {PROTOCOL_DSM2, 0, 0, "1-THR"},
        {PROTOCOL_DSM2, 0, 4, "5-SW B"},
        {PROTOCOL_DSM2, 0xfu << INP_HOLD0, 4, "5-GEAR"},
        {PROTOCOL_DSM2, 0, 5, "6-PIT"},
        {PROTOCOL_FLYSKY, 0, 0, "1-AIL"},
        {PROTOCOL_PPM, 0, 1, "Ch2"},
        {PROTOCOL_PPM, 0, 4, "5-GEAR"},
        {PROTOCOL_PPM, 0, 6, "7-AUX2"},
        {PROTOCOL_PPM, 0, 9, "10-AUX5"},
    };
    for (const auto& c : cases) {
        Model.protocol = c.protocol;
        Transmitter.ignore_src = c.ignore;
        EXPECT_EQ(c.name, std::string(STDMIX_channelname_cb(nullptr, (const void*)(intptr_t)c.ch))) << c.name;
    }
    // Transmitter is a global, so the mask is cleared for whatever runs next.
    Transmitter.ignore_src = 0;
}

TEST_F(StdPages, LinesThatDoNotMatchTheirSwitchShowTheInvalidNotice)
{
    // Each case drops the last line of its destinations (all three rates for
    // D/R, whichever function it shows).
    struct {
        enum PageID page;
        std::vector<unsigned> dests;
        guiLabel_t* notice;
    } cases[] = {
        {PAGEID_DREXP, {AILE, ELEV, RUD}, &gui_objs.u.stddrexp.msg},
        {PAGEID_THROCURVES, {THR}, &gui_objs.u.stdcurve.msg},
        {PAGEID_PITCURVES, {PITCH}, &gui_objs.u.stdcurve.msg},
        {PAGEID_GYROSENSE, {GEAR}, &gui_objs.u.stdgyro.msg},
    };
    for (const auto& c : cases) {
        for (unsigned dest : c.dests) {
            struct Mixer lines[NUM_STD_MIXER_PTRS];
            int n = MIXER_GetMixers(dest, lines, NUM_STD_MIXER_PTRS);
            // Writing back n - 1 lines replaces the group: a three-position switch is left with
            // two lines and the rudder's two-position switch with one.
            ASSERT_EQ(1, MIXER_SetMixers(lines, n - 1));
        }
        Open(c.page);
        EXPECT_TRUE(c.notice->header.flags & OBJFLAG_USED) << c.page;
        EXPECT_STREQ("Invalid model ini!", (const char*)c.notice->cb_data);
        guiObject_t* sel = GUI_GetSelected();
        // Nothing can be selected on an invalid page except the function selector of D/R, which
        // may still lead to another function.
        EXPECT_TRUE(!sel || (c.page == PAGEID_DREXP && sel == (guiObject_t*)&gui_objs.u.stddrexp.type)) << c.page;
        Press(BUT_EXIT);
        EXPECT_EQ(PAGEID_MAIN, PAGE_GetID()) << c.page;
    }
}

}  // namespace
