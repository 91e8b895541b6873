// Button events: scans the button mask once per event-loop pass and delivers
// press, long-press and release events along the chain of registered handlers.
// Owns the chain, the handler that holds the current press, and the scan state.
#include "buttons.h"

#include "autodimmer.h"
#include "config/language.h"
#include "hal.h"
#include "misc.h"

// Compares each scan of the button mask with the previous one and offers the changed bits to the
// chain, priority handlers first, until a callback returns non-zero. On a press that handler
// becomes buttonPressed, and a release is offered only to the handler held there. A held mask
// produces repeated long-press events from a deadline set at the press. Records belong to their
// registrants and must stay valid while linked.
static const char* const button_names[BUT_LAST] = {
    _tr_noop("None"), "TRIMLV-", "TRIMLV+", "TRIMRV-", "TRIMRV+", "TRIMLH-", "TRIMLH+", "TRIMRH-",
    "TRIMRH+", _tr_noop("Left"), _tr_noop("Right"), _tr_noop("Down"), _tr_noop("Up"), _tr_noop("Enter"), _tr_noop("Exit"),
};

static buttonAction_t* buttonHEAD;
static buttonAction_t* buttonPressed;
static u8 interrupt_longpress;

// Scan state.
static u32 last_buttons;
// Mask of the latest delivered press; long presses report this, not every button held.
static u32 last_buttons_pressed;
static u32 long_press_at;
// Set once a long press has been sent: it holds back new presses until a release and marks that
// release.
static u8 longpress_release;
static u32 last_button_time;

static void exec_callbacks(u32 buttons, unsigned flags);

const char* INPUT_ButtonName(unsigned button)
{
    return button < BUT_LAST ? _tr(button_names[button]) : "";
}

int BUTTON_RegisterCallback(buttonAction_t* action, u32 button, unsigned flags,
                            button_callback_t callback, void* data)
{
    // Linking a record twice could make the chain loop, so an earlier registration is dropped
    // first.
    BUTTON_UnregisterCallback(action);
    if (flags & BUTTON_PRIORITY) {
        action->next = buttonHEAD;
        buttonHEAD = action;
    } else {
        buttonAction_t** link = &buttonHEAD;
        for (; *link; link = &(*link)->next) {
            const buttonAction_t* other = *link;
            if (!(other->flags & BUTTON_PRIORITY) && (other->button & button) && (other->flags & flags))
                tfp_printf("WARNING: Button %08x with flags %d is already assigned\n", button, flags);
        }
        action->next = nullptr;
        *link = action;
    }
    action->button = button;
    action->flags = (u8)flags;
    action->callback = callback;
    action->data = data;
    return 1;
}

void BUTTON_UnregisterCallback(buttonAction_t* action)
{
    for (buttonAction_t** link = &buttonHEAD; *link; link = &(*link)->next) {
        if (*link == action) {
            // The record keeps its link so that a walk that reached it goes on.
            *link = action->next;
            break;
        }
    }
    // With no holder left, the pending release is delivered to nobody.
    if (buttonPressed == action)
        buttonPressed = nullptr;
}

void BUTTON_InterruptLongPress()
{
    // Stays set until the next delivered press or a release, so only the current hold loses its
    // long presses.
    interrupt_longpress = 1;
}

void BUTTON_Handler()
{
    u32 now = CLOCK_getms();
    if (now < last_button_time)
        return;
    u32 buttons = ScanButtons();
    u32 pressed = buttons & ~last_buttons;
    u32 released = last_buttons & ~buttons;
    if (buttons != last_buttons)
        last_button_time = now;

    if (pressed && !longpress_release) {
        AUTODIMMER_Check();
        exec_callbacks(pressed, BUTTON_PRESS);
        last_buttons_pressed = pressed;
        long_press_at = now + BUTTON_LONGPRESS_MS;
        longpress_release = 0;
        interrupt_longpress = 0;
    }
    if (released) {
        interrupt_longpress = 0;
        exec_callbacks(released, longpress_release ? BUTTON_RELEASE | BUTTON_HAD_LONGPRESS : BUTTON_RELEASE);
        longpress_release = 0;
    }
    if (buttons && buttons == last_buttons && !interrupt_longpress && now > long_press_at) {
        exec_callbacks(last_buttons_pressed, BUTTON_LONGPRESS);
        longpress_release = 1;
        // Advances from the deadline, not from now, so a late pass does not shift the rhythm: a
        // press at 1000 is due after 1500, 1600, 1700.
        long_press_at += BUTTON_REPEAT_MS;
    }
    last_buttons = buttons;
}

static void exec_callbacks(u32 buttons, unsigned flags)
{
    for (buttonAction_t* action = buttonHEAD; action; action = action->next) {
        if (!(action->button & buttons) || !(action->flags & flags))
            continue;
        if ((flags & BUTTON_RELEASE) && action != buttonPressed)
            continue;
        if (action->callback(buttons, flags, action->data)) {
            // A handler that takes the long press also takes over the release from the one that
            // took the press.
            buttonPressed = (flags & (BUTTON_PRESS | BUTTON_LONGPRESS)) ? action : nullptr;
            return;
        }
    }
}
