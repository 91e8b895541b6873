// The engine of the virtual receivers of the XN297 toy protocols (Bayang,
// CG023, H8-3D, DM002): scrambled XN297 frames with their CRC at 1 Mbps, a
// bind phase on a fixed address, then data on the data address and a short
// hop list. The engine hears the air, binds, follows the hop list one slot a
// packet, counts frames, lost frames, fail-safe events and ignored frames,
// holds and then stops the pulses when packets stop (the protocols carry no
// fail-safe positions) and sends a protocol's telemetry frame back on the
// channel of the packet it answers. Each protocol gives its packet rules in
// a `struct ToyRxProto`, and TOYRX_RECEIVER makes its receiver of them.
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/receiver.h"

#define TOYRX_ADDR_LEN 5
#define TOYRX_MAX_HOPS 16
#define TOYRX_MAX_PAYLOAD 32
#define TOYRX_EXTRA 8

// What a bind packet (or a bind to an ID) tells the receiver.
struct ToyRxLink {
    u8 addr[TOYRX_ADDR_LEN];  // the data address, as the XN297 layer keeps it
    u8 hops[TOYRX_MAX_HOPS];
    u8 num_hops;              // 0: every channel is searched
    u8 per_hop;               // packets on each hop channel (0 counts as 1)
    u32 id;                   // the transmitter ID shown
    u8 extra[TOYRX_EXTRA];    // the protocol's own: ID bytes, format, telemetry
};

struct ToyRxProto {
    int protocol;
    u8 payload_len;
    u8 num_outputs;
    // The bind address; null: `bind_addr`.
    const u8* (*bind_address)();
    u8 bind_addr[TOYRX_ADDR_LEN];
    // 1 when `p` is a sound bind packet, with what it tells in `link`.
    int (*bind)(const u8* p, struct ToyRxLink* link);
    // Bound to another transmitter's `id` without its bind packet.
    void (*bind_id)(u32 id, struct ToyRxLink* link);
    // A packet on the data address: 1 when it is a sound data packet of
    // `link` (the pulses then set), else 0.
    int (*data)(const u8* p, const struct ToyRxLink* link, struct RxState* st);
    // Telemetry, or null: fills `out` (payload_len bytes) to send back after
    // a data packet (`lost`: a packet was lost since the last answer); 0 to
    // send nothing.
    int (*reply)(const struct ToyRxLink* link, const struct RxState* st, int lost, u8* out);
};

// A receiver's run state.
struct ToyRxRun {
    struct RxState* st;
    int station;
    struct ToyRxLink link;
    u32 period;             // the shortest time between two good packets
    u32 due;                // when the next packet is due
    u8 hop;                 // the hop tuned to while following
    u8 hop_packets;         // packets heard or missed on it
    u8 reply_pending;
    u32 reply_at;
    u8 reply_ch;
    u8 reply[TOYRX_MAX_PAYLOAD];
    u32 lost_at_reply;      // its lost count at the last answer
};

struct ToyRx {
    const struct ToyRxProto* proto;
    struct AirStation* station_rec;
    struct ToyRxRun r;
};

void TOYRX_PowerOn(struct ToyRx* rx, struct RxState* st);
void TOYRX_Resume(struct ToyRx* rx, struct RxState* st);
void TOYRX_BindTo(struct ToyRx* rx, struct RxState* st, u32 id);
void TOYRX_Tick(struct ToyRx* rx, struct RxState* st, u32 now);
void TOYRX_Heard(struct ToyRx* rx, const struct AirFrame* f, int crc_ok, u8 rssi);

// The 8-bit sum of bytes `from` .. `to` of `p`.
u8 TOYRX_Sum(const u8* p, int from, int to);
// The pulse of value `v` on the protocol's scale `a` .. `b` (a > b: an
// inverted channel): 1000 us at a, 2000 us at b, rounded, kept within.
u16 TOYRX_Pulse(s32 v, s32 a, s32 b);
// A switch channel: 2000 us when on, 1000 us when off.
u16 TOYRX_Switch(int on);
// A byte with the side in its top bit and the deflection in the rest, 0 ..
// `max` each way: 1500 us at 0 and 0x80, 1000 us at `max` (full left),
// 2000 us at 0x80 + `max` (full right).
u16 TOYRX_SidePulse(u8 b, int max);

// Defines the receiver `rx_name` (a `struct RadioRx` named `name`) of the
// protocol rules `proto`, with its engine record and its station.
#define TOYRX_RECEIVER(rx_name, name, proto)                                                   \
    static void rx_name##_heard(const struct AirFrame* f, int crc_ok, u8 rssi);                 \
    static struct AirStation rx_name##_station = {name " receiver", AIR_RECEIVER, {},           \
                                                  rx_name##_heard};                             \
    static struct ToyRx rx_name##_rx = {&(proto), &rx_name##_station, {}};                      \
    static void rx_name##_heard(const struct AirFrame* f, int crc_ok, u8 rssi)                  \
    {                                                                                           \
        TOYRX_Heard(&rx_name##_rx, f, crc_ok, rssi);                                            \
    }                                                                                           \
    static int rx_name##_serves(int protocol) { return protocol == (proto).protocol; }          \
    static void rx_name##_power_on(struct RxState* st) { TOYRX_PowerOn(&rx_name##_rx, st); }    \
    static void rx_name##_resume(struct RxState* st) { TOYRX_Resume(&rx_name##_rx, st); }       \
    static void rx_name##_tick(struct RxState* st, u32 now) { TOYRX_Tick(&rx_name##_rx, st, now); } \
    static void rx_name##_bind_to(struct RxState* st, u32 id) { TOYRX_BindTo(&rx_name##_rx, st, id); } \
    extern const struct RadioRx rx_name = {name,            rx_name##_serves, rx_name##_power_on, \
                                           rx_name##_resume, rx_name##_tick,  rx_name##_bind_to}
