// The start-up page: the splash picture and the firmware version, left for
// the main page after the transmitter's splash delay or at any button. Owns
// the deadline, which is set once per run.
#include "config/display.h"
#include "hal.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "screen/lcd.h"
#include "transmitter.h"

#define SPLASH_FILE "media/splash.bmp"
#define SPLASH_MAX_W 126
#define SPLASH_DELAY_UNIT_MS 100

const char OrvaneVersion[] = "emu_korax-v5.x.x-2018-05-17";

static u32 deadline;

static unsigned splash_buttons(u32 buttons, unsigned flags, void* data);

void PAGE_SplashInit(int page)
{
    if (Transmitter.splash_delay == 0) {
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        return;
    }
    PAGE_SetActionCB(splash_buttons);
    u8 line_h = Display.metrics.line_height;
    u16 w, h;
    // A picture that would not leave room for the version line is left out.
    if (LCD_ImageDimensions(SPLASH_FILE, &w, &h) && w <= SPLASH_MAX_W && h + line_h < LCD_HEIGHT - 3) {
        GUI_CreateImageOffset(&gui_objs.u.splash.splash_image, (LCD_WIDTH - w) / 2, (LCD_HEIGHT - h - line_h) / 2,
                              w, h, 0, 0, SPLASH_FILE, nullptr, nullptr);
    }
    GUI_CreateLabelBox(&gui_objs.u.splash.version, 0, LCD_HEIGHT - 1 - line_h, LCD_WIDTH, line_h, &TINY_FONT,
                       nullptr, nullptr, OrvaneVersion);
}

void PAGE_SplashEvent()
{
    if (GUI_IsModal())
        return;
    u32 now = CLOCK_getms();
    if (!deadline) {
        deadline = now + Transmitter.splash_delay * SPLASH_DELAY_UNIT_MS;
        return;
    }
    if ((s32)(now - deadline) > 0)
        PAGE_ChangeByID(PAGEID_MAIN, 0);
}

void PAGE_SplashExit() {}

static unsigned splash_buttons(u32 buttons, unsigned flags, void* data)
{
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    return 1;
}
