// Stand-in until fonts land.
#include "screen/lcd.h"

u8 LCD_SetFont(unsigned) { return 0; }
void LCD_SetFontColor(u16) {}
