// The XY graph of curves: background, grid, axes, the curve from the
// creator's callback column by column, and the editable points.
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "screen/lcd.h"

#define POINT_HALF 2  // points are 5 x 5 squares

// The caller supplies the storage. The curve and point callbacks are kept with cb_data and run on
// each draw, so that data must outlive the graph's use. A grid distance of 0 leaves out those grid
// lines.
guiObject_t* GUI_CreateXYGraph(guiXYGraph_t* graph, u16 x, u16 y, u16 width, u16 height, s16 min_x, s16 min_y,
                               s16 max_x, s16 max_y, u16 gridx, u16 gridy, s32 (*Callback)(s32 xval, void* data),
                               u8 (*point_cb)(s16* x, s16* y, u8 pos, void* data),
                               u8 (*touch_cb)(s16 x, s16 y, void* data), void* cb_data)
{
    memset(graph, 0, sizeof(*graph));
    connect_object(&graph->header, x, y, width, height, XYGraph);
    graph->min_x = min_x;
    graph->min_y = min_y;
    graph->max_x = max_x;
    graph->max_y = max_y;
    graph->grid_x = gridx;
    graph->grid_y = gridy;
    graph->CallBack = Callback;
    graph->point_cb = point_cb;
    graph->touch_cb = touch_cb;
    graph->cb_data = cb_data;
    return &graph->header;
}

void GUI_DrawXYGraph(guiObject_t* obj)
{
    guiXYGraph_t* graph = (guiXYGraph_t*)obj;
    const struct guiBox* box = &obj->box;
    const struct disp_xygraph* c = &Display.xygraph;
    s32 bx = box->x, by = box->y, bw = box->width, bh = box->height;
    s32 min_x = graph->min_x, max_x = graph->max_x, min_y = graph->min_y, max_y = graph->max_y;
    // An empty box or range would lead to divisions by zero below.
    if (bw == 0 || bh == 0 || max_x <= min_x || max_y <= min_y)
        return;
    // Both ends of the range count: -100..100 spans 201 values.
    s32 span_x = max_x - min_x + 1, span_y = max_y - min_y + 1;
    LCD_FillRect(bx, by, bw, bh, c->bg_color);
    if (graph->grid_x) {
        // Lines are counted from min_x, not from zero, and the two ends get none. Zero is left to
        // the axis. With width 100 and range -100..100, the line for -50 lands at 51 * 100 / 201 =
        // 25.
        for (s32 xv = min_x + graph->grid_x; xv < max_x; xv += graph->grid_x) {
            if (xv != 0)
                LCD_DrawFastVLine(bx + (xv - min_x + 1) * bw / span_x, by, bh, c->grid_color);
        }
    }
    if (graph->grid_y) {
        for (s32 yv = min_y + graph->grid_y; yv < max_y; yv += graph->grid_y) {
            if (yv != 0)
                LCD_DrawFastHLine(bx, by + bh - (yv - min_y + 1) * bh / span_y, bw, c->grid_color);
        }
    }
    // An axis appears when zero lies strictly inside the range. For -100..100 and width 100 it is
    // at column 50.
    if (min_x < 0 && max_x > 0)
        LCD_DrawFastVLine(bx + bw * -min_x / (max_x - min_x), by, bh, c->axis_color);
    if (min_y < 0 && max_y > 0)
        LCD_DrawFastHLine(bx, by + bh - bh * -min_y / (max_y - min_y), bw, c->axis_color);
    if (graph->CallBack) {
        s32 last_x = 0, last_y = 0;
        for (s32 col = 0; col < bw; col++) {
            // Since col is less than bw, xv cannot pass max_x. For -100..100 and width 100, column
            // 99 asks for -100 + 198 = 98.
            s32 xv = min_x + span_x * col / bw;
            s32 yv = graph->CallBack(xv, graph->cb_data);
            // Rows count up from the bottom while the screen counts down, hence the subtraction
            // for py.
            s32 row = (yv - min_y) * bh / span_y;
            s32 px = bx + col, py = by + bh - row - 1;
            // Keep the line inside the box even for values off the scale.
            if (py < by)
                py = by;
            if (py > by + bh - 1)
                py = by + bh - 1;
            // The first column has no predecessor and just sets the starting point.
            if (col > 0)
                LCD_DrawLine(last_x, last_y, px, py, c->fg_color);
            last_x = px;
            last_y = py;
        }
    }
    if (graph->point_cb) {
        s16 xv, yv;
        // The callback fills in one point and returns 0 to end the list. The limit of 255 also
        // ends the loop before the u8 index could wrap to 0.
        for (u8 i = 0; i < 255 && graph->point_cb(&xv, &yv, i, graph->cb_data); i++) {
            s32 px = bx + (xv - min_x + 1) * bw / span_x;
            s32 py = by + bh - (yv - min_y + 1) * bh / span_y;
            s32 x0 = px - POINT_HALF, y0 = py - POINT_HALF, x1 = px + POINT_HALF, y1 = py + POINT_HALF;
            if (x0 < bx)
                x0 = bx;
            if (y0 < by)
                y0 = by;
            if (x1 > bx + bw - 1)
                x1 = bx + bw - 1;
            if (y1 > by + bh - 1)
                y1 = by + bh - 1;
            // A point far outside has its corners crossed by the clipping: a centre 5 columns left
            // of the box gives x1 = bx - 3, below x0 = bx.
            if (x1 >= x0 && y1 >= y0)
                LCD_FillRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, c->point_color);
        }
    }
    // The outline comes last so that it covers curve and points at the edge. Giving it the
    // background color turns it off.
    if (c->outline_color != c->bg_color)
        LCD_DrawRect(bx, by, bw, bh, c->outline_color);
}
