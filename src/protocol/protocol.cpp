// Stand-in until the protocol framework lands.
#include "protocol/interface.h"

void PROTOCOL_InitModules() {}
void PROTOCOL_CheckDialogs() {}
