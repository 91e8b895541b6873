// The configuration sub-pages of "Model setup": the helicopter's swash plate,
// the protocol's options and the PPM input. Each is a list of a label and a
// value selector per row, edited straight into the model. Holds only the
// text of the value being drawn.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"

// Three page entry points each clear the screen, show a header and give create_list a row count
// and a row builder. The builder passes the absolute row number on as callback data, and the value
// callbacks find their setting from that number. A value callback does two jobs in one call: it
// applies the step in dir to the model and returns the text to draw. Numbers are formatted into
// the shared valstr, so a returned text holds until the next callback writes there.
#define LABEL_W 63
#define VALUE_X 63
#define VALUE_W 60
#define SWASH_ROWS 7
#define SWASHMIX_MAX 100
#define LONG_STEP 5
// Rows 3 to 10 are map rows, so ppm_map and map_label are indexed from 0 to 7 and need at least 8
// entries.
#define TRAIN_ROWS 11
#define EXTEND_ROWS 3
#define TRAIN_FIRST_MAP_ROW 3
#define CENTERPW_MIN 1000
#define CENTERPW_MAX 1800
#define DELTAPW_MIN 100
#define DELTAPW_MAX 700
#define PW_STEP 10
#define PW_LONG_STEP 50
#define LABEL_LEN 16

// The value is both the row number in the list and the index into the three swash tables below, so
// moving or adding a row means changing those tables and SWASH_ROWS with it.
enum SwashRow {
    SWASH_TYPE_ROW,
    SWASH_ELE_INV,
    SWASH_AIL_INV,
    SWASH_COL_INV,
    SWASH_ELE_MIX,
    SWASH_AIL_MIX,
    SWASH_COL_MIX,
};

// Per swash row: label, inversion bit (rows 1-3) or mix index (rows 4-6).
static const char* const swash_labels[SWASH_ROWS] = {
    _tr_noop("SwashType"), _tr_noop("ELE Inv"), _tr_noop("AIL Inv"), _tr_noop("COL Inv"), _tr_noop("ELE Mix"), _tr_noop("AIL Mix"), _tr_noop("COL Mix"),
};
// A non-zero entry also marks the row as an inversion row: swash_row_cb then gives it a press
// handler, and swash_cb tests it before it treats a row as a mix.
static const u8 swash_invert_bit[SWASH_ROWS] = {
    0, SWASH_INV_ELEVATOR, SWASH_INV_AILERON, SWASH_INV_COLLECTIVE, 0, 0, 0,
};
// The model keeps its mixes in another order than the rows: row 4 (ELE) is entry 1, row 5 (AIL)
// entry 0, row 6 (COL) entry 2. The zeros of rows 0 to 3 are filler that swash_cb does not reach.
static const u8 swash_mix_index[SWASH_ROWS] = {0, 0, 0, 0, 1, 0, 2};
static const char* const type_titles[MODELTYPE_LAST] = {_tr_noop("Helicopter"), _tr_noop("Airplane"), _tr_noop("Multirotor")};
// Indexed directly by the result of PPMin_Mode, so the titles must stay in the order of the modes.
static const char* const train_titles[] = {"", _tr_noop("Trainer Cfg (Channel)"), _tr_noop("Trainer Cfg (Stick)"), _tr_noop("PPMIn Cfg (Extend)")};

static char valstr[SOURCE_NAME_LEN];
// One text per input channel, because several map rows are on screen together.
// PAGE_TrainConfigInit fills them before it builds the list.
static char map_label[MAX_PPM_IN_CHANNELS][LABEL_LEN];

static void create_list(int rows, int (*row_cb)(int, int, int, void*));
static void create_row(int relrow, int y, const char* label, guiTextSelectSelectCB select_cb,
                       guiTextSelectValueCB value_cb, guiTextSelectInputCB input_cb, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static int swash_row_cb(int absrow, int relrow, int y, void* data);
static const char* swash_cb(guiObject_t* obj, int dir, void* data);
static void swash_select_cb(guiObject_t* obj, void* data);
static int proto_rows();
static int proto_row_cb(int absrow, int relrow, int y, void* data);
static const char* proto_cb(guiObject_t* obj, int dir, void* data);
static int train_row_cb(int absrow, int relrow, int y, void* data);
static const char* train_cb(guiObject_t* obj, int dir, void* data);
static const char* train_input_cb(guiObject_t* obj, int src, int value, void* data);
static void train_select_cb(guiObject_t* obj, void* data);

// ---- Model type configuration -------------------------------------------------------
void PAGE_ModelConfigInit(int page)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // A type outside the table borrows the helicopter title, which keeps the index in range.
    PAGE_ShowHeader(_tr(type_titles[Model.type < MODELTYPE_LAST ? Model.type : MODELTYPE_HELI]));
    // The other model types have no settings here and show just the header.
    if (Model.type == MODELTYPE_HELI)
        create_list(SWASH_ROWS, swash_row_cb);
}

static int swash_row_cb(int absrow, int relrow, int y, void* data)
{
    int inv = swash_invert_bit[absrow] != 0;
    create_row(relrow, y, _tr(swash_labels[absrow]), inv ? swash_select_cb : nullptr, swash_cb, nullptr,
               (void*)(intptr_t)absrow);
    return 1;
}

// The order of the tests matters: type first, then inversion, and what is left is a mix. An
// inversion row that fell through would edit swashmix[0], the aileron mix, because its table entry
// is 0.
static const char* swash_cb(guiObject_t* obj, int dir, void* data)
{
    int row = (int)(intptr_t)data;
    if (row == SWASH_TYPE_ROW) {
        Model.swash_type = (enum SwashType)GUI_TextSelectHelper(Model.swash_type, SWASH_TYPE_NONE,
                                                                SWASH_TYPE_LAST - 1, (s8)dir, 1, 1, nullptr);
        return MIXER_SwashType(Model.swash_type);
    }
    u8 bit = swash_invert_bit[row];
    if (bit) {
        // A step sets the state by its direction instead of toggling it, so repeated steps the
        // same way settle on one value. A dir of 0 changes nothing and just fetches the text.
        if (dir > 0)
            Model.swash_invert |= bit;
        else if (dir < 0)
            Model.swash_invert &= (u8)~bit;
        return _tr((Model.swash_invert & bit) ? "Inverted" : "Normal");
    }
    u8* mix = &Model.swashmix[swash_mix_index[row]];
    *mix = (u8)GUI_TextSelectHelper(*mix, 0, SWASHMIX_MAX, (s8)dir, 1, LONG_STEP, nullptr);
    tfp_snprintf(valstr, sizeof(valstr), "%d", *mix);
    return valstr;
}

// A press toggles the bit, so a second press restores it. Installed on inversion rows alone, where
// the table entry is not 0.
static void swash_select_cb(guiObject_t* obj, void* data)
{
    Model.swash_invert ^= swash_invert_bit[(intptr_t)data];
    GUI_Redraw(obj);
}

// ---- Protocol options -----------------------------------------------------------------
void PAGE_ModelProtoInit(int page)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // The cast turns a negative protocol into a large number, so one comparison guards both ends
    // of ProtocolNames.
    PAGE_ShowHeader((unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolNames[Model.protocol] : "");
    create_list(proto_rows(), proto_row_cb);
}

// Asks for options in turn until one is refused. The bound keeps row numbers below NUM_PROTO_OPTS,
// since proto_cb uses them to index Model.proto_opts.
static int proto_rows()
{
    const char* const* opts = PROTOCOL_GetOptions();
    struct ProtoOption opt;
    int n = 0;
    while (n < NUM_PROTO_OPTS && PROTOCOL_GetOption(opts, n, &opt))
        n++;
    return n;
}

static int proto_row_cb(int absrow, int relrow, int y, void* data)
{
    struct ProtoOption opt;
    if (!PROTOCOL_GetOption(PROTOCOL_GetOptions(), absrow, &opt))
        return 0;
    create_row(relrow, y, _tr(opt.name), nullptr, proto_cb, nullptr, (void*)(intptr_t)absrow);
    return 1;
}

static const char* proto_cb(guiObject_t* obj, int dir, void* data)
{
    int idx = (int)(intptr_t)data;
    struct ProtoOption opt;
    if (!PROTOCOL_GetOption(PROTOCOL_GetOptions(), idx, &opt))
        return "";
    u8 changed = 0;
    s16* value = &Model.proto_opts[idx];
    *value = (s16)GUI_TextSelectHelper(*value, opt.min, opt.max, (s8)dir, opt.step_small, opt.step_large, &changed);
    // The new value is already stored when the protocol is told, and a plain redraw does not
    // trigger the call.
    if (changed)
        PROTOCOL_SetOptions();
    if (opt.numeric) {
        tfp_snprintf(valstr, sizeof(valstr), "%d", *value);
        return valstr;
    }
    // A stored value outside the list is shown as entry 0: with three texts, a value of 5 gives
    // the first one.
    return _tr(opt.values[*value >= 0 && *value < opt.num_values ? *value : 0]);
}

// ---- PPM input configuration ------------------------------------------------------------
void PAGE_TrainConfigInit(int page)
{
    unsigned mode = PPMin_Mode(Model.num_ppmin);
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr(train_titles[mode]));
    for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        tfp_snprintf(map_label[i], LABEL_LEN, _tr("PPM%d"), i + 1);
    // The extend mode stops after the channel count; the other modes go on with the map rows.
    create_list(mode == PPM_IN_SOURCE ? EXTEND_ROWS : TRAIN_ROWS, train_row_cb);
}

// A row's meaning depends on the mode as well as its number: row 2 is the channel count in
// PPM_IN_SOURCE and the trainer switch otherwise. The input callback goes to rows that hold a
// source, which map rows do in PPM_IN_TRAIN2 alone. train_cb repeats this layout, so change both
// together.
static int train_row_cb(int absrow, int relrow, int y, void* data)
{
    static const char* const labels[TRAIN_FIRST_MAP_ROW] = {_tr_noop("Center PW"), _tr_noop("Delta PW"), _tr_noop("Trainer Sw")};
    void* row = (void*)(intptr_t)absrow;
    if (absrow >= TRAIN_FIRST_MAP_ROW)
        create_row(relrow, y, map_label[absrow - TRAIN_FIRST_MAP_ROW], nullptr, train_cb,
                   PPMin_Mode(Model.num_ppmin) == PPM_IN_TRAIN2 ? train_input_cb : nullptr, row);
    else if (absrow == 2 && PPMin_Mode(Model.num_ppmin) == PPM_IN_SOURCE)
        create_row(relrow, y, _tr("Num Channels"), nullptr, train_cb, nullptr, row);
    else if (absrow == 2)
        create_row(relrow, y, _tr(labels[absrow]), train_select_cb, train_cb, train_input_cb, row);
    else
        create_row(relrow, y, _tr(labels[absrow]), nullptr, train_cb, nullptr, row);
    return 1;
}

static const char* train_cb(guiObject_t* obj, int dir, void* data)
{
    int row = (int)(intptr_t)data;
    unsigned mode = PPMin_Mode(Model.num_ppmin);
    switch (row) {
    case 0:
        Model.ppmin_centerpw = (u16)GUI_TextSelectHelper(Model.ppmin_centerpw, CENTERPW_MIN, CENTERPW_MAX, (s8)dir,
                                                         PW_STEP, PW_LONG_STEP, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", Model.ppmin_centerpw);
        return valstr;
    case 1:
        Model.ppmin_deltapw = (u16)GUI_TextSelectHelper(Model.ppmin_deltapw, DELTAPW_MIN, DELTAPW_MAX, (s8)dir,
                                                        PW_STEP, PW_LONG_STEP, nullptr);
        tfp_snprintf(valstr, sizeof(valstr), "%d", Model.ppmin_deltapw);
        return valstr;
    case 2:
        if (mode == PPM_IN_SOURCE) {
            unsigned n = (unsigned)GUI_TextSelectHelper(PPMin_NumChannels(Model.num_ppmin), 1, MAX_PPM_IN_CHANNELS,
                                                        (s8)dir, 1, 1, nullptr);
            // Mode and channel count share num_ppmin, so the new count is packed with the
            // unchanged mode.
            Model.num_ppmin = PPMin_Pack(mode, n);
            tfp_snprintf(valstr, sizeof(valstr), "%d", n);
            return valstr;
        }
        Model.train_sw = (u8)INPUT_SelectSource(Model.train_sw, dir, nullptr);
        return INPUT_SourceName(valstr, Model.train_sw);
    default: {
        s8* map = &Model.ppm_map[row - TRAIN_FIRST_MAP_ROW];
        if (mode == PPM_IN_TRAIN2) {
            // The map stores -1 for an unassigned entry while the source functions use 0, so the
            // value is converted on the way in and back again on the way out.
            unsigned src = *map > 0 ? (unsigned)*map : 0;
            src = INPUT_SelectAbbrevSource(src, dir);
            *map = src ? (s8)src : -1;
            return INPUT_SourceNameAbbrevSwitch(valstr, src);
        }
        // A channel the model no longer has counts as none: with 6 channels, a stored 7 is read as
        // -1. The result is stored on each call, including a redraw.
        int ch = *map >= Model.num_channels ? -1 : *map;
        ch = GUI_TextSelectHelper(ch, -1, Model.num_channels - 1, (s8)dir, 1, 1, nullptr);
        *map = (s8)ch;
        if (ch < 0)
            return _tr("None");
        // Channels are stored from 0 and shown from 1, so a stored 0 reads Ch1.
        tfp_snprintf(valstr, sizeof(valstr), _tr("Ch%d"), ch + 1);
        return valstr;
    }
    }
}

// Takes a source directly instead of stepping to it. Given how train_row_cb hands out this
// callback, a row other than 2 is at least 3, so the map index cannot go negative.
static const char* train_input_cb(guiObject_t* obj, int src, int value, void* data)
{
    int row = (int)(intptr_t)data;
    if (row == 2) {
        Model.train_sw = (u8)INPUT_SelectInput(Model.train_sw, (unsigned)src, nullptr);
        return INPUT_SourceName(valstr, Model.train_sw);
    }
    s8* map = &Model.ppm_map[row - TRAIN_FIRST_MAP_ROW];
    unsigned abbrev = INPUT_GetAbbrevSource(*map > 0 ? (unsigned)*map : 0, (unsigned)src, 0);
    *map = abbrev ? (s8)abbrev : -1;
    return INPUT_SourceNameAbbrevSwitch(valstr, abbrev);
}

static void train_select_cb(guiObject_t* obj, void* data)
{
    // With no switch chosen there is nothing to invert, and the press leaves the model as it is.
    if (!MIXER_SRC(Model.train_sw))
        return;
    Model.train_sw ^= SRC_INVERT;
    GUI_Redraw(obj);
}

// ---- Shared list frame ------------------------------------------------------------------
static void create_list(int rows, int (*row_cb)(int, int, int, void*))
{
    struct modelcfg_obj* o = &gui_objs.u.modelcfg;
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space, (u8)rows,
                         row_cb, getobj_cb, nullptr, nullptr);
    // Each visit starts on the first row. A protocol without options gives an empty list, hence
    // the null test.
    guiObject_t* first = GUI_ShowScrollableRowCol(&o->scrollable, 0, 0);
    if (first)
        GUI_SetSelected(first);
}

// relrow picks the screen objects, which are reused as the list scrolls; the setting itself is
// known by the absolute row in data.
static void create_row(int relrow, int y, const char* label, guiTextSelectSelectCB select_cb,
                       guiTextSelectValueCB value_cb, guiTextSelectInputCB input_cb, void* data)
{
    struct modelcfg_obj* o = &gui_objs.u.modelcfg;
    u8 lh = Display.metrics.line_height;
    GUI_CreateLabelBox(&o->label[relrow], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, label);
    GUI_CreateTextSourcePlate(&o->value[relrow], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, select_cb, value_cb,
                              input_cb, data);
}

// The value is the one selectable object of a row, so col is not needed.
static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.modelcfg.value[relrow];
}
