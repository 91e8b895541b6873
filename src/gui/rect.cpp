// Rectangles: a filled or outlined box in a label style, with an optional
// callback that draws extra detail into it after the box.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

// Paints a box in three layers: the fill, or the background for a transparent style, then the
// outline, then whatever the callback adds on top. GUI_CreateRect is the same without a callback.
// The style is copied into the record, while data is kept as a pointer and must stay valid as long
// as the callback uses it.
guiObject_t* GUI_CreateRectCB(guiRect_t* rect, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc* desc,
                              guiButtonCallback CallBack, const void* data)
{
    memset(rect, 0, sizeof(*rect));
    connect_object(&rect->header, x, y, width, height, Rect);
    rect->desc = *desc;
    rect->CallBack = CallBack;
    rect->cbData = data;
    return &rect->header;
}

guiObject_t* GUI_CreateRect(guiRect_t* rect, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc* desc)
{
    return GUI_CreateRectCB(rect, x, y, width, height, desc, nullptr, nullptr);
}

void GUI_DrawRect(guiObject_t* obj)
{
    guiRect_t* rect = (guiRect_t*)obj;
    const struct guiBox* box = &obj->box;
    if (rect->desc.style == LABEL_TRANSPARENT)
        GUI_DrawBackground(box->x, box->y, box->width, box->height);
    else
        LCD_FillRect(box->x, box->y, box->width, box->height, rect->desc.fill_color);
    // An outline in the fill's colour would not show and is skipped, except in the transparent
    // style, where that fill was never painted.
    if (rect->desc.style == LABEL_TRANSPARENT || rect->desc.fill_color != rect->desc.outline_color)
        LCD_DrawRect(box->x, box->y, box->width, box->height, rect->desc.outline_color);
    if (rect->CallBack)
        rect->CallBack(obj, rect->cbData);
}
