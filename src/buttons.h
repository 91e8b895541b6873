// Button numbers and button events.
#pragma once

#include "common.h"

enum {
    BUT_TRIM_LV_NEG = 1,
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

void BUTTON_Handler();
