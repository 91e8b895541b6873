// What the FrSky protocols share: the transmitter ID derived from the unique
// ID and the model's fixed ID, and the telemetry decoders the X and two-way
// protocols feed: the S.Port byte stream and its sensor frames, the FrSky hub
// byte stream, and the hub sensor values either may carry. Each protocol owns
// its decoder state records; the decoders write the telemetry store.
#pragma once

#include "common.h"

#define SPORT_FRAME_LEN 8

// Parts of hub GPS values, collected until the last part arrives.
struct s_fr_gps {
    s16 latitude_bp, latitude_ap;
    s16 longitude_bp, longitude_ap;
    s16 altitude_bp;
    s16 velocity_bp;
    u16 day_month;
    u16 year;
    u16 hour_min;
    u16 second;
};

// Decoder state of the hub sensor values (and the S.Port values that share
// the ground level, discharge and GPS date).
struct FrskyHub {
    s32 ground_level;
    u8 ground_set;
    u32 discharge_time;   // ms of the last current value, 0: none yet
    u32 discharge_dAms;   // current (0.1 A) x ms
    struct s_fr_gps fr_gps;
    u8 last_id;
    u16 last_value;
    u8 varioHighPrecision;
    u8 last_cell;
};

// S.Port byte stream: 0x7E starts a frame, 0x7D escapes the next byte.
enum SportStates {
    STATE_DATA_IDLE = 0,
    STATE_DATA_START,
    STATE_DATA_IN_FRAME,
    STATE_DATA_XOR,
};
struct SportStream {
    u8 state;
    u8 count;
    u8 frame[SPORT_FRAME_LEN];
};

// Hub byte stream: 0x5E id low high 0x5E, 0x5D escapes the next byte.
enum TS_STATE {
    TS_IDLE = 0,
    TS_DATA_ID,
    TS_DATA_LOW,
    TS_DATA_HIGH,
    TS_DATA_END,
};
#define TS_XOR 0x80
struct HubStream {
    u8 ts_state;
    u8 data_id;
    u8 lowByte;
    u8 highByte;
};

// The 32-bit transmitter ID; FrSky protocols use its low bits.
u32 FRSKY_GetTxId();
// The CC2500 registers every FrSky protocol sets alike, from FOCCFG to ADDR,
// with its own AGCCTRL2 value.
void FRSKY_WriteCommonRegs(u8 agcctrl2);

void FRSKY_ResetHub(struct FrskyHub* hub);
// One hub sensor value; ids above 59 are ignored.
void FRSKY_ProcessHub(struct FrskyHub* hub, u8 id, u16 value);
// One 8-byte S.Port frame; A2 is scaled by `ad2gain` / 100.
void FRSKY_ProcessSport(struct FrskyHub* hub, const u8* frame, s32 ad2gain);
// One byte of the S.Port stream; the completed frame when it was its eighth
// byte, else null.
const u8* FRSKY_SportByte(struct SportStream* s, u8 byte);
// One byte of the hub stream; completed values go to FRSKY_ProcessHub.
void FRSKY_HubByte(struct HubStream* s, struct FrskyHub* hub, u8 byte);
