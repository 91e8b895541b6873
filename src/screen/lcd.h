// Drawing on the 128 x 64 display: primitives, pictures and text.
#pragma once

#include "common.h"

void LCD_DrawUSBLogo(int lcd_width, int lcd_height);
u8 LCD_SetFont(unsigned idx);
void LCD_SetFontColor(u16 color);
