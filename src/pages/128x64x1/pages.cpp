// Stand-in until the page framework lands.
#include "pages/128x64x1/pages.h"

void PAGE_Init() {}
void PAGE_Event() {}
void PAGE_Test() {}
const char* PAGE_GetName(int id) { return ""; }
int PAGE_GetNumPages() { return PAGEID_LAST; }
const char* GetElemName(int type) { return ""; }
const char* GetBoxSource(char* str, int src) { str[0] = 0; return str; }
const char* GetBoxSourceReal(char* str, int src) { str[0] = 0; return str; }
void PAGE_ShowSafetyDialog() {}
void PAGE_ShowBindingDialog(u8 update) {}
void PAGE_CloseBindingDialog() {}
void PAGE_ShowWarning(const char* title, const char* str) {}
void PAGE_ShowLowBattDialog() {}
void PAGE_ShowModuleDialog(const char** missing) {}
int PAGE_DialogVisible() { return 0; }
void PAGE_ShowTelemetryAlarm() {}
