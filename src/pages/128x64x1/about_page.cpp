// The "About" page: the project's address and the firmware version this
// build carries. No state.
#include "config/display.h"
#include "config/language.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define ORVANE_ADDRESS "www.orvane.org"
// Rows are 15 pixels apart, so ROW_Y(1), ROW_Y(2) and ROW_Y(3) give 15, 30 and 45; row 0 is left
// to the header.
#define ROW_Y(n) (15 * (n))

void PAGE_AboutInit(int page)
{
    struct about_obj* o = &gui_objs.u.about;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_ABOUT));
    u8 h = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->label[0], 0, ROW_Y(1), LCD_WIDTH, h, &DEFAULT_FONT, nullptr, nullptr, ORVANE_ADDRESS);
    GUI_CreateLabelBox(&o->label[1], 0, ROW_Y(2), LCD_WIDTH, h, &DEFAULT_FONT, nullptr, nullptr,
                       _tr("Orvane FW version:"));
    // The version string is handed over as the label's text, with no callback, and in a smaller
    // font than the two lines above it.
    GUI_CreateLabelBox(&o->label[2], 0, ROW_Y(3), LCD_WIDTH, h, &TINY_FONT, nullptr, nullptr, OrvaneVersion);
}
