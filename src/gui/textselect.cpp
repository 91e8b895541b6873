// Value selectors: a text between two arrows that LEFT and RIGHT step through
// the page's value callback (short presses by one step, held buttons by the
// long step) and that ENTER may press; also the common stepping rule.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

// Independent bits of select->enable: the first lets the arrows step the value, the second lets a
// press between them reach SelectCB.
enum {
    ENABLE_VALUE = 0x01,
    ENABLE_PRESS = 0x02,
};

// What the current press started.
enum {
    // A press sets one of the directions and the release acts on it and returns to idle. The
    // long-press bit is added on top of the direction.
    STATE_IDLE = 0,
    STATE_LEFT = 1,
    STATE_RIGHT = 2,
    STATE_CENTER = 4,
    STATE_LONGPRESSED = 0x80,
};

// Columns at either edge that count as an arrow. A box at x 10 with width 50 takes 10..13 as left
// and 56..59 as right.
#define ARROW_ZONE 4
#define ARROW_MARGIN 3

static void set_press_style(guiTextSelect_t* select);

// The caller supplies the storage, which is wiped here first. The label description is copied, so
// its later style changes do not touch the caller's. Pressing starts enabled exactly when a
// select_cb is given.
guiObject_t* GUI_CreateTextSourcePlate(guiTextSelect_t* select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc* desc, guiTextSelectSelectCB select_cb,
                                       guiTextSelectValueCB value_cb, guiTextSelectInputCB input_value_cb,
                                       void* cb_data)
{
    memset(select, 0, sizeof(*select));
    guiObject_t* obj = &select->header;
    connect_object(obj, x, y, width, height, TextSelect);
    obj->flags |= OBJFLAG_SELECTABLE;
    select->type = TEXTSELECT_ZENTOR;
    select->desc = *desc;
    select->ValueCB = value_cb;
    select->SelectCB = select_cb;
    select->InputValueCB = input_value_cb;
    select->cb_data = cb_data;
    select->enable = ENABLE_VALUE | (select_cb ? ENABLE_PRESS : 0);
    set_press_style(select);
    // This has to follow set_press_style, which would overwrite the style chosen for a plate
    // without a size.
    if ((width == 0 || height == 0) && select->desc.style != LABEL_UNDERLINE)
        select->desc.style = LABEL_NO_BOX;
    return obj;
}

guiObject_t* GUI_CreateTextSelectPlate(guiTextSelect_t* select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc* desc, guiTextSelectSelectCB select_cb,
                                       guiTextSelectValueCB value_cb, void* cb_data)
{
    return GUI_CreateTextSourcePlate(select, x, y, width, height, desc, select_cb, value_cb, nullptr, cb_data);
}

// The style is not set here: while stepping is off, GUI_DrawTextSelect picks it from the remaining
// press bit.
void GUI_TextSelectEnable(guiTextSelect_t* select, u8 enable)
{
    u8 bits = enable ? (select->enable | ENABLE_VALUE) : (select->enable & ~ENABLE_VALUE);
    if (bits != select->enable) {
        select->enable = bits;
        _GUI_Redraw(&select->header);
    }
}

u8 GUI_IsTextSelectEnabled(guiObject_t* obj)
{
    return (((guiTextSelect_t*)obj)->enable & ENABLE_VALUE) ? 1 : 0;
}

void GUI_TextSelectEnablePress(guiTextSelect_t* select, u8 enable)
{
    u8 bits = enable ? (select->enable | ENABLE_PRESS) : (select->enable & ~ENABLE_PRESS);
    if (bits != select->enable) {
        select->enable = bits;
        // The style depends on the press bit, so it is renewed before the redraw.
        set_press_style(select);
        _GUI_Redraw(&select->header);
    }
}

void GUI_DrawTextSelect(guiObject_t* obj)
{
    guiTextSelect_t* select = (guiTextSelect_t*)obj;
    const struct guiBox* box = &obj->box;
    GUI_DrawBackground(box->x, box->y, box->width, box->height);
    if (select->enable & ENABLE_VALUE) {
        // The arrow tips lie on the middle row, and each arrow is 3 columns wide, which is the
        // ARROW_MARGIN kept free of text below.
        int m = box->y + box->height / 2, x = box->x, r = box->x + box->width;
        LCD_DrawLine(x, m, x + 2, m - 2, 0xffff);
        LCD_DrawLine(x, m, x + 2, m + 2, 0xffff);
        LCD_DrawLine(r - 3, m - 2, r - 1, m, 0xffff);
        LCD_DrawLine(r - 3, m + 2, r - 1, m, 0xffff);
    } else if (select->enable == ENABLE_PRESS) {
        select->desc.style = LABEL_BOX;
    } else {
        select->desc.style = LABEL_NO_BOX;
    }
    // Step 0 asks for the text alone. This runs on each draw, so a value callback must not change
    // its value for 0.
    const char* str = select->ValueCB ? select->ValueCB(obj, 0, select->cb_data) : "";
    // The test keeps a narrow box from wrapping the unsigned width: 4 - 6 would become 65534.
    u16 inner_w = box->width > 2 * ARROW_MARGIN ? box->width - 2 * ARROW_MARGIN : 0;
    GUI_DrawLabelHelper(box->x + ARROW_MARGIN, box->y, inner_w, box->height, str ? str : "", &select->desc,
                        obj == objSELECTED);
}

// Buttons are turned into touches at matching columns, so both share one state machine. For x 10
// and width 50, RIGHT gives 57, LEFT 11 and ENTER 35. RIGHT wins if several are down.
void GUI_PressTextSelect(guiObject_t* obj, u32 button, u8 press_type)
{
    const struct guiBox* box = &obj->box;
    u16 y = box->y + 1;
    if (button & CHAN_ButtonMask(BUT_RIGHT))
        GUI_TouchTextSelect(obj, box->x + box->width - 3, y, (s8)press_type);
    else if (button & CHAN_ButtonMask(BUT_LEFT))
        GUI_TouchTextSelect(obj, box->x + 1, y, (s8)press_type);
    else if (button & CHAN_ButtonMask(BUT_ENTER))
        GUI_TouchTextSelect(obj, box->x + box->width / 2, y, (s8)press_type);
}

// Handles press, long press and release of one touch. Short steps and SelectCB wait for the
// release, while long steps happen during the hold. The result is 0 just for a release whose press
// was not taken here.
u8 GUI_TouchTextSelect(guiObject_t* obj, u16 x, u16, s8 press_type)
{
    guiTextSelect_t* select = (guiTextSelect_t*)obj;
    const struct guiBox* box = &obj->box;
    int value_ok = select->enable & ENABLE_VALUE;
    int left = x <= box->x + ARROW_ZONE - 1;
    int right = x + ARROW_ZONE >= box->x + box->width;
    if (press_type == PRESS_RELEASE) {
        u8 state = select->state;
        if (state == STATE_IDLE)
            return 0;
        // The state is cleared before the callbacks run, so they find the selector idle.
        select->state = STATE_IDLE;
        _GUI_Redraw(obj);
        // The hold has already stepped the value, and the release must not add a short step.
        if (state & STATE_LONGPRESSED)
            return 1;
        if ((state == STATE_LEFT || state == STATE_RIGHT) && select->ValueCB)
            select->ValueCB(obj, state == STATE_LEFT ? -1 : 1, select->cb_data);
        else if (state == STATE_CENTER && select->SelectCB)
            select->SelectCB(obj, select->cb_data);
        return 1;
    }
    // Each long-press event steps by 2 in the arrow's direction, which GUI_TextSelectHelper reads
    // as the long step. A hold in the centre sets no flag, so its release still calls SelectCB.
    if (press_type == PRESS_LONG) {
        if (value_ok && (left || right) && select->ValueCB) {
            select->ValueCB(obj, left ? -2 : 2, select->cb_data);
            _GUI_Redraw(obj);
            select->state |= STATE_LONGPRESSED;
        }
        return 1;
    }
    // Further press events keep the direction that the first one chose.
    if (select->state != STATE_IDLE)
        return 1;
    // Left is tested first and wins where a narrow box makes the zones overlap. With stepping
    // disabled, a touch on an arrow falls through to the centre press.
    if (value_ok && left) {
        select->state = STATE_LEFT;
        _GUI_Redraw(obj);
    } else if (value_ok && right) {
        select->state = STATE_RIGHT;
        _GUI_Redraw(obj);
    } else if (select->SelectCB && (select->enable & ENABLE_PRESS)) {
        select->state = STATE_CENTER;
        _GUI_Redraw(obj);
    }
    return 1;
}

// A dir of 1 or -1 moves by shortstep, anything beyond by longstep, and 0 does not move but still
// limits and rounds the value.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8* changed)
{
    s32 old = value;
    if (dir > 0 && value < max)
        value += (s32)(dir > 1 ? longstep : shortstep);
    else if (dir < 0 && value > min)
        value -= (s32)(dir < -1 ? longstep : shortstep);
    // Rounding is skipped after limiting, so a limit that is no multiple of the step can be
    // reached: 95 + 5 with max 98 gives 98. Otherwise 12 + 5 = 17 becomes (17 + 2) / 5 * 5 = 15.
    if (value > max)
        value = max;
    else if (value < min)
        value = min;
    else if (shortstep > 1)
        value = (value + (s32)shortstep / 2) / (s32)shortstep * (s32)shortstep;
    // Rounding up must not leave the range either.
    if (value > max)
        value = max;
    // The comparison is with the value passed in, so limiting or rounding alone also counts as a
    // change. A null pointer skips the report.
    if (changed)
        *changed = value != old;
    return value;
}

// A selector that can be pressed shows a box; one that cannot shows plain,
// centred text.
static void set_press_style(guiTextSelect_t* select)
{
    if (select->enable & ENABLE_PRESS) {
        select->desc.style = LABEL_BOX;
    } else {
        select->desc.style = LABEL_NO_BOX;
        // Enabling the press later restores the box but leaves the text centred.
        select->desc.align = ALIGN_CENTER;
    }
}
