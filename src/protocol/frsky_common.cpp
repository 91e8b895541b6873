// FrSky transmitter ID and telemetry decoders: turn S.Port and hub byte
// streams into sensor values in the telemetry store. Reached from the protocol
// timer; every index into the store and the frame buffers is bounded, so any
// byte stream is safe.
#include "protocol/frsky_common.h"

#include <cstring>

#include "hal.h"
#include "misc.h"
#include "model.h"
#include "protocol/spi/cc2500.h"
#include "telemetry.h"

static const u32 TX_ID_SEED = 0x7649ECA9;
static const int SERIAL_LEN = 12;
static const int MAX_CELLS = 6;
static const u8 HUB_MAX_ID = 59;
static const u8 SPORT_START = 0x7E;
static const u8 SPORT_ESCAPE = 0x7D;
static const u8 SPORT_XOR = 0x20;
static const u8 HUB_START = 0x5E;
static const u8 HUB_ESCAPE = 0x5D;
static const u8 HUB_XOR = 0x60;
static const u8 HUB_ID_LIMIT = 0x40;
static const u8 SPORT_PRIMARY_DATA = 0x10;
// Current (0.1 A) x ms per mAh.
static const u32 DAMS_PER_MAH = 36000;
// Knots to mm/s: x 5556 / 10800 for thousandths, / 1080 for hundredths.
static const s32 KNOT_MMS_NUM = 5556;

// Hub sensor ids.
enum {
    HUB_GPS_ALT_BP = 0x01,
    HUB_TEMP1 = 0x02,
    HUB_RPM = 0x03,
    HUB_FUEL = 0x04,
    HUB_TEMP2 = 0x05,
    HUB_CELL = 0x06,
    HUB_GPS_ALT_AP = 0x09,
    HUB_BARO_ALT_BP = 0x10,
    HUB_GPS_SPEED_BP = 0x11,
    HUB_GPS_LONG_BP = 0x12,
    HUB_GPS_LAT_BP = 0x13,
    HUB_GPS_DAY_MONTH = 0x15,
    HUB_GPS_YEAR = 0x16,
    HUB_GPS_HOUR_MIN = 0x17,
    HUB_GPS_SECOND = 0x18,
    HUB_GPS_SPEED_AP = 0x19,
    HUB_GPS_LONG_AP = 0x1A,
    HUB_GPS_LAT_AP = 0x1B,
    HUB_BARO_ALT_AP = 0x21,
    HUB_GPS_LONG_EW = 0x22,
    HUB_GPS_LAT_NS = 0x23,
    HUB_CURRENT = 0x28,
    HUB_VARIO = 0x30,
    HUB_VFAS = 0x39,
    HUB_VOLTS_BP = 0x3A,
    HUB_VOLTS_AP = 0x3B,
};

// S.Port application ids: ranges by their first id.
enum {
    SPORT_HUB_LIMIT = 0x0100,
    SPORT_ALT_FIRST = 0x0100,
    SPORT_VARIO_FIRST = 0x0110,
    SPORT_CURR_FIRST = 0x0200,
    SPORT_VFAS_FIRST = 0x0210,
    SPORT_CELLS_FIRST = 0x0300,
    SPORT_T1_FIRST = 0x0400,
    SPORT_T2_FIRST = 0x0410,
    SPORT_RPM_FIRST = 0x0500,
    SPORT_FUEL_FIRST = 0x0600,
    SPORT_GPS_LONG_LAT_FIRST = 0x0800,
    SPORT_GPS_ALT_FIRST = 0x0820,
    SPORT_GPS_SPEED_FIRST = 0x0830,
    SPORT_GPS_TIME_DATE_FIRST = 0x0850,
    SPORT_A1 = 0xF102,
    SPORT_A2 = 0xF103,
    SPORT_A3 = 0xF104,
};

static void set_value(int id, s32 value);
static void set_current(struct FrskyHub* hub, s32 current);
static void set_cell(int n, s32 value);
static void set_min_cell(int n);
static void set_gps_time(const struct FrskyHub* hub);
static s32 hub_coordinate(s16 ddmm, s16 mmmm);

// Mixes the chip's serial number and then the model's ID into a fixed seed, so a transmitter and
// model pair gets the same ID at each start. A change to the seed, the order or the number of
// bytes would give new IDs, and bound receivers would have to be bound again.
u32 FRSKY_GetTxId()
{
    u32 lfsr = TX_ID_SEED;
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    for (int i = 0; i < SERIAL_LEN; i++)
        rand32_r(&lfsr, serial[i]);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (u8)(Model.fixed_id >> (8 * i)));
    return rand32_r(&lfsr, 0);
}

// Registers shared by the protocols. The AGCCTRL2 entry in the table is a placeholder for the
// argument. Callers that need another address or FSCAL3 must write it after this call.
void FRSKY_WriteCommonRegs(u8 agcctrl2)
{
    static const u8 regs[][2] = {
        {CC2500_19_FOCCFG, 0x16},   {CC2500_1A_BSCFG, 0x6C},    {CC2500_1B_AGCCTRL2, 0x00},
        {CC2500_1C_AGCCTRL1, 0x40}, {CC2500_1D_AGCCTRL0, 0x91}, {CC2500_21_FREND1, 0x56},
        {CC2500_22_FREND0, 0x10},   {CC2500_23_FSCAL3, 0xA9},   {CC2500_24_FSCAL2, 0x0A},
        {CC2500_25_FSCAL1, 0x00},   {CC2500_26_FSCAL0, 0x11},   {CC2500_29_FSTEST, 0x59},
        {CC2500_2C_TEST2, 0x88},    {CC2500_2D_TEST1, 0x31},    {CC2500_2E_TEST0, 0x0B},
        {CC2500_03_FIFOTHR, 0x07},  {CC2500_09_ADDR, 0x00},
    };
    for (unsigned i = 0; i < NUM_ELEMS(regs); i++)
        CC2500_WriteReg(regs[i][0], regs[i][0] == CC2500_1B_AGCCTRL2 ? agcctrl2 : regs[i][1]);
}

// All zero means no ground level yet, no earlier current reading, no cells seen and no first half
// of a value pair waiting.
void FRSKY_ResetHub(struct FrskyHub* hub)
{
    memset(hub, 0, sizeof(*hub));
}

// Stores one hub value. Many quantities arrive in two halves: the GPS halves wait in fr_gps until
// the closing id comes, while barometric altitude and volts need their halves back to back and use
// last_id and last_value.
void FRSKY_ProcessHub(struct FrskyHub* hub, u8 id, u16 value)
{
    // Returns before last_id changes, so an id out of range does not separate a pair.
    if (id > HUB_MAX_ID)
        return;
    struct s_fr_gps* g = &hub->fr_gps;
    switch (id) {
    case HUB_GPS_ALT_BP:
        g->altitude_bp = (s16)value;
        break;
    case HUB_GPS_ALT_AP:
        // Metres and hundredths become millimetres: 123 and 45 give 123000 + 450 = 123450.
        Telemetry.gps.altitude = (s32)value * 10 + g->altitude_bp * 1000;
        TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case HUB_TEMP1:
    case HUB_TEMP2:
        set_value(id == HUB_TEMP1 ? TELEM_FRSKY_TEMP1 : TELEM_FRSKY_TEMP2, (s16)value);
        break;
    case HUB_RPM:
        set_value(TELEM_FRSKY_RPM, value);
        break;
    case HUB_FUEL:
        set_value(TELEM_FRSKY_FUEL, value);
        break;
    case HUB_CELL: {
        // The two bytes arrive swapped: the low byte holds the cell number and the top four bits
        // of the reading, the high byte the rest. 0x3418 is cell 1 with 0x834 = 2100, and 2100 / 5
        // = 420, which is 4.20 V.
        int cell = (value >> 4) & 0x0F;
        if (cell >= MAX_CELLS)
            break;
        set_cell(cell, (((value & 0x0F) << 8) | (value >> 8)) / 5);
        // The hub sends no cell count, so the highest cell seen so far sets how many enter the
        // minimum. It grows until the next FRSKY_ResetHub.
        if (cell > hub->last_cell)
            hub->last_cell = (u8)cell;
        set_min_cell(hub->last_cell + 1);
        break;
    }
    // Nothing to store here: the code after the switch keeps the value in last_value for the
    // second half.
    case HUB_BARO_ALT_BP:
        break;
    case HUB_BARO_ALT_AP: {
        if (hub->last_id != HUB_BARO_ALT_BP)
            break;
        if (value > 9)
            hub->varioHighPrecision = 1;
        s32 fraction = hub->varioHighPrecision ? value : value / 100;
        s32 metres = (s16)hub->last_value;
        // The fraction takes the sign of the metres, so -3 with a fraction of 50 is -350 and not
        // -250.
        s32 altitude = metres * 100 + (metres < 0 ? -fraction : fraction);
        // The first altitude becomes the zero point and later ones are reported relative to it.
        // The S.Port altitude shares this ground level.
        if (!hub->ground_set) {
            hub->ground_level = altitude;
            hub->ground_set = 1;
        }
        set_value(TELEM_FRSKY_ALTITUDE, altitude - hub->ground_level);
        break;
    }
    case HUB_GPS_SPEED_BP:
        g->velocity_bp = (s16)value;
        break;
    case HUB_GPS_SPEED_AP: {
        // Speeds are never negative: the whole knots are an unsigned word.
        u64 hundredths = (u64)value + (u64)(u16)g->velocity_bp * 100;
        // 10 knots and 50 hundredths are 1050, and 1050 * 5556 / 1080 = 5401 mm/s. The product can
        // exceed 32 bits, hence u64.
        Telemetry.gps.velocity = (u32)(hundredths * KNOT_MMS_NUM / 1080);
        TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        break;
    }
    case HUB_GPS_LONG_BP:
        g->longitude_bp = (s16)value;
        break;
    case HUB_GPS_LONG_AP:
        g->longitude_ap = (s16)value;
        break;
    // The hemisphere letter closes the position: degrees and fraction must have been stored before
    // it arrives.
    case HUB_GPS_LONG_EW: {
        s32 c = hub_coordinate(g->longitude_bp, g->longitude_ap);
        Telemetry.gps.longitude = value == 'W' ? -c : c;
        TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        break;
    }
    case HUB_GPS_LAT_BP:
        g->latitude_bp = (s16)value;
        break;
    case HUB_GPS_LAT_AP:
        g->latitude_ap = (s16)value;
        break;
    case HUB_GPS_LAT_NS: {
        s32 c = hub_coordinate(g->latitude_bp, g->latitude_ap);
        Telemetry.gps.latitude = value == 'S' ? -c : c;
        TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        break;
    }
    case HUB_GPS_DAY_MONTH:
        g->day_month = value;
        break;
    case HUB_GPS_YEAR:
        g->year = value;
        break;
    case HUB_GPS_HOUR_MIN:
        g->hour_min = value;
        break;
    case HUB_GPS_SECOND:
        g->second = value;
        // The second completes the time, combined with whatever date, hour and minute were stored
        // last.
        set_gps_time(hub);
        break;
    case HUB_CURRENT:
        set_current(hub, value);
        break;
    case HUB_VARIO:
        set_value(TELEM_FRSKY_VARIO, (s16)value);
        break;
    case HUB_VFAS:
        // Two encodings share this id: tenths of a volt below 2000, and hundredths offset by 2000
        // from there on. 126 and 3260 both give 1260.
        set_value(TELEM_FRSKY_VOLT3, value < 2000 ? value * 10 : value - 2000);
        break;
    case HUB_VOLTS_BP:
        break;
    case HUB_VOLTS_AP:
        if (hub->last_id == HUB_VOLTS_BP)
            set_value(TELEM_FRSKY_VOLTA, ((s32)hub->last_value * 21000 + (s32)value * 2100) / 110);
        break;
    default:
        break;
    }
    // Also runs for ids the switch does not handle, so any accepted id between two halves breaks
    // their pair.
    hub->last_id = id;
    hub->last_value = value;
}

// Decodes one unescaped frame: byte 1 is the frame type, bytes 2-3 the application id and bytes
// 4-7 the value, both low byte first. Ids below 0x0100 are hub ids in an S.Port frame and share
// the hub path.
void FRSKY_ProcessSport(struct FrskyHub* hub, const u8* frame, s32 ad2gain)
{
    if (frame[1] != SPORT_PRIMARY_DATA)
        return;
    u16 app_id = (u16)(frame[2] | (frame[3] << 8));
    u32 value = (u32)frame[4] | ((u32)frame[5] << 8) | ((u32)frame[6] << 16) | ((u32)frame[7] << 24);
    if (app_id < SPORT_HUB_LIMIT) {
        FRSKY_ProcessHub(hub, (u8)app_id, (u16)value);
        return;
    }
    switch (app_id) {
    case SPORT_A1:
        set_value(TELEM_FRSKY_VOLT3, frame[4] * 132 / 100);
        return;
    case SPORT_A2:
        set_value(TELEM_FRSKY_VOLT2, (s32)((s64)frame[4] * 132 * ad2gain / 10000));
        return;
    case SPORT_A3:
        set_value(TELEM_FRSKY_VOLTA, frame[4] * 132 / 100);
        return;
    default:
        break;
    }
    // Each sensor type owns 16 ids, so clearing the low four bits matches any of them: 0x0213 is
    // handled as 0x0210.
    switch (app_id & 0xFFF0) {
    case SPORT_ALT_FIRST:
        if (!hub->ground_set) {
            hub->ground_level = (s32)value;
            hub->ground_set = 1;
        }
        // Subtracts unsigned, so that extreme values wrap instead of overflowing a signed type.
        set_value(TELEM_FRSKY_ALTITUDE, (s32)(value - (u32)hub->ground_level));
        break;
    case SPORT_VARIO_FIRST:
        set_value(TELEM_FRSKY_VARIO, (s32)value);
        break;
    case SPORT_CURR_FIRST:
        set_current(hub, (s32)value);
        break;
    case SPORT_VFAS_FIRST:
        set_value(TELEM_FRSKY_VOLTA, (s32)value);
        break;
    case SPORT_CELLS_FIRST: {
        // One frame carries two neighbouring cells of 12 bits each, with the first cell's index
        // and the cell count in the low byte. 0x83483430 means cells 0 and 1 of 3, both 0x834 =
        // 2100, stored as 420.
        int cell = value & 0x0F;
        int cells = (value >> 4) & 0x0F;
        if (cell < MAX_CELLS)
            set_cell(cell, ((value >> 8) & 0x0FFF) / 5);
        // With an odd count the last frame has just one real cell, so the second slot is ignored:
        // cell 2 of 3 fails 3 < 3.
        if (cell + 1 < cells && cell + 1 < MAX_CELLS)
            set_cell(cell + 1, (value >> 20) / 5);
        set_min_cell(cells);
        break;
    }
    case SPORT_T1_FIRST:
        set_value(TELEM_FRSKY_TEMP1, (s32)value);
        break;
    case SPORT_T2_FIRST:
        set_value(TELEM_FRSKY_TEMP2, (s32)value);
        break;
    case SPORT_RPM_FIRST:
        set_value(TELEM_FRSKY_RPM, (s32)value);
        break;
    case SPORT_FUEL_FIRST:
        set_value(TELEM_FRSKY_FUEL, (s32)value);
        break;
    case SPORT_GPS_LONG_LAT_FIRST: {
        // The low 30 bits are an angle in 1/10000 minutes, bit 30 makes it negative and bit 31
        // selects longitude. 45 degrees 30.5 minutes is 27305000, which gives (30 + 2700) * 60000
        // + 5000 * 6 = 163830000 milli-arcseconds, the same unit hub_coordinate returns.
        u32 a = value & 0x3FFFFFFF;
        u32 degrees = a / 600000;
        u32 minutes = (a / 10000) % 60;
        s32 c = (s32)((minutes + degrees * 60) * 60000 + (a % 10000) * 6);
        if (value & 0x40000000)
            c = -c;
        if (value & 0x80000000) {
            Telemetry.gps.longitude = c;
            TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        } else {
            Telemetry.gps.latitude = c;
            TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        }
        break;
    }
    case SPORT_GPS_ALT_FIRST:
        Telemetry.gps.altitude = (s32)(value * 10);
        TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case SPORT_GPS_SPEED_FIRST:
        Telemetry.gps.velocity = (u32)((u64)value * KNOT_MMS_NUM / 10800);
        TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        break;
    case SPORT_GPS_TIME_DATE_FIRST: {
        struct s_fr_gps* g = &hub->fr_gps;
        // A nonzero low byte marks a date frame, zero a time frame. Both are stored in the hub's
        // byte order, day and hour low, so that set_gps_time serves both protocols. The date waits
        // here until a time frame publishes it.
        if (value & 0xFF) {
            g->year = frame[7];
            g->day_month = (u16)(frame[5] | (frame[6] << 8));
        } else {
            g->hour_min = (u16)(frame[7] | (frame[6] << 8));
            g->second = frame[5];
            set_gps_time(hub);
        }
        break;
    }
    default:
        break;
    }
}

// Collects and unescapes one byte at a time and returns the frame when it is full, otherwise
// nullptr. The result points into the stream's own buffer, so it must be used before the bytes of
// the next frame are fed in.
const u8* FRSKY_SportByte(struct SportStream* s, u8 byte)
{
    // A start byte restarts collection in any state, which drops a cut-off frame and brings the
    // decoder back in step.
    if (byte == SPORT_START) {
        s->state = STATE_DATA_START;
        s->count = 0;
        return nullptr;
    }
    switch (s->state) {
    case STATE_DATA_START:
    case STATE_DATA_IN_FRAME:
        if (byte == SPORT_ESCAPE) {
            s->state = STATE_DATA_XOR;
            return nullptr;
        }
        s->state = STATE_DATA_IN_FRAME;
        break;
    case STATE_DATA_XOR:
        // The pair 0x7D 0x5E stands for a data byte of 0x7E, which could not be sent plainly
        // without looking like a start.
        byte ^= SPORT_XOR;
        s->state = STATE_DATA_IN_FRAME;
        break;
    default:
        return nullptr;
    }
    if (s->count < SPORT_FRAME_LEN)
        s->frame[s->count++] = byte;
    if (s->count < SPORT_FRAME_LEN)
        return nullptr;
    // Bytes after a full frame are ignored until the next start byte.
    s->state = STATE_DATA_IDLE;
    s->count = 0;
    return s->frame;
}

// A hub frame is an id and two value bytes between 0x5E markers, and one marker both ends a frame
// and starts the next. A frame is therefore passed on when the following marker arrives, which
// confirms its length.
void FRSKY_HubByte(struct HubStream* s, struct FrskyHub* hub, u8 byte)
{
    // TS_XOR is a flag on top of the state and marks that the next byte is escaped; it is masked
    // off here to get the plain state.
    u8 state = s->ts_state & ~TS_XOR;
    if (byte == HUB_START) {
        if (state == TS_DATA_END)
            FRSKY_ProcessHub(hub, s->data_id, (u16)(s->lowByte | (s->highByte << 8)));
        s->ts_state = TS_DATA_ID;
        return;
    }
    // A further byte after the high byte means the frame is too long, so it is dropped and the
    // decoder waits for a marker.
    if (state == TS_DATA_END || state == TS_IDLE) {
        s->ts_state = TS_IDLE;
        return;
    }
    if (s->ts_state & TS_XOR) {
        // The pair 0x5D 0x3E gives 0x5E. The flag goes away by itself, as each branch of the
        // switch below assigns a new state without it.
        byte ^= HUB_XOR;
    } else if (byte == HUB_ESCAPE) {
        s->ts_state |= TS_XOR;
        return;
    }
    switch (state) {
    case TS_DATA_ID:
        // A byte of 0x40 or more cannot be an id, so the rest of that frame is skipped.
        if (byte < HUB_ID_LIMIT) {
            s->data_id = byte;
            s->ts_state = TS_DATA_LOW;
        } else {
            s->ts_state = TS_IDLE;
        }
        break;
    case TS_DATA_LOW:
        s->lowByte = byte;
        s->ts_state = TS_DATA_HIGH;
        break;
    default:
        s->highByte = byte;
        s->ts_state = TS_DATA_END;
        break;
    }
}

static void set_value(int id, s32 value)
{
    Telemetry.value[id] = value;
    TELEMETRY_SetUpdated(id);
}

// Current, and the charge drawn since the first current value.
static void set_current(struct FrskyHub* hub, s32 current)
{
    u32 now = CLOCK_getms();
    // A discharge_time of 0 means no earlier reading, so the first call just starts the clock.
    // Later calls count the new current for the whole time since the last one; the unsigned
    // difference survives a wrap of the millisecond clock. Zero or negative current adds no
    // charge.
    if (hub->discharge_time && current > 0)
        hub->discharge_dAms += (u32)current * (now - hub->discharge_time);
    // A clock reading of 0 is stored as 1 to keep it apart from the mark for no reading.
    hub->discharge_time = now ? now : 1;
    set_value(TELEM_FRSKY_CURRENT, current);
    // Example: 10 A is 100, and over 360 s that adds 100 * 360000 = 36000000, or 1000 mAh.
    set_value(TELEM_FRSKY_DISCHARGE, (s32)(hub->discharge_dAms / DAMS_PER_MAH));
}

// Replaces cell `n` and keeps the sum of all cells in step.
static void set_cell(int n, s32 value)
{
    int id = TELEM_FRSKY_CELL1 + n;
    // Adds just the change, so the old cell value must be read before set_value replaces it: going
    // from 410 to 420 raises the sum by 10. Callers keep n within 0 to 5.
    Telemetry.value[TELEM_FRSKY_ALL_CELL] += value - Telemetry.value[id];
    TELEMETRY_SetUpdated(TELEM_FRSKY_ALL_CELL);
    set_value(id, value);
}

static void set_min_cell(int n)
{
    // S.Port can report up to 15 cells but the store has six, and a count of 0 leaves the old
    // minimum in place.
    if (n > MAX_CELLS)
        n = MAX_CELLS;
    if (n <= 0)
        return;
    s32 min = Telemetry.value[TELEM_FRSKY_CELL1];
    for (int i = 1; i < n; i++)
        if (Telemetry.value[TELEM_FRSKY_CELL1 + i] < min)
            min = Telemetry.value[TELEM_FRSKY_CELL1 + i];
    set_value(TELEM_FRSKY_MIN_CELL, min);
}

// year-2000:6 month:4 day:5 hour:5 minute:6 second:6. The day and the hour are
// the low bytes of their pairs.
static void set_gps_time(const struct FrskyHub* hub)
{
    const struct s_fr_gps* g = &hub->fr_gps;
    // Accepts a full year as well as one counted from 2000, the form a single S.Port byte can
    // hold: 2024 and 24 both give 24.
    u32 year = g->year >= 2000 ? g->year - 2000u : g->year;
    u32 month = g->day_month >> 8, day = g->day_month & 0xFF;
    u32 hour = g->hour_min & 0xFF, minute = g->hour_min >> 8;
    Telemetry.gps.time = ((year & 0x3F) << 26) | ((month & 0x0F) << 22) | ((day & 0x1F) << 17) |
                         ((hour & 0x1F) << 12) | ((minute & 0x3F) << 6) | (g->second & 0x3F);
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
}

// ddmm and .mmmm in milli-arcseconds.
static s32 hub_coordinate(s16 ddmm, s16 mmmm)
{
    // Integer division splits the degrees from the minutes: 4530 and 5000 give (30 + 45 * 60) *
    // 60000 + 30000 = 163830000. A minute is 60000 milli-arcseconds, so 1/10000 of it is 6.
    return ((ddmm % 100) + (ddmm / 100) * 60) * 60000 + mmmm * 6;
}
