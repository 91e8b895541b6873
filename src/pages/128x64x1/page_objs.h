// The memory the pages share: one store of GUI object records (a dialog plus
// one record per page kind, overlapping because one page lives at a time) and
// one union of per-page state records. Owned by the page framework.
#pragma once

#include "gui/gui.h"
#include "model.h"
#include "telemetry.h"
#include "timer.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/standard/standard.h"

// Per-row object arrays of list pages hold one entry per visible row.
#define NUM_ROW_OBJS 7
// The toggle icon page shows four rows of eight icons.
#define TGLICO_COLS 8
#define NUM_TGLICO_OBJS 32
#define NUM_LAYOUT_STYLES 5
// A language's name as its list row shows it.
#define LANG_NAME_LEN 32

// ---- GUI object records -------------------------------------------------------
struct mainpage_obj {
    guiLabel_t name;
    union {
        guiLabel_t box;
        guiImage_t img;
        guiBarGraph_t bar;
    } elem[NUM_LAYOUT_ELEMS];
};

struct menu_obj {
    guiLabel_t idx[NUM_ROW_OBJS];
    guiLabel_t name[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct mainconfig_obj {
    union {
        guiLabel_t label;
        guiButton_t button;
        guiTextSelect_t textsel;
    } col1[NUM_ROW_OBJS];
    union {
        guiTextSelect_t textsel;
        guiButton_t button;
    } value[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct mainlayout_obj {
    LabelDesc desc[NUM_LAYOUT_STYLES];
    guiRect_t editelem;
    guiLabel_t xlbl;
    guiLabel_t x;
    guiLabel_t ylbl;
    guiLabel_t y;
    guiLabel_t elem[NUM_LAYOUT_ELEMS];
};

struct toggleselect_obj {
    guiButton_t revert;
    guiLabel_t togglelabel[NUM_TOGGLE_ICONS];
    guiRect_t separator;
    guiImage_t toggleicon[NUM_TOGGLE_ICONS];
    guiImage_t symbolicon[NUM_TGLICO_OBJS];
    guiScrollable_t scrollable;
};

struct datalog_obj {
    guiLabel_t remaining;
    guiLabel_t label[NUM_ROW_OBJS];
    union {
        guiButton_t button;
        guiTextSelect_t textsel;
    } col2[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct splash_obj {
    guiLabel_t version;
    guiImage_t splash_image;
};

struct timer_obj {
    guiLabel_t name;
    guiTextSelect_t type;
    guiLabel_t switchlbl;
    guiTextSelect_t src;
    guiLabel_t startlbl;
    guiTextSelect_t start;
    guiLabel_t resetlbl;
    guiTextSelect_t resetsrc;
    guiLabel_t resetpermlbl;
    guiButton_t resetperm;
    guiButton_t setperm;
    guiScrollable_t scrollable;
};

struct settimer_obj {
    guiLabel_t oldtime;
    guiTextSelect_t hms;
    guiTextSelect_t value;
    guiLabel_t addtime;
    guiTextSelect_t addset;
    guiLabel_t newvalue;
};

struct trim_obj {
    guiLabel_t inputlbl;
    guiLabel_t steplbl;
    guiLabel_t trimposlbl;
    guiButton_t src[NUM_ROW_OBJS];
    guiTextSelect_t item[NUM_ROW_OBJS];
    guiLabel_t name[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct trim2_obj {
    guiLabel_t header;
    guiButton_t save;
    guiLabel_t label[NUM_ROW_OBJS];
    guiTextSelect_t value[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct about_obj {
    guiLabel_t label[3];
};

struct usb_obj {
    guiLabel_t label;
};

struct debuglog_obj {
    guiLabel_t line[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

// The channel monitor shows two values a row.
#define CHANTEST_COLS 2
#define NUM_CHANTEST_OBJS (NUM_ROW_OBJS * CHANTEST_COLS)
struct chantest_obj {
    guiLabel_t page;
    guiLabel_t name[NUM_CHANTEST_OBJS];
    guiLabel_t value[NUM_CHANTEST_OBJS];
    guiBarGraph_t bar[NUM_CHANTEST_OBJS];
    guiScrollable_t scrollable;
};

// The telemetry monitor: one label per heading and per entry of the rows shown.
#define NUM_TELEM_HEADER_OBJS 4
#define NUM_TELEM_ROW_OBJS 32
struct telemtest_obj {
    guiLabel_t msg;
    guiLabel_t header[NUM_TELEM_HEADER_OBJS];
    guiLabel_t box[NUM_TELEM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct telemcfg_obj {
    guiLabel_t msg;
    guiLabel_t idx[NUM_ROW_OBJS];
    guiTextSelect_t name[NUM_ROW_OBJS];
    guiTextSelect_t gtlt[NUM_ROW_OBJS];
    guiTextSelect_t value[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct range_obj {
    guiLabel_t label;
};

struct voiceconfig_obj {
    guiLabel_t msg;
    guiLabel_t name[NUM_ROW_OBJS];
    guiTextSelect_t clip[NUM_ROW_OBJS];
    guiLabel_t cliplabel[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct txconfig_obj {
    guiLabel_t title[NUM_ROW_OBJS];
    guiLabel_t label[NUM_ROW_OBJS];
    union {
        guiButton_t button;
        guiTextSelect_t textsel;
    } value[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct language_obj {
    guiLabel_t name[NUM_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct calibrate_obj {
    guiLabel_t message;
};

struct gui_objs {
    guiDialog_t dialog;
    union {
        struct mainpage_obj mainpage;
        struct menu_obj menu;
        struct mainconfig_obj mainconfig;
        struct mainlayout_obj mainlayout;
        struct toggleselect_obj toggleselect;
        struct splash_obj splash;
        struct datalog_obj datalog;
        struct about_obj about;
        struct usb_obj usb;
        struct debuglog_obj debuglog;
        struct chantest_obj chantest;
        struct telemtest_obj telemtest;
        struct telemcfg_obj telemcfg;
        struct range_obj range;
        struct voiceconfig_obj voiceconfig;
        struct advmixer_obj advmixer;
        struct advmixcfg_obj advmixcfg;
        struct advlimit_obj advlimit;
        struct advcurve_obj advcurve;
        struct reorder_obj reorder;
        struct modelpage_obj modelpage;
        struct modelload_obj modelload;
        struct modelcfg_obj modelcfg;
        struct timer_obj timer;
        struct settimer_obj settimer;
        struct trim_obj trim;
        struct trim2_obj trim2;
        struct stdchan_obj stdchan;
        struct stdtravel_obj stdtravel;
        struct stddrexp_obj stddrexp;
        struct stdcurve_obj stdcurve;
        struct stdthold_obj stdthold;
        struct stdgyro_obj stdgyro;
        struct stdswash_obj stdswash;
        struct stdswitch_obj stdswitch;
        struct txconfig_obj txconfig;
        struct language_obj language;
        struct calibrate_obj calibrate;
    } u;
};
extern struct gui_objs gui_objs;

// ---- Page state records ---------------------------------------------------------
struct main_page {
    s16 battery;                  // last displayed voltage in mV
    s32 elem[NUM_LAYOUT_ELEMS];   // last value drawn per element
};

struct layout_page {
    u8 newelem;                   // element type chosen in the "Add" row
    u16 selected_x, selected_y, selected_w, selected_h;
    int selected_for_move;        // element in move mode, -1 for none
};

struct toggle_select_page {
    u8 tglicons[NUM_TOGGLE_ICONS];   // the icons as they were on entry, for Revert
    u8 tglidx;                       // the element being edited
};

struct datalog_page {
    u8 seltype;         // the "Select" row: 0 "None", 1 "All"
    u16 next_update;    // seconds: the byte count is looked at again then
    s32 remaining;      // the byte count last shown
};

struct usb_page {
    buttonAction_t action;        // the page's own ENTER registration
};

struct menu_page {
    u8 menu_id;                   // 0x10, 0x20 or 0x30
};

struct timer_page {
    char timer[TIMER_STRING_LEN];   // the start value's text
};

struct trim_page {
    u8 modifying_trim;   // 1 while the editor holds a working copy
    u8 index;            // the trim being edited
    struct Trim trim;    // the working copy that "Save" writes back
};

// The channel monitor's kinds of values.
enum monitor_type {
    MONITOR_MIXEROUTPUT = 0,
    MONITOR_RAWINPUT,
    MONITOR_BUTTONTEST,   // not shown on this display
};
// Raw input mode shows up to eight PPM inputs before the thirty inputs.
#define NUM_CHANTEST_BARS (MAX_PPM_IN_CHANNELS + NUM_TX_INPUTS)

struct chantest_page {
    enum monitor_type type;
    u8 num_bars;                       // values shown
    u8 src[NUM_CHANTEST_BARS];         // the source number of each value
    s16 pctvalue[NUM_CHANTEST_BARS];   // the value last shown, in percent
};

struct telemtest_page {
    struct Telemetry telem;   // the store as last shown
    struct LabelDesc font;    // values as received
    struct LabelDesc font_neg;   // values in alarm (blinking) or not received
};

struct range_page {
    int testing;              // 1 while the power is lowered
    enum TxPower old_power;   // the model's power before the test
};

struct tx_configure_page {
    struct StickCalibration calibration[INP_HAS_CALIBRATION];   // as it was before the run
    buttonAction_t action;   // the calibration's own button handler
};

struct language_page {
    char name[NUM_ROW_OBJS][LANG_NAME_LEN];   // the shown rows' language names
};

struct pagemem {
    union {
        struct main_page main_page;
        struct layout_page layout_page;
        struct toggle_select_page toggle_select_page;
        struct menu_page menu_page;
        struct datalog_page datalog_page;
        struct usb_page usb_page;
        struct mixer_page mixer_page;
        struct model_page model_page;
        struct timer_page timer_page;
        struct trim_page trim_page;
        struct chantest_page chantest_page;
        struct telemtest_page telemtest_page;
        struct range_page range_page;
        struct tx_configure_page tx_configure_page;
        struct language_page language_page;
    } u;
};
extern struct pagemem pagemem;
