// Fuzz target of the BMP reader: the input is a picture file, asked for its
// size and transparency and drawn whole, as a window and partly off the display.
#include "fuzz_input.h"
#include "screen/lcd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char FILE_NAME[] = "media/fuzz.bmp";
    FUZZ_WriteFile(FILE_NAME, data, size);
    u16 w = 0, h = 0;
    LCD_ImageDimensions(FILE_NAME, &w, &h);
    LCD_ImageIsTransparent(FILE_NAME);
    LCD_DrawWindowedImageFromFile(0, 0, FILE_NAME, -1, -1, 0, 0);
    LCD_DrawWindowedImageFromFile(5, 3, FILE_NAME, 16, 16, 2, 1);
    LCD_DrawWindowedImageFromFile(LCD_WIDTH - 4, LCD_HEIGHT - 4, FILE_NAME, w, h, 0, 0);
    return 0;
}
