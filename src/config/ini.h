// The INI reader: the one streaming parser for every configuration and data
// file. Each key line goes, with its section, to a handler supplied by the
// owner of the file format.
#pragma once

#include <cstdio>

#define INI_MAX_LINE 200
#define INI_MAX_SECTION 50
// What one parse reads at most: far above any real file, so that an endless
// or huge file cannot hold up start-up.
#define INI_MAX_FILE (1024 * 1024)

// Called once per key line; 1 accepts the line, anything else marks it as an
// error line, and -1 also ends the parse after it.
typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);
// Called at every section header, before the key lines under it; lets a
// format tell apart two sections of the same name.
typedef void (*ini_section_start)(void* user, const char* section);

// -1 if the file cannot be opened, else as ini_parse_file.
int ini_parse(const char* filename, ini_handler handler, void* user);
// 0 when every line was accepted, else the number of the first line that was not.
int ini_parse_file(FILE* file, ini_handler handler, void* user);
// ini_parse with translation switched off, so handlers compare English names.
int CONFIG_IniParse(const char* filename, ini_handler handler, void* user);
// CONFIG_IniParse that also reports every section header to `start`.
int CONFIG_IniParseSections(const char* filename, ini_handler handler, ini_section_start start, void* user);

// Compares names ignoring case, with blank and underscore taken as equal: 0
// when they match.
int mapstrcasecmp(const char* s1, const char* s2);

char* rstrip(char* s);
char* lskip(const char* s);
// The first `c`, or ';' right after white space, or the terminator.
char* find_char_or_comment(const char* s, char c);
