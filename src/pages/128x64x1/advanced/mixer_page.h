// The advanced mixer pages: the channel list, the template editor with its
// Simple, Expo&DR and Complex views, the limits and curve editors and the
// reorder list. Declares their shared state (the working copy of one
// channel's lines), their object records and the operations they share.
#pragma once

#include "common.h"
#include "gui/gui.h"
#include "mixer.h"
#include "model.h"

// Lines one channel may have in the editors.
#define NUM_COMPLEX_MIXERS 10
#define NUM_LIST_ROW_OBJS 7

// Reorder list entries: 0 empty, 255 a new item, else the item's old position + 1.
#define REORDER_EMPTY 0
#define REORDER_NEW 255

struct curve_edit {
    struct Curve curve;       // the copy being edited
    struct Curve* curveptr;   // the working-copy curve it came from
    s8 pointnum;              // point being edited; -1 both sides of an expo/deadband curve
    u8 reverse;               // the line's source is inverted
};

// Lines of one channel the standard pages point at.
#define NUM_STD_MIXER_PTRS 4

struct mixer_page {
    guiObject_t* firstObj;    // first object of the template view shown
    struct Mixer* mixer_ptr[NUM_STD_MIXER_PTRS];   // standard pages: the model's lines shown
    struct Mixer mixer[NUM_COMPLEX_MIXERS];
    struct Mixer* cur_mixer;
    struct Limit* limit;
    u8 channel;               // 0..15 outputs, 16..25 virtual channels
    u8 num_mixers;            // leading lines of `mixer` that are the channel
    u8 num_complex_mixers;
    u8 link_curves;           // bit 0: mid rate linked to high rate, bit 1: low rate
    s32 raw[NUM_SOURCES + 1];
    u8 list[NUM_CHANNELS];
    enum TemplateType cur_template;
    struct curve_edit edit;
};

// ---- Working copy (mixer_edit.cpp) ------------------------------------------------
// Fills the working copy from the model's lines of channel ch.
void MIXPAGE_LoadChannel(unsigned ch);
// Brings the working copy in line with the template shown.
void MIXPAGE_Sync();
// Writes the template and the channel's lines to the model; 0 when the model
// has no room for the lines (it then keeps the channel unchanged). The
// framework's form also plays the saving sound when the lines were written.
int MIXPAGE_Save(struct mixer_page* page);
void PAGE_SaveMixerSetup(struct mixer_page* page);
// The value a line's curve graph shows at x.
s32 MIXPAGE_CurveValue(const struct Mixer* mix, s32 xval);
// The channel's output with the working lines in place of its model lines.
s32 MIXPAGE_ChannelPreview();
// Rebuilds the model in the channel order of list (26 entries, old position + 1).
void MIXPAGE_ReorderChannels(const u8* list);
// Rebuilds the working lines in the order of list (count entries).
void MIXPAGE_ReorderLines(const u8* list, unsigned count);
// A channel is one of the swash mix channels CYC-AIL/ELE/COL.
int MIXPAGE_IsSwashChannel(unsigned ch);
const char* MIXPAGE_ChannelNameCB(guiObject_t* obj, const void* data);
const char* MIXPAGE_ChanNameProtoCB(guiObject_t* obj, const void* data);

// ---- Template editor (mixer_template.cpp) ------------------------------------------
void MIXPAGE_ChangeTemplate(int show_header);
void MIXPAGE_RedrawGraphs();
const char* PAGEMIXER_SetNumberCB(guiObject_t* obj, int dir, void* data);

// Shared by the views: value editors on a line, graphs, source enabling.
const char* MIXPAGE_SourceCB(guiObject_t* obj, int dir, void* data);
const char* MIXPAGE_SourceInputCB(guiObject_t* obj, int src, int value, void* data);
void MIXPAGE_SourceSelectCB(guiObject_t* obj, void* data);
const char* MIXPAGE_SwitchCB(guiObject_t* obj, int dir, void* data);
const char* MIXPAGE_SwitchInputCB(guiObject_t* obj, int src, int value, void* data);
void MIXPAGE_SwitchSelectCB(guiObject_t* obj, void* data);
const char* MIXPAGE_CurveCB(guiObject_t* obj, int dir, void* data);
void MIXPAGE_CurveSelectCB(guiObject_t* obj, void* data);
const char* MIXPAGE_ScaleCB(guiObject_t* obj, int dir, void* data);
const char* MIXPAGE_OffsetCB(guiObject_t* obj, int dir, void* data);
const char* MIXPAGE_MuxCB(guiObject_t* obj, int dir, void* data);
void MIXPAGE_EnableSource();
// Rows of the view: each row callback records which absolute row it built in
// which relative slot, so widgets of a row can be found while it is shown.
void MIXPAGE_SetViewRow(int relrow, int absrow);
guiTextSelect_t* MIXPAGE_FindValue(int absrow);
guiObject_t* MIXPAGE_FindLabel(int absrow);
// The absolute row of a shown label- or value-column object, or -1.
int MIXPAGE_RowOf(guiObject_t* obj);
// Keeps the cursor's list position for the next rebuild of the view.
void MIXPAGE_RememberPosition();
// The curve graph at its place beside the Simple and Expo&DR views; a null
// line follows `cur_mixer`.
void MIXPAGE_CreateStdCurveGraph(struct Mixer* line);
void MIXPAGE_CreateCurveGraph(guiXYGraph_t* graph, u16 x, u16 y, u16 w, u16 h, struct Mixer* line);
// The views' list frame: x 0 below the title, 64 wide, whole line pairs high.
guiObject_t* MIXPAGE_CreateViewList(guiScrollable_t* list, u8 row_height, u8 rows,
                                    int (*row_cb)(int absrow, int relrow, int y, void* data),
                                    int (*size_cb)(int absrow, void* data));

// ---- Views ------------------------------------------------------------------------
void MIXPAGE_SimpleView();
void MIXPAGE_ExpoDRView();
void MIXPAGE_ComplexView();
#define MIXPAGE_COMPLEX_SRC_ROW 4
// Complex: shows the Trim button only when line 0's source has a trim.
void MIXPAGE_ComplexUpdateTrim();
// Complex: the template editor's tick, for a pending change of the edited line.
void MIXPAGE_ComplexEvent();
// Expo&DR: re-enables or disables the widgets of rate line k (1 mid, 2 low).
void MIXPAGE_ExpoDRUpdateRate(unsigned k);

// ---- Reorder list (reorder_list.cpp) ------------------------------------------------
enum ReorderOp {
    REORDER_UP,
    REORDER_DOWN,
    REORDER_COPYTO,
    REORDER_INSERT,
    REORDER_REMOVE,
};

struct reorder_list {
    void (*return_page)(u8* list);
    const char* (*text_cb)(u8 idx);
    u8* list;
    u8 count;
    u8 selected;
    u8 max;
    u8 copyto;
};

void PAGE_ShowReorderList(u8* list, u8 count, u8 selected, u8 max_allowed, const char* (*text_cb)(u8 idx),
                          void (*return_page)(u8* list));
// Fills list for count items within a capacity of max (raised to count).
void REORDER_Fill(struct reorder_list* rl);
// Applies one button of the list; returns 0 when the list refused it.
int REORDER_Apply(struct reorder_list* rl, enum ReorderOp op);

// ---- GUI object records --------------------------------------------------------------
struct advmixer_obj {
    union {
        guiButton_t button;
        guiLabel_t label;
    } name[NUM_LIST_ROW_OBJS];
    guiButton_t tmpl[NUM_LIST_ROW_OBJS];
    guiLabel_t src[NUM_LIST_ROW_OBJS];
    guiScrollable_t scrollable;
    guiKeyboard_t keyboard;
};

struct advmixcfg_obj {
    guiLabel_t chan;
    guiTextSelect_t tmpl;
    guiButton_t save;
    guiRect_t rect;
    guiBarGraph_t bar;
    guiXYGraph_t graph;
    union {
        guiLabel_t label;
        guiButton_t button;
    } label[NUM_LIST_ROW_OBJS];
    guiRect_t sep[NUM_LIST_ROW_OBJS];
    guiTextSelect_t value[NUM_LIST_ROW_OBJS];
    guiScrollable_t scrollable;
};

struct advlimit_obj {
    guiLabel_t title;
    guiButton_t revert;
    guiScrollable_t scrollable;
    guiLabel_t label[NUM_LIST_ROW_OBJS];
    guiTextSelect_t value[NUM_LIST_ROW_OBJS];
};

struct advcurve_obj {
    guiTextSelect_t name;
    guiButton_t save;
    guiRect_t separator;
    guiLabel_t smoothlbl;
    guiTextSelect_t smooth;
    guiLabel_t pointlbl;
    guiTextSelect_t point;
    guiLabel_t valuelbl;
    guiTextSelect_t value;
    guiXYGraph_t graph;
};

struct reorder_obj {
    guiButton_t up;
    guiButton_t down;
    guiTextSelect_t value;
    guiButton_t apply;
    guiTextSelect_t copy;
    guiButton_t insert;
    guiButton_t remove;
    guiButton_t save;
    guiLabel_t name[NUM_LIST_ROW_OBJS];
    guiScrollable_t scrollable;
};
