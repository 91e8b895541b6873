// Fuzz target of the INI reader: the input is a file parsed with a handler
// that reads every name and value it is given and, by the value's first byte,
// accepts the line, refuses it or ends the parse.
#include <cstring>

#include "config/ini.h"
#include "fuzz_input.h"

namespace {

int read_line(void* user, const char* section, const char* name, const char* value)
{
    size_t* total = (size_t*)user;
    *total += strlen(section) + strlen(name) + strlen(value);
    switch (value[0]) {
    case '!':
        return -1;
    case '?':
        return 0;
    default:
        return 1;
    }
}

void read_section(void* user, const char* section)
{
    *(size_t*)user += strlen(section);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("fuzz.ini", data, size);
    size_t total = 0;
    ini_parse("fuzz.ini", read_line, &total);
    CONFIG_IniParseSections("fuzz.ini", read_line, read_section, &total);
    return 0;
}
