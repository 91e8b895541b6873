// Throttle hold: the throttle channel's safety switch, set to the assigned
// hold switch, and the throttle position it holds.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define LABEL_W 75
#define VALUE_X 75
#define VALUE_W 40
// Takes the place of a stored position of 0 when the hold is turned on; any other stored position
// is kept.
#define HOLD_DEFAULT -110
#define HOLD_LIMIT 200
#define LONG_STEP 5

enum { ROW_HOLD, ROW_POSITION };

// Static because position_cb returns a pointer to it; the longest text in the range, "-200", takes
// five of the eight bytes.
static char valstr[8];

static const char* hold_cb(guiObject_t* obj, int dir, void* data);
static const char* position_cb(guiObject_t* obj, int dir, void* data);

void PAGE_ThroHoldInit(int page)
{
    struct stdthold_obj* o = &gui_objs.u.stdthold;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr("Throttle hold"));
    u8 lh = Display.metrics.line_height;
    u16 y = Display.metrics.header_height + 1;
    GUI_CreateLabelBox(&o->label[ROW_HOLD], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Thr hold"));
    GUI_CreateTextSelectPlate(&o->value[ROW_HOLD], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr, hold_cb,
                              nullptr);
    y += Display.metrics.line_space;
    GUI_CreateLabelBox(&o->label[ROW_POSITION], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr,
                       _tr("Hold position"));
    GUI_CreateTextSelectPlate(&o->value[ROW_POSITION], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr,
                              position_cb, nullptr);
    // Sets the starting state only; hold_cb repeats this after each step, so the position stays
    // selectable just while a safety switch is stored.
    GUI_TextSelectEnable(&o->value[ROW_POSITION], MIXER_GetLimit(mapped_std_channels.throttle)->safetysw != 0);
    GUI_SetSelected((guiObject_t*)&o->value[ROW_HOLD]);
}

// On: the safety switch becomes "not the first position" of the hold switch,
// so the hold acts in every other position.
static const char* hold_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = MIXER_GetLimit(mapped_std_channels.throttle);
    if (dir > 0 && !l->safetysw) {
        unsigned sw = MIXER_SRC(mapped_std_channels.switches[SWITCHFUNC_HOLD]);
        // With no hold switch assigned sw is 0 and 0 is stored again, so the step has no effect
        // and the text stays "Off".
        l->safetysw = sw ? (u8)(INPUT_GetFirstSwitch(sw) | SRC_INVERT) : 0;
        if (l->safetysw && l->safetyval == 0)
            l->safetyval = HOLD_DEFAULT;
    } else if (dir < 0 && l->safetysw) {
        // The position is left alone, so a hold at -80 that is turned off and on again comes back
        // at -80.
        l->safetysw = 0;
    }
    // A call with dir 0 only asks for the text; the neighbouring position is redrawn just after a
    // step, when its text may change to or from "Off".
    if (dir) {
        guiTextSelect_t* position = &gui_objs.u.stdthold.value[ROW_POSITION];
        GUI_TextSelectEnable(position, l->safetysw != 0);
        GUI_Redraw(position);
    }
    return _tr(l->safetysw ? "On" : "Off");
}

static const char* position_cb(guiObject_t* obj, int dir, void* data)
{
    struct Limit* l = MIXER_GetLimit(mapped_std_channels.throttle);
    // Returning before the helper keeps steps from changing the stored position while the hold is
    // off.
    if (!l->safetysw)
        return _tr("Off");
    // The result is written back on every call that gets here, also when dir is 0.
    l->safetyval = (s16)GUI_TextSelectHelper(l->safetyval, -HOLD_LIMIT, HOLD_LIMIT, (s8)dir, 1, LONG_STEP, nullptr);
    tfp_snprintf(valstr, sizeof(valstr), "%d", l->safetyval);
    return valstr;
}
