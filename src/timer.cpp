// Stand-in until timers land.
#include "timer.h"

void TIMER_Update() {}
