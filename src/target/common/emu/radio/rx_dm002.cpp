// The virtual DM002 receiver: binds from the bind packet (the first four
// bytes of the data address; the fifth, 0xD5, is the same for every
// transmitter), knows the hop channels of the three addresses these
// transmitters use and takes the data on the first of them, where the hop
// rule keeps every data packet (its index advances by an AND with 4, so it
// stays 0); an address it does not know is searched for on every channel.
// The data packet gives throttle 0 .. 200, rudder, aileron and elevator
// 167 .. 87, all 1000 .. 2000 us, and the flag channels as 1000 or 2000 us
// (channel 5's bit is set when the channel is off). No fail-safe positions
// and no telemetry: when packets stop the outputs hold, then give no pulse.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/radio/receiver.h"
#include "target/common/emu/radio/rx_nrf24_toy.h"

#define PACKET_LEN 12
#define NUM_OUT 10
#define ID_LEN 4
#define NUM_HOPS 4

static const u8 BIND_MARK = 0xAA;
static const u8 DATA_MARK = 0x55;
static const u8 ADDR_LAST = 0xD5;
static const u8 CENTRE = 0x7F;
static const u8 DATA_FLAG = 0x08;
static const u8 CH5_OFF = 0x02;

// The addresses these transmitters use and their hop channels.
static const struct {
    u8 addr[ID_LEN];
    u8 hops[NUM_HOPS];
} id_sets[] = {
    {{0x47, 0x93, 0x00, 0x00}, {0x34, 0x39, 0x43, 0x48}},
    {{0xAC, 0xA1, 0x00, 0x00}, {0x35, 0x39, 0x3B, 0x3D}},
    {{0x92, 0x45, 0x01, 0x00}, {0x32, 0x37, 0x41, 0x46}},
};

// Flag channels of byte 9: bit, output.
static const struct {
    u8 bit, out;
} flag_bits[] = {{0x01, 5}, {0x40, 6}, {0x80, 7}, {0x20, 8}, {0x10, 9}};

static void set_addr(const u8* id, struct ToyRxLink* link)
{
    memcpy(link->addr, id, ID_LEN);
    link->addr[ID_LEN] = ADDR_LAST;
    link->id = (u32)id[0] << 24 | (u32)id[1] << 16 | (u32)id[2] << 8 | id[3];
    link->num_hops = 0;
    link->per_hop = 1;
    for (const auto& set : id_sets) {
        if (memcmp(set.addr, id, ID_LEN) == 0) {
            link->hops[0] = set.hops[0];
            link->num_hops = 1;
        }
    }
}

// The bytes every packet carries alike, and the sum.
static int sound(const u8* p)
{
    return p[5] == 0 && p[6] == CENTRE && p[7] == CENTRE && p[8] == CENTRE && p[11] == TOYRX_Sum(p, 0, 10);
}

static int bind(const u8* p, struct ToyRxLink* link)
{
    if (p[0] != BIND_MARK || !sound(p) || p[9] || p[10])
        return 0;
    set_addr(p + 1, link);
    return 1;
}

static void bind_id(u32 id, struct ToyRxLink* link)
{
    const u8 b[ID_LEN] = {(u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id};
    set_addr(b, link);
}

static int data(const u8* p, const struct ToyRxLink* link, struct RxState* st)
{
    if (p[0] != DATA_MARK || !sound(p) || !(p[9] & DATA_FLAG))
        return 0;
    st->pulse_us[0] = TOYRX_Pulse(p[3], 167, 87);
    st->pulse_us[1] = TOYRX_Pulse(p[4], 167, 87);
    st->pulse_us[2] = TOYRX_Pulse(p[1], 0, 200);
    st->pulse_us[3] = TOYRX_Pulse(p[2], 167, 87);
    st->pulse_us[4] = TOYRX_Switch(!(p[9] & CH5_OFF));
    for (const auto& f : flag_bits)
        st->pulse_us[f.out] = TOYRX_Switch(p[9] & f.bit);
    return 1;
}

static const struct ToyRxProto dm002 = {
    PROTOCOL_DM002, PACKET_LEN, NUM_OUT, nullptr, {0x26, 0xA8, 0x67, 0x35, 0xCC}, bind, bind_id, data, nullptr,
};

TOYRX_RECEIVER(DM002_RX, "DM002", dm002);
