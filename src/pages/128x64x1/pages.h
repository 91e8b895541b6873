// The page system: the page table and stack, the menus, the main page with its
// layout editors, the splash and the page dialogs that other modules open.
#pragma once

#include "buttons.h"
#include "common.h"
#include "gui/gui.h"
#include "inputs.h"
#include "transmitter.h"
#include "ui.h"

struct elem;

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

// What the file list page loads or saves (its page argument).
enum loadSaveType {
    LOAD_MODEL = 0,
    SAVE_MODEL,
    LOAD_TEMPLATE,
    LOAD_ICON,
    LOAD_LAYOUT,
};

// Page descriptor: one entry per page id.
struct page {
    void (*init)(int page);
    void (*event)();
    void (*exit)();
    const char* pageName;   // untranslated title; empty for pages reached only from others
};

// Menu membership: high nibble the menu, low nibble the mixer modes listed in.
#define MENU_MAIN 0x10
#define MENU_MODEL 0x20
#define MENU_TX 0x30
#define MENU_ID_MASK 0xf0
#define MENU_MODE_MASK 0x0f

#define PAGE_STACK_DEPTH 6

// Power-off (the main loop and the core's other calls are in ui.h).
void PAGE_Exit();

// Navigation.
void PAGE_ChangeByID(enum PageID id, s8 menuPage);
void PAGE_PushByID(enum PageID id, int page_arg);
void PAGE_Pop();
u8 PAGE_SetModal(u8 value);
u8 PAGE_GetModal();
void PAGE_SetActionCB(button_callback_t callback);
unsigned default_button_action_cb(u32 button, unsigned flags, void* data);
void PAGE_SetScrollable(guiScrollable_t* scrollable, u16* selected);
void PAGE_SaveCurrentPos();
void PAGE_RemoveAllObjects();
int PAGE_GetID();
int PAGE_GetCurrentID();
int PAGE_GetStartPage();
int PAGE_ModelDoneEditing();

// The title bar.
void PAGE_ShowHeader(const char* title);
void PAGE_ShowHeaderWithSize(const char* title, u16 width, u16 height);
void PAGE_ShowHeader_SetLabel(const char* (*label_cb)(guiObject_t* obj, const void* data), void* data);
void PAGE_RemoveHeader();

// Whether the menu (MENU_MAIN, MENU_MODEL, MENU_TX) lists the page in the
// model's mixer mode.
int PAGE_InMenu(int page, unsigned menu_id);

// Quick pages.
int PAGE_IsValidQuickPage(int page);
unsigned PAGE_QuickPage(u32 buttons, unsigned flags, void* data);
void PAGE_ChangeQuick(int dir);

// Writes why telemetry cannot be shown into str and returns 0, or returns 1.
int PAGE_TelemStateCheck(char* str, int len);

// The firmware version, as the splash and About pages show it.
extern const char OrvaneVersion[];

// The config list's "Delete" choice, one step below "None".
#define ELEM_SRC_DELETE 255

// Main-page elements, as the model file's layout lines and the pages use them.
int MAINPAGE_FindNextElem(unsigned type, int idx);
void GetElementSize(unsigned type, u16* w, u16* h);
int GetWidgetLoc(const struct elem* elem, u16* x, u16* y, u16* w, u16* h);
const char* GetBoxSource(char* str, int src);

// Toggle icons: file and offset of an icon index; opening the icon page.
struct ImageMap TGLICO_GetImage(int idx);
void TGLICO_Select(guiObject_t* obj, const void* data);

// Stick calibration: the converter value a raw reading is kept as (offset
// binary, so the signed readings order like the values), the start of a run
// (no extremes yet, the centre where the inputs stand) and the widening of the
// extremes by the readings now. Arrays of INP_HAS_CALIBRATION entries.
u16 CALIB_ConverterValue(s32 reading);
void CALIB_Start(struct StickCalibration* cal, const s32* readings);
void CALIB_Track(struct StickCalibration* cal, const s32* readings);

// Dialogs opened by pages.
void PAGE_ShowWarning(const char* title, const char* str);
void PAGE_ShowInvalidStandardMixerDialog(guiObject_t* obj);
void PAGE_ShowResetPermTimerDialog(guiObject_t* obj, int timer);

// The pages, in page-table order.
void PAGE_MainInit(int page);
void PAGE_MainEvent();
void PAGE_MainExit();
void PAGE_MenuInit(int page);
void PAGE_SetTimerInit(int page);
void PAGE_SetTimerExit();
void PAGE_ModelMenuInit(int page);
void PAGE_TxMenuInit(int page);
void PAGE_USBInit(int page);
void PAGE_USBEvent();
void PAGE_USBExit();
void PAGE_DebuglogInit(int page);
void PAGE_DebuglogEvent();
void PAGE_AboutInit(int page);
void PAGE_ModelInit(int page);
void PAGE_ModelEvent();
void PAGE_MixerInit(int page);
void PAGE_ReverseInit(int page);
void PAGE_DrExpInit(int page);
void PAGE_DrExpCurvesEvent();
void PAGE_SubtrimInit(int page);
void PAGE_TravelAdjInit(int page);
void PAGE_ThroCurvesInit(int page);
void PAGE_CurvesEvent();
void PAGE_PitCurvesInit(int page);
void PAGE_ThroHoldInit(int page);
void PAGE_GyroSenseInit(int page);
void PAGE_SwashInit(int page);
void PAGE_FailSafeInit(int page);
void PAGE_SwitchAssignInit(int page);
void PAGE_TimerInit(int page);
void PAGE_TimerEvent();
void PAGE_TelemconfigInit(int page);
void PAGE_TelemconfigEvent();
void PAGE_TrimInit(int page);
void PAGE_DatalogInit(int page);
void PAGE_DatalogEvent();
void PAGE_MainLayoutInit(int page);
void PAGE_MainLayoutExit();
void PAGE_VoiceconfigInit(int page);
void PAGE_TxConfigureInit(int page);
void PAGE_ChantestInit(int page);
void PAGE_ChantestEvent();
void PAGE_ChantestExit();
void PAGE_TelemtestInit(int page);
void PAGE_TelemtestEvent();
void PAGE_RangeInit(int page);
void PAGE_RangeExit();
// Starts (1) or stops (0) the range test: the model's power goes to the least
// and back.
void RANGE_test(int start);
void PAGE_SplashInit(int page);
void PAGE_SplashEvent();
void PAGE_SplashExit();
void PAGE_EditLimitsInit(int page);
void PAGE_MixTemplateInit(int page);
void PAGE_MixTemplateEvent();
void PAGE_EditCurvesInit(int page);
void PAGE_LoadSaveInit(int page);
void PAGE_ReorderInit(int page);
void PAGE_LanguageInit(int page);
void PAGE_CalibInit(int page);
void PAGE_CalibEvent();
void PAGE_TrimEditInit(int page);
void PAGE_ToggleEditInit(int page);
void PAGE_ModelProtoInit(int page);
void PAGE_ModelConfigInit(int page);
void PAGE_TrainConfigInit(int page);
void PAGE_LayoutEditInit(int page);
