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

// One pixel at (x, y) of the image, dropped outside it: lit is yellow (red
// and green full), unlit black.
static inline void put_pixel(unsigned x, unsigned y, unsigned color)
{
    if (x < IMAGE_WIDTH && y < IMAGE_HEIGHT) {
        u8* p = &gui.image[(y * IMAGE_WIDTH + x) * 3];
        p[0] = color ? 255 : 0;
        p[1] = color ? 255 : 0;
        p[2] = 0;
    }
}

// The cursor after a pixel drawn at (x, y): the next column, or the window's
// left edge on the next row. The window is read before the image is written,
// since the image shares the record with it.
static inline void advance(u16 x, u16 y, u16 xstart, u16 xend, s8 dir)
{
    u16 next = (u16)(x + 1);
    if (next > xend) {
        next = xstart;
        y = (u16)(y + dir);
    }
    gui.x = next;
    gui.y = y;
}

void LCD_DrawPixel(unsigned color)
{
    u16 x = gui.x, y = gui.y, xstart = gui.xstart, xend = gui.xend;
    s8 dir = gui.dir;
    put_pixel(x, y, color);
    advance(x, y, xstart, xend, dir);
}

// Spans of this length or shorter are written pixel by pixel; longer ones
// are copied whole.
#define SHORT_SPAN 4

// A row of lit pixels, the source of long lit spans.
struct LitRow {
    u8 px[IMAGE_WIDTH * 3];
    constexpr LitRow() : px()
    {
        for (unsigned i = 0; i < IMAGE_WIDTH; i++)
            px[3 * i] = px[3 * i + 1] = 255;
    }
};
static constexpr LitRow lit_row;

// n pixels of one image row from p on.
static inline void fill_span(u8* p, unsigned n, bool lit)
{
    if (n <= SHORT_SPAN) {
        const u8 v = lit ? 255 : 0;
        for (unsigned i = 0; i < n; i++, p += 3)
            p[0] = p[1] = v, p[2] = 0;
    } else if (lit) {
        memcpy(p, lit_row.px, n * 3);
    } else {
        memset(p, 0, n * 3);
    }
}

void LCD_DrawPixels(unsigned color, unsigned count)
{
    const bool lit = color != 0;
    const unsigned xstart = gui.xstart, xend = gui.xend;
    const s8 dir = gui.dir;
    unsigned x = gui.x, y = gui.y;
    while (count > 0) {
        // The rest of the cursor's row in the window, or what is left to draw.
        unsigned run = xend >= x ? xend - x + 1u : 1u;
        if (run > count)
            run = count;
        // Only the part inside the image is drawn; the cursor moves over all.
        if (y < IMAGE_HEIGHT && x < IMAGE_WIDTH) {
            unsigned room = IMAGE_WIDTH - x;
            fill_span(&gui.image[(y * IMAGE_WIDTH + x) * 3], run < room ? run : room, lit);
        }
        count -= run;
        x = (u16)(x + run);
        if (x > xend) {
            x = xstart;
            y = (u16)(y + dir);
        }
    }
    gui.x = (u16)x;
    gui.y = (u16)y;
}

// The window's left edge moves to x, so the cursor runs on from there.
void LCD_DrawPixelXY(unsigned x, unsigned y, unsigned color)
{
    u16 px = (u16)x, py = (u16)y, xend = gui.xend;
    s8 dir = gui.dir;
    gui.xstart = px;
    put_pixel(px, py, color);
    advance(px, py, px, xend, dir);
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
