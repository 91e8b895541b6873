// Stand-in until the data logger lands.
#include "datalog.h"

void DATALOG_Init() {}
void DATALOG_Update() {}
