// Stand-in until the display theme lands.
#include "config/display.h"

void CONFIG_ReadDisplay() {}
