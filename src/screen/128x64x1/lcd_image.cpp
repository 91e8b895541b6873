// Pictures from 16-bit BMP files: a window of a picture drawn onto the display,
// and the two header queries. Files are read unbuffered, one window row at a
// time into a fixed row buffer; nothing is kept between calls.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "screen/lcd.h"

// The header: the file header and the information header up to the alpha mask.
#define BMP_HEADER_LEN 70
#define BMP_DIMENSIONS_LEN 26
// One window row; the widest window drawn is half as many pixels.
#define BMP_ROW_BUFFER 1024
#define BMP_MAX_WINDOW_WIDTH (BMP_ROW_BUFFER / 2)

enum BmpForm {
    BMP_BAD_FORMAT,
    BMP_BAD_MASKS,
    BMP_OPAQUE_555,
    BMP_OPAQUE_565,
    BMP_TRANSPARENT,
};

// The most significant bit of red, green and blue: a pixel with all three set
// is light and stays dark on the display.
#define TOP_BITS_555 0x4210
#define TOP_BITS_565 0x8410

struct BmpInfo {
    u32 data_offset;
    u32 width;
    u32 height;
    enum BmpForm form;
};

static u8 row_buf[BMP_ROW_BUFFER];

static FILE* open_unbuffered(const char* file);
static u32 le32(const u8* p);
static u16 le16(const u8* p);
static int read_header(FILE* fh, u8* header, unsigned len);
static struct BmpInfo parse_header(const u8* header);
static int read_file_header(const char* file, u8* header, unsigned len, const char* caller);

void LCD_DrawWindowedImageFromFile(u16 x, u16 y, const char* file, s16 w, s16 h, u16 x_off, u16 y_off)
{
    if (w == 0 || h == 0)
        return;
    FILE* fh = open_unbuffered(file);
    if (!fh) {
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: Image not found: %s\n", file);
        if (w > 0 && h > 0)
            LCD_FillRect(x, y, w, h, 0);
        return;
    }
    u8 header[BMP_HEADER_LEN];
    if (!read_header(fh, header, sizeof(header))) {
        fclose(fh);
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n");
        return;
    }
    struct BmpInfo bmp = parse_header(header);
    if (bmp.form == BMP_BAD_FORMAT || bmp.form == BMP_BAD_MASKS) {
        fclose(fh);
        tfp_printf(bmp.form == BMP_BAD_FORMAT
                       ? "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n"
                       : "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct second check\n");
        return;
    }
    u64 win_w = w < 0 ? bmp.width : (u64)w;
    u64 win_h = h < 0 ? bmp.height : (u64)h;
    if (win_w + x_off > bmp.width || win_h + y_off > bmp.height) {
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile (%s): Dimensions asked for are out of bounds\n", file);
        tfp_printf("size: (%d x %d) bounds(%d x %d)\n", (int)bmp.width, (int)bmp.height,
                   (int)(win_w + x_off), (int)(win_h + y_off));
        fclose(fh);
        return;
    }
    if (win_w == 0 || win_h == 0) {
        fclose(fh);
        return;
    }
    // Only what lands on the display is drawn: the window is cut to the
    // display's width (which also keeps it inside the row buffer) and rows
    // that would fall below the display are skipped in the file.
    if (x >= LCD_WIDTH || y >= LCD_HEIGHT) {
        fclose(fh);
        return;
    }
    u32 wpix = win_w < (u64)(LCD_WIDTH - x) ? (u32)win_w : (u32)(LCD_WIDTH - x);
    static_assert(LCD_WIDTH <= BMP_MAX_WINDOW_WIDTH, "a display row fits the row buffer");
    u64 rows_below = y + win_h > LCD_HEIGHT ? y + win_h - LCD_HEIGHT : 0;
    u64 row_len = ((u64)bmp.width * 2 + 3) & ~(u64)3;
    u64 pos = bmp.data_offset + (bmp.height - win_h - y_off + rows_below) * row_len + (u64)x_off * 2;
    struct stat st;
    u64 file_len = fstat(fileno(fh), &st) == 0 ? (u64)st.st_size : 0;
    if (pos > 0x7fffffff || fseek(fh, (long)pos, SEEK_SET) != 0) {
        fclose(fh);
        return;
    }
    u64 skip = (bmp.width - wpix) * 2 + (bmp.width & 1) * 2;
    // Plain 16-bit BMP pixels are 5-5-5 by the format's definition.
    u16 top_bits = bmp.form == BMP_OPAQUE_555 ? TOP_BITS_555 : TOP_BITS_565;
    LCD_Trace(LCD_TRACE_PICTURE, x, y, (int)win_w, (int)win_h, 0xffff);
    LCD_DrawStart(x, y, x + wpix - 1, y + win_h - 1 - rows_below, DRAW_SWNE);
    int had_transparent = 0;
    for (u64 row = rows_below; row < win_h; row++) {
        // A row counts only if the file holds it whole: a file cut short (or a
        // header promising more than the file has) stops at the last full row.
        if (pos - (u64)x_off * 2 + (u64)bmp.width * 2 > file_len)
            break;
        if (fread(row_buf, 2, wpix, fh) != wpix)
            break;
        int row_transparent = 0;
        int need_place = had_transparent;
        for (u32 i = 0; i < wpix; i++) {
            u16 v = le16(row_buf + 2 * i);
            if (bmp.form == BMP_TRANSPARENT) {
                if (!(v & 0x8000)) {
                    row_transparent = 1;
                    need_place = 1;
                    continue;
                }
                u16 color = (v & 0x001f) | ((v & 0x7fe0) << 1);
                if (need_place) {
                    LCD_DrawPixelXY(x + i, y + win_h - row - 1, color);
                    need_place = 0;
                } else {
                    LCD_DrawPixel(color);
                }
            } else {
                LCD_DrawPixel((v & top_bits) == top_bits ? 0 : 0xffff);
            }
        }
        had_transparent = row_transparent;
        pos += row_len;
        if (skip && fseek(fh, (long)skip, SEEK_CUR) != 0)
            break;
    }
    LCD_DrawStop();
    fclose(fh);
}

u8 LCD_ImageIsTransparent(const char* file)
{
    u8 header[BMP_HEADER_LEN];
    if (!read_file_header(file, header, sizeof(header), "LCD_ImageIsTransparent"))
        return 0;
    return parse_header(header).form == BMP_TRANSPARENT;
}

u8 LCD_ImageDimensions(const char* file, u16* w, u16* h)
{
    u8 header[BMP_DIMENSIONS_LEN];
    if (!read_file_header(file, header, sizeof(header), "LCD_ImageDimensions"))
        return 0;
    *w = le32(header + 18) & 0xffff;
    *h = le32(header + 22) & 0xffff;
    return 1;
}

// The first len bytes of a picture file; 0 when it cannot be opened or is
// shorter, which `caller` reports.
static int read_file_header(const char* file, u8* header, unsigned len, const char* caller)
{
    FILE* fh = open_unbuffered(file);
    if (!fh)
        return 0;
    int ok = read_header(fh, header, len);
    fclose(fh);
    if (!ok)
        tfp_printf("DEBUG: %s: Buffer read issue?\n", caller);
    return ok;
}

static FILE* open_unbuffered(const char* file)
{
    FILE* fh = FS_Open(file, "rb");
    if (fh)
        setvbuf(fh, nullptr, _IONBF, 0);
    return fh;
}

static u32 le32(const u8* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24);
}

static u16 le16(const u8* p)
{
    return p[0] | (p[1] << 8);
}

// Reads `len` header bytes and checks the "BM" signature.
static int read_header(FILE* fh, u8* header, unsigned len)
{
    return fread(header, 1, len, fh) == len && header[0] == 'B' && header[1] == 'M';
}

static struct BmpInfo parse_header(const u8* header)
{
    struct BmpInfo bmp;
    bmp.data_offset = le32(header + 10);
    bmp.width = le32(header + 18);
    bmp.height = le32(header + 22);
    u16 planes = le16(header + 26);
    u16 bpp = le16(header + 28);
    u32 compression = le32(header + 30);
    bmp.form = BMP_BAD_FORMAT;
    if (planes != 1 || bpp != 16 || (compression != 0 && compression != 3))
        return bmp;
    if (compression == 0) {
        bmp.form = BMP_OPAQUE_555;
        return bmp;
    }
    u16 red = le32(header + 54) & 0xffff, green = le32(header + 58) & 0xffff;
    u16 blue = le32(header + 62) & 0xffff, alpha = le32(header + 66) & 0xffff;
    if (red == 0xf800 && green == 0x07e0 && blue == 0x001f)
        bmp.form = BMP_OPAQUE_565;
    else if (red == 0x7c00 && green == 0x03e0 && blue == 0x001f && alpha == 0x8000)
        bmp.form = BMP_TRANSPARENT;
    else
        bmp.form = BMP_BAD_MASKS;
    return bmp;
}
