// Stand-in until the page framework lands.
#include "pages/128x64x1/pages.h"

void PAGE_Init() {}
void PAGE_Event() {}
void PAGE_Test() {}
