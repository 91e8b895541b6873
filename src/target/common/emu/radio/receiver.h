// The interface of a virtual receiver of the virtual radio.
//
// For receivers: a receiver is one `struct RadioRx`, listed in the table of
// radio.cpp (RECEIVERS). The one whose `serves` accepts the current model's
// protocol is the model's receiver: it gets `tick` every 1 ms tick and hears
// the air through an AirStation of its own (air.h, side AIR_RECEIVER). Its
// link state, servo outputs and counters live in the `struct RxState` the
// framework hands it; the framework prints them (korax-sim `radio status`)
// and the window shows them. A receiver keeps its binding when another model
// is chosen, as a real one keeps it in its memory. Sensor values to send as
// telemetry come from RADIO_Sensor (radio.h). Time as on the air: one virtual
// millisecond is one microsecond of protocol time. No allocation, no lock.
//
// Conventions of the counters: `frames` counts good frames; `lost_frames`
// the frame slots in which no good frame came while linked (a receiver's
// flight log); `failsafe_events` each change into fail-safe; `ignored` every
// frame heard and thrown away (wrong length, CRC or ID).
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"

#define RX_MAX_OUTPUTS 16

enum RxLink {
    RX_UNBOUND,   // waiting for a bind; outputs give no pulse
    RX_SEARCHING, // bound, no frame since it was powered; no pulse
    RX_LINKED,    // frames arrive
    RX_HOLD,      // frames stopped: the outputs hold their last pulses
    RX_FAILSAFE,  // stopped for long: the programmed positions, or no pulse
};

struct RxState {
    u8 bound;
    u32 bound_id;                 // the transmitter ID it is bound to
    enum RxLink link;
    u8 num_outputs;
    u16 pulse_us[RX_MAX_OUTPUTS]; // servo pulse widths, 0 = no pulse
    u8 rssi;                      // 0..31 of the last good frame
    u8 channel;                   // RF channel of the last good frame
    u32 frames;
    u32 lost_frames;
    u32 failsafe_events;
    u32 ignored;
    u32 telemetry_sent;
    u32 last_frame_ms;            // clock of the last good frame
};

// Into fail-safe, counted as one event. `no_pulse` 1: every output stops (a
// link without programmed positions); 0: the pulses stay, for the receiver to
// hold or to set to its programmed positions.
static inline void RX_EnterFailsafe(struct RxState* st, int no_pulse)
{
    st->link = RX_FAILSAFE;
    st->failsafe_events++;
    for (int ch = 0; no_pulse && ch < RX_MAX_OUTPUTS; ch++)
        st->pulse_us[ch] = 0;
}

struct RadioRx {
    const char* name;             // as printed: "VAVI", "DSM"
    int (*serves)(int protocol);  // 1 for the protocols it receives
    // Factory state: unbound, no outputs, counters 0, attached to the air.
    void (*power_on)(struct RxState* st);
    // Becomes the model's receiver again (listening as it was left).
    void (*resume)(struct RxState* st);
    void (*tick)(struct RxState* st, u32 now);
    // Bound to `id` as though bound to a transmitter with that ID earlier.
    void (*bind_to)(struct RxState* st, u32 id);
};
