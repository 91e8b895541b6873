// The virtual CG023 receiver (CG023 or YD-829, as the model's "Format"
// says, the receiver fitted being the one of that model): binds from the
// bind packet's two ID bytes, which also give its one channel (the first ID
// byte - 125), and turns the data packets of that ID into nine pulses:
// throttle 0 .. 255, elevator 187 .. 67, aileron 67 .. 187 (the YD-829 sends
// it as -value - 2), the rudder as a side bit and 0 .. 60 each way, all
// 1000 .. 2000 us, and the flag channels as 1000 or 2000 us (the YD-829
// carries no channel 5: it stays off). No fail-safe positions and no
// telemetry: when packets stop the outputs hold, then give no pulse.
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/radio/receiver.h"
#include "target/common/emu/radio/rx_nrf24_toy.h"

#define PACKET_LEN 15
#define NUM_OUT 9

static const u8 BIND_MARK = 0xAA;
static const u8 DATA_MARK = 0x55;
static const u8 CHANNEL_OFFSET = 125;
static const u8 FILLER = 0x20;
static const int RUDDER_MAX = 60;
static const int FORMAT_YD829 = 1;

// Flag channels of byte 13: bit, output.
struct Flag {
    u8 bit, out;
};
static const struct Flag cg023_flags[] = {{0x10, 4}, {0x01, 5}, {0x08, 6}, {0x04, 7}, {0x02, 8}};
static const struct Flag yd829_flags[] = {{0x01, 5}, {0x80, 6}, {0x40, 7}, {0x20, 8}};

// Bind and data packets alike go to this address.
static const u8 ADDR[TOYRX_ADDR_LEN] = {0x26, 0xA8, 0x67, 0x35, 0xCC};

static int yd829() { return Model.proto_opts[0] == FORMAT_YD829; }
static const u8* address() { return ADDR; }

static void set_id(u8 id0, u8 id1, struct ToyRxLink* link)
{
    memcpy(link->addr, ADDR, TOYRX_ADDR_LEN);
    link->extra[0] = id0;
    link->extra[1] = id1;
    link->id = (u32)id0 << 8 | id1;
    link->hops[0] = (u8)(id0 - CHANNEL_OFFSET);
    link->num_hops = 1;
    link->per_hop = 1;
}

// The bytes every packet carries alike.
static int sound(const u8* p)
{
    return p[3] == 0 && p[4] == 0 && p[9] == FILLER && p[14] == 0;
}

static int bind(const u8* p, struct ToyRxLink* link)
{
    if (p[0] != BIND_MARK || !sound(p))
        return 0;
    set_id(p[1], p[2], link);
    return 1;
}

static void bind_id(u32 id, struct ToyRxLink* link) { set_id((u8)(id >> 8), (u8)id, link); }

static int data(const u8* p, const struct ToyRxLink* link, struct RxState* st)
{
    if (p[0] != DATA_MARK || !sound(p) || p[1] != link->extra[0] || p[2] != link->extra[1])
        return 0;
    const u8 aileron = yd829() ? (u8)(-p[8] - 2) : p[8];
    st->pulse_us[0] = TOYRX_Pulse(aileron, 67, 187);
    st->pulse_us[1] = TOYRX_Pulse(p[7], 187, 67);
    st->pulse_us[2] = TOYRX_Pulse(p[5], 0, 255);
    st->pulse_us[3] = TOYRX_SidePulse(p[6], RUDDER_MAX);
    st->pulse_us[4] = TOYRX_Switch(0);
    if (yd829()) {
        for (const auto& f : yd829_flags)
            st->pulse_us[f.out] = TOYRX_Switch(p[13] & f.bit);
    } else {
        for (const auto& f : cg023_flags)
            st->pulse_us[f.out] = TOYRX_Switch(p[13] & f.bit);
    }
    return 1;
}

static const struct ToyRxProto cg023 = {
    PROTOCOL_CG023, PACKET_LEN, NUM_OUT, address, {}, bind, bind_id, data, nullptr,
};

TOYRX_RECEIVER(CG023_RX, "CG023", cg023);
