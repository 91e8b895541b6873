// The standard mode's one-value-per-channel pages: Reverse, Subtrim and
// Fail-safe, each writing straight into the channel's limit record.
#include "config/language.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

// Supplies three descriptors, each with a title, a value callback and an optional press callback,
// to STANDARD_Init, which the page inits call. The callbacks take the channel number as their data
// and reach its record through limit_of. A value callback both applies the step in dir and returns
// the text to show, so an edit is in the model at once and there is no separate save here.
#define SUBTRIM_MAX 500
// Must stay within 127, because the value is stored as an s8.
#define FAILSAFE_MAX 125
#define LONG_STEP 5

// Shared by subtrim_cb and failsafe_cb, so a returned text lasts only until the next number is
// formatted.
static char valstr[16];

static const char* reverse_cb(guiObject_t* obj, int dir, void* data);
static const char* subtrim_cb(guiObject_t* obj, int dir, void* data);
static const char* failsafe_cb(guiObject_t* obj, int dir, void* data);
static void failsafe_toggle_cb(guiObject_t* obj, void* data);

static const struct page_defs reverse_defs = {_tr_noop("Reverse"), reverse_cb, nullptr};
static const struct page_defs subtrim_defs = {_tr_noop("Subtrim"), subtrim_cb, nullptr};
static const struct page_defs failsafe_defs = {_tr_noop("Fail-safe"), failsafe_cb, failsafe_toggle_cb};

void PAGE_ReverseInit(int page)
{
    STANDARD_Init(&reverse_defs);
}

void PAGE_SubtrimInit(int page)
{
    STANDARD_Init(&subtrim_defs);
}

void PAGE_FailSafeInit(int page)
{
    STANDARD_Init(&failsafe_defs);
}

static struct Limit* limit_of(void* data)
{
    return MIXER_GetLimit((unsigned)(intptr_t)data);
}

// RIGHT reverses the channel, LEFT sets it back to normal.
static const char* reverse_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = limit_of(data);
    if (dir > 0)
        l->flags |= CH_REVERSE;
    else if (dir < 0)
        l->flags &= ~CH_REVERSE;
    return _tr((l->flags & CH_REVERSE) ? "Reversed" : "Normal");
}

static const char* subtrim_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = limit_of(data);
    l->subtrim = (s16)GUI_TextSelectHelper(l->subtrim, -SUBTRIM_MAX, SUBTRIM_MAX, (s8)dir, 1, LONG_STEP, nullptr);
    int v = l->subtrim < 0 ? -l->subtrim : l->subtrim;
    // Subtrim is kept in tenths. The sign is printed apart because -5 / 10 is 0 and would lose it:
    // -5 shows as "-0.5".
    tfp_snprintf(valstr, sizeof(valstr), "%s%d.%d", l->subtrim < 0 ? "-" : "", v / 10, v % 10);
    return valstr;
}

// The value only moves while fail-safe is enabled for the channel.
static const char* failsafe_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = limit_of(data);
    if (!(l->flags & CH_FAILSAFE_EN))
        return _tr("Off");
    l->failsafe = (s8)GUI_TextSelectHelper(l->failsafe, -FAILSAFE_MAX, FAILSAFE_MAX, (s8)dir, 1, LONG_STEP, nullptr);
    tfp_snprintf(valstr, sizeof(valstr), "%d", l->failsafe);
    return valstr;
}

static void failsafe_toggle_cb(guiObject_t* obj, void* data)
{
    // Only the flag flips; the stored value survives being off and shows again when fail-safe is
    // enabled.
    limit_of(data)->flags ^= CH_FAILSAFE_EN;
    GUI_Redraw(obj);
}
