// Modal dialogs: a framed message with Ok and/or Cancel buttons that takes
// over the buttons until it closes, then hands its result to the creator's
// callback. Keeps the selection from before the dialog opened.
#include <cstring>

#include "config/language.h"
#include "gui/_gui.h"
#include "gui/gui.h"
#include "hal.h"
#include "screen/lcd.h"

#define DIALOG_BUTTON_W 37
#define DIALOG_BUTTON_H 15
#define DIALOG_BUTTON_MARGIN 3
#define DIALOG_TEXT_INDENT 10
#define DIALOG_RADIUS 3

static guiObject_t* selected_before;

static const char* ok_string(guiObject_t* obj, const void* data);
static const char* cancel_string(guiObject_t* obj, const void* data);
static void ok_pressed(guiObject_t* obj, const void* data);
static void cancel_pressed(guiObject_t* obj, const void* data);

guiObject_t* GUI_CreateDialog(guiDialog_t* dialog, u16 x, u16 y, u16 width, u16 height, const char* title,
                              const char* (*string_cb)(guiObject_t* obj, void* data),
                              void (*CallBack)(u8 state, void* data), enum DialogType dgType, void* data)
{
    memset(dialog, 0, sizeof(*dialog));
    guiObject_t* obj = &dialog->header;
    connect_object(obj, x, y, width, height, Dialog);
    obj->flags |= OBJFLAG_MODAL;
    dialog->txtbox.x = x + DIALOG_TEXT_INDENT;
    dialog->title = title;
    dialog->string_cb = string_cb;
    dialog->CallBack = CallBack;
    dialog->cbData = data;
    objDIALOG = obj;

    u16 by = y + height - DIALOG_BUTTON_H - DIALOG_BUTTON_MARGIN;
    guiObject_t* last = nullptr;
    switch (dgType) {
    case dtOkCancel:
        GUI_CreateButton(&dialog->but1, x + (width - 2 * DIALOG_BUTTON_W) / 2 - 1, by, BUTTON_ZENTOR, ok_string,
                         ok_pressed, nullptr);
        last = GUI_CreateButton(&dialog->but2, x + width / 2 + 1, by, BUTTON_ZENTOR, cancel_string,
                                cancel_pressed, nullptr);
        break;
    case dtOk:
    case dtCancel:
        last = GUI_CreateButton(&dialog->but1, x + (width - DIALOG_BUTTON_W) / 2, by, BUTTON_ZENTOR,
                                dgType == dtOk ? ok_string : cancel_string,
                                dgType == dtOk ? ok_pressed : cancel_pressed, nullptr);
        break;
    case dtNone:
        break;
    }
    GUI_HandleModalButtons(1);
    selected_before = objSELECTED;
    GUI_SelectQuietly(last);
    objModalButton = last;
    return obj;
}

void GUI_DrawDialog(guiObject_t* obj)
{
    guiDialog_t* dialog = (guiDialog_t*)obj;
    const struct guiBox* box = &obj->box;
    // After a full redraw the frame is gone too, so draw it again then.
    if (dialog->txtbox.width && !FullRedraw) {
        LCD_FillRect(dialog->txtbox.x, dialog->txtbox.y, dialog->txtbox.width, dialog->txtbox.height, 0);
    } else {
        // The whole display, not only the dialog's box: what the page showed
        // around a dialog (a line's lower rows, arrows, a scroll bar) would
        // read as part of it.
        LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, 0);
        LCD_DrawRoundRect(box->x, box->y, box->width, box->height, DIALOG_RADIUS, 0xffff);
        LCD_DrawRoundRect(box->x + 1, box->y + 1, box->width - 2, box->height - 2, DIALOG_RADIUS, 0xffff);
    }
    const char* str = dialog->string_cb ? dialog->string_cb(obj, dialog->cbData) : (const char*)dialog->cbData;
    if (!str)
        str = "";
    LCD_SetFont(DIALOGBODY_FONT.font ? DIALOGBODY_FONT.font : DEFAULT_FONT.font);
    LCD_SetFontColor(DIALOGBODY_FONT.font_color);
    LCD_GetStringDimensions((const u8*)str, &dialog->txtbox.width, &dialog->txtbox.height);
    int ty = box->y + (box->height - dialog->txtbox.height - DIALOG_BUTTON_H) / 2;
    dialog->txtbox.y = ty < box->y ? box->y : ty;
    LCD_PrintStringXY(dialog->txtbox.x, dialog->txtbox.y, str);
}

void DialogClose(guiObject_t* obj, u8 state)
{
    if (!obj || obj->Type != Dialog || !(obj->flags & OBJFLAG_USED))
        return;
    guiDialog_t* dialog = (guiDialog_t*)obj;
    void (*callback)(u8 state, void* data) = dialog->CallBack;
    // Without a text callback cbData was the text, not the callback's data.
    void* data = dialog->string_cb ? dialog->cbData : nullptr;
    guiObject_t* before = selected_before;
    selected_before = nullptr;
    objModalButton = nullptr;
    GUI_RemoveObj(obj);
    if (callback)
        callback(state, data);
    if (before && (before->flags & OBJFLAG_USED))
        GUI_SetSelected(before);
}

void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h)
{
    LCD_FillRect(x, y, w, h, 0);
}

static const char* ok_string(guiObject_t*, const void*)
{
    return _tr("Ok");
}

static const char* cancel_string(guiObject_t*, const void*)
{
    return _tr("Cancel");
}

static void ok_pressed(guiObject_t*, const void*)
{
    DialogClose(objDIALOG, 1);
}

static void cancel_pressed(guiObject_t*, const void*)
{
    DialogClose(objDIALOG, 0);
}
