// The "Voice config" page: a voice clip for every switch position, knob
// direction, timer, telemetry alarm and channel of the model, one list row
// each with the clip's number and, below it, the clip's label from the voice
// table. ENTER plays the chosen clip. Without a voice player the page shows
// only a message.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "inputs.h"
#include "misc.h"
#include "model.h"
#include "music.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

#define NAME_W 55
#define CLIP_X 55
#define CLIP_W 65
#define CLIPLABEL_W 120
#define MSG_X 20
#define MSG_Y 10
#define LONG_STEP 10

// The list's rows, group by group.
enum {
    ROW_FIRST_SWITCH = 0,
    ROW_FIRST_AUX = ROW_FIRST_SWITCH + NUM_SWITCH_INPUTS,
    ROW_FIRST_TIMER = ROW_FIRST_AUX + NUM_AUX_VOICE,
    ROW_FIRST_TELEM = ROW_FIRST_TIMER + NUM_TIMERS,
    ROW_FIRST_CHANNEL = ROW_FIRST_TELEM + NUM_TELEM_ALARMS,
    NUM_VOICE_ROWS = ROW_FIRST_CHANNEL + NUM_CHANNELS,
};
static_assert(NUM_VOICE_ROWS == 64, "one row per switch position, knob direction, timer, alarm and channel");

static u16 current_selected;
static char name_text[NUM_ROW_OBJS][SOURCE_NAME_LEN + 8];
static char clip_text[NUM_ROW_OBJS][8];

static int row_cb(int absrow, int relrow, int y, void* data);
static guiObject_t* getobj_cb(int relrow, int col, void* data);
static const char* row_name(char* str, int row);
static u16* row_slot(int row);
static const char* clip_cb(guiObject_t* obj, int dir, void* data);
static void play_cb(guiObject_t* obj, void* data);
static const char* cliplabel_cb(guiObject_t* obj, const void* data);

void PAGE_VoiceconfigInit(int page)
{
    struct voiceconfig_obj* o = &gui_objs.u.voiceconfig;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(o, 0, sizeof(*o));
    if (!AUDIO_VoiceAvailable()) {
        GUI_CreateLabelBox(&o->msg, MSG_X, MSG_Y, 0, 0, &LABEL_FONT, nullptr, nullptr,
                           _tr("External voice\ncurrently not\navailable"));
        return;
    }
    PAGE_ShowHeader(PAGE_GetName(PAGEID_VOICECFG));
    u8 header_h = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, header_h, LCD_WIDTH, LCD_HEIGHT - header_h,
                         2 * Display.metrics.line_space, NUM_VOICE_ROWS, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&o->scrollable, &current_selected);
}

static int row_cb(int absrow, int relrow, int y, void* data)
{
    struct voiceconfig_obj* o = &gui_objs.u.voiceconfig;
    u8 h = Display.metrics.line_height;
    void* row = (void*)(intptr_t)absrow;
    GUI_CreateLabelBox(&o->name[relrow], 0, y, NAME_W, h, &LABEL_FONT, nullptr, nullptr,
                       row_name(name_text[relrow], absrow));
    GUI_CreateTextSelectPlate(&o->clip[relrow], CLIP_X, y, CLIP_W, h, &TEXTSEL_FONT, play_cb, clip_cb, row);
    GUI_TextSelectEnablePress(&o->clip[relrow], *row_slot(absrow) != 0);
    GUI_CreateLabelBox(&o->cliplabel[relrow], 0, y + Display.metrics.line_space, CLIPLABEL_W, h, &TINY_FONT,
                       cliplabel_cb, nullptr, row);
    return 1;
}

static guiObject_t* getobj_cb(int relrow, int col, void* data)
{
    return (guiObject_t*)&gui_objs.u.voiceconfig.clip[relrow];
}

// Switch positions (inputs 7 on), the two knobs down and up, the timers, the
// telemetry alarms, then the outputs and virtual channels by their own names.
static const char* row_name(char* str, int row)
{
    if (row < ROW_FIRST_AUX)
        return INPUT_SourceName(str, (unsigned)(row - ROW_FIRST_SWITCH + INP_FIRST_SWITCH));
    if (row < ROW_FIRST_TIMER) {
        int k = row - ROW_FIRST_AUX;
        char knob[SOURCE_NAME_LEN];
        tfp_snprintf(str, SOURCE_NAME_LEN + 8, "%s %s", INPUT_SourceName(knob, (unsigned)(INP_AUX4 + k / 2)),
                     k % 2 ? _tr("up") : _tr("down"));
        return str;
    }
    if (row < ROW_FIRST_TELEM) {
        tfp_snprintf(str, SOURCE_NAME_LEN + 8, _tr("Timer %d"), row - ROW_FIRST_TIMER + 1);
        return str;
    }
    if (row < ROW_FIRST_CHANNEL) {
        tfp_snprintf(str, SOURCE_NAME_LEN + 8, _tr("Telem %d"), row - ROW_FIRST_TELEM + 1);
        return str;
    }
    return INPUT_SourceNameReal(str, (unsigned)(row - ROW_FIRST_CHANNEL + SRC_FIRST_OUTPUT));
}

static u16* row_slot(int row)
{
    if (row < ROW_FIRST_AUX)
        return &Model.voice.switches[row - ROW_FIRST_SWITCH];
    if (row < ROW_FIRST_TIMER)
        return &Model.voice.aux[row - ROW_FIRST_AUX];
    if (row < ROW_FIRST_TELEM)
        return &Model.voice.timer[row - ROW_FIRST_TIMER];
    if (row < ROW_FIRST_CHANNEL)
        return &Model.voice.telemetry[row - ROW_FIRST_TELEM];
    return &Model.voice.mixer[row - ROW_FIRST_CHANNEL];
}

// 0 ("None") or a custom clip. A short step crosses between "None" and the
// first custom clip; within the clips short steps are 1 and long ones 10, and
// a long step stops at the first clip rather than going on to "None".
static u16 step_clip(u16 clip, int dir)
{
    u16 last = voice_map_entries > CUSTOM_ALARM_ID ? (u16)(voice_map_entries - 1) : 0;
    if (!last)
        return 0;
    if (clip < CUSTOM_ALARM_ID || clip > last)
        return dir == 1 && clip == 0 ? CUSTOM_ALARM_ID : clip < CUSTOM_ALARM_ID ? 0 : last;
    if (clip == CUSTOM_ALARM_ID && dir == -1)
        return 0;
    return (u16)GUI_TextSelectHelper(clip, CUSTOM_ALARM_ID, last, (s8)dir, 1, LONG_STEP, nullptr);
}

static const char* clip_cb(guiObject_t* obj, int dir, void* data)
{
    int row = (int)(intptr_t)data;
    int relrow = (int)((guiTextSelect_t*)obj - gui_objs.u.voiceconfig.clip);
    u16* slot = row_slot(row);
    if (dir) {
        u16 clip = step_clip(*slot, dir);
        if (clip != *slot) {
            *slot = clip;
            GUI_TextSelectEnablePress((guiTextSelect_t*)obj, clip != 0);
            GUI_Redraw(&gui_objs.u.voiceconfig.cliplabel[relrow]);
        }
    }
    if (!*slot)
        return _tr("None");
    tfp_snprintf(clip_text[relrow], sizeof(clip_text[relrow]), "%d", *slot - (CUSTOM_ALARM_ID - 1));
    return clip_text[relrow];
}

static void play_cb(guiObject_t* obj, void* data)
{
    u16 clip = *row_slot((int)(intptr_t)data);
    if (clip)
        MUSIC_Play(clip);
}

static const char* cliplabel_cb(guiObject_t* obj, const void* data)
{
    u16 clip = *row_slot((int)(intptr_t)data);
    return clip && clip < MAX_VOICEMAP_ENTRIES ? voice_map[clip].label : "";
}
