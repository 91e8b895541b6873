// The virtual DSM2 / DSMX receiver: binds from the transmitter's bind packet
// on channel 13 (its ID, channel count and format), finds the hop channels
// (DSMX: from the ID; DSM2: by scanning for the two the transmitter chose),
// follows the packets that come in pairs on consecutive hop channels with
// alternating CRC seeds, turns each channel word into a pulse of 1100 ..
// 1900 us for -100 % .. +100 % (Spektrum's scale: 1500 us at the centre of the
// 10- or 11-bit range, +-100 % = +-341 or +-682 counts), keeps the positions
// of the first frame after a bind as its fail-safe positions, holds and then
// goes to fail-safe when packets stop, and answers after the second packet of
// each pair with flight-log (frame losses, holds, receiver voltage) and
// RPM / voltage / temperature packets.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cyrf6936_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define DSM_LEN 16
#define DSMX_HOPS 23
#define DSM2_HOPS 2
#define MAX_CH 12
#define PN_ROWS 5
#define PN_COLS 9
#define SLOTS 7

// Protocol time, in microseconds (virtual milliseconds).
// A pair's second packet follows its first this long after.
static const u32 PAIR_US = 4010;
// Frame period: one half up to seven channels, else two halves of 11 ms.
static const u32 FRAME_ONE_HALF_US = 22000, FRAME_TWO_HALVES_US = 11000;
static const u32 MISS_MARGIN_US = 700;
static const u32 FAILSAFE_US = 200000;
// DSM2 scanning: a channel is listened to for a frame before the next.
static const u32 SCAN_DWELL_US = 23000;
static const u8 SCAN_FIRST = 3, SCAN_LAST = 75;
static const u32 REPLY_DELAY_US = 500;
// The positions of the first packets after a bind (a frame's two pairs, or
// two frames of one pair) are the fail-safe positions: the transmitter sends its programmed
// ones there while the sticks have not moved.
static const u8 FAILSAFE_PACKETS = 4;
// The answer's transmit configuration: 64-chip codes, 8DR, full power.
static const u8 REPLY_TX_CFG = 0x2F;

static const u8 BIND_CHANNEL = 13;
static const u16 BIND_SUM_START = 0x170;
static const u8 FORMAT_DSMX_A = 0xA2, FORMAT_DSMX_B = 0xB2, FORMAT_DSM2_1 = 0x01, FORMAT_DSM2_2 = 0x02;
static const u16 NO_CHANNEL = 0xFFFF;
static const u8 TELEM_FLOG = 0x7F, TELEM_RPM = 0x7E;

// Pulses: 1500 us at the centre, +-400 us at +-100 %.
static const s32 CENTRE_US = 1500, SPAN_US = 400;

static const u32 HOP_MUL = 0x0019660D;
static const u32 HOP_ADD = 0x3C6EF35F;
static const u8 HOP_FIRST = 3, HOP_SPAN = 73;
static const u8 BAND_LAST[3] = {27, 51, 75};
static const u8 BAND_MAX[3] = {8, 7, 8};

static const u8 PN_CODES[PN_ROWS][PN_COLS][8] = {
    {
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
        {0x88, 0x17, 0x13, 0x3B, 0x2D, 0xBF, 0x06, 0xD6},
        {0xF1, 0x94, 0x30, 0x21, 0xA1, 0x1C, 0x88, 0xA9},
        {0xD0, 0xD2, 0x8E, 0xBC, 0x82, 0x2F, 0xE3, 0xB4},
        {0x8C, 0xFA, 0x47, 0x9B, 0x83, 0xA5, 0x66, 0xD0},
        {0x07, 0xBD, 0x9F, 0x26, 0xC8, 0x31, 0x0F, 0xB8},
        {0xEF, 0x03, 0x95, 0x89, 0xB4, 0x71, 0x61, 0x9D},
        {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1},
        {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86},
    },
    {
        {0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
        {0x3F, 0x2C, 0x4E, 0xAA, 0x71, 0x48, 0x7A, 0xC9},
        {0x17, 0xFF, 0x9E, 0x21, 0x36, 0x90, 0xC7, 0x82},
        {0xBC, 0x5D, 0x9A, 0x5B, 0xEE, 0x7F, 0x42, 0xEB},
        {0x24, 0xF5, 0xDD, 0xF8, 0x7A, 0x77, 0x74, 0xE7},
        {0x3D, 0x70, 0x7C, 0x94, 0xDC, 0x84, 0xAD, 0x95},
        {0x1E, 0x6A, 0xF0, 0x37, 0x52, 0x7B, 0x11, 0xD4},
        {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF},
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
    },
    {
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
        {0x8E, 0x4A, 0xD0, 0xA9, 0xA7, 0xFF, 0x20, 0xCA},
        {0x4C, 0x97, 0x9D, 0xBF, 0xB8, 0x3D, 0xB5, 0xBE},
        {0x0C, 0x5D, 0x24, 0x30, 0x9F, 0xCA, 0x6D, 0xBD},
        {0x50, 0x14, 0x33, 0xDE, 0xF1, 0x78, 0x95, 0xAD},
        {0x0C, 0x3C, 0xFA, 0xF9, 0xF0, 0xF2, 0x10, 0xC9},
        {0xF4, 0xDA, 0x06, 0xDB, 0xBF, 0x4E, 0x6F, 0xB3},
        {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0},
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
    },
    {
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
        {0x80, 0x69, 0x26, 0x80, 0x08, 0xF8, 0x49, 0xE7},
        {0x7D, 0x2D, 0x49, 0x54, 0xD0, 0x80, 0x40, 0xC1},
        {0xB6, 0xF2, 0xE6, 0x1B, 0x80, 0x5A, 0x36, 0xB4},
        {0x42, 0xAE, 0x9C, 0x1C, 0xDA, 0x67, 0x05, 0xF6},
        {0x9B, 0x75, 0xF7, 0xE0, 0x14, 0x8D, 0xB5, 0x80},
        {0xBF, 0x54, 0x98, 0xB9, 0xB7, 0x30, 0x5A, 0x88},
        {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88},
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
    },
    {
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
        {0xDC, 0x68, 0x08, 0x99, 0x97, 0xAE, 0xAF, 0x8C},
        {0xC3, 0x0E, 0x01, 0x16, 0x0E, 0x32, 0x06, 0xBA},
        {0xE0, 0x83, 0x01, 0xFA, 0xAB, 0x3E, 0x8F, 0xAC},
        {0x5C, 0xD5, 0x9C, 0xB8, 0x46, 0x9C, 0x7D, 0x84},
        {0xF1, 0xC6, 0xFE, 0x5C, 0x9D, 0xA5, 0x4F, 0xB7},
        {0x58, 0xB5, 0xB3, 0xDD, 0x0E, 0x28, 0xF1, 0xB0},
        {0x5F, 0x30, 0x3B, 0x56, 0x96, 0x45, 0xF4, 0xA1},
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
    },
};

static struct {
    struct RxState* st;
    int station;
    u8 id[4];
    u8 dsmx;
    u8 num_channels;
    u16 crc;
    u8 sop_col;
    u8 hops[DSMX_HOPS];
    u8 num_hops;
    u8 known;              // DSM2: bit h set once hop h is found
    u8 hop;                // the hop listened on
    u8 seed_flip;          // listening for the complement of crc
    u8 second;             // the packet expected is the second of its pair
    u8 sure;               // 0 until the pair position is known
    u32 due;               // clock at which the packet expected has ended
    u32 last_end;
    u8 scan_ch;
    u32 scan_until;
    u8 take_failsafe;      // packets still to give their positions to fail-safe
    u8 failsafe_on[MAX_CH];
    u16 failsafe_us[MAX_CH];
    u8 reply_pending;
    u32 reply_at;
    struct AirFrame reply_to; // where the answer goes
    u8 reply_kind;
} dsm;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"DSM receiver", AIR_RECEIVER, {}, heard};

static u8 pn_row(u8 ch) { return (u8)(dsm.dsmx ? (ch - 2) % PN_ROWS : ch % PN_ROWS); }

static u32 frame_us() { return dsm.num_channels > 7 ? FRAME_TWO_HALVES_US : FRAME_ONE_HALF_US; }

static void listen_on(u8 ch, int bind)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CYRF6936;
    l.freq_khz = AIR_CyrfFreq(ch);
    // Binding: no start of packet and no CRC, found by its data code.
    memcpy(l.addr, bind ? PN_CODES[0][PN_COLS - 1] : PN_CODES[pn_row(ch)][dsm.sop_col], 8);
    l.addr_len = 8;
    l.crc_seed = bind ? AIR_NO_CRC : dsm.seed_flip ? (u16)~dsm.crc : dsm.crc;
    AIR_Listen(dsm.station, &l);
}

static void dsmx_hops()
{
    u32 id32 = ~((u32)dsm.id[0] << 24 | (u32)dsm.id[1] << 16 | (u32)dsm.id[2] << 8 | dsm.id[3]);
    u32 x = id32;
    u8 in_band[3] = {0, 0, 0};
    int count = 0;
    while (count < DSMX_HOPS) {
        x = x * HOP_MUL + HOP_ADD;
        u8 n = (u8)((x >> 8) % HOP_SPAN + HOP_FIRST);
        if (!((n ^ id32) & 1))
            continue;
        int seen = 0;
        for (int i = 0; i < count && !seen; i++)
            seen = dsm.hops[i] == n;
        int band = n <= BAND_LAST[0] ? 0 : n <= BAND_LAST[1] ? 1 : 2;
        if (seen || in_band[band] >= BAND_MAX[band])
            continue;
        in_band[band]++;
        dsm.hops[count++] = n;
    }
    dsm.num_hops = DSMX_HOPS;
}

// Searching: DSMX waits on its first hop, DSM2 scans until it knows both.
static void search()
{
    dsm.sure = 0;
    dsm.due = 0;
    if (!dsm.dsmx && dsm.known != 3) {
        dsm.scan_until = EMU_NowMs() + SCAN_DWELL_US;
        listen_on(dsm.scan_ch, 0);
        return;
    }
    dsm.hop = 0;
    listen_on(dsm.hops[0], 0);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&dsm, 0, sizeof(dsm));
    dsm.st = st;
    dsm.station = AIR_Attach(&station);
    dsm.scan_ch = SCAN_FIRST;
    st->link = RX_UNBOUND;
    listen_on(BIND_CHANNEL, 1);
}

static void resume(struct RxState* st)
{
    dsm.st = st;
    dsm.station = AIR_Attach(&station);
    dsm.reply_pending = 0;
    if (!st->bound) {
        listen_on(BIND_CHANNEL, 1);
        return;
    }
    if (st->link == RX_LINKED || st->link == RX_HOLD)
        st->link = RX_HOLD;
    search();
}

// The derived link constants of an ID.
static void take_id(const u8* id, u8 dsmx)
{
    memcpy(dsm.id, id, 4);
    dsm.dsmx = dsmx;
    dsm.crc = (u16)~((id[0] << 8) + id[1]);
    dsm.sop_col = (id[0] + id[1] + id[2] + 2) & 7;
    dsm.known = 0;
    dsm.scan_ch = SCAN_FIRST;
    if (dsmx)
        dsmx_hops();
    else
        dsm.num_hops = DSM2_HOPS;
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    u8 b[4] = {(u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id};
    take_id(b, 1);
    dsm.num_channels = 7;
    st->bound = 1;
    st->bound_id = id;
    st->link = RX_SEARCHING;
    search();
}

static int bind_packet(struct RxState* st, const u8* p)
{
    u16 sum = BIND_SUM_START;
    for (int i = 0; i < 8; i++)
        sum += p[i];
    if (p[8] != (sum >> 8) || p[9] != (sum & 0xFF))
        return 0;
    for (int i = 8; i < 14; i++)
        sum += p[i];
    if (p[14] != (sum >> 8) || p[15] != (sum & 0xFF) || memcmp(p, p + 4, 4) != 0)
        return 0;
    u8 format = p[12];
    int dsmx = format == FORMAT_DSMX_A || format == FORMAT_DSMX_B;
    if ((!dsmx && format != FORMAT_DSM2_1 && format != FORMAT_DSM2_2) || p[11] < 1 || p[11] > MAX_CH)
        return 0;
    // Bytes 0-3 are the complemented ID (model 0).
    u8 id[4] = {(u8)~p[0], (u8)~p[1], (u8)~p[2], (u8)~p[3]};
    take_id(id, (u8)dsmx);
    dsm.num_channels = p[11];
    st->bound = 1;
    st->bound_id = (u32)id[0] << 24 | (u32)id[1] << 16 | (u32)id[2] << 8 | id[3];
    st->num_outputs = p[11];
    st->link = RX_SEARCHING;
    dsm.take_failsafe = FAILSAFE_PACKETS;
    for (int i = 0; i < MAX_CH; i++)
        dsm.failsafe_on[i] = 0;
    return 1;
}

static int data_packet(struct RxState* st, const u8* p)
{
    u8 b0 = dsm.dsmx ? dsm.id[2] : (u8)~dsm.id[2];
    u8 b1 = dsm.dsmx ? dsm.id[3] : (u8)~dsm.id[3];
    if (p[0] != b0 || p[1] != b1)
        return 0;
    int bits = dsm.dsmx ? 11 : 10;
    s32 full = 1 << bits;
    s32 half_span = full * 100 / 150 / 2;
    for (int slot = 0; slot < SLOTS; slot++) {
        u16 w = (u16)(p[2 + 2 * slot] << 8 | p[3 + 2 * slot]);
        if (w == NO_CHANNEL)
            continue;
        int ch = (w >> bits) & 0x0F;
        if (ch >= MAX_CH || ch >= dsm.num_channels)
            continue;
        s32 v = w & (full - 1);
        u16 us = (u16)(CENTRE_US + (v - full / 2) * SPAN_US / half_span);
        st->pulse_us[ch] = us;
        if (dsm.take_failsafe) {
            dsm.failsafe_on[ch] = 1;
            dsm.failsafe_us[ch] = us;
        }
    }
    return 1;
}

static int hop_index(u8 ch)
{
    for (int i = 0; i < dsm.num_hops; i++)
        if (dsm.hops[i] == ch && (dsm.dsmx || (dsm.known & (1 << i))))
            return i;
    return -1;
}

// Listens for the packet after the one that just ended (or was missed).
static void next_packet(u32 end)
{
    u32 gap = dsm.second ? frame_us() - PAIR_US : PAIR_US;
    dsm.second = !dsm.second;
    dsm.hop = (u8)((dsm.hop + 1) % dsm.num_hops);
    dsm.seed_flip = !dsm.seed_flip;
    dsm.due = end + gap;
    listen_on(dsm.hops[dsm.hop], 0);
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = dsm.st;
    if (!st)
        return;
    if (f->len != DSM_LEN) {
        st->ignored++;
        return;
    }
    const u8* p = f->data;
    if (!st->bound) {
        if (f->crc_seed != AIR_NO_CRC || !bind_packet(st, p))
            st->ignored++;
        else
            search();
        return;
    }
    // Packets alternate the seed and its complement: either passes.
    int flipped = f->crc_seed == (u16)~dsm.crc;
    if ((!crc_ok && !flipped && f->crc_seed != dsm.crc) || f->addr_len != 8) {
        st->ignored++;
        return;
    }
    if (!data_packet(st, p)) {
        st->ignored++;
        return;
    }
    u8 ch = (u8)((f->freq_khz - AIR_CyrfFreq(0)) / 1000);
    int h = hop_index(ch);
    if (h < 0 && !dsm.dsmx && dsm.known != 3) {
        // DSM2 scanning: the seed tells which of the two hops this is.
        h = flipped ? 1 : 0;
        dsm.hops[h] = ch;
        dsm.known |= (u8)(1 << h);
    }
    if (h < 0) {
        st->ignored++;
        return;
    }
    u32 now = EMU_NowMs();
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        st->num_outputs = dsm.num_channels;
    int scanning = !dsm.dsmx && dsm.known != 3;
    // The pair position: the gap from the last packet, else a guess that the
    // first miss corrects.
    u32 gap = f->end_ms - dsm.last_end;
    if (dsm.last_end && gap > PAIR_US - MISS_MARGIN_US && gap < PAIR_US + MISS_MARGIN_US) {
        dsm.second = 1;
        dsm.sure = 1;
    } else if (dsm.last_end && gap > frame_us() - PAIR_US - MISS_MARGIN_US &&
               gap < frame_us() - PAIR_US + MISS_MARGIN_US) {
        dsm.second = 0;
        dsm.sure = 1;
    } else if (!dsm.sure) {
        dsm.second = 0;
    }
    if (dsm.take_failsafe)
        dsm.take_failsafe--;
    dsm.last_end = f->end_ms;
    // Linked once both hops are known and followed.
    st->link = scanning ? RX_SEARCHING : RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = ch;
    st->last_frame_ms = now;
    dsm.hop = (u8)h;
    dsm.seed_flip = (u8)flipped;
    if (scanning) {
        // Scan on for the other hop, from the next channel.
        dsm.scan_ch = (u8)(ch >= SCAN_LAST ? SCAN_FIRST : ch + 1);
        dsm.scan_until = now + SCAN_DWELL_US;
        listen_on(dsm.scan_ch, 0);
        return;
    }
    // The transmitter listens after the second packet of a pair, on its
    // channel with its codes.
    if (dsm.sure && dsm.second) {
        dsm.reply_pending = 1;
        dsm.reply_at = now + REPLY_DELAY_US;
        dsm.reply_to = *f;
    }
    next_packet(f->end_ms);
}

static void put_word(u8* p, int i, u16 w)
{
    p[2 * i] = w >> 8;
    p[2 * i + 1] = w & 0xFF;
}

static u16 clamp_word(s32 v) { return (u16)(v < 0 ? 0 : v > 0xFFFE ? 0xFFFE : v); }

static void send_reply(struct RxState* st)
{
    u8 p[DSM_LEN];
    memset(p, 0, sizeof(p));
    if (dsm.reply_kind == 0) {
        p[0] = TELEM_FLOG;
        put_word(p, 1, clamp_word((s32)st->lost_frames));
        put_word(p, 2, NO_CHANNEL);
        put_word(p, 3, NO_CHANNEL);
        put_word(p, 4, NO_CHANNEL);
        put_word(p, 5, clamp_word((s32)st->lost_frames));
        put_word(p, 6, clamp_word((s32)st->failsafe_events));
        put_word(p, 7, clamp_word(RADIO_Sensor(RADIO_SENSOR_RXBATT) / 10));
    } else {
        p[0] = TELEM_RPM;
        s32 rpm = RADIO_Sensor(RADIO_SENSOR_RPM);
        put_word(p, 1, rpm > 0 ? clamp_word(60000000 / rpm) : NO_CHANNEL);
        put_word(p, 2, clamp_word(RADIO_Sensor(RADIO_SENSOR_BATT) / 10));
        // Fahrenheit, rounded to the nearest degree so it reads back as set.
        s32 c = RADIO_Sensor(RADIO_SENSOR_TEMP);
        put_word(p, 3, clamp_word((c * 18 + (c < 0 ? -5 : 5)) / 10 + 32));
    }
    dsm.reply_kind = !dsm.reply_kind;
    struct AirFrame f = dsm.reply_to;
    memcpy(f.data, p, DSM_LEN);
    f.len = DSM_LEN;
    f.power = REPLY_TX_CFG & 7;
    AIR_Send(dsm.station, &f, CYRF_AirTimeUs(REPLY_TX_CFG, DSM_LEN));
    st->telemetry_sent++;
}

static void go_failsafe(struct RxState* st)
{
    RX_EnterFailsafe(st, 0);
    for (int ch = 0; ch < MAX_CH; ch++)
        if (dsm.failsafe_on[ch])
            st->pulse_us[ch] = dsm.failsafe_us[ch];
    dsm.last_end = 0;
    search();
}

static void tick(struct RxState* st, u32 now)
{
    if (dsm.reply_pending && (s32)(now - dsm.reply_at) >= 0) {
        dsm.reply_pending = 0;
        send_reply(st);
    }
    if (!st->bound)
        return;
    if (!dsm.dsmx && dsm.known != 3) {
        // Scanning: the next channel once the dwell is over.
        if ((s32)(now - dsm.scan_until) >= 0) {
            dsm.scan_ch = (u8)(dsm.scan_ch >= SCAN_LAST ? SCAN_FIRST : dsm.scan_ch + 1);
            dsm.scan_until = now + SCAN_DWELL_US;
            listen_on(dsm.scan_ch, 0);
        }
        return;
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if (!dsm.due || (s32)(now - dsm.due) < (s32)MISS_MARGIN_US)
        return;
    if (!dsm.sure) {
        // The guess was wrong: the packet was the second of its pair, and
        // the next comes a frame's rest later on the same hop.
        dsm.sure = 1;
        dsm.second = 0;
        dsm.due = dsm.last_end + frame_us() - PAIR_US;
        return;
    }
    st->lost_frames++;
    st->link = RX_HOLD;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        go_failsafe(st);
        return;
    }
    next_packet(dsm.due);
}

static int serves(int protocol) { return protocol == PROTOCOL_DSM2 || protocol == PROTOCOL_DSMX; }

extern const struct RadioRx DSM_RX = {"DSM", serves, power_on, resume, tick, bind_to};
