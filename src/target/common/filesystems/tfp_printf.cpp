// The firmware's formatted printer: one engine (tfp_format) and its sinks for
// the console, open files and text buffers. The console sink is safe from the
// tick handler: no stdio, no lock, no allocation, output through write().
#include <errno.h>
#include <unistd.h>

#include "debuglog.h"
#include "misc.h"

// Longest number text: 10 decimal digits and a sign.
static const int NUMBER_TEXT = 12;
// Characters gathered on the stack before one write() to the console.
static const int CONSOLE_CHUNK = 64;
// Widths beyond this are kept at it, so a long digit run cannot overflow.
static const int MAX_WIDTH = 1000;

struct console_buf {
    char text[CONSOLE_CHUNK];
    int len;
};

// One formatting run: where characters go and how many more may go there.
struct sink {
    void* putp;
    putcf putf;
    int limited;
    int buffer_len;
    int count;
};

struct string_buf {
    char* s;
    int pos;
};

static int emit(struct sink* out, char c);
static void put_console(void* putp, char c);
static void flush_console(struct console_buf* cb);
static void put_file(void* putp, char c);
static void format_string(char* s, int len, const char* fmt, va_list va);
static void put_string(void* putp, char c);
static int number_text(char* out, unsigned value, unsigned base, int upper);

void tfp_format(void* putp, putcf putf, int buffer_len, const char* fmt, va_list va)
{
    struct sink out = {putp, putf, buffer_len != TFP_NO_LIMIT, buffer_len, 0};
    char ch;
    while ((ch = *fmt++)) {
        if (ch != '%') {
            if (!emit(&out, ch))
                return;
            continue;
        }
        char pad = ' ';
        int width = 0;
        ch = *fmt++;
        if (ch == '0') {
            pad = '0';
            ch = *fmt++;
        }
        while (ch >= '0' && ch <= '9') {
            width = width * 10 + (ch - '0');
            if (width > MAX_WIDTH)
                width = MAX_WIDTH;
            ch = *fmt++;
        }
        if (ch == 'l')
            ch = *fmt++;

        char num[NUMBER_TEXT];
        const char* text = num;
        int len;
        switch (ch) {
        case 0:
            return;
        case 'd': {
            int v = va_arg(va, int);
            unsigned mag = v < 0 ? 0u - (unsigned)v : (unsigned)v;
            num[0] = '-';
            len = (v < 0) + number_text(num + (v < 0), mag, 10, 0);
            break;
        }
        case 'u':
            len = number_text(num, va_arg(va, unsigned), 10, 0);
            break;
        case 'x':
        case 'X':
            len = number_text(num, va_arg(va, unsigned), 16, ch == 'X');
            break;
        case 'c':
            if (!emit(&out, (char)va_arg(va, int)))
                return;
            continue;
        case 's':
            text = va_arg(va, const char*);
            if (!text)
                text = "(null)";
            len = 0;
            while (text[len])
                len++;
            pad = ' ';
            break;
        case '%':
            if (!emit(&out, '%'))
                return;
            continue;
        default:
            // An unknown letter writes nothing and takes no argument.
            continue;
        }
        for (int i = len; i < width; i++)
            if (!emit(&out, pad))
                return;
        for (int i = 0; i < len; i++)
            if (!emit(&out, text[i]))
                return;
    }
}

void tfp_printf(const char* fmt, ...)
{
    struct console_buf cb;
    cb.len = 0;
    va_list va;
    va_start(va, fmt);
    tfp_format(&cb, put_console, TFP_NO_LIMIT, fmt, va);
    va_end(va);
    flush_console(&cb);
}

void tfp_fprintf(FILE* fh, const char* fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    tfp_format(fh, put_file, TFP_NO_LIMIT, fmt, va);
    va_end(va);
}

void tfp_sprintf(char* s, const char* fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    format_string(s, TFP_NO_LIMIT, fmt, va);
    va_end(va);
}

void tfp_snprintf(char* s, int len, const char* fmt, ...)
{
    if (len <= 0)
        return;
    va_list va;
    va_start(va, fmt);
    format_string(s, len, fmt, va);
    va_end(va);
}

// Writes one character while the limit leaves room for it and a terminator;
// 0 once the limit is reached.
static int emit(struct sink* out, char c)
{
    if (out->limited && out->count + 1 >= out->buffer_len)
        return 0;
    out->putf(out->putp, c);
    out->count++;
    return 1;
}

static void put_console(void* putp, char c)
{
    struct console_buf* cb = (struct console_buf*)putp;
    DEBUGLOG_Putc(c);
    cb->text[cb->len++] = c;
    if (cb->len == CONSOLE_CHUNK)
        flush_console(cb);
}

static void flush_console(struct console_buf* cb)
{
    int done = 0;
    while (done < cb->len) {
        ssize_t n = write(1, cb->text + done, cb->len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (int)n;
    }
    cb->len = 0;
}

static void put_file(void* putp, char c)
{
    fputc(c, (FILE*)putp);
}

// Formats into s; an empty result still leaves an empty text behind.
void tfp_vsnprintf(char* s, int len, const char* fmt, va_list va)
{
    format_string(s, len, fmt, va);
}

static void format_string(char* s, int len, const char* fmt, va_list va)
{
    struct string_buf sb = {s, 0};
    s[0] = 0;
    tfp_format(&sb, put_string, len, fmt, va);
}

static void put_string(void* putp, char c)
{
    struct string_buf* sb = (struct string_buf*)putp;
    sb->s[sb->pos++] = c;
    sb->s[sb->pos] = 0;
}

// Writes the digits of value without leading zeros; returns their count.
static int number_text(char* out, unsigned value, unsigned base, int upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char rev[NUMBER_TEXT];
    int n = 0;
    do {
        rev[n++] = digits[value % base];
        value /= base;
    } while (value);
    for (int i = 0; i < n; i++)
        out[i] = rev[n - 1 - i];
    return n;
}
