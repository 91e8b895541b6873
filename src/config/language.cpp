// The translation tables: every translation of the loaded language stored one
// after another in `strings`, found through `lookupmap` by the 16-bit hash of
// its English text. Translation is off while entry 0 is the end mark.
#include "config/language.h"

#include <strings.h>

#include <cstring>

#include "config/display.h"
#include "hal.h"
#include "misc.h"
#include "screen/lcd.h"
#include "transmitter.h"

static const u16 END_MARK = 0xFFFF;
static const char LANG_DIR[] = "language";
static const u32 FNV_OFFSET_BASIS = 0x811C9DC5u;
static const u32 FNV_PRIME = 16777619u;
#define LANG_PATH (sizeof(LANG_DIR) + LANG_FILE_NAME)

struct lookup {
    u16 hash;
    u16 pos;
};

static char strings[LANG_STRINGS_SIZE];
static struct lookup lookupmap[LANG_MAX_STRINGS] = {{0, END_MARK}};
// Entry 0's pos while CONFIG_EnableLanguage has translation off.
static u16 disable = END_MARK;
static int disabled;
// The hashes of the texts the firmware translates, sorted (null: any text).
static const u16* known_hashes = LANG_TextHashes;
static unsigned num_known_hashes = LANG_NumTextHashes;
#define LINE_TOO_LONG 2

static int find_language_file(u8 idx, char* path);
static int starts_with_lang(const char* name);
static int name_order(const char* a, const char* b);
static void read_translations(FILE* fh);
static int read_line(FILE* fh, char* line, unsigned* lineno);
static int known_text(u16 hash);
static int fits_display(const char* text);
static int same_conversions(const char* english, const char* translation);
static const char* next_conversion(const char* str, char* letter);

const char* _tr(const char* str)
{
    if (lookupmap[0].pos == END_MARK)
        return str;
    u16 hash = fnv_16_str(str);
    for (unsigned i = 0; i < LANG_MAX_STRINGS && lookupmap[i].pos != END_MARK; i++)
        if (lookupmap[i].hash == hash)
            return strings + lookupmap[i].pos;
    return str;
}

void CONFIG_ReadLang(u8 idx)
{
    lookupmap[0].pos = END_MARK;
    disable = END_MARK;
    disabled = 0;
    Transmitter.language = 0;
    if (idx == 0)
        return;
    char path[LANG_PATH];
    if (!find_language_file(idx, path))
        return;
    FILE* fh = FS_Open(path, "r");
    if (!fh) {
        tfp_printf("Couldn't open language file: %s\n", path);
        return;
    }
    read_translations(fh);
    fclose(fh);
    Transmitter.language = idx;
}

void CONFIG_EnableLanguage(int state)
{
    // An unpaired call changes nothing, so a stray "on" cannot turn a loaded
    // language off and a second "off" cannot lose the saved state.
    if (state == 0) {
        if (disabled)
            return;
        disable = lookupmap[0].pos;
        lookupmap[0].pos = END_MARK;
        disabled = 1;
    } else {
        if (!disabled)
            return;
        lookupmap[0].pos = disable;
        disabled = 0;
    }
}

void CONFIG_SetKnownTexts(const u16* hashes, unsigned count)
{
    known_hashes = hashes;
    num_known_hashes = count;
}

u16 CONFIG_SuspendLanguage()
{
    u16 saved = lookupmap[0].pos;
    lookupmap[0].pos = END_MARK;
    return saved;
}

void CONFIG_ResumeLanguage(u16 saved)
{
    lookupmap[0].pos = saved;
}

unsigned fix_crlf(char* str)
{
    char* out = str;
    for (const char* in = str; *in; in++) {
        if (*in == '\r' || *in == '\n')
            break;
        if (in[0] == '\\' && (in[1] == 'n' || in[1] == 't')) {
            *out++ = in[1] == 'n' ? '\n' : '\t';
            in++;
            continue;
        }
        *out++ = *in;
    }
    *out = 0;
    return (unsigned)(out - str);
}

u16 fnv_16_str(const char* str)
{
    u32 hash = FNV_OFFSET_BASIS;
    for (const u8* p = (const u8*)str; *p; p++) {
        hash *= FNV_PRIME;
        hash ^= *p;
    }
    return (u16)((hash >> 16) ^ (hash & 0xFFFF));
}

int CONFIG_LanguageFile(u8 idx, char* name)
{
    // Selection without a list: each round takes the smallest name after the
    // one taken before. The directories hold a handful of files.
    char prev[LANG_FILE_NAME] = "";
    char entry[LANG_FILE_NAME];
    for (unsigned n = 1; n <= idx; n++) {
        if (!FS_OpenDir(LANG_DIR))
            return 0;
        int found = 0;
        while (FS_ReadDir(entry)) {
            if (!starts_with_lang(entry) || (n > 1 && name_order(entry, prev) <= 0))
                continue;
            if (!found || name_order(entry, name) < 0) {
                strlcpy(name, entry, LANG_FILE_NAME);
                found = 1;
            }
        }
        FS_CloseDir();
        if (!found)
            return 0;
        strlcpy(prev, name, sizeof(prev));
    }
    return idx != 0;
}

unsigned CONFIG_CountLanguages()
{
    if (!FS_OpenDir(LANG_DIR))
        return 0;
    char entry[LANG_FILE_NAME];
    unsigned count = 0;
    while (FS_ReadDir(entry))
        count += starts_with_lang(entry);
    FS_CloseDir();
    return count < 255 ? count : 255;
}

static int find_language_file(u8 idx, char* path)
{
    char name[LANG_FILE_NAME];
    if (!CONFIG_LanguageFile(idx, name))
        return 0;
    tfp_snprintf(path, LANG_PATH, "%s/%s", LANG_DIR, name);
    return 1;
}

static int starts_with_lang(const char* name)
{
    return strncasecmp(name, "lang", 4) == 0;
}

// Names ignoring case, and names that differ only in case in byte order, so
// that no two names rank alike.
static int name_order(const char* a, const char* b)
{
    int c = strcasecmp(a, b);
    return c ? c : strcmp(a, b);
}

// The first line is the language's name; after it, a line starting with ':'
// holds an English text and the next line its translation. A pair that cannot
// be used is left out with one console line, and reading goes on.
static void read_translations(FILE* fh)
{
    char line[LANG_MAX_LINE];
    unsigned count = 0;
    unsigned used = 0;
    unsigned lineno = 0;
    int got;
    while ((got = read_line(fh, line, &lineno))) {
        if (lineno == 1 || got == LINE_TOO_LONG || line[0] != ':')
            continue;
        CLOCK_ResetWatchdog();
        fix_crlf(line + 1);
        if (count == LANG_MAX_STRINGS - 1) {
            tfp_printf("Only %d strings are supported aborting @ %s\n", LANG_MAX_STRINGS, line + 1);
            break;
        }
        u16 hash = fnv_16_str(line + 1);
        char english[LANG_MAX_LINE];
        strlcpy(english, line + 1, sizeof(english));
        unsigned key_line = lineno;
        got = read_line(fh, line, &lineno);
        if (!got) {
            tfp_printf("Language file line %u: no translation follows '%s'\n", key_line, english);
            break;
        }
        if (got == LINE_TOO_LONG)
            continue;
        if (!known_text(hash)) {
            tfp_printf("Language file line %u: unknown text '%s'\n", key_line, english);
            continue;
        }
        unsigned len = fix_crlf(line);
        // Many texts are format strings: a translation that asks for other
        // arguments than its original would make the printer read garbage.
        if (!same_conversions(english, line)) {
            tfp_printf("Ignoring translation of '%s': its conversions differ\n", english);
            continue;
        }
        if (!fits_display(line)) {
            tfp_printf("Language file line %u: the translation of '%s' is larger than the display\n", lineno,
                       english);
            continue;
        }
        if (len + 1 > sizeof(strings) - used) {
            tfp_printf("Out of space processing %s\n", line);
            break;
        }
        memcpy(strings + used, line, len + 1);
        lookupmap[count].hash = hash;
        lookupmap[count].pos = (u16)used;
        lookupmap[count + 1].pos = END_MARK;
        used += len + 1;
        count++;
    }
    lookupmap[count].pos = END_MARK;
}

// One line into line (LANG_MAX_LINE bytes): 0 at the end of the file,
// LINE_TOO_LONG for a line longer than the buffer, whose rest is skipped
// rather than read as a line of its own, else 1.
static int read_line(FILE* fh, char* line, unsigned* lineno)
{
    if (!fgets(line, LANG_MAX_LINE, fh))
        return 0;
    ++*lineno;
    size_t len = strlen(line);
    if (len < LANG_MAX_LINE - 1 || line[len - 1] == '\n' || feof(fh))
        return 1;
    int c;
    while ((c = fgetc(fh)) != EOF && c != '\n') {
    }
    tfp_printf("Language file line %u is longer than %d characters: skipped\n", *lineno, LANG_MAX_LINE - 1);
    return LINE_TOO_LONG;
}

// 1 when the hash is that of a text the firmware translates (or no list of
// them is set).
static int known_text(u16 hash)
{
    if (!known_hashes)
        return 1;
    unsigned lo = 0, hi = num_known_hashes;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (known_hashes[mid] == hash)
            return 1;
        if (known_hashes[mid] < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// 1 when the text, in the default font, is no wider and no higher than the
// display: a larger one could never be shown whole.
static int fits_display(const char* text)
{
    if (!DEFAULT_FONT.font)
        return 1;
    u8 old_font = LCD_GetFont();
    LCD_SetFont(DEFAULT_FONT.font);
    u16 w, h;
    LCD_GetStringDimensions((const u8*)text, &w, &h);
    LCD_SetFont(old_font);
    return w <= LCD_WIDTH && h <= LCD_HEIGHT;
}

static int same_conversions(const char* english, const char* translation)
{
    char a, b;
    do {
        english = next_conversion(english, &a);
        translation = next_conversion(translation, &b);
        if (a != b)
            return 0;
    } while (a);
    return 1;
}

// The letter of the next conversion that takes an argument ('\0' at the end),
// and the position after it.
static const char* next_conversion(const char* str, char* letter)
{
    for (; *str; str++) {
        if (*str != '%')
            continue;
        str++;
        while (*str && strchr("0123456789l-.*", *str))
            str++;
        if (!*str)
            break;
        if (*str == '%')
            continue;
        *letter = *str;
        return str + 1;
    }
    *letter = '\0';
    return str;
}
