// The debug log's store: a ring of DEBUGLOG_SIZE console characters in which a
// 0 ends a line; when full, the oldest whole line makes room. Written from
// wherever printing happens (the tick handler too), without a lock: positions
// are indices that are only ever stored in range, so a pre-empted update can
// at worst mix up lines, never reach outside the ring.
#include "debuglog.h"

static volatile char logstr[DEBUGLOG_SIZE];
// Next write position and oldest stored character; equal means empty.
static volatile unsigned wptr;
static volatile unsigned rptr;
static volatile u32 changed;

static unsigned next_pos(unsigned pos);
static unsigned prev_pos(unsigned pos);

void DEBUGLOG_Putc(char c)
{
    unsigned w = wptr % DEBUGLOG_SIZE;
    unsigned next = next_pos(w);
    unsigned r = rptr % DEBUGLOG_SIZE;
    if (next == r) {
        // Full: drop the oldest line, or just the oldest character when no
        // stored character ends a line.
        unsigned p = r;
        while (p != w && logstr[p] != 0)
            p = next_pos(p);
        rptr = (p != w) ? next_pos(p) : next_pos(r);
    }
    logstr[w] = (c == '\n') ? 0 : c;
    wptr = next;
    changed = 1;
}

void DEBUGLOG_AddStr(const char* str)
{
    while (*str)
        DEBUGLOG_Putc(*str++);
    DEBUGLOG_Putc(0);
}

void DEBUGLOG_FindLineEnds(u8* line_pos)
{
    unsigned r = rptr % DEBUGLOG_SIZE;
    unsigned w = wptr % DEBUGLOG_SIZE;
    unsigned n = 0;
    if (r != w) {
        unsigned last = prev_pos(w);
        unsigned p = last;
        while (n < DEBUGLOG_LINES) {
            if (p == r) {
                line_pos[n++] = (u8)r;
                break;
            }
            p = prev_pos(p);
            if (logstr[p] == 0)
                line_pos[n++] = (u8)next_pos(p);
        }
    }
    for (; n < DEBUGLOG_LINES; n++)
        line_pos[n] = DEBUGLOG_NO_LINE;
}

void DEBUGLOG_GetLine(u8 start, char* buf, unsigned len)
{
    if (len == 0)
        return;
    unsigned w = wptr % DEBUGLOG_SIZE;
    unsigned p = start % DEBUGLOG_SIZE;
    unsigned n = 0;
    if (start != DEBUGLOG_NO_LINE) {
        while (p != w && logstr[p] != 0 && n + 1 < len) {
            buf[n++] = logstr[p];
            p = next_pos(p);
        }
    }
    buf[n] = 0;
}

int DEBUGLOG_TakeChanged()
{
    int was = changed != 0;
    changed = 0;
    return was;
}

static unsigned next_pos(unsigned pos)
{
    return (pos + 1) % DEBUGLOG_SIZE;
}

static unsigned prev_pos(unsigned pos)
{
    return (pos + DEBUGLOG_SIZE - 1) % DEBUGLOG_SIZE;
}
