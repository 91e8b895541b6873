// The page system: the page table and stack, the menus, the main page with its
// layout editors, the splash and the page dialogs that other modules open.
#pragma once

#include "common.h"

enum PageID {
    PAGEID_MAIN = 0,
    PAGEID_MENU,
    PAGEID_SETTIMER,
    PAGEID_MODELMNU,
    PAGEID_TXMENU,
    PAGEID_USB,
    PAGEID_DEBUGLOG,
    PAGEID_ABOUT,
    PAGEID_MODEL,
    PAGEID_MIXER,
    PAGEID_REVERSE,
    PAGEID_DREXP,
    PAGEID_SUBTRIM,
    PAGEID_TRAVELADJ,
    PAGEID_THROCURVES,
    PAGEID_PITCURVES,
    PAGEID_THROHOLD,
    PAGEID_GYROSENSE,
    PAGEID_SWASH,
    PAGEID_FAILSAFE,
    PAGEID_SWITCHASSIGN,
    PAGEID_TIMER,
    PAGEID_TELEMCFG,
    PAGEID_TRIM,
    PAGEID_DATALOG,
    PAGEID_MAINCFG,
    PAGEID_VOICECFG,
    PAGEID_TXCFG,
    PAGEID_CHANMON,
    PAGEID_TELEMMON,
    PAGEID_RANGE,
    PAGEID_SPLASH,
    PAGEID_EDITLIMIT,
    PAGEID_MIXTEMPL,
    PAGEID_EDITCURVE,
    PAGEID_LOADSAVE,
    PAGEID_REORDER,
    PAGEID_LANGUAGE,
    PAGEID_CALIB,
    PAGEID_TRIMEDIT,
    PAGEID_TGLEDIT,
    PAGEID_PROTOCFG,
    PAGEID_TYPECFG,
    PAGEID_TRAINCFG,
    PAGEID_LAYOUT,
    PAGEID_LAST,
};
static_assert(PAGEID_LAST == 45, "page numbering");

// Main loop.
void PAGE_Init();
void PAGE_Event();
void PAGE_Test();

// Page names, as the model file's quick-page lines use them.
const char* PAGE_GetName(int id);
int PAGE_GetNumPages();

// Main-page element names and box sources, as the model file's layout lines use them.
const char* GetElemName(int type);
const char* GetBoxSource(char* str, int src);
const char* GetBoxSourceReal(char* str, int src);

// Dialogs opened by the protocol framework and the battery check.
void PAGE_ShowSafetyDialog();
void PAGE_ShowBindingDialog(u8 update);
void PAGE_CloseBindingDialog();
void PAGE_ShowWarning(const char* title, const char* str);
void PAGE_ShowLowBattDialog();
void PAGE_ShowModuleDialog(const char** missing);
int PAGE_DialogVisible();
// A telemetry alarm sounded: leave for the main page unless a telemetry page shows.
void PAGE_ShowTelemetryAlarm();
