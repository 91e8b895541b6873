// Curve evaluation at chosen points, for every curve type, and the names.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "curves.h"

namespace {

// Builds a curve for the tests below, which evaluate it at chosen inputs or sweep it over the
// whole range and compare the integer results. Inputs and outputs count 10000 as 100 percent,
// while most curve points are whole percents. The struct is zeroed first, so points left out of
// the list are 0. Points are stored as s8 without a length check, so a list must fit c.points; the
// longest here has 13. The smoothing flag is a bit in the type field, not a separate member.
struct Curve make(unsigned type, std::initializer_list<int> pts, bool smooth = false)
{
    struct Curve c;
    memset(&c, 0, sizeof(c));
    c.type = (enum CurveType)(type | (smooth ? CURVE_SMOOTHING : 0));
    int i = 0;
    for (int p : pts)
        c.points[i++] = (s8)p;
    return c;
}

// One evaluation: feeding `in` to the curve must give exactly `out`, with no tolerance for
// rounding.
struct Point {
    const char* what;
    struct Curve curve;
    s32 in;
    s32 out;
};

TEST(Curves, EvaluatesEachTypeAtChosenPoints)
{
    // Some results worked out: "gt0" with p = 20 maps 6000 to (6000 - 2000) * 10000 / 8000 = 5000.
    // Expo 50 at half is 0.5 * 0.125 + 0.5 * 0.5 = 0.3125, and its second point serves negative
    // inputs. Deadband points are tenths of a percent, so 100 means 1000, and 200, stored as -56,
    // must be read back unsigned. Point curves move in whole percents from the segment start:
    // -5050 lies 4950 after -10000, counts as 49 percent and gives -5100. Seven points sit 3300
    // apart, so the last edge is 9900 and inputs beyond it keep the last point.
    const Point cases[] = {
        {"none passes unclamped", make(CURVE_NONE, {}), 15000, 15000},
        {"fixed", make(CURVE_FIXED, {}), -3000, 10000},
        {"fixed clamps first", make(CURVE_FIXED, {}), 15000, 10000},
        {"min/max below", make(CURVE_MIN_MAX, {0}), -1, -10000},
        {"min/max at", make(CURVE_MIN_MAX, {0}), 0, 10000},
        {"min/max clamps", make(CURVE_MIN_MAX, {100}), 15000, 10000},
        {"zero/max below", make(CURVE_ZERO_MAX, {20}), 1999, 0},
        {"zero/max at", make(CURVE_ZERO_MAX, {20}), 2000, 10000},
        {"gt0 below p", make(CURVE_GT_ZERO, {20}), 1000, 0},
        {"gt0 above p", make(CURVE_GT_ZERO, {20}), 6000, 5000},
        {"gt0 p=100 always 0", make(CURVE_GT_ZERO, {100}), 10000, 0},
        {"gt0 clamps", make(CURVE_GT_ZERO, {0}), 20000, 10000},
        {"lt0 above p", make(CURVE_LT_ZERO, {0}), 1, 0},
        {"lt0 at -100", make(CURVE_LT_ZERO, {0}), -10000, -10000},
        {"lt0 half", make(CURVE_LT_ZERO, {0}), -5000, -5000},
        {"lt0 p=-100 always 0", make(CURVE_LT_ZERO, {-100}), -10000, 0},
        {"absval left", make(CURVE_ABSVAL, {0}), -5000, 5000},
        {"absval right", make(CURVE_ABSVAL, {0}), 5000, 5000},
        {"absval vertex", make(CURVE_ABSVAL, {50}), 5000, 0},
        {"absval off-centre left", make(CURVE_ABSVAL, {50}), -10000, 10000},
        {"absval off-centre right", make(CURVE_ABSVAL, {50}), 7500, 5000},
        {"expo 100 at half", make(CURVE_EXPO, {100, 0}), 5000, 1250},
        {"expo 0 side passes", make(CURVE_EXPO, {50, 0}), -5000, -5000},
        {"expo 50 positive", make(CURVE_EXPO, {50, 0}), 5000, 3125},
        {"expo negative k", make(CURVE_EXPO, {-50, 0}), 5000, 6875},
        {"expo negative input", make(CURVE_EXPO, {0, 100}), -5000, -1250},
        {"expo keeps end", make(CURVE_EXPO, {100, 100}), 10000, 10000},
        {"expo keeps end negative k", make(CURVE_EXPO, {-100, -100}), -10000, -10000},
        {"deadband inside", make(CURVE_DEADBAND, {100, 0}), 999, 0},
        {"deadband edge", make(CURVE_DEADBAND, {100, 0}), 1000, 0},
        {"deadband mid", make(CURVE_DEADBAND, {100, 0}), 5500, 5000},
        {"deadband end", make(CURVE_DEADBAND, {100, 0}), 10000, 10000},
        {"deadband other side off", make(CURVE_DEADBAND, {100, 0}), -5000, -5000},
        {"deadband unsigned width", make(CURVE_DEADBAND, {0, 200}), -1999, 0},
        {"deadband unsigned width beyond", make(CURVE_DEADBAND, {0, 200}), -6000, -5000},
        {"3pt whole percent steps", make(CURVE_3POINT, {-100, 0, 100}), 5050, 5000},
        {"3pt steps from the segment start", make(CURVE_3POINT, {-100, 0, 100}), -5050, -5100},
        {"3pt end", make(CURVE_3POINT, {-100, 0, 100}), 10000, 10000},
        {"5pt", make(CURVE_5POINT, {0, 10, 20, 60, 100}), 2500, 4000},
        {"7pt past last edge", make(CURVE_7POINT, {0, 0, 0, 0, 0, 0, 77}), 9950, 7700},
        {"7pt at last edge", make(CURVE_7POINT, {0, 0, 0, 0, 0, 10, 70}), 9900, 7000},
        {"7pt inner edge", make(CURVE_7POINT, {0, 0, 0, 0, 30, 0, 0}), 3300, 3000},
        {"7pt edge -6600", make(CURVE_7POINT, {0, 40, 0, 0, 0, 0, 0}), -6600, 4000},
        {"13pt", make(CURVE_13POINT, {-100, -90, -80, -70, -60, -50, 0, 50, 60, 70, 80, 90, 100}), 0, 0},
        {"smooth flat", make(CURVE_5POINT, {50, 50, 50, 50, 50}, true), 1234, 5000},
        {"smooth flat end", make(CURVE_5POINT, {50, 50, 50, 50, 50}, true), -10000, 5000},
        {"smooth 3pt low", make(CURVE_3POINT, {-100, 0, 100}, true), -10000, -10000},
        {"smooth 3pt mid", make(CURVE_3POINT, {-100, 0, 100}, true), 0, 0},
        {"smooth 3pt high", make(CURVE_3POINT, {-100, 0, 100}, true), 10000, 10000},
        {"smooth clamps", make(CURVE_3POINT, {-100, 0, 100}, true), 30000, 10000},
        {"unknown type passes", make(40, {}), 1234, 1234},
        {"smooth bit ignored by expo", make(CURVE_EXPO, {100, 0}, true), 5000, 1250},
    };
    for (const Point& c : cases)
        EXPECT_EQ(CURVE_Evaluate(c.in, &c.curve), c.out) << c.what;
}

// Between monotone points the smoothed curve does not turn back. The basis
// weights are truncated to 1/1024 before they are scaled, so the exact integer
// result may wobble by a few hundredths of a percent, never more than
// SPLINE_WOBBLE; across each quarter segment it always rises.
TEST(Curves, SmoothedCurveIsMonotoneBetweenMonotonePoints)
{
    const s32 SPLINE_WOBBLE = 50;
    // Each shape has 13 points, and a shorter curve uses just the first ones. The fourth is
    // therefore 0, 1, 2 for three points and jumps to 100 only from five points on.
    const std::initializer_list<int> shapes[] = {
        {-100, -90, -80, -70, -60, -50, 0, 50, 60, 70, 80, 90, 100},
        {-100, -100, -100, -100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
        {-100, -99, -98, -97, -96, -95, 95, 96, 97, 98, 99, 100, 100},
        {0, 1, 2, 3, 100, 100, 100, 100, 100, 100, 100, 100, 100},
        {-100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
    };
    // The loop relies on the point curve types being consecutive values of the enum.
    for (unsigned type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        for (const auto& shape : shapes) {
            struct Curve c = make(type, shape, true);
            unsigned n = CURVE_NumPoints(&c);
            // The upper bound comes from the last point this type uses, not from the end of the
            // shape.
            s32 lo = c.points[0] * 100, hi = c.points[n - 1] * 100;
            s32 peak = CURVE_Evaluate(-10000, &c);
            EXPECT_EQ(peak, lo);
            for (s32 x = -10000; x <= 10000; x++) {
                s32 y = CURVE_Evaluate(x, &c);
                ASSERT_GE(y, peak - SPLINE_WOBBLE) << "type " << type << " at " << x;
                ASSERT_GE(y, lo - SPLINE_WOBBLE);
                ASSERT_LE(y, hi + SPLINE_WOBBLE);
                // Comparing with the highest value so far, not with the neighbour, also catches a
                // slow fall made of small steps.
                peak = y > peak ? y : peak;
            }
            // A quarter of a segment: 2500 for 3 points, 833 for 7 and 416 for 13. Both divisions
            // round down, so with 13 points the last pair ends at 9968; the check after the loop
            // covers the end itself.
            s32 step = 20000 / (s32)(n - 1) / 4;
            for (s32 x = -10000; x + step <= 10000; x += step)
                ASSERT_GE(CURVE_Evaluate(x + step, &c), CURVE_Evaluate(x, &c)) << "type " << type << " at " << x;
            EXPECT_EQ(CURVE_Evaluate(10000, &c), hi);
        }
    }
}

TEST(Curves, SmoothedCurvePassesThroughItsPoints)
{
    struct Curve c = make(CURVE_5POINT, {-100, -20, 10, 40, 100}, true);
    // Five points span 20000 in four segments, so they lie 5000 apart. Only at these inputs must
    // the smoothed curve equal its points.
    const s32 xs[] = {-10000, -5000, 0, 5000, 10000};
    for (unsigned i = 0; i < 5; i++)
        EXPECT_EQ(CURVE_Evaluate(xs[i], &c), c.points[i] * 100) << xs[i];
}

TEST(Curves, NumberOfPointsAndNames)
{
    const struct {
        unsigned type;
        unsigned points;
        const char* name;
    } cases[] = {
        {CURVE_NONE, 0, "1-to-1"}, {CURVE_FIXED, 0, "Fixed"}, {CURVE_MIN_MAX, 1, "Min/Max"},
        {CURVE_ZERO_MAX, 1, "Zero/Max"}, {CURVE_GT_ZERO, 1, "> 0"}, {CURVE_LT_ZERO, 1, "< 0"},
        {CURVE_ABSVAL, 1, "ABSVAL"}, {CURVE_EXPO, 2, "EXPO -35"}, {CURVE_DEADBAND, 2, "Deadband"},
        {CURVE_3POINT, 3, "3 Point"}, {CURVE_5POINT, 5, "5 Point"}, {CURVE_7POINT, 7, "7 Point"},
        {CURVE_9POINT, 9, "9 Point"}, {CURVE_11POINT, 11, "11 Point"}, {CURVE_13POINT, 13, "13 Point"},
        {CURVE_13POINT | CURVE_SMOOTHING, 13, "13 Point"}, {CURVE_MAX, 0, "Unknown"}, {127, 0, "Unknown"},
    };
    for (const auto& c : cases) {
        // The point -35 shows up only in the expo name, which is why the table expects "EXPO -35".
        // The smoothing bit must change neither the count nor the name, and types outside the
        // known ones have no points.
        struct Curve curve = make(c.type, {-35});
        char buf[CURVE_NAME_LEN] = "";
        EXPECT_EQ(CURVE_NumPoints(&curve), c.points) << c.type;
        EXPECT_STREQ(CURVE_GetName(buf, &curve), c.name) << c.type;
    }
}

}  // namespace
