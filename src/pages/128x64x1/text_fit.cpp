// Shortening a text to the width of the box it is shown in: the last
// characters give way to "..", one more on each pass. No state.
#include "pages/128x64x1/text_fit.h"

#include <cstring>

#include "misc.h"
#include "screen/lcd.h"

static const char ELLIPSIS[] = "..";

const char* TEXTFIT_Shorten(char* buf, size_t size, const char* text, u16 width, u8 font)
{
    tfp_snprintf(buf, size, "%s", text);
    u8 old_font = LCD_GetFont();
    LCD_SetFont(font);
    u16 w, h;
    LCD_GetStringDimensions((const u8*)buf, &w, &h);
    size_t len = strlen(buf);
    while (w > width && len > 0) {
        len--;
        // Never cut inside a UTF-8 sequence.
        while (len > 0 && ((u8)buf[len] & 0xc0) == 0x80)
            len--;
        tfp_snprintf(buf + len, size - len, "%s", ELLIPSIS);
        LCD_GetStringDimensions((const u8*)buf, &w, &h);
    }
    LCD_SetFont(old_font);
    return buf;
}
