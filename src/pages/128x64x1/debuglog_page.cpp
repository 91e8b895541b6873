// The "Debuglog" page: the newest lines of the console, newest first, each
// numbered by its row. Redrawn when a character was printed since the last
// look. Reads the debug log's ring, never writes it.
#include <cstring>

#include "config/display.h"
#include "debuglog.h"
#include "misc.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/text_fit.h"

// One column stays free between the text and the scroll bar; the text
// starts one pixel into its box.
#define LINE_W 123
#define TEXT_MARGIN 2
// Room for "19:" and a whole line of the ring.
#define LINE_TEXT_LEN (4 + DEBUGLOG_SIZE)

static u8 line_pos[DEBUGLOG_LINES];
static char line_text[NUM_ROW_OBJS][LINE_TEXT_LEN];
static char full_line[LINE_TEXT_LEN];

static int row_cb(int absrow, int relrow, int y, void* data);
static const char* line_cb(guiObject_t* obj, const void* data);

void PAGE_DebuglogInit(int page)
{
    struct debuglog_obj* o = &gui_objs.u.debuglog;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_DEBUGLOG));
    DEBUGLOG_TakeChanged();
    DEBUGLOG_FindLineEnds(line_pos);
    u8 header_h = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, header_h, LCD_WIDTH, LCD_HEIGHT - header_h, Display.metrics.line_space,
                         DEBUGLOG_LINES, row_cb, nullptr, nullptr, nullptr);
}

void PAGE_DebuglogEvent()
{
    if (!DEBUGLOG_TakeChanged())
        return;
    DEBUGLOG_FindLineEnds(line_pos);
    struct debuglog_obj* o = &gui_objs.u.debuglog;
    for (int i = 0; i < NUM_ROW_OBJS; i++) {
        if (o->line[i].header.flags & OBJFLAG_USED)
            GUI_Redraw(&o->line[i]);
    }
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    GUI_CreateLabelBox(&gui_objs.u.debuglog.line[relrow], 0, y, LINE_W, Display.metrics.line_height, &LIST_FONT,
                       line_cb, nullptr, (const void*)(intptr_t)absrow);
    return 0;
}

// The row's text is made when it is drawn, from the line starts found last. A
// label does not clip its text, so a console line too long for the row ends
// in ".." instead of running into the scroll bar.
static const char* line_cb(guiObject_t* obj, const void* data)
{
    int row = (int)(intptr_t)data;
    struct debuglog_obj* o = &gui_objs.u.debuglog;
    int rel = (int)((guiLabel_t*)obj - o->line);
    full_line[0] = 0;
    if (line_pos[row] != DEBUGLOG_NO_LINE) {
        tfp_snprintf(full_line, LINE_TEXT_LEN, "%d:", row);
        unsigned n = strlen(full_line);
        DEBUGLOG_GetLine(line_pos[row], full_line + n, LINE_TEXT_LEN - n);
    }
    return TEXTFIT_Shorten(line_text[rel], LINE_TEXT_LEN, full_line, LINE_W - TEXT_MARGIN, LIST_FONT.font);
}
