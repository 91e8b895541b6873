// The virtual SymaX receiver, standard or X5C as the model's "SymaX5C"
// option names it (a model has one kind of receiver).
// Standard: binds from a bind packet on the bind address (the transmitter's
// five address bytes, last first), takes that address as its data address
// and works out the four hop channels from its first byte, as the
// transmitter does. X5C: one fixed address and fixed hop lists, so it binds
// from the fixed bind packet and has no ID. It follows the data hops (two
// packets a channel, 4 ms apart) and decodes the sign-and-magnitude sticks
// into 1000 .. 2000 us (channel 3, the throttle, comes as 0 .. 255) and the
// flag bits into switch pulses on channels 6-9; channel 5 is not sent, so
// output 5 gives no pulse, nor does output 9 of the X5C (no headless bit).
// No fail-safe positions: hold, then no pulse. The link is one-way.
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/nrf_rx_link.h"
#include "target/common/emu/radio/receiver.h"

#define STD_LEN 10
#define X5C_LEN 16
#define STD_HOPS 4
#define NUM_OUT 9

static const u32 PERIOD_US = 4000;
static const u32 RATE_STD = 250000, RATE_X5C = 1000000;
static const u8 STD_BIND_ADDR[NRFLINK_ADDR] = {0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
static const u8 X5C_ADDR[NRFLINK_ADDR] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
static const u8 X5C_HOPS[] = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                              0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
// The fifth address byte of every standard transmitter.
static const u8 STD_ADDR_LAST = 0xA2;

static struct {
    struct NrfLink link;
    u8 x5c;      // the kind of receiver
} sx;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"SymaX receiver", AIR_RECEIVER, {}, heard};

static int model_x5c() { return Model.proto_opts[0] == 1; }

// The standard data hops from the first address byte.
static void std_hops(u8 a, u8* chans)
{
    static const u8 s1[STD_HOPS] = {10, 26, 42, 58};
    static const u8 s2[STD_HOPS] = {42, 10, 66, 34};
    static const u8 s3[STD_HOPS] = {26, 58, 18, 50};
    static const u8 l30[STD_HOPS] = {0x21, 0x41, 0x18, 0x38};
    static const u8 l31[STD_HOPS] = {0x21, 0x41, 0x18, 0x39};
    const u8 l = a & 0x1F;
    for (int i = 0; i < STD_HOPS; i++) {
        if (!(a & 0x10))
            chans[i] = (u8)((l == 6 ? 7 : l) + s1[i]);
        else if (l < 24)
            chans[i] = (u8)(s2[i] + (a & 7) + (l == 22 && i < 2 ? 1 : 0));
        else if (l < 30)
            chans[i] = (u8)(s3[i] + (a & 7));
        else
            chans[i] = l == 30 ? l30[i] : l31[i];
    }
}

// The link of the receiver's kind; standard: with the data address `addr`.
static void set_link(const u8* addr)
{
    struct NrfLink* l = &sx.link;
    l->crc = 2;
    l->enhanced = 0;
    l->addr_len = NRFLINK_ADDR;
    l->per_hop = 2;
    l->period_us = PERIOD_US;
    if (sx.x5c) {
        l->rate = RATE_X5C;
        memcpy(l->addr, X5C_ADDR, NRFLINK_ADDR);
        memcpy(l->hops, X5C_HOPS, sizeof(X5C_HOPS));
        l->num_hops = sizeof(X5C_HOPS);
    } else {
        l->rate = RATE_STD;
        memcpy(l->addr, addr, NRFLINK_ADDR);
        std_hops(addr[0], l->hops);
        l->num_hops = STD_HOPS;
    }
}

static u32 id_of(const u8* addr)
{
    return (u32)addr[0] << 24 | (u32)addr[1] << 16 | (u32)addr[2] << 8 | addr[3];
}

static void listen()
{
    struct NrfLink* l = &sx.link;
    if (l->st->bound)
        NRFLINK_Listen(l);
    else
        NRFLINK_ListenFor(l, sx.x5c ? X5C_ADDR : STD_BIND_ADDR, l->rate, AIR_ANY_FREQ);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&sx, 0, sizeof(sx));
    sx.link.st = st;
    sx.link.station = AIR_Attach(&station);
    sx.x5c = (u8)model_x5c();
    set_link(STD_BIND_ADDR);
    st->link = RX_UNBOUND;
    listen();
}

static void resume(struct RxState* st)
{
    NRFLINK_Resume(&sx.link, st, &station);
    listen();
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    u8 addr[NRFLINK_ADDR] = {(u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id, STD_ADDR_LAST};
    set_link(addr);
    NRFLINK_Bound(&sx.link, sx.x5c ? 0 : id, NUM_OUT);
}

static u8 std_check(const u8* p)
{
    u8 x = 0;
    for (int i = 0; i < STD_LEN - 1; i++)
        x ^= p[i];
    return (u8)(x + 0x55);
}

static int std_bind_packet(const u8* p)
{
    return p[5] == 0xAA && p[6] == 0xAA && p[7] == 0xAA && p[8] == 0 && p[9] == std_check(p);
}

static int x5c_bind_packet(const u8* p)
{
    static const u8 bind[X5C_LEN] = {0, 0, 0, 0, 0, 0, 0, 0xAE, 0xA9, 0, 0, 0, 0, 0, 0xC0, 0x17};
    return memcmp(p, bind, X5C_LEN) == 0;
}

// A data packet's form: its check and its fixed bits.
static int data_packet(const u8* p)
{
    if (sx.x5c)
        return p[7] == 0xAE && p[8] == 0xA9 && (p[14] & 0x04) && p[15] == NRFLINK_Sum(p, X5C_LEN - 1);
    return (p[5] & 0xC0) == 0xC0 && p[8] == 0 && p[9] == std_check(p);
}

// Throttle 0 .. 255 back to sign and magnitude.
static u8 throttle_code(u8 t) { return t >= 128 ? (u8)(t - 128) : (u8)(0x80 | (127 - t)); }

static void decode(struct RxState* st, const u8* p)
{
    u16* out = st->pulse_us;
    out[2] = NRFLINK_SignPulse(throttle_code(p[0]));
    out[4] = 0;
    if (sx.x5c) {
        out[3] = NRFLINK_SignPulse(p[1]);
        out[1] = NRFLINK_SignPulse(p[2] ^ 0x80);
        out[0] = NRFLINK_SignPulse(p[3]);
        out[5] = NRFLINK_SwitchPulse(p[14] & 0x01);
        out[6] = NRFLINK_SwitchPulse(p[14] & 0x08);
        out[7] = NRFLINK_SwitchPulse(p[14] & 0x10);
        out[8] = 0;
    } else {
        out[1] = NRFLINK_SignPulse(p[1]);
        out[3] = NRFLINK_SignPulse(p[2]);
        out[0] = NRFLINK_SignPulse(p[3]);
        out[5] = NRFLINK_SwitchPulse(p[6] & 0x40);
        out[6] = NRFLINK_SwitchPulse(p[4] & 0x40);
        out[7] = NRFLINK_SwitchPulse(p[4] & 0x80);
        out[8] = NRFLINK_SwitchPulse(p[7] & 0x80);
    }
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = sx.link.st;
    if (!st)
        return;
    const int len = sx.x5c ? X5C_LEN : STD_LEN;
    if (!crc_ok || f->len != len) {
        st->ignored++;
        return;
    }
    const u8* p = f->data;
    if (!st->bound) {
        if (sx.x5c ? !x5c_bind_packet(p) : !std_bind_packet(p)) {
            st->ignored++;
            return;
        }
        u8 addr[NRFLINK_ADDR];
        for (int i = 0; i < NRFLINK_ADDR; i++)
            addr[i] = p[NRFLINK_ADDR - 1 - i];
        set_link(addr);
        NRFLINK_Bound(&sx.link, sx.x5c ? 0 : id_of(addr), NUM_OUT);
        return;
    }
    // The X5C's bind packets share the data address: the rest of them are
    // no data, and no fault.
    if (sx.x5c && x5c_bind_packet(p))
        return;
    if (!data_packet(p)) {
        st->ignored++;
        return;
    }
    if (NRFLINK_Take(&sx.link, f, rssi))
        decode(st, p);
}

static void tick(struct RxState* st, u32 now)
{
    // Another kind of receiver in the model: as from the factory.
    if (model_x5c() != sx.x5c)
        power_on(st);
    NRFLINK_Tick(&sx.link, now);
}

static int serves(int protocol) { return protocol == PROTOCOL_SymaX; }

extern const struct RadioRx SYMAX_RX = {"SymaX", serves, power_on, resume, tick, bind_to};
