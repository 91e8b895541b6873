// The display frame buffer: a drawing window with a cursor that writes lit
// (yellow) and unlit (black) pixels into the emulator's display image.
#include <cstring>

#include "hal.h"
#include "target/common/emu/emu.h"
#include "target/emu_korax/emu_state.h"

static bool changed;

void LCD_Clear(unsigned)
{
    memset(gui.image, 0, sizeof(gui.image));
    changed = true;
}

void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir)
{
    gui.xstart = x0;
    gui.ystart = y0;
    gui.xend = x1;
    gui.yend = y1;
    gui.x = x0;
    if (dir == DRAW_NWSE) {
        gui.y = y0;
        gui.dir = 1;
    } else {
        gui.y = y1;
        gui.dir = -1;
    }
    EMU_PumpEvents();
}

void LCD_DrawPixel(unsigned color)
{
    if (gui.x < IMAGE_WIDTH && gui.y < IMAGE_HEIGHT) {
        u8* p = &gui.image[(gui.y * IMAGE_WIDTH + gui.x) * 3];
        p[0] = color ? 255 : 0;
        p[1] = color ? 255 : 0;
        p[2] = 0;
    }
    gui.x++;
    if (gui.x > gui.xend) {
        gui.x = gui.xstart;
        gui.y += gui.dir;
    }
}

void LCD_DrawPixelXY(unsigned x, unsigned y, unsigned color)
{
    gui.xstart = x;
    gui.x = x;
    gui.y = y;
    LCD_DrawPixel(color);
}

void LCD_DrawStop()
{
    changed = true;
}

void LCD_ForceUpdate()
{
    if (changed) {
        changed = false;
        EMU_DisplayChanged();
    }
}
