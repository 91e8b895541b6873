// The "USB" page: ENTER hands the file system to the host as a USB drive and
// the next ENTER takes it back. While the drive is on the host owns the files,
// so the main loop waits here for ENTER (the tick keeps the radio going) and
// the model is read again afterwards, as the host may have changed it. The
// page keeps its own ENTER registration, so ENTER never reaches the page
// framework here.
#include "buttons.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model_store.h"
#include "hal.h"
#include "misc.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "transmitter.h"

#define LABEL_Y 15
#define LABEL_H 40

static struct usb_page* const up = &pagemem.u.usb_page;
static char label_text[64];

static void draw(int drive_on);
static unsigned usb_buttons(u32 buttons, unsigned flags, void* data);

void PAGE_USBInit(int page)
{
    PAGE_SetModal(0);
    draw(0);
    BUTTON_RegisterCallback(&up->action, CHAN_ButtonMask(BUT_ENTER), BUTTON_PRESS | BUTTON_RELEASE | BUTTON_PRIORITY,
                            usb_buttons, nullptr);
}

void PAGE_USBEvent() {}

void PAGE_USBExit()
{
    BUTTON_UnregisterCallback(&up->action);
}

// The label names what ENTER does next: "On" while the drive is off.
static void draw(int drive_on)
{
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr("USB"));
    tfp_snprintf(label_text, sizeof(label_text), "%s %s", _tr("Press ENT to turn \nUSB drive"),
                 drive_on ? _tr("Off") : _tr("On"));
    GUI_CreateLabelBox(&gui_objs.u.usb.label, 0, LABEL_Y, LCD_WIDTH, LABEL_H, &DEFAULT_FONT, nullptr, nullptr,
                       label_text);
}

static unsigned usb_buttons(u32 buttons, unsigned flags, void* data)
{
    if (!(flags & BUTTON_RELEASE))
        return 1;
    draw(1);
    GUI_RefreshScreen();
    CONFIG_SaveModelIfNeeded();
    USB_Enable(0, 1);
    wait_release();
    wait_press();
    wait_release();
    USB_Disable();
    CONFIG_ReadModel(Transmitter.current_model);
    draw(0);
    return 1;
}
