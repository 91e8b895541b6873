// Stand-in until the firmware's own formatted printer lands. Not safe for the
// tick handler (vsnprintf may take locks); replaced by tfp_format.
#include <unistd.h>

#include <cstdio>

#include "misc.h"

void tfp_printf(const char* fmt, ...)
{
    char buf[512];
    va_list va;
    va_start(va, fmt);
    int n = vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    if (n > 0) {
        ssize_t r = write(1, buf, n < (int)sizeof(buf) ? n : (int)sizeof(buf) - 1);
        (void)r;
    }
}
