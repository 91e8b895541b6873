// The virtual FrSky two-way (D-series) receiver: binds from the
// transmitter's ten bind packets (its ID and the hop channels), follows the
// hop channel of each packet's counter, turns the eight 12-bit channel
// values (2250 +- 600 = +-100 %) into pulses of two thirds of the value
// (1100 .. 1900 us), holds and then goes to fail-safe (outputs held, as a
// receiver without programmed positions) when packets stop, and answers in
// the receive window after every third packet with A1, A2, RSSI and a
// sequenced hub stream of temperature, RPM, current and battery voltage.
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
#define NUM_OUT 8
#define PACKET_LEN 18
#define REPLY_LEN 18
#define HUB_MAX 10
#define QUEUE_LEN 64

// Time in this build's FrSky units (a 9 ms slot is 90).
static const u32 SLOT_UNITS = 90;
// Short enough to listen on the next channel before its packet starts.
static const u32 MISS_MARGIN = 10;
static const u32 FAILSAFE_UNITS = 10000;
// The transmitter listens from 88 after the start of the frame's third
// packet until 180.
static const u32 REPLY_AFTER_START = 89;
// The counter of the slot whose packet the window follows.
static const u8 WINDOW_AFTER = 2;
static const u8 COUNTER_WRAP = 188;

// Radio set-up: frequency (with "Freq-Coarse" 0), spacing, rate, CRC on, and
// the sync word (the chip's reset value).
static const u32 FREQ = 0x5C7627;
static const u8 MDMCFG1 = 0x23, MDMCFG0 = 0x7A, MDMCFG4 = 0xAA, MDMCFG3 = 0x39;
static const u8 SYNC[2] = {0xD3, 0x91};
static const s32 VALUE_MIN = 1500, VALUE_MAX = 3000;
static const u8 SEQUENCE_START = 9, SEQUENCE_MASK = 0x1F;
static const u8 HUB_START = 0x5E, HUB_ESCAPE = 0x5D, HUB_XOR = 0x60;
static const u8 HUB_TEMP1 = 0x02, HUB_RPM = 0x03, HUB_CURRENT = 0x28, HUB_VFAS = 0x39;

static struct {
    struct RxState* st;
    int station;
    u8 hops[NUM_TABLE];
    u64 have;
    u8 counter;          // counter of the next packet expected
    u32 due;
    u8 reply_pending;
    u32 reply_at;
    u8 reply_ch;
    u8 sequence;
    u8 queue[QUEUE_LEN];
    u8 q_head, q_count;
    u8 sensor;
    u8 last_rssi;
} fd;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"FrSky receiver", AIR_RECEIVER, {}, heard};

static u32 freq_of(u8 ch) { return CC2500MODEL_Freq(FREQ, ch, MDMCFG1, MDMCFG0); }
static u32 crc_seed() { return CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(MDMCFG4, MDMCFG3)); }

static void listen(int any)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CC2500;
    l.freq_khz = any ? AIR_ANY_FREQ : freq_of(fd.hops[fd.counter % NUM_HOPS]);
    memcpy(l.addr, SYNC, 2);
    l.addr_len = 2;
    l.crc_seed = crc_seed();
    AIR_Listen(fd.station, &l);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&fd, 0, sizeof(fd));
    fd.st = st;
    fd.station = AIR_Attach(&station);
    fd.sequence = SEQUENCE_START;
    st->link = RX_UNBOUND;
    st->num_outputs = NUM_OUT;
    listen(1);
}

static void resume(struct RxState* st)
{
    fd.st = st;
    fd.station = AIR_Attach(&station);
    fd.reply_pending = 0;
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen(1);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    for (int i = 0; i < NUM_TABLE; i++)
        fd.hops[i] = (u8)(i * 5);
    st->bound = 1;
    st->bound_id = id & 0xFFFF;
    st->link = RX_SEARCHING;
}

static void bind_packet(struct RxState* st, const u8* p)
{
    u8 idx = p[5];
    if (idx > NUM_TABLE - 5 || idx % 5) {
        st->ignored++;
        return;
    }
    u32 id = (u32)(p[3] | p[4] << 8);
    if (fd.have && id != st->bound_id)
        fd.have = 0;
    st->bound_id = id;
    for (int i = 0; i < 5; i++) {
        fd.hops[idx + i] = p[6 + i];
        fd.have |= 1ull << (idx + i);
    }
    if ((fd.have & ((1ull << NUM_HOPS) - 1)) == (1ull << NUM_HOPS) - 1) {
        st->bound = 1;
        st->link = RX_SEARCHING;
    }
}

static void queue_byte(u8 b)
{
    if (b == HUB_START || b == HUB_ESCAPE) {
        if (fd.q_count < QUEUE_LEN)
            fd.queue[(fd.q_head + fd.q_count++) % QUEUE_LEN] = HUB_ESCAPE;
        b ^= HUB_XOR;
    }
    if (fd.q_count < QUEUE_LEN)
        fd.queue[(fd.q_head + fd.q_count++) % QUEUE_LEN] = b;
}

// One hub value after its start byte; the next start byte completes it.
static void queue_sensor()
{
    static const struct {
        u8 id;
        int sensor;
        s32 div;
    } values[] = {
        {HUB_TEMP1, RADIO_SENSOR_TEMP, 1},
        {HUB_RPM, RADIO_SENSOR_RPM, 1},
        {HUB_CURRENT, RADIO_SENSOR_CURRENT, 100},   // 1/10 A
        {HUB_VFAS, RADIO_SENSOR_BATT, 100},         // 1/10 V
    };
    const int n = sizeof(values) / sizeof(values[0]);
    const int k = fd.sensor++ % n;
    s32 v = RADIO_Sensor(values[k].sensor) / values[k].div;
    if (fd.q_count + 10 > QUEUE_LEN)
        return;
    fd.queue[(fd.q_head + fd.q_count++) % QUEUE_LEN] = HUB_START;
    queue_byte(values[k].id);
    queue_byte((u8)v);
    queue_byte((u8)(v >> 8));
    fd.queue[(fd.q_head + fd.q_count++) % QUEUE_LEN] = HUB_START;
}

static void send_reply(struct RxState* st)
{
    u8 p[REPLY_LEN];
    memset(p, 0, sizeof(p));
    p[0] = REPLY_LEN - 1;
    p[1] = (u8)st->bound_id;
    p[2] = (u8)(st->bound_id >> 8);
    // A1 in steps of 52 mV, A2 raw, RSSI.
    s32 a1 = RADIO_Sensor(RADIO_SENSOR_RXBATT) * 10 / 520;
    p[3] = (u8)(a1 < 0 ? 0 : a1 > 255 ? 255 : a1);
    p[4] = 0;
    s32 rssi = RADIO_Sensor(RADIO_SENSOR_RSSI);
    if (rssi < 0)
        rssi = fd.last_rssi * 100 / 31;
    p[5] = (u8)(rssi > 255 ? 255 : rssi);
    if (fd.q_count < HUB_MAX)
        queue_sensor();
    u8 n = fd.q_count < HUB_MAX ? fd.q_count : HUB_MAX;
    p[6] = n;
    p[7] = fd.sequence;
    fd.sequence = (u8)((fd.sequence + 1) & SEQUENCE_MASK);
    for (u8 i = 0; i < n; i++) {
        p[8 + i] = fd.queue[fd.q_head];
        fd.q_head = (u8)((fd.q_head + 1) % QUEUE_LEN);
    }
    fd.q_count = (u8)(fd.q_count - n);
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_CC2500;
    f.freq_khz = freq_of(fd.reply_ch);
    memcpy(f.addr, SYNC, 2);
    f.addr_len = 2;
    f.crc_seed = crc_seed();
    f.len = REPLY_LEN;
    memcpy(f.data, p, REPLY_LEN);
    f.power = 7;
    AIR_Send(fd.station, &f, CC2500MODEL_AirTime(CC2500MODEL_Rate(MDMCFG4, MDMCFG3), 4, REPLY_LEN, 1));
    st->telemetry_sent++;
}

static void data_packet(struct RxState* st, const u8* p)
{
    for (int i = 0; i < NUM_OUT; i++) {
        int low = i < 4 ? 6 + i : 8 + i;
        int high = i < 4 ? 10 + i / 2 : 14 + i / 2;
        s32 v = p[low] | ((i & 1 ? p[high] >> 4 : p[high] & 0x0F) << 8);
        v = v < VALUE_MIN ? VALUE_MIN : v > VALUE_MAX ? VALUE_MAX : v;
        st->pulse_us[i] = (u16)((v * 2 + 1) / 3);
    }
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = fd.st;
    if (!st)
        return;
    const u8* p = f->data;
    if (!crc_ok || f->len != PACKET_LEN || p[0] != PACKET_LEN - 1) {
        st->ignored++;
        return;
    }
    if (p[1] == 0x03 && p[2] == 0x01 && p[17] == 0x01) {
        if (st->link == RX_UNBOUND)
            bind_packet(st, p);
        return;
    }
    const u32 id = (u32)(p[1] | p[2] << 8);
    if (!st->bound || id != st->bound_id || p[3] >= COUNTER_WRAP ||
        freq_of(fd.hops[p[3] % NUM_HOPS]) != f->freq_khz) {
        st->ignored++;
        return;
    }
    data_packet(st, p);
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    fd.last_rssi = rssi;
    st->channel = fd.hops[p[3] % NUM_HOPS];
    st->last_frame_ms = EMU_NowMs();
    fd.due = f->end_ms + SLOT_UNITS;
    u8 next = (u8)((p[3] + 1) % COUNTER_WRAP);
    if (p[3] % 4 == WINDOW_AFTER) {
        // The window follows on the next slot's channel; then a packet.
        fd.reply_pending = 1;
        fd.reply_at = f->start_ms + REPLY_AFTER_START;
        fd.reply_ch = fd.hops[next % NUM_HOPS];
        next = (u8)((next + 1) % COUNTER_WRAP);
        fd.due += SLOT_UNITS;
    }
    fd.counter = next;
    listen(0);
}

static void tick(struct RxState* st, u32 now)
{
    if (fd.reply_pending && (s32)(now - fd.reply_at) >= 0) {
        fd.reply_pending = 0;
        send_reply(st);
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - fd.due) < (s32)MISS_MARGIN)
        return;
    // The packet due is lost: hold, and hop on by the clock (over the
    // window's slot where one comes next).
    st->lost_frames++;
    st->link = RX_HOLD;
    fd.due += SLOT_UNITS;
    u8 next = (u8)((fd.counter + 1) % COUNTER_WRAP);
    if (fd.counter % 4 == WINDOW_AFTER) {
        next = (u8)((next + 1) % COUNTER_WRAP);
        fd.due += SLOT_UNITS;
    }
    fd.counter = next;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_UNITS) {
        RX_EnterFailsafe(st, 0);
        listen(1);
        return;
    }
    listen(0);
}

static int serves(int protocol) { return protocol == PROTOCOL_FRSKY2WAY; }

extern const struct RadioRx FRSKY_RX = {"FrSky", serves, power_on, resume, tick, bind_to};
