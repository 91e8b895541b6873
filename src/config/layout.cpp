// The main-page layout lines shared by the "gui-" sections of model files and
// by the layout files in layout/: reading them into the model's element list
// and quick pages, and writing them back. Holds no state of its own.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "config/ini.h"
#include "config/model_store.h"
#include "misc.h"
#include "mixer.h"
#include "telemetry.h"
#include "timer.h"
#include "ui.h"

static const char LAYOUT_SECTION[] = "gui-128x64";
static const char QUICKPAGE_KEY[] = "quickpage";
// The longest list is a toggle's: x, y and three icon numbers.
#define MAX_COORDS 5
#define NAME_BUF 32

static int parse_coords(const char* value, s32* nums, const char** rest);
static u8 box_source(const char* text);
static int switch_source(const char* text, u8* src);
static int element_type(const char* name);
static void quickpage_line(struct Model* m, const char* section, const char* name, const char* value);

u8 CONFIG_ReadLayout(const char* filename)
{
    // Elements go into the first free slots, so without clearing, the new layout would be added to
    // the old one. The clearing comes before the file is opened: after a return of 0 the previous
    // layout is gone.
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    int result = CONFIG_IniParse(filename, CONFIG_LayoutLine, &Model);
    if (result != 0) {
        tfp_printf("Failed to parse Layout file: %s\n", filename);
        return 0;
    }
    return 1;
}

// Returns 1 on every path, so unknown or malformed layout lines are skipped without making the
// parse fail. A failure seen by CONFIG_ReadLayout therefore comes from the INI reader itself, such
// as a missing file or a line with no separator.
int CONFIG_LayoutLine(void* user, const char* section, const char* name, const char* value)
{
    struct Model* m = (struct Model*)user;
    // Tested before the section, so quick page keys are taken under any section header; element
    // lines count only in LAYOUT_SECTION.
    if (strncasecmp(name, QUICKPAGE_KEY, sizeof(QUICKPAGE_KEY) - 1) == 0) {
        quickpage_line(m, section, name, value);
        return 1;
    }
    if (strcasecmp(section, LAYOUT_SECTION) != 0)
        return 1;
    // The slot is only chosen here and filled at the very end, so a line rejected in between
    // leaves it free for the next one.
    struct elem* slot = nullptr;
    for (unsigned i = 0; i < NUM_LAYOUT_ELEMS && !slot; i++)
        if (!ELEM_USED(&m->pagecfg2.elem[i]))
            slot = &m->pagecfg2.elem[i];
    if (!slot) {
        tfp_printf("No free element available (max = %d)\n", NUM_LAYOUT_ELEMS);
        return 1;
    }
    int type = element_type(name);
    if (type < 0)
        return 1;
    s32 nums[MAX_COORDS];
    const char* rest;
    int count = parse_coords(value, nums, &rest);
    if (count < 2) {
        tfp_printf("Could not parse coordinates from %s=%s\n", name, value);
        return 1;
    }
    struct elem e = {};
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        // Exactly two numbers and then a name. An unknown name still makes a box, with source 0,
        // whereas a toggle or bar with an unknown source is dropped.
        if (count != 2 || !rest)
            return 1;
        e.src = box_source(rest);
        break;
    case ELEM_TOGGLE:
        if (count != 5 || !rest || !switch_source(rest, &e.src))
            return 1;
        for (int i = 0; i < NUM_TOGGLE_ICONS; i++)
            e.extra[i] = (u8)nums[2 + i];
        break;
    case ELEM_BAR: {
        // "None" is a bar that has no channel yet; other inputs are no bar.
        u8 src;
        if (count != 2 || !rest || !CONFIG_ParseSource(rest, &src) ||
            (src != 0 && MIXER_SRC(src) < SRC_FIRST_OUTPUT))
            return 1;
        // Bars store the source less BAR_SOURCE_SHIFT, with 0 for none; CONFIG_WriteLayout adds
        // the shift back, so both places must change together.
        e.src = src ? (u8)(MIXER_SRC(src) - BAR_SOURCE_SHIFT) : 0;
        break;
    }
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        // The trim number is optional and becomes 0 when left out.
        e.src = count >= 3 ? (u8)nums[2] : 0;
        break;
    default:
        break;
    }
    ELEM_SET(&e, (unsigned)nums[0], (unsigned)nums[1], (unsigned)type);
    *slot = e;
    return 1;
}

// Writes no section header: element lines read back only if the caller has put them under
// LAYOUT_SECTION.
void CONFIG_WriteLayout(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        const struct elem* e = &m->pagecfg2.elem[i];
        // The list must have no gaps, since the first unused slot ends the writing and elements
        // behind it would be lost.
        if (!ELEM_USED(e))
            break;
        unsigned type = ELEM_TYPE(e);
        if (type >= ELEM_LAST)
            break;
        const char* ename = GetElemName((int)type);
        int x = (int)ELEM_X(e), y = (int)ELEM_Y(e);
        switch (type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            tfp_fprintf(fh, "%s=%d,%d,%s\n", ename, x, y, GetBoxSourceReal(name, e->src));
            break;
        // A source byte outside its type's range (the config list's "Delete"
        // left standing) is written as none, so the element reads back.
        case ELEM_TOGGLE: {
            unsigned src = MIXER_SRC(e->src) <= NUM_SOURCES ? e->src : 0;
            // A two-position switch has no use for a third icon, but a 0 is still written because
            // the reader accepts a toggle only with all five numbers.
            int third = INPUT_NumSwitchPos(src) == 2 ? 0 : e->extra[2];
            tfp_fprintf(fh, "%s=%d,%d,%d,%d,%d,%s\n", ename, x, y, e->extra[0], e->extra[1], third,
                        INPUT_SourceNameAbbrevSwitchReal(name, src));
            break;
        }
        case ELEM_BAR: {
            // The range is checked on the stored byte, before the shift is added, so the sum
            // cannot pass NUM_SOURCES.
            unsigned src = e->src >= 1 && e->src <= NUM_SOURCES - BAR_SOURCE_SHIFT ? e->src + BAR_SOURCE_SHIFT : 0;
            tfp_fprintf(fh, "%s=%d,%d,%s\n", ename, x, y, INPUT_SourceNameReal(name, src));
            break;
        }
        case ELEM_VTRIM:
        case ELEM_HTRIM:
            tfp_fprintf(fh, "%s=%d,%d,%d\n", ename, x, y, e->src <= NUM_TRIMS ? e->src : 0);
            break;
        default:
            tfp_fprintf(fh, "%s=%d,%d\n", ename, x, y);
            break;
        }
    }
    // Keys count from 1 and the array from 0. An entry of 0 is not written; when a layout file is
    // read back, the clearing in CONFIG_ReadLayout gives it 0 again.
    for (unsigned i = 0; i < NUM_QUICKPAGES; i++)
        if (m->pagecfg2.quickpage[i])
            tfp_fprintf(fh, "%s%d=%s\n", QUICKPAGE_KEY, i + 1, PAGE_GetName(m->pagecfg2.quickpage[i]));
}

static void quickpage_line(struct Model* m, const char* section, const char* name, const char* value)
{
    // Only the one character after the key counts: '1' gives 0. A '0' or a missing digit goes
    // below zero, wraps to a huge unsigned value and is refused by the range check.
    unsigned idx = (unsigned)(name[sizeof(QUICKPAGE_KEY) - 1] - '1');
    if (idx >= NUM_QUICKPAGES) {
        tfp_printf("%s: Only %d quickpages are supported\n", section, NUM_QUICKPAGES);
        return;
    }
    // The first page whose name matches wins; an unknown name leaves the entry as it was.
    for (int i = 0; i < PAGE_GetNumPages(); i++) {
        if (mapstrcasecmp(PAGE_GetName(i), value) == 0) {
            m->pagecfg2.quickpage[idx] = (u8)i;
            return;
        }
    }
    tfp_printf("%s: Unknown page '%s' for quickpage%d\n", section, value, idx + 1);
}

// Reads up to MAX_COORDS comma-separated numbers (no blanks); *rest is the
// text after the last comma when it is not a number, else null. The count.
static int parse_coords(const char* value, s32* nums, const char** rest)
{
    int count = 0;
    const char* p = value;
    *rest = nullptr;
    // "10,20,Name" gives 10 and 20, a count of 2 and rest at "Name"; "10,20" gives the same count
    // with rest null.
    while (count < MAX_COORDS) {
        char* end;
        long v = strtol(p, &end, 10);
        // strtol would skip leading blanks and accept a '+', so the first character is checked as
        // well.
        if (end == p || (*p != '-' && (*p < '0' || *p > '9')))
            break;
        nums[count++] = (s16)v;
        p = end;
        // Anything but a comma after a number ends the list with rest null, so "10,20 Name" yields
        // no name and a box line like that is skipped.
        if (*p != ',')
            return count;
        p++;
    }
    // After five numbers the loop stops by count, so rest is then whatever follows the fifth
    // comma, even if it is numeric.
    if (*p)
        *rest = p;
    return count;
}

// Timers are tried first, then telemetry, then outputs, and the first match wins. Each group has
// its own range of codes in the one byte; 0 means nothing matched.
static u8 box_source(const char* text)
{
    char name[NAME_BUF];
    for (int i = 0; i < NUM_TIMERS; i++)
        if (strcasecmp(TIMER_Name(name, (u8)i), text) == 0)
            return (u8)(BOX_SRC_FIRST_TIMER + i);
    int telem = TELEMETRY_GetNumTelemSrc();
    // Telemetry sources count from 1, hence the - 1 below; the NUM_BOX_TELEM limit bounds the
    // codes given out.
    for (int i = 1; i <= telem && i <= NUM_BOX_TELEM; i++)
        if (strcasecmp(TELEMETRY_Name(name, i), text) == 0)
            return (u8)(BOX_SRC_FIRST_TELEM + i - 1);
    u8 src;
    // Sources below SRC_FIRST_OUTPUT are not shown in boxes and fall through to 0.
    if (CONFIG_ParseSource(text, &src) && MIXER_SRC(src) >= SRC_FIRST_OUTPUT)
        return (u8)(MIXER_SRC(src) + BOX_SOURCE_SHIFT);
    return 0;
}

// The first source whose abbreviated switch name matches.
static int switch_source(const char* text, u8* src)
{
    char name[NAME_BUF];
    // Starts at 0 so that the name CONFIG_WriteLayout writes for source 0 is found again.
    for (unsigned i = 0; i <= NUM_SOURCES; i++) {
        if (mapstrcasecmp(INPUT_SourceNameAbbrevSwitchReal(name, i), text) == 0) {
            *src = (u8)i;
            return 1;
        }
    }
    return 0;
}

// Finds the type by the same GetElemName names the writer uses, with case ignored and blank and
// underscore equal; -1 makes the caller skip the line.
static int element_type(const char* name)
{
    for (int t = 0; t < ELEM_LAST; t++)
        if (mapstrcasecmp(GetElemName(t), name) == 0)
            return t;
    return -1;
}
