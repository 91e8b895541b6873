// The virtual V202 receiver (or JXD-506, as the model's "Format" option
// names it; at the rate its "250kbps" option names): every transmitter sends
// to the same address, so it binds from a bind packet (no sticks, 0xC0 in the
// last flag byte) by the transmitter's three ID bytes, works out the sixteen
// hop channels from them as the transmitter does, and from then on takes
// only packets with that ID. It follows the hops (two packets a channel,
// 4 ms apart) and decodes the sticks (bytes of 0 .. 255, centre 128, the
// rudder, elevator and aileron folded so that 0 % is 0x80 either side) into
// 1000 .. 2000 us, the LED bit onto output 5 (2000 us lit) and the flag bits
// onto switch pulses on outputs 6-11 (JXD-506: output 12 from its
// three-position bits). No fail-safe positions: hold, then no pulse. The
// link is one-way.
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/nrf_rx_link.h"
#include "target/common/emu/radio/receiver.h"

#define V202_LEN 16
#define V202_HOPS 16
#define NUM_OUT 12

static const u32 PERIOD_US = 4000;
static const u32 RATE_1M = 1000000, RATE_250K = 250000;
static const u8 ADDR[NRFLINK_ADDR] = {0x66, 0x88, 0x68, 0x68, 0x68};
static const u8 BIND_FLAGS = 0xC0;
static const u8 HOP_ROWS[4][V202_HOPS] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34, 0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C, 0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20, 0x1F},
};

enum { OPT_FORMAT = 0, OPT_250K = 2 };
enum { FORMAT_V202 = 0, FORMAT_JXD506 };

static struct {
    struct NrfLink link;
    u8 jxd;      // the kind of receiver
    u8 slow;     // at 250 kbit/s
} vr;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"V202 receiver", AIR_RECEIVER, {}, heard};

static int model_jxd() { return Model.proto_opts[OPT_FORMAT] == FORMAT_JXD506; }
static int model_slow() { return Model.proto_opts[OPT_250K] == 1; }

// The hop channels of ID `id` (three bytes, first byte highest).
static void set_hops(u32 id)
{
    struct NrfLink* l = &vr.link;
    const u8 sum = (u8)((id >> 16) + (id >> 8) + id);
    const u8* row = HOP_ROWS[sum & 3];
    const u8 increment = (u8)((sum & 0x1E) >> 2);
    for (int i = 0; i < V202_HOPS; i++) {
        const u8 c = (u8)(row[i] + increment);
        l->hops[i] = (c & 0x0F) ? c : (u8)(c - 3);
    }
    l->num_hops = V202_HOPS;
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&vr, 0, sizeof(vr));
    struct NrfLink* l = &vr.link;
    l->st = st;
    l->station = AIR_Attach(&station);
    vr.jxd = (u8)model_jxd();
    vr.slow = (u8)model_slow();
    l->rate = vr.slow ? RATE_250K : RATE_1M;
    l->crc = 2;
    memcpy(l->addr, ADDR, NRFLINK_ADDR);
    l->addr_len = NRFLINK_ADDR;
    l->per_hop = 2;
    l->period_us = PERIOD_US;
    st->link = RX_UNBOUND;
    // Unbound it hears every channel: no hop list yet.
    NRFLINK_Listen(l);
}

static void resume(struct RxState* st)
{
    NRFLINK_Resume(&vr.link, st, &station);
    NRFLINK_Listen(&vr.link);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    id &= 0xFFFFFF;
    set_hops(id);
    NRFLINK_Bound(&vr.link, id, NUM_OUT);
}

static int bind_packet(const u8* p)
{
    for (int i = 0; i < 7; i++)
        if (p[i])
            return 0;
    return p[10] == 0 && p[11] == 0 && p[12] == 0 && p[13] == 0 && p[14] == BIND_FLAGS;
}

// A folded stick byte back to 0 .. 255.
static u8 unfold(u8 f) { return (f & 0x80) ? f : (u8)(127 - f); }

static void decode(struct RxState* st, const u8* p)
{
    u16* out = st->pulse_us;
    out[0] = NRFLINK_BytePulse(unfold(p[3]));
    out[1] = NRFLINK_BytePulse(unfold(p[2]));
    out[2] = NRFLINK_BytePulse(p[0]);
    out[3] = NRFLINK_BytePulse(unfold(p[1]));
    out[4] = NRFLINK_SwitchPulse(p[14] & 0x10);
    out[5] = NRFLINK_SwitchPulse(p[14] & 0x04);
    out[6] = NRFLINK_SwitchPulse(p[14] & 0x01);
    out[7] = NRFLINK_SwitchPulse(p[14] & 0x02);
    out[8] = NRFLINK_SwitchPulse(p[10] & 0x02);
    if (vr.jxd) {
        out[9] = NRFLINK_SwitchPulse(p[11] & 0x40);
        out[10] = NRFLINK_SwitchPulse(p[10] & 0x80);
        out[11] = (p[11] & 0x02) ? 1000 : (p[11] & 0x01) ? 2000 : 1500;
    } else {
        out[9] = NRFLINK_SwitchPulse(p[10] & 0x08);
        out[10] = NRFLINK_SwitchPulse(p[10] & 0x20);
        out[11] = 0;
    }
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = vr.link.st;
    if (!st)
        return;
    if (!crc_ok || f->len != V202_LEN || f->data[V202_LEN - 1] != NRFLINK_Sum(f->data, V202_LEN - 1)) {
        st->ignored++;
        return;
    }
    const u8* p = f->data;
    const u32 id = (u32)p[7] << 16 | (u32)p[8] << 8 | p[9];
    const int bind = bind_packet(p);
    if (!st->bound) {
        if (!bind) {
            st->ignored++;
            return;
        }
        set_hops(id);
        NRFLINK_Bound(&vr.link, id, NUM_OUT);
    } else if (id != st->bound_id) {
        st->ignored++;
        return;
    }
    // Its transmitter's bind packets keep the link and the hop clock, with
    // no sticks in them.
    if (NRFLINK_Take(&vr.link, f, rssi) && !bind)
        decode(st, p);
}

static void tick(struct RxState* st, u32 now)
{
    // Another kind of receiver in the model: as from the factory.
    if (model_jxd() != vr.jxd || model_slow() != vr.slow)
        power_on(st);
    NRFLINK_Tick(&vr.link, now);
}

static int serves(int protocol) { return protocol == PROTOCOL_V202; }

extern const struct RadioRx V202_RX = {"V202", serves, power_on, resume, tick, bind_to};
