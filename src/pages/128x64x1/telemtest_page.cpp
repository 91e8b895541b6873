// The "Telemetry monitor" page: the live telemetry values of the model's
// protocol in a table of its telemetry type (VAVI, DSM or FrSky), with a second
// page of GPS values for all three. A value not received lately is shown
// inverted, one in alarm blinks. RIGHT and LEFT change pages; ENTER and EXIT
// mute the alarm that sounds. Also takes the user back from another page when
// an alarm goes off. Holds the layout tables and the page's snapshot of the
// telemetry store.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "telemetry.h"

// Entry kinds (high nibble of row_type); the low nibble is the row.
#define TYPE_INDEX 0x10
#define TYPE_HEADER 0x20
#define TYPE_LABEL 0x30
#define TYPE_LABEL3 0x40
// The value kinds start at 0x80 and everything else lies below, which is what IS_VALUE tests; a
// new kind has to keep to its side. The digit in LABEL3, VALUE2 and VALUE4 is the line inside the
// list row where row_cb puts the entry.
#define TYPE_VALUE 0x80
#define TYPE_VALUE2 0x90
#define TYPE_VALUE4 0xA0
#define KIND(e) ((e)->row_type & 0xF0)
#define ROW(e) ((e)->row_type & 0x0F)
#define IS_VALUE(e) (KIND(e) >= TYPE_VALUE)

// Heading codes.
enum {
    HDR_TEMP = 1,
    HDR_VOLT,
    HDR_RPM,
    HDR_GPS,
    HDR_A,
    HDR_B,
    HDR_L,
    HDR_R,
    HDR_F,
    HDR_H,
    HDR_RXV,
    HDR_BAT,
    HDR_DSM,
    HDR_CELLS,
    HDR_MISC,
    HDR_ARROW = 255,
};

// One blink phase in this many ticks shows an alarm inverted.
#define BLINK_TICKS 4
#define MSG_X 20
#define MSG_Y 10

// The first two are tables the user can switch between; telemetry_off means that only the message
// from the state check is on screen.
enum TeleMetryMonitorType {
    telemetry_basic = 0,
    telemetry_gps,
    telemetry_off,
};

// One label of a table. What source means depends on the kind: the number to print for TYPE_INDEX,
// a heading code for TYPE_HEADER, a telemetry id for labels and values. A row_type of 0 ends a
// table; real entries cannot be 0, even in row 0, because each kind sets a bit in the high nibble.
struct telem_layout {
    u8 row_type;
    u8 x;
    u8 width;
    u8 source;
};

// A whole page: headings for the title row plus the entries of the scrolling list. num_items has
// to be the highest row number in the layout plus one; the last FrSky row is 7, so its count is 8.
struct telem_layout2 {
    const struct telem_layout* header;
    const struct telem_layout* layout;
    u8 num_items;
    u8 row_height;   // in lines
};

static const struct telem_layout vavi_header[] = {
    {TYPE_HEADER, 8, 35, HDR_TEMP},
    {TYPE_HEADER, 48, 35, HDR_VOLT},
    {TYPE_HEADER, 87, 35, HDR_RPM},
    {TYPE_HEADER, 117, 10, HDR_ARROW},
    {0, 0, 0, 0},
};
static const struct telem_layout vavi_layout[] = {
    {TYPE_INDEX | 0, 0, 8, 1},
    {TYPE_VALUE | 0, 8, 35, TELEM_VAVI_TEMP1},
    {TYPE_VALUE | 0, 48, 35, TELEM_VAVI_VOLT1},
    {TYPE_VALUE | 0, 87, 35, TELEM_VAVI_RPM1},
    {TYPE_INDEX | 1, 0, 8, 2},
    {TYPE_VALUE | 1, 8, 35, TELEM_VAVI_TEMP2},
    {TYPE_VALUE | 1, 48, 35, TELEM_VAVI_VOLT2},
    {TYPE_VALUE | 1, 87, 35, TELEM_VAVI_RPM2},
    {TYPE_INDEX | 2, 0, 8, 3},
    {TYPE_VALUE | 2, 8, 35, TELEM_VAVI_TEMP3},
    {TYPE_VALUE | 2, 48, 35, TELEM_VAVI_VOLT3},
    {TYPE_INDEX | 3, 0, 8, 4},
    {TYPE_VALUE | 3, 8, 35, TELEM_VAVI_TEMP4},
    {0, 0, 0, 0},
};

static const struct telem_layout gps_header[] = {
    {TYPE_HEADER, 90, 35, HDR_GPS},
    {TYPE_HEADER, 117, 10, HDR_ARROW},
    {0, 0, 0, 0},
};
// Each list row is four lines high and holds two label and value pairs, one below the other:
// latitude and longitude share row 0, altitude and speed row 1. Row 2 uses only its first two
// lines, for the time.
static const struct telem_layout gps_layout[] = {
    {TYPE_LABEL | 0, 0, 0, TELEM_GPS_LAT},
    {TYPE_VALUE2 | 0, 0, 121, TELEM_GPS_LAT},
    {TYPE_LABEL3 | 0, 0, 0, TELEM_GPS_LONG},
    {TYPE_VALUE4 | 0, 0, 121, TELEM_GPS_LONG},
    {TYPE_LABEL | 1, 0, 0, TELEM_GPS_ALT},
    {TYPE_VALUE2 | 1, 0, 121, TELEM_GPS_ALT},
    {TYPE_LABEL3 | 1, 0, 0, TELEM_GPS_SPEED},
    {TYPE_VALUE4 | 1, 0, 121, TELEM_GPS_SPEED},
    {TYPE_LABEL | 2, 0, 0, TELEM_GPS_TIME},
    {TYPE_VALUE2 | 2, 0, 121, TELEM_GPS_TIME},
    {0, 0, 0, 0},
};

// The last row's second heading is "RPM": its value is the receiver's RPM.
static const struct telem_layout dsm_header[] = {
    {TYPE_HEADER, 90, 35, HDR_DSM},
    {TYPE_HEADER, 117, 10, HDR_ARROW},
    {0, 0, 0, 0},
};
// The captions differ from row to row, so they are entries of the list itself and scroll with
// their values, unlike the VAVI and FrSky column headings.
static const struct telem_layout dsm_layout[] = {
    {TYPE_HEADER | 0, 0, 8, HDR_A},
    {TYPE_VALUE | 0, 7, 35, TELEM_DSM_FLOG_FADESA},
    {TYPE_HEADER | 0, 43, 8, HDR_B},
    {TYPE_VALUE | 0, 50, 35, TELEM_DSM_FLOG_FADESB},
    {TYPE_HEADER | 0, 86, 8, HDR_F},
    {TYPE_VALUE | 0, 93, 35, TELEM_DSM_FLOG_FRAMELOSS},
    {TYPE_HEADER | 1, 0, 8, HDR_L},
    {TYPE_VALUE | 1, 7, 35, TELEM_DSM_FLOG_FADESL},
    {TYPE_HEADER | 1, 43, 8, HDR_R},
    {TYPE_VALUE | 1, 50, 35, TELEM_DSM_FLOG_FADESR},
    {TYPE_HEADER | 1, 86, 8, HDR_H},
    {TYPE_VALUE | 1, 93, 35, TELEM_DSM_FLOG_HOLDS},
    {TYPE_HEADER | 2, 0, 25, HDR_TEMP},
    {TYPE_VALUE | 2, 25, 35, TELEM_DSM_FLOG_TEMP1},
    {TYPE_HEADER | 2, 61, 25, HDR_RXV},
    {TYPE_VALUE | 2, 86, 35, TELEM_DSM_FLOG_VOLT1},
    {TYPE_HEADER | 3, 0, 25, HDR_BAT},
    {TYPE_VALUE | 3, 25, 35, TELEM_DSM_FLOG_VOLT2},
    {TYPE_HEADER | 3, 61, 25, HDR_RPM},
    {TYPE_VALUE | 3, 86, 35, TELEM_DSM_FLOG_RPM1},
    {0, 0, 0, 0},
};

static const struct telem_layout frsky_header[] = {
    {TYPE_HEADER, 8, 35, HDR_MISC},
    {TYPE_HEADER, 48, 35, HDR_BAT},
    {TYPE_HEADER, 87, 35, HDR_CELLS},
    {TYPE_HEADER, 117, 10, HDR_ARROW},
    {0, 0, 0, 0},
};
static const struct telem_layout frsky_layout[] = {
    {TYPE_INDEX | 0, 0, 8, 1},
    {TYPE_VALUE | 0, 8, 35, TELEM_FRSKY_RSSI},
    {TYPE_VALUE | 0, 48, 35, TELEM_FRSKY_VOLT1},
    {TYPE_VALUE | 0, 86, 35, TELEM_FRSKY_CELL1},
    {TYPE_INDEX | 1, 0, 8, 2},
    {TYPE_VALUE | 1, 8, 35, TELEM_FRSKY_TEMP1},
    {TYPE_VALUE | 1, 48, 35, TELEM_FRSKY_VOLT2},
    {TYPE_VALUE | 1, 86, 35, TELEM_FRSKY_CELL2},
    {TYPE_INDEX | 2, 0, 8, 3},
    {TYPE_VALUE | 2, 8, 35, TELEM_FRSKY_TEMP2},
    {TYPE_VALUE | 2, 48, 35, TELEM_FRSKY_VOLT3},
    {TYPE_VALUE | 2, 86, 35, TELEM_FRSKY_CELL3},
    {TYPE_INDEX | 3, 0, 8, 4},
    {TYPE_VALUE | 3, 8, 35, TELEM_FRSKY_RPM},
    {TYPE_VALUE | 3, 48, 35, TELEM_FRSKY_MIN_CELL},
    {TYPE_VALUE | 3, 86, 35, TELEM_FRSKY_CELL4},
    {TYPE_INDEX | 4, 0, 8, 5},
    {TYPE_VALUE | 4, 8, 35, TELEM_FRSKY_FUEL},
    {TYPE_VALUE | 4, 48, 35, TELEM_FRSKY_ALL_CELL},
    {TYPE_VALUE | 4, 86, 35, TELEM_FRSKY_CELL5},
    {TYPE_INDEX | 5, 0, 8, 6},
    {TYPE_VALUE | 5, 8, 35, TELEM_FRSKY_ALTITUDE},
    {TYPE_VALUE | 5, 48, 35, TELEM_FRSKY_VOLTA},
    {TYPE_VALUE | 5, 86, 35, TELEM_FRSKY_CELL6},
    {TYPE_INDEX | 6, 0, 8, 7},
    {TYPE_VALUE | 6, 8, 35, TELEM_FRSKY_VARIO},
    {TYPE_VALUE | 6, 48, 35, TELEM_FRSKY_CURRENT},
    {TYPE_VALUE | 6, 86, 35, TELEM_FRSKY_DISCHARGE},
    {TYPE_INDEX | 7, 0, 8, 8},
    {TYPE_VALUE | 7, 8, 35, TELEM_FRSKY_LQI},
    {TYPE_VALUE | 7, 48, 35, TELEM_FRSKY_LRSSI},
    {0, 0, 0, 0},
};

static const struct telem_layout2 vavi_page = {vavi_header, vavi_layout, 4, 1};
static const struct telem_layout2 dsm_page = {dsm_header, dsm_layout, 4, 1};
static const struct telem_layout2 frsky_page = {frsky_header, frsky_layout, 8, 1};
static const struct telem_layout2 gps_page = {gps_header, gps_layout, 3, 4};

// Page memory is a union shared with other pages, so nothing in it outlasts a visit; show_page
// fills in the fonts and the snapshot each time.
static struct telemtest_page* const tp = &pagemem.u.telemtest_page;
// Kept between visits: a user who left from the GPS table comes back to it.
static enum TeleMetryMonitorType current_page = telemetry_basic;
// Set by show_page before the list is created, since row_cb reads its entries from here.
static const struct telem_layout2* shown;
static u8 tick;
static char msg[64];
// Texts of the labels of the rows shown, by object slot.
static char texts[NUM_TELEM_ROW_OBJS][40];
// Links a label on screen to its table entry: row_cb fills it, entry_cb and PAGE_TelemtestEvent
// look it up by slot.
static const struct telem_layout* slot_entry[NUM_TELEM_ROW_OBJS];
static u8 num_slots;

static const struct telem_layout2* layout_for(enum TeleMetryMonitorType page);
static void show_page();
static const char* header_text(u8 code);
static int row_cb(int absrow, int relrow, int y, void* data);
static const char* entry_cb(guiObject_t* obj, const void* data);
static unsigned telemtest_buttons(u32 buttons, unsigned flags, void* data);

void PAGE_TelemtestInit(int page)
{
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Registered before the state check, so the message screen gets the same button handling.
    PAGE_SetActionCB(telemtest_buttons);
    if (!PAGE_TelemStateCheck(msg, sizeof(msg))) {
        current_page = telemetry_off;
        GUI_CreateLabelBox(&gui_objs.u.telemtest.msg, MSG_X, MSG_Y, 0, 0, &DEFAULT_FONT, nullptr, nullptr, msg);
        return;
    }
    // Only the message state is replaced; a remembered basic or GPS table stays as it is.
    if (current_page == telemetry_off)
        current_page = telemetry_basic;
    show_page();
}

// Refreshes the value labels on screen. Each pass picks the font of every value from its alarm and
// update state, and asks for a redraw of a normal one only when it differs from the snapshot of
// the previous pass.
void PAGE_TelemtestEvent()
{
    // The message path of the init does not clear num_slots, so without this return the loop could
    // work on slots of a table that is gone.
    if (current_page == telemetry_off)
        return;
    tick = (u8)((tick + 1) % BLINK_TICKS);
    int blink_on = tick == 0;
    // One copy serves both the comparisons and the next snapshot. Saving the live store at the end
    // instead could take in a value that was never compared, and its redraw would be missed.
    struct Telemetry now = Telemetry;
    for (int slot = 0; slot < num_slots; slot++) {
        const struct telem_layout* e = slot_entry[slot];
        if (!IS_VALUE(e))
            continue;
        guiLabel_t* label = &gui_objs.u.telemtest.box[slot];
        // An alarm is inverted for one pass in four, while a value that is not up to date stays
        // inverted on every pass, alarm or not.
        if ((blink_on && TELEMETRY_HasAlarm(e->source)) || !TELEMETRY_IsUpdated(e->source)) {
            GUI_SetLabelDesc(label, &tp->font_neg);
        } else {
            GUI_SetLabelDesc(label, &tp->font);
            if (_TELEMETRY_GetValue(&now, e->source) != _TELEMETRY_GetValue(&tp->telem, e->source))
                GUI_Redraw(label);
        }
    }
    // Replaced only after the loop, because every comparison in it needs the previous values.
    tp->telem = now;
}

// Pops a single page per call, and none when the monitor or the alarm settings are already open.
void PAGE_ShowTelemetryAlarm()
{
    int page = PAGE_GetID();
    if (page != PAGEID_TELEMMON && page != PAGEID_TELEMCFG)
        PAGE_Pop();
}

static const struct telem_layout2* layout_for(enum TeleMetryMonitorType page)
{
    // Tested before the protocol, since all types share the GPS table.
    if (page == telemetry_gps)
        return &gps_page;
    switch (TELEMETRY_Type()) {
    case TELEM_VAVI:
        return &vavi_page;
    case TELEM_DSM:
        return &dsm_page;
    // Takes FrSky and any type not named above.
    default:
        return &frsky_page;
    }
}

// Builds the table for current_page from scratch; used on entry and after each change between the
// basic and GPS tables.
static void show_page()
{
    PAGE_RemoveAllObjects();
    shown = layout_for(current_page);
    // Drops the slots of the old table, whose labels have just been removed, until row_cb assigns
    // new ones.
    num_slots = 0;
    // The basic VAVI and FrSky tables head their columns in the title row.
    int headed = current_page == telemetry_basic && TELEMETRY_Type() != TELEM_DSM;
    // The DSM and GPS tables have just one short heading at the right, which leaves room for the
    // title.
    PAGE_ShowHeader(headed ? "" : _tr("Telemetry monitor"));
    // Copies of the tiny font, so that the style can be changed without touching the shared one.
    // They have to be ready before the list is created, because row_cb gives its labels pointers
    // to them.
    tp->font = TINY_FONT;
    tp->font.style = LABEL_SQUAREBOX;
    tp->font_neg = TINY_FONT;
    tp->font_neg.style = LABEL_INVERTED;
    u8 hh = Display.metrics.header_height;
    for (int i = 0; shown->header[i].row_type && i < NUM_TELEM_HEADER_OBJS; i++) {
        const struct telem_layout* e = &shown->header[i];
        GUI_CreateLabelBox(&gui_objs.u.telemtest.header[i], e->x, 0, e->width, hh,
                           e->source == HDR_ARROW ? &NARROW_FONT : &DEFAULT_FONT, nullptr, nullptr,
                           header_text(e->source));
    }
    // There is no callback for selectable objects, in keeping with row_cb returning 0: the list
    // can only be read. A GPS row is 4 line spaces high, the others 1.
    GUI_CreateScrollable(&gui_objs.u.telemtest.scrollable, 0, hh, LCD_WIDTH, LCD_HEIGHT - hh,
                         (u8)(shown->row_height * Display.metrics.line_space), shown->num_items, row_cb, nullptr,
                         nullptr, nullptr);
    // Starting point for PAGE_TelemtestEvent; without it the first pass would compare against
    // whatever the page memory held.
    tp->telem = Telemetry;
}

static const char* header_text(u8 code)
{
    switch (code) {
    case HDR_TEMP: return _tr("Temp");
    case HDR_VOLT: return _tr("Volt");
    case HDR_RPM: return _tr("RPM");
    case HDR_GPS: return _tr("GPS");
    case HDR_A: return "A";
    case HDR_B: return "B";
    case HDR_L: return "L";
    case HDR_R: return "R";
    case HDR_F: return "F";
    case HDR_H: return "H";
    case HDR_RXV: return "RxV";
    case HDR_BAT: return "Bat";
    case HDR_DSM: return "DSM";
    case HDR_CELLS: return "Cells";
    case HDR_MISC: return "Misc";
    // Points to the button that leads to the other table: RIGHT from the basic one, LEFT from GPS.
    case HDR_ARROW: return current_page == telemetry_gps ? "<-" : "->";
    default: return "";
    }
}

// The labels of one row, in table order; the slots of a rebuilt list start
// again at the first row shown.
static int row_cb(int absrow, int relrow, int y, void* data)
{
    (void)data;
    // Relies on the first visible row being built before the others; a list scrolled to row 2 then
    // starts again at slot 0 with the entries of row 2.
    if (relrow == 0)
        num_slots = 0;
    u8 lh = Display.metrics.line_height;
    for (const struct telem_layout* e = shown->layout; e->row_type; e++) {
        // The whole table is searched for each row, so entries need not be grouped by row. Once
        // the slots run out, further entries are left out.
        if (ROW(e) != absrow || num_slots >= NUM_TELEM_ROW_OBJS)
            continue;
        int slot = num_slots++;
        // Stored before the label is created, since entry_cb finds the entry through this slot.
        slot_entry[slot] = e;
        const struct LabelDesc* font = &DEFAULT_FONT;
        // Offset inside the list row, in line heights. In GPS row 0 the latitude label is at y,
        // its value at y + lh, the longitude label at y + 2 * lh and its value at y + 3 * lh.
        int dy = 0;
        switch (KIND(e)) {
        case TYPE_INDEX: font = &TINY_FONT; break;
        case TYPE_LABEL3: dy = 2 * lh; break;
        case TYPE_VALUE: font = &tp->font; break;
        case TYPE_VALUE2: font = &tp->font; dy = lh; break;
        case TYPE_VALUE4: font = &tp->font; dy = 3 * lh; break;
        default: break;
        }
        // The slot is passed rather than the entry, because entry_cb needs it for the text buffer
        // as well.
        GUI_CreateLabelBox(&gui_objs.u.telemtest.box[slot], e->x, (u16)(y + dy), e->width, lh, font, entry_cb,
                           nullptr, (const void*)(intptr_t)slot);
    }
    return 0;
}

// Makes the text of one label from its entry. Numbers, names and values are written to the slot's
// own buffer, so the labels on screen do not overwrite each other's texts.
static const char* entry_cb(guiObject_t* obj, const void* data)
{
    (void)obj;
    int slot = (int)(intptr_t)data;
    const struct telem_layout* e = slot_entry[slot];
    char* str = texts[slot];
    switch (KIND(e)) {
    case TYPE_INDEX:
        tfp_snprintf(str, sizeof(texts[slot]), "%d", e->source);
        return str;
    case TYPE_HEADER:
        return header_text(e->source);
    case TYPE_LABEL:
    case TYPE_LABEL3: {
        // The name goes to a separate buffer because it is an input to the formatting that writes
        // str.
        char name[24];
        TELEMETRY_ShortName(name, e->source);
        tfp_snprintf(str, sizeof(texts[slot]), "%s:", name);
        return str;
    }
    default:
        return TELEMETRY_GetValueStr(str, e->source);
    }
}

// Handles the page's own buttons first and passes the rest to the default action. LEFT and RIGHT
// are used up here while a table is shown, but go to the default action on the message screen.
static unsigned telemtest_buttons(u32 buttons, unsigned flags, void* data)
{
    if (current_page != telemetry_off && (buttons & (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT)))) {
        // The table changes on release only; the press and any other event of these buttons still
        // return 1 below, so the default action never sees half of a key stroke.
        if (flags & BUTTON_RELEASE) {
            // There is no wrapping round: RIGHT on the GPS table and LEFT on the basic one do
            // nothing.
            if ((buttons & CHAN_ButtonMask(BUT_RIGHT)) && current_page == telemetry_basic) {
                current_page = telemetry_gps;
                show_page();
            } else if ((buttons & CHAN_ButtonMask(BUT_LEFT)) && current_page == telemetry_gps) {
                current_page = telemetry_basic;
                show_page();
            }
        }
        return 1;
    }
    // Muting does not use up the button: ENTER and EXIT still reach the default action below, and
    // this also works on the message screen.
    if ((flags & BUTTON_PRESS) && (buttons & (CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT))))
        TELEMETRY_MuteAlarm();
    return default_button_action_cb(buttons, flags, data);
}
