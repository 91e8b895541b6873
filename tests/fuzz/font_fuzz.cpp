// Fuzz target of the font reader: the input is media/fuzz.fon, opened as a
// font, then text in several ranges measured and drawn with it.
#include "fuzz_input.h"
#include "screen/lcd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("media/fuzz.fon", data, size);
    static u8 font;
    if (!font)
        font = FONT_GetFromString("fuzz");
    // Font files are read on opening: switching away and back reopens it.
    LCD_SetFont(0);
    LCD_SetFont(font);
    static const char TEXT[] = "Aa0 ~\x7f\xc3\xa9\xce\xb1\n\xe2\x82\xac!";
    u16 w, h;
    LCD_GetStringDimensions((const u8*)TEXT, &w, &h);
    LCD_PrintStringXY(0, 0, TEXT);
    LCD_GetCharDimensions(0xffff, &w, &h);
    LCD_PrintCharXY(LCD_WIDTH - 2, LCD_HEIGHT - 2, 'A');
    LCD_SetFont(0);
    return 0;
}
