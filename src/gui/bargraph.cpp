// Bar graphs: channel bars filled from one end, and trim indicators with
// centre and +-100 % ticks. The value comes from the creator's callback.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

// Creation fills the caller's record and links it into the object list; each draw then asks the
// callback for the value afresh, clamps it to min..max and turns it into a pixel offset with one
// linear scale. Bars split their inside into a lit and an unlit part, while trims clear the
// inside, then draw ticks and a thin value line. No value is kept between draws.
#define TICK_LEN 2
#define FULL_SCALE 100

static void draw_trim(guiBarGraph_t* graph, s32 v, const struct disp_bargraph* colors);
static s32 scale(s32 v, s32 min, s32 max, s32 len);
static void fill(int x, int y, int w, int h);

guiObject_t* GUI_CreateBarGraph(guiBarGraph_t* graph, u16 x, u16 y, u16 width, u16 height, s16 min, s16 max,
                                u8 direction, s32 (*Callback)(void* data), void* cb_data)
{
    // Clearing has to come before connect_object, which fills in the header; the other order would
    // wipe it.
    memset(graph, 0, sizeof(*graph));
    connect_object(&graph->header, x, y, width, height, BarGraph);
    graph->min = min;
    graph->max = max;
    graph->direction = direction;
    graph->CallBack = Callback;
    graph->cb_data = cb_data;
    return &graph->header;
}

void GUI_DrawBarGraph(guiObject_t* obj)
{
    guiBarGraph_t* graph = (guiBarGraph_t*)obj;
    const struct guiBox* box = &obj->box;
    int is_bar = graph->direction == BAR_HORIZONTAL || graph->direction == BAR_VERTICAL;
    const struct disp_bargraph* colors = is_bar ? &Display.bargraph : &Display.trim;
    // Without a callback the value is 0, which is still clamped: a range of 10..50 then shows 10.
    // The clamp keeps every scaled length within 0..len, so the unlit remainder never goes
    // negative.
    s32 v = graph->CallBack ? graph->CallBack(graph->cb_data) : 0;
    if (v > graph->max)
        v = graph->max;
    if (v < graph->min)
        v = graph->min;
    LCD_DrawRect(box->x, box->y, box->width, box->height, colors->outline_color);
    if (!is_bar) {
        draw_trim(graph, v, colors);
        return;
    }
    // The inner sizes are u16, so a width of 1 would wrap to 65535.
    if (box->width < 2 || box->height < 2)
        return;
    u16 ix = box->x + 1, iy = box->y + 1, iw = box->width - 2, ih = box->height - 2;
    if (graph->direction == BAR_HORIZONTAL) {
        u16 len = scale(v, graph->min, graph->max, iw);
        LCD_FillRect(ix, iy, len, ih, 0xffff);
        if (Display.flags & BAR_TRANSPARENT)
            GUI_DrawBackground(ix + len, iy, iw - len, ih);
        else
            LCD_FillRect(ix + len, iy, iw - len, ih, colors->bg_color);
    } else {
        u16 len = scale(v, graph->min, graph->max, ih);
        // Vertical bars grow upwards, so the lit part starts len rows above the inner bottom edge.
        LCD_FillRect(ix, iy + ih - len, iw, len, 0xffff);
        if (Display.flags & BAR_TRANSPARENT)
            GUI_DrawBackground(ix, iy, iw, ih - len);
        else
            LCD_FillRect(ix, iy, iw, ih - len, colors->bg_color);
    }
}

// (v - min) * len / (max - min), 0 for an empty range.
static s32 scale(s32 v, s32 min, s32 max, s32 len)
{
    // With -100..100, v = 50 and len = 98 this gives 150 * 98 / 200 = 73, rounded down.
    return max > min ? (v - min) * len / (max - min) : 0;
}

static void draw_trim(guiBarGraph_t* graph, s32 v, const struct disp_bargraph*)
{
    const struct guiBox* box = &graph->header.box;
    int x = box->x, y = box->y, w = box->width, h = box->height;
    if (w >= 2 && h >= 2)
        LCD_FillRect(x + 1, y + 1, w - 2, h - 2, 0);
    int min = graph->min, max = graph->max;
    // The 100 % ticks need a symmetric range wider than 100 and at most 200: -125..125 has them,
    // -100..100 has only the centre tick. At len = 50 they fall at 45 and 5.
    int with_100 = max > FULL_SCALE && max <= 2 * FULL_SCALE && (min < 0 ? -min : min) == max;
    int centre = (max + min) / 2;
    if (graph->direction == TRIM_VERTICAL) {
        // Offsets run from 0 on the bottom row to h - 1 on the top row.
        int len = h - 1;
        // Every position, the centre tick's too, counts from the bottom, so
        // the centre tick meets the centre bar whatever the height.
        int ticks[3] = {len / 2, scale(FULL_SCALE, min, max, len), scale(-FULL_SCALE, min, max, len)};
        for (int i = 0; i < (with_100 ? 3 : 1); i++) {
            int ty = y + len - ticks[i];
            // Each tick covers the outline and one pixel outside the box.
            fill(x - 1, ty, TICK_LEN, 1);
            fill(x + w - 1, ty, TICK_LEN, 1);
        }
        int p = y + len - scale(v, min, max, len);
        // The line is three pixels thick exactly at centre, one elsewhere.
        if (v == centre)
            fill(x, p - 1, w, 3);
        else
            fill(x, p, w, 1);
        return;
    }
    int inverted = graph->direction == TRIM_INVHORIZONTAL;
    int len = w - 1;
    int ticks[3] = {len / 2, scale(FULL_SCALE, min, max, len), scale(-FULL_SCALE, min, max, len)};
    for (int i = 0; i < (with_100 ? 3 : 1); i++) {
        int tx = (i == 0 || !inverted) ? x + ticks[i] : x + len - ticks[i];
        fill(tx, y - 1, 1, TICK_LEN);
        fill(tx, y + h - 1, 1, TICK_LEN);
    }
    int p = scale(v, min, max, len);
    // Inversion mirrors the offset, so min lies at the right edge.
    p = inverted ? x + len - p : x + p;
    if (v == centre)
        fill(p - 1, y, 3, h);
    else
        fill(p, y, 1, h);
}

// A lit area that may start left of or above the display.
static void fill(int x, int y, int w, int h)
{
    // A tick at x = -1 with width 2 becomes width 1 at x = 0.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (w > 0 && h > 0)
        LCD_FillRect(x, y, w, h, 0xffff);
}
