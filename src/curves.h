// Curves: the shaping function every mixer line applies to its source value,
// with exact integer arithmetic for each type and the smoothed multi-point form.
#pragma once

#include "common.h"

enum CurveType : u32 {
    CURVE_NONE = 0,
    CURVE_FIXED,
    CURVE_MIN_MAX,
    CURVE_ZERO_MAX,
    CURVE_GT_ZERO,
    CURVE_LT_ZERO,
    CURVE_ABSVAL,
    CURVE_EXPO,
    CURVE_DEADBAND,
    CURVE_3POINT,
    CURVE_5POINT,
    CURVE_7POINT,
    CURVE_9POINT,
    CURVE_11POINT,
    CURVE_13POINT,
    CURVE_MAX,   // number of curve types
};

#define MAX_POINTS 13
// Bit 7 of the type selects the smoothed (monotone spline) multi-point form.
#define CURVE_SMOOTHING 0x80u
#define CURVE_TYPE(c) ((enum CurveType)((c)->type & 0x7f))
#define CURVE_SMOOTHED(c) (((c)->type & CURVE_SMOOTHING) != 0)
#define CURVE_SET_TYPE(c, t) ((c)->type = (enum CurveType)(((c)->type & CURVE_SMOOTHING) | ((t) & 0x7f)))
#define CURVE_SET_SMOOTHING(c, on) \
    ((c)->type = (enum CurveType)((on) ? ((c)->type | CURVE_SMOOTHING) : ((c)->type & ~CURVE_SMOOTHING)))

struct Curve {
    enum CurveType type;
    s8 points[MAX_POINTS];
};

// Buffer size for CURVE_GetName, which writes into str only for expo.
#define CURVE_NAME_LEN 12

// The tangents of a smoothed curve kept from one evaluation to the next (the
// mixer keeps one per line). They are computed again whenever the curve
// differs from the copy they were computed for, so a changed curve never
// meets old tangents; a zeroed cache holds none.
struct CurveCache;
typedef s32 (*CurveFn)(s32 xval, const struct Curve* curve, struct CurveCache* cache);
struct CurveCache {
    struct Curve curve;
    s32 tangent[MAX_POINTS];
    CurveFn fn;   // set by CURVE_Prepare only
};

s32 CURVE_Evaluate(s32 xval, const struct Curve* curve);
// The same result as CURVE_Evaluate, with the tangents taken from the cache.
s32 CURVE_EvaluateCached(s32 xval, const struct Curve* curve, struct CurveCache* cache);
// Fills the cache for `curve`: its tangents and the function of its type,
// which then evaluates it without comparing the cache with the curve. For
// callers that prepare again whenever the curve may have changed.
void CURVE_Prepare(const struct Curve* curve, struct CurveCache* cache);
static inline s32 CURVE_EvaluatePrepared(s32 xval, const struct Curve* curve, struct CurveCache* cache)
{
    return cache->fn(xval, curve, cache);
}
const char* CURVE_GetName(char* str, const struct Curve* curve);
unsigned CURVE_NumPoints(const struct Curve* curve);
