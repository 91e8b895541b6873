// The retained GUI object framework and its widgets: the common object header,
// the widget records that their creators own, and every operation on them.
#pragma once

#include "buttons.h"
#include "common.h"
#include "config/display.h"
#include "ui.h"

// The values index type_ops in gui.cpp, so a new type needs a row there at the same position, and
// NUM_GUI_TYPES must stay last.
enum GUIType {
    UnknownGUI = 0,
    Button = 1,
    Label = 2,
    Image = 3,
    CheckBox = 4,
    Dropdown = 5,
    Dialog = 6,
    XYGraph = 7,
    BarGraph = 8,
    TextSelect = 9,
    Keyboard = 10,
    Scrollbar = 11,
    Scrollable = 12,
    Rect = 13,
    NUM_GUI_TYPES,
};

// Bits of guiHeader::flags. All eight bits of that u8 are taken, so another flag needs a wider
// field.
enum {
    // Set while the object is linked; removal clears it. DialogClose and the selection kept by a
    // dialog test it to recognise records that are gone.
    OBJFLAG_USED = 0x01,
    // Together with OBJFLAG_DIRTY it means that the object's box still has to be erased.
    OBJFLAG_HIDDEN = 0x02,
    OBJFLAG_MODAL = 0x04,
    OBJFLAG_DIRTY = 0x08,
    // The box is cleared before a single redraw, because the object does not paint all of it.
    OBJFLAG_TRANSPARENT = 0x10,
    OBJFLAG_SELECTABLE = 0x20,
    // The object is a row object in a list of its own, so moving the selection looks for its
    // neighbours there first.
    OBJFLAG_IN_SCROLLABLE = 0x40,
    OBJFLAG_ROW_START = 0x80,
};

enum FULL_REDRAW {
    // Must stay 0, as FullRedraw is also tested as a plain truth value.
    REDRAW_ONLY_DIRTY = 0,
    // Set when objects were removed and others remain; an open dialog keeps the display and only
    // dirty objects are drawn.
    REDRAW_IF_NOT_MODAL = 1,
    // Redraws the page and its dialog together, even while the dialog is open.
    REDRAW_EVERYTHING = 2,
};

// Press types handed to activation routines.
enum {
    PRESS_RELEASE = -1,
    PRESS_DOWN = 0,
    PRESS_LONG = 1,
};

// Display coordinates counted from the top left corner. The fields are unsigned, so a position
// that may come out negative is worked out in an int first, as GUI_DrawDialog does for its text.
struct guiBox {
    u16 x;
    u16 y;
    u16 width;
    u16 height;
};

// The common start of every widget record. It must stay the first member there, because the
// framework casts between guiObject_t* and the widget's own type. Records belong to their creators
// and must outlive their time in the list, since the framework keeps only pointers.
typedef struct guiHeader {
    struct guiBox box;
    struct guiHeader* next;
    enum GUIType Type;
    u8 flags;
} guiObject_t;

// ---- Widget records ------------------------------------------------------------
struct ImageMap {
    // Null in the entry for the drawn button, which needs no picture file.
    const char* file;
    u16 width;
    u16 height;
    u16 x_off;
    u16 y_off;
};

// The values index image_map. The table gives values for the first entry only, so the others are
// zero, width and height included.
enum ImageNames {
    DRAW_BTN32_15 = 0,
    FILE_BTN96_24,
    FILE_BTN48_24,
    FILE_BTN96_16,
    FILE_BTN64_16,
    FILE_BTN48_16,
    FILE_BTN32_16,
    FILE_SPIN192,
    FILE_SPIN96,
    FILE_SPIN64,
    FILE_SPIN32,
    FILE_SPINPRESS96,
    FILE_SPINPRESS64,
    FILE_SPINPRESS32,
    FILE_ARROW_16_UP,
    FILE_ARROW_16_DOWN,
    FILE_ARROW_16_RIGHT,
    FILE_ARROW_16_LEFT,
    NUM_IMAGE_MAPS,
};
extern const struct ImageMap image_map[NUM_IMAGE_MAPS];

// Supplies the text at each draw, so a changed text shows after a redraw. Buttons draw a null
// result as empty text.
typedef const char* (*guiStrCallback)(guiObject_t* obj, const void* data);
typedef void (*guiPressCallback)(guiObject_t* obj, s8 press_type, const void* data);
// Has no press type, because a button calls it on the release alone.
typedef void (*guiButtonCallback)(guiObject_t* obj, const void* data);

typedef struct guiLabel {
    struct guiHeader header;
    struct LabelDesc desc;
    guiStrCallback strCallback;
    guiPressCallback pressCallback;
    const void* cb_data;
} guiLabel_t;

// GUI_ButtonWidth and GUI_ButtonHeight give a size for BUTTON_ZENTOR and 0 for the rest. A button
// with a zero side takes that side from its text when drawn.
enum ButtonType {
    BUTTON_ZENTOR = 0,
    BUTTON_96 = 1,
    BUTTON_48 = 2,
    BUTTON_96x16 = 3,
    BUTTON_64x16 = 4,
    BUTTON_48x16 = 5,
    BUTTON_32x16 = 6,
};

// Bits of guiButton::flags, apart from the OBJFLAG bits in the header, which use the same low
// values.
enum {
    // An enabled button shows a frame while it is not selected.
    FLAG_ENABLE = 1,
    // Set by a long press and cleared by the next press down.
    FLAG_LONGPRESS = 2,
};

typedef struct guiButton {
    struct guiHeader header;
    struct LabelDesc desc;
    const struct ImageMap* image;
    // When null, cb_data is itself the text to draw.
    guiStrCallback strCallback;
    // May be null; the release then only redraws the button.
    guiButtonCallback CallBack;
    const void* cb_data;
    u8 flags;
} guiButton_t;

enum TextSelectType {
    TEXTSELECT_224 = 0,
    TEXTSELECT_128 = 1,
    TEXTSELECT_64 = 2,
    TEXTSELECT_96 = 3,
    TEXTSELECT_ZENTOR = 4,
};

typedef const char* (*guiTextSelectValueCB)(guiObject_t* obj, int dir, void* data);
typedef void (*guiTextSelectSelectCB)(guiObject_t* obj, void* data);
// Gets the source and value of an input movement from GUI_HandleInput, which ignores the returned
// text and marks the selector for redraw.
typedef const char* (*guiTextSelectInputCB)(guiObject_t* obj, int src, int value, void* data);

// The one type with a press routine: while selected it receives LEFT and RIGHT as well as ENTER.
typedef struct guiTextSelect {
    struct guiHeader header;
    const struct ImageMap* button;
    u8 state;
    enum TextSelectType type;
    guiTextSelectValueCB ValueCB;
    guiTextSelectSelectCB SelectCB;
    // When null, input movements leave the selector alone.
    guiTextSelectInputCB InputValueCB;
    void* cb_data;
    struct LabelDesc desc;
    u8 enable;  // bit 0: value changes allowed; bit 1: press allowed
} guiTextSelect_t;

enum BarGraphDirection {
    BAR_HORIZONTAL = 0,
    BAR_VERTICAL = 1,
    TRIM_HORIZONTAL = 2,
    TRIM_INVHORIZONTAL = 3,
    TRIM_VERTICAL = 4,
};

typedef struct guiBarGraph {
    struct guiHeader header;
    s16 min;
    s16 max;
    u8 direction;
    s32 (*CallBack)(void* data);
    void* cb_data;
} guiBarGraph_t;

typedef struct guiXYGraph {
    struct guiHeader header;
    s16 min_x;
    s16 min_y;
    s16 max_x;
    s16 max_y;
    u16 grid_x;
    u16 grid_y;
    s32 (*CallBack)(s32 xval, void* data);
    u8 (*point_cb)(s16* x, s16* y, u8 pos, void* data);
    u8 (*touch_cb)(s16 x, s16 y, void* data);
    void* cb_data;
} guiXYGraph_t;

typedef struct guiRect {
    struct guiHeader header;
    struct LabelDesc desc;
    guiButtonCallback CallBack;
    const void* cbData;
} guiRect_t;

typedef struct guiImage {
    struct guiHeader header;
    const char* file;
    u16 x_off;
    u16 y_off;
    u32 crc;
    guiPressCallback callback;
    const void* cb_data;
} guiImage_t;

typedef struct guiScrollbar {
    struct guiHeader header;
    u8 state;
    // Being a u8, the count ends at 255; the same holds for item_count in the scrollable list.
    u8 num_items;
    u8 cur_pos;
    buttonAction_t action;
    guiObject_t* parent;
    int (*callback)(guiObject_t* parent, u8 pos, s8 direction, void* data);
    void* cb_data;
} guiScrollbar_t;

typedef struct guiScrollable {
    struct guiHeader header;
    u8 item_count;
    u8 row_height;
    u8 selectable_rows;
    u8 cur_row;
    u8 visible_rows;
    u8 max_visible_rows;
    // The rows' own list, separate from the drawing list. A refresh goes through it when it is not
    // null and otherwise draws the scrollable as one object.
    guiObject_t* head;
    struct guiScrollbar scrollbar;
    int (*row_cb)(int absrow, int relrow, int y, void* data);
    guiObject_t* (*getobj_cb)(int relrow, int col, void* data);
    int (*size_cb)(int absrow, void* data);
    void* cb_data;
} guiScrollable_t;

// Chooses the buttons. Ok closes with state 1 and Cancel with 0; dtNone has no buttons, so code
// must close the dialog.
enum DialogType {
    dtOk = 0,
    dtCancel = 1,
    dtOkCancel = 2,
    dtNone = 3,
};

// The buttons live inside the record, so it must stay in place until the dialog is removed. They
// are linked behind the dialog in the drawing list.
typedef struct guiDialog {
    struct guiHeader header;
    // Where the text was last drawn. The next draw erases this area before the new text is
    // measured; a width of 0, as after creation, makes it draw the frame too.
    struct guiBox txtbox;
    // Ok, or the single button of whatever kind; but2 is used with dtOkCancel alone.
    struct guiButton but1;
    struct guiButton but2;
    const char* title;
    // When null, cbData is the message text itself, and CallBack then receives null as its data.
    const char* (*string_cb)(guiObject_t* obj, void* data);
    // Runs after the dialog was removed, so objDIALOG is already null. EXIT presses the last
    // button, so a dialog with Ok alone reports 1 for it.
    void (*CallBack)(u8 state, void* data);
    void* cbData;
} guiDialog_t;

enum KeyboardType {
    KEYBOARD_ALPHA = 0,
    KEYBOARD_NUM = 1,
    KEYBOARD_SPECIAL = 2,
};

typedef struct guiKeyboard {
    struct guiHeader header;
    u8 last_row;
    u8 last_col;
    u8 lastchar;
    char* text;
    s32 max_size;
    u8 flags;  // bit 0: capitals; bit 1: key navigation active
    enum KeyboardType type;
    buttonAction_t action;
    void (*CallBack)(guiObject_t* obj, void* data);
    void* cb_data;
} guiKeyboard_t;

// ---- Framework -------------------------------------------------------------------
void GUI_RedrawAllObjects();
void _GUI_Redraw(guiObject_t* obj);
// Takes a pointer to any widget record, which works because the header comes first. The cast also
// hides a wrong pointer type from the compiler.
#define GUI_Redraw(obj) _GUI_Redraw((guiObject_t*)(obj))
void GUI_DrawBackground(u16 x, u16 y, u16 w, u16 h);
void GUI_DrawObject(guiObject_t* obj);
void GUI_DrawObjects();
// Unlinks the object but frees nothing. Removing a dialog this way also removes what was created
// after it, and does not run its CallBack; DialogClose does.
void GUI_RemoveObj(guiObject_t* obj);
void GUI_RemoveHierObjects(guiObject_t* obj);
void GUI_RemoveAllObjects();
void GUI_SetHidden(guiObject_t* obj, u8 state);
guiObject_t* GUI_IsModal();
guiObject_t* GUI_GetSelected();
void GUI_SetSelected(guiObject_t* obj);
void GUI_SetSelectable(guiObject_t* obj, u8 selectable);
u8 GUI_IsSelectable(guiObject_t* obj);
void GUI_Select1stSelectableObj();
// Null as the starting point gives the first selectable object, here, and the last one in
// GUI_GetPrevSelectable. Both only search; GUI_SetSelected makes the change.
guiObject_t* GUI_GetNextSelectable(guiObject_t* obj);
guiObject_t* GUI_GetPrevSelectable(guiObject_t* obj);
void GUI_SelectionNotify(void (*notify_cb)(guiObject_t* obj));
u8 GUI_ObjectNeedsRedraw(guiObject_t* obj);
void GUI_GetSize(guiObject_t* obj, int* width, int* height);
u8 GUI_IsEmpty();
void GUI_HandleModalButtons(u8 enable);
void GUI_TouchRelease();
struct touch;
u8 GUI_CheckTouch(struct touch* coords, u8 long_press);

// ---- Labels, buttons, selectors, graphs, rectangles, images ------------------------
guiObject_t* GUI_CreateLabelBox(guiLabel_t* label, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc* desc,
                                guiStrCallback strCallback, guiPressCallback pressCallback, const void* data);
void GUI_SetLabelDesc(guiLabel_t* label, struct LabelDesc* desc);
void GUI_DrawLabelHelper(u16 obj_x, u16 obj_y, u16 obj_w, u16 obj_h, const char* str, const struct LabelDesc* desc,
                         u8 is_selected);

// Clears the whole record first, so settings made before the call are lost, and a button still in
// the list must be removed beforehand.
guiObject_t* GUI_CreateButton(guiButton_t* button, u16 x, u16 y, enum ButtonType type, guiStrCallback strCallback,
                              guiButtonCallback CallBack, const void* cb_data);
// Copies desc, so the caller's structure may be a local one. A width or height of 0 makes the
// button as large as its text.
guiObject_t* GUI_CreateButtonPlateText(guiButton_t* button, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc* desc, guiStrCallback strCallback,
                                       guiButtonCallback CallBack, const void* cb_data);
u16 GUI_ButtonWidth(enum ButtonType type);
u16 GUI_ButtonHeight(enum ButtonType type);
// Marks the button for redraw only when its state changes, so it can be called at every update.
void GUI_ButtonEnable(guiObject_t* obj, u8 enable);
u8 GUI_IsButtonEnabled(guiObject_t* obj);

guiObject_t* GUI_CreateTextSelectPlate(guiTextSelect_t* select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc* desc, guiTextSelectSelectCB select_cb,
                                       guiTextSelectValueCB value_cb, void* cb_data);
guiObject_t* GUI_CreateTextSourcePlate(guiTextSelect_t* select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc* desc, guiTextSelectSelectCB select_cb,
                                       guiTextSelectValueCB value_cb, guiTextSelectInputCB input_value_cb,
                                       void* cb_data);
void GUI_TextSelectEnable(guiTextSelect_t* select, u8 enable);
u8 GUI_IsTextSelectEnabled(guiObject_t* obj);
void GUI_TextSelectEnablePress(guiTextSelect_t* select, u8 enable);
void GUI_PressTextSelect(guiObject_t* obj, u32 button, u8 press_type);

guiObject_t* GUI_CreateBarGraph(guiBarGraph_t* graph, u16 x, u16 y, u16 width, u16 height, s16 min, s16 max,
                                u8 direction, s32 (*Callback)(void* data), void* cb_data);
guiObject_t* GUI_CreateXYGraph(guiXYGraph_t* graph, u16 x, u16 y, u16 width, u16 height, s16 min_x, s16 min_y,
                               s16 max_x, s16 max_y, u16 gridx, u16 gridy, s32 (*Callback)(s32 xval, void* data),
                               u8 (*point_cb)(s16* x, s16* y, u8 pos, void* data),
                               u8 (*touch_cb)(s16 x, s16 y, void* data), void* cb_data);
guiObject_t* GUI_CreateRect(guiRect_t* rect, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc* desc);
guiObject_t* GUI_CreateRectCB(guiRect_t* rect, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc* desc,
                              guiButtonCallback CallBack, const void* data);
guiObject_t* GUI_CreateImageOffset(guiImage_t* image, u16 x, u16 y, u16 width, u16 height, u16 x_off, u16 y_off,
                                   const char* file, guiPressCallback CallBack, const void* cb_data);
// For a plain picture: both offsets are 0 and there is no press callback.
#define GUI_CreateImage(image, x, y, w, h, file) GUI_CreateImageOffset(image, x, y, w, h, 0, 0, file, nullptr, nullptr)
void GUI_ChangeImage(guiImage_t* image, const char* file, u16 x_off, u16 y_off);
void GUI_ReplaceImage(guiImage_t* image, const char* file, u16 x_off, u16 y_off);

// ---- Scrollable lists, scroll bar, dialogs, keyboard -------------------------------
guiObject_t* GUI_CreateScrollable(guiScrollable_t* scrollable, u16 x, u16 y, u16 width, u16 height, u8 row_height,
                                  u8 item_count, int (*row_cb)(int absrow, int relrow, int y, void* data),
                                  guiObject_t* (*getobj_cb)(int relrow, int col, void* data),
                                  int (*size_cb)(int absrow, void* data), void* data);
guiObject_t* GUI_ScrollableGetNextSelectable(guiScrollable_t* scrollable, guiObject_t* obj);
guiObject_t* GUI_ScrollableGetPrevSelectable(guiScrollable_t* scrollable, guiObject_t* obj);
guiScrollable_t* GUI_FindScrollableParent(guiObject_t* obj);
guiObject_t* GUI_ShowScrollableRowCol(guiScrollable_t* scrollable, int absrow, int col);
guiObject_t* GUI_ShowScrollableRowOffset(guiScrollable_t* scrollable, int row_idx);
int GUI_ScrollableGetObjRowOffset(guiScrollable_t* scrollable, guiObject_t* obj);
guiObject_t* GUI_GetScrollableObj(guiScrollable_t* scrollable, int row, int col);
int GUI_ScrollableCurrentRow(guiScrollable_t* scrollable);
int GUI_ScrollableVisibleRows(guiScrollable_t* scrollable);

guiObject_t* GUI_CreateScrollbar(guiScrollbar_t* scrollbar, u16 x, u16 y, u16 height, u8 num_items,
                                 guiObject_t* parent,
                                 int (*press_cb)(guiObject_t* parent, u8 pos, s8 direction, void* data), void* data);
void GUI_SetScrollbar(guiScrollbar_t* scrollbar, u8 pos);
u8 GUI_GetScrollbarNumItems(guiScrollbar_t* scrollbar);

// Opens one dialog at a time, as the open dialog and the earlier selection are each held in a
// single variable. With x 10 and width 100, a single button starts at 10 + (100 - 37) / 2 = 41;
// with two, Ok starts at 22 and Cancel at 61, two columns apart.
guiObject_t* GUI_CreateDialog(guiDialog_t* dialog, u16 x, u16 y, u16 width, u16 height, const char* title,
                              const char* (*string_cb)(guiObject_t* obj, void* data),
                              void (*CallBack)(u8 state, void* data), enum DialogType dgType, void* data);
// Does nothing for null, for other types and for a dialog already removed, so closing twice
// reports one result. The earlier selection comes back after the callback, if that object is still
// in use.
void DialogClose(guiObject_t* obj, u8 state);
void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h);

guiObject_t* GUI_CreateKeyboard(guiKeyboard_t* keyboard, enum KeyboardType type, char* text, s32 max_size,
                                void (*CallBack)(guiObject_t* obj, void* data), void* cb_data);
