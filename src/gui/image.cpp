// Pictures: a window of a BMP file in a box, selectable when it has a press
// callback; changing the picture is detected by the name's address and CRC.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "misc.h"
#include "screen/lcd.h"

// Shows part of a BMP file in a box, with a one-pixel white frame while it is selected. Creation
// and change both store the name, its CRC and the offsets, and then set the transparency flag from
// the new file. GUI_ReplaceImage first fits the box to the picture, then hands over to
// GUI_ChangeImage, which asks for the redraw. The name is kept as a pointer, so the string must
// outlive the image.
static u32 name_crc(const char* file);
static void set_transparency(guiImage_t* image);

guiObject_t* GUI_CreateImageOffset(guiImage_t* image, u16 x, u16 y, u16 width, u16 height, u16 x_off, u16 y_off,
                                   const char* file, guiPressCallback CallBack, const void* cb_data)
{
    memset(image, 0, sizeof(*image));
    guiObject_t* obj = &image->header;
    connect_object(obj, x, y, width, height, Image);
    image->file = file;
    image->x_off = x_off;
    image->y_off = y_off;
    image->crc = name_crc(file);
    image->callback = CallBack;
    image->cb_data = cb_data;
    if (CallBack)
        obj->flags |= OBJFLAG_SELECTABLE;
    set_transparency(image);
    return obj;
}

void GUI_DrawImage(guiObject_t* obj)
{
    guiImage_t* image = (guiImage_t*)obj;
    const struct guiBox* box = &obj->box;
    // The box grown by one pixel, where the selection frame goes.
    int gx = box->x > 0 ? box->x - 1 : 0, gy = box->y > 0 ? box->y - 1 : 0;
    // At x = 5 and width 10 the frame starts at 4 and is 12 wide; at x = 0 there is no column to
    // the left, so it starts at 0 and is 11 wide.
    int gw = box->width + 2 - (box->x > 0 ? 0 : 1), gh = box->height + 2 - (box->y > 0 ? 0 : 1);
    GUI_DrawBackground(gx, gy, gw, gh);
    if (image->file)
        LCD_DrawWindowedImageFromFile(box->x, box->y, image->file, box->width, box->height, image->x_off,
                                      image->y_off);
    if (obj == objSELECTED)
        LCD_DrawRect(gx, gy, gw, gh, 0xffff);
}

void GUI_TouchImage(guiObject_t* obj, s8 press_type)
{
    guiImage_t* image = (guiImage_t*)obj;
    if (image->callback)
        image->callback(obj, press_type, image->cb_data);
}

void GUI_ChangeImage(guiImage_t* image, const char* file, u16 x_off, u16 y_off)
{
    u32 crc = name_crc(file);
    if (image->file == file && image->crc == crc && image->x_off == x_off && image->y_off == y_off)
        return;
    image->file = file;
    image->crc = crc;
    image->x_off = x_off;
    image->y_off = y_off;
    set_transparency(image);
    _GUI_Redraw(&image->header);
}

void GUI_ReplaceImage(guiImage_t* image, const char* file, u16 x_off, u16 y_off)
{
    u32 crc = name_crc(file);
    // GUI_ChangeImage makes the same test, but here it also spares an unchanged picture the
    // dimension lookup and leaves its box alone.
    if (image->file == file && image->crc == crc && image->x_off == x_off && image->y_off == y_off)
        return;
    struct guiBox* box = &image->header.box;
    u16 w, h;
    if (file && LCD_ImageDimensions(file, &w, &h)) {
        // Clear what the old, larger picture covered and the new one does not.
        if (h < box->height)
            GUI_DrawBackground(box->x, box->y + h, box->width, box->height - h);
        if (w < box->width)
            GUI_DrawBackground(box->x + w, box->y, box->width - w, box->height);
        // Stored only after both strips are cleared, since they are measured from the old size.
        box->width = w;
        box->height = h;
    }
    GUI_ChangeImage(image, file, x_off, y_off);
}

static u32 name_crc(const char* file)
{
    // Covers the name, not the file's contents: new contents under the same name go unnoticed.
    return file ? Crc(file, strlen(file)) : 0;
}

static void set_transparency(guiImage_t* image)
{
    if (image->file && LCD_ImageIsTransparent(image->file))
        image->header.flags |= OBJFLAG_TRANSPARENT;
    else
        image->header.flags &= ~OBJFLAG_TRANSPARENT;
}
