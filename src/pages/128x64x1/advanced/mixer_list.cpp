// The "Mixer" page: one row per output and virtual channel with its name
// (opening the limits editor, or the keyboard for a virtual channel's name),
// its template (opening the template editor) and its first source. Holding
// RIGHT reorders the channels, holding LEFT opens the channel monitor. Owns the
// remembered cursor row and the name being typed.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/advanced/mixer_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/text_fit.h"

// The name column has room for "!10-SW B" inside its frame; the template
// column still holds "Expo&DR".
#define NAME_W 39
#define TMPL_X 40
#define TMPL_W 44
#define SRC_X 85
// The source column ends at the list's scroll bar, not past the display.
#define SCROLLBAR_W 4
// On a display 128 wide this comes to 128 - 4 - 85 = 39 columns.
#define SRC_W (LCD_WIDTH - SCROLLBAR_W - SRC_X)
#define VIRT_NAME_MAX 9
#define NAME_MARGIN 2

static struct mixer_page* const mp = &pagemem.u.mixer_page;
// PAGE_MixerInit hands its address to the scrollable and does not reset it, so the cursor row
// outlives a visit to another page.
static u16 current_selected;
static char srcstr[SOURCE_NAME_LEN + 4];
static char namestr[SOURCE_NAME_LEN + 8];
// The keyboard edits this copy. The model's name changes only in keyboard_done_cb, so a cancelled
// entry leaves it as it was.
static char virtname[VIRT_NAME_LEN];
static int keyboard_result;
// Index into Model.virtname, counted from 0 at the first virtual channel, not a channel number.
static u8 keyboard_channel;

static unsigned mixer_buttons(u32 buttons, unsigned flags, void* data);
static unsigned row_channel(int row);
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static void limits_cb(guiObject_t* obj, const void* data);
static void virtname_cb(guiObject_t* obj, const void* data);
static void keyboard_done_cb(guiObject_t* obj, void* data);
static const char* template_name_cb(guiObject_t* obj, const void* data);
static void template_cb(guiObject_t* obj, const void* data);
static const char* source_cb(guiObject_t* obj, const void* data);
static const char* name_cb(guiObject_t* obj, const void* data);
static const char* channel_text_cb(u8 idx);
static void channels_reordered(u8* list);

void PAGE_MixerInit(int page)
{
    // Wipes the whole shared page state, working lines included; template_cb loads a channel again
    // before it opens the editor.
    memset(mp, 0, sizeof(*mp));
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(mixer_buttons);
    PAGE_ShowHeader(_tr("Mixer    Reorder:Hold R+"));
    // Cleared after PAGE_RemoveAllObjects, since these records are the objects the GUI holds until
    // then.
    memset(&gui_objs.u.advmixer, 0, sizeof(gui_objs.u.advmixer));
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&gui_objs.u.advmixer.scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh,
                         Display.metrics.line_space, Model.num_channels + NUM_VIRT_CHANNELS, row_cb, getobj_cb,
                         nullptr, nullptr);
    PAGE_SetScrollable(&gui_objs.u.advmixer.scrollable, &current_selected);
}

// Returns 1 for a press handled here and passes the others to the default action. Both long
// presses are ignored while the page is modal, that is while the name keyboard is open.
static unsigned mixer_buttons(u32 buttons, unsigned flags, void* data)
{
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_RIGHT)) && !PAGE_GetModal()) {
        // Finds the channel under the cursor by comparing the selected object with the name and
        // template widgets of each slot. The slot is relative, so the list's current row is added:
        // current row 3 and slot 2 give row 5. With no match the reorder list starts at entry 0.
        guiObject_t* sel = GUI_GetSelected();
        u8 selected = 0;
        for (unsigned i = 0; i < NUM_LIST_ROW_OBJS; i++) {
            struct advmixer_obj* o = &gui_objs.u.advmixer;
            if (sel == (guiObject_t*)&o->name[i] || sel == (guiObject_t*)&o->tmpl[i])
                selected = (u8)row_channel(GUI_ScrollableCurrentRow(&o->scrollable) + (int)i);
        }
        PAGE_SaveCurrentPos();
        // The capacity of 0 is raised to the count, so the list covers exactly the NUM_CHANNELS
        // channels, including outputs the model does not show here.
        PAGE_ShowReorderList(mp->list, NUM_CHANNELS, selected, 0, channel_text_cb, channels_reordered);
        return 1;
    }
    // Holding LEFT shows what the mixer makes of the channels.
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_LEFT)) && !PAGE_GetModal()) {
        PAGE_SaveCurrentPos();
        PAGE_PushByID(PAGEID_CHANMON, 0);
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}

// Rows: the model's output channels, then the ten virtual channels.
static unsigned row_channel(int row)
{
    // The list skips outputs beyond Model.num_channels. With 6 of 16 outputs in use, row 5 is
    // channel 5, row 6 jumps to channel 16 (6 + 16 - 6) and row 15 is channel 25.
    return row < Model.num_channels ? (unsigned)row : (unsigned)(row + NUM_OUT_CHANNELS - Model.num_channels);
}

// Builds one row in slot relrow. The name is a button for outputs and ordinary virtual channels,
// but a plain label for swash channels, which have no name to edit. The result is 2 for these as
// well; getobj_cb makes up for the missing button.
static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct advmixer_obj* o = &gui_objs.u.advmixer;
    u8 lh = Display.metrics.line_height;
    unsigned ch = row_channel(absrow);
    // The channel number itself travels in the pointer; nothing is stored behind it, so callbacks
    // must cast it back and not dereference it.
    const void* chan = (const void*)(intptr_t)ch;
    if (ch < NUM_OUT_CHANNELS) {
        GUI_CreateButtonPlateText(&o->name[relrow].button, 0, y, NAME_W, lh, &BUTTON_FONT, name_cb, limits_cb,
                                  chan);
    } else if (MIXPAGE_IsSwashChannel(ch)) {
        GUI_CreateLabelBox(&o->name[relrow].label, 0, y, NAME_W, lh, &LABEL_FONT, name_cb, nullptr, chan);
    } else {
        GUI_CreateButtonPlateText(&o->name[relrow].button, 0, y, NAME_W, lh, &BUTTON_FONT, name_cb, virtname_cb,
                                  chan);
    }
    GUI_CreateButtonPlateText(&o->tmpl[relrow], TMPL_X, y, TMPL_W, lh, &BUTTON_FONT, template_name_cb, template_cb,
                              chan);
    GUI_CreateLabelBox(&o->src[relrow], SRC_X, y, SRC_W, lh, &TEXTSEL_FONT, source_cb, nullptr, chan);
    return 2;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    struct advmixer_obj* o = &gui_objs.u.advmixer;
    guiObject_t* name = (guiObject_t*)&o->name[relrow];
    // A swash channel's label cannot take the cursor, so column 0 of such a row leads to the
    // template button, as column 1 does.
    if (col == 0 && (name->flags & OBJFLAG_SELECTABLE))
        return name;
    return (guiObject_t*)&o->tmpl[relrow];
}

// Names longer than the column end in "..".
static const char* name_cb(guiObject_t* obj, const void* data)
{
    // The width must be measured in the font the widget is drawn with, and row_cb uses a different
    // one for labels than for buttons.
    const struct LabelDesc* font = obj->Type == Button ? &BUTTON_FONT : &LABEL_FONT;
    return TEXTFIT_Shorten(namestr, sizeof(namestr), MIXPAGE_ChanNameProtoCB(obj, data), NAME_W - NAME_MARGIN,
                           font->font);
}

// Set on output rows only, so data is a channel below NUM_OUT_CHANNELS.
static void limits_cb(guiObject_t* obj, const void* data)
{
    PAGE_PushByID(PAGEID_EDITLIMIT, (int)(intptr_t)data);
}

static void virtname_cb(guiObject_t* obj, const void* data)
{
    unsigned ch = (unsigned)(intptr_t)data;
    unsigned v = ch - NUM_OUT_CHANNELS;
    keyboard_channel = (u8)v;
    // An unnamed channel starts with a numbered default: channel 17 has v = 1 and offers "Virt2".
    // Confirming it unchanged stores that text as the name.
    if (Model.virtname[v][0])
        tfp_snprintf(virtname, sizeof(virtname), "%s", Model.virtname[v]);
    else
        tfp_snprintf(virtname, sizeof(virtname), "Virt%d", v + 1);
    // Reset for each entry, so the result of an earlier one cannot count as a confirmation.
    keyboard_result = 0;
    PAGE_SetModal(1);
    GUI_CreateKeyboard(&gui_objs.u.advmixer.keyboard, KEYBOARD_ALPHA, virtname, VIRT_NAME_MAX, keyboard_done_cb,
                       &keyboard_result);
}

static void keyboard_done_cb(guiObject_t* obj, void* data)
{
    GUI_RemoveObj(obj);
    PAGE_SetModal(0);
    if (keyboard_result) {
        // Clears the tail as well, so no characters of a longer old name stay behind the new
        // terminator.
        memset(Model.virtname[keyboard_channel], 0, VIRT_NAME_LEN);
        tfp_snprintf(Model.virtname[keyboard_channel], VIRT_NAME_LEN, "%s", virtname);
    }
}

static const char* template_name_cb(guiObject_t* obj, const void* data)
{
    return MIXER_TemplateName(MIXER_GetTemplate((unsigned)(intptr_t)data));
}

static void template_cb(guiObject_t* obj, const void* data)
{
    PAGE_SaveCurrentPos();
    // Must come before the push: the editor's init does not load a channel but works on whatever
    // the working copy holds.
    MIXPAGE_LoadChannel((unsigned)(intptr_t)data);
    PAGE_PushByID(PAGEID_MIXTEMPL, 0);
}

// The source of the channel's first line, unless that line is a fixed value.
static const char* source_cb(guiObject_t* obj, const void* data)
{
    unsigned ch = (unsigned)(intptr_t)data;
    struct Mixer* all = MIXER_GetAllMixers();
    // Lines without a source are unused and skipped. The first used line for the channel decides:
    // if its curve is fixed the column stays blank, even when later lines have a source.
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        if (MIXER_SRC(all[i].src) && all[i].dest == ch) {
            if (CURVE_TYPE(&all[i].curve) == CURVE_FIXED)
                return "";
            char name[SOURCE_NAME_LEN];
            return TEXTFIT_Shorten(srcstr, sizeof(srcstr), INPUT_SourceName(name, all[i].src), SRC_W - NAME_MARGIN,
                                   TEXTSEL_FONT.font);
        }
    }
    return "";
}

static const char* channel_text_cb(u8 idx)
{
    // Entries hold the old position plus 1, so entry 1 is channel 0 and entry 17 is channel 16.
    // The two special values must be caught before the subtraction.
    if (idx == REORDER_EMPTY || idx == REORDER_NEW)
        return "";
    return MIXPAGE_ChannelNameCB(nullptr, (const void*)(intptr_t)(idx - 1));
}

static void channels_reordered(u8* list)
{
    MIXPAGE_ReorderChannels(list);
}
