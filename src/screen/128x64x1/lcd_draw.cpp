// Lines, rectangles, rounded rectangles and run-length pictures, built only on
// the frame buffer's drawing window. Its only state says what the lines being
// drawn belong to, for the drawing trace.
#include "hal.h"
#include "screen/128x64x1/usb_logo.h"
#include "screen/lcd.h"

enum {
    CORNER_TOP_LEFT = 1,
    CORNER_TOP_RIGHT = 2,
    CORNER_BOTTOM_RIGHT = 4,
    CORNER_BOTTOM_LEFT = 8,
};

// What a line or pixel drawn now is part of: a line of its own, an outline or
// a filled rounded box.
static enum LcdTraceKind line_kind = LCD_TRACE_LINE;

static void fill_area(u16 x, u16 y, u16 w, u16 h, u16 color);
static void clip_span(int* start, int* len, int limit);
static u16 fit_radius(u16 r, u16 w, u16 h);
static void put(int x, int y, u16 color);
static void round_corners(int cx, int cy, int r, u8 corners, u16 color);
static void fill_round_halves(int cx, int cy, int r, int side, int stretch, u16 color);

// Takes signed coordinates because rounded ends may start off screen. A line at y = -3 with h = 10
// is drawn as 7 pixels from row 0, while the trace gets the uncut values.
void LCD_DrawFastVLine(s16 x, s16 y, s16 h, u16 color)
{
    LCD_Trace(line_kind, x, y, 1, h, color);
    int ys = y, len = h;
    if (x < 0 || x >= LCD_WIDTH)
        return;
    clip_span(&ys, &len, LCD_HEIGHT);
    if (len <= 0)
        return;
    LCD_DrawStart(x, ys, x, ys + len - 1, DRAW_NWSE);
    LCD_DrawPixels(color, (unsigned)len);
    LCD_DrawStop();
}

// Calls fill_area rather than LCD_FillRect so that the trace records a line, not also a fill.
void LCD_DrawFastHLine(u16 x, u16 y, u16 w, u16 color)
{
    LCD_Trace(line_kind, x, y, w, 1, color);
    fill_area(x, y, w, 1, color);
}

void LCD_FillRect(u16 x, u16 y, u16 w, u16 h, u16 color)
{
    LCD_Trace(LCD_TRACE_FILL, x, y, w, h, color);
    fill_area(x, y, w, h, color);
}

static void fill_area(u16 x, u16 y, u16 w, u16 h, u16 color)
{
    // Clipping here keeps a huge size from streaming millions of dropped pixels.
    int xs = x, ys = y, cw = w, ch = h;
    clip_span(&xs, &cw, LCD_WIDTH);
    clip_span(&ys, &ch, LCD_HEIGHT);
    if (cw <= 0 || ch <= 0)
        return;
    LCD_DrawStart(xs, ys, xs + cw - 1, ys + ch - 1, DRAW_NWSE);
    // The count must equal the window's area; after clipping it is at most one screen, so the
    // product cannot overflow.
    LCD_DrawPixels(color, (unsigned)(cw * ch));
    LCD_DrawStop();
}

void LCD_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 color)
{
    int ax = x0, ay = y0, bx = x1, by = y1;
    // Steep lines swap x and y so that the loop runs along the longer axis and leaves no gaps; the
    // pixel calls swap them back.
    int steep = (by > ay ? by - ay : ay - by) > (bx > ax ? bx - ax : ax - bx);
    if (steep) {
        int t = ax; ax = ay; ay = t;
        t = bx; bx = by; by = t;
    }
    if (ax > bx) {
        int t = ax; ax = bx; bx = t;
        t = ay; ay = by; by = t;
    }
    int dx = bx - ax;
    int dy = by > ay ? by - ay : ay - by;
    // The error starts at half of dx and loses dy per pixel; below zero, y moves one step. From
    // (0,0) to (4,2) this gives (0,0), (1,0), (2,1), (3,1), (4,2). Equal end points give one
    // pixel.
    int err = dx / 2;
    int ystep = ay < by ? 1 : -1;
    LCD_DrawStart(0, 0, LCD_WIDTH - 1, LCD_HEIGHT - 1, DRAW_NWSE);
    for (int x = ax, y = ay; x <= bx; x++) {
        if (steep) {
            LCD_Trace(line_kind, y, x, 1, 1, color);
            LCD_DrawPixelXY(y, x, color);
        } else {
            LCD_Trace(line_kind, x, y, 1, 1, color);
            LCD_DrawPixelXY(x, y, color);
        }
        err -= dy;
        if (err < 0) {
            y += ystep;
            err += dx;
        }
    }
    LCD_DrawStop();
}

void LCD_DrawRect(u16 x, u16 y, u16 w, u16 h, u16 color)
{
    if (w == 0 || h == 0)
        return;
    LCD_Trace(LCD_TRACE_FRAME, x, y, w, h, color);
    // The four sides are traced as parts of the frame announced above; the kind must be set back
    // afterwards, or later single lines would be traced as outlines.
    line_kind = LCD_TRACE_OUTLINE;
    LCD_DrawFastHLine(x, y, w, color);
    LCD_DrawFastHLine(x, y + h - 1, w, color);
    LCD_DrawFastVLine(x, y, h, color);
    LCD_DrawFastVLine(x + w - 1, y, h, color);
    line_kind = LCD_TRACE_LINE;
}

void LCD_DrawRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color)
{
    if (w == 0 || h == 0)
        return;
    // Has to come before the straight parts are computed, so that w - 2 * r and h - 2 * r cannot
    // go negative.
    r = fit_radius(r, w, h);
    LCD_Trace(LCD_TRACE_FRAME, x, y, w, h, color);
    line_kind = LCD_TRACE_OUTLINE;
    LCD_DrawFastHLine(x + r, y, w - 2 * r, color);
    LCD_DrawFastHLine(x + r, y + h - 1, w - 2 * r, color);
    LCD_DrawFastVLine(x, y + r, h - 2 * r, color);
    LCD_DrawFastVLine(x + w - 1, y + r, h - 2 * r, color);
    // The straight sides open and close windows of their own, so the window for the corner pixels
    // is opened only after them.
    LCD_DrawStart(0, 0, LCD_WIDTH - 1, LCD_HEIGHT - 1, DRAW_NWSE);
    // The arc centres lie r pixels inside each edge: x = 10, w = 20, r = 4 puts them in columns 14
    // and 25. A radius of 0 draws no arcs.
    round_corners(x + r, y + r, r, CORNER_TOP_LEFT, color);
    round_corners(x + w - r - 1, y + r, r, CORNER_TOP_RIGHT, color);
    round_corners(x + w - r - 1, y + h - r - 1, r, CORNER_BOTTOM_RIGHT, color);
    round_corners(x + r, y + h - r - 1, r, CORNER_BOTTOM_LEFT, color);
    LCD_DrawStop();
    line_kind = LCD_TRACE_LINE;
}

void LCD_FillRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color)
{
    if (w == 0 || h == 0)
        return;
    r = fit_radius(r, w, h);
    LCD_FillRect(x + r, y, w - 2 * r, h, color);
    // Makes the outermost arc line span the full height: with h = 20 and r = 4 it is 11, and 2 * 4
    // + 1 + 11 = 20.
    int stretch = h - 2 * r - 1;
    line_kind = LCD_TRACE_FILL;
    // The ends start one column beyond their centres, right next to the middle block. No window is
    // opened here, as LCD_DrawFastVLine opens one per line.
    fill_round_halves(x + w - r - 1, y + r, r, 1, stretch, color);
    fill_round_halves(x + r, y + r, r, -1, stretch, color);
    line_kind = LCD_TRACE_LINE;
}

// The high bit picks `color` or 0 and the low seven bits give the run length, so 0x85 is five
// pixels of `color` and 0x05 five of 0. The caller must have opened the window.
void LCD_DrawRLE(const u8* data, int len, u32 color)
{
    for (int i = 0; i < len; i++) {
        u32 c = (data[i] & 0x80) ? color : 0;
        for (int n = data[i] & 0x7f; n > 0; n--)
            LCD_DrawPixel(c);
    }
}

void LCD_DrawUSBLogo(int lcd_width, int lcd_height)
{
    int x = (lcd_width - USB_LOGO_WIDTH) / 2;
    int y = (lcd_height - (USB_LOGO_HEIGHT - 1)) / 2;
    // The window must be exactly as wide as the logo, because the runs carry no row ends and wrap
    // at its edge.
    LCD_DrawStart(x, y, x + USB_LOGO_WIDTH - 1, y + USB_LOGO_HEIGHT - 1, DRAW_NWSE);
    LCD_DrawRLE(usb_logo, sizeof(usb_logo), 0xffff);
    LCD_DrawStop();
}

// Cuts the span start .. start + len - 1 to 0 .. limit - 1.
static void clip_span(int* start, int* len, int limit)
{
    // Start -3 with length 10 becomes 0 and 7. A span wholly before 0 leaves a length of zero or
    // less, which callers must test for.
    if (*start < 0) {
        *len += *start;
        *start = 0;
    }
    if (*start >= limit) {
        *len = 0;
        return;
    }
    if (*start + *len > limit)
        *len = limit - *start;
}

// A radius larger than half the box would give negative straight parts.
static u16 fit_radius(u16 r, u16 w, u16 h)
{
    // Halving against both sides in turn keeps the smaller limit: r = 12 in a 20 by 9 box becomes
    // 10, then 4.
    if (2 * r > w)
        r = w / 2;
    if (2 * r > h)
        r = h / 2;
    return r;
}

static void put(int x, int y, u16 color)
{
    LCD_Trace(line_kind, x, y, 1, 1, color);
    // Corners near the top or left edge can give negative coordinates, which are dropped here
    // after being traced.
    if (x >= 0 && y >= 0)
        LCD_DrawPixelXY(x, y, color);
}

struct ArcPen {
    int cx, cy;
    u8 corners;  // for outlines
    int side;    // for fills: -1 left half, +1 right half
    int stretch; // for fills: extra length over the straight middle
    u16 color;
};

// The midpoint circle walk: calls `step` for every (x, y) of one octant.
static void circle_walk(int r, void (*step)(const struct ArcPen* pen, int x, int y), const struct ArcPen* pen)
{
    // The sign of f tells whether y must step inwards before the next x. For r = 4 the steps are
    // (1,4), (2,3), (3,3). The point (0,r) is not reported, and r = 0 reports nothing.
    int f = 1 - r, ddF_x = 1, ddF_y = -2 * r, x = 0, y = r;
    while (x < y) {
        if (f >= 0) {
            y--;
            ddF_y += 2;
            f += ddF_y;
        }
        x++;
        ddF_x += 2;
        f += ddF_x;
        step(pen, x, y);
    }
}

// Each step covers one octant, so every corner also plots the point with x and y exchanged to
// complete its quarter circle.
static void arc_pixels(const struct ArcPen* p, int x, int y)
{
    if (p->corners & CORNER_TOP_LEFT) {
        put(p->cx - y, p->cy - x, p->color);
        put(p->cx - x, p->cy - y, p->color);
    }
    if (p->corners & CORNER_TOP_RIGHT) {
        put(p->cx + x, p->cy - y, p->color);
        put(p->cx + y, p->cy - x, p->color);
    }
    if (p->corners & CORNER_BOTTOM_RIGHT) {
        put(p->cx + x, p->cy + y, p->color);
        put(p->cx + y, p->cy + x, p->color);
    }
    if (p->corners & CORNER_BOTTOM_LEFT) {
        put(p->cx - y, p->cy + x, p->color);
        put(p->cx - x, p->cy + y, p->color);
    }
}

static void arc_lines(const struct ArcPen* p, int x, int y)
{
    // Two columns per step, one near the centre and one near the edge: step (1,4) gives heights 9
    // and 3, each plus the stretch.
    LCD_DrawFastVLine(p->cx + p->side * x, p->cy - y, 2 * y + 1 + p->stretch, p->color);
    LCD_DrawFastVLine(p->cx + p->side * y, p->cy - x, 2 * x + 1 + p->stretch, p->color);
}

static void round_corners(int cx, int cy, int r, u8 corners, u16 color)
{
    struct ArcPen pen = {cx, cy, corners, 0, 0, color};
    circle_walk(r, arc_pixels, &pen);
}

// The left (side -1) or right (side +1) rounded end of a filled rounded box:
// vertical lines stretched over the straight middle part.
static void fill_round_halves(int cx, int cy, int r, int side, int stretch, u16 color)
{
    struct ArcPen pen = {cx, cy, 0, side, stretch, color};
    circle_walk(r, arc_lines, &pen);
}
