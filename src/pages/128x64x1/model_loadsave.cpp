// The file list: choose a model to load or to copy the current one to, a
// template to apply, an icon (with a preview) or a main-page layout. Files
// are listed in name order so the list is the same on every file system.
// Owns the texts of the rows shown.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/display.h"
#include "config/ini.h"
#include "config/filesave.h"
#include "config/language.h"
#include "config/model_store.h"
#include "config/tx.h"
#include "hal.h"
#include "misc.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "ui.h"
#include "protocol/interface.h"

// Lists models or files for the purpose given by page and acts on the chosen row.
// PAGE_LoadSaveInit counts the items, picks the starting row and creates the list; row_cb fills
// the text of a row as it comes into view, and press_cb passes the row to load_row and leaves the
// page. An item is known by its row number alone: its file is looked up again by its place in name
// order, so counting, drawing and loading must agree on directory and extension. mp->menu_type
// steers both drawing and loading.
#define MAX_MODELS 255
#define FILE_NAME_LEN 13   // an 8.3 name and its terminator
#define ROW_TEXT_LEN 40
#define ICON_X 75
#define ICON_Y 20
#define ICON_W 52
#define ICON_H 36
#define ICON_LIST_W 75
#define ICON_MATCH_LEN 13
#define EXT_LEN 4
#define ICON_DIR "modelico"
#define TEMPLATE_DIR "template"
#define LAYOUT_DIR "layout"
#define ICON_DIR_LEN 9   // "modelico/"

static struct model_page* const mp = &pagemem.u.model_page;
// One text per screen row, filled when the row is built, so that a redraw needs no file access.
static char row_text[NUM_MODEL_ROW_OBJS][ROW_TEXT_LEN];
static char path[MODEL_PATH_LEN + FILE_NAME_LEN];

static int count_models();
static int count_files(const char* dir, const char* ext);
static int nth_file(const char* dir, const char* ext, int n, char* name);
static int has_ext(const char* name, const char* ext);
static int read_name(const char* file, char* name, int len);
static int name_handler(void* user, const char* section, const char* name, const char* value);
static const char* model_path(int n);
static void fill_row_text(int row, char* text);
static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* text_cb(guiObject_t* obj, const void* data);
static void press_cb(guiObject_t* obj, s8 press_type, const void* data);
static void icon_notify(guiObject_t* obj);
static void load_row(int row);

void PAGE_LoadSaveInit(int page)
{
    struct modelload_obj* o = &gui_objs.u.modelload;
    // Model setup keeps its state in the same memory, so its values are wiped here and
    // PAGE_ModelInit fills them in again. menu_type must be set before the list is built, because
    // fill_row_text switches on it.
    memset(mp, 0, sizeof(*mp));
    mp->menu_type = (u8)page;
    mp->modeltype = Model.type;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    int selected = 0;
    switch (page) {
    case LOAD_MODEL:
    case SAVE_MODEL:
        mp->total_items = (u8)count_models();
        // Models are numbered from 1 and rows from 0, so model 3 starts on row 2.
        selected = CONFIG_GetCurrentModel() - 1;
        break;
    case LOAD_TEMPLATE: mp->total_items = (u8)count_files(TEMPLATE_DIR, ".ini"); break;
    case LOAD_ICON: {
        tfp_snprintf(mp->iconstr, sizeof(mp->iconstr), "%s", CONFIG_GetIcon(Model.type));
        int n = count_files(ICON_DIR, ".bmp");
        // Row 0 is the default icon, which puts file i on row i + 1.
        mp->total_items = (u8)(n + 1);
        // Model.icon includes the directory, so its first 9 characters are dropped to compare bare
        // file names. A string with nothing after them skips the search and leaves row 0 selected.
        const char* icon = strlen(Model.icon) > ICON_DIR_LEN ? Model.icon + ICON_DIR_LEN : "";
        char name[FILE_NAME_LEN];
        for (int i = 0; icon[0] && i < n; i++)
            if (nth_file(ICON_DIR, ".bmp", i, name) && strncasecmp(name, icon, ICON_MATCH_LEN) == 0)
                selected = i + 1;
        break;
    }
    case LOAD_LAYOUT: {
        int n = count_files(LAYOUT_DIR, ".ini");
        // For layouts, file_state is the border between the two parts of the list: rows below it
        // are layout files, the rest are models. With 3 files, row 3 is model 1, from 3 + 1 - 3.
        mp->file_state = (u8)n;
        mp->total_items = (u8)(n + count_models());
        char name[FILE_NAME_LEN];
        for (int i = 0; i < n; i++)
            if (nth_file(LAYOUT_DIR, ".ini", i, name) && strcasecmp(name, "default.ini") == 0)
                selected = i;
        break;
    }
    default: break;
    }
    // Catches an empty list and a current model number that is 0 or beyond the counted models.
    if (selected < 0 || selected >= mp->total_items)
        selected = 0;
    PAGE_ShowHeader(_tr(page == SAVE_MODEL ? "Press ENT to copy to" : "Press ENT to load"));
    u16 width = LCD_WIDTH;
    if (page == LOAD_ICON) {
        // The image must exist before the hook is set, since icon_notify swaps the picture in it.
        // The list is cut to 75 pixels so that it ends where the image begins.
        GUI_CreateImageOffset(&o->image, ICON_X, ICON_Y, ICON_W, ICON_H, 0, 0, mp->iconstr, nullptr, nullptr);
        GUI_SelectionNotify(icon_notify);
        width = ICON_LIST_W;
    }
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, hh, width, LCD_HEIGHT - hh, Display.metrics.line_space,
                         mp->total_items, row_cb, getobj_cb, nullptr, nullptr);
    guiObject_t* obj = GUI_ShowScrollableRowCol(&o->scrollable, selected, 0);
    if (obj)
        GUI_SetSelected(obj);
}

// Counts model1.ini, model2.ini and so on up to the first missing number: with files 1, 2 and 4
// the result is 2. The limit of 255 keeps the count within a u8.
static int count_models()
{
    int n = 0;
    while (n < MAX_MODELS && fexists(model_path(n + 1)))
        n++;
    return n;
}

// A directory that cannot be opened counts as empty. FS_ReadDir is given no size, so FILE_NAME_LEN
// must cover the longest name it writes.
static int count_files(const char* dir, const char* ext)
{
    int n = 0;
    char name[FILE_NAME_LEN];
    if (!FS_OpenDir(dir))
        return 0;
    while (FS_ReadDir(name))
        n += has_ext(name, ext);
    FS_CloseDir();
    return n;
}

// The n-th file (from 0) with the extension in name order: each pass takes
// the smallest name above the one before.
static int nth_file(const char* dir, const char* ext, int n, char* name)
{
    // No list of names is kept in memory; the price is n + 1 readings of the directory, so n = 2
    // reads it three times.
    char prev[FILE_NAME_LEN] = "";
    char entry[FILE_NAME_LEN];
    for (int i = 0; i <= n; i++) {
        char best[FILE_NAME_LEN] = "";
        if (!FS_OpenDir(dir))
            return 0;
        while (FS_ReadDir(entry)) {
            // The first pass has no lower bound; later ones skip names up to and including the one
            // found before.
            if (!has_ext(entry, ext) || (i > 0 && strcasecmp(entry, prev) <= 0))
                continue;
            if (!best[0] || strcasecmp(entry, best) < 0)
                tfp_snprintf(best, sizeof(best), "%s", entry);
        }
        FS_CloseDir();
        // Nothing above prev means there are fewer than n + 1 matching files. The caller's name is
        // left untouched then, so the result must be checked before using it.
        if (!best[0])
            return 0;
        tfp_snprintf(prev, sizeof(prev), "%s", best);
    }
    tfp_snprintf(name, FILE_NAME_LEN, "%s", prev);
    return 1;
}

// ext must be exactly four characters with its dot. Case is ignored, so A.INI matches .ini, and
// the length test stops the pointer from going back past the start of a shorter name.
static int has_ext(const char* name, const char* ext)
{
    size_t len = strlen(name);
    return len >= EXT_LEN && strcasecmp(name + len - EXT_LEN, ext) == 0;
}

// Carries the destination buffer through the parser's user pointer to name_handler.
struct name_request {
    char* name;
    int len;
};

// The name of a model, template or layout file: its first "name" or
// "template" line before any section.
static int read_name(const char* file, char* name, int len)
{
    // Success is judged by the text, not by the parser's result, because the handler returns -1
    // both on a hit and on reaching a section. Clearing the name first makes a file without one
    // give 0.
    struct name_request req = {name, len};
    name[0] = '\0';
    CONFIG_IniParse(file, name_handler, &req);
    return name[0] != '\0';
}

static int name_handler(void* user, const char* section, const char* name, const char* value)
{
    struct name_request* req = (struct name_request*)user;
    if (section[0])
        return -1;
    if (strcasecmp(name, "name") == 0 || strcasecmp(name, "template") == 0) {
        tfp_snprintf(req->name, req->len, "%s", value);
        return -1;
    }
    return 1;
}

// Returns the shared path buffer, so the result must be used before the next call or before
// another file's path is built there.
static const char* model_path(int n)
{
    tfp_snprintf(path, sizeof(path), "models/model%d.ini", n);
    return path;
}

static void fill_row_text(int row, char* text)
{
    char name[MODEL_NAME_LEN];
    char file[FILE_NAME_LEN];
    switch (mp->menu_type) {
    case LOAD_MODEL:
    case SAVE_MODEL:
        // The model in use is described from memory, since its file may lack the latest edits.
        if (row + 1 == CONFIG_GetCurrentModel())
            tfp_snprintf(text, ROW_TEXT_LEN, "%d: %s%s", row + 1, Model.name,
                     CONFIG_IsModelChanged() ? _tr(" (unsaved)") : "");
        else if (read_name(model_path(row + 1), name, sizeof(name)))
            tfp_snprintf(text, ROW_TEXT_LEN, "%d: %s", row + 1, name);
        else
            tfp_snprintf(text, ROW_TEXT_LEN, "%d: NONE", row + 1);
        break;
    case LOAD_TEMPLATE:
        if (!nth_file(TEMPLATE_DIR, ".ini", row, file)) {
            tfp_snprintf(text, ROW_TEXT_LEN, "%s", _tr("Unknown"));
            break;
        }
        tfp_snprintf(path, sizeof(path), TEMPLATE_DIR "/%s", file);
        if (read_name(path, name, sizeof(name)))
            tfp_snprintf(text, ROW_TEXT_LEN, "%d: %s", row + 1, _tr(name));
        else
            tfp_snprintf(text, ROW_TEXT_LEN, "%d: NONE", row + 1);
        break;
    case LOAD_ICON:
        if (row == 0)
            tfp_snprintf(text, ROW_TEXT_LEN, "%s", _tr("Default"));
        else if (nth_file(ICON_DIR, ".bmp", row - 1, file))
            tfp_snprintf(text, ROW_TEXT_LEN, "%s", file);
        else
            tfp_snprintf(text, ROW_TEXT_LEN, "%s", _tr("Unknown"));
        break;
    default:
        if (row < mp->file_state) {
            // A layout file without a name goes by its file name.
            if (!nth_file(LAYOUT_DIR, ".ini", row, file)) {
                tfp_snprintf(text, ROW_TEXT_LEN, "%s", _tr("Unknown"));
                break;
            }
            tfp_snprintf(path, sizeof(path), LAYOUT_DIR "/%s", file);
            if (!read_name(path, name, sizeof(name))) {
                // nth_file returns names that end in the extension, so four characters are there
                // to cut: default.ini becomes default.
                file[strlen(file) - EXT_LEN] = '\0';
                tfp_snprintf(name, sizeof(name), "%s", file);
            }
            tfp_snprintf(text, ROW_TEXT_LEN, "%d: %s", row + 1, name);
        } else if (read_name(model_path(row + 1 - mp->file_state), name, sizeof(name))) {
            tfp_snprintf(text, ROW_TEXT_LEN, "%s(M)", name);
        } else {
            tfp_snprintf(text, ROW_TEXT_LEN, "NONE(M)");
        }
        break;
    }
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    // The callback data packs two numbers: the list row above bit 7 and the screen row in the low
    // 8 bits. List row 5 on screen row 2 gives 0x502, from which text_cb masks out 2 and press_cb
    // shifts out 5.
    fill_row_text(absrow, row_text[relrow]);
    GUI_CreateLabelBox(&gui_objs.u.modelload.label[relrow], 0, y, 0, Display.metrics.line_height, &LISTBOX_FONT,
                       text_cb, press_cb, (const void*)(intptr_t)((absrow << 8) | relrow));
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.modelload.label[relrow];
}

static const char* text_cb(guiObject_t* obj, const void* data)
{
    return row_text[(intptr_t)data & 0xff];
}

static void press_cb(guiObject_t* obj, s8 press_type, const void* data)
{
    if (press_type != PRESS_RELEASE)
        return;
    // The row is handled before the page is left, because load_row reads mp, which Model setup
    // writes to when it is built again.
    load_row((int)((intptr_t)data >> 8));
    PAGE_Pop();
}

// The preview follows the selected row.
static void icon_notify(guiObject_t* obj)
{
    for (unsigned i = 0; i < NUM_MODEL_ROW_OBJS; i++) {
        if (obj != (guiObject_t*)&gui_objs.u.modelload.label[i])
            continue;
        // The object's address gave the screen row; its callback data gives the list row.
        int row = (int)((intptr_t)gui_objs.u.modelload.label[i].cb_data >> 8);
        char file[FILE_NAME_LEN];
        if (row == 0)
            tfp_snprintf(mp->iconstr, sizeof(mp->iconstr), "%s", CONFIG_GetIcon(mp->modeltype));
        else if (nth_file(ICON_DIR, ".bmp", row - 1, file))
            CONFIG_ParseIconName(mp->iconstr, file);
        // iconstr is more than the preview: load_row copies it into the model, so it has to follow
        // the selection.
        GUI_ReplaceImage(&gui_objs.u.modelload.image, mp->iconstr, 0, 0);
    }
}

static void load_row(int row)
{
    int n = row + 1;
    char file[FILE_NAME_LEN];
    switch (mp->menu_type) {
    case LOAD_MODEL:
        // Picking the model in use does not read its file again, so unsaved edits stay.
        if (n == CONFIG_GetCurrentModel())
            break;
        // A change that cannot be saved keeps its model: loading another
        // would lose it.
        if (!CONFIG_SaveModelIfNeeded()) {
            PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
            break;
        }
        // The protocol is stopped before the model changes under it and started again after the
        // mixer has computed the new model's channels. A failure to save the transmitter settings
        // is reported but does not break off this sequence.
        PROTOCOL_DeInit();
        CONFIG_ReadModel((u8)n);
        if (!CONFIG_SaveTxIfNeeded())
            PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
        MIXER_Init();
        MIXER_CalcChannels();
        PROTOCOL_Init(0);
        break;
    case SAVE_MODEL:
        // The slot is read back only after a successful write; otherwise the model in memory stays
        // as it is.
        if (CONFIG_WriteModel((u8)n))
            CONFIG_ReadModel((u8)n);
        else
            PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
        break;
    case LOAD_TEMPLATE:
        // CONFIG_ReadTemplate is given the bare file name, while CONFIG_ReadLayout below gets a
        // path with its directory.
        if (nth_file(TEMPLATE_DIR, ".ini", row, file))
            CONFIG_ReadTemplate(file);
        break;
    case LOAD_ICON:
        // An empty string selects the default icon.
        if (row == 0)
            Model.icon[0] = '\0';
        else
            tfp_snprintf(Model.icon, sizeof(Model.icon), "%s", mp->iconstr);
        break;
    default:
        if (row < mp->file_state) {
            if (nth_file(LAYOUT_DIR, ".ini", row, file)) {
                tfp_snprintf(path, sizeof(path), LAYOUT_DIR "/%s", file);
                CONFIG_ReadLayout(path);
            }
        } else {
            CONFIG_ReadLayout(model_path(row + 1 - mp->file_state));
        }
        break;
    }
}
