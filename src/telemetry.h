// The telemetry store and its alarms.
#pragma once

void TELEMETRY_Alarm();
