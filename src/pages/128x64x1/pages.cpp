// The page framework: the page table, the navigation stack, page changes and
// the page-level button handler, the title bar and the quick pages. Owns the
// current page, the stack, `modal`, the shared object store and page memory.
#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"

// The page table: one row per page id.
static const struct page pages[] = {
    {PAGE_MainInit, PAGE_MainEvent, PAGE_MainExit, _tr_noop("Main page")},
    {PAGE_MenuInit, nullptr, nullptr, _tr_noop("Main menu")},
    {PAGE_SetTimerInit, nullptr, PAGE_SetTimerExit, _tr_noop("Set permanent timer")},
    {PAGE_ModelMenuInit, nullptr, nullptr, _tr_noop("Model menu")},
    {PAGE_TxMenuInit, nullptr, nullptr, _tr_noop("Transmitter menu")},
    {PAGE_USBInit, PAGE_USBEvent, PAGE_USBExit, _tr_noop("USB")},
    {PAGE_DebuglogInit, PAGE_DebuglogEvent, nullptr, _tr_noop("Debuglog")},
    {PAGE_AboutInit, nullptr, nullptr, _tr_noop("About Orvane")},
    {PAGE_ModelInit, PAGE_ModelEvent, nullptr, _tr_noop("Model setup")},
    {PAGE_MixerInit, nullptr, nullptr, _tr_noop("Mixer")},
    {PAGE_ReverseInit, nullptr, nullptr, _tr_noop("Reverse")},
    {PAGE_DrExpInit, PAGE_DrExpCurvesEvent, nullptr, _tr_noop("D/R & Exp")},
    {PAGE_SubtrimInit, nullptr, nullptr, _tr_noop("Subtrim")},
    {PAGE_TravelAdjInit, nullptr, nullptr, _tr_noop("Travel adjust")},
    {PAGE_ThroCurvesInit, PAGE_CurvesEvent, nullptr, _tr_noop("Throttle curves")},
    {PAGE_PitCurvesInit, PAGE_CurvesEvent, nullptr, _tr_noop("Pitch curves")},
    {PAGE_ThroHoldInit, nullptr, nullptr, _tr_noop("Throttle hold")},
    {PAGE_GyroSenseInit, nullptr, nullptr, _tr_noop("Gyro sense")},
    {PAGE_SwashInit, nullptr, nullptr, _tr_noop("Swash")},
    {PAGE_FailSafeInit, nullptr, nullptr, _tr_noop("Fail-safe")},
    {PAGE_SwitchAssignInit, nullptr, nullptr, _tr_noop("Switch assignment")},
    {PAGE_TimerInit, PAGE_TimerEvent, nullptr, _tr_noop("Timers")},
    {PAGE_TelemconfigInit, PAGE_TelemconfigEvent, nullptr, _tr_noop("Telemetry config")},
    {PAGE_TrimInit, nullptr, nullptr, _tr_noop("Trims")},
    {PAGE_DatalogInit, PAGE_DatalogEvent, nullptr, _tr_noop("Datalog")},
    {PAGE_MainLayoutInit, nullptr, PAGE_MainLayoutExit, _tr_noop("Main page config")},
    {PAGE_VoiceconfigInit, nullptr, nullptr, _tr_noop("Voice config")},
    {PAGE_TxConfigureInit, nullptr, nullptr, _tr_noop("Transmitter config")},
    {PAGE_ChantestInit, PAGE_ChantestEvent, PAGE_ChantestExit, _tr_noop("Channel monitor")},
    {PAGE_TelemtestInit, PAGE_TelemtestEvent, nullptr, _tr_noop("Telemetry monitor")},
    {PAGE_RangeInit, nullptr, PAGE_RangeExit, _tr_noop("Range Test")},
    {PAGE_SplashInit, PAGE_SplashEvent, PAGE_SplashExit, _tr_noop("Welcome")},
    {PAGE_EditLimitsInit, nullptr, nullptr, ""},
    {PAGE_MixTemplateInit, PAGE_MixTemplateEvent, nullptr, ""},
    {PAGE_EditCurvesInit, nullptr, nullptr, ""},
    {PAGE_LoadSaveInit, nullptr, nullptr, ""},
    {PAGE_ReorderInit, nullptr, nullptr, ""},
    {PAGE_LanguageInit, nullptr, nullptr, ""},
    {PAGE_CalibInit, PAGE_CalibEvent, nullptr, ""},
    {PAGE_TrimEditInit, nullptr, nullptr, ""},
    {PAGE_ToggleEditInit, nullptr, nullptr, ""},
    {PAGE_ModelProtoInit, nullptr, nullptr, ""},
    {PAGE_ModelConfigInit, nullptr, nullptr, ""},
    {PAGE_TrainConfigInit, nullptr, nullptr, ""},
    {PAGE_LayoutEditInit, nullptr, nullptr, ""},
};
// Catches a missing or extra row but not two swapped ones. The table is indexed directly by page
// id, so the rows must also stand in the order of the ids.
static_assert(NUM_ELEMS(pages) == PAGEID_LAST, "one page-table row per page id");

// Which menu lists each page, and in which mixer modes (0: no menu).
#define MENU_ADVANCED MIXER_ADVANCED
#define MENU_STANDARD MIXER_STANDARD
#define MENU_BOTH_MODES (MIXER_ADVANCED | MIXER_STANDARD)
// Each byte packs two things: the menu id, read through MENU_ID_MASK, and the mixer modes as
// MIXER_* bits, so they can be tested directly against Model.mixer_mode. The table is indexed by
// page id, so a new page needs its byte at the same position as its row in `pages`.
static const u8 page_menu[] = {
    0,                              // PAGEID_MAIN
    0,                              // PAGEID_MENU
    0,                              // PAGEID_SETTIMER
    MENU_MAIN | MENU_BOTH_MODES,    // PAGEID_MODELMNU
    MENU_MAIN | MENU_BOTH_MODES,    // PAGEID_TXMENU
    MENU_MAIN | MENU_BOTH_MODES,    // PAGEID_USB
    MENU_MAIN | MENU_BOTH_MODES,    // PAGEID_DEBUGLOG
    MENU_MAIN | MENU_BOTH_MODES,    // PAGEID_ABOUT
    MENU_MODEL | MENU_BOTH_MODES,   // PAGEID_MODEL
    MENU_MODEL | MENU_ADVANCED,     // PAGEID_MIXER
    MENU_MODEL | MENU_STANDARD,     // PAGEID_REVERSE
    MENU_MODEL | MENU_STANDARD,     // PAGEID_DREXP
    MENU_MODEL | MENU_STANDARD,     // PAGEID_SUBTRIM
    MENU_MODEL | MENU_STANDARD,     // PAGEID_TRAVELADJ
    MENU_MODEL | MENU_STANDARD,     // PAGEID_THROCURVES
    MENU_MODEL | MENU_STANDARD,     // PAGEID_PITCURVES
    MENU_MODEL | MENU_STANDARD,     // PAGEID_THROHOLD
    MENU_MODEL | MENU_STANDARD,     // PAGEID_GYROSENSE
    MENU_MODEL | MENU_STANDARD,     // PAGEID_SWASH
    MENU_MODEL | MENU_STANDARD,     // PAGEID_FAILSAFE
    MENU_MODEL | MENU_STANDARD,     // PAGEID_SWITCHASSIGN
    MENU_MODEL | MENU_BOTH_MODES,   // PAGEID_TIMER
    MENU_MODEL | MENU_BOTH_MODES,   // PAGEID_TELEMCFG
    MENU_MODEL | MENU_ADVANCED,     // PAGEID_TRIM
    MENU_MODEL | MENU_BOTH_MODES,   // PAGEID_DATALOG
    MENU_MODEL | MENU_BOTH_MODES,   // PAGEID_MAINCFG
    MENU_MODEL | MENU_BOTH_MODES,   // PAGEID_VOICECFG
    MENU_TX | MENU_BOTH_MODES,      // PAGEID_TXCFG
    MENU_TX | MENU_BOTH_MODES,      // PAGEID_CHANMON
    MENU_TX | MENU_BOTH_MODES,      // PAGEID_TELEMMON
    MENU_TX | MENU_BOTH_MODES,      // PAGEID_RANGE
    0,                              // PAGEID_SPLASH
    0,                              // PAGEID_EDITLIMIT
    0,                              // PAGEID_MIXTEMPL
    0,                              // PAGEID_EDITCURVE
    0,                              // PAGEID_LOADSAVE
    0,                              // PAGEID_REORDER
    0,                              // PAGEID_LANGUAGE
    0,                              // PAGEID_CALIB
    0,                              // PAGEID_TRIMEDIT
    0,                              // PAGEID_TGLEDIT
    0,                              // PAGEID_PROTOCFG
    0,                              // PAGEID_TYPECFG
    0,                              // PAGEID_TRAINCFG
    0,                              // PAGEID_LAYOUT
};
static_assert(NUM_ELEMS(page_menu) == PAGEID_LAST, "one menu byte per page id");

// Quick-page ring: the main page and the four slots.
#define QUICK_RING (NUM_QUICKPAGES + 1)

struct gui_objs gui_objs;
// Nothing in the framework clears this between pages, unlike `gui_objs`. A page's init may find
// the bytes an earlier page left in the union and has to set each field it relies on.
struct pagemem pagemem;

static u8 cur_page;
static u8 _page_stack[PAGE_STACK_DEPTH];
// Points at the top entry, not one past it. The bottom entry is the main page, so the stack is
// never empty.
static u8* page_stack = _page_stack;
static u8 modal;
static button_callback_t ActionCB;
// Set on entering the main page and cleared on entering the main menu; other pages leave it as it
// was. Long UP and DOWN presses therefore keep cycling on a quick page reached from the main page,
// but not on pages opened through the menu.
static u8 quick_page_enabled;
static guiScrollable_t* page_scrollable;
static u16* current_selected;
static buttonAction_t button_action;
// Kept outside `gui_objs`, so the header has its own record beside whichever page record is in
// use, and the memset in PAGE_RemoveAllObjects does not touch it.
static guiLabel_t headerLabel;

static int change_refused();
static unsigned page_change_cb(u32 buttons, unsigned flags, void* data);

void PAGE_Init()
{
    cur_page = PAGEID_MAIN;
    page_stack = _page_stack;
    _page_stack[0] = PAGEID_MAIN;
    modal = 0;
    page_scrollable = nullptr;
    PAGE_RemoveAllObjects();
    BUTTON_RegisterCallback(&button_action, BUTTON_NAV_MASK,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            page_change_cb, nullptr);
    // The splash is shown without being pushed, so the stack still holds only the main page and a
    // PAGE_Pop from the splash leads there.
    PAGE_ChangeByID(PAGEID_SPLASH, 0);
}

// Switches pages without touching the stack; PAGE_PushByID and PAGE_Pop adjust the stack first and
// then come here. A quick page or the splash can therefore be on display while the top of the
// stack names another page.
void PAGE_ChangeByID(enum PageID id, s8 menuPage)
{
    if (change_refused())
        return;
    // The unsigned cast turns a negative id into a large one, so a single comparison rejects both
    // ends before the old page is torn down.
    if ((unsigned)id >= PAGEID_LAST)
        return;
    // Must come first: it needs the old page's scrollable and the GUI selection, and both are gone
    // a few lines further down. Clearing `page_scrollable` afterwards keeps a new page without a
    // list from being handled with the old one.
    PAGE_SaveCurrentPos();
    page_scrollable = nullptr;
    if (pages[cur_page].exit)
        pages[cur_page].exit();
    GUI_SelectionNotify(nullptr);
    cur_page = id;
    BUTTON_InterruptLongPress();
    if (pages[id].init == PAGE_MainInit)
        quick_page_enabled = 1;
    else if (pages[id].init == PAGE_MenuInit)
        quick_page_enabled = 0;
    PAGE_RemoveAllObjects();
    // Reset before init runs, so a page may install its own handler with PAGE_SetActionCB there,
    // and that handler does not outlive the page.
    ActionCB = default_button_action_cb;
    pages[id].init(menuPage);
    // Only a page whose init called PAGE_SetScrollable gets here. The row offset stored when the
    // page was last left is scrolled into view and selected again; if no object comes back, the
    // selection stays as init left it.
    if (page_scrollable && current_selected) {
        guiObject_t* obj = GUI_ShowScrollableRowOffset(page_scrollable, *current_selected);
        if (obj)
            GUI_SetSelected(obj);
    }
}

void PAGE_PushByID(enum PageID id, int page_arg)
{
    // A change that will be refused must not leave its id on the stack.
    if (change_refused())
        return;
    // The last free slot may still be filled. With a depth of 5, a push at offset 3 passes and
    // writes entry 4, while a push at offset 4 is refused and the current page stays.
    if (page_stack - _page_stack > PAGE_STACK_DEPTH - 2) {
        tfp_printf("ERROR: Page stack limit(%d) exceeded\n", PAGE_STACK_DEPTH);
        return;
    }
    page_stack++;
    *page_stack = id;
    PAGE_ChangeByID(id, page_arg);
}

void PAGE_Pop()
{
    // Nor may a refused change take an entry off it.
    if (change_refused())
        return;
    // At offset 1 the entry below is the main page, and at offset 0 there is nothing to take off,
    // so both end on the main page. From main, model menu, mixer (offset 2), a pop goes to the
    // model menu instead.
    if (page_stack - _page_stack <= 1) {
        page_stack = _page_stack;
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        return;
    }
    page_stack--;
    // The stack stores ids only. A page that is returned to gets 0 as its init argument, whatever
    // it was pushed with.
    PAGE_ChangeByID((enum PageID)*page_stack, 0);
}

void PAGE_Event()
{
    // A standard-mode model the load refused (it opened in the advanced mode)
    // is offered the reset for the standard mixer once no other dialog shows.
    if (!PAGE_DialogVisible() && STDMIXER_TakeRefusal())
        PAGE_ShowInvalidStandardMixerDialog(nullptr);
    if (pages[cur_page].event)
        pages[cur_page].event();
}

void PAGE_Exit()
{
    if (pages[cur_page].exit)
        pages[cur_page].exit();
}

void PAGE_Test()
{
    if (cur_page == PAGEID_RANGE) {
        PAGE_RangeExit();
        PAGE_RangeInit(0);
    }
}

// Returns the previous value so that a caller can put it back afterwards. While the value is
// nonzero, page changes, pushes and pops are all refused.
u8 PAGE_SetModal(u8 value)
{
    u8 old = modal;
    modal = value;
    return old;
}

u8 PAGE_GetModal()
{
    return modal;
}

void PAGE_SetActionCB(button_callback_t callback)
{
    ActionCB = callback;
}

// Claims every EXIT event, the initial press included, so none of them reaches the selected
// object. Other buttons are declined with 0 and go on to it.
unsigned default_button_action_cb(u32 button, unsigned flags, void* data)
{
    if (!(button & CHAN_ButtonMask(BUT_EXIT)))
        return 0;
    if (flags & BUTTON_LONGPRESS) {
        // Dropping to the bottom of the stack makes the PAGE_Pop below go straight to the main
        // page from any depth. The check comes first because PAGE_Pop would refuse the change
        // after the stack had already been emptied.
        if (!change_refused())
            page_stack = _page_stack;
        PAGE_Pop();
    } else if (flags & BUTTON_RELEASE) {
        PAGE_Pop();
    }
    return 1;
}

// Call this from a page's init: PAGE_ChangeByID restores the position right after init returns.
// Only the pointers are kept, and `selected` is written when the page is left, so both must stay
// valid until then.
void PAGE_SetScrollable(guiScrollable_t* scrollable, u16* selected)
{
    page_scrollable = scrollable;
    current_selected = selected;
}

void PAGE_SaveCurrentPos()
{
    if (page_scrollable && current_selected)
        *current_selected = (u16)GUI_ScrollableGetObjRowOffset(page_scrollable, GUI_GetSelected());
}

void PAGE_ShowHeader(const char* title)
{
    PAGE_ShowHeaderWithSize(title, LCD_WIDTH, Display.metrics.header_height);
}

void PAGE_ShowHeaderWithSize(const char* title, u16 width, u16 height)
{
    GUI_CreateLabelBox(&headerLabel, 0, 0, width, height, &TITLE_FONT, nullptr, nullptr, title);
}

void PAGE_ShowHeader_SetLabel(const char* (*label_cb)(guiObject_t* obj, const void* data), void* data) {}

void PAGE_RemoveHeader() {}

void PAGE_RemoveAllObjects()
{
    // With no objects on screen the zeroing is skipped as well. Otherwise the GUI lets go of its
    // objects before their records are wiped, since the memset would clear them while still in
    // use.
    if (GUI_IsEmpty())
        return;
    GUI_RemoveAllObjects();
    memset(&gui_objs, 0, sizeof(gui_objs));
    BUTTON_InterruptLongPress();
}

const char* PAGE_GetName(int id)
{
    // Id 0 is the main page's row, but as a quick-page setting 0 marks an empty slot, hence "None"
    // rather than the page's title.
    if (id == 0)
        return _tr("None");
    if (id < 0 || id >= PAGEID_LAST)
        return "";
    return _tr(pages[id].pageName);
}

int PAGE_GetNumPages()
{
    return PAGEID_LAST;
}

int PAGE_GetStartPage()
{
    return PAGEID_MAIN;
}

int PAGE_GetID()
{
    return cur_page;
}

// Gives the top of the stack, whereas PAGE_GetID gives the page on display. The two differ after a
// direct PAGE_ChangeByID, for example on a quick page.
int PAGE_GetCurrentID()
{
    return *page_stack;
}

int PAGE_ModelDoneEditing()
{
    // Relies on the order of the page ids: those below PAGEID_TXMENU are the main page, the main
    // menu, the permanent timer page and the model menu. An id inserted among them changes the
    // result.
    return cur_page < PAGEID_TXMENU;
}

int PAGE_InMenu(int page, unsigned menu_id)
{
    if (page < 0 || page >= PAGEID_LAST)
        return 0;
    u8 m = page_menu[page];
    // The menu must match exactly, and the page must allow the model's current mixer mode. In
    // standard mode the mixer page, marked advanced only, is left out of the model menu, while the
    // timer page, marked for both, is listed.
    return (m & MENU_ID_MASK) == menu_id && (Model.mixer_mode & m) == Model.mixer_mode;
}

// Listed in some menu for the current mixer mode, which is what a quick page
// may be; the splash is never one.
int PAGE_IsValidQuickPage(int page)
{
    // The main page needs its own case because its menu byte is 0, which the mode test at the end
    // would reject.
    if (page == PAGEID_MAIN)
        return 1;
    if (page < 0 || page >= PAGEID_LAST || page == PAGEID_SPLASH)
        return 0;
    return (page_menu[page] & MENU_MODE_MASK & Model.mixer_mode) != 0;
}

// Returns 1 for a long UP or DOWN even if the change itself is refused because `modal` is set, so
// the press is used up either way.
unsigned PAGE_QuickPage(u32 buttons, unsigned flags, void* data)
{
    if (!(flags & BUTTON_LONGPRESS))
        return 0;
    if (buttons & CHAN_ButtonMask(BUT_UP)) {
        PAGE_ChangeQuick(1);
        return 1;
    }
    if (buttons & CHAN_ButtonMask(BUT_DOWN)) {
        PAGE_ChangeQuick(-1);
        return 1;
    }
    return 0;
}

void PAGE_ChangeQuick(int dir)
{
    const u8* quickpage = Model.pagecfg2.quickpage;
    // Position 0 is the main page and 1 to NUM_QUICKPAGES are the slots. A page found in no slot
    // counts as position 0, and if it fills several slots the first one is taken.
    int pos = 0;
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        if (quickpage[i] && quickpage[i] == cur_page) {
            pos = i + 1;
            break;
        }
    }
    // The ring always ends on the main page, so this walk terminates.
    do {
        // Stepping back adds QUICK_RING - 1 to avoid a negative remainder: with four slots, going
        // down from 0 gives (0 + 4) % 5 = 4, the last slot. Empty slots and pages not valid in the
        // current mixer mode are passed over, so with slots A, empty, B, empty, going up from A
        // lands on B. With no usable slot the walk ends at 0.
        pos = (pos + (dir > 0 ? 1 : QUICK_RING - 1)) % QUICK_RING;
    } while (pos != 0 && !(quickpage[pos - 1] && PAGE_IsValidQuickPage(quickpage[pos - 1])));
    PAGE_ChangeByID(pos == 0 ? PAGEID_MAIN : (enum PageID)quickpage[pos - 1], 0);
}

// Returns 1 and leaves `str` untouched when telemetry is on. Otherwise it returns 0 with a
// two-line message in `str` for the page to show.
int PAGE_TelemStateCheck(char* str, int len)
{
    int state = PROTOCOL_GetTelemetryState();
    if (state == PROTO_TELEM_ON)
        return 1;
    // Bounded by the caller's buffer length.
    tfp_snprintf(str, len, "%s%s%s", _tr("Telemetry"), "\n",
             state == PROTO_TELEM_UNSUPPORTED ? _tr("is not supported") : _tr("is turned off"));
    return 0;
}

// While a page keeps itself up (`modal`) or a dialog is open, the page stays
// and so does the stack.
static int change_refused()
{
    return modal || GUI_IsModal();
}

// The page handler sees every navigation event before the GUI does; what it
// declines goes on to the selected object.
static unsigned page_change_cb(u32 buttons, unsigned flags, void* data)
{
    // An open dialog comes first: declining here lets it receive the buttons, EXIT included. Quick
    // pages come next, ahead of ActionCB, so a page's own handler does not see a long UP or DOWN
    // while they are enabled.
    if (GUI_IsModal())
        return 0;
    if (quick_page_enabled && PAGE_QuickPage(buttons, flags, data))
        return 1;
    if (ActionCB)
        return ActionCB(buttons, flags, data);
    return 0;
}
