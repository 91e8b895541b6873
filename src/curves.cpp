// Curves: evaluation of every curve type in exact integer arithmetic (shared by
// the mixer cycle and the pages that draw curves) and the curve type names.
// Pure functions; no state.
#include "curves.h"


#include "config/language.h"
#include "misc.h"

#define CURVE_SCALE 10000      // ±100 %
#define SPLINE_ONE 1024        // fixed-point 1.0 of the spline basis and tangents
#define SPLINE_MAX_SLOPE 3     // tangents are bounded to 3 x the adjoining secant

struct CurveInfo {
    const char* name;      // display name, translated unless it is a symbol
    u8 translate;
    u8 num_points;
};

static const struct CurveInfo curve_info[CURVE_MAX] = {
    {"1-to-1", 1, 0},   {"Fixed", 1, 0},    {"Min/Max", 1, 1},  {"Zero/Max", 1, 1},
    {"> 0", 0, 1},      {"< 0", 0, 1},      {"ABSVAL", 1, 1},   {"EXPO %d", 1, 2},
    {"Deadband", 1, 2}, {"3 Point", 1, 3},  {"5 Point", 1, 5},  {"7 Point", 1, 7},
    {"9 Point", 1, 9},  {"11 Point", 1, 11}, {"13 Point", 1, 13},
};
static_assert(2 * CURVE_13POINT - 15 == MAX_POINTS, "13 points fit the curve record");

static s32 clamp(s32 v, s32 lo, s32 hi);
static s32 ramp_up(s32 xval, s32 p);
static s32 ramp_down(s32 xval, s32 p);
static s32 expo(s32 xval, const struct Curve* curve);
static s32 deadband(s32 xval, const struct Curve* curve);
static s32 interpolate(s32 xval, const struct Curve* curve, unsigned n);
static s32 hermite_spline(s32 xval, const struct Curve* curve, unsigned n);

s32 CURVE_Evaluate(s32 xval, const struct Curve* curve)
{
    unsigned type = CURVE_TYPE(curve);
    if (type == CURVE_NONE)
        return xval;
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    s32 p = curve->points[0] * 100;
    switch (type) {
    case CURVE_FIXED: return CURVE_SCALE;
    case CURVE_MIN_MAX: return xval < p ? -CURVE_SCALE : CURVE_SCALE;
    case CURVE_ZERO_MAX: return xval < p ? 0 : CURVE_SCALE;
    case CURVE_GT_ZERO: return xval < p ? 0 : ramp_up(xval, p);
    case CURVE_LT_ZERO: return xval > p ? 0 : -ramp_down(xval, p);
    case CURVE_ABSVAL: return xval < p ? ramp_down(xval, p) : ramp_up(xval, p);
    case CURVE_EXPO: return expo(xval, curve);
    case CURVE_DEADBAND: return deadband(xval, curve);
    default: break;
    }
    if (type >= CURVE_3POINT && type <= CURVE_13POINT) {
        unsigned n = 2 * type - 15;
        return CURVE_SMOOTHED(curve) ? hermite_spline(xval, curve, n) : interpolate(xval, curve, n);
    }
    // Types beyond the table (only from a hand-edited file) pass the value through.
    return xval;
}

const char* CURVE_GetName(char* str, const struct Curve* curve)
{
    unsigned type = CURVE_TYPE(curve);
    if (type >= CURVE_MAX)
        return _tr("Unknown");
    if (type == CURVE_EXPO) {
        tfp_snprintf(str, CURVE_NAME_LEN, _tr(curve_info[type].name), curve->points[0]);
        return str;
    }
    return curve_info[type].translate ? _tr(curve_info[type].name) : curve_info[type].name;
}

unsigned CURVE_NumPoints(const struct Curve* curve)
{
    unsigned type = CURVE_TYPE(curve);
    return type < CURVE_MAX ? curve_info[type].num_points : 0;
}

static s32 clamp(s32 v, s32 lo, s32 hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// 0 at p rising to 10000 at +100 %.
static s32 ramp_up(s32 xval, s32 p)
{
    if (CURVE_SCALE - p <= 0)
        return 0;
    return (xval - p) * CURVE_SCALE / (CURVE_SCALE - p);
}

// 10000 at -100 % falling to 0 at p.
static s32 ramp_down(s32 xval, s32 p)
{
    if (-p - CURVE_SCALE >= 0)
        return 0;
    return (xval - p) * CURVE_SCALE / (-p - CURVE_SCALE);
}

static u32 expou(u32 x, u32 k)
{
    u32 cube = ((x * x / 10000) * x) / 10000;
    return (k * cube + (100 - k) * x + 50) / 100;
}

static s32 expo(s32 xval, const struct Curve* curve)
{
    s32 k = xval >= 0 ? curve->points[0] : curve->points[1];
    if (k == 0)
        return xval;
    // A hand-edited file may hold -128..127; the blend is defined for ±100.
    k = clamp(k, -100, 100);
    u32 x = (u32)(xval < 0 ? -xval : xval);
    s32 y = k > 0 ? (s32)expou(x, (u32)k) : CURVE_SCALE - (s32)expou(CURVE_SCALE - x, (u32)-k);
    return xval < 0 ? -y : y;
}

static s32 deadband(s32 xval, const struct Curve* curve)
{
    s32 k = (u8)(xval >= 0 ? curve->points[0] : curve->points[1]);
    if (k == 0)
        return xval;
    s32 x = xval < 0 ? -xval : xval;
    if (x < k * 10)
        return 0;
    // k up to 255 (25.5 %) keeps 1000 - k positive.
    s32 y = (1000 * x - 10000 * k) / (1000 - k);
    return xval < 0 ? -y : y;
}

static s32 interpolate(s32 xval, const struct Curve* curve, unsigned n)
{
    s32 step = 2 * CURVE_SCALE / (s32)(n - 1);
    for (unsigned i = 0; i < n - 1; i++) {
        s32 pos1 = ((s32)i * step - CURVE_SCALE) / 100 * 100;
        s32 pos2 = ((s32)i * step - CURVE_SCALE + step) / 100 * 100;
        if (xval >= pos1 && xval <= pos2) {
            s32 q = curve->points[i] + (curve->points[i + 1] - curve->points[i]) * (xval - pos1) / (pos2 - pos1);
            return q * 100;
        }
    }
    return curve->points[n - 1] * 100;
}

static s32 compute_tangent(const struct Curve* curve, unsigned n, unsigned j)
{
    s32 dxp = 200 / (s32)(n - 1);
    const s8* pt = curve->points;
    if (j == 0)
        return ((pt[1] - pt[0]) * SPLINE_ONE) / dxp;
    if (j == n - 1)
        return ((pt[j] - pt[j - 1]) * SPLINE_ONE) / dxp;
    s32 dl = ((pt[j] - pt[j - 1]) * SPLINE_ONE) / dxp;
    s32 dr = ((pt[j + 1] - pt[j]) * SPLINE_ONE) / dxp;
    s32 m = (dl + dr) / 2;
    if (dl == 0 || dr == 0 || (dl < 0) != (dr < 0))
        return 0;
    if ((m * SPLINE_ONE) / dl > SPLINE_MAX_SLOPE * SPLINE_ONE)
        return SPLINE_MAX_SLOPE * dl;
    if ((m * SPLINE_ONE) / dr > SPLINE_MAX_SLOPE * SPLINE_ONE)
        return SPLINE_MAX_SLOPE * dr;
    return m;
}

static s32 hermite_spline(s32 xval, const struct Curve* curve, unsigned n)
{
    s32 step = 2 * CURVE_SCALE / (s32)(n - 1);
    for (unsigned i = 0; i < n - 1; i++) {
        s32 x0 = (s32)i * step - CURVE_SCALE;
        s32 x1 = i == n - 2 ? CURVE_SCALE : x0 + step;
        if (xval < x0 || xval > x1)
            continue;
        s32 y0 = curve->points[i] * 100;
        s32 y1 = curve->points[i + 1] * 100;
        s32 m0 = compute_tangent(curve, n, i);
        s32 m1 = compute_tangent(curve, n, i + 1);
        s32 dx = x1 - x0;
        s32 t = ((xval - x0) * SPLINE_ONE) / dx;
        s32 t2 = (t * t) / SPLINE_ONE;
        s32 t3 = (t2 * t) / SPLINE_ONE;
        s32 h00 = 2 * t3 - 3 * t2 + SPLINE_ONE;
        s32 h10 = t3 - 2 * t2 + t;
        s32 h01 = 3 * t2 - 2 * t3;
        s32 h11 = t3 - t2;
        s32 sum = y0 * h00 + ((m0 * h10) / SPLINE_ONE) * dx + y1 * h01 + ((m1 * h11) / SPLINE_ONE) * dx;
        return sum / SPLINE_ONE;
    }
    return 0;
}
