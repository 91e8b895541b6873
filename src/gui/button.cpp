// Push buttons: a drawn rounded button with a text, enabled or not; the
// callback runs when the button is released. Also holds the image map table.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

#define BUTTON_RADIUS 3

// Only the drawn 37 x 15 button exists on this display.
const struct ImageMap image_map[NUM_IMAGE_MAPS] = {
    {nullptr, 37, 15, 0, 0},
};

guiObject_t* GUI_CreateButton(guiButton_t* button, u16 x, u16 y, enum ButtonType type, guiStrCallback strCallback,
                              guiButtonCallback CallBack, const void* cb_data)
{
    memset(button, 0, sizeof(*button));
    button->image = &image_map[DRAW_BTN32_15];
    guiObject_t* obj = &button->header;
    connect_object(obj, x, y, GUI_ButtonWidth(type), GUI_ButtonHeight(type), Button);
    obj->flags |= OBJFLAG_TRANSPARENT | OBJFLAG_SELECTABLE;
    button->desc.font = DEFAULT_FONT.font;
    button->strCallback = strCallback;
    button->CallBack = CallBack;
    button->cb_data = cb_data;
    button->flags = FLAG_ENABLE;
    return obj;
}

guiObject_t* GUI_CreateButtonPlateText(guiButton_t* button, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc* desc, guiStrCallback strCallback,
                                       guiButtonCallback CallBack, const void* cb_data)
{
    guiObject_t* obj = GUI_CreateButton(button, x, y, BUTTON_ZENTOR, strCallback, CallBack, cb_data);
    button->desc = *desc;
    obj->box.width = width;
    obj->box.height = height;
    return obj;
}

u16 GUI_ButtonWidth(enum ButtonType type)
{
    return type == BUTTON_ZENTOR ? image_map[DRAW_BTN32_15].width : 0;
}

u16 GUI_ButtonHeight(enum ButtonType type)
{
    return type == BUTTON_ZENTOR ? image_map[DRAW_BTN32_15].height : 0;
}

void GUI_ButtonEnable(guiObject_t* obj, u8 enable)
{
    guiButton_t* button = (guiButton_t*)obj;
    u8 flags = enable ? (button->flags | FLAG_ENABLE) : (button->flags & ~FLAG_ENABLE);
    if (flags != button->flags) {
        button->flags = flags;
        _GUI_Redraw(obj);
    }
}

u8 GUI_IsButtonEnabled(guiObject_t* obj)
{
    return (((guiButton_t*)obj)->flags & FLAG_ENABLE) ? 1 : 0;
}

void GUI_DrawButton(guiObject_t* obj)
{
    guiButton_t* button = (guiButton_t*)obj;
    LCD_SetFont(button->desc.font ? button->desc.font : DEFAULT_FONT.font);
    const char* str = button->strCallback ? button->strCallback(obj, button->cb_data) : (const char*)button->cb_data;
    if (!str)
        str = "";
    u16 tw, th;
    LCD_GetStringDimensions((const u8*)str, &tw, &th);
    struct guiBox box = obj->box;
    if (box.width == 0)
        box.width = tw;
    if (box.height == 0)
        box.height = th;
    u16 ink;
    if (obj == objSELECTED) {
        LCD_FillRoundRect(box.x, box.y, box.width, box.height, BUTTON_RADIUS, 0xffff);
        ink = 0;
    } else {
        LCD_FillRoundRect(box.x, box.y, box.width, box.height, BUTTON_RADIUS, 0);
        if (button->flags & FLAG_ENABLE)
            LCD_DrawRoundRect(box.x, box.y, box.width, box.height, BUTTON_RADIUS, 0xffff);
        ink = 0xffff;
    }
    u16 x = tw < box.width ? box.x + 1 + (box.width - tw) / 2 : box.x + 1;
    // Centred the way labels centre their text: one more row above than
    // below when the rows left over are odd. Adding a row first would put the
    // last text row (the descenders) on the bottom frame of a box only one or
    // two rows higher than the text.
    u16 y = th < box.height ? box.y + (box.height - th + 1) / 2 : box.y;
    LCD_SetFontColor(ink);
    LCD_PrintStringXY(x, y, str);
}

u8 GUI_TouchButton(guiObject_t* obj, s8 press_type)
{
    guiButton_t* button = (guiButton_t*)obj;
    if (press_type == PRESS_LONG) {
        button->flags |= FLAG_LONGPRESS;
        return 0;
    }
    _GUI_Redraw(obj);
    if (press_type == PRESS_DOWN) {
        button->flags &= ~FLAG_LONGPRESS;
    } else if (button->CallBack) {
        button->CallBack(obj, button->cb_data);
    }
    return 1;
}
