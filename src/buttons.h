// Button numbers and button events: turns the hardware button mask into press,
// long-press and release events and hands each to one handler of a chain.
#pragma once

#include "common.h"

enum Button {
    BUT_NONE = 0,
    BUT_TRIM_LV_NEG,
    BUT_TRIM_LV_POS,
    BUT_TRIM_RV_NEG,
    BUT_TRIM_RV_POS,
    BUT_TRIM_LH_NEG,
    BUT_TRIM_LH_POS,
    BUT_TRIM_RH_NEG,
    BUT_TRIM_RH_POS,
    BUT_LEFT,
    BUT_RIGHT,
    BUT_DOWN,
    BUT_UP,
    BUT_ENTER,
    BUT_EXIT,
    BUT_LAST,
};
#define NUM_BUTTONS (BUT_LAST - 1)
#define CHAN_ButtonMask(btn) (1u << ((btn) - 1))
// Left, Right, Down, Up, Enter, Exit.
#define BUTTON_NAV_MASK 0x3f00u
static_assert(BUTTON_NAV_MASK == (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) |
                                  CHAN_ButtonMask(BUT_DOWN) | CHAN_ButtonMask(BUT_UP) |
                                  CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT)),
              "navigation buttons");

enum ButtonFlags {
    BUTTON_PRESS = 0x01,
    BUTTON_RELEASE = 0x02,
    BUTTON_LONGPRESS = 0x04,
    BUTTON_REPEAT = 0x20,
    BUTTON_HAD_LONGPRESS = 0x40,
    BUTTON_PRIORITY = 0x80,
};

// First long press this long after the press, then one per repeat interval.
#define BUTTON_LONGPRESS_MS 500
#define BUTTON_REPEAT_MS 100

typedef unsigned (*button_callback_t)(u32 buttons, unsigned flags, void* data);

// Owned by the registrant; the chain only links it.
typedef struct buttonAction {
    u32 button;
    u8 flags;
    button_callback_t callback;
    void* data;
    struct buttonAction* next;
} buttonAction_t;

const char* INPUT_ButtonName(unsigned button);

int BUTTON_RegisterCallback(buttonAction_t* action, u32 button, unsigned flags,
                            button_callback_t callback, void* data);
void BUTTON_UnregisterCallback(buttonAction_t* action);
void BUTTON_InterruptLongPress();
void BUTTON_Handler();
