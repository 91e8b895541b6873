// The page stack and the pages of the user interface.
#pragma once

void PAGE_Init();
void PAGE_Event();
void PAGE_Test();
