// The virtual YD717 receiver (or Sky Walker, XinXun, Ni Hui, SymaX4, as the
// model's "Format" option names it) on channel 60. Its chip acknowledges
// every sound packet on the address it listens on, as an auto-acknowledging
// nRF24L01 does (a retransmission, the same packet again within a period, is
// acknowledged again but taken once). Unbound it listens on the format's
// bind address and binds from a bind packet (the transmitter's four address
// bytes, 0xC1 the fifth), acknowledging the rest of the transmitter's bind
// packets before it moves to the data address (the transmitter's chip would
// otherwise still be retrying one when the data starts); bound, it listens
// on that data address, so a transmitter that tries a data packet first
// finds it without a bind. The
// sticks (bytes of 0 .. 255, centre 128; rudder and aileron sent reversed,
// the XinXun's rudder not) become 1000 .. 2000 us, the flag bits switch
// pulses on outputs 5-9; the trims, half the sticks, are not outputs. No
// fail-safe positions: hold, then no pulse.
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/nrf_rx_link.h"
#include "target/common/emu/radio/receiver.h"

#define NUM_OUT 9

static const u32 PERIOD_US = 1000;
// A packet again within this time of the last one is a retransmission.
static const u32 REPEAT_US = 750;
static const u32 RATE = 1000000;
static const u8 CHANNEL = 60;
static const u8 ADDR_LAST = 0xC1;
// The bind packets have stopped when none came for this long.
static const u32 BIND_END_US = 1200;

enum { FORMAT_YD717 = 0, FORMAT_SKYWLKR, FORMAT_XINXUN, FORMAT_NIHUI, FORMAT_SYMAX4 };

static struct {
    struct NrfLink link;
    u8 format;            // the kind of receiver
    u8 last[9];           // the last packet taken, and when it ended
    u32 last_end;
    u8 binding;           // bound, still on the bind address
    u32 bind_end;         // when the last bind packet ended
} yd;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"YD717 receiver", AIR_RECEIVER, {}, heard};

static int model_format()
{
    const int f = Model.proto_opts[0];
    return f >= FORMAT_YD717 && f <= FORMAT_SYMAX4 ? f : FORMAT_YD717;
}

static int packet_len() { return yd.format == FORMAT_YD717 ? 8 : 9; }

static void listen()
{
    struct NrfLink* l = &yd.link;
    if (l->st->bound && !yd.binding) {
        NRFLINK_Listen(l);
        return;
    }
    const u8 b = yd.format == FORMAT_SYMAX4 ? 0x60 : yd.format == FORMAT_NIHUI ? 0x64 : 0x65;
    const u8 bind_addr[NRFLINK_ADDR] = {b, b, b, b, b};
    NRFLINK_ListenFor(l, bind_addr, RATE, NRFMODEL_Freq(CHANNEL));
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&yd, 0, sizeof(yd));
    struct NrfLink* l = &yd.link;
    l->st = st;
    l->station = AIR_Attach(&station);
    yd.format = (u8)model_format();
    l->rate = RATE;
    l->crc = 1;
    l->enhanced = 1;
    l->addr_len = NRFLINK_ADDR;
    l->hops[0] = CHANNEL;
    l->num_hops = 1;
    l->per_hop = 1;
    l->period_us = PERIOD_US;
    st->link = RX_UNBOUND;
    listen();
}

static void resume(struct RxState* st)
{
    NRFLINK_Resume(&yd.link, st, &station);
    listen();
}

static void bind_id(u32 id)
{
    struct NrfLink* l = &yd.link;
    for (int i = 0; i < 4; i++)
        l->addr[i] = (u8)(id >> (24 - 8 * i));
    l->addr[4] = ADDR_LAST;
    NRFLINK_Bound(l, id, NUM_OUT);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    bind_id(id);
}

// The check byte of the formats that send one.
static int sound(const u8* p)
{
    return yd.format == FORMAT_YD717 || p[8] == (u8)~NRFLINK_Sum(p, 8);
}

static int bind_packet(const u8* p)
{
    return p[4] == 0x56 && p[5] == 0xAA && p[6] == (yd.format == FORMAT_NIHUI ? 0x00 : 0x32) && p[7] == 0;
}

static void decode(struct RxState* st, const u8* p)
{
    u16* out = st->pulse_us;
    out[0] = NRFLINK_BytePulse((u8)(255 - p[4]));
    out[1] = NRFLINK_BytePulse(p[3]);
    out[2] = NRFLINK_BytePulse(p[0]);
    out[3] = NRFLINK_BytePulse(yd.format == FORMAT_XINXUN ? p[1] : (u8)(255 - p[1]));
    out[4] = NRFLINK_SwitchPulse((p[7] & 0x0F) == 0x0F);
    for (int i = 0; i < 4; i++)
        out[5 + i] = NRFLINK_SwitchPulse(p[7] & (0x80 >> i));
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = yd.link.st;
    if (!st)
        return;
    if (!crc_ok) {
        st->ignored++;
        return;
    }
    // The chip answers every frame it takes in, before the payload is read.
    NRFLINK_Ack(&yd.link, f);
    const int len = packet_len();
    const u8* p = f->data;
    if (f->len != len || !sound(p)) {
        st->ignored++;
        return;
    }
    if (!st->bound || yd.binding) {
        const u32 id = (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
        if (!bind_packet(p) || (yd.binding && id != st->bound_id)) {
            st->ignored++;
            return;
        }
        if (!yd.binding) {
            bind_id(id);
            yd.binding = 1;
            listen();
        }
        yd.bind_end = f->end_ms;
        return;
    }
    if (st->link == RX_LINKED && f->end_ms - yd.last_end < REPEAT_US && !memcmp(yd.last, p, len))
        return;
    memcpy(yd.last, p, len);
    yd.last_end = f->end_ms;
    if (NRFLINK_Take(&yd.link, f, rssi))
        decode(st, p);
}

static void tick(struct RxState* st, u32 now)
{
    // Another kind of receiver in the model: as from the factory.
    if (model_format() != yd.format)
        power_on(st);
    if (yd.binding && now - yd.bind_end >= BIND_END_US) {
        yd.binding = 0;
        listen();
    }
    NRFLINK_Tick(&yd.link, now);
}

static int serves(int protocol) { return protocol == PROTOCOL_YD717; }

extern const struct RadioRx YD717_RX = {"YD717", serves, power_on, resume, tick, bind_to};
