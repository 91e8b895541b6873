// Switch assignment: which physical switch drives the flight modes, the
// throttle hold, the gyro gain and the three rate switches. ENTER stores the
// choice and rewrites the lines that depend on it. Owns the choices shown.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "music.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define LABEL_W 77
#define VALUE_X 77
#define VALUE_W 46

static const char* const row_labels[SWITCHFUNC_LAST] = {
    _tr_noop("Fly mode"), _tr_noop("Thr hold"), _tr_noop("Gyro sense"), _tr_noop("D/R&Exp -AIL"), _tr_noop("D/R&Exp -ELE"), _tr_noop("D/R&Exp -RUD"),
};

static u8 switch_idx[SWITCHFUNC_LAST];   // first position of each chosen switch
static char valstr[SOURCE_NAME_LEN];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* switch_cb(guiObject_t* obj, int dir, void* data);
static unsigned action_cb(u32 button, unsigned flags, void* data);
static void save_switches();

void PAGE_SwitchAssignInit(int page)
{
    struct stdswitch_obj* o = &gui_objs.u.stdswitch;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(action_cb);
    PAGE_ShowHeader(_tr("Press ENT to change"));
    STDMIXER_InitSwitches();
    for (unsigned i = 0; i < SWITCHFUNC_LAST; i++)
        switch_idx[i] = (u8)INPUT_GetFirstSwitch(MIXER_SRC(mapped_std_channels.switches[i]));
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space,
                         SWITCHFUNC_LAST, row_cb, getobj_cb, nullptr, nullptr);
    GUI_SetSelected((guiObject_t*)&o->value[0]);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct stdswitch_obj* o = &gui_objs.u.stdswitch;
    u8 lh = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->name[relrow], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr(row_labels[absrow]));
    GUI_CreateTextSelectPlate(&o->value[relrow], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr, switch_cb,
                              (void*)(intptr_t)absrow);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.stdswitch.value[relrow];
}

// Only switches: a step that would leave them keeps the switch shown.
static const char* switch_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned i = (unsigned)(intptr_t)data;
    if (dir) {
        unsigned sw = switch_idx[i] < INP_FIRST_SWITCH ? (dir > 0 ? INP_FIRST_SWITCH : 0)
                                                        : INPUT_SelectAbbrevSource(switch_idx[i], dir);
        if (sw >= INP_FIRST_SWITCH && sw < INP_LAST)
            switch_idx[i] = (u8)sw;
    }
    return INPUT_SourceNameAbbrevSwitch(valstr, switch_idx[i]);
}

static unsigned action_cb(u32 button, unsigned flags, void* data)
{
    if (!(button & CHAN_ButtonMask(BUT_ENTER)))
        return default_button_action_cb(button, flags, data);
    MUSIC_Play(MUSIC_SAVING);
    save_switches();
    return 1;
}

// A throttle hold that is set follows the new hold switch.
static void save_switches()
{
    for (unsigned i = 0; i < SWITCHFUNC_LAST; i++)
        mapped_std_channels.switches[i] = switch_idx[i];
    struct Limit* l = MIXER_GetLimit(mapped_std_channels.throttle);
    if (l->safetysw && switch_idx[SWITCHFUNC_HOLD])
        l->safetysw = (u8)(switch_idx[SWITCHFUNC_HOLD] | SRC_INVERT);
    STDMIXER_SaveSwitches();
}
