// Drawing on the 128 x 64 display: lines, rectangles, run-length pictures,
// BMP pictures, and text in the bitmap fonts of the file system.
#pragma once

#include "common.h"

// ---- Fonts -------------------------------------------------------------------
#define NUM_FONTS 10
#define FONT_NAME_LEN 8
// One glyph's data, and the file name built while opening a font.
#define FONT_GLYPH_BYTES 80
// 20 ranges of first/last code points plus the 0/0 end pair.
#define FONT_MAX_RANGES 20
#define FONT_RANGE_WORDS (2 * (FONT_MAX_RANGES + 1))

extern char FontNames[NUM_FONTS][FONT_NAME_LEN + 1];

u8 FONT_GetFromString(const char* value);
u8 LCD_SetFont(unsigned idx);
u8 LCD_GetFont();
void LCD_SetFontColor(u16 color);
void LCD_SetXY(unsigned x, unsigned y);
void LCD_PrintChar(u32 c);
void LCD_PrintString(const char* str);
void LCD_PrintStringXY(unsigned x, unsigned y, const char* str);
void LCD_PrintCharXY(unsigned x, unsigned y, u32 c);
void LCD_GetCharDimensions(u32 c, u16* width, u16* height);
void LCD_GetStringDimensions(const u8* str, u16* width, u16* height);

// ---- Lines, rectangles, pictures ----------------------------------------------
void LCD_DrawFastVLine(s16 x, s16 y, s16 h, u16 color);
void LCD_DrawFastHLine(u16 x, u16 y, u16 w, u16 color);
void LCD_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 color);
void LCD_DrawRect(u16 x, u16 y, u16 w, u16 h, u16 color);
void LCD_FillRect(u16 x, u16 y, u16 w, u16 h, u16 color);
void LCD_DrawRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color);
void LCD_FillRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color);
void LCD_DrawRLE(const u8* data, int len, u32 color);
void LCD_DrawUSBLogo(int lcd_width, int lcd_height);

void LCD_DrawWindowedImageFromFile(u16 x, u16 y, const char* file, s16 w, s16 h, u16 x_off, u16 y_off);
u8 LCD_ImageIsTransparent(const char* file);
u8 LCD_ImageDimensions(const char* file, u16* w, u16* h);

// ---- Where drawing went ------------------------------------------------------
// With a trace callback set, every primitive reports what it draws where, in
// display coordinates before clipping, so checks of the look can tell text
// from frames without guessing from the finished picture.
enum LcdTraceKind {
    LCD_TRACE_FILL,    // a filled area (w x h), the straight parts of a filled rounded box too
    LCD_TRACE_FRAME,   // the whole box of an outline, reported before its pixels
    LCD_TRACE_OUTLINE, // part of an outline (a line w x h, or one pixel)
    LCD_TRACE_LINE,    // one pixel of a straight line
    LCD_TRACE_GLYPH,   // the cell of a character (glyph width x font height), before its ink
    LCD_TRACE_INK,     // one lit-bit pixel of the character last reported
    LCD_TRACE_PICTURE, // the window of a BMP picture
};
typedef void (*LcdTraceCallback)(enum LcdTraceKind kind, int x, int y, int w, int h, u16 color);
extern LcdTraceCallback lcd_trace_cb;
// nullptr stops the trace.
void LCD_SetTrace(LcdTraceCallback cb);
static inline void LCD_Trace(enum LcdTraceKind kind, int x, int y, int w, int h, u16 color)
{
    if (lcd_trace_cb)
        lcd_trace_cb(kind, x, y, w, h, color);
}
