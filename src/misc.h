// Shared utilities and the firmware's own formatted printer.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "common.h"

void tfp_printf(const char* fmt, ...);
