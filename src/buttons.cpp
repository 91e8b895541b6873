// Stand-in until button events land.
#include "buttons.h"

void BUTTON_Handler() {}
