// The air of the emulator's virtual radio: what one station (a chip model or
// a virtual receiver) sends reaches the others that listen in the same family
// of chips, on the same frequency, with the same address; a listener with
// another CRC seed hears the frame with a CRC error.
//
// For chip models and receivers built on it:
// - Time is the emulator's millisecond clock. Protocols write their delays in
//   microseconds and the emulator runs each as a millisecond, so one virtual
//   millisecond stands for one microsecond of protocol time: give air times
//   and receiver timeouts in protocol microseconds and add them to the clock.
// - AIR_Send puts a frame on the air from now until now + its air time; it
//   reaches the listeners when it ends, from AIR_Tick (every 1 ms tick), if
//   they listened from its start to its end. The sender never hears itself.
// - The faults (loss rate, a jammed frequency, out of range) act only between
//   the transmitter side (chip models) and the receiver side (receivers).
// - Everything runs in the tick handler or in the main thread while the tick
//   is stopped: no allocation, no lock, no waiting.
#pragma once

#include "common.h"

enum AirFamily {
    AIR_CYRF6936,
    AIR_A7105,
    AIR_CC2500,
    AIR_NRF24L01,
};

enum AirSide {
    AIR_TRANSMITTER, // a chip model in the transmitter
    AIR_RECEIVER,    // a virtual receiver in the model
};

#define AIR_MAX_PAYLOAD 64
#define AIR_MAX_ADDR 8
// A listener on this frequency hears every frequency at once: a receiver
// waiting for a bind, which a real one finds by scanning.
#define AIR_ANY_FREQ 0u
// Room for every chip model and every receiver at once (one fuzz run meets
// them all) and the stations of tests; radio.cpp checks it at compile time.
#define AIR_MAX_STATIONS 48
// Two frequencies closer than this are the same channel.
#define AIR_CHANNEL_KHZ 250
// The CRC seed of a frame sent, or listened for, without a CRC.
#define AIR_NO_CRC 0xFFFFFFFFu

struct AirFrame {
    u8 family;                 // enum AirFamily
    u32 freq_khz;              // carrier frequency
    u8 addr[AIR_MAX_ADDR];     // SOP code, sync word or address: must match
    u8 addr_len;
    u32 crc_seed;              // CRC seed (or CRC set-up) of the sender
    u8 len;                    // payload bytes
    u8 data[AIR_MAX_PAYLOAD];
    u8 power;                  // transmit power level 0..7 (for the RSSI)
    u32 start_ms, end_ms;      // on the air (set by AIR_Send)
    int sender;                // station number (set by AIR_Send)
};

struct AirListen {
    u8 on;                     // listening at all
    u8 family;
    u32 freq_khz;              // or AIR_ANY_FREQ
    u8 addr[AIR_MAX_ADDR];
    u8 addr_len;
    u32 crc_seed;
    u32 since_ms;              // set by AIR_Listen: frames that started before are missed
};

struct AirStation {
    const char* name;
    u8 side;                   // enum AirSide
    struct AirListen listen;
    // A frame that reached the station; crc_ok is 0 when the seeds differ;
    // rssi 0..31 as the chips report it. The station's listen stays as it
    // was: a chip that takes one packet per start turns it off itself.
    void (*heard)(const struct AirFrame* frame, int crc_ok, u8 rssi);
};

// The stations attached (in order of attaching), for tests and the fuzz
// target that send what a station listens for. Null past the last.
const struct AirStation* AIR_Station(int station);
// Clears the air: no station, no frame in flight, no fault.
void AIR_Reset();
// Adds a station; its number, -1 when the air is full. The record must live on.
int AIR_Attach(struct AirStation* station);
// Starts listening as `listen` says, from now (listen->since_ms is set).
void AIR_Listen(int station, const struct AirListen* listen);
void AIR_StopListening(int station);
// Puts `frame` on the air from now for `air_us` microseconds of protocol time.
void AIR_Send(int station, const struct AirFrame* frame, u32 air_us);
// Takes the station's frames still on the air off it (a transmission aborted).
void AIR_Cancel(int station);
// 1 while a frame of `family` is on the air at `freq_khz` (for an RSSI read).
int AIR_Busy(u8 family, u32 freq_khz);
// Delivers the frames that have ended by `now`. Every tick.
void AIR_Tick(u32 now);

// Faults between the two sides. Loss in per cent (0..100) of the frames in
// each direction, drawn from the air's own generator (the firmware's random
// sequence is left alone); a jammed frequency (0: none) lets nothing through;
// out of range nothing passes at all.
void AIR_SetLoss(int percent);
void AIR_SetJammed(u32 freq_khz);
void AIR_SetInRange(int in_range);
int AIR_Loss();
u32 AIR_Jammed();
int AIR_InRange();
// Frames lost to the faults so far, in each direction.
u32 AIR_Dropped(int to_side);

// The frequency of CYRF6936 channel `ch`: 2400 MHz + ch MHz.
static inline u32 AIR_CyrfFreq(u8 ch) { return 2400000u + ch * 1000u; }
