// The model pages: "Model setup", the file list (models, templates, icons,
// layouts) and the model's configuration sub-pages (helicopter swash,
// protocol options, PPM input). Declares their shared page state and their
// object records.
#pragma once

#include "common.h"
#include "gui/gui.h"
#include "model.h"

#define NUM_MODEL_ROW_OBJS 7
// Room for any stored 32-bit ID, so opening the keyboard on a long one and
// confirming it unchanged keeps it whole.
#define FIXED_ID_LEN 11

struct model_page {
    char iconstr[MODEL_ICON_LEN];    // file list: the icon shown in the preview
    char fixed_id[FIXED_ID_LEN];     // model setup: the fixed ID as text
    u8 file_state;                   // model setup: the File row's choice; layouts: number of layout files
    u8 last_txpower;                 // the power last chosen while an amplifier was available
    u8 total_items;                  // file list: number of rows
    u8 menu_type;                    // file list: enum loadSaveType
    enum ModelType modeltype;        // file list: type whose default icon row 0 shows
};

struct modelpage_obj {
    union {
        guiLabel_t label;
        guiTextSelect_t textsel;
    } col1[NUM_MODEL_ROW_OBJS];
    union {
        guiTextSelect_t textsel;
        guiButton_t button;
    } value[NUM_MODEL_ROW_OBJS];
    guiScrollable_t scrollable;
    guiKeyboard_t keyboard;
};

struct modelload_obj {
    guiLabel_t label[NUM_MODEL_ROW_OBJS];
    guiImage_t image;
    guiScrollable_t scrollable;
};

struct modelcfg_obj {
    guiLabel_t label[NUM_MODEL_ROW_OBJS];
    guiTextSelect_t value[NUM_MODEL_ROW_OBJS];
    guiScrollable_t scrollable;
};
