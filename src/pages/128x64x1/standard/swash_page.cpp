// Swash: the swash plate type and the three swash mixes as signed values,
// whose sign is the function's inversion bit. Owns the signed mixes shown.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

// Shows the swash type and, below it, three mixes that the model stores as a magnitude and a
// separate sign bit. PAGE_SwashInit joins the two into swashmix; mix_cb edits that copy and splits
// it again into Model.swashmix and Model.swash_invert. type_cb writes the type to the model and,
// through enable_rows, disables the mix rows while the type is SWASH_TYPE_NONE.
#define HEADER_W 59
#define TYPE_X 60
#define TYPE_W 68
#define LABEL_W 59
#define VALUE_X 60
#define VALUE_W 68
#define MIX_LIMIT 100
#define LONG_STEP 5

// Rows: ELE, AIL, PIT; the model's mix index and inversion bit of each.
static const char* const row_labels[NUM_SWASH_ROWS] = {_tr_noop("ELE Mix"), _tr_noop("AIL Mix"), _tr_noop("PIT Mix")};
static const u8 mix_index[NUM_SWASH_ROWS] = {1, 0, 2};
static const u8 invert_bit[NUM_SWASH_ROWS] = {SWASH_INV_ELEVATOR, SWASH_INV_AILERON, SWASH_INV_COLLECTIVE};

static s8 swashmix[NUM_SWASH_MIX];   // by row, signed
static char valstr[24];

static const char* type_cb(guiObject_t* obj, int dir, void* data);
static const char* mix_cb(guiObject_t* obj, int dir, void* data);
static void enable_rows();

void PAGE_SwashInit(int page)
{
    struct stdswash_obj* o = &gui_objs.u.stdswash;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeaderWithSize(_tr("SwashType"), HEADER_W, Display.metrics.header_height);
    GUI_CreateTextSelectPlate(&o->type, TYPE_X, 0, TYPE_W, Display.metrics.header_widget_height, &TEXTSEL_FONT,
                              nullptr, type_cb, nullptr);
    u8 lh = Display.metrics.line_height;
    u16 y = Display.metrics.header_height + 1;
    for (unsigned i = 0; i < NUM_SWASH_ROWS; i++, y += Display.metrics.line_space) {
        // Capped before the cast, since an s8 ends at 127 and 200 would not fit. The model keeps
        // its larger value until the row is edited.
        int mix = Model.swashmix[mix_index[i]] > MIX_LIMIT ? MIX_LIMIT : Model.swashmix[mix_index[i]];
        swashmix[i] = (s8)((Model.swash_invert & invert_bit[i]) ? -mix : mix);
        GUI_CreateLabelBox(&o->label[i], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr(row_labels[i]));
        GUI_CreateTextSelectPlate(&o->value[i], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr, mix_cb,
                                  (void*)(intptr_t)i);
    }
    // Works on the value plates, so it has to follow the loop that creates them.
    enable_rows();
    GUI_SetSelected((guiObject_t*)&o->type);
}

static const char* type_cb(guiObject_t* obj, int dir, void* data)
{
    static const char* const type_names[SWASH_TYPE_LAST] = {"", " 120", " 120x", " 140", " 90"};
    u8 changed = 0;
    Model.swash_type = (enum SwashType)GUI_TextSelectHelper(Model.swash_type, SWASH_TYPE_NONE, SWASH_TYPE_LAST - 1,
                                                            (s8)dir, 1, 1, &changed);
    if (changed)
        enable_rows();
    // Keeps a type outside the enum from indexing past type_names, whose order must match
    // SwashType.
    unsigned t = (unsigned)Model.swash_type < SWASH_TYPE_LAST ? (unsigned)Model.swash_type : 0u;
    tfp_snprintf(valstr, sizeof(valstr), "%d%s%s", t == SWASH_TYPE_NONE ? 1 : 3, _tr("Servo"), type_names[t]);
    return valstr;
}

static const char* mix_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned i = (unsigned)(intptr_t)data;
    // Returning before the helper leaves the mixes untouched while there is no swash type, so they
    // show again once one is chosen.
    if (Model.swash_type == SWASH_TYPE_NONE)
        return _tr("None");
    u8 changed = 0;
    swashmix[i] = (s8)GUI_TextSelectHelper(swashmix[i], -MIX_LIMIT, MIX_LIMIT, (s8)dir, 1, LONG_STEP, &changed);
    if (changed) {
        // -40 is stored as 40 with the row's bit set, 40 as 40 with it cleared, and 0 counts as
        // positive. The other rows' bits in swash_invert are preserved.
        Model.swashmix[mix_index[i]] = (u8)(swashmix[i] < 0 ? -swashmix[i] : swashmix[i]);
        if (swashmix[i] < 0)
            Model.swash_invert |= invert_bit[i];
        else
            Model.swash_invert &= (u8)~invert_bit[i];
    }
    tfp_snprintf(valstr, sizeof(valstr), "%d", swashmix[i]);
    return valstr;
}

static void enable_rows()
{
    for (unsigned i = 0; i < NUM_SWASH_ROWS; i++) {
        GUI_TextSelectEnable(&gui_objs.u.stdswash.value[i], Model.swash_type != SWASH_TYPE_NONE);
        // The text changes too, because mix_cb switches between None and the number with the type.
        GUI_Redraw(&gui_objs.u.stdswash.value[i]);
    }
}
