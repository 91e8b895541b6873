// Stand-in until input sources land.
#include "inputs.h"

#include <cstdio>

const char* INPUT_SourceName(char* str, unsigned src)
{
    snprintf(str, 16, "IN%u", src);
    return str;
}
void INPUT_CheckChanges() {}
