// The protocol framework: the protocol table and the common commands.
#pragma once

void PROTOCOL_InitModules();
void PROTOCOL_CheckDialogs();
