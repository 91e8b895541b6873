// Stand-in until the telemetry store lands.
#include "telemetry.h"

void TELEMETRY_Alarm() {}
