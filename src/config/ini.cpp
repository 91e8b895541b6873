// The INI reader: reads a file line by line into one fixed buffer, tracks the
// current section and hands each key and value to the caller's handler. No
// state survives a call.
#include "config/ini.h"

#include <cctype>
#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "misc.h"

// The UTF-8 byte order mark some editors put at the start of a file.
static const char BOM[] = "\xEF\xBB\xBF";

static int parse_path(const char* filename, ini_handler handler, ini_section_start start, void* user);
static int parse_stream(FILE* file, ini_handler handler, ini_section_start start, void* user);

int ini_parse(const char* filename, ini_handler handler, void* user)
{
    return parse_path(filename, handler, nullptr, user);
}

int CONFIG_IniParse(const char* filename, ini_handler handler, void* user)
{
    return CONFIG_IniParseSections(filename, handler, nullptr, user);
}

// A handler may itself parse another file: the inner call saves the already-off state and puts
// that back, so translation stays off for the rest of the outer parse.
int CONFIG_IniParseSections(const char* filename, ini_handler handler, ini_section_start start, void* user)
{
    u16 saved = CONFIG_SuspendLanguage();
    int result = parse_path(filename, handler, start, user);
    CONFIG_ResumeLanguage(saved);
    return result;
}

// Reads from the current position of a file the caller opened, and leaves closing it to the
// caller.
int ini_parse_file(FILE* file, ini_handler handler, void* user)
{
    return parse_stream(file, handler, nullptr, user);
}

int mapstrcasecmp(const char* s1, const char* s2)
{
    for (;; s1++, s2++) {
        int c1 = tolower((unsigned char)*s1);
        int c2 = tolower((unsigned char)*s2);
        if (c1 == '_')
            c1 = ' ';
        if (c2 == '_')
            c2 = ' ';
        if (c1 != c2)
            return c1 - c2;
        if (c1 == 0)
            return 0;
    }
}

char* rstrip(char* s)
{
    char* p = s + strlen(s);
    // The p > s test keeps an all-blank string from being read before its start. The cast matters
    // because isspace is undefined for negative values, which bytes of UTF-8 text can be.
    while (p > s && isspace((unsigned char)p[-1]))
        *--p = 0;
    return s;
}

char* lskip(const char* s)
{
    while (*s && isspace((unsigned char)*s))
        s++;
    return (char*)s;
}

char* find_char_or_comment(const char* s, char c)
{
    int was_space = 0;
    // With c = 0 this finds only a comment or the end. "a;b" is passed over whole, "a ;b" stops at
    // the ';', and a ';' as the very first character does not count as a comment.
    while (*s && *s != c && !(was_space && *s == ';')) {
        was_space = isspace((unsigned char)*s);
        s++;
    }
    return (char*)s;
}

static int parse_path(const char* filename, ini_handler handler, ini_section_start start, void* user)
{
    FILE* file = FS_Open(filename, "r");
    // Line numbers start at 1, so -1 cannot be mistaken for an error line.
    if (!file)
        return -1;
    int error = parse_stream(file, handler, start, user);
    fclose(file);
    return error;
}

static int parse_stream(FILE* file, ini_handler handler, ini_section_start on_section, void* user)
{
    char line[INI_MAX_LINE];
    char section[INI_MAX_SECTION] = "";
    int lineno = 0;
    int error = 0;

    long at = ftell(file);
    while (fgets(line, sizeof(line), file)) {
        lineno++;
        // A line longer than the buffer: its rest is skipped, not read as a
        // line of its own (which could be a key line). What was read is
        // counted by the file position: the line may hold NUL bytes.
        long got = ftell(file) - at;
        // fgets stores at most 199 characters here. A line of 198 characters and its newline also
        // gives 199, but ends in '\n' and so counts as complete.
        if (got == INI_MAX_LINE - 1 && line[got - 1] != '\n' && !feof(file)) {
            int c;
            // The count bounds the skipping, so a line that never ends still reaches the size
            // check below.
            for (long n = 0; n <= INI_MAX_FILE && (c = fgetc(file)) != EOF && c != '\n'; n++) {
            }
            tfp_printf("Line %d is longer than %d characters: the rest is skipped\n", lineno, INI_MAX_LINE - 1);
        }
        at = ftell(file);
        // The line that crosses the limit is dropped unread, and its number is reported unless an
        // earlier line had already failed.
        if (at > INI_MAX_FILE) {
            tfp_printf("Stopped reading after %d bytes\n", INI_MAX_FILE);
            if (!error)
                error = lineno;
            break;
        }
        char* start = line;
        // Left in place, the mark would become part of the first key, or hide the '[' of a first
        // section header.
        if (lineno == 1 && strncmp(start, BOM, 3) == 0)
            start += 3;
        start = lskip(rstrip(start));

        int ok = 1;
        int stop = 0;
        if (*start == ';' || *start == '#' || *start == 0) {
            // comment or blank line
        } else if (*start == '[') {
            // A header without its ']' is an error line and leaves the previous section in force
            // for the keys that follow.
            char* end = find_char_or_comment(start + 1, ']');
            if (*end == ']') {
                *end = 0;
                strlcpy(section, start + 1, sizeof(section));
                if (on_section)
                    on_section(user, section);
            } else {
                ok = 0;
            }
        } else {
            // '=' is tried first, so "a:b=c" gives the name "a:b"; ':' separates only when no '='
            // comes before a comment or the end.
            char* end = find_char_or_comment(start, '=');
            if (*end != '=')
                end = find_char_or_comment(start, ':');
            if (*end == '=' || *end == ':') {
                *end = 0;
                char* name = rstrip(start);
                char* value = lskip(end + 1);
                // For "txid = 1F ;note" the value starts as "1F ;note", is cut at the ';' to "1F "
                // and stripped to "1F".
                end = find_char_or_comment(value, 0);
                *end = 0;
                rstrip(value);
                // Name and value point into the line buffer, which the next fgets overwrites: a
                // handler must copy what it wants to keep.
                int result = handler(user, section, name, value);
                ok = result == 1;
                stop = result == -1;
            } else {
                ok = 0;
            }
        }
        // Reading goes on after a bad line, but only the first one's number is kept. A handler's
        // -1 is recorded here too, before the loop ends.
        if (!ok && !error)
            error = lineno;
        if (stop)
            break;
    }
    return error;
}
