// "Model setup": the model's name, icon, type, transmit power, PPM input,
// protocol, fixed ID, channel count and mixer mode, and the File row that
// leads to loading, copying, templates and reset. Edits go straight into the
// model. Owns the remembered cursor row and the keyboard result.
#include <cstdlib>
#include <cstring>

#include "config/display.h"
#include "config/filesave.h"
#include "config/language.h"
#include "config/model_store.h"
#include "hal.h"
#include "misc.h"
#include "mixer_standard.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "ui.h"
#include "pages/128x64x1/text_fit.h"
#include "protocol/interface.h"
#include "remap_channels.h"

// Shows a scrolling list of settings whose rows are built by row_cb as they come into view, with
// the row number as callback data. value_cb steps and shows the selector rows, select_cb answers
// presses on them, and the button callbacks serve the name, icon and fixed ID. shown_row records
// which setting each screen row holds, so that changing one setting can redraw others that depend
// on it. The keyboard takes the place of the whole list, and its done callbacks store the result
// and build the list again at the remembered position.
#define LABEL_W 63
#define VALUE_X 63
#define VALUE_W 60
#define PROTO_W 60
#define NUM_ROWS 10
#define NAME_MAX 20
#define FIXED_ID_MAX 999999
#define FIT_MARGIN 2

// The value is the row number and the index into row_labels. The default branch of value_cb serves
// ROW_MIXERGUI and those of the two button callbacks serve ROW_FIXEDID, so a new row needs a case
// of its own there.
enum ModelRow {
    ROW_FILE,
    ROW_NAME,
    ROW_ICON,
    ROW_TYPE,
    ROW_TXPOWER,
    ROW_PPMIN,
    ROW_PROTOCOL,
    ROW_FIXEDID,
    ROW_CHANNELS,
    ROW_MIXERGUI,
};
static_assert(ROW_MIXERGUI + 1 == NUM_ROWS, "one row per setting");

// The protocol label is empty because that row's selector takes up the label column.
static const char* const row_labels[NUM_ROWS] = {
    _tr_noop("File"), _tr_noop("Model name"), _tr_noop("Icon"), _tr_noop("Model type"), _tr_noop("Tx power"), _tr_noop("PPM In"), "", _tr_noop("Fixed ID"), _tr_noop("# Channels"), _tr_noop("Mixer GUI"),
};
static const char* const file_names[] = {_tr_noop("Load..."), _tr_noop("Copy To..."), _tr_noop("Template.."), _tr_noop("Reset")};
// One entry shorter than file_names: states 0 to 2 open the file list, and state 3, Reset, is
// recognised by lying past the end.
static const u8 file_pages[] = {LOAD_MODEL, SAVE_MODEL, LOAD_TEMPLATE};
static const char* const type_names[MODELTYPE_LAST] = {_tr_noop("Heli"), _tr_noop("Plane"), _tr_noop("Multi")};
// Indexed by the result of PPMin_Mode, so the order must match the modes.
static const char* const ppmin_names[] = {_tr_noop("None"), _tr_noop("Channel"), _tr_noop("Stick"), _tr_noop("Extend")};
#define ICON_DIR_LEN 9   // "modelico/"

static struct model_page* const mp = &pagemem.u.model_page;
static u16 current_selected;
// The list row last built on each screen row, or -1. An entry can outlast its object, which is why
// row_value also checks the object's flags.
static int shown_row[NUM_MODEL_ROW_OBJS];
// The keyboard gets its address, and the done callbacks store the edit only if it is not 0. It is
// static because the keyboard lives on after button_cb returns.
static int keyboard_result;
// Shared by the value and button callbacks, so a returned text holds until the next one is
// formatted.
static char valstr[MODEL_NAME_LEN + 4];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static guiObject_t* row_value(int row);
static void redraw_row(int row);
static void rebuild(int save_pos);
static const char* fit_text(const char* text, u16 width);
static const char* value_cb(guiObject_t* obj, int dir, void* data);
static void select_cb(guiObject_t* obj, void* data);
static const char* button_text_cb(guiObject_t* obj, const void* data);
static void button_cb(guiObject_t* obj, const void* data);
static const char* bind_text_cb(guiObject_t* obj, const void* data);
static void bind_cb(guiObject_t* obj, const void* data);
static void change_protocol(enum Protocols proto);
static void change_ppmin(unsigned mode);
static void change_mixer_mode(guiObject_t* obj, unsigned mode);
static int has_options();
static void name_done_cb(guiObject_t* obj, void* data);
static void fixed_id_done_cb(guiObject_t* obj, void* data);
static void copy_text(char* dst, size_t size, const char* src);

void PAGE_ModelInit(int page)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // The old objects are removed before their memory is cleared. Zeroed flags then make row_value
    // treat each row as not built yet.
    memset(&gui_objs.u.modelpage, 0, sizeof(gui_objs.u.modelpage));
    mp->file_state = 0;
    mp->last_txpower = (u8)Model.tx_power;
    PAGE_ShowHeader(_tr("Model setup"));
    // This text is what the Fixed ID button shows and what the number keyboard edits. An ID of 0
    // means that none is set.
    if (Model.fixed_id)
        tfp_snprintf(mp->fixed_id, sizeof(mp->fixed_id), "%u", (unsigned)Model.fixed_id);
    else
        tfp_snprintf(mp->fixed_id, sizeof(mp->fixed_id), "%s", _tr("None"));
    // Has to come before the list is created, because building the rows fills these entries.
    for (unsigned i = 0; i < NUM_MODEL_ROW_OBJS; i++)
        shown_row[i] = -1;
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&gui_objs.u.modelpage.scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh,
                         Display.metrics.line_space, NUM_ROWS, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui_objs.u.modelpage.scrollable, &current_selected);
}

void PAGE_ModelEvent() {}

// Returns the number of selectable objects in the row: 2 for the protocol row with its selector
// and bind button, 1 for the others.
static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct modelpage_obj* o = &gui_objs.u.modelpage;
    u8 lh = Display.metrics.line_height;
    void* row = (void*)(intptr_t)absrow;
    shown_row[relrow] = absrow;
    if (absrow == ROW_PROTOCOL) {
        GUI_CreateTextSelectPlate(&o->col1[relrow].textsel, 0, y, PROTO_W, lh, &TEXTSEL_FONT, select_cb, value_cb,
                                  row);
        // value_cb repeats this when the protocol changes, as the row is not built again then.
        GUI_TextSelectEnablePress(&o->col1[relrow].textsel, has_options());
        GUI_CreateButtonPlateText(&o->value[relrow].button, VALUE_X, y, VALUE_W, lh, &BUTTON_FONT, bind_text_cb,
                                  bind_cb, nullptr);
        return 2;
    }
    GUI_CreateLabelBox(&o->col1[relrow].label, 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr,
                       _tr(row_labels[absrow]));
    if (absrow == ROW_NAME || absrow == ROW_ICON || absrow == ROW_FIXEDID) {
        GUI_CreateButtonPlateText(&o->value[relrow].button, VALUE_X, y, VALUE_W, lh, &BUTTON_FONT, button_text_cb,
                                  button_cb, row);
        return 1;
    }
    // These selectors also answer a press. For the type and PPM rows the current value decides
    // below whether the press is enabled.
    int pressable = absrow == ROW_FILE || absrow == ROW_TYPE || absrow == ROW_PPMIN;
    guiTextSelect_t* ts = &o->value[relrow].textsel;
    GUI_CreateTextSelectPlate(ts, VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, pressable ? select_cb : nullptr, value_cb,
                              row);
    if (absrow == ROW_TYPE)
        GUI_TextSelectEnablePress(ts, Model.type == MODELTYPE_HELI);
    if (absrow == ROW_PPMIN)
        GUI_TextSelectEnablePress(ts, PPMin_Mode(Model.num_ppmin) != PPM_IN_OFF);
    // Without a power amplifier the row stays in the list but its selector is disabled.
    if (absrow == ROW_TXPOWER)
        GUI_TextSelectEnable(ts, PROTOCOL_HasPowerAmp(Model.protocol) != 0);
    return 1;
}

// Column 0 of the protocol row is the selector on the left and column 1 its button. Any other row
// has just its value object, whatever col says.
static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    struct modelpage_obj* o = &gui_objs.u.modelpage;
    if (shown_row[relrow] == ROW_PROTOCOL && col == 0)
        return (guiObject_t*)&o->col1[relrow].textsel;
    return (guiObject_t*)&o->value[relrow];
}

// The value-column object of a shown row (the protocol row: its selector).
static guiObject_t* row_value(int row)
{
    struct modelpage_obj* o = &gui_objs.u.modelpage;
    for (unsigned i = 0; i < NUM_MODEL_ROW_OBJS; i++) {
        if (shown_row[i] != row)
            continue;
        guiObject_t* obj = row == ROW_PROTOCOL ? (guiObject_t*)&o->col1[i] : (guiObject_t*)&o->value[i];
        // The row may have been recorded and its object removed since, so an unused object is
        // reported as not shown.
        return (obj->flags & OBJFLAG_USED) ? obj : nullptr;
    }
    return nullptr;
}

// A row that is off screen needs no redraw, since it reads the model when it is next built.
static void redraw_row(int row)
{
    guiObject_t* obj = row_value(row);
    if (obj)
        GUI_Redraw(obj);
}

// Builds the page again at the same list position (after a reset or a keyboard).
static void rebuild(int save_pos)
{
    // The position can be saved only while the list exists. The keyboard callbacks pass 0, because
    // button_cb saved it before removing the list.
    if (save_pos)
        PAGE_SaveCurrentPos();
    PAGE_ModelInit(0);
    guiObject_t* obj = GUI_ShowScrollableRowOffset(&gui_objs.u.modelpage.scrollable, current_selected);
    if (obj)
        GUI_SetSelected(obj);
}

// Text that does not fit its button loses characters from its end.
static const char* fit_text(const char* text, u16 width)
{
    // The margin comes off the width first: a button 60 pixels wide leaves 58 for the text.
    return TEXTFIT_Shorten(valstr, sizeof(valstr), text, width - FIT_MARGIN, BUTTON_FONT.font);
}

// Serves both stepping and drawing. Follow-up work such as switching the protocol depends on the
// changed flag, so a plain redraw does not set it off.
static const char* value_cb(guiObject_t* obj, int dir, void* data)
{
    u8 changed = 0;
    switch ((int)(intptr_t)data) {
    case ROW_FILE:
        mp->file_state = (u8)GUI_TextSelectHelper(mp->file_state, 0, NUM_ELEMS(file_names) - 1, (s8)dir, 1, 1, nullptr);
        return _tr(file_names[mp->file_state]);
    case ROW_TYPE: {
        unsigned t = (unsigned)GUI_TextSelectHelper(Model.type, MODELTYPE_HELI, MODELTYPE_LAST - 1, (s8)dir, 1, 1,
                                                    &changed);
        if (changed) {
            Model.type = (enum ModelType)t;
            GUI_TextSelectEnablePress((guiTextSelect_t*)obj, t == MODELTYPE_HELI);
            // Only a helicopter may use the standard mixer, so leaving that type forces the
            // advanced mode. Going back to it does not restore the standard mode.
            if (t != MODELTYPE_HELI) {
                Model.mixer_mode = MIXER_ADVANCED;
                redraw_row(ROW_MIXERGUI);
            }
        }
        return _tr(type_names[Model.type]);
    }
    case ROW_TXPOWER:
        // The model's own power setting is left alone here and a fixed text is shown in its place.
        if (!PROTOCOL_HasPowerAmp(Model.protocol))
            return _tr("Default");
        Model.tx_power = (enum TxPower)GUI_TextSelectHelper(Model.tx_power, TXPOWER_100uW, TXPOWER_LAST - 1, (s8)dir,
                                                            1, 1, nullptr);
        mp->last_txpower = (u8)Model.tx_power;
        return RADIO_TX_POWER_VAL[Model.tx_power];
    case ROW_PPMIN: {
        unsigned mode = PPMin_Mode(Model.num_ppmin);
        unsigned m = (unsigned)GUI_TextSelectHelper(mode, PPM_IN_OFF, PPM_IN_SOURCE, (s8)dir, 1, 1, &changed);
        if (changed) {
            change_ppmin(m);
            GUI_TextSelectEnablePress((guiTextSelect_t*)obj, m != PPM_IN_OFF);
        }
        return _tr(ppmin_names[PPMin_Mode(Model.num_ppmin)]);
    }
    case ROW_PROTOCOL: {
        unsigned p = (unsigned)GUI_TextSelectHelper(Model.protocol, PROTOCOL_NONE, PROTOCOL_COUNT - 1, (s8)dir, 1, 1,
                                                    &changed);
        if (changed) {
            change_protocol((enum Protocols)p);
            GUI_TextSelectEnablePress((guiTextSelect_t*)obj, has_options());
        }
        if (Model.protocol == PROTOCOL_NONE)
            return _tr("None");
        // A leading star marks a protocol for which PROTOCOL_HasModule reports nothing.
        // PROTOCOL_NONE has been dealt with above and gets no star.
        if (PROTOCOL_HasModule(Model.protocol))
            return ProtocolNames[Model.protocol];
        tfp_snprintf(valstr, sizeof(valstr), "*%s", ProtocolNames[Model.protocol]);
        return valstr;
    }
    case ROW_CHANNELS: {
        // The upper limit belongs to the protocol, so it is asked for on each call.
        int max = PROTOCOL_NumChannels();
        Model.num_channels = (u8)GUI_TextSelectHelper(Model.num_channels, 1, max, (s8)dir, 1, 1, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", Model.num_channels);
        return valstr;
    }
    default: {
        // The selector uses 0 for advanced and 1 for standard. For other types than the helicopter
        // the range is 0 to 0, which leaves advanced as the sole choice.
        unsigned max = Model.type == MODELTYPE_HELI ? 1 : 0;
        unsigned mode = Model.mixer_mode == MIXER_STANDARD ? 1 : 0;
        unsigned m = (unsigned)GUI_TextSelectHelper(mode, 0, max, (s8)dir, 1, 1, &changed);
        // The mode is the selector value plus one, so MIXER_STANDARD has to be 2 for this to work.
        // The text below is taken from the model and not from m, because the change can be
        // refused.
        if (changed)
            change_mixer_mode(obj, m + 1);
        return STDMIXER_ModeName(Model.mixer_mode);
    }
    }
}

static void select_cb(guiObject_t* obj, void* data)
{
    switch ((int)(intptr_t)data) {
    case ROW_FILE:
        if (mp->file_state < NUM_ELEMS(file_pages)) {
            PAGE_PushByID(PAGEID_LOADSAVE, file_pages[mp->file_state]);
        } else {
            CONFIG_ResetModel();
            if (!CONFIG_SaveModelIfNeeded())
                PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
            // A reset can alter any setting, so the whole page is built again instead of redrawing
            // single rows.
            rebuild(1);
        }
        break;
    case ROW_TYPE:
        if (Model.type == MODELTYPE_HELI)
            PAGE_PushByID(PAGEID_TYPECFG, 0);
        break;
    case ROW_PPMIN:
        if (PPMin_Mode(Model.num_ppmin) != PPM_IN_OFF)
            PAGE_PushByID(PAGEID_TRAINCFG, 0);
        break;
    case ROW_PROTOCOL:
        if (has_options())
            PAGE_PushByID(PAGEID_PROTOCFG, 0);
        break;
    default: break;
    }
}

static const char* button_text_cb(guiObject_t* obj, const void* data)
{
    switch ((int)(intptr_t)data) {
    case ROW_NAME: return fit_text(Model.name, obj->box.width);
    case ROW_ICON: {
        if (!Model.icon[0])
            return _tr("Default");
        // Directory and extension are left out: modelico/plane.bmp is shown as plane.
        copy_text(valstr, sizeof(valstr), strlen(Model.icon) > ICON_DIR_LEN ? Model.icon + ICON_DIR_LEN : "");
        char* dot = strchr(valstr, '.');
        if (dot)
            *dot = '\0';
        return valstr;
    }
    default: return fit_text(mp->fixed_id, obj->box.width);
    }
}

static void button_cb(guiObject_t* obj, const void* data)
{
    struct modelpage_obj* o = &gui_objs.u.modelpage;
    switch ((int)(intptr_t)data) {
    case ROW_NAME:
        PAGE_SaveCurrentPos();
        PAGE_SetModal(1);
        PAGE_RemoveAllObjects();
        // The keyboard works on a copy, so the model keeps its old name unless the edit is
        // accepted.
        tempstring_cpy(Model.name);
        keyboard_result = 0;
        GUI_CreateKeyboard(&o->keyboard, KEYBOARD_ALPHA, tempstring, NAME_MAX, name_done_cb, &keyboard_result);
        break;
    case ROW_ICON: PAGE_PushByID(PAGEID_LOADSAVE, LOAD_ICON); break;
    default:
        PAGE_SaveCurrentPos();
        PAGE_SetModal(1);
        // The text reads None at this point, which is no number to edit. The keyboard starts from
        // the protocol's current ID instead, or empty if that is 0.
        if (!Model.fixed_id) {
            u32 id = PROTOCOL_CurrentID();
            if (id)
                tfp_snprintf(mp->fixed_id, sizeof(mp->fixed_id), "%u", (unsigned)id);
            else
                mp->fixed_id[0] = '\0';
        }
        PAGE_RemoveAllObjects();
        keyboard_result = 1;
        // The keyboard edits the page's own text. After a cancelled edit, PAGE_ModelInit writes
        // that text again from the model.
        GUI_CreateKeyboard(&o->keyboard, KEYBOARD_NUM, mp->fixed_id, FIXED_ID_MAX, fixed_id_done_cb,
                           &keyboard_result);
        break;
    }
}

static const char* bind_text_cb(guiObject_t* obj, const void* data)
{
    // Uses the same test as bind_cb, so the label agrees with what the button does.
    return _tr(PROTOCOL_AutoBindEnabled() ? "Re-Init" : "Bind");
}

static void bind_cb(guiObject_t* obj, const void* data)
{
    if (PROTOCOL_AutoBindEnabled())
        PROTOCOL_Init(0);
    else
        PROTOCOL_Bind();
}

static void change_protocol(enum Protocols proto)
{
    // Must be fetched before Model.protocol changes: the remapping at the end needs the channel
    // order the model was set up for.
    const u8* oldmap = ProtocolChannelMap[Model.protocol];
    PROTOCOL_DeInit();
    Model.protocol = proto;
    PROTOCOL_Load();
    // Asked for after PROTOCOL_Load, so that the number is that of the new protocol.
    Model.num_channels = (u8)PROTOCOL_DefaultNumChannels();
    // last_txpower is not touched when 150 mW is forced, so the earlier choice comes back with the
    // next protocol that has an amplifier.
    Model.tx_power = PROTOCOL_HasPowerAmp(proto) ? (enum TxPower)mp->last_txpower : TXPOWER_150mW;
    // The options are specific to a protocol, so the old numbers would have no meaning in the new
    // one.
    memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
    guiObject_t* power = row_value(ROW_TXPOWER);
    // If the power row is off screen there is no object to update, and row_cb sets the state when
    // it builds the row.
    if (power)
        GUI_TextSelectEnable((guiTextSelect_t*)power, PROTOCOL_HasPowerAmp(proto) != 0);
    redraw_row(ROW_CHANNELS);
    redraw_row(ROW_TXPOWER);
    // The standard mixer sets its channel order anew for the protocol; otherwise the channels are
    // moved from the old map to the new one.
    if (Model.mixer_mode == MIXER_STANDARD)
        STDMIXER_SetChannelOrderByProtocol();
    else
        RemapChannelsForProtocol(oldmap);
    // The bind button's text depends on the protocol too. row_value returns the selector for this
    // row, so the button is looked up here by its screen row.
    for (unsigned i = 0; i < NUM_MODEL_ROW_OBJS; i++)
        if (shown_row[i] == ROW_PROTOCOL)
            GUI_Redraw(&gui_objs.u.modelpage.value[i].button);
}

static void change_ppmin(unsigned mode)
{
    // Read before num_ppmin is overwritten, to tell at the end whether the input goes on or off.
    unsigned old = PPMin_Mode(Model.num_ppmin);
    if (mode == PPM_IN_TRAIN1) {
        // Input i drives channel i as far as the model has channels: with 6 channels, entries 0 to
        // 5 hold their own number and the rest hold -1.
        for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
            Model.ppm_map[i] = (s8)(i < Model.num_channels ? i : -1);
    } else if (mode == PPM_IN_TRAIN2) {
        // This mode stores input sources in the map instead of channel numbers, so entries from
        // the other trainer mode cannot be kept. The first NUM_STICKS entries get consecutive
        // sources from INP_AILERON on.
        for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
            Model.ppm_map[i] = (s8)(i < NUM_STICKS ? INP_AILERON + i : -1);
    }
    // The channel count is carried over, so it survives a change of mode.
    Model.num_ppmin = PPMin_Pack(mode, PPMin_NumChannels(Model.num_ppmin));
    // Starts or stops the input only when crossing between off and on; moving between two active
    // modes leaves it running.
    if (old == PPM_IN_OFF && mode != PPM_IN_OFF)
        PPMin_Start();
    else if (old != PPM_IN_OFF && mode == PPM_IN_OFF)
        PPMin_Stop();
}

// Only a model of the standard shape may use the standard mixer pages; any
// other is offered a reset to the standard helicopter.
static void change_mixer_mode(guiObject_t* obj, unsigned mode)
{
    if (mode != MIXER_STANDARD) {
        Model.mixer_mode = MIXER_ADVANCED;
        return;
    }
    if (STDMIXER_ValidateTraditionModel()) {
        Model.mixer_mode = MIXER_STANDARD;
        STDMIXER_SetChannelOrderByProtocol();
        STDMIXER_SaveSwitches();
    } else {
        // The advanced mode is set before the dialog appears, so the model is not in standard mode
        // while the question is open.
        Model.mixer_mode = MIXER_ADVANCED;
        PAGE_ShowInvalidStandardMixerDialog(obj);
    }
}

// Both a missing list and a list that is empty from its first entry mean no options.
static int has_options()
{
    const char* const* opts = PROTOCOL_GetOptions();
    return opts && opts[0];
}

static void name_done_cb(guiObject_t* obj, void* data)
{
    // The keyboard lies in the memory that PAGE_ModelInit clears, so it is taken down before the
    // rebuild.
    GUI_RemoveObj(obj);
    if (keyboard_result) {
        // Clearing the whole field leaves nothing of a longer old name behind the new terminator.
        memset(Model.name, 0, sizeof(Model.name));
        copy_text(Model.name, sizeof(Model.name), tempstring);
        if (!CONFIG_SaveModelIfNeeded())
            PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
    }
    rebuild(0);
}

static void fixed_id_done_cb(guiObject_t* obj, void* data)
{
    // Empty text converts to 0, so clearing the number switches the fixed ID off.
    if (keyboard_result)
        Model.fixed_id = (u32)strtoul(mp->fixed_id, nullptr, 10);
    GUI_RemoveObj(obj);
    rebuild(0);
}

// Cuts src to size - 1 characters and terminates the result. size must be at least 1, and the two
// buffers must not overlap because of memcpy.
static void copy_text(char* dst, size_t size, const char* src)
{
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}
