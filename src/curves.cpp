// Curves: evaluation of every curve type in exact integer arithmetic (shared by
// the mixer cycle and the pages that draw curves) and the curve type names.
// Pure functions; no state.
#include "curves.h"

#include <cstring>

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
    {_tr_noop("1-to-1"), 1, 0},   {_tr_noop("Fixed"), 1, 0},    {_tr_noop("Min/Max"), 1, 1},  {_tr_noop("Zero/Max"), 1, 1},
    {"> 0", 0, 1},      {"< 0", 0, 1},      {_tr_noop("ABSVAL"), 1, 1},   {_tr_noop("EXPO %d"), 1, 2},
    {_tr_noop("Deadband"), 1, 2}, {_tr_noop("3 Point"), 1, 3},  {_tr_noop("5 Point"), 1, 5},  {_tr_noop("7 Point"), 1, 7},
    {_tr_noop("9 Point"), 1, 9},  {_tr_noop("11 Point"), 1, 11}, {_tr_noop("13 Point"), 1, 13},
};
static_assert(2 * CURVE_13POINT - 15 == MAX_POINTS, "13 points fit the curve record");

// Every type's function (CurveFn) takes the cache of the mixer line, which
// only the smoothed forms use (none: the tangents are computed on the spot).

static s32 clamp(s32 v, s32 lo, s32 hi);
static s32 ramp_up(s32 xval, s32 p);
static s32 ramp_down(s32 xval, s32 p);
static s32 expo(s32 xval, const struct Curve* curve);
static s32 deadband(s32 xval, const struct Curve* curve);

// ---- One function per curve type ----------------------------------------------
// Every type but "1-to-1" works on the input clamped to ±100 %. The
// multi-point forms are made for each number of points, so that their step,
// segment edges and tangent divisor are constants.

static s32 eval_none(s32 xval, const struct Curve*, struct CurveCache*)
{
    return xval;
}

static s32 eval_fixed(s32, const struct Curve*, struct CurveCache*)
{
    return CURVE_SCALE;
}

static s32 eval_min_max(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    return clamp(xval, -CURVE_SCALE, CURVE_SCALE) < curve->points[0] * 100 ? -CURVE_SCALE : CURVE_SCALE;
}

static s32 eval_zero_max(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    return clamp(xval, -CURVE_SCALE, CURVE_SCALE) < curve->points[0] * 100 ? 0 : CURVE_SCALE;
}

static s32 eval_gt_zero(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    s32 p = curve->points[0] * 100;
    return xval < p ? 0 : ramp_up(xval, p);
}

static s32 eval_lt_zero(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    s32 p = curve->points[0] * 100;
    return xval > p ? 0 : -ramp_down(xval, p);
}

static s32 eval_absval(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    s32 p = curve->points[0] * 100;
    return xval < p ? ramp_down(xval, p) : ramp_up(xval, p);
}

static s32 eval_expo(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    return expo(clamp(xval, -CURVE_SCALE, CURVE_SCALE), curve);
}

static s32 eval_deadband(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    return deadband(clamp(xval, -CURVE_SCALE, CURVE_SCALE), curve);
}

// Edges of the linear form: segment i runs from edge i to edge i + 1, each
// rounded toward zero to a whole percent.
template <unsigned N>
struct LinearEdges {
    s32 at[N];
    constexpr LinearEdges() : at()
    {
        const s32 step = 2 * CURVE_SCALE / (s32)(N - 1);
        for (unsigned i = 0; i < N; i++)
            at[i] = ((s32)i * step - CURVE_SCALE) / 100 * 100;
    }
};

// Linear interpolation between the points: the first segment whose edges
// hold xval gives a whole percent; above the last edge the last point.
template <unsigned N>
static s32 eval_linear(s32 xval, const struct Curve* curve, struct CurveCache*)
{
    static constexpr LinearEdges<N> edges;
    constexpr s32 step = 2 * CURVE_SCALE / (s32)(N - 1);
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    if (xval > edges.at[N - 1])
        return curve->points[N - 1] * 100;
    // The edges lie within a percent of the multiples of step, so the
    // quotient is the segment or its neighbour.
    unsigned i = (unsigned)(xval + CURVE_SCALE) / (unsigned)step;
    if (i > N - 2)
        i = N - 2;
    while (i > 0 && xval <= edges.at[i])
        i--;
    while (xval > edges.at[i + 1])
        i++;
    s32 pos1 = edges.at[i];
    s32 pos2 = edges.at[i + 1];
    const s8* pt = curve->points;
    s32 q = pt[i] + (pt[i + 1] - pt[i]) * (xval - pos1) / (pos2 - pos1);
    return q * 100;
}

// The tangent at point j, in percent per percent scaled by SPLINE_ONE: the
// mean of the adjoining secants, flat at a local extremum or plateau, and at
// most three times either secant.
template <unsigned N>
static s32 tangent(const s8* pt, unsigned j)
{
    constexpr s32 dxp = 200 / (s32)(N - 1);
    if (j == 0)
        return ((pt[1] - pt[0]) * SPLINE_ONE) / dxp;
    if (j == N - 1)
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

// The smoothed form: a cubic Hermite spline through the points with the
// tangents above, on segments of equal width (the last one ends at +100 %).
// The segment is the first that holds xval: one that starts at xval is the
// one before it, except at -100 %.
template <unsigned N>
static unsigned spline_segment(s32 xval)
{
    constexpr s32 step = 2 * CURVE_SCALE / (s32)(N - 1);
    unsigned i = (unsigned)(xval + CURVE_SCALE) / (unsigned)step;
    if (i > 0 && (s32)i * step - CURVE_SCALE == xval)
        i--;
    return i > N - 2 ? N - 2 : i;
}

template <unsigned N>
static inline __attribute__((always_inline)) s32 spline_value(s32 xval, unsigned i, const s8* pt, s32 m0, s32 m1)
{
    constexpr s32 step = 2 * CURVE_SCALE / (s32)(N - 1);
    s32 x0 = (s32)i * step - CURVE_SCALE;
    s32 x1 = i == N - 2 ? CURVE_SCALE : x0 + step;
    s32 y0 = pt[i] * 100;
    s32 y1 = pt[i + 1] * 100;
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

// Without a cache, or with one that holds another curve: the tangents of
// the curve, into the cache when there is one.
template <unsigned N>
static __attribute__((noinline)) s32 eval_spline_new(s32 xval, const struct Curve* curve, struct CurveCache* cache)
{
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    unsigned i = spline_segment<N>(xval);
    const s8* pt = curve->points;
    if (!cache)
        return spline_value<N>(xval, i, pt, tangent<N>(pt, i), tangent<N>(pt, i + 1));
    cache->curve.type = curve->type;
    memcpy(cache->curve.points, pt, MAX_POINTS);
    for (unsigned j = 0; j < N; j++)
        cache->tangent[j] = tangent<N>(pt, j);
    return spline_value<N>(xval, i, pt, cache->tangent[i], cache->tangent[i + 1]);
}

// The tangents come from the cache, computed again only when the curve is not
// the one they were computed for.
template <unsigned N>
static s32 eval_spline(s32 xval, const struct Curve* curve, struct CurveCache* cache)
{
    const s8* pt = curve->points;
    if (!cache || cache->curve.type != curve->type || memcmp(cache->curve.points, pt, MAX_POINTS) != 0)
        return eval_spline_new<N>(xval, curve, cache);
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    unsigned i = spline_segment<N>(xval);
    return spline_value<N>(xval, i, pt, cache->tangent[i], cache->tangent[i + 1]);
}

// A prepared cache holds the tangents of the curve it is handed with.
template <unsigned N>
static s32 eval_spline_prepared(s32 xval, const struct Curve* curve, struct CurveCache* cache)
{
    xval = clamp(xval, -CURVE_SCALE, CURVE_SCALE);
    unsigned i = spline_segment<N>(xval);
    return spline_value<N>(xval, i, curve->points, cache->tangent[i], cache->tangent[i + 1]);
}

static s32 eval_clamped(s32 xval, const struct Curve*, struct CurveCache*)
{
    return clamp(xval, -CURVE_SCALE, CURVE_SCALE);
}

// The function of every type byte: bits 0-6 the type, bit 7 smoothing (which
// only the multi-point types use). Types beyond the list (only from a
// hand-edited file) give the clamped input.
// The prepared table differs only in the smoothed forms, which take the
// tangents without comparing.
struct CurveTable {
    CurveFn fn[256];
    constexpr CurveTable(bool prepared) : fn()
    {
        const CurveFn plain[CURVE_MAX] = {
            eval_none, eval_fixed, eval_min_max, eval_zero_max, eval_gt_zero,
            eval_lt_zero, eval_absval, eval_expo, eval_deadband, eval_linear<3>,
            eval_linear<5>, eval_linear<7>, eval_linear<9>, eval_linear<11>, eval_linear<13>,
        };
        const CurveFn smooth[CURVE_MAX] = {
            eval_none, eval_fixed, eval_min_max, eval_zero_max, eval_gt_zero,
            eval_lt_zero, eval_absval, eval_expo, eval_deadband, eval_spline<3>,
            eval_spline<5>, eval_spline<7>, eval_spline<9>, eval_spline<11>, eval_spline<13>,
        };
        const CurveFn kept[CURVE_MAX] = {
            eval_none, eval_fixed, eval_min_max, eval_zero_max, eval_gt_zero,
            eval_lt_zero, eval_absval, eval_expo, eval_deadband, eval_spline_prepared<3>,
            eval_spline_prepared<5>, eval_spline_prepared<7>, eval_spline_prepared<9>,
            eval_spline_prepared<11>, eval_spline_prepared<13>,
        };
        for (unsigned t = 0; t < 256; t++) {
            unsigned type = t & 0x7f;
            fn[t] = type >= CURVE_MAX ? eval_clamped : (t & CURVE_SMOOTHING ? prepared ? kept : smooth : plain)[type];
        }
    }
};
static constexpr CurveTable curve_table(false);
static constexpr CurveTable prepared_table(true);

s32 CURVE_Evaluate(s32 xval, const struct Curve* curve)
{
    return curve_table.fn[curve->type & 0xff](xval, curve, nullptr);
}

s32 CURVE_EvaluateCached(s32 xval, const struct Curve* curve, struct CurveCache* cache)
{
    return curve_table.fn[curve->type & 0xff](xval, curve, cache);
}

void CURVE_Prepare(const struct Curve* curve, struct CurveCache* cache)
{
    // An evaluation through the comparing form leaves the tangents in the cache.
    memset(cache, 0, sizeof(*cache));
    CURVE_EvaluateCached(0, curve, cache);
    cache->fn = prepared_table.fn[curve->type & 0xff];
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
