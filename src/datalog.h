// The flight data logger.
#pragma once

void DATALOG_Init();
void DATALOG_Update();
