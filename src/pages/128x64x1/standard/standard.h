// The standard mixer pages: a conventional helicopter transmitter's menu of
// Reverse, D/R & Exp, Subtrim, Travel adjust, Throttle and Pitch curves,
// Throttle hold, Gyro sense, Swash, Fail-safe and Switch assignment, editing
// the model's limits, lines and swash settings in the shapes the standard
// mode keeps. Declares what the pages share and their object records.
#pragma once

#include "common.h"
#include "gui/gui.h"
#include "mixer.h"

#define NUM_STD_ROW_OBJS 7
#define NUM_CURVE_POINTS 9
#define NUM_GYRO_ROWS 3
#define NUM_SWASH_ROWS 3
#define NUM_THOLD_ROWS 2

// Flight modes of the curve pages (and the rows of the D/R page).
enum PitThroMode {
    PITTHROMODE_NORMAL = 0,
    PITTHROMODE_IDLE1,
    PITTHROMODE_IDLE2,
    PITTHROMODE_HOLD,
    PITTHROMODE_LAST,
};

enum CurvesMode {
    CURVESMODE_PITCH = 0,
    CURVESMODE_THROTTLE,
};

// A page of one value per channel (Reverse, Subtrim, Fail-safe).
struct page_defs {
    const char* title;
    guiTextSelectValueCB value;   // data: the channel index
    guiTextSelectSelectCB tgl;    // ENTER, or none
};

// ---- Shared (standard.cpp) ----------------------------------------------------
// The channel list of a page_defs page, first row selected.
void STANDARD_Init(const struct page_defs* defs);
// "Invalid model ini!" where the page's controls would be.
void STANDARD_ShowInvalid(guiLabel_t* label);
// Channel label: the input the protocol expects there, else the function the
// standard mode gives the channel (data: the channel index).
const char* STDMIX_channelname_cb(guiObject_t* obj, const void* data);
// Pointers to the model's lines into ch (with a source, in list order), at
// most count, the rest null; returns how many.
int STDMIX_GetMixers(struct Mixer** mixers, unsigned ch, int count);
// The line's value at x: its curve (x negated for an inverted source), scaled
// and offset, clamped to min_value..max_value.
s32 STDMIX_EvalMixerCb(s32 xval, const struct Mixer* mix, s32 max_value, s32 min_value);
// "Normal", "Idle Up 1", "Idle Up 2", "Thr hold" (translated).
const char* STDMIX_ModeName(int mode);
// Whether sw is a position of the same switch as ref (inversion ignored).
int STDMIX_SameSwitch(unsigned sw, unsigned ref);
// The positions of the function switch fs (1 for none).
int STDMIX_SwitchPositions(unsigned fs);

// ---- Curve points (curves_page.cpp) ----------------------------------------------
// The 9-point editor block below the top row; sel_cb toggles a middle point,
// value_cb edits a point (data: the point index).
void STANDARD_DrawCurvePoints(guiLabel_t* labels, guiTextSelect_t* selects, u8 selectable_bitmap,
                              guiTextSelectSelectCB sel_cb, guiTextSelectValueCB value_cb);
// Sets every interpolated point of the curve (hand-set points are bits
// i - 1 of bitmap) on the straight line between its anchors.
void STANDARD_InterpolatePoints(s8* points, u8 selectable_bitmap);

// ---- GUI object records --------------------------------------------------------
struct stdchan_obj {
    guiLabel_t name[NUM_STD_ROW_OBJS];
    guiTextSelect_t value[NUM_STD_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct stdtravel_obj {
    guiLabel_t downlbl;
    guiLabel_t uplbl;
    guiLabel_t name[NUM_STD_ROW_OBJS];
    guiTextSelect_t down[NUM_STD_ROW_OBJS];
    guiTextSelect_t up[NUM_STD_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct stddrexp_obj {
    guiTextSelect_t type;
    guiRect_t separator;
    guiLabel_t msg;
    guiLabel_t name[NUM_STD_ROW_OBJS];
    guiTextSelect_t rate[NUM_STD_ROW_OBJS];
    guiTextSelect_t expo[NUM_STD_ROW_OBJS];
    guiScrollable_t scrollable;
    guiXYGraph_t graph;
};

struct stdcurve_obj {
    guiLabel_t modelbl;
    guiRect_t separator;
    guiTextSelect_t mode;
    guiTextSelect_t hold;
    guiLabel_t msg;
    guiLabel_t label[NUM_CURVE_POINTS];
    guiTextSelect_t point[NUM_CURVE_POINTS];
    guiXYGraph_t graph;
};

struct stdthold_obj {
    guiLabel_t label[NUM_THOLD_ROWS];
    guiTextSelect_t value[NUM_THOLD_ROWS];
};

struct stdgyro_obj {
    guiLabel_t msg;
    guiLabel_t chanlbl;
    guiTextSelect_t chan;
    guiLabel_t label[NUM_GYRO_ROWS];
    guiTextSelect_t value[NUM_GYRO_ROWS];
};

struct stdswash_obj {
    guiTextSelect_t type;
    guiLabel_t label[NUM_SWASH_ROWS];
    guiTextSelect_t value[NUM_SWASH_ROWS];
};

struct stdswitch_obj {
    guiLabel_t name[NUM_STD_ROW_OBJS];
    guiTextSelect_t value[NUM_STD_ROW_OBJS];
    guiScrollable_t scrollable;
};
