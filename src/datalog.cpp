// The data logger: finds the end of the log in datalog.bin at start-up, then
// appends a header whenever the selection changed and a data record per
// interval while the model's switch is on, never past the file's length.
// Owns the open file and the write position; main loop only.
#include "datalog.h"

#include <cstdio>
#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "telemetry.h"
#include "timer.h"

static const char FILE_NAME[] = "datalog.bin";
// Loggable source idx is mixer source idx - 61 from the inputs on.
static const int DLOG_SOURCE_OFFSET = DLOG_INPUTS - 1;
static const char* const RATE_NAMES[] = {_tr_noop("1 sec"), _tr_noop("5 sec"), _tr_noop("10 sec"), _tr_noop("30 sec"), _tr_noop("60 sec")};
static const u32 SAMPLE_RATE_MS[] = {1000, 5000, 10000, 30000, 60000};
static_assert(NUM_ELEMS(RATE_NAMES) == DLOG_RATE_LAST, "one name per rate");
static_assert(NUM_ELEMS(SAMPLE_RATE_MS) == DLOG_RATE_LAST, "one interval per rate");
static_assert(DLOG_LAST == DLOG_NUM_SOURCES, "the model's bit map holds every source");
static_assert(DLOG_HEADER_SIZE == 3 + DLOG_SOURCE_BYTES, "a header is 3 bytes and the bit map");
static const char* const GPS_NAMES[] = {_tr_noop("GPS Coords"), _tr_noop("GPS Alt."), _tr_noop("GPS Speed"), _tr_noop("GPS Time")};
static_assert(NUM_ELEMS(GPS_NAMES) == DLOG_LAST - DLOG_GPSLOC, "one name per GPS value");
// A changed selection is logged after this pause.
static const u32 STATE_CHANGE_DELAY_MS = 4000;
static const s32 PERCENT = 100;
// The largest data record: the marker and every source.
#define MAX_RECORD (1 + 208)

static FILE* fh;
static s32 dlog_pos;
static s32 dlog_size;
static u32 next_update;
static u8 need_header_update;
static u16 data_size;
// The selection the last header written describes: a model loaded with
// another selection gets a header of its own before its first data record.
static u8 header_source[DLOG_SOURCE_BYTES];
static u8 header_rate;

static int field_size(int idx);
static int selected(const u8* src, int idx);
static int find_fpos();
static void write_bytes(const u8* buf, int len);
static void write_header();
static void write_data();
static int put_value(u8* p, s32 value, int size);

void DATALOG_Init()
{
    next_update = 0;
    need_header_update = 1;
    if (fh)
        fclose(fh);
    fh = FS_Open(FILE_NAME, "r+");
    if (!fh)
        return;
    setvbuf(fh, nullptr, _IONBF, 0);
    fseek(fh, 0, SEEK_END);
    dlog_size = (s32)ftell(fh);
    if (!find_fpos()) {
        // The log cannot be continued: nothing is written until a reset.
        dlog_pos = dlog_size;
    }
    fseek(fh, dlog_pos, SEEK_SET);
    data_size = (u16)DATALOG_GetSize(Model.datalog.source);
    tfp_printf("num data: %d data size: %d\n", DLOG_LAST, DATALOG_GetSize(nullptr));
    next_update = CLOCK_getms();
}

void DATALOG_Update()
{
    if (!fh || !Model.datalog.enable || !MIXER_SourceAsBoolean(Model.datalog.enable))
        return;
    int header = need_header_update || Model.datalog.rate != header_rate ||
                 memcmp(Model.datalog.source, header_source, DLOG_SOURCE_BYTES) != 0;
    data_size = (u16)DATALOG_GetSize(Model.datalog.source);
    // Only whole records are written, within the file's length.
    int needed = (header ? DLOG_HEADER_SIZE : 0) + 1 + data_size;
    if (dlog_size - dlog_pos < needed)
        return;
    if ((s32)(CLOCK_getms() - next_update) < 0)
        return;
    if (header) {
        write_header();
        need_header_update = 0;
    }
    u8 rate = Model.datalog.rate < DLOG_RATE_LAST ? Model.datalog.rate : (u8)DLOG_RATE_1SEC;
    next_update = CLOCK_getms() + SAMPLE_RATE_MS[rate];
    write_data();
}

void DATALOG_UpdateState()
{
    next_update = CLOCK_getms() + STATE_CHANGE_DELAY_MS;
    data_size = (u16)DATALOG_GetSize(Model.datalog.source);
    need_header_update = 1;
}

void DATALOG_Reset()
{
    if (!fh)
        return;
    fempty(fh);
    fseek(fh, 0, SEEK_END);
    dlog_size = (s32)ftell(fh);
    fseek(fh, 0, SEEK_SET);
    dlog_pos = 0;
    DATALOG_UpdateState();
}

int DATALOG_Remaining()
{
    return fh ? dlog_size - dlog_pos : 0;
}

void DATALOG_ApplyMask(int idx, int set)
{
    if ((unsigned)idx >= DLOG_LAST)
        return;
    u8 bit = (u8)(1 << (idx % 8));
    if (set)
        Model.datalog.source[idx / 8] |= bit;
    else
        Model.datalog.source[idx / 8] &= (u8)~bit;
}

int DATALOG_GetSize(const u8* src)
{
    int size = 0;
    for (int i = 0; i < DLOG_LAST; i++)
        if (!src || selected(src, i))
            size += field_size(i);
    return size;
}

const char* DATALOG_Source(char* str, int idx)
{
    if (idx < DLOG_TELEMETRY)
        return TIMER_Name(str, (u8)(idx - DLOG_TIMERS));
    if (idx < DLOG_INPUTS)
        return TELEMETRY_Name(str, idx - DLOG_TELEMETRY + 1);
    if (idx < DLOG_GPSLOC)
        return INPUT_SourceName(str, (unsigned)(idx - DLOG_SOURCE_OFFSET));
    if (idx < DLOG_LAST) {
        strlcpy(str, _tr(GPS_NAMES[idx - DLOG_GPSLOC]), SOURCE_NAME_LEN);
        return str;
    }
    str[0] = 0;
    return str;
}

const char* DATALOG_RateString(int idx)
{
    return (unsigned)idx < DLOG_RATE_LAST ? _tr(RATE_NAMES[idx]) : "";
}

static int field_size(int idx)
{
    if (idx < DLOG_INPUTS)
        return 2;
    if (idx < DLOG_GPSLOC)
        return 1;
    return idx == DLOG_GPSLOC ? 8 : 4;
}

static int selected(const u8* src, int idx)
{
    return (src[idx / 8] >> (idx % 8)) & 1;
}

// Walks the records from the start: a 0 ends the log, 0xFF is a data record
// of the size the last header gives, 3 a header. Sets dlog_pos to the end of
// the log; 0, with one console line, when the file is not a log that can be
// continued.
static int find_fpos()
{
    s32 pos = 0;
    int record = 1;
    u8 buf[DLOG_HEADER_SIZE];
    while (pos < dlog_size) {
        fseek(fh, pos, SEEK_SET);
        int got = (int)fread(buf, 1, sizeof(buf), fh);
        if (got <= 0)
            break;
        const char* fault = nullptr;
        if (buf[0] == 0) {
            dlog_pos = pos;
            return 1;
        }
        int size = record;
        if (buf[0] == DLOG_HEADER_TYPE) {
            size = DLOG_HEADER_SIZE;
            if (got < DLOG_HEADER_SIZE)
                fault = "a cut-short record";
            else if (buf[1] != DLOG_HEADER_MARK)
                fault = "a header without its mark";
            else if (buf[DLOG_HEADER_SIZE - 1] >> (DLOG_LAST % 8))
                fault = "a header naming unknown sources";
            else
                record = 1 + DATALOG_GetSize(buf + 3);
        } else if (buf[0] != DLOG_DATA_TYPE) {
            fault = "an unknown record";
        }
        if (!fault && pos + size > dlog_size)
            fault = "a cut-short record";
        if (fault) {
            tfp_printf("Datalog: %s holds %s at byte %d; logging is off until a reset\n", FILE_NAME, fault, pos);
            return 0;
        }
        pos += size;
    }
    dlog_pos = pos;
    return 1;
}

// Write errors are ignored: the position moves on as if the bytes were there.
static void write_bytes(const u8* buf, int len)
{
    fseek(fh, dlog_pos, SEEK_SET);
    fwrite(buf, 1, len, fh);
    dlog_pos += len;
}

static void write_header()
{
    u8 buf[DLOG_HEADER_SIZE];
    buf[0] = DLOG_HEADER_TYPE;
    buf[1] = DLOG_HEADER_MARK;
    buf[2] = Model.datalog.rate;
    memcpy(buf + 3, Model.datalog.source, DLOG_SOURCE_BYTES);
    // Sources beyond the last do not exist; the header never names them.
    buf[DLOG_HEADER_SIZE - 1] &= (u8)((1 << (DLOG_LAST % 8)) - 1);
    write_bytes(buf, DLOG_HEADER_SIZE);
    memcpy(header_source, Model.datalog.source, DLOG_SOURCE_BYTES);
    header_rate = Model.datalog.rate;
}

static void write_data()
{
    u8 buf[MAX_RECORD];
    int n = 0;
    buf[n++] = DLOG_DATA_TYPE;
    const u8* src = Model.datalog.source;
    for (int i = 0; i < DLOG_LAST; i++) {
        if (!selected(src, i))
            continue;
        if (i < DLOG_TELEMETRY) {
            n += put_value(buf + n, TIMER_GetValue((u8)i) / 1000, 2);
        } else if (i < DLOG_INPUTS) {
            n += put_value(buf + n, TELEMETRY_GetValue(i - DLOG_TELEMETRY + 1), 2);
        } else if (i < DLOG_GPSLOC) {
            s32 v = MIXER_GetSourceVal((unsigned)(i - DLOG_SOURCE_OFFSET), APPLY_SAFETY | APPLY_SCALAR) / PERCENT;
            buf[n++] = (u8)(s8)(v < -128 ? -128 : v > 127 ? 127 : v);
        } else if (i == DLOG_GPSLOC) {
            n += put_value(buf + n, Telemetry.gps.latitude, 4);
            n += put_value(buf + n, Telemetry.gps.longitude, 4);
        } else if (i == DLOG_GPSALT) {
            n += put_value(buf + n, Telemetry.gps.altitude, 4);
        } else if (i == DLOG_GPSSPEED) {
            n += put_value(buf + n, (s32)Telemetry.gps.velocity, 4);
        } else {
            n += put_value(buf + n, (s32)Telemetry.gps.time, 4);
        }
    }
    write_bytes(buf, n);
}

// Little-endian, the low `size` bytes.
static int put_value(u8* p, s32 value, int size)
{
    u32 v = (u32)value;
    for (int i = 0; i < size; i++)
        p[i] = (u8)(v >> (8 * i));
    return size;
}
