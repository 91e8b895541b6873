// The transmitter settings file tx.ini: loads the Transmitter record at
// start-up and writes it back when it changed.
#pragma once

#include "transmitter.h"

void CONFIG_LoadTx();
// Writes tx.ini whole or not at all; 1 on success.
int CONFIG_WriteTx();
void CONFIG_SaveTxIfNeeded();
