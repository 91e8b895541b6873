// The page dialogs opened by the protocol framework and the battery check:
// the start-up safety check (one unsafe input at a time), binding, missing
// modules, low battery, the model reset the standard mixer needs and the reset
// of a permanent timer. One dialog at a time, built in the dialog record of
// the shared object store; owns which one is open, its text and the safety
// entries the user still has to clear.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/language.h"
#include "config/model_store.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "timer.h"

#define MODULE_SWITCH 4          // the fifth entry of the missing-module list
#define NUM_MISSING_ENTRIES 5
#define BIND_NAME_LEN 9
#define BIND_ENDLESS 0xFFFFFFFFu
#define SAFETY_ENTRY_THROTTLE 0
#define SAFETY_DEFAULT_THROTTLE 32   // source index of channel 3
#define FIRST_CHANNEL_INDEX 30       // source indices above this are output channels

enum DialogKind {
    DIALOG_NONE = 0,
    DIALOG_SAFETY,
    DIALOG_BINDING,
    DIALOG_WARNING,
    DIALOG_STDMIXER,
    DIALOG_RESETPERM,
};

struct dialog_box {
    u16 x, y, w, h;
};
static const struct dialog_box dialog_boxes[] = {
    {0, 0, 0, 0},        // none
    {2, 5, 124, 54},     // safety
    {2, 2, 124, 60},     // binding
    {5, 5, 118, 54},     // warnings
    {2, 2, 124, 60},     // standard mixer reset
    {2, 2, 124, 60},     // permanent timer reset
};

// The safe value of each safety requirement, in per cent.
static const s8 safe_value[SAFE_LAST] = {0, -100, 0, 100};

static guiDialog_t* dialog;
static u8 dialog_kind;
static u32 dialogcrc;
static u64 safety_enabled = ~0ull;
// The dialog's own copy of its text: the shared scratch text is rewritten by
// every label that draws, which a dialog must survive.
static char dialogtext[TEMPSTRINGLENGTH];
static guiObject_t* reset_obj;   // redrawn after the standard mixer or timer reset
static u8 dialog_timer;          // the permanent timer the reset question is about

static void open_dialog(enum DialogKind kind, const char* (*string_cb)(guiObject_t*, void*),
                        void (*callback)(u8, void*), void* data, enum DialogType type = dtOk);
static u32 text_crc();
static void append_text(const char* format, ...);
static const char* safety_string_cb(guiObject_t* obj, void* data);
static int lowest_unsafe(u64 unsafe);
static void safety_ok_cb(u8 state, void* data);
static void build_binding_text();
static void binding_ok_cb(u8 state, void* data);
static void warning_ok_cb(u8 state, void* data);
static void stdmixer_reset_cb(u8 state, void* data);
static void resetperm_cb(u8 state, void* data);

void PAGE_ShowSafetyDialog()
{
    if (!dialog) {
        dialogtext[0] = 0;
        dialogcrc = 0;
        open_dialog(DIALOG_SAFETY, safety_string_cb, safety_ok_cb, nullptr);
        return;
    }
    if (dialog_kind != DIALOG_SAFETY)
        return;
    if (!(PROTOCOL_CheckSafe() & safety_enabled)) {
        DialogClose((guiObject_t*)dialog, 0);
        return;
    }
    safety_string_cb(nullptr, nullptr);
    u32 crc = text_crc();
    if (crc != dialogcrc) {
        GUI_Redraw((guiObject_t*)dialog);
        dialogcrc = crc;
    }
}

void PAGE_ShowBindingDialog(u8 update)
{
    if (update && !dialog)
        return;
    if (dialog && dialog_kind != DIALOG_BINDING)
        return;
    build_binding_text();
    u32 crc = text_crc();
    if (!dialog)
        open_dialog(DIALOG_BINDING, nullptr, binding_ok_cb, dialogtext);
    else if (crc != dialogcrc)
        GUI_Redraw((guiObject_t*)dialog);
    dialogcrc = crc;
}

// Only the binding dialog: a warning that opened after the bind ended stays.
void PAGE_CloseBindingDialog()
{
    if (dialog && dialog_kind == DIALOG_BINDING)
        DialogClose((guiObject_t*)dialog, 0);
}

void PAGE_ShowWarning(const char* title, const char* str)
{
    if (dialog)
        return;
    if (str != dialogtext)
        strlcpy(dialogtext, str, sizeof(dialogtext));
    open_dialog(DIALOG_WARNING, nullptr, warning_ok_cb, dialogtext);
}

// Replaces a plain warning (the newest news counts), never a dialog that
// waits for the user to decide something.
void PAGE_ShowSaveFailedDialog(const char* path)
{
    if (dialog && dialog_kind == DIALOG_WARNING)
        DialogClose((guiObject_t*)dialog, 0);
    if (dialog)
        return;
    snprintf(dialogtext, sizeof(dialogtext), "%s\n%s", _tr("Couldn't save"), path);
    open_dialog(DIALOG_WARNING, nullptr, warning_ok_cb, dialogtext);
}

void PAGE_ShowLowBattDialog()
{
    PAGE_ShowWarning(nullptr, _tr("Battery too low,\ncan't save!"));
}

void PAGE_ShowModuleDialog(const char** missing)
{
    if (dialog)
        return;
    dialogcrc = 0;
    strlcpy(dialogtext, _tr("Missing Modules:\n"), sizeof(dialogtext));
    if (missing[MODULE_SWITCH]) {
        append_text("%s", missing[MODULE_SWITCH]);
    } else {
        int shown = 0;
        for (int i = 0; i < MODULE_SWITCH; i++) {
            if (!missing[i])
                continue;
            if (shown++) {
                append_text(" ...");
                break;
            }
            append_text(" %s", missing[i]);
        }
    }
    PAGE_ShowWarning(nullptr, dialogtext);
}

// A model the standard mixer cannot show is offered a reset to the standard
// helicopter; obj (the mixer-mode selector) shows the result.
void PAGE_ShowInvalidStandardMixerDialog(guiObject_t* obj)
{
    if (dialog)
        return;
    tfp_snprintf(dialogtext, sizeof(dialogtext), "%s", _tr("Model needs reset\nfor standard mixer"));
    reset_obj = obj;
    open_dialog(DIALOG_STDMIXER, nullptr, stdmixer_reset_cb, dialogtext, dtOkCancel);
}

// Asks before a permanent timer's value (timer 0-3) is cleared; obj (the
// button showing the value) is redrawn after Ok.
void PAGE_ShowResetPermTimerDialog(guiObject_t* obj, int timer)
{
    if (dialog || timer < 0 || timer >= NUM_TIMERS)
        return;
    tfp_snprintf(dialogtext, sizeof(dialogtext), _tr("Do you really want\nto reset the\n permanent timer %d?"),
                 timer + 1);
    reset_obj = obj;
    open_dialog(DIALOG_RESETPERM, nullptr, resetperm_cb, dialogtext, dtOkCancel);
    dialog_timer = (u8)timer;
}

int PAGE_DialogVisible()
{
    return dialog != nullptr;
}

static void open_dialog(enum DialogKind kind, const char* (*string_cb)(guiObject_t*, void*),
                        void (*callback)(u8, void*), void* data, enum DialogType type)
{
    const struct dialog_box* b = &dialog_boxes[kind];
    dialog = &gui_objs.dialog;
    dialog_kind = kind;
    GUI_CreateDialog(dialog, b->x, b->y, b->w, b->h, nullptr, string_cb, callback, type, data);
}

// Appends to the dialog text, cut at the end of its buffer.
static void append_text(const char* format, ...)
{
    size_t len = strlen(dialogtext);
    va_list ap;
    va_start(ap, format);
    tfp_vsnprintf(dialogtext + len, (int)(sizeof(dialogtext) - len), format, ap);
    va_end(ap);
}

static u32 text_crc()
{
    return Crc(dialogtext, strlen(dialogtext));
}

// The lowest unsafe entry that the user has not accepted yet.
static const char* safety_string_cb(guiObject_t* obj, void* data)
{
    if (obj && dialogcrc && text_crc() == dialogcrc)
        return dialogtext;
    int i = lowest_unsafe(PROTOCOL_CheckSafe() & safety_enabled);
    if (i < 0) {
        dialogtext[0] = 0;
        return dialogtext;
    }
    int ch = i == SAFETY_ENTRY_THROTTLE ? PROTOCOL_MapChannel(INP_THROTTLE, SAFETY_DEFAULT_THROTTLE) : i - 1;
    // Channels as the mixer gives them; inputs, PPM inputs among them, as read.
    s32 value;
    if (ch >= FIRST_CHANNEL_INDEX && ch + 1 < SRC_FIRST_PPM)
        value = MIXER_GetChannel(ch - FIRST_CHANNEL_INDEX, APPLY_SAFETY) / 100;
    else
        value = MIXER_GetInputs()[ch + 1] / 100;
    u8 req = Model.safety[i] < SAFE_LAST ? Model.safety[i] : (u8)SAFE_NONE;
    INPUT_SourceName(dialogtext, ch + 1);
    append_text(_tr(" is %d%%,\nsafe value = %d%%"), (int)value, (int)safe_value[req]);
    return dialogtext;
}

static int lowest_unsafe(u64 unsafe)
{
    for (int i = 0; i < 64; i++) {
        if (unsafe & (1ull << i))
            return i;
    }
    return -1;
}

// Ok, EXIT and the automatic close all accept the entry shown; once no
// checked entry is left unsafe the protocol starts, and every entry is
// checked again at its next start.
static void safety_ok_cb(u8 state, void* data)
{
    dialog = nullptr;
    dialog_kind = DIALOG_NONE;
    u64 unsafe = PROTOCOL_CheckSafe();
    int i = lowest_unsafe(unsafe & safety_enabled);
    if (i >= 0)
        safety_enabled &= ~(1ull << i);
    if (!(unsafe & safety_enabled)) {
        PROTOCOL_Init(1);
        safety_enabled = ~0ull;
    }
}

static void build_binding_text()
{
    char name[BIND_NAME_LEN + 1];
    strlcpy(name, Model.name, sizeof(name));
    tfp_snprintf(dialogtext, sizeof(dialogtext), _tr("Binding %s...\nPress ENT to stop"), name);
    u32 left = PROTOCOL_Binding();
    if (left != BIND_ENDLESS)
        append_text(_tr("\n%d seconds left"), (int)(left / 1000));
}

static void binding_ok_cb(u8 state, void* data)
{
    dialog = nullptr;
    dialog_kind = DIALOG_NONE;
    PROTOCOL_SetBindState(0);
}

static void warning_ok_cb(u8 state, void* data)
{
    dialog = nullptr;
    dialog_kind = DIALOG_NONE;
}

// Ok: the model's lines and limits are cleared and the standard helicopter
// template is read in their place.
static void stdmixer_reset_cb(u8 state, void* data)
{
    guiObject_t* obj = reset_obj;
    reset_obj = nullptr;
    dialog = nullptr;
    dialog_kind = DIALOG_NONE;
    if (!state)
        return;
    memset(Model.mixers, 0, sizeof(Model.mixers));
    memset(Model.limits, 0, sizeof(Model.limits));
    CONFIG_ReadTemplate("heli_std.ini");
    if (obj)
        GUI_Redraw(obj);
}

// Ok: the timer's stored value is cleared and all four timers start again
// from the model.
static void resetperm_cb(u8 state, void* data)
{
    guiObject_t* obj = reset_obj;
    reset_obj = nullptr;
    dialog = nullptr;
    dialog_kind = DIALOG_NONE;
    if (!state)
        return;
    Model.timer[dialog_timer].val = 0;
    TIMER_Init();
    if (obj)
        GUI_Redraw(obj);
}
