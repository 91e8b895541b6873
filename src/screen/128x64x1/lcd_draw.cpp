// Stand-in until the drawing primitives land.
#include "screen/lcd.h"

void LCD_DrawUSBLogo(int, int) {}
