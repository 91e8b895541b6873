// The drawing trace: one callback that the primitives report to while it is
// set (checks of the look set it; the firmware never does).
#include "screen/lcd.h"

LcdTraceCallback lcd_trace_cb;

void LCD_SetTrace(LcdTraceCallback cb)
{
    lcd_trace_cb = cb;
}
