// The widget gallery's scenes: every widget in its typical states (selected,
// unselected, disabled, long texts, negative values, a curve), built on the
// current object list. Shared by the gallery program, which takes screenshots
// of them, and by the legibility check, which looks at how they draw.
#include "gallery/scenes.h"

#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "gui/gui.h"
#include "hal.h"
#include "screen/lcd.h"

namespace {

// Storage for the widgets of one scene.
guiLabel_t labels[12];
// The storage is static because the widgets are drawn after the scene function has returned. The
// scenes share it, so the objects of one scene must be off the object list before the next is
// built.
guiButton_t buttons[4];
guiTextSelect_t selects[6];
guiBarGraph_t bars[8];
guiXYGraph_t graph;
guiRect_t rects[3];
guiImage_t images[2];
guiScrollable_t list;
guiDialog_t dialog;
guiKeyboard_t keyboard;
// The keyboard scenes edit this buffer in place; it holds 23 bytes of text and the terminator.
char kb_text[24];

// Text callback of the buttons: the string to show travels as the callback data, so no state is
// needed.
const char* text(guiObject_t*, const void* data)
{
    return (const char*)data;
}

// Goes to the labels and the image that a scene selects; the ones that are only shown get nullptr.
void no_press(guiObject_t*, s8, const void*) {}
void no_select(guiObject_t*, void*) {}

// Builds a description from a font of the display settings, replacing just the box style and the
// alignment, so font and colours follow the settings. CONFIG_ReadDisplay() has to run before a
// scene is built.
struct LabelDesc style(enum LabelType type, u8 align = 0, enum LabelStyle base = STYLE_LABEL)
{
    // A copy by value: changing Display.font itself would alter the scenes built later.
    struct LabelDesc d = Display.font[base];
    d.style = type;
    d.align = align;
    return d;
}

// Two columns of 62 pixels, at x 0 and 66, fill the width of 128; the last row ends at 53 + 11 =
// 64, the bottom edge.
void labels_scene()
{
    struct LabelDesc d;
    d = style(LABEL_NO_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[0], 0, 0, 62, 10, &d, nullptr, nullptr, "center");
    d = style(LABEL_LEFT, ALIGN_LEFT);
    GUI_CreateLabelBox(&labels[1], 66, 0, 62, 10, &d, nullptr, nullptr, "left");
    d = style(LABEL_RIGHT, ALIGN_RIGHT);
    GUI_CreateLabelBox(&labels[2], 0, 12, 62, 10, &d, nullptr, nullptr, "right");
    d = style(LABEL_INVERTED, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[3], 66, 12, 62, 10, &d, nullptr, nullptr, "inverted");
    d = style(LABEL_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[4], 0, 25, 62, 11, &d, nullptr, nullptr, "outline");
    d = style(LABEL_SQUAREBOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[5], 66, 25, 62, 11, &d, nullptr, nullptr, "squarebox");
    d = style(LABEL_BRACKET, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[6], 0, 39, 62, 11, &d, nullptr, nullptr, "bracket");
    d = style(LABEL_UNDERLINE, ALIGN_LEFT);
    GUI_CreateLabelBox(&labels[7], 66, 39, 62, 10, &d, nullptr, nullptr, "underline");
    d = style(LABEL_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[8], 0, 53, 62, 11, &d, nullptr, no_press, "selected");
    d = style(LABEL_FILL, ALIGN_CENTER);
    // style() keeps the fill colour of the settings, so the dark fill has to be set by hand.
    d.fill_color = 0;
    GUI_CreateLabelBox(&labels[9], 66, 53, 62, 11, &d, nullptr, nullptr, "fill (dark)");
    GUI_SetSelected(&labels[8].header);
}

void label_texts_scene()
{
    struct LabelDesc d;
    d = style(LABEL_LEFT, ALIGN_LEFT);
    // From here on the texts and boxes are chosen not to fit each other: too long a text on the
    // left, then the same for a centred one.
    GUI_CreateLabelBox(&labels[0], 0, 0, 60, 9, &d, nullptr, nullptr, "Text too long for the box");
    d = style(LABEL_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[1], 0, 11, 40, 11, &d, nullptr, nullptr, "Centred overflow");
    d = style(LABEL_NO_BOX, ALIGN_LEFT, STYLE_TINY);
    GUI_CreateLabelBox(&labels[2], 0, 24, 128, 7, &d, nullptr, nullptr, "tiny 4x6: 0123456789 ABC abc");
    // Uses the small font's own style and alignment, without style(). The escapes are two-byte
    // UTF-8 sequences, so letters outside ASCII are drawn too.
    GUI_CreateLabelBox(&labels[3], 0, 32, 128, 8, &Display.font[STYLE_SMALL], nullptr, nullptr,
                       "small: \xc3\x84\xc3\xa9\xc3\x9f \xce\xa9\xce\xbb \xd0\x96\xd1\x8f \xc5\x81\xc5\x91");
    d = style(LABEL_LEFT, ALIGN_LEFT);
    // Height 0 with two lines of text, and below it width 0: the boxes that do not give their own
    // size.
    GUI_CreateLabelBox(&labels[4], 0, 41, 64, 0, &d, nullptr, nullptr, "Two\nlines");
    d = style(LABEL_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[5], 70, 42, 0, 11, &d, nullptr, nullptr, "no width");
    d = style(LABEL_NO_BOX, ALIGN_CENTER);
    GUI_CreateLabelBox(&labels[6], 64, 54, 64, 10, &d, nullptr, no_press, "selected");
    GUI_SetSelected(&labels[6].header);
}

void buttons_scene()
{
    GUI_CreateButton(&buttons[0], 2, 2, BUTTON_ZENTOR, text, nullptr, "Ok");
    GUI_CreateButton(&buttons[1], 45, 2, BUTTON_ZENTOR, text, nullptr, "Cancel");
    GUI_CreateButton(&buttons[2], 88, 2, BUTTON_ZENTOR, text, nullptr, "Off");
    // The disabled button is not the selected one, so the two states can be told apart in one
    // picture.
    GUI_ButtonEnable(&buttons[2].header, 0);
    GUI_CreateButtonPlateText(&buttons[3], 10, 24, 108, 13, &Display.font[STYLE_BUTTON], text, nullptr,
                              "Plate button, wide");
    struct LabelDesc d = style(LABEL_LEFT, ALIGN_LEFT, STYLE_TINY);
    GUI_CreateLabelBox(&labels[0], 2, 44, 124, 7, &d, nullptr, nullptr, "Cancel selected, Off disabled");
    GUI_SetSelected(&buttons[1].header);
}

// Ignores the object and the change asked for, so a value stays the same however often the widget
// calls this.
const char* value_text(guiObject_t*, int, void* data)
{
    return (const char*)data;
}

void textsel_scene()
{
    const struct LabelDesc* d = &Display.font[STYLE_TEXTSEL];
    struct LabelDesc l = style(LABEL_LEFT, ALIGN_LEFT);
    static const char* names[] = {"Normal", "Selected", "Negative", "Locked", "Press", "Long"};
    // Labels start one pixel below their value and are one pixel lower in height, so both end on
    // the same line: 1 + 9 = 10 in the first row.
    for (int i = 0; i < 6; i++)
        GUI_CreateLabelBox(&labels[i], 0, 1 + i * 10, 44, 9, &l, nullptr, nullptr, names[i]);
    // The cast drops the const of the literal, which value_text() puts back; nothing may write
    // through this pointer.
    GUI_CreateTextSelectPlate(&selects[0], 46, 0, 80, 10, d, nullptr, value_text, (void*)"Mode 2");
    GUI_CreateTextSelectPlate(&selects[1], 46, 10, 80, 10, d, nullptr, value_text, (void*)"100%");
    GUI_CreateTextSelectPlate(&selects[2], 46, 20, 80, 10, d, nullptr, value_text, (void*)"-25%");
    GUI_CreateTextSelectPlate(&selects[3], 46, 30, 80, 10, d, nullptr, value_text, (void*)"Fixed");
    // Rows 3 and 4 are both disabled and differ in the press callback: none here, no_select for
    // "Press".
    GUI_TextSelectEnable(&selects[3], 0);
    GUI_CreateTextSelectPlate(&selects[4], 46, 40, 80, 10, d, no_select, value_text, (void*)"Edit");
    GUI_TextSelectEnable(&selects[4], 0);
    GUI_CreateTextSelectPlate(&selects[5], 46, 50, 80, 10, d, no_select, value_text,
                              (void*)"Much too long a value");
    GUI_SetSelected(&selects[1].header);
}

// The number is carried in the pointer itself and no memory is read. Going through intptr_t keeps
// the sign, so (void*)-60 comes back as -60.
s32 bar_value(void* data)
{
    return (s32)(intptr_t)data;
}

void bargraph_scene()
{
    GUI_CreateBarGraph(&bars[0], 2, 2, 60, 8, -100, 100, BAR_HORIZONTAL, bar_value, (void*)50);
    GUI_CreateBarGraph(&bars[1], 2, 12, 60, 8, -100, 100, BAR_HORIZONTAL, bar_value, (void*)-60);
    GUI_CreateBarGraph(&bars[2], 66, 2, 8, 40, -100, 100, BAR_VERTICAL, bar_value, (void*)80);
    // The value sits on the lower limit of the range, the bar's end case.
    GUI_CreateBarGraph(&bars[3], 78, 2, 8, 40, -100, 100, BAR_VERTICAL, bar_value, (void*)-100);
    GUI_CreateBarGraph(&bars[4], 2, 26, 60, 5, -125, 125, TRIM_HORIZONTAL, bar_value, (void*)0);
    GUI_CreateBarGraph(&bars[5], 2, 36, 60, 5, -125, 125, TRIM_HORIZONTAL, bar_value, (void*)60);
    // Same value as the trim above but a narrower range: 60 of 100 here against 60 of 125 there.
    GUI_CreateBarGraph(&bars[6], 2, 46, 60, 5, -100, 100, TRIM_INVHORIZONTAL, bar_value, (void*)60);
    GUI_CreateBarGraph(&bars[7], 100, 2, 5, 58, -125, 125, TRIM_VERTICAL, bar_value, (void*)-40);
    struct LabelDesc d = style(LABEL_LEFT, ALIGN_LEFT, STYLE_TINY);
    GUI_CreateLabelBox(&labels[0], 2, 56, 90, 7, &d, nullptr, nullptr, "50 -60 | 80 -100 | trims");
}

// Integer arithmetic, rounded towards zero: x = 50 gives 2000 + 750 = 2750, so 27; x = -50 gives
// -27; x = 100 gives 4000 + 6000, so 100. Inputs from -100 to 100 therefore stay within the
// graph's range.
s32 expo_curve(s32 x, void*)
{
    // A cubic expo: 40 % linear, 60 % cubic.
    return (40 * x + 60 * x * x / 100 * x / 100) / 100;
}

// Hands out point number pos and returns 1, or 0 past the last point. Y comes from expo_curve(),
// so the points lie on the drawn line: (-50, -27), (0, 0), (50, 27).
u8 curve_points(s16* x, s16* y, u8 pos, void*)
{
    static const s16 px[] = {-100, -50, 0, 50, 100};
    // The limit must match the length of px.
    if (pos >= 5)
        return 0;
    *x = px[pos];
    *y = (s16)expo_curve(px[pos], nullptr);
    return 1;
}

void xygraph_scene()
{
    GUI_CreateXYGraph(&graph, 32, 0, 64, 64, -100, -100, 100, 100, 25, 25, expo_curve, curve_points, nullptr,
                      nullptr);
}

void rect_image_scene()
{
    // Written out in full instead of using style(), so the colours do not depend on the display
    // settings. The values go by field order and must follow any change to LabelDesc.
    struct LabelDesc filled = {0, LABEL_FILL, 0, 0, 0xffff, 0xffff};
    struct LabelDesc outline = {0, LABEL_TRANSPARENT, 0, 0, 0, 0xffff};
    GUI_CreateRect(&rects[0], 2, 2, 30, 14, &filled);
    GUI_CreateRect(&rects[1], 36, 2, 30, 14, &outline);
    GUI_CreateImageOffset(&images[0], 4, 24, 32, 31, 0, 0, "media/noicon.bmp", nullptr, nullptr);
    GUI_CreateImageOffset(&images[1], 60, 24, 32, 31, 0, 0, "media/noicon.bmp", no_press, nullptr);
    GUI_SetSelected(&images[1].header);
}

// Indexed by the absolute row, as is row_values: both need an entry for each of the 10 rows the
// list is created with.
const char* row_names[] = {"Reverse", "Dual rate", "Expo", "Sub-trim", "Travel +", "Travel -",
                           "Safety", "Fail-safe", "Speed", "Scale"};
const char* row_values[] = {"Normal", "100%", "-30%", "0.0", "100%", "-100%", "Off", "Hold", "0", "1"};

// Builds one row from six reused slots. The list is 54 pixels high and a row 9, so six rows show
// at a time, and six consecutive rows never share a slot: rows 2 to 7 use 2, 3, 4, 5, 0, 1. A
// taller list would need more slots.
int list_row(int absrow, int, int y, void*)
{
    struct LabelDesc l = style(LABEL_LEFT, ALIGN_LEFT);
    GUI_CreateLabelBox(&labels[absrow % 6], 0, y, 56, 9, &l, nullptr, nullptr, row_names[absrow]);
    GUI_CreateTextSelectPlate(&selects[absrow % 6], 58, y, 64, 9, &Display.font[STYLE_TEXTSEL], nullptr,
                              value_text, (void*)row_values[absrow]);
    return 1;
}

void scrollable_scene()
{
    GUI_CreateScrollable(&list, 0, 10, 128, 54, 9, 10, list_row, nullptr, nullptr, nullptr);
    struct LabelDesc t = style(LABEL_UNDERLINE, ALIGN_LEFT, STYLE_TITLE);
    // Slot 6 lies outside the slots 0 to 5 that list_row() takes.
    GUI_CreateLabelBox(&labels[6], 0, 0, 128, 9, &t, nullptr, nullptr, "Channel 1");
    // Row 7 is not among the first six, so the list is shown scrolled.
    GUI_SetSelected(GUI_ShowScrollableRowCol(&list, 7, 0));
}

void dialog_scene()
{
    struct LabelDesc l = style(LABEL_LEFT, ALIGN_LEFT);
    // Created before the dialog, so that the dialog has something to cover.
    GUI_CreateLabelBox(&labels[0], 0, 0, 128, 9, &l, nullptr, nullptr, "Page behind the dialog");
    GUI_CreateDialog(&dialog, 8, 8, 112, 50, "", nullptr, nullptr, dtOkCancel, (void*)"Delete model 3?\nIt cannot be undone.");
}

// The start text is copied because the keyboard needs a buffer it can write to; snprintf cuts it
// to 23 bytes. The length passed on leaves out the terminator.
void keyboard_scene(enum KeyboardType type, const char* start, u8 caps)
{
    snprintf(kb_text, sizeof(kb_text), "%s", start);
    GUI_CreateKeyboard(&keyboard, type, kb_text, sizeof(kb_text) - 1, nullptr, nullptr);
    // Applied to the keyboard once it exists; 0 leaves its flags as they are.
    keyboard.flags |= caps;
}

void keyboard_alpha_scene() { keyboard_scene(KEYBOARD_ALPHA, "Model Zo\xc3\xab", 0); }
void keyboard_caps_scene() { keyboard_scene(KEYBOARD_ALPHA, "HELI", 1); }
void keyboard_special_scene() { keyboard_scene(KEYBOARD_SPECIAL, "V-2 #1", 0); }
void keyboard_num_scene() { keyboard_scene(KEYBOARD_NUM, "255", 0); }

}  // namespace

// A name serves both as the command-line argument and as the file name of the screenshots, so it
// has to be unique and fit a file name. The extern declaration in scenes.h gives this const array
// external linkage.
const GalleryScene gallery_scenes[] = {
    {"labels", labels_scene},
    {"label-texts", label_texts_scene},
    {"buttons", buttons_scene},
    {"textsel", textsel_scene},
    {"bargraph", bargraph_scene},
    {"xygraph", xygraph_scene},
    {"rect-image", rect_image_scene},
    {"scrollable", scrollable_scene},
    {"dialog", dialog_scene},
    {"keyboard-alpha", keyboard_alpha_scene},
    {"keyboard-caps", keyboard_caps_scene},
    {"keyboard-special", keyboard_special_scene},
    {"keyboard-num", keyboard_num_scene},
};

const int gallery_scene_count = sizeof(gallery_scenes) / sizeof(gallery_scenes[0]);
