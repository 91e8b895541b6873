// The main page: the model name and the model's layout elements (value boxes,
// switch icons, bar graphs, trim bars, model icon, battery, transmit power),
// refreshed every 100 ms, plus the timer and menu keys. Owns the `main_page`
// record of the page memory and the `mainpage` objects while it is shown.
#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/model_store.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "telemetry.h"
#include "timer.h"
#include "transmitter.h"

// PAGE_MainInit builds one object per usable element and stores the reading it starts with in
// mp->elem. PAGE_MainEvent then takes new readings and, for boxes, bars and trims, redraws only
// when they differ from the stored ones in a way that shows. Bars, trims and timers are drawn from
// the stored value, so the picture matches what was compared. The created bits tie both halves
// together: an element whose source is unusable gets no object and is left out of the updates.
#define BATTERY_SCAN_MSEC 2000
// At or below this voltage the label shows dashes instead of a number.
#define BATTERY_EMPTY_MV 1000
#define BAR_MIN -10000
#define BAR_MAX 10000
// Brings a trim into the bar range: a trim of 25 is drawn as 2500 on the scale of -10000 to 10000.
#define TRIM_SCALE 100


static struct main_page* const mp = &pagemem.u.main_page;
static u32 next_scan;
static u32 created;   // bit i: element i has an object on the page

static unsigned main_buttons(u32 buttons, unsigned flags, void* data);
static void create_element(int i, const struct elem* e, u16 x, u16 y, u16 w, u16 h);
static void update_element(int i, const struct elem* e, volatile s32* raw);
static void update_battery(guiLabel_t* label);
static int box_is_timer(int src);
static int box_is_telem(int src);
static int box_is_chan(int src);
static s32 box_value(int src);
static const LabelDesc* box_style(unsigned type, int negative);
static int toggle_icon(const struct elem* e, volatile s32* raw);
static void show_toggle(guiImage_t* img, int icon);
static const char* box_text_cb(guiObject_t* obj, const void* data);
static const char* battery_text_cb(guiObject_t* obj, const void* data);
static s32 bar_cb(void* data);
static s32 trim_cb(void* data);
static const char* safe_format(const char* format);

void PAGE_MainInit(int page)
{
    memset(mp, 0, sizeof(*mp));
    memset(&gui_objs.u.mainpage, 0, sizeof(gui_objs.u.mainpage));
    PAGE_SetModal(0);
    PAGE_SetActionCB(main_buttons);
    PAGE_RemoveAllObjects();
    // The first periodic battery reading is due one full interval after the page opens.
    next_scan = CLOCK_getms() + BATTERY_SCAN_MSEC;
    created = 0;

    GUI_CreateLabelBox(&gui_objs.u.mainpage.name, 0, 0, LCD_WIDTH, Display.metrics.line_height,
                       &MODELNAME_FONT, nullptr, nullptr, Model.name);
    u16 x, y, w, h;
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        const struct elem* e = &Model.pagecfg2.elem[i];
        // Fails on the first unused slot or unknown type and leaves the coordinates unset.
        // Stopping there is enough because used slots are stored without gaps.
        if (!GetWidgetLoc(e, &x, &y, &w, &h))
            break;
        create_element(i, e, x, y, w, h);
    }
    // Without this first reading the stored voltage would stay 0 and the label would show dashes
    // until the first scan.
    mp->battery = (s16)PWR_ReadVoltage();
}

void PAGE_MainEvent()
{
    // While a modal is open nothing is read or redrawn.
    if (PAGE_GetModal())
        return;
    volatile s32* raw = MIXER_GetInputs();
    for (int i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        const struct elem* e = &Model.pagecfg2.elem[i];
        if (!ELEM_USED(e) || ELEM_TYPE(e) >= ELEM_LAST)
            break;
        // Skipped elements must not reach update_element: a bar with source 0 would ask for
        // channel -1 there.
        if (created & (1u << i))
            update_element(i, e, raw);
    }
}

void PAGE_MainExit() {}

// The order sets the priority: presses of ENTER, RIGHT and LEFT come first, then quick pages, and
// trims only get what PAGE_QuickPage did not take. Other events of those three keys, such as a
// release, also go down to the last two. The result is 1 in every case.
static unsigned main_buttons(u32 buttons, unsigned flags, void* data)
{
    if ((flags & BUTTON_PRESS) && (buttons & CHAN_ButtonMask(BUT_ENTER))) {
        PAGE_PushByID(PAGEID_MENU, 0);
    } else if ((flags & BUTTON_PRESS) && (buttons & CHAN_ButtonMask(BUT_RIGHT))) {
        for (int i = 0; i < NUM_TIMERS; i++)
            TIMER_StartStop(i);
    } else if ((flags & BUTTON_PRESS) && (buttons & CHAN_ButtonMask(BUT_LEFT))) {
        for (int i = 0; i < NUM_TIMERS; i++)
            TIMER_Reset(i);
    } else if (!PAGE_QuickPage(buttons, flags, data)) {
        // Navigation buttons the model uses as trims act as trims here.
        MIXER_UpdateTrim(buttons, flags, data);
    }
    return 1;
}

// Returns early, before the created bit is set, when the source is outside the range its type can
// show. Readings are stored before the object is created, since its callbacks draw from them.
static void create_element(int i, const struct elem* e, u16 x, u16 y, u16 w, u16 h)
{
    struct mainpage_obj* obj = &gui_objs.u.mainpage;
    unsigned type = ELEM_TYPE(e);
    int src = e->src;
    const void* idx = (const void*)(intptr_t)i;
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        if (!box_is_timer(src) && !box_is_telem(src) && !box_is_chan(src))
            return;
        mp->elem[i] = box_value(src);
        // Only a timer below zero starts in the negative style; a negative channel value does not.
        GUI_CreateLabelBox(&obj->elem[i].box, x, y, w, h,
                           box_style(type, box_is_timer(src) && mp->elem[i] < 0), box_text_cb, nullptr, idx);
        break;
    case ELEM_TOGGLE: {
        if (!MIXER_SRC(src) || MIXER_SRC(src) > NUM_SOURCES)
            return;
        // The first icon only serves to create the image object; show_toggle then puts in the icon
        // for the current state or hides it.
        struct ImageMap map = TGLICO_GetImage(e->extra[0]);
        GUI_CreateImageOffset(&obj->elem[i].img, x, y, w, h, map.x_off, map.y_off, map.file, nullptr, nullptr);
        // Shown right away as the periodic update would show it.
        show_toggle(&obj->elem[i].img, toggle_icon(e, MIXER_GetInputs()));
        break;
    }
    case ELEM_BAR:
        // Bar and trim sources count from 1, with 0 for none, hence the src - 1 in the calls.
        if (src < 1 || src > NUM_CHANNELS)
            return;
        mp->elem[i] = MIXER_GetChannel(src - 1, APPLY_SAFETY);
        GUI_CreateBarGraph(&obj->elem[i].bar, x, y, w, h, BAR_MIN, BAR_MAX, BAR_VERTICAL, bar_cb, (void*)idx);
        break;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        if (src < 1 || src > NUM_TRIMS)
            return;
        mp->elem[i] = *MIXER_GetTrim(src - 1);
        GUI_CreateBarGraph(&obj->elem[i].bar, x, y, w, h, BAR_MIN, BAR_MAX,
                           type == ELEM_VTRIM ? TRIM_VERTICAL : TRIM_INVHORIZONTAL, trim_cb, (void*)idx);
        break;
    case ELEM_MODELICO:
        GUI_CreateImageOffset(&obj->elem[i].img, x, y, w, h, 0, 0, CONFIG_GetCurrentIcon(), nullptr, nullptr);
        break;
    case ELEM_BATTERY:
        GUI_CreateLabelBox(&obj->elem[i].box, x, y, w, h, &BATTERY_FONT, battery_text_cb, nullptr, nullptr);
        break;
    case ELEM_TXPOWER:
        // A power value outside the table falls back to the 150 mW text, so the array is not read
        // past its end.
        GUI_CreateLabelBox(&obj->elem[i].box, x, y, w, h, &TINY_FONT, nullptr, nullptr,
                           RADIO_TX_POWER_VAL[Model.tx_power < TXPOWER_LAST ? Model.tx_power : TXPOWER_150mW]);
        break;
    default:
        return;
    }
    // Reached only when an object was made. The mask has 32 bits, so slot numbers must stay below
    // 32.
    created |= 1u << i;
}

static void update_element(int i, const struct elem* e, volatile s32* raw)
{
    struct mainpage_obj* obj = &gui_objs.u.mainpage;
    unsigned type = ELEM_TYPE(e);
    int src = e->src;
    s32 v;
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        v = box_value(src);
        if (box_is_timer(src)) {
            // The sign is compared on its own because whole seconds miss the crossing: 300 ms and
            // -200 ms both divide to 0, yet the style has to change.
            if ((v < 0) != (mp->elem[i] < 0)) {
                GUI_SetLabelDesc(&obj->elem[i].box, (LabelDesc*)box_style(type, v < 0));
                mp->elem[i] = v;
                GUI_Redraw(&obj->elem[i].box);
            } else if (v / 1000 != mp->elem[i] / 1000) {
                mp->elem[i] = v;
                GUI_Redraw(&obj->elem[i].box);
            }
        } else if (box_is_telem(src)) {
            if (TELEMETRY_HasAlarm(src - BOX_SRC_FIRST_TELEM + 1) || !TELEMETRY_IsUpdated(0xff)) {
                GUI_SetLabelDesc(&obj->elem[i].box, (LabelDesc*)box_style(type, 1));
            } else if (v != mp->elem[i]) {
                GUI_SetLabelDesc(&obj->elem[i].box, (LabelDesc*)box_style(type, 0));
                mp->elem[i] = v;
                GUI_Redraw(&obj->elem[i].box);
            }
        } else if (v != mp->elem[i]) {
            mp->elem[i] = v;
            GUI_Redraw(&obj->elem[i].box);
        }
        break;
    case ELEM_TOGGLE:
        show_toggle(&obj->elem[i].img, toggle_icon(e, raw));
        break;
    case ELEM_BAR:
        v = MIXER_GetChannel(src - 1, APPLY_SAFETY);
        if (v != mp->elem[i]) {
            mp->elem[i] = v;
            GUI_Redraw(&obj->elem[i].bar);
        }
        break;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        v = *MIXER_GetTrim(src - 1);
        if (v != mp->elem[i]) {
            mp->elem[i] = v;
            GUI_Redraw(&obj->elem[i].bar);
        }
        break;
    case ELEM_BATTERY:
        update_battery(&obj->elem[i].box);
        break;
    // The model icon and transmit power are not refreshed; they stay as they were when the page
    // was opened.
    default:
        break;
    }
}

static void update_battery(guiLabel_t* label)
{
    u32 now = CLOCK_getms();
    // The signed difference keeps the test right when the millisecond counter wraps: with
    // next_scan at 0x100 and now at 0xFFFFFF00 it is -512, still too early.
    if ((s32)(now - next_scan) < 0)
        return;
    next_scan = now + BATTERY_SCAN_MSEC;
    unsigned mv = PWR_ReadVoltage();
    if (mv < Transmitter.batt_alarm) {
        GUI_SetLabelDesc(label, &BATTALARM_FONT);
        GUI_Redraw(label);
    }
    // Compared in steps of 10 mV: one step up is jitter and not shown, any
    // drop is.
    int now10 = (int)mv / 10;
    int old10 = mp->battery / 10;
    // With 4150 mV stored, 4165 is ignored, while 4170 and 4149 are shown. An ignored step leaves
    // the stored value alone, so a slow rise appears once it is two steps away.
    if (now10 != old10 && now10 != old10 + 1) {
        mp->battery = (s16)mv;
        GUI_Redraw(label);
    }
}

static int box_is_timer(int src)
{
    return src >= BOX_SRC_FIRST_TIMER && src < BOX_SRC_FIRST_TELEM;
}

static int box_is_telem(int src)
{
    return src >= BOX_SRC_FIRST_TELEM && src < BOX_SRC_FIRST_CHAN;
}

// Covers the channels up to BOX_SRC_LAST_CHAN and the further sources up to BOX_SRC_LAST, which
// box_value and box_text_cb treat differently.
static int box_is_chan(int src)
{
    return src >= BOX_SRC_FIRST_CHAN && src <= BOX_SRC_LAST;
}

// The value a box stores to detect changes: timer ms, telemetry value, or the
// channel in whole per cent.
static s32 box_value(int src)
{
    if (box_is_timer(src))
        return TIMER_GetValue(src - BOX_SRC_FIRST_TIMER);
    // Timers are numbered from 0 but telemetry values from 1, hence the + 1.
    if (box_is_telem(src))
        return TELEMETRY_GetValue(src - BOX_SRC_FIRST_TELEM + 1);
    // The division drops the fraction towards zero, so 4567 becomes 45 and -99 becomes 0; changes
    // below one per cent cause no redraw.
    if (src <= BOX_SRC_LAST_CHAN)
        return (s16)MIXER_GetChannel(src - BOX_SRC_FIRST_CHAN, APPLY_SAFETY | APPLY_SCALAR) / 100;
    return MIXER_GetInputs()[src - BOX_SRC_FIRST_CHAN + SRC_FIRST_OUTPUT] / 100;
}

// The negative style also marks telemetry boxes that have an alarm or no fresh data.
static const LabelDesc* box_style(unsigned type, int negative)
{
    if (type == ELEM_BIGBOX)
        return negative ? &BIGBOXNEG_FONT : &BIGBOX_FONT;
    return negative ? &SMALLBOXNEG_FONT : &SMALLBOX_FONT;
}

// The icon a switch-state element shows for the current input values; 0 for
// none.
static int toggle_icon(const struct elem* e, volatile s32* raw)
{
    unsigned s = MIXER_SRC(e->src);
    if (s == 0 || s > NUM_SOURCES)
        return 0;
    // A source that is not a switch has two states: the second icon above zero, the first at zero
    // or below.
    if (s < INP_FIRST_SWITCH || s >= INP_LAST)
        return e->extra[raw[s] > 0 ? 1 : 0];
    // Switch positions are read as consecutive inputs from s on. If raw[s + 2] is the active one,
    // extra[2] is shown. A position with no icon is passed over, and when nothing matches the
    // result is 0, which hides the image. The second bound keeps the index within the inputs.
    for (unsigned k = 0; k < NUM_TOGGLE_ICONS && s + k <= NUM_SOURCES; k++) {
        if (e->extra[k] && raw[s + k] > 0)
            return e->extra[k];
    }
    return 0;
}

static void show_toggle(guiImage_t* img, int icon)
{
    if (!icon) {
        GUI_SetHidden((guiObject_t*)img, 1);
        return;
    }
    struct ImageMap map = TGLICO_GetImage(icon);
    // The picture is changed before the image is unhidden, so the previous icon does not come back
    // into view.
    GUI_ChangeImage(img, map.file, map.x_off, map.y_off);
    GUI_SetHidden((guiObject_t*)img, 0);
}

static const char* box_text_cb(guiObject_t* obj, const void* data)
{
    int i = (int)(intptr_t)data;
    int src = Model.pagecfg2.elem[i].src;
    if (box_is_timer(src))
        return TIMER_SetString(tempstring, mp->elem[i]);
    // Unlike timers, the telemetry text is fetched at draw time; the stored value only serves to
    // detect changes.
    if (box_is_telem(src))
        return TELEMETRY_GetValueStr(tempstring, src - BOX_SRC_FIRST_TELEM + 1);
    if (src > BOX_SRC_LAST_CHAN) {
        tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "%d", (int)mp->elem[i]);
        return tempstring;
    }
    unsigned ch = src - BOX_SRC_FIRST_CHAN;
    // Read again because the stored value is cut to whole per cent, while the channel's own scale
    // may need more digits.
    s32 value = (s16)MIXER_GetChannel(ch, APPLY_SAFETY | APPLY_SCALAR);
    // A scale of 0 means the value is printed undivided. With scale 100, a value of 4567 prints as
    // 45.
    int scale = MIXER_GetChannelDisplayScale(ch);
    // A channel's display format is the user's and may carry the flags of
    // the C printer (left alignment, sign), which the firmware's lacks.
    snprintf(tempstring, TEMPSTRINGLENGTH, safe_format(MIXER_GetChannelDisplayFormat(ch)),
             (int)(scale ? value / scale : value));
    return tempstring;
}

static const char* battery_text_cb(guiObject_t* obj, const void* data)
{
    // Above the limit, 4150 mV gives 4 and 150 / 10 = 15, shown as " 4.15V".
    if (mp->battery <= BATTERY_EMPTY_MV)
        tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "-.--V");
    else
        tfp_snprintf(tempstring, TEMPSTRINGLENGTH, "%2d.%02dV", mp->battery / 1000, (mp->battery % 1000) / 10);
    return tempstring;
}

static s32 bar_cb(void* data)
{
    return mp->elem[(intptr_t)data];
}

static s32 trim_cb(void* data)
{
    return mp->elem[(intptr_t)data] * TRIM_SCALE;
}

// A channel's display format comes from the model file; only a format with a
// single integer conversion (flags and width allowed) and "%%" is used, any
// other falls back to the default, so a file cannot make the printer read
// arguments that are not there.
static const char* safe_format(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p; p++) {
        if (*p != '%')
            continue;
        // Steps onto the character after the percent sign; for "%%" the loop's own step then moves
        // past the second sign.
        p++;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#')
            p++;
        while (*p >= '0' && *p <= '9')
            p++;
        // Precision and length letters fail here, as does a percent sign at the very end, where *p
        // is the terminator and the return stops the loop from running past it. "%+5d%%" passes;
        // "%.1d", "%s" and "%d %d" do not.
        if ((*p != 'd' && *p != 'i') || ++conversions > 1)
            return DEFAULT_DISPLAY_FORMAT;
    }
    // Text with no conversion, including an empty format, would never show the value, so it gets
    // the default too.
    return conversions == 1 ? format : DEFAULT_DISPLAY_FORMAT;
}
