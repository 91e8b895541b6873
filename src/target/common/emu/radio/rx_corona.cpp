// The virtual Corona receiver (formats V1, V2 and FDV3): binds from the
// transmitter's bind packets on the bind channel (its 4-byte ID, the four hop
// channels and the format), follows the hops one frame each (V2 and FDV3
// open every frame with a sync packet carrying the ID, then the data packet
// on the same channel; V1 sends data packets only), turns each 12-bit value
// (0x800 centre, +-0x400 = +-100 %) into a pulse of 1000 .. 2000 us, holds
// when packets stop and stops its pulses after a second (the link sends no
// fail-safe positions). It never answers.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define CORONA_LEN 14
#define CORONA_OUT 8
#define CORONA_HOPS 4
#define CORONA_FORMATS 3

// Radio set-up ("Freq-Fine" stays within a channel), CRC on, the sync word
// at the chip's reset value.
static const u32 FREQ = 0x5C589D;
static const u8 MDMCFG1 = 0x23, MDMCFG0 = 0x7A, MDMCFG4 = 0xAA, MDMCFG3 = 0x10;
static const u8 SYNC[2] = {0xD3, 0x91};
static const u8 BIND_CHANNEL = 0xD1;

// Byte 0 the kind. Bind and sync packets: the ID in bytes 1-4 (first byte
// lowest), the hops in 5-8, the format in 9. Data packets: eight 12-bit
// values from byte 1, two in three bytes. The last byte is the XOR of the
// others.
static const u8 PACKET_BIND = 0x98;
static const u8 PACKET_SYNC = 0xF1;
static const u8 PACKET_DATA = 0x5A;
enum { FORMAT_V1, FORMAT_V2, FORMAT_FDV3 };

// Pulse widths: 1500 us centre, +-500 us at +-0x400 (+-100 %).
static const s32 CENTRE_US = 1500, SPAN_US = 500, VALUE_CENTRE = 0x800, VALUE_SPAN = 0x400;

// Protocol time, in microseconds (virtual milliseconds), end to end: from a
// sync packet to its data packet, and from a data packet to the next frame's
// first packet. V1 alternates 3689 and 3438; the mean keeps a clock that
// misses packets within the margin of both.
static const struct {
    u32 data_after_sync_us;
    u32 next_frame_us;
} TIMING[CORONA_FORMATS] = {
    {0, (3689 + 3438) / 2},
    {5147, 21644},
    {8000, 2000},
};
// A packet is lost when it has not come this long after it was due; short of
// the smallest gap, so the receiver retunes before the next one starts.
static const u32 MISS_MARGIN_US = 400;
// Frames stop: the outputs hold, and stop after this long.
static const u32 FAILSAFE_US = 1000000;

static struct {
    struct RxState* st;
    int station;
    u8 hops[CORONA_HOPS];
    u8 format;
    u8 hop;        // index of the channel of the packet expected next
    u8 want_data;  // the packet expected next is a data packet
    u32 due;       // clock at which it has ended
} co;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"Corona receiver", AIR_RECEIVER, {}, heard};

static u32 freq_of(u8 chip_channel) { return CC2500MODEL_Freq(FREQ, chip_channel, MDMCFG1, MDMCFG0); }

// Unbound: on the bind channel; searching: every channel; linked: the hop
// of the packet expected.
static void listen()
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CC2500;
    const enum RxLink link = co.st->link;
    l.freq_khz = link == RX_UNBOUND ? freq_of(BIND_CHANNEL)
                 : link == RX_LINKED || link == RX_HOLD ? freq_of(co.hops[co.hop])
                                                         : AIR_ANY_FREQ;
    memcpy(l.addr, SYNC, 2);
    l.addr_len = 2;
    l.crc_seed = CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(MDMCFG4, MDMCFG3));
    AIR_Listen(co.station, &l);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&co, 0, sizeof(co));
    co.st = st;
    co.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    st->num_outputs = CORONA_OUT;
    listen();
}

static void resume(struct RxState* st)
{
    co.st = st;
    co.station = AIR_Attach(&station);
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->link = RX_HOLD;
        co.due = EMU_NowMs() + TIMING[co.format].next_frame_us;
    }
    listen();
}

static u32 id_of(const u8* p) { return (u32)p[1] | (u32)p[2] << 8 | (u32)p[3] << 16 | (u32)p[4] << 24; }

// Another transmitter of the format bound last: its hops spread from its ID
// over the four quarters of chip channels 10 .. 197.
static void bind_to(struct RxState* st, u32 id)
{
    const u8 format = co.format;
    power_on(st);
    co.format = format;
    for (int i = 0; i < CORONA_HOPS; i++)
        co.hops[i] = (u8)(10 + 47 * i + ((id >> (8 * i)) & 0xFF) % 47);
    st->bound = 1;
    st->bound_id = id;
    st->link = RX_SEARCHING;
    listen();
}

static int hop_index(u32 freq)
{
    for (int i = 0; i < CORONA_HOPS; i++)
        if (freq_of(co.hops[i]) == freq)
            return i;
    return -1;
}

static void data_packet(struct RxState* st, const u8* p)
{
    for (int ch = 0; ch < CORONA_OUT; ch++) {
        const u8* at = p + 1 + (ch / 2) * 3;
        s32 v = ch & 1 ? (at[1] & 0x0F) << 8 | at[2] : at[0] << 4 | at[1] >> 4;
        st->pulse_us[ch] = (u16)(CENTRE_US + (v - VALUE_CENTRE) * SPAN_US / VALUE_SPAN);
    }
}

// What is expected after a packet, on the clock of its end `end`.
static void expect_after(int data, u32 end)
{
    if (data || co.format == FORMAT_V1) {
        co.hop = (u8)((co.hop + 1) % CORONA_HOPS);
        co.want_data = co.format == FORMAT_V1;
        co.due = end + TIMING[co.format].next_frame_us;
    } else {
        co.want_data = 1;
        co.due = end + TIMING[co.format].data_after_sync_us;
    }
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = co.st;
    if (!st)
        return;
    const u8* p = f->data;
    u8 x = 0;
    for (int i = 0; i < CORONA_LEN && i < f->len; i++)
        x ^= p[i];
    if (!crc_ok || f->len != CORONA_LEN || x != 0) {
        st->ignored++;
        return;
    }
    const u8 kind = p[0];
    if (kind == PACKET_BIND && p[9] < CORONA_FORMATS && f->freq_khz == freq_of(BIND_CHANNEL)) {
        // Heard while unbound, it binds; the bound receiver keeps its
        // binding through the rest of the transmitter's bind packets.
        if (st->link == RX_UNBOUND) {
            st->bound = 1;
            st->bound_id = id_of(p);
            memcpy(co.hops, p + 5, CORONA_HOPS);
            co.format = p[9];
            st->link = RX_SEARCHING;
            listen();
            return;
        }
        if (st->bound && id_of(p) == st->bound_id)
            return;
        st->ignored++;
        return;
    }
    const int h = hop_index(f->freq_khz);
    const int sync = kind == PACKET_SYNC && co.format != FORMAT_V1;
    const int data = kind == PACKET_DATA;
    // Sync packets carry the ID; data packets only count on the clock of a
    // link, or (V1, which has no sync packet) on one of the hops.
    const int linked = st->link == RX_LINKED || st->link == RX_HOLD;
    if (!st->bound || h < 0 || !(sync || data) || (sync && id_of(p) != st->bound_id) ||
        (data && !linked && co.format != FORMAT_V1) || (linked && h != co.hop)) {
        st->ignored++;
        return;
    }
    if (data)
        data_packet(st, p);
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = co.hops[h];
    st->last_frame_ms = EMU_NowMs();
    co.hop = (u8)h;
    expect_after(data, f->end_ms);
    listen();
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - co.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    expect_after(co.want_data, co.due);
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
    }
    listen();
}

static int serves(int protocol) { return protocol == PROTOCOL_CORONA; }

extern const struct RadioRx CORONA_RX = {"Corona", serves, power_on, resume, tick, bind_to};
