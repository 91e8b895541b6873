// Reads the display theme media/config.ini into `Display`: one label style per
// named section, the widget colour sections, metrics and flags. Owns `Display`.
#include "config/display.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "config/ini.h"
#include "misc.h"
#include "screen/lcd.h"

// Turns the theme file into fields of Display: CONFIG_IniParse is given display_handler, which
// receives a section, a key and a value. Label sections go to handle_label, which tests its key
// names in code. Other sections are looked up in sections[], and handle_key applies their keys
// from a table giving a value kind and a byte offset. Defaults are stored before parsing, so the
// file only overrides them. Section and key names match without regard to case.
#define DISPLAY_FILE "media/config.ini"
// Stays in force when a readable theme gives the default style no font.
#define DEFAULT_FONT_ID 7

// Which part of `Display` a section fills.
enum SectionKind {
    SECTION_GENERAL,
    SECTION_SELECT,
    SECTION_KEYBOARD,
    SECTION_LISTBOX,
    SECTION_SCROLLBAR,
    SECTION_XYGRAPH,
    SECTION_BARGRAPH,
    SECTION_TRIM,
};

// The kind also fixes how many bytes are written, two for a colour and one for a font or number,
// so it must agree with the type of the field at the offset.
enum KeyKind {
    KEY_COLOR,   // hexadecimal RGB into a u16 RGB565
    KEY_FONT,    // font name into a u8 font id
    KEY_NUMBER,  // decimal into a u8
    KEY_FLAG,    // non-zero sets `flag` in Display.flags
    KEY_IGNORED, // accepted without effect
    KEY_FG_ALL,  // one colour for the positive, negative and zero bars
};

// The offset matters only for kinds that store into a field, and flag only for KEY_FLAG.
struct ThemeKey {
    const char* name;
    enum KeyKind kind;
    size_t offset;  // within `Display`
    u8 flag;
};

struct ThemeSection {
    const char* name;
    u8 exact;  // 1: the whole section name must match; 0: a prefix does
    // Ends with an entry whose name is null; handle_key stops there.
    const struct ThemeKey* keys;
};

#define AT(field) offsetof(struct display_settings, field)

// Indexed by LabelStyle, so the order must follow that enum. A missing name would leave a null
// pointer, which strcasecmp cannot take.
static const char* const label_names[NUM_LABEL_STYLES] = {
    "default", "modelname", "title", "bigbox", "smallbox", "battery", "batt_alarm", "tiny",
    "list", "label", "narrow", "small", "bigboxneg", "smallboxneg", "dialogtitle", "dialogbody",
    "normalbox", "normalboxneg", "section", "textsel", "button", "menu", "listbox",
};

// Box style names by LabelType value; the unnamed ones cannot be chosen.
static const char* const box_type_names[] = {
    "none", "center", "fill", nullptr, "left", "right", "outline", "underline", "squarebox", nullptr, "inverted",
};
static_assert(NUM_ELEMS(box_type_names) == LABEL_INVERTED + 1, "one name slot per label type");

// Paired by index with align_values; box_type values are compared with these names too.
static const char* const align_names[] = {"center", "left", "right"};
static const u8 align_values[] = {ALIGN_CENTER, ALIGN_LEFT, ALIGN_RIGHT};
static_assert(NUM_ELEMS(align_names) == NUM_ELEMS(align_values), "one value per alignment name");

static const struct ThemeKey general_keys[] = {
    {"bat_icon", KEY_FLAG, 0, SHOW_BAT_ICON},
    {"header_time", KEY_IGNORED, 0, 0},
    {"header_height", KEY_NUMBER, AT(metrics.header_height), 0},
    {"header_widget_height", KEY_NUMBER, AT(metrics.header_widget_height), 0},
    {"line_height", KEY_NUMBER, AT(metrics.line_height), 0},
    {"line_space", KEY_NUMBER, AT(metrics.line_space), 0},
    {nullptr, KEY_IGNORED, 0, 0},
};
static const struct ThemeKey select_keys[] = {
    {"width", KEY_NUMBER, AT(select_width), 0},
    {"color", KEY_COLOR, AT(select_color), 0},
    {nullptr, KEY_IGNORED, 0, 0},
};
static const struct ThemeKey keyboard_keys[] = {
    {"font", KEY_FONT, AT(keyboard.font), 0},
    {"bg_color", KEY_COLOR, AT(keyboard.fill_color), 0},
    {"fg_key1", KEY_COLOR, AT(keyboard.fg_key1), 0},
    {"bg_key1", KEY_COLOR, AT(keyboard.bg_key1), 0},
    {"fg_key2", KEY_COLOR, AT(keyboard.fg_key2), 0},
    {"bg_key2", KEY_COLOR, AT(keyboard.bg_key2), 0},
    {"fg_key3", KEY_COLOR, AT(keyboard.fg_key3), 0},
    {"bg_key3", KEY_COLOR, AT(keyboard.bg_key3), 0},
    {nullptr, KEY_IGNORED, 0, 0},
};
static const struct ThemeKey listbox_keys[] = {
    {"font", KEY_FONT, AT(listbox.font), 0},
    {"bg_color", KEY_COLOR, AT(listbox.bg_color), 0},
    {"fg_color", KEY_COLOR, AT(listbox.fg_color), 0},
    {"bg_select", KEY_COLOR, AT(listbox.bg_select), 0},
    {"fg_select", KEY_COLOR, AT(listbox.fg_select), 0},
    {nullptr, KEY_IGNORED, 0, 0},
};
static const struct ThemeKey scrollbar_keys[] = {
    {"bg_color", KEY_COLOR, AT(scrollbar.bg_color), 0},
    {"fg_color", KEY_COLOR, AT(scrollbar.fg_color), 0},
    {nullptr, KEY_IGNORED, 0, 0},
};
static const struct ThemeKey xygraph_keys[] = {
    {"bg_color", KEY_COLOR, AT(xygraph.bg_color), 0},
    {"fg_color", KEY_COLOR, AT(xygraph.fg_color), 0},
    {"axis_color", KEY_COLOR, AT(xygraph.axis_color), 0},
    {"grid_color", KEY_COLOR, AT(xygraph.grid_color), 0},
    {"point_color", KEY_COLOR, AT(xygraph.point_color), 0},
    {"outline_color", KEY_COLOR, AT(xygraph.outline_color), 0},
    {nullptr, KEY_IGNORED, 0, 0},
};
// The fg_color entry points at the whole record because it sets three colours at once. Keys apply
// in file order, so fg_color written after fg_color_pos replaces it.
#define BAR_KEYS(rec, flagbit)                                        \
    {                                                                 \
        {"transparent", KEY_FLAG, 0, flagbit},                        \
        {"fg_color", KEY_FG_ALL, AT(rec), 0},                         \
        {"bg_color", KEY_COLOR, AT(rec.bg_color), 0},                 \
        {"fg_color_pos", KEY_COLOR, AT(rec.fg_color_pos), 0},         \
        {"fg_color_neg", KEY_COLOR, AT(rec.fg_color_neg), 0},         \
        {"fg_color_zero", KEY_COLOR, AT(rec.fg_color_zero), 0},       \
        {"outline_color", KEY_COLOR, AT(rec.outline_color), 0},       \
        {nullptr, KEY_IGNORED, 0, 0},                                 \
    }
static const struct ThemeKey bargraph_keys[] = BAR_KEYS(bargraph, BAR_TRANSPARENT);
static const struct ThemeKey trim_keys[] = BAR_KEYS(trim, TRIM_TRANSPARENT);

// Searched in order, and the first match decides. Under prefix matching a section named "listbox2"
// still fills the one listbox record.
static const struct ThemeSection sections[] = {
    {"general", 0, general_keys},
    {"select", 0, select_keys},
    {"keyboard", 0, keyboard_keys},
    {"listbox", 0, listbox_keys},
    {"scrollbar", 0, scrollbar_keys},
    {"xygraph", 1, xygraph_keys},
    {"bargraph", 1, bargraph_keys},
    {"trim", 1, trim_keys},
};

struct display_settings Display;

static int display_handler(void* user, const char* section, const char* name, const char* value);
static int handle_label(struct LabelDesc* desc, const char* name, const char* value);
static int handle_key(const struct ThemeKey* keys, const char* name, const char* value);
static u16 get_color(const char* value);

void CONFIG_ReadDisplay()
{
    // Keys absent from the file thus read as 0, which for align means not set.
    memset(&Display, 0, sizeof(Display));
    Display.font[STYLE_DEFAULT].font = DEFAULT_FONT_ID;
    // White in RGB565.
    Display.font[STYLE_DEFAULT].font_color = 0xffff;
    if (CONFIG_IniParse(DISPLAY_FILE, display_handler, nullptr) < 0) {
        // Without a theme no font names are known and font 7 cannot open:
        // keep the screen readable with the shipped fallback font.
        Display.font[STYLE_DEFAULT].font = FONT_GetFromString(DISPLAY_FALLBACK_FONT);
    }
}

// An unknown key in a table section is reported but still returns 1; only an unknown label style
// returns 0.
static int display_handler(void*, const char* section, const char* name, const char* value)
{
    // The style name starts after "font" and one separator, whatever character that is:
    // "font-title" compares "title" and selects index 2, STYLE_TITLE. A bare "font" is too short
    // and falls through to the table.
    if (strncasecmp(section, "font", 4) == 0 && strlen(section) > 5) {
        for (int i = 0; i < NUM_LABEL_STYLES; i++) {
            if (strcasecmp(section + 5, label_names[i]) == 0)
                return handle_label(&Display.font[i], name, value);
        }
        tfp_printf("Couldn't parse font: %s\n", section);
        return 0;
    }
    for (const struct ThemeSection& s : sections) {
        int match = s.exact ? strcasecmp(section, s.name) == 0 : strncasecmp(section, s.name, strlen(s.name)) == 0;
        if (match && handle_key(s.keys, name, value))
            return 1;
        // A known section with an unknown key ends the search and is reported below.
        if (match)
            break;
    }
    tfp_printf("Could not handle [%s] %s=%s\n", section, name, value);
    return 1;
}

// Unknown keys are ignored here without a message, unlike in the table sections.
static int handle_label(struct LabelDesc* desc, const char* name, const char* value)
{
    if (strcasecmp(name, "font") == 0) {
        desc->font = FONT_GetFromString(value);
    } else if (strcasecmp(name, "font_color") == 0) {
        desc->font_color = get_color(value);
    } else if (strcasecmp(name, "bg_color") == 0) {
        desc->fill_color = get_color(value);
    } else if (strcasecmp(name, "outline_color") == 0) {
        desc->outline_color = get_color(value);
    } else if (strcasecmp(name, "box_type") == 0) {
        for (unsigned i = 0; i < NUM_ELEMS(box_type_names); i++) {
            // Unnamed slots must be skipped, as strcasecmp needs a string. An unknown name leaves
            // the style unchanged; "outline" is found at index 6, LABEL_BOX.
            if (box_type_names[i] && strcasecmp(value, box_type_names[i]) == 0) {
                desc->style = (enum LabelType)i;
                break;
            }
        }
        // A box named after a side also aligns the text there, unless an
        // alignment was given already.
        for (unsigned i = 0; i < NUM_ELEMS(align_names) && desc->align == 0; i++) {
            // "right" stores ALIGN_RIGHT, 4, and the loop then ends because align is no longer 0.
            if (strcasecmp(value, align_names[i]) == 0)
                desc->align = align_values[i];
        }
    } else if (strcasecmp(name, "align") == 0) {
        // Does not test for an earlier value, so an explicit align wins in either order:
        // box_type=left then align=center ends at ALIGN_CENTER, and so does the reverse.
        for (unsigned i = 0; i < NUM_ELEMS(align_names); i++) {
            if (strcasecmp(value, align_names[i]) == 0)
                desc->align = align_values[i];
        }
    }
    return 1;
}

// Applies one key of a colour section; 0 if the section has no such key.
static int handle_key(const struct ThemeKey* keys, const char* name, const char* value)
{
    // A byte pointer, since the offsets in the key tables count bytes.
    u8* base = (u8*)&Display;
    for (const struct ThemeKey* k = keys; k->name; k++) {
        if (strcasecmp(name, k->name) != 0)
            continue;
        switch (k->kind) {
        case KEY_COLOR: {
            u16 c = get_color(value);
            // Copied as bytes, which avoids writing a u16 through a cast u8 pointer.
            memcpy(base + k->offset, &c, sizeof(c));
            break;
        }
        case KEY_FONT:
            base[k->offset] = FONT_GetFromString(value);
            break;
        case KEY_NUMBER:
            // Text without leading digits gives 0, and values above 255 wrap: 300 is stored as 44.
            base[k->offset] = (u8)atoi(value);
            break;
        case KEY_FLAG:
            // Zero or plain text clears the bit, so a later line can undo an earlier one.
            if (atoi(value))
                Display.flags |= k->flag;
            else
                Display.flags &= ~k->flag;
            break;
        case KEY_FG_ALL: {
            struct disp_bargraph* bar = (struct disp_bargraph*)(base + k->offset);
            // The record's background and outline colours are left alone.
            bar->fg_color_pos = bar->fg_color_neg = bar->fg_color_zero = get_color(value);
            break;
        }
        case KEY_IGNORED:
            break;
        }
        return 1;
    }
    return 0;
}

static u16 get_color(const char* value)
{
    // The value is read as RRGGBB; text without hexadecimal digits gives 0, black.
    long v = strtol(value, nullptr, 16);
    // Keeps the top 5, 6 and 5 bits of red, green and blue: ff8000 yields 31, 32 and 0, which pack
    // to 0xfc00.
    return (((v >> 19) & 0x1f) << 11) | (((v >> 10) & 0x3f) << 5) | ((v >> 3) & 0x1f);
}
