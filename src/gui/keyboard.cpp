// The on-screen keyboard for names and numbers: a modal object that takes the
// navigation buttons, moves a focus over the keys of one of three layouts and
// edits the caller's text buffer in place, never beyond its length.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "hal.h"
#include "misc.h"
#include "music.h"
#include "screen/lcd.h"

// Special key codes (below 32); space is an ordinary character.
enum {
    // The layout strings hold these values as escapes, such as \x09 for KEY_CAPS, so both must
    // change together.
    KEY_SYMBOLS = 1,
    KEY_LETTERS = 2,
    KEY_DONE = 6,
    KEY_DEL = 8,
    KEY_CAPS = 9,
};

#define KB_ROWS 4
#define KB_FLAG_CAPS 0x01
#define KB_FLAG_NAV 0x02
#define KEY_W 11
#define KEY_H 12
#define KEY_ROW_Y 14
#define FIELD_X 1
#define FIELD_Y 1
#define FIELD_W 126
#define FIELD_H 11
// Enough for any 32-bit number: -2147483648 is 11 characters plus the terminator.
#define NUM_TEXT_LEN 12

struct KeyBox {
    u8 code;
    u8 x, y, w, h;
};

// One character is one key, and its index in the string is the column that the focus moves over.
static const char* const alpha[KB_ROWS] = {"QWERTYUIOP", "ASDFGHJKL", "\x09ZXCVBNM\x08", "\x01 \x06"};
static const char* const numpad[KB_ROWS] = {"123", "456", "789\x08", "0\x06"};
static const char* const mixed[KB_ROWS] = {"1234567890", "-/:#()$&@\"", ".,?!'\x08", "\x02 \x06"};
// By KeyboardType.
static const char* const* const array[] = {alpha, numpad, mixed};

// Keys with a fixed place; every other key is an 11 x 12 box in its row.
static const struct KeyBox fixed_keys[] = {
    {KEY_SYMBOLS, 0, 50, 29, 12}, {KEY_LETTERS, 0, 50, 29, 12}, {' ', 29, 50, 69, 12},
    {KEY_DONE, 98, 50, 29, 12},   {KEY_CAPS, 0, 38, 23, 12},    {KEY_DEL, 104, 38, 23, 12},
};

static const char caps_str[] = "CAP";
static const char del_str[] = "DEL";
static const char mix_str[] = ".?12";
static const char char_str[] = "ABC";
static const char done_str[] = "DONE";
static const char space_str[] = " ";

static unsigned press_cb(u32 buttons, unsigned flags, void* data);
static struct KeyBox key_box(const char* row, int row_idx, int idx);
static void draw_key(guiKeyboard_t* kb, int row, int idx);
static void draw_text_field(guiKeyboard_t* kb);
static void add_char(guiKeyboard_t* kb, char c);
static void delete_char(guiKeyboard_t* kb);
static int focus_index(guiKeyboard_t* kb);
static void finish(guiKeyboard_t* kb, int result);

guiObject_t* GUI_CreateKeyboard(guiKeyboard_t* keyboard, enum KeyboardType type, char* text, s32 max_size,
                                void (*CallBack)(guiObject_t* obj, void* data), void* cb_data)
{
    memset(keyboard, 0, sizeof(*keyboard));
    guiObject_t* obj = &keyboard->header;
    connect_object(obj, 0, 0, 0, 0, Keyboard);
    obj->flags |= OBJFLAG_MODAL;
    keyboard->type = type;
    keyboard->text = text;
    keyboard->max_size = max_size;
    keyboard->CallBack = CallBack;
    keyboard->cb_data = cb_data;
    keyboard->flags = KB_FLAG_NAV;
    // The record was zeroed, so the focus starts in row 0; lastchar must name a key of that row,
    // here its first.
    keyboard->lastchar = (u8)array[type][0][0];
    BUTTON_RegisterCallback(&keyboard->action, BUTTON_NAV_MASK, BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            press_cb, keyboard);
    return obj;
}

void GUI_DrawKeyboard(guiObject_t* obj)
{
    guiKeyboard_t* kb = (guiKeyboard_t*)obj;
    LCD_Clear(Display.keyboard.fill_color);
    const char* const* rows = array[kb->type];
    for (int r = 0; r < KB_ROWS; r++)
        for (int i = 0; rows[r][i]; i++)
            draw_key(kb, r, i);
    // Comes last because it ends with LCD_ForceUpdate, when the keys are already drawn.
    draw_text_field(kb);
}

void GUI_RemoveKeyboard(guiObject_t* obj)
{
    BUTTON_UnregisterCallback(&((guiKeyboard_t*)obj)->action);
}

// Handles one button group per call, in the order EXIT, left/right, up/down, ENTER, and returns 1
// on every path, also for presses it ignores. The focus is kept as a row and a key code, so the
// column is looked up again on each call.
static unsigned press_cb(u32 buttons, unsigned flags, void* data)
{
    guiKeyboard_t* kb = (guiKeyboard_t*)data;
    const char* const* rows = array[kb->type];
    const char* row = rows[kb->last_row];
    int n = strlen(row);
    int idx = focus_index(kb);
    int longpress = (flags & BUTTON_LONGPRESS) != 0;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        // Leaving does not undo edits: they were made directly in the caller's buffer.
        if (!longpress)
            finish(kb, 0);
        return 1;
    }
    if (buttons & (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT))) {
        // Adding n - 1 steps left without going negative: in a row of 10, index 0 becomes 9 % 10 =
        // 9.
        idx = (buttons & CHAN_ButtonMask(BUT_RIGHT)) ? (idx + 1) % n : (idx + n - 1) % n;
        kb->lastchar = (u8)row[idx];
        // The short bottom row of the two text layouts does not overwrite the remembered column.
        // Going down from P (column 9) passes L, DEL and DONE, each the last key of its row, and a
        // further step returns to P.
        if (kb->last_row < KB_ROWS - 1 || kb->type == KEYBOARD_NUM)
            kb->last_col = idx;
        MUSIC_Play(MUSIC_KEY_PRESSING);
        _GUI_Redraw(&kb->header);
        return 1;
    }
    if (buttons & (CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_DOWN))) {
        // Three steps down in a ring of four rows equal one step up: row 0 goes to row 3.
        int step = (buttons & CHAN_ButtonMask(BUT_DOWN)) ? 1 : KB_ROWS - 1;
        kb->last_row = (kb->last_row + step) % KB_ROWS;
        row = rows[kb->last_row];
        n = strlen(row);
        kb->lastchar = (u8)row[kb->last_col < n ? kb->last_col : n - 1];
        MUSIC_Play(MUSIC_KEY_PRESSING);
        _GUI_Redraw(&kb->header);
        return 1;
    }
    if (!(buttons & CHAN_ButtonMask(BUT_ENTER)))
        return 1;
    switch (kb->lastchar) {
    case KEY_CAPS:
        // A long press is ignored so that holding ENTER does not flip the case again.
        if (!longpress) {
            kb->flags ^= KB_FLAG_CAPS;
            _GUI_Redraw(&kb->header);
        }
        break;
    case KEY_SYMBOLS:
    case KEY_LETTERS:
        if (!longpress) {
            kb->type = kb->type == KEYBOARD_ALPHA ? KEYBOARD_SPECIAL : KEYBOARD_ALPHA;
            // Both switch keys stand first in the bottom row, so last_row stays valid and the
            // focus lands on the key that leads back.
            kb->lastchar = kb->type == KEYBOARD_ALPHA ? KEY_SYMBOLS : KEY_LETTERS;
            _GUI_Redraw(&kb->header);
        }
        break;
    case KEY_DEL:
        // A long press empties the whole text, a short one removes a single character.
        if (longpress)
            kb->text[0] = 0;
        else
            delete_char(kb);
        draw_text_field(kb);
        break;
    case KEY_DONE:
        if (!longpress) {
            // cb_data must be null or point to an int. DONE turns 0 or a negative value into 1 and
            // leaves a positive one as it is, so 5 stays 5.
            if (kb->cb_data && *(int*)kb->cb_data <= 0)
                *(int*)kb->cb_data = 1;
            finish(kb, -1);
        }
        break;
    default:
        add_char(kb, (char)kb->lastchar);
        break;
    }
    return 1;
}

// Ends the editing: EXIT stores 0 in the caller's result; DONE (-1 here)
// already stored its value.
static void finish(guiKeyboard_t* kb, int result)
{
    if (result == 0 && kb->cb_data)
        *(int*)kb->cb_data = 0;
    BUTTON_UnregisterCallback(&kb->action);
    // Must stay last: neither this function nor press_cb touches the record afterwards, so the
    // callback is free to remove the keyboard.
    if (kb->CallBack)
        kb->CallBack(&kb->header, kb->cb_data);
}

static int focus_index(guiKeyboard_t* kb)
{
    const char* row = array[kb->type][kb->last_row];
    const char* p = strchr(row, kb->lastchar);
    // A code that is not in the row falls back to its first key.
    return p ? p - row : 0;
}

static struct KeyBox key_box(const char* row, int row_idx, int idx)
{
    u8 code = (u8)row[idx];
    for (const struct KeyBox& k : fixed_keys) {
        // Space is only a wide key on the bottom row.
        if (k.code == code && (code != ' ' || row_idx == KB_ROWS - 1))
            return k;
    }
    // Ordinary keys are centred as one block, leaving out the fixed keys at the row's ends. In the
    // row from CAPS to DEL, Z to M have indexes 1 to 7, so count is 7, the block is 77 pixels
    // wide, Z sits at its left edge and X 11 pixels further. The requested key is itself ordinary,
    // so count is at least 1.
    int first = -1, last = -1;
    for (int i = 0; row[i]; i++) {
        int special = (u8)row[i] < ' ' || (row[i] == ' ' && row_idx == KB_ROWS - 1);
        if (!special) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    int count = last - first + 1;
    // Row 2 gives y = 2 * 12 + 14 = 38 and row 3 gives 50, the values written out in fixed_keys;
    // changing the row height or offset means changing that table too.
    struct KeyBox k = {code, (u8)((idx - first) * KEY_W + (LCD_WIDTH - count * KEY_W) / 2),
                       (u8)(row_idx * KEY_H + KEY_ROW_Y), KEY_W, KEY_H};
    return k;
}

static void draw_key(guiKeyboard_t* kb, int row_idx, int idx)
{
    const char* row = array[kb->type][row_idx];
    struct KeyBox k = key_box(row, row_idx, idx);
    const struct disp_keyboard* c = &Display.keyboard;
    char caption[2] = {(char)k.code, 0};
    const char* str = caption;
    u16 fg = c->fg_key1, bg = c->bg_key1;
    switch (k.code) {
    case KEY_CAPS: str = caps_str; fg = c->fg_key2; bg = c->bg_key2; break;
    case KEY_DEL: str = del_str; fg = c->fg_key2; bg = c->bg_key2; break;
    case KEY_SYMBOLS: str = mix_str; fg = c->fg_key2; bg = c->bg_key2; break;
    case KEY_LETTERS: str = char_str; fg = c->fg_key2; bg = c->bg_key2; break;
    case KEY_DONE: str = done_str; fg = c->fg_key3; bg = c->bg_key3; break;
    case ' ': str = space_str; break;
    default:
        // Layouts hold capitals, so letters are lowered here just as add_char does, and the
        // caption matches what the key types.
        if (!(kb->flags & KB_FLAG_CAPS))
            caption[0] = (char)tolower((unsigned char)caption[0]);
        break;
    }
    int focused = k.code == kb->lastchar && row_idx == kb->last_row;
    if (focused) {
        // Drawing one pixel less than the key's width and height leaves a gap between neighbouring
        // keys.
        LCD_FillRoundRect(k.x, k.y, k.w - 1, k.h - 1, 1, 0xffff);
    } else {
        LCD_FillRect(k.x, k.y, k.w - 1, k.h - 1, 0);
        LCD_DrawRoundRect(k.x, k.y, k.w - 1, k.h - 1, 1, 0xffff);
    }
    LCD_SetFont(c->font ? c->font : DEFAULT_FONT.font);
    u16 tw, th;
    LCD_GetStringDimensions((const u8*)str, &tw, &th);
    LCD_SetFontColor(focused ? bg : fg);
    // Centres the caption: a 15-pixel text in a 29-pixel key starts (28 - 14) / 2 = 7 pixels in.
    // One too wide for its key starts at the key's left edge.
    int tx = k.x + ((k.w - 1) - (tw - 1)) / 2, ty = k.y + ((k.h - 1) - th + 1) / 2;
    LCD_PrintStringXY(tx < k.x ? k.x : tx, ty < k.y ? k.y : ty, str);
}

static void draw_text_field(guiKeyboard_t* kb)
{
    // The old text is wiped first, because edits call this function alone, without redrawing the
    // keyboard.
    LCD_FillRect(FIELD_X, FIELD_Y, FIELD_W, FIELD_H, 0);
    LCD_DrawRoundRect(FIELD_X, FIELD_Y, FIELD_W, FIELD_H, 1, 0xffff);
    LCD_SetFont(Display.keyboard.font ? Display.keyboard.font : DEFAULT_FONT.font);
    u16 w, h;
    LCD_GetCharDimensions('A', &w, &h);
    LCD_SetFontColor(0xffff);
    // Centred by the height of 'A', not of the text, so the line does not shift as characters are
    // typed.
    LCD_PrintStringXY(FIELD_X + 2, (FIELD_H - h) / 2 + 1, kb->text);
    LCD_ForceUpdate();
}

static void add_char(guiKeyboard_t* kb, char c)
{
    if (kb->type == KEYBOARD_NUM) {
        // For numbers max_size is the largest value, not a length: 12 and key 5 make 125, which a
        // limit of 100 rejects, leaving 12. Empty text counts as 0. The sum is 64-bit because
        // 214748364 followed by 9 no longer fits in 32 bits.
        s64 value = (s64)atol(kb->text) * 10 + (c - '0');
        if (value > kb->max_size)
            return;
        char num[NUM_TEXT_LEN];
        tfp_snprintf(num, sizeof(num), "%d", (int)value);
        strcpy(kb->text, num);
    } else {
        // The length is counted in bytes: it is the size of the caller's buffer.
        size_t len = strlen(kb->text);
        // Past this test len is at most max_size - 1, so the terminator can land at index
        // max_size: the buffer needs max_size + 1 bytes.
        if ((s32)len >= kb->max_size) {
            MUSIC_Play(MUSIC_MAXLEN);
            return;
        }
        kb->text[len] = (kb->flags & KB_FLAG_CAPS) ? c : (char)tolower((unsigned char)c);
        kb->text[len + 1] = 0;
    }
    draw_text_field(kb);
}

// Removes the last character, with all the bytes of a multi-byte one.
static void delete_char(guiKeyboard_t* kb)
{
    size_t len = strlen(kb->text);
    // Skips UTF-8 continuation bytes (10xxxxxx); the step below then removes the lead byte. For 61
    // C3 A9 the loop drops A9, the step drops C3, and 61 remains. Empty text stays empty.
    while (len > 0 && ((u8)kb->text[len - 1] & 0xc0) == 0x80)
        len--;
    if (len > 0)
        len--;
    kb->text[len] = 0;
}
