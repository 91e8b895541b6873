// Text labels and the shared text-box renderer that labels and value
// selectors draw with. A label record holds its style, text source and press
// callback.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "pages/128x64x1/text_fit.h"
#include "screen/lcd.h"

#define BOX_RADIUS 3
// Boxes this narrow get square corners when selected.
#define NARROW_BOX 4
// Room for a text shortened to fit its frame.
#define FIT_TEXT_LEN 64

static void draw_brackets(u16 x, u16 y, u16 w, u16 h);

guiObject_t* GUI_CreateLabelBox(guiLabel_t* label, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc* desc,
                                guiStrCallback strCallback, guiPressCallback pressCallback, const void* data)
{
    memset(label, 0, sizeof(*label));
    guiObject_t* obj = &label->header;
    connect_object(obj, x, y, width, height, Label);
    label->desc = *desc;
    if ((width == 0 || height == 0) && label->desc.style != LABEL_UNDERLINE)
        label->desc.style = LABEL_NO_BOX;
    if (label->desc.font == 0)
        label->desc.font = LABEL_FONT.font ? LABEL_FONT.font : DEFAULT_FONT.font;
    label->strCallback = strCallback;
    label->pressCallback = pressCallback;
    label->cb_data = data;
    if (pressCallback)
        obj->flags |= OBJFLAG_SELECTABLE;
    return obj;
}

void GUI_SetLabelDesc(guiLabel_t* label, struct LabelDesc* desc)
{
    // Field by field: the record has padding bytes that hold whatever the
    // caller's copy happened to hold.
    const struct LabelDesc* o = &label->desc;
    if (o->font != desc->font || o->style != desc->style || o->align != desc->align ||
        o->font_color != desc->font_color || o->fill_color != desc->fill_color ||
        o->outline_color != desc->outline_color) {
        label->desc = *desc;
        _GUI_Redraw(&label->header);
    }
}

void GUI_DrawLabel(guiObject_t* obj)
{
    guiLabel_t* label = (guiLabel_t*)obj;
    const char* str = label->strCallback ? label->strCallback(obj, label->cb_data) : (const char*)label->cb_data;
    GUI_DrawLabelHelper(obj->box.x, obj->box.y, obj->box.width, obj->box.height, str ? str : "", &label->desc,
                        obj == objSELECTED);
}

void GUI_TouchLabel(guiObject_t* obj, s8 press_type)
{
    guiLabel_t* label = (guiLabel_t*)obj;
    if (label->pressCallback)
        label->pressCallback(obj, press_type, label->cb_data);
}

void GUI_DrawLabelHelper(u16 obj_x, u16 obj_y, u16 obj_w, u16 obj_h, const char* str, const struct LabelDesc* desc,
                         u8 is_selected)
{
    // A style without a font (a theme that names none) falls back to the
    // default font rather than printing nothing.
    LCD_SetFont(desc->font ? desc->font : DEFAULT_FONT.font);
    u16 text_w, text_h;
    LCD_GetStringDimensions((const u8*)str, &text_w, &text_h);
    int tw = text_w + 1, th = text_h;
    int x = obj_x, y = obj_y;
    int w = obj_w ? obj_w : tw;
    int h = obj_h ? obj_h : th;
    // Text in a frame that is wider than the inside of its box is shortened
    // (ending in "..") rather than run over the frame.
    char fitted[FIT_TEXT_LEN];
    // (Brackets of a tall box are above and below the text, not beside it.)
    int framed = desc->style == LABEL_BOX || desc->style == LABEL_SQUAREBOX ||
                 (desc->style == LABEL_BRACKET && h <= 2 * w);
    // Unframed text in a box of a fixed width is shortened likewise, so a
    // longer translation never runs into what stands beside it.
    if (framed && obj_w > 2 && tw > w - 1) {
        str = TEXTFIT_Shorten(fitted, sizeof(fitted), str, w - 2, desc->font ? desc->font : DEFAULT_FONT.font);
        LCD_GetStringDimensions((const u8*)str, &text_w, &text_h);
        tw = text_w + 1;
    } else if (!framed && obj_w > 1 && tw > w) {
        str = TEXTFIT_Shorten(fitted, sizeof(fitted), str, w - 1, desc->font ? desc->font : DEFAULT_FONT.font);
        LCD_GetStringDimensions((const u8*)str, &text_w, &text_h);
        tw = text_w + 1;
    }
    GUI_DrawBackground(x, y, w, h);
    switch (desc->style) {
    case LABEL_BOX:
    case LABEL_SQUAREBOX:
    case LABEL_BRACKET:
        if (is_selected) {
            if (desc->style == LABEL_SQUAREBOX || w <= NARROW_BOX)
                LCD_FillRect(x, y, w, h, 0xffff);
            else
                LCD_FillRoundRect(x, y, w, h, BOX_RADIUS, 0xffff);
        } else if (desc->style == LABEL_SQUAREBOX) {
            if (desc->fill_color == 0)
                LCD_DrawRect(x, y, w, h, 0xffff);
            else
                LCD_FillRect(x, y, w, h, desc->fill_color);
        } else if (desc->style == LABEL_BRACKET) {
            draw_brackets(x, y, w, h);
        } else {
            LCD_DrawRoundRect(x, y, w, h, BOX_RADIUS, 0xffff);
        }
        break;
    case LABEL_FILL:
        LCD_FillRect(x, y, w, h, is_selected ? 0xffff : desc->fill_color);
        break;
    default:
        if (desc->style == LABEL_INVERTED || is_selected)
            LCD_FillRect(x, y, w, h, 0xffff);
        break;
    }
    int text_x;
    if (desc->align == ALIGN_RIGHT)
        text_x = x + w - tw;
    else if (w > tw && desc->align != ALIGN_LEFT)
        text_x = x + 1 + (w - tw + 1) / 2;
    else
        text_x = x + 1;
    // Rounded down also when the text is higher than the box, so it stays
    // centred on the box instead of hanging below it.
    int spare = h - th + 1;
    int text_y = y + (spare >= 0 ? spare / 2 : -((1 - spare) / 2));
    // The line goes under the text's last row, where the descenders are, when
    // the box has room for it; else on that row.
    if (desc->style == LABEL_UNDERLINE)
        LCD_DrawFastHLine(x, text_y + th < y + h ? text_y + th : text_y + th - 1, w, 0xffff);
    u16 ink = (desc->style == LABEL_INVERTED || is_selected) ? (u16)~desc->font_color : desc->font_color;
    LCD_SetFontColor(ink);
    // Text that would start left of or above the display starts at its edge.
    LCD_PrintStringXY(text_x < 0 ? 0 : text_x, text_y < 0 ? 0 : text_y, str);
}

// Two brackets, above and below a tall box, else left and right of it.
static void draw_brackets(u16 x, u16 y, u16 w, u16 h)
{
    struct Pt {
        int x, y;
    };
    struct Pt a[4], b[4];
    if (h > 2 * w) {
        struct Pt top[4] = {{0, 2}, {2, 0}, {w - 3, 0}, {w - 1, 2}};
        struct Pt bottom[4] = {{0, h - 3}, {2, h - 1}, {w - 3, h - 1}, {w - 1, h - 3}};
        memcpy(a, top, sizeof(a));
        memcpy(b, bottom, sizeof(b));
    } else {
        struct Pt left[4] = {{2, 0}, {0, 2}, {0, h - 3}, {2, h - 1}};
        struct Pt right[4] = {{w - 3, 0}, {w - 1, 2}, {w - 1, h - 3}, {w - 3, h - 1}};
        memcpy(a, left, sizeof(a));
        memcpy(b, right, sizeof(b));
    }
    for (int i = 0; i < 3; i++) {
        LCD_DrawLine(x + a[i].x, y + a[i].y, x + a[i + 1].x, y + a[i + 1].y, 0xffff);
        LCD_DrawLine(x + b[i].x, y + b[i].y, x + b[i + 1].x, y + b[i + 1].y, 0xffff);
    }
}
