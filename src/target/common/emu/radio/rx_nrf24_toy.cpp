// The XN297 toy receivers' engine: binding, hop following, link states,
// counters and telemetry frames; the packet rules come from the protocol.
#include "target/common/emu/radio/rx_nrf24_toy.h"

#include <cstring>

#include "target/common/emu/emu.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/xn297_air.h"

// Protocol time in microseconds (virtual milliseconds).
static const u32 REPLY_DELAY_US = 250;
static const u32 HOLD_US = 50000;
static const u32 FAILSAFE_US = 1000000;
static const u32 RATE = 1000000;
static const u8 POWER = 7;
static const int XN297_CRC_LEN = 2;

static const struct Xn297Mode MODE = {TOYRX_ADDR_LEN, 1, 1, 0};

static const u8* bind_addr(const struct ToyRx* rx)
{
    return rx->proto->bind_address ? rx->proto->bind_address() : rx->proto->bind_addr;
}

// Tuned to one hop channel while linked with a known list; every channel
// is searched otherwise.
static int following(const struct ToyRx* rx)
{
    return rx->r.link.num_hops && rx->r.st->bound && rx->r.st->link == RX_LINKED;
}

static void listen(struct ToyRx* rx)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_NRF24L01;
    l.freq_khz = following(rx) ? NRFMODEL_Freq(rx->r.link.hops[rx->r.hop]) : AIR_ANY_FREQ;
    // The transmitter's nRF24L01 sends every XN297 frame to the XN297
    // preamble, without a CRC of its own: the XN297 address and CRC are
    // inside the payload.
    l.addr_len = (u8)XN297AIR_PreambleAddr(TOYRX_ADDR_LEN, l.addr);
    l.crc_seed = NRFMODEL_CrcSeed(0, 0, RATE);
    AIR_Listen(rx->r.station, &l);
}

void TOYRX_PowerOn(struct ToyRx* rx, struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&rx->r, 0, sizeof(rx->r));
    rx->r.st = st;
    rx->r.station = AIR_Attach(rx->station_rec);
    st->link = RX_UNBOUND;
    listen(rx);
}

void TOYRX_Resume(struct ToyRx* rx, struct RxState* st)
{
    rx->r.st = st;
    rx->r.station = AIR_Attach(rx->station_rec);
    rx->r.reply_pending = 0;
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen(rx);
}

static void bound(struct ToyRx* rx, const struct ToyRxLink* link)
{
    struct RxState* st = rx->r.st;
    rx->r.link = *link;
    if (rx->r.link.num_hops > TOYRX_MAX_HOPS)
        rx->r.link.num_hops = TOYRX_MAX_HOPS;
    rx->r.hop = 0;
    rx->r.hop_packets = 0;
    rx->r.period = 0;
    st->bound = 1;
    st->bound_id = link->id;
    st->link = RX_SEARCHING;
    st->num_outputs = rx->proto->num_outputs;
    listen(rx);
}

void TOYRX_BindTo(struct ToyRx* rx, struct RxState* st, u32 id)
{
    TOYRX_PowerOn(rx, st);
    struct ToyRxLink link;
    memset(&link, 0, sizeof(link));
    rx->proto->bind_id(id, &link);
    link.id = id;
    bound(rx, &link);
}

// The payload of an XN297 frame to `addr`, payload_len bytes; 0 when it is
// not one (length, CRC, address).
static int decode(const struct ToyRx* rx, const struct AirFrame* f, const u8* addr, u8* out)
{
    const int len = rx->proto->payload_len;
    struct Xn297Packet p;
    if (f->len != TOYRX_ADDR_LEN + len + XN297_CRC_LEN || !XN297AIR_Decode(f, &MODE, len, &p) ||
        memcmp(p.addr, addr, TOYRX_ADDR_LEN) != 0)
        return 0;
    memcpy(out, p.payload, len);
    return 1;
}

// Moves on along the hop list after the packets of a hop, heard or missed;
// `index` is the hop of the slot just passed.
static void next_slot(struct ToyRx* rx, int index)
{
    const u8 per_hop = rx->r.link.per_hop ? rx->r.link.per_hop : 1;
    if (index != rx->r.hop) {
        rx->r.hop = (u8)index;
        rx->r.hop_packets = 0;
    }
    if (++rx->r.hop_packets >= per_hop) {
        rx->r.hop_packets = 0;
        rx->r.hop = (u8)((rx->r.hop + 1) % rx->r.link.num_hops);
    }
    listen(rx);
}

// The place of RF channel `ch` in the hop list from the hop tuned to on, -1
// when it is not on it.
static int hop_index(const struct ToyRx* rx, u8 ch)
{
    const int n = rx->r.link.num_hops;
    for (int i = 0; i < n; i++)
        if (rx->r.link.hops[(rx->r.hop + i) % n] == ch)
            return (rx->r.hop + i) % n;
    return -1;
}

static void good_frame(struct ToyRx* rx, const struct AirFrame* f, u8 rssi)
{
    struct RxState* st = rx->r.st;
    const u32 now = EMU_NowMs();
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        u32 gap = now - st->last_frame_ms;
        if (gap && (!rx->r.period || gap < rx->r.period))
            rx->r.period = gap;
    }
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = (u8)((f->freq_khz - NRFMODEL_Freq(0)) / 1000);
    st->last_frame_ms = now;
    rx->r.due = now + rx->r.period;
    if (rx->proto->reply && rx->proto->reply(&rx->r.link, st, st->lost_frames != rx->r.lost_at_reply, rx->r.reply)) {
        rx->r.reply_pending = 1;
        rx->r.lost_at_reply = st->lost_frames;
        rx->r.reply_at = f->end_ms + REPLY_DELAY_US;
        rx->r.reply_ch = st->channel;
    }
    if (rx->r.link.num_hops) {
        const int index = hop_index(rx, st->channel);
        if (index >= 0)
            next_slot(rx, index);
        else
            listen(rx);
    } else {
        listen(rx);
    }
}

// The XN297 checks its own CRC inside the frame, not the nRF24L01's: the
// transmitter's chip adds its CRC or not by when its set-up writes land
// against the start of the transmission, and an XN297 reads past it. What
// must match is the rate and the plain framing (no packet control field).
static int plain_framing(const struct AirFrame* f)
{
    const u32 crc_bits = 3;
    return (f->crc_seed & ~crc_bits) == (NRFMODEL_CrcSeed(0, 0, RATE) & ~crc_bits);
}

void TOYRX_Heard(struct ToyRx* rx, const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = rx->r.st;
    if (!st)
        return;
    u8 p[TOYRX_MAX_PAYLOAD];
    struct ToyRxLink link;
    (void)crc_ok;
    if (!plain_framing(f)) {
        st->ignored++;
        return;
    }
    if (!st->bound) {
        memset(&link, 0, sizeof(link));
        if (decode(rx, f, bind_addr(rx), p) && rx->proto->bind(p, &link))
            bound(rx, &link);
        else
            st->ignored++;
        return;
    }
    if (decode(rx, f, rx->r.link.addr, p) && rx->proto->data(p, &rx->r.link, st)) {
        good_frame(rx, f, rssi);
        return;
    }
    // Its own transmitter's bind packets, sent again at each start, are no
    // fault; anything else is.
    memset(&link, 0, sizeof(link));
    if (decode(rx, f, bind_addr(rx), p) && rx->proto->bind(p, &link) &&
        memcmp(link.addr, rx->r.link.addr, TOYRX_ADDR_LEN) == 0 && link.id == rx->r.link.id)
        return;
    st->ignored++;
}

static void send_reply(struct ToyRx* rx)
{
    struct Xn297Packet x;
    memset(&x, 0, sizeof(x));
    memcpy(x.addr, rx->r.link.addr, TOYRX_ADDR_LEN);
    x.len = rx->proto->payload_len;
    memcpy(x.payload, rx->r.reply, x.len);
    struct AirFrame f;
    const u32 air = XN297AIR_Encode(&x, &MODE, rx->r.reply_ch, RATE, &f);
    f.power = POWER;
    AIR_Send(rx->r.station, &f, air);
    rx->r.st->telemetry_sent++;
}

void TOYRX_Tick(struct ToyRx* rx, struct RxState* st, u32 now)
{
    if (rx->r.reply_pending && (s32)(now - rx->r.reply_at) >= 0) {
        rx->r.reply_pending = 0;
        send_reply(rx);
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    // A packet is lost when half a period has passed after it was due.
    if (rx->r.period && (s32)(now - rx->r.due) >= (s32)(rx->r.period / 2)) {
        st->lost_frames++;
        rx->r.due += rx->r.period;
        if (following(rx))
            next_slot(rx, rx->r.hop);
    }
    const u32 since = now - st->last_frame_ms;
    if (since >= FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        listen(rx);
    } else if (since >= HOLD_US && st->link == RX_LINKED) {
        // Lost the link: searches every channel again.
        st->link = RX_HOLD;
        listen(rx);
    }
}

u8 TOYRX_Sum(const u8* p, int from, int to)
{
    u8 s = 0;
    for (int i = from; i <= to; i++)
        s = (u8)(s + p[i]);
    return s;
}

u16 TOYRX_Pulse(s32 v, s32 a, s32 b)
{
    if (a == b)
        return 1500;
    s32 num = (v - a) * 1000, den = b - a;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    s32 us = 1000 + (num + (num >= 0 ? den / 2 : -den / 2)) / den;
    return (u16)(us < 1000 ? 1000 : us > 2000 ? 2000 : us);
}

u16 TOYRX_Switch(int on)
{
    return on ? 2000 : 1000;
}

u16 TOYRX_SidePulse(u8 b, int max)
{
    const int d = b & 0x7F;
    return b & 0x80 ? TOYRX_Pulse(max + d, 0, 2 * max) : TOYRX_Pulse(max - d, 0, 2 * max);
}
