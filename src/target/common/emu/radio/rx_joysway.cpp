// The virtual Joysway receiver: binds from the transmitter's beacon (under
// the common chip ID on channel 10, once every 254 packets) and takes its ID,
// then listens under that ID and follows the hopping by the packet count
// each packet carries (odd packets on channel 48, even ones through 48-68,
// packet 0 the beacon again), turns the four 10-bit channels (512 centre,
// +-511 = +-100 %) into 1000 .. 2000 us, and holds and then stops its pulses
// when packets stop (the link sends no fail-safe positions). The link is
// one-way: it never answers.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/a7105_model.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define JOY_LEN 16
#define JOY_OUTPUTS 4

// Protocol time, in microseconds (virtual milliseconds).
static const u32 PERIOD_US = 6000;
// A packet is lost when it has not ended this long after it was due.
static const u32 MISS_MARGIN_US = 1000;
// Packets stop: the outputs hold, and stop after this long.
static const u32 FAILSAFE_US = 1000000;

// The beacon's chip ID and channel, the hop channels, the packets of a
// round (the beacon is packet 0); code register 0x0F (CRC), data rate
// register 1 (250 kbit/s).
static const u32 COMMON_CHIP_ID = 0x5475C52A;
static const u8 BEACON_CHANNEL = 10, HOP_FIRST = 48, HOP_COUNT = 21, PACKETS_PER_ROUND = 254;
static const u8 CODE_REG = 0x0F, RATE_REG = 0x01;
static const u8 TYPE_DATA = 0x55, TYPE_BEACON = 0xAA;
// Every link ID has its top five bits set.
static const u32 ID_HIGH_BITS = 0xF8000000;

// Pulse widths: 1500 us centre, +-500 us at +-511 (+-100 %).
static const s32 CENTRE_US = 1500, SPAN_US = 500, VALUE_CENTRE = 512, VALUE_SPAN = 511;

static struct {
    struct RxState* st;
    int station;
    u8 next;              // count of the packet listened for
    u32 due;              // clock at which it has ended
} joy;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"Joysway receiver", AIR_RECEIVER, {}, heard};

// The channel of packet `count`.
static u8 channel_of(u8 count)
{
    if (count == 0)
        return BEACON_CHANNEL;
    return count & 1 ? HOP_FIRST : (u8)(HOP_FIRST + (count / 2) % HOP_COUNT);
}

static void listen_as(u32 chip_id, u8 channel)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_A7105;
    l.freq_khz = A7105MODEL_Freq(channel);
    for (int i = 0; i < 4; i++)
        l.addr[i] = (u8)(chip_id >> (24 - 8 * i));
    l.addr_len = 4;
    l.crc_seed = A7105MODEL_CrcSeed(CODE_REG, RATE_REG);
    AIR_Listen(joy.station, &l);
}

// Unbound: the beacon. Bound without a link: channel 48, where every other
// packet comes. Linked: packet `next` where it comes.
static void listen()
{
    const struct RxState* st = joy.st;
    if (!st->bound)
        listen_as(COMMON_CHIP_ID, BEACON_CHANNEL);
    else if (st->link != RX_LINKED && st->link != RX_HOLD)
        listen_as(st->bound_id, HOP_FIRST);
    else if (joy.next == 0)
        listen_as(COMMON_CHIP_ID, BEACON_CHANNEL);
    else
        listen_as(st->bound_id, channel_of(joy.next));
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&joy, 0, sizeof(joy));
    joy.st = st;
    joy.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    listen();
}

static void resume(struct RxState* st)
{
    joy.st = st;
    joy.station = AIR_Attach(&station);
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->link = RX_HOLD;
        joy.due = EMU_NowMs() + PERIOD_US;
    }
    listen();
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    st->bound = 1;
    st->bound_id = id;
    st->num_outputs = JOY_OUTPUTS;
    st->link = RX_SEARCHING;
    listen();
}

static u32 word_of(const u8* p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

// A sound packet for this receiver: its type, ID and count fit the chip ID
// and channel it came on.
static int sound(const struct RxState* st, const struct AirFrame* f)
{
    const u8* p = f->data;
    u8 sum = 0;
    for (int i = 0; i < JOY_LEN; i++)
        sum = (u8)(sum + p[i]);
    if (sum != 0)
        return 0;
    u32 id = word_of(p + 1);
    u8 count = p[13];
    int beacon = word_of(f->addr) == COMMON_CHIP_ID;
    if ((id & ID_HIGH_BITS) != ID_HIGH_BITS || count >= PACKETS_PER_ROUND ||
        p[0] != (beacon ? TYPE_BEACON : TYPE_DATA) || (count == 0) != beacon ||
        A7105MODEL_Freq(channel_of(count)) != f->freq_khz)
        return 0;
    // Unbound it binds from the beacon; bound it takes its own ID only.
    return st->bound ? id == st->bound_id : beacon;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = joy.st;
    if (!st)
        return;
    if (!crc_ok || f->len != JOY_LEN || f->addr_len != 4 || !sound(st, f)) {
        st->ignored++;
        return;
    }
    const u8* p = f->data;
    if (!st->bound) {
        st->bound = 1;
        st->bound_id = word_of(p + 1);
        st->num_outputs = JOY_OUTPUTS;
    }
    for (int ch = 0; ch < JOY_OUTPUTS; ch++) {
        s32 v = (p[5 + 2 * ch] << 8 | p[6 + 2 * ch]) & 0x3FF;
        st->pulse_us[ch] = (u16)(CENTRE_US + (v - VALUE_CENTRE) * SPAN_US / VALUE_SPAN);
    }
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = channel_of(p[13]);
    st->last_frame_ms = EMU_NowMs();
    joy.next = (u8)((p[13] + 1) % PACKETS_PER_ROUND);
    joy.due = f->end_ms + PERIOD_US;
    listen();
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - joy.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    joy.due += PERIOD_US;
    joy.next = (u8)((joy.next + 1) % PACKETS_PER_ROUND);
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
    }
    listen();
}

static int serves(int protocol) { return protocol == PROTOCOL_JOYSWAY; }

extern const struct RadioRx JOYSWAY_RX = {"Joysway", serves, power_on, resume, tick, bind_to};
