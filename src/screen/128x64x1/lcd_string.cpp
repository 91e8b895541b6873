// Text from the bitmap fonts in media/*.fon: the font name table, the one open
// font file, the text cursor and ink colour, character and string drawing and
// measuring. Glyph columns are read from the file for every character drawn;
// only the places of the glyphs of the last text measured are remembered, so
// that drawing a text right after measuring it reads just the columns.
//
// Font file (little-endian):
//   offset 0        1 byte   glyph height H (the same for every glyph)
//   offset 1        4 bytes  per character range: first, last code point (u16 each),
//                            ended by a 0/0 pair
//   after ranges    3 bytes  per character, in range order: 24-bit file offset of
//                            its glyph; one more offset marks the end of the last
//   glyph data      column by column from the left, B = (H - 1) / 8 + 1 bytes per
//                   column, bit 0 of the first byte the top row. A glyph's width is
//                   (next offset - offset) / B; at most 80 bytes per glyph.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "screen/lcd.h"

#define FONT_PATH_FORMAT "media/%s.fon"
// The header read at once: the height and the largest range table.
#define FONT_HEADER_BYTES (1 + 2 * FONT_RANGE_WORDS)
// Glyph places found while measuring a text, so that drawing it right after
// (what every text box does) reads only the glyphs' columns.
#define GLYPH_MEMO_LEN 40

struct font_def {
    u8 idx;
    FILE* fh;
    u8 font[FONT_GLYPH_BYTES];
    u8 height;
    u16 range[FONT_RANGE_WORDS];
};

struct font_str {
    struct font_def font;
    unsigned x_start;
    unsigned x;
    unsigned y;
    u16 color;
};

struct glyph {
    u32 offset;
    u8 width;
};

struct glyph_memo {
    u32 code;
    struct glyph g;
};

char FontNames[NUM_FONTS][FONT_NAME_LEN + 1];
static struct font_str cur_str;
static struct glyph_memo memo[GLYPH_MEMO_LEN];
static unsigned memo_len;

static int open_font(unsigned idx);
static void close_font();
static unsigned column_bytes();
static struct glyph locate_glyph(u32 c);
static unsigned draw_char(unsigned x, unsigned y, u32 c);
static int read_at(u32 offset, u8* buf, unsigned len);

u8 FONT_GetFromString(const char* value)
{
    // The name becomes a path in the media folder.
    if (!plain_file_name(value))
        return 0;
    char name[FONT_NAME_LEN + 1];
    strlcpy(name, value, sizeof(name));
    for (int i = 0; i < NUM_FONTS; i++) {
        if (FontNames[i][0] == 0) {
            memcpy(FontNames[i], name, sizeof(name));
            return i + 1;
        }
        if (strcasecmp(FontNames[i], name) == 0)
            return i + 1;
    }
    tfp_printf("Unknown font: %s\n", value);
    return 0;
}

u8 LCD_SetFont(unsigned idx)
{
    u8 old = cur_str.font.idx;
    if (idx == old)
        return old;
    if (!open_font(idx) && old)
        open_font(old);
    return old;
}

u8 LCD_GetFont()
{
    return cur_str.font.idx;
}

void LCD_SetFontColor(u16 color)
{
    cur_str.color = color;
}

void LCD_SetXY(unsigned x, unsigned y)
{
    cur_str.x_start = x;
    cur_str.x = x;
    cur_str.y = y;
}

void LCD_PrintCharXY(unsigned x, unsigned y, u32 c)
{
    draw_char(x, y, c);
}

void LCD_PrintChar(u32 c)
{
    if (c == '\n') {
        cur_str.x = cur_str.x_start;
        cur_str.y += cur_str.font.height + 1;
        return;
    }
    cur_str.x += draw_char(cur_str.x, cur_str.y, c) + 1;
}

void LCD_PrintString(const char* str)
{
    // A byte that cannot start a character ends the text: nothing behind it
    // can be trusted to be text.
    while (str && *str) {
        u32 c;
        str = utf8_to_u32(str, &c);
        if (str)
            LCD_PrintChar(c);
    }
}

void LCD_PrintStringXY(unsigned x, unsigned y, const char* str)
{
    LCD_SetXY(x, y);
    LCD_PrintString(str);
}

void LCD_GetCharDimensions(u32 c, u16* width, u16* height)
{
    *height = cur_str.font.height;
    *width = cur_str.font.fh ? locate_glyph(c).width : 0;
}

void LCD_GetStringDimensions(const u8* str, u16* width, u16* height)
{
    unsigned line = 0, widest = 0;
    *height = cur_str.font.height;
    memo_len = 0;
    const char* p = (const char*)str;
    while (p && *p) {
        u32 c;
        p = utf8_to_u32(p, &c);
        if (!p)
            break;
        if (c == '\n') {
            *height += cur_str.font.height + 1;
            if (line > widest)
                widest = line;
            line = 0;
            continue;
        }
        struct glyph g = {0, 0};
        if (cur_str.font.fh)
            g = locate_glyph(c);
        if (memo_len < GLYPH_MEMO_LEN)
            memo[memo_len++] = {c, g};
        line += g.width + 1;
    }
    *width = line > widest ? line : widest;
}

static void close_font()
{
    memo_len = 0;
    if (cur_str.font.fh)
        fclose(cur_str.font.fh);
    cur_str.font.fh = nullptr;
    cur_str.font.idx = 0;
    cur_str.font.height = 0;
}

// Opens font `idx` and reads its height and range table; on failure no font
// is open.
static int open_font(unsigned idx)
{
    close_font();
    if (idx == 0)
        return 1;
    if (idx > NUM_FONTS)
        return 0;
    char* path = (char*)cur_str.font.font;
    tfp_snprintf(path, FONT_GLYPH_BYTES, FONT_PATH_FORMAT, FontNames[idx - 1]);
    FILE* fh = FS_Open(path, "rb");
    if (!fh) {
        tfp_printf("Couldn't open font file: %s\n", path);
        return 0;
    }
    setvbuf(fh, nullptr, _IONBF, 0);
    u8 header[FONT_HEADER_BYTES];
    size_t got = fread(header, 1, sizeof(header), fh);
    if (got < 1) {
        tfp_printf("Failed to read height from font\n");
        fclose(fh);
        return 0;
    }
    u8 height = header[0];
    // Range pairs up to the 0/0 pair; a table longer than the 20 ranges that
    // fit is refused as damaged.
    u16* range = cur_str.font.range;
    for (int i = 0;; i += 2) {
        const u8* pair = header + 1 + 2 * i;
        if (i >= FONT_RANGE_WORDS || (size_t)(1 + 2 * i + 4) > got) {
            tfp_printf("Failed to parse font range table\n");
            fclose(fh);
            return 0;
        }
        range[i] = pair[0] | (pair[1] << 8);
        range[i + 1] = pair[2] | (pair[3] << 8);
        if (range[i] == 0 && range[i + 1] == 0)
            break;
    }
    cur_str.font.fh = fh;
    cur_str.font.height = height;
    cur_str.font.idx = idx;
    return 1;
}

static unsigned column_bytes()
{
    return cur_str.font.height ? (cur_str.font.height - 1) / 8 + 1 : 1;
}

// Finds the glyph of `c` (the font's first character if no range holds it).
// A glyph whose offsets cannot be read, or run backwards, has width 0.
static struct glyph locate_glyph(u32 c)
{
    struct glyph g = {0, 0};
    const u16* range = cur_str.font.range;
    u32 entry = 0, count = 0, nranges = 0;
    int found = 0;
    for (; range[2 * nranges] || range[2 * nranges + 1]; nranges++) {
        u16 first = range[2 * nranges], last = range[2 * nranges + 1];
        if (!found && c >= first && c <= last) {
            entry = count + c - first;
            found = 1;
        } else if (last >= first) {
            count += last - first + 1;
        }
    }
    if (!found)
        entry = 0;
    u8 off[6];
    long pos = 1 + 4 * (nranges + 1) + 3 * entry;
    if (!read_at(pos, off, sizeof(off)))
        return g;
    u32 start = off[0] | (off[1] << 8) | (off[2] << 16);
    u32 end = off[3] | (off[4] << 8) | (off[5] << 16);
    if (end <= start)
        return g;
    unsigned nbytes = column_bytes();
    u32 len = end - start;
    if (len > FONT_GLYPH_BYTES) {
        tfp_printf("Character '%04d' is larger than allowed size\n", (int)c);
        len = FONT_GLYPH_BYTES;
    }
    g.offset = start;
    u32 width = len / nbytes;
    g.width = width > 255 ? 255 : width;
    return g;
}

// Draws one character with its top-left corner at (x, y) and returns its
// width: one read for the offsets, one for the glyph's columns.
static unsigned draw_char(unsigned x, unsigned y, u32 c)
{
    if (!cur_str.font.fh)
        return 0;
    struct glyph g;
    unsigned m = 0;
    while (m < memo_len && memo[m].code != c)
        m++;
    g = m < memo_len ? memo[m].g : locate_glyph(c);
    if (g.width == 0) {
        tfp_printf("Could not locate character U-%04x\n", (unsigned)c);
        return 0;
    }
    unsigned nbytes = column_bytes();
    unsigned len = g.width * nbytes;
    if (!read_at(g.offset, cur_str.font.font, len))
        return g.width;
    LCD_Trace(LCD_TRACE_GLYPH, x, y, g.width, cur_str.font.height, cur_str.color);
    LCD_DrawStart(x, y, x + g.width - 1, y + cur_str.font.height - 1, DRAW_NWSE);
    // Only the set bits of each column byte are visited, top row first.
    const unsigned height = cur_str.font.height;
    const u16 color = cur_str.color;
    for (unsigned col = 0; col < g.width; col++) {
        const u8* data = cur_str.font.font + col * nbytes;
        for (unsigned b = 0; b < nbytes; b++) {
            unsigned top = 8 * b;
            unsigned bits = data[b];
            if (height - top < 8)
                bits &= (1u << (height - top)) - 1;
            while (bits) {
                unsigned row = top + (unsigned)__builtin_ctz(bits);
                bits &= bits - 1;
                LCD_Trace(LCD_TRACE_INK, x + col, y + row, 1, 1, color);
                LCD_DrawPixelXY(x + col, y + row, color);
            }
        }
    }
    LCD_DrawStop();
    return g.width;
}

// One positioned read of the open font file.
static int read_at(u32 offset, u8* buf, unsigned len)
{
    return pread(fileno(cur_str.font.fh), buf, len, offset) == (ssize_t)len;
}
