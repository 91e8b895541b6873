// Stand-in until language files land: every text is its English original.
#include "config/language.h"

const char* _tr(const char* str) { return str; }
void CONFIG_ReadLang(u8) {}
