// The virtual Bayang receiver: binds from the bind packet (data address,
// the four hop channels, the format's bytes 10-13, whether the transmitter
// listens for telemetry), follows the four hop channels one packet each and
// turns the data packet into twelve pulses: aileron, elevator, throttle and
// rudder from their 10-bit fields (aileron and rudder sent inverted), 1000 ..
// 2000 us, and the eight flag channels as 1000 or 2000 us. With telemetry it
// answers every data packet on its channel: the receiver supply and the
// flight battery in 10 mV steps, a flag for a packet lost since the last
// answer and half its lost-packet count. No fail-safe positions: when packets
// stop the outputs hold, then give no pulse.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"
#include "target/common/emu/radio/rx_nrf24_toy.h"

#define PACKET_LEN 15
#define NUM_OUT 12
#define NUM_HOPS 4

static const u8 BIND_TELEM = 0xA3;
static const u8 BIND_PLAIN = 0xA4;
static const u8 DATA_REGULAR = 0xA5;
static const u8 DATA_OTHER = 0xA6;
static const u8 DATA_MARK = 0xFA;
static const u8 TELEM_MARK = 0x85;
static const u8 LOST_FLAG = 0x08;
static const s32 MAX_10BIT = 1023;
static const s32 MAX_VOLT = 0x7FF;

// What the link keeps in ToyRxLink.extra.
enum { EXTRA_TELEMETRY = 0, EXTRA_TAIL };

// Flag channels of the data packet: byte, bit, output.
static const struct {
    u8 byte, bit, out;
} flag_bits[] = {
    {3, 0x80, 4}, {2, 0x08, 5}, {2, 0x20, 6}, {2, 0x10, 7},
    {2, 0x02, 8}, {2, 0x01, 9}, {3, 0x20, 10}, {3, 0x04, 11},
};

static int bind(const u8* p, struct ToyRxLink* link)
{
    if ((p[0] != BIND_TELEM && p[0] != BIND_PLAIN) || p[14] != TOYRX_Sum(p, 0, 13))
        return 0;
    memcpy(link->addr, p + 1, TOYRX_ADDR_LEN);
    memcpy(link->hops, p + 6, NUM_HOPS);
    link->num_hops = NUM_HOPS;
    link->per_hop = 1;
    link->id = (u32)p[1] << 24 | (u32)p[2] << 16 | (u32)p[3] << 8 | p[4];
    link->extra[EXTRA_TELEMETRY] = p[0] == BIND_TELEM;
    link->extra[EXTRA_TAIL] = p[12];
    link->extra[EXTRA_TAIL + 1] = p[13];
    return 1;
}

static void bind_id(u32 id, struct ToyRxLink* link)
{
    for (int i = 0; i < 4; i++)
        link->addr[i] = (u8)(id >> (24 - 8 * i));
}

// A 10-bit field packed as the high two bits in the low bits of the first
// byte, the low eight in the second.
static s32 field(const u8* p, int at)
{
    return (p[at] & 0x03) << 8 | p[at + 1];
}

static int data(const u8* p, const struct ToyRxLink* link, struct RxState* st)
{
    if ((p[0] != DATA_REGULAR && p[0] != DATA_OTHER) || p[1] != DATA_MARK || p[14] != TOYRX_Sum(p, 0, 13) ||
        p[12] != link->extra[EXTRA_TAIL] || p[13] != link->extra[EXTRA_TAIL + 1])
        return 0;
    st->pulse_us[0] = TOYRX_Pulse(field(p, 4), MAX_10BIT, 0);
    st->pulse_us[1] = TOYRX_Pulse(field(p, 6), 0, MAX_10BIT);
    st->pulse_us[2] = TOYRX_Pulse(field(p, 8), 0, MAX_10BIT);
    st->pulse_us[3] = TOYRX_Pulse(field(p, 10), MAX_10BIT, 0);
    for (const auto& f : flag_bits)
        st->pulse_us[f.out] = TOYRX_Switch(p[f.byte] & f.bit);
    return 1;
}

static s32 volt_field(int sensor)
{
    s32 v = RADIO_Sensor(sensor) / 10;
    return v < 0 ? 0 : v > MAX_VOLT ? MAX_VOLT : v;
}

static int reply(const struct ToyRxLink* link, const struct RxState* st, int lost, u8* out)
{
    if (!link->extra[EXTRA_TELEMETRY])
        return 0;
    const s32 rxv = volt_field(RADIO_SENSOR_RXBATT);
    const s32 bat = volt_field(RADIO_SENSOR_BATT);
    const u32 half_lost = st->lost_frames / 2;
    memset(out, 0, PACKET_LEN);
    out[0] = TELEM_MARK;
    out[3] = (u8)((rxv >> 8) | (lost ? LOST_FLAG : 0));
    out[4] = (u8)rxv;
    out[5] = (u8)(bat >> 8);
    out[6] = (u8)bat;
    out[7] = (u8)(half_lost > 0xFF ? 0xFF : half_lost);
    out[14] = TOYRX_Sum(out, 0, 13);
    return 1;
}

static const struct ToyRxProto bayang = {
    PROTOCOL_BAYANG, PACKET_LEN, NUM_OUT, nullptr, {0, 0, 0, 0, 0}, bind, bind_id, data, reply,
};

TOYRX_RECEIVER(BAYANG_RX, "Bayang", bayang);
