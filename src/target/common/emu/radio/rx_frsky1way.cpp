// The virtual FrSky V8 (one-way) receiver: binds from the transmitter's bind
// packets on channel 0 (its 15-bit ID), follows the hopping by the generator
// state every data packet carries (the packet's own channel, and the next
// from one more step), turns the 12-bit values (2250 +- 600 = +-100 %) into
// pulses of two thirds of the value (1100 .. 1900 us; channels 1-4 and 5-8
// come in alternate packets) and holds its pulses when packets stop, also in
// fail-safe: the link sends no fail-safe positions. It never answers.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define V8_LEN 15
#define V8_OUT 8

// Protocol time, in microseconds (virtual milliseconds).
static const u32 SLOT_US = 9006;
// A packet is lost when it has not come this long after it was due.
static const u32 MISS_MARGIN_US = 400;
// Frames stop: the outputs hold, and it counts as fail-safe after this long.
static const u32 FAILSAFE_US = 1000000;

// Radio set-up ("Freq-Coarse" 0; the trims stay within one channel), packets
// with their length byte and the chip's CRC, the sync word at the chip's
// reset value.
static const u32 FREQ = 0x5C589D;
static const u8 MDMCFG1 = 0x23, MDMCFG0 = 0x7A, MDMCFG4 = 0xAA, MDMCFG3 = 0x10;
static const u8 SYNC[2] = {0xD3, 0x91};
static const u8 BIND_CHANNEL = 0;

// Byte 0 the length (14); bind packets: 03 01, the ID low and high bytes;
// data packets: the ID, the hop generator state (low, high), the flag (0xF0:
// channels 5-8, else 1-4) and four values low byte first. Byte 14 a CRC-8.
static const u8 BIND_CRC_SEED = 0x93;
static const u8 ID_CRC_SEED = 0x6B;
static const u8 UPPER_FLAG = 0xF0;
static const u32 ID_MASK = 0x7FFF;
// Hop generator: state = state * 0xAA mod 0x7673; 50 channels 5 apart from 6.
static const u32 HOP_MULTIPLIER = 0xAA, HOP_MODULUS = 0x7673;
static const u32 HOP_CHANNELS = 50, CHANNEL_STEP = 5, CHANNEL_BASE = 6;
// Values taken: 1500 .. 3000 (1000 .. 2000 us).
static const s32 VALUE_MIN = 1500, VALUE_MAX = 3000;

static struct {
    struct RxState* st;
    int station;
    u8 crc_seed;   // the data packets' CRC seed of the bound ID
    u32 seed;      // generator state of the packet expected next
    u32 due;       // clock at which it has ended
} v8;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"FrSky V8 receiver", AIR_RECEIVER, {}, heard};

static u32 freq_of(u8 ch) { return CC2500MODEL_Freq(FREQ, ch, MDMCFG1, MDMCFG0); }
static u8 channel_of(u32 seed) { return (u8)(((seed & 0xFF) % HOP_CHANNELS) * CHANNEL_STEP + CHANNEL_BASE); }
static u32 next_seed(u32 seed) { return seed * HOP_MULTIPLIER % HOP_MODULUS; }

// CRC-8, polynomial 0x07, most significant bit first.
static u8 crc8(u8 r, const u8* p, int len)
{
    for (int i = 0; i < len; i++) {
        r ^= p[i];
        for (int b = 0; b < 8; b++)
            r = (r & 0x80) ? (u8)((r << 1) ^ 0x07) : (u8)(r << 1);
    }
    return r;
}

// The data packets' seed of an ID: a reflected CRC-8 (0x83) from the
// mirrored 0x6B over the ID's high and low bytes.
static u8 id_crc_seed(u32 id)
{
    u8 r = 0;
    for (int b = 0; b < 8; b++)
        if (ID_CRC_SEED & (1 << b))
            r |= (u8)(0x80 >> b);
    const u8 bytes[2] = {(u8)(id >> 8), (u8)id};
    for (u8 x : bytes) {
        r ^= x;
        for (int b = 0; b < 8; b++)
            r = (r & 1) ? (u8)((r >> 1) ^ 0x83) : (u8)(r >> 1);
    }
    return r;
}

// Unbound: on the bind channel; searching: every channel; linked: the
// channel of the packet expected.
static void listen()
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CC2500;
    const enum RxLink link = v8.st->link;
    l.freq_khz = link == RX_UNBOUND                     ? freq_of(BIND_CHANNEL)
                 : link == RX_LINKED || link == RX_HOLD ? freq_of(channel_of(v8.seed))
                                                        : AIR_ANY_FREQ;
    memcpy(l.addr, SYNC, 2);
    l.addr_len = 2;
    l.crc_seed = CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(MDMCFG4, MDMCFG3));
    AIR_Listen(v8.station, &l);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&v8, 0, sizeof(v8));
    v8.st = st;
    v8.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    st->num_outputs = V8_OUT;
    listen();
}

static void resume(struct RxState* st)
{
    v8.st = st;
    v8.station = AIR_Attach(&station);
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->link = RX_HOLD;
        v8.due = EMU_NowMs() + SLOT_US;
    }
    listen();
}

static void bind(struct RxState* st, u32 id)
{
    st->bound = 1;
    st->bound_id = id & ID_MASK;
    st->link = RX_SEARCHING;
    v8.crc_seed = id_crc_seed(st->bound_id);
    listen();
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    bind(st, id);
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = v8.st;
    if (!st)
        return;
    const u8* p = f->data;
    if (!crc_ok || f->len != V8_LEN || p[0] != V8_LEN - 1) {
        st->ignored++;
        return;
    }
    const u32 id = (u32)(p[1] | p[2] << 8);
    if (p[1] == 0x03 && p[2] == 0x01 && crc8(BIND_CRC_SEED, p, V8_LEN - 1) == p[V8_LEN - 1]) {
        // A bind packet: binds an unbound receiver; the bound one keeps its
        // binding through the rest of the transmitter's bind packets.
        const u32 bind_id = (u32)(p[3] | p[4] << 8);
        if (st->link == RX_UNBOUND && bind_id <= ID_MASK)
            bind(st, bind_id);
        else if (!st->bound || bind_id != st->bound_id)
            st->ignored++;
        return;
    }
    const u32 seed = (u32)(p[3] | p[4] << 8);
    if (!st->bound || id != st->bound_id || crc8(v8.crc_seed, p, V8_LEN - 1) != p[V8_LEN - 1] || seed == 0 ||
        seed >= HOP_MODULUS || freq_of(channel_of(seed)) != f->freq_khz) {
        st->ignored++;
        return;
    }
    const int first = p[5] == UPPER_FLAG ? 4 : 0;
    for (int i = 0; i < 4; i++) {
        s32 v = p[6 + 2 * i] | p[7 + 2 * i] << 8;
        v = v < VALUE_MIN ? VALUE_MIN : v > VALUE_MAX ? VALUE_MAX : v;
        st->pulse_us[first + i] = (u16)((v * 2 + 1) / 3);
    }
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = channel_of(seed);
    st->last_frame_ms = EMU_NowMs();
    v8.seed = next_seed(seed);
    v8.due = f->end_ms + SLOT_US;
    listen();
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - v8.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    v8.due += SLOT_US;
    v8.seed = next_seed(v8.seed);
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        // Fail-safe holds the pulses too; the receiver searches every channel.
        RX_EnterFailsafe(st, 0);
    }
    listen();
}

static int serves(int protocol) { return protocol == PROTOCOL_FRSKY1WAY; }

extern const struct RadioRx FRSKY1WAY_RX = {"FrSky V8", serves, power_on, resume, tick, bind_to};
