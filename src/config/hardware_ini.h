// The hardware file hardware.ini: what is fitted to this transmitter (extra
// switches, voice player, radio modules, transmitter id). Read into the
// Transmitter record; never written by the system.
#pragma once

#include "common.h"

// Module numbers, their names (MODULE_NAME) and FORCE_MODULES belong to the
// protocol framework.
#include "protocol/interface.h"

// Parses hardware.ini into the Transmitter record; the parse result.
int CONFIG_LoadHardware();
// The module number of a name (ignoring case), -1 for none of them.
int get_module_index(const char* str);
// The name of a module number, null outside them.
const char* CONFIG_ModuleName(int module);
