// The "Range Test" page: ENTER lowers the model's transmit power to the least
// the module has, so the pilot can walk away and check the link, and ENTER
// again (or leaving the page) gives the model its power back. Only a module
// with a power amplifier can be tested. Holds the test's state.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"

#define LABEL_Y 15
#define LABEL_H 49

static struct range_page* const rp = &pagemem.u.range_page;
static char label_text[128];

static int test_possible();
static void draw();
static unsigned range_buttons(u32 buttons, unsigned flags, void* data);

void PAGE_RangeInit(int page)
{
    (void)page;
    PAGE_SetModal(0);
    rp->testing = 0;
    rp->old_power = Model.tx_power;
    draw();
}

void PAGE_RangeExit()
{
    RANGE_test(0);
}

void RANGE_test(int start)
{
    if (start == rp->testing)
        return;
    if (start) {
        rp->old_power = Model.tx_power;
        Model.tx_power = TXPOWER_100uW;
    } else {
        Model.tx_power = rp->old_power;
    }
    rp->testing = start;
    draw();
}

// Lowering only means something when the power is above the least.
static int test_possible()
{
    return PROTOCOL_HasPowerAmp(Model.protocol) && (rp->testing || Model.tx_power > TXPOWER_100uW);
}

static void draw()
{
    int possible = test_possible();
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_RANGE));
    if (!possible)
        tfp_snprintf(label_text, sizeof(label_text), "%s", _tr("No range test possible."));
    else if (!rp->testing)
        tfp_snprintf(label_text, sizeof(label_text), "%s", _tr("Press ENT to start test."));
    else
        tfp_snprintf(label_text, sizeof(label_text), "%s %s\n%s %s\n%s", _tr("Power reduced to"),
                     RADIO_TX_POWER_VAL[Model.tx_power], _tr("from"), RADIO_TX_POWER_VAL[rp->old_power],
                     _tr("Press ENT to stop test."));
    GUI_CreateLabelBox(&gui_objs.u.range.label, 0, LABEL_Y, LCD_WIDTH, LABEL_H, &DEFAULT_FONT, nullptr, nullptr,
                       label_text);
    PAGE_SetActionCB(possible ? range_buttons : default_button_action_cb);
}

static unsigned range_buttons(u32 buttons, unsigned flags, void* data)
{
    if (buttons & CHAN_ButtonMask(BUT_ENTER)) {
        if (flags & BUTTON_RELEASE)
            RANGE_test(!rp->testing);
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}
