// The display theme: the label styles, widget colours, metrics and flags read
// from media/config.ini into the one `Display` record at start-up.
#pragma once

#include "common.h"

// Lays out the one theme record and the numbers that pick parts of it. The reader stores most
// values by byte offset into display_settings, so field types here and key kinds there must change
// together. Label styles sit in an array indexed by LabelStyle, and the macros ending in _FONT
// name its elements. CONFIG_ReadDisplay must run before the record is used, since it starts out
// all zero.
enum LabelType {
    LABEL_NO_BOX = 0,
    LABEL_CENTER = 1,
    LABEL_FILL = 2,
    // Has no name in the theme file, so a theme cannot choose it; the same holds for
    // LABEL_BRACKET.
    LABEL_TRANSPARENT = 3,
    LABEL_LEFT = 4,
    LABEL_RIGHT = 5,
    LABEL_BOX = 6,
    LABEL_UNDERLINE = 7,
    LABEL_SQUAREBOX = 8,
    LABEL_BRACKET = 9,
    // Must stay the highest value: the size of the box name table is checked against it.
    LABEL_INVERTED = 10,
};

enum LabelAlign {
    ALIGN_CENTER = 1,
    ALIGN_LEFT = 2,
    ALIGN_RIGHT = 4,
};

struct LabelDesc {
    u8 font;
    enum LabelType style;
    u8 align;  // a LabelAlign, 0 while not set
    u16 font_color;
    // Filled from the theme key bg_color.
    u16 fill_color;
    u16 outline_color;
};

// The named label styles, in the order of their names in the theme file.
enum LabelStyle {
    STYLE_DEFAULT,
    STYLE_MODELNAME,
    STYLE_TITLE,
    STYLE_BIGBOX,
    STYLE_SMALLBOX,
    STYLE_BATTERY,
    STYLE_BATT_ALARM,
    STYLE_TINY,
    STYLE_LIST,
    STYLE_LABEL,
    STYLE_NARROW,
    STYLE_SMALL,
    STYLE_BIGBOXNEG,
    STYLE_SMALLBOXNEG,
    STYLE_DIALOGTITLE,
    STYLE_DIALOGBODY,
    STYLE_NORMALBOX,
    STYLE_NORMALBOXNEG,
    STYLE_SECTION,
    STYLE_TEXTSEL,
    STYLE_BUTTON,
    STYLE_MENU,
    STYLE_LISTBOX,
    // Sizes both the font array and the table of style names, so it must stay last.
    NUM_LABEL_STYLES,
};

// These macros expand to the array element itself, so they can be assigned to or have their
// address taken.
#define DEFAULT_FONT (Display.font[STYLE_DEFAULT])
#define MODELNAME_FONT (Display.font[STYLE_MODELNAME])
#define TITLE_FONT (Display.font[STYLE_TITLE])
#define BIGBOX_FONT (Display.font[STYLE_BIGBOX])
#define SMALLBOX_FONT (Display.font[STYLE_SMALLBOX])
#define BATTERY_FONT (Display.font[STYLE_BATTERY])
#define BATTALARM_FONT (Display.font[STYLE_BATT_ALARM])
#define TINY_FONT (Display.font[STYLE_TINY])
#define LIST_FONT (Display.font[STYLE_LIST])
#define LABEL_FONT (Display.font[STYLE_LABEL])
#define NARROW_FONT (Display.font[STYLE_NARROW])
#define SMALL_FONT (Display.font[STYLE_SMALL])
#define BIGBOXNEG_FONT (Display.font[STYLE_BIGBOXNEG])
#define SMALLBOXNEG_FONT (Display.font[STYLE_SMALLBOXNEG])
#define DIALOGTITLE_FONT (Display.font[STYLE_DIALOGTITLE])
#define DIALOGBODY_FONT (Display.font[STYLE_DIALOGBODY])
#define NORMALBOX_FONT (Display.font[STYLE_NORMALBOX])
#define NORMALBOXNEG_FONT (Display.font[STYLE_NORMALBOXNEG])
#define SECTION_FONT (Display.font[STYLE_SECTION])
#define TEXTSEL_FONT (Display.font[STYLE_TEXTSEL])
#define BUTTON_FONT (Display.font[STYLE_BUTTON])
#define MENU_FONT (Display.font[STYLE_MENU])
#define LISTBOX_FONT (Display.font[STYLE_LISTBOX])

struct disp_keyboard {
    u16 fill_color;
    u16 fg_key1;
    u16 bg_key1;
    u16 fg_key2;
    u16 bg_key2;
    u16 fg_key3;
    u16 bg_key3;
    u8 font;
};

struct disp_listbox {
    u8 font;
    u16 bg_color;
    u16 fg_color;
    u16 bg_select;
    u16 fg_select;
    u16 bg_bar;
    u16 fg_bar;
};

struct disp_scrollbar {
    u16 bg_color;
    u16 fg_color;
};

struct disp_metrics {
    u8 header_height;
    u8 header_widget_height;
    u8 line_height;
    u8 line_space;
};

// Used for both bargraph and trim, each with its own copy. The theme key fg_color fills the three
// fg fields together.
struct disp_bargraph {
    u16 bg_color;
    u16 fg_color_pos;
    u16 fg_color_neg;
    u16 fg_color_zero;
    u16 outline_color;
};

struct disp_xygraph {
    u16 bg_color;
    u16 fg_color;
    u16 grid_color;
    u16 axis_color;
    u16 point_color;
    u16 outline_color;
};

// Single bits combined in the u8 flags field; 128 is the highest that fits.
enum DispFlags {
    BAR_TRANSPARENT = 1,
    TRIM_TRANSPARENT = 2,
    SHOW_TIME = 64,
    SHOW_BAT_ICON = 128,
};

// Must stay a plain structure, because the key tables apply offsetof to it and its nested records.
struct display_settings {
    struct LabelDesc font[NUM_LABEL_STYLES];
    struct disp_keyboard keyboard;
    struct disp_listbox listbox;
    struct disp_scrollbar scrollbar;
    struct disp_metrics metrics;
    struct disp_bargraph bargraph;
    struct disp_xygraph xygraph;
    struct disp_bargraph trim;
    u16 select_color;
    u8 select_width;
    u8 flags;
};

extern struct display_settings Display;

// Font used for the default style when the theme file cannot be read.
#define DISPLAY_FALLBACK_FONT "normal"

// Clears Display first, so a repeated call discards any changes made since the last one.
void CONFIG_ReadDisplay();
