// The link layer that the virtual receivers of the plain nRF24L01 toy
// protocols (SymaX, V202, YD717) share: what the receiver's chip listens
// for, the acknowledgement an auto-acknowledging receiver's chip sends back,
// and a slot clock that follows a hop list with a fixed number of packets on
// each channel. While it searches, the receiver hears every channel (as a
// real one finds its transmitter by scanning) and works out its place in the
// list from the channels and times of the packets it hears; once the place
// is certain it listens on one channel a slot and misses what is sent
// elsewhere. A slot without a good packet counts as lost; after 50 ms
// without one the outputs hold and the receiver searches again, and after a
// second it goes to fail-safe with no pulse (none of these links carries
// fail-safe positions).
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/receiver.h"

#define NRFLINK_ADDR 5
#define NRFLINK_MAX_HOPS 16

struct NrfLink {
    struct RxState* st;
    int station;
    // The air set-up: rate in bits per second, CRC bytes, packet control
    // field, address in register order.
    u32 rate;
    u8 crc;
    u8 enhanced;
    u8 addr[NRFLINK_ADDR];
    u8 addr_len;
    // The hop list: packets on each channel, time between packets.
    u8 hops[NRFLINK_MAX_HOPS];
    u8 num_hops;
    u8 per_hop;
    u32 period_us;
    // Following: the slot of the next packet and when it has ended; while
    // not yet certain, the slots the last packet heard may have been in.
    u8 synced;
    u8 slot;
    u32 due;
    u32 places;
    u32 last_end;
    // An acknowledgement waiting for the chip's turnaround.
    u8 ack_pending;
    u32 ack_at;
    struct AirFrame ack;
};

// Listens on the link's address: on the channel of the next slot when
// following, on the only channel of a one-channel list, else everywhere.
void NRFLINK_Listen(struct NrfLink* l);
// Listens for `addr` (the link's length) at `rate` on `freq_khz` (or
// AIR_ANY_FREQ), with the link's CRC and framing: a bind address.
void NRFLINK_ListenFor(struct NrfLink* l, const u8* addr, u32 rate, u32 freq_khz);
// The RF channel a frame came on.
u8 NRFLINK_Channel(const struct AirFrame* f);
// A good frame for the link: places it in the hop list, counts it and moves
// on to the next slot; 0 (counted as ignored) when its channel is not on the
// list.
int NRFLINK_Take(struct NrfLink* l, const struct AirFrame* f, u8 rssi);
// The acknowledgement of `f`, sent after the chip's turnaround.
void NRFLINK_Ack(struct NrfLink* l, const struct AirFrame* f);
// Every tick: the acknowledgement due, lost slots, hold and fail-safe.
void NRFLINK_Tick(struct NrfLink* l, u32 now);
// Becomes the model's receiver again: attached, and searching its place
// afresh, holding the outputs when it was linked (the caller listens).
void NRFLINK_Resume(struct NrfLink* l, struct RxState* st, struct AirStation* station);
// Bound: searching, with no pulse yet, until the first good frame.
void NRFLINK_Bound(struct NrfLink* l, u32 id, u8 num_outputs);

// 8-bit sum of `n` bytes.
u8 NRFLINK_Sum(const u8* p, int n);

// Pulse widths: 1000 us at -100 %, 1500 us at 0, 2000 us at +100 %.
// A byte of 0 .. 255 with its centre at 128; sign and magnitude (bit 7 for
// negative, 0 .. 127 for 0 .. 100 %); a switch.
u16 NRFLINK_BytePulse(u8 b);
u16 NRFLINK_SignPulse(u8 code);
u16 NRFLINK_SwitchPulse(int on);
