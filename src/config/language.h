// Translations of every text shown to the user.
#pragma once

#include "common.h"

const char* _tr(const char* str);
void CONFIG_ReadLang(u8 idx);
