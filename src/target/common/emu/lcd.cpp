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

void LCD_DrawPixels(unsigned color, unsigned count)
{
    const u8 lit = color ? 255 : 0;
    while (count > 0) {
        // The rest of the cursor's row in the window, or what is left to draw.
        unsigned run = gui.xend >= gui.x ? gui.xend - gui.x + 1u : 1u;
        if (run > count)
            run = count;
        // Only the part inside the image is drawn; the cursor moves over all.
        if (gui.y < IMAGE_HEIGHT && gui.x < IMAGE_WIDTH) {
            unsigned room = IMAGE_WIDTH - (unsigned)gui.x;
            unsigned n = run < room ? run : room;
            u8* p = &gui.image[(gui.y * IMAGE_WIDTH + gui.x) * 3];
            if (!lit) {
                memset(p, 0, n * 3);
            } else {
                for (unsigned i = 0; i < n; i++, p += 3)
                    p[0] = p[1] = lit, p[2] = 0;
            }
        }
        count -= run;
        gui.x = (u16)(gui.x + run);
        if (gui.x > gui.xend) {
            gui.x = gui.xstart;
            gui.y = (u16)(gui.y + gui.dir);
        }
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
