// The virtual H8-3D receiver (H8 3D, H20H, H20 Mini or H30 Mini, by the
// model's "Format", the receiver fitted being the one of that model): binds
// from the bind packet's four ID bytes and works out its hop channels from
// them (H8 3D: from each ID byte; the others: the ID's row of the format's
// table, else it searches every channel), follows them one packet each
// (H20H: eight packets each on two channels), and turns the data packets of
// that ID into eleven pulses: throttle 0 .. 255, elevator and aileron 67 ..
// 187 (187 .. 67 on the H30 Mini), the rudder as a side bit and 0 .. 60 each
// way (H20H: 67 .. 187), all 1000 .. 2000 us, the flag channels as 1000 or
// 2000 us and channel 11 as 1000, 1500 or 2000 us. No fail-safe positions
// and no telemetry: when packets stop the outputs hold, then give no pulse.
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/radio/receiver.h"
#include "target/common/emu/radio/rx_nrf24_toy.h"

#define PACKET_LEN 20
#define NUM_OUT 11
#define ID_LEN 4
#define NUM_HOPS 4
#define H20H_HOPS 2

enum { FORMAT_H8_3D = 0, FORMAT_H20H, FORMAT_H20_MINI, FORMAT_H30_MINI };

static const u8 MARK = 0x13;
static const u8 MARK_H20H = 0x14;
static const u8 BIND_KIND = 0x01;
static const u8 DATA_KIND = 0x03;
static const u8 H20H_PER_HOP = 8;
static const int RUDDER_MAX = 60;
static const u8 SWITCH3_LOW = 0x08;
static const u8 SWITCH3_HIGH = 0x04;

static const u8 ADDR[TOYRX_ADDR_LEN] = {0xC4, 0x57, 0x09, 0x65, 0x21};
static const u8 ADDR_H20H[TOYRX_ADDR_LEN] = {0xEE, 0xDD, 0xCC, 0xBB, 0x11};
// The IDs these formats' transmitters come with, and their hop channels.
static const u8 h20h_ids[][ID_LEN + H20H_HOPS] = {
    {0x83, 0x3C, 0x60, 0x00, 0x47, 0x3E},
    {0x5C, 0x2B, 0x60, 0x00, 0x4A, 0x3C},
    {0x57, 0x07, 0x00, 0x00, 0x41, 0x48},
};
static const u8 mini_ids[][ID_LEN + NUM_HOPS] = {
    {0xB4, 0xBB, 0x09, 0x00, 0x3E, 0x45, 0x47, 0x4A},
    {0x94, 0x9D, 0x0B, 0x00, 0x3E, 0x43, 0x49, 0x4A},
    {0xD1, 0xD0, 0x00, 0x00, 0x3F, 0x42, 0x46, 0x4A},
    {0xCB, 0xCD, 0x04, 0x00, 0x41, 0x43, 0x46, 0x4A},
};

// Flag channels: byte, bit, output.
static const struct {
    u8 byte, bit, out;
} flag_bits[] = {
    {17, 0x08, 4}, {17, 0x01, 5}, {18, 0x40, 6}, {18, 0x80, 7}, {17, 0x10, 8}, {17, 0x20, 9},
};

static int format() { return Model.proto_opts[0]; }
static const u8* address() { return format() == FORMAT_H20H ? ADDR_H20H : ADDR; }
static u8 mark() { return format() == FORMAT_H20H ? MARK_H20H : MARK; }

// The hop channels of a table's row whose ID is `id`; 0 when none is.
static int table_hops(const u8* table, int rows, int width, const u8* id, struct ToyRxLink* link)
{
    for (int r = 0; r < rows; r++) {
        const u8* row = table + r * width;
        if (memcmp(row, id, ID_LEN) == 0) {
            link->num_hops = (u8)(width - ID_LEN);
            memcpy(link->hops, row + ID_LEN, link->num_hops);
            return 1;
        }
    }
    return 0;
}

static void set_id(const u8* id, struct ToyRxLink* link)
{
    memcpy(link->addr, address(), TOYRX_ADDR_LEN);
    memcpy(link->extra, id, ID_LEN);
    link->id = (u32)id[0] << 24 | (u32)id[1] << 16 | (u32)id[2] << 8 | id[3];
    link->per_hop = 1;
    link->num_hops = 0;
    switch (format()) {
    case FORMAT_H20H:
        table_hops(&h20h_ids[0][0], 3, ID_LEN + H20H_HOPS, id, link);
        link->per_hop = H20H_PER_HOP;
        break;
    case FORMAT_H20_MINI:
    case FORMAT_H30_MINI:
        table_hops(&mini_ids[0][0], 4, ID_LEN + NUM_HOPS, id, link);
        break;
    default:
        for (int k = 0; k < NUM_HOPS; k++)
            link->hops[k] = (u8)(15 * k + ((id[k] / 16 + (id[k] & 0x0F)) % 15) + 6);
        link->num_hops = NUM_HOPS;
        break;
    }
}

// The head every packet carries: mark, ID, kind, the ID's sum; and the sum
// of bytes 9-18 at the end.
static int sound(const u8* p, u8 kind)
{
    return p[0] == mark() && p[7] == kind && p[8] == TOYRX_Sum(p, 1, 4) && p[19] == TOYRX_Sum(p, 9, 18);
}

static int bind(const u8* p, struct ToyRxLink* link)
{
    if (!sound(p, BIND_KIND))
        return 0;
    set_id(p + 1, link);
    return 1;
}

static void bind_id(u32 id, struct ToyRxLink* link)
{
    const u8 b[ID_LEN] = {(u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id};
    set_id(b, link);
}

static int data(const u8* p, const struct ToyRxLink* link, struct RxState* st)
{
    if (!sound(p, DATA_KIND) || memcmp(p + 1, link->extra, ID_LEN) != 0)
        return 0;
    const int f = format();
    const int reversed = f == FORMAT_H30_MINI;
    st->pulse_us[0] = reversed ? TOYRX_Pulse(p[12], 187, 67) : TOYRX_Pulse(p[12], 67, 187);
    st->pulse_us[1] = reversed ? TOYRX_Pulse(p[11], 187, 67) : TOYRX_Pulse(p[11], 67, 187);
    st->pulse_us[2] = f == FORMAT_H20H ? TOYRX_Pulse(p[9], 67, 187) : TOYRX_Pulse(p[9], 0, 255);
    st->pulse_us[3] = f == FORMAT_H20H ? TOYRX_Pulse(p[10], 67, 187) : TOYRX_SidePulse(p[10], RUDDER_MAX);
    for (const auto& b : flag_bits)
        st->pulse_us[b.out] = TOYRX_Switch(p[b.byte] & b.bit);
    st->pulse_us[10] = p[18] & SWITCH3_LOW ? 1000 : p[18] & SWITCH3_HIGH ? 2000 : 1500;
    return 1;
}

static const struct ToyRxProto h8_3d = {
    PROTOCOL_H8_3D, PACKET_LEN, NUM_OUT, address, {}, bind, bind_id, data, nullptr,
};

TOYRX_RECEIVER(H8_3D_RX, "H8-3D", h8_3d);
