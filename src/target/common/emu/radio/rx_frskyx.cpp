// The virtual FrSky X receiver: binds from the transmitter's 50 bind packets
// (its ID and the 47-entry hop table), follows the hopping by the channel
// step the data packets carry, turns the 12-bit channel words (1024 +- 751 =
// +-100 %) of channels 1-8 and 9-16 into pulses of 1000 .. 2000 us, keeps the
// fail-safe values sent in-band, holds and then goes to fail-safe when frames
// stop, and answers in every frame's receive window with RSSI or A1 and a
// sequenced S.Port stream (VFAS, current, temperature, RPM, altitude), resent
// when the transmitter asks for a lost chunk.
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define NUM_HOPS 47
#define NUM_TABLE 50
#define NUM_OUT 16
#define CHUNK_MAX 6
#define REPLY_LEN 15
#define QUEUE_LEN 64

// Time in this build's FrSky units (90 = one 9 ms frame).
static const u32 FRAME_UNITS = 90;
static const u32 MISS_MARGIN = 30;
static const u32 FAILSAFE_UNITS = 10000;   // 1 s of frames
// The transmitter listens from 54 after the start of its packet until 85.
static const u32 REPLY_AFTER_START = 55;

// Radio set-up of the FCC and EU formats: frequency, spacing and rate
// registers, and the sync word (the chip's reset value).
static const u32 FREQ_FCC = 0x5C7627, FREQ_EU = 0x5C8000;
static const u8 MDMCFG1 = 0x23, MDMCFG0 = 0x7A, MDMCFG4 = 0x7B;
static const u8 MDMCFG3_FCC = 0x61, MDMCFG3_EU = 0xF8;
static const u8 SYNC[2] = {0xD3, 0x91};
static const u8 LEN_FCC = 29, LEN_EU = 32;
static const u8 BIND_ADDR = 0x03;
static const u8 RX_NUMBER = 0x02;
// Pulses: 1500 us at word 1024, +-500 us at +-751.
static const s32 PXX_CENTER = 1024, PXX_SPAN = 751, CENTRE_US = 1500, SPAN_US = 500;
static const u16 PXX_UPPER = 0x800, PXX_VALUE = 0x7FF, PXX_HOLD = 0x7FF;
static const u8 FS_CYCLE = 0x10;
static const u8 SEQ_RESET = 0x08, SEQ_LOST = 0x04;
// S.Port frames of the sensors sent in turn.
static const u8 SPORT_START = 0x7E, SPORT_ESCAPE = 0x7D, SPORT_XOR = 0x20;
static const u8 SPORT_PHYSICAL_ID = 0x98, SPORT_DATA = 0x10;
enum { FS_HOLD = 0, FS_NOPULSE, FS_POSITION };
// The transmitter's "Format" option: the receiver is of the same make.
static const int OPT_FORMAT = 3, FORMAT_EU = 1;

static struct {
    struct RxState* st;
    int station;
    u8 eu;
    u8 hops[NUM_TABLE];
    u64 have;               // hop table entries learned while binding
    u8 hop;                 // index of the hop channel listened on
    u8 skip;
    u32 due;                // end of the next packet expected
    u8 fs_mode[NUM_OUT];
    u16 fs_us[NUM_OUT];
    // Telemetry: the reply due, the chunks kept for resending, the stream.
    u8 reply_pending;
    u32 reply_at;
    u8 reply_hop;
    u8 reply_seq;           // the sequence byte the reply carries
    u8 next_seq;            // the next new chunk's sequence, or SEQ_RESET
    u8 chunk[4][CHUNK_MAX];
    u8 chunk_len[4];
    u8 queue[QUEUE_LEN];
    u8 q_head, q_count;
    u8 sensor;
    u8 a1_turn;
    u8 last_rssi;
} fx;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"FrSky X receiver", AIR_RECEIVER, {}, heard};

static u16 crc16(const u8* data, int len);
static u32 freq_of(u8 channel);
static u32 crc_seed();
static void listen(int any);

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&fx, 0, sizeof(fx));
    fx.st = st;
    fx.station = AIR_Attach(&station);
    fx.eu = Model.proto_opts[OPT_FORMAT] == FORMAT_EU;
    fx.next_seq = SEQ_RESET;
    st->link = RX_UNBOUND;
    st->num_outputs = NUM_OUT;
    listen(1);
}

static void resume(struct RxState* st)
{
    fx.st = st;
    fx.station = AIR_Attach(&station);
    fx.reply_pending = 0;
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen(1);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    for (int i = 0; i < NUM_TABLE; i++)
        fx.hops[i] = (u8)(i * 5);
    st->bound = 1;
    st->bound_id = id & 0xFFFF;
    st->link = RX_SEARCHING;
}

static void listen(int any)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CC2500;
    l.freq_khz = any ? AIR_ANY_FREQ : freq_of(fx.hops[fx.hop]);
    memcpy(l.addr, SYNC, 2);
    l.addr_len = 2;
    l.crc_seed = crc_seed();
    AIR_Listen(fx.station, &l);
}

// Rounded to the nearest microsecond, so the programmed positions come out
// exact.
static s32 pulse_of(u16 word)
{
    s32 num = ((s32)(word & PXX_VALUE) - PXX_CENTER) * SPAN_US;
    return CENTRE_US + (num + (num >= 0 ? PXX_SPAN / 2 : -PXX_SPAN / 2)) / PXX_SPAN;
}

static void bind_packet(struct RxState* st, const u8* p)
{
    u8 idx = p[5];
    if (p[2] != 0x01 || idx > NUM_TABLE - 5 || idx % 5) {
        st->ignored++;
        return;
    }
    u32 id = (u32)(p[3] | p[4] << 8);
    if (fx.have && id != st->bound_id) {
        // Another transmitter's bind packets: start over with it.
        fx.have = 0;
    }
    st->bound_id = id;
    for (int i = 0; i < 5; i++) {
        fx.hops[idx + i] = p[6 + i];
        fx.have |= 1ull << (idx + i);
    }
    if ((fx.have & ((1ull << NUM_HOPS) - 1)) == (1ull << NUM_HOPS) - 1) {
        st->bound = 1;
        st->link = RX_SEARCHING;
    }
}

static void data_packet(struct RxState* st, const u8* p)
{
    const int fs = (p[7] & FS_CYCLE) != 0;
    const int fs_slot = fs ? (p[7] & 0x0F) >> 1 : -1;
    for (int i = 0; i < 8; i++) {
        const u8* t = &p[9 + (i / 2) * 3];
        u16 w = i & 1 ? (u16)((t[1] >> 4) | (t[2] << 4)) : (u16)(t[0] | ((t[1] & 0x0F) << 8));
        int ch = i + ((w & PXX_UPPER) ? 8 : 0);
        if (i == fs_slot) {
            u16 v = w & PXX_VALUE;
            fx.fs_mode[ch] = v == PXX_HOLD ? FS_HOLD : v == 0 ? FS_NOPULSE : FS_POSITION;
            fx.fs_us[ch] = (u16)pulse_of(w);
            continue;
        }
        st->pulse_us[ch] = (u16)pulse_of(w);
    }
}

// The sensors' S.Port frames, escaped, into the stream queue.
static void queue_byte(u8 b)
{
    if (fx.q_count < QUEUE_LEN)
        fx.queue[(fx.q_head + fx.q_count++) % QUEUE_LEN] = b;
}

static void queue_sensor()
{
    static const struct {
        u16 id;
        int sensor;
        s32 div;
    } frames[] = {
        {0x0210, RADIO_SENSOR_BATT, 10},     // VFAS, 1/100 V
        {0x0200, RADIO_SENSOR_CURRENT, 100}, // current, 1/10 A
        {0x0400, RADIO_SENSOR_TEMP, 1},      // temperature 1, degrees
        {0x0500, RADIO_SENSOR_RPM, 1},       // RPM
        {0x0100, RADIO_SENSOR_ALT, 1},       // altitude, scaled below to cm
    };
    const int n = sizeof(frames) / sizeof(frames[0]);
    const int k = fx.sensor++ % n;
    s32 v = RADIO_Sensor(frames[k].sensor) / frames[k].div;
    if (frames[k].sensor == RADIO_SENSOR_ALT)
        v *= 100;
    u8 body[8] = {SPORT_PHYSICAL_ID, SPORT_DATA, (u8)frames[k].id, (u8)(frames[k].id >> 8),
                  (u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
    u16 sum = 0;
    queue_byte(SPORT_START);
    for (int i = 0; i < 9; i++) {
        u8 b = i < 8 ? body[i] : (u8)(0xFF - sum);
        if (i >= 1 && i < 8) {
            sum = (u16)(sum + b);
            sum = (u16)((sum & 0xFF) + (sum >> 8));
        }
        if (b == SPORT_START || b == SPORT_ESCAPE) {
            queue_byte(SPORT_ESCAPE);
            b ^= SPORT_XOR;
        }
        queue_byte(b);
    }
}

// The chunk with sequence `seq`: a new one from the stream, or the one kept
// when the transmitter asks again.
static void take_chunk(u8 seq, int fresh)
{
    if (!fresh)
        return;
    if (fx.q_count < CHUNK_MAX)
        queue_sensor();
    u8 n = fx.q_count < CHUNK_MAX ? fx.q_count : CHUNK_MAX;
    for (u8 i = 0; i < n; i++) {
        fx.chunk[seq][i] = fx.queue[fx.q_head];
        fx.q_head = (u8)((fx.q_head + 1) % QUEUE_LEN);
    }
    fx.q_count = (u8)(fx.q_count - n);
    fx.chunk_len[seq] = n;
}

// What the transmitter's sequence byte asks for: a reset of the stream, the
// chunk it expects next, or one lost again.
static void plan_reply(u8 request)
{
    u8 want = request >> 4;
    if (fx.next_seq == SEQ_RESET) {
        fx.reply_seq = SEQ_RESET;
        fx.next_seq = 0;
        return;
    }
    u8 seq = want & 3;
    int fresh = !(want & SEQ_LOST) && seq == fx.next_seq;
    if (fresh)
        fx.next_seq = (u8)((seq + 1) & 3);
    take_chunk(seq, fresh);
    fx.reply_seq = seq;
}

static void send_reply(struct RxState* st)
{
    u8 p[REPLY_LEN];
    memset(p, 0, sizeof(p));
    p[0] = REPLY_LEN - 1;
    p[1] = (u8)st->bound_id;
    p[2] = (u8)(st->bound_id >> 8);
    p[3] = RX_NUMBER;
    if (fx.a1_turn) {
        s32 a1 = RADIO_Sensor(RADIO_SENSOR_RXBATT) / 100;
        p[4] = (u8)(a1 < 0 ? 0 : a1 > 0x7F ? 0x7F : a1);
    } else {
        s32 rssi = RADIO_Sensor(RADIO_SENSOR_RSSI);
        if (rssi < 0)
            rssi = fx.last_rssi * 100 / 31;
        p[4] = (u8)(0x80 | (rssi > 0x7F ? 0x7F : rssi));
    }
    fx.a1_turn = !fx.a1_turn;
    p[5] = fx.reply_seq;
    if (fx.reply_seq != SEQ_RESET) {
        u8 n = fx.chunk_len[fx.reply_seq];
        p[6] = n;
        memcpy(&p[7], fx.chunk[fx.reply_seq], n);
    }
    u16 c = crc16(&p[3], 10);
    p[13] = (u8)(c >> 8);
    p[14] = (u8)c;
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_CC2500;
    f.freq_khz = freq_of(fx.hops[fx.reply_hop]);
    memcpy(f.addr, SYNC, 2);
    f.addr_len = 2;
    f.crc_seed = crc_seed();
    f.len = REPLY_LEN;
    memcpy(f.data, p, REPLY_LEN);
    f.power = 7;
    const u32 rate = CC2500MODEL_Rate(MDMCFG4, fx.eu ? MDMCFG3_EU : MDMCFG3_FCC);
    AIR_Send(fx.station, &f, CC2500MODEL_AirTime(rate, 4, REPLY_LEN, 0));
    st->telemetry_sent++;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = fx.st;
    if (!st)
        return;
    const u8 len = fx.eu ? LEN_EU : LEN_FCC;
    const u8* p = f->data;
    if (!crc_ok || f->len != len + 1 || p[0] != len ||
        crc16(&p[3], len - 4) != (u16)(p[len - 1] << 8 | p[len])) {
        st->ignored++;
        return;
    }
    if (p[1] == BIND_ADDR && p[2] == 0x01) {
        if (st->link == RX_UNBOUND)
            bind_packet(st, p);
        return;
    }
    const u32 id = (u32)(p[1] | p[2] << 8);
    if (!st->bound || id != st->bound_id || p[3] != RX_NUMBER || (p[4] & 0x3F) >= NUM_HOPS) {
        st->ignored++;
        return;
    }
    data_packet(st, p);
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    fx.last_rssi = rssi;
    fx.hop = p[4] & 0x3F;
    fx.skip = (u8)((p[4] >> 6) + 4 * p[5]);
    st->channel = fx.hops[fx.hop];
    st->last_frame_ms = EMU_NowMs();
    fx.due = f->end_ms + FRAME_UNITS;
    plan_reply(p[21]);
    fx.reply_pending = 1;
    fx.reply_at = f->start_ms + REPLY_AFTER_START;
    fx.reply_hop = fx.hop;
    fx.hop = (u8)((fx.hop + fx.skip) % NUM_HOPS);
    listen(0);
}

static void tick(struct RxState* st, u32 now)
{
    if (fx.reply_pending && (s32)(now - fx.reply_at) >= 0) {
        fx.reply_pending = 0;
        send_reply(st);
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - fx.due) < (s32)MISS_MARGIN)
        return;
    // The packet due is lost: hold, and hop on by the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    fx.due += FRAME_UNITS;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_UNITS) {
        RX_EnterFailsafe(st, 0);
        for (int ch = 0; ch < NUM_OUT; ch++) {
            if (fx.fs_mode[ch] == FS_POSITION)
                st->pulse_us[ch] = fx.fs_us[ch];
            else if (fx.fs_mode[ch] == FS_NOPULSE)
                st->pulse_us[ch] = 0;
        }
        listen(1);
        return;
    }
    fx.hop = (u8)((fx.hop + fx.skip) % NUM_HOPS);
    listen(0);
}

// The link's CRC-16: the reflected CCITT polynomial, applied most significant
// byte first.
static u16 crc16(const u8* data, int len)
{
    u16 c = 0;
    for (int i = 0; i < len; i++) {
        u16 t = (u16)(((c >> 8) ^ data[i]) & 0xFF);
        for (int b = 0; b < 8; b++)
            t = (t & 1) ? (u16)((t >> 1) ^ 0x8408) : (u16)(t >> 1);
        c = (u16)((c << 8) ^ t);
    }
    return c;
}

static u32 freq_of(u8 channel)
{
    return CC2500MODEL_Freq(fx.eu ? FREQ_EU : FREQ_FCC, channel, MDMCFG1, MDMCFG0);
}

static u32 crc_seed()
{
    return CC2500MODEL_CrcSeed(0, CC2500MODEL_Rate(MDMCFG4, fx.eu ? MDMCFG3_EU : MDMCFG3_FCC));
}

static int serves(int protocol) { return protocol == PROTOCOL_FRSKYX; }

extern const struct RadioRx FRSKYX_RX = {"FrSky X", serves, power_on, resume, tick, bind_to};
