// The transmitter settings file tx.ini: loads the Transmitter record at
// start-up and writes it back when it changed.
#pragma once

#include "transmitter.h"

void CONFIG_LoadTx();
// Writes tx.ini whole or not at all; 1 on success.
int CONFIG_WriteTx();
// 1 when nothing was to be saved or the save went through.
int CONFIG_SaveTxIfNeeded();
