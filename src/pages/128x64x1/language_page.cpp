// The language list: "English" and then every language file by the name its
// first line gives, with the current language selected; ENTER loads the chosen
// one and goes back. Holds the texts of the rows shown.
#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/text_fit.h"
#include "transmitter.h"

#define BOM "\xEF\xBB\xBF"
// Room left of the scroll bar for a name.
#define NAME_W 123

static struct language_page* const lp = &pagemem.u.language_page;

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* name_cb(guiObject_t* obj, const void* data);
static void select_cb(guiObject_t* obj, s8 press_type, const void* data);
static void language_name(u8 idx, char* name, size_t size);

void PAGE_LanguageInit(int page)
{
    (void)page;
    struct language_obj* o = &gui_objs.u.language;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(o, 0, sizeof(*o));
    PAGE_ShowHeader(_tr("Press ENT to change"));
    unsigned count = 1 + CONFIG_CountLanguages();
    if (count > 255)
        count = 255;
    u8 hh = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh, Display.metrics.line_space, (u8)count,
                         row_cb, getobj_cb, nullptr, nullptr);
    unsigned current = Transmitter.language < count ? Transmitter.language : 0;
    guiObject_t* obj = GUI_ShowScrollableRowCol(&o->scrollable, (int)current, 0);
    if (obj)
        GUI_SetSelected(obj);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    char* name = lp->name[relrow];
    if (absrow == 0)
        strlcpy(name, "English", LANG_NAME_LEN);
    else
        language_name((u8)absrow, name, LANG_NAME_LEN);
    GUI_CreateLabelBox(&gui_objs.u.language.name[relrow], 0, y, 0, Display.metrics.line_height, &LISTBOX_FONT,
                       name_cb, select_cb, (const void*)(intptr_t)absrow);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    (void)col;
    (void)data;
    return (guiObject_t*)&gui_objs.u.language.name[relrow];
}

static const char* name_cb(guiObject_t* obj, const void* data)
{
    (void)data;
    return lp->name[(guiLabel_t*)obj - gui_objs.u.language.name];
}

static void select_cb(guiObject_t* obj, s8 press_type, const void* data)
{
    (void)obj;
    if (press_type != PRESS_RELEASE)
        return;
    CONFIG_ReadLang((u8)(intptr_t)data);
    PAGE_Pop();
}

// The first line of the language file, without its line end or a leading
// byte-order mark, shortened to the row; "Unknown" when the file cannot be read
// or its first line is empty or starts with ':' (then it holds no name).
static void language_name(u8 idx, char* name, size_t size)
{
    char file[LANG_FILE_NAME];
    char path[LANG_FILE_NAME + 16];
    char line[LANG_MAX_LINE];
    line[0] = '\0';
    if (CONFIG_LanguageFile(idx, file)) {
        tfp_snprintf(path, sizeof(path), "language/%s", file);
        FILE* fh = FS_Open(path, "r");
        if (fh) {
            if (!fgets(line, sizeof(line), fh))
                line[0] = '\0';
            fclose(fh);
        }
    }
    line[strcspn(line, "\r\n")] = '\0';
    const char* text = strncmp(line, BOM, 3) == 0 ? line + 3 : line;
    if (!text[0] || text[0] == ':')
        text = _tr("Unknown");
    TEXTFIT_Shorten(name, size, text, NAME_W, LISTBOX_FONT.font);
}
