// The shared construction of the nRF24L01 toy protocols: the command answers
// every member gives alike, the transmitter ID from the model's fixed ID (by
// the LFSR or the CRC rule), channel scaling and switch flags, and the power
// follow-up after each packet. Each member module describes itself with one
// NrfMember row and keeps its own packet and link state.
#pragma once

#include "common.h"
#include "protocol/interface.h"

// The LFSR seeds of the family.
#define NRF_LFSR_SEED 0xB2C54A2Fu
#define NRF_LFSR_SEED_ALT 0x7649ECA9u

// Channel values at -100 % and +100 %.
#define NRF_CHAN_MIN (-10000)
#define NRF_CHAN_MAX 10000

struct NrfMember {
    const char* const* options;   // null: no options
    u8 num_channels;
    u8 default_channels;
    u8 autobind;
    u8 telemetry_type;            // TELEM_DSM or the like, when telemetry() is set
    void (*init)(int bind);       // stops the timer, sets up the chip, starts the timer
    int (*telemetry)();           // PROTO_TELEM_ON/OFF; null: unsupported
    int bind_on_init;             // PROTOCMD_INIT binds as PROTOCMD_BIND does
};

// The command answers of a member.
const void* NRFFAMILY_Cmds(const struct NrfMember* member, enum ProtoCmds cmd);

// The LFSR state from `seed` stepped over the four bytes of Model.fixed_id
// (lowest first) when it is nonzero, and then four times with 0.
u32 NRFFAMILY_LfsrId(u32 seed);
// Four more steps with 0.
void NRFFAMILY_ZeroSteps(u32* state);
// CRC-32 of Model.fixed_id when it is nonzero, else the CRC-32 of the whole
// model plus that of the whole transmitter record.
u32 NRFFAMILY_CrcId();

// Channel `ch` (0-based) as a switch: on above 0.
int NRFFAMILY_Switch(int ch);
// Channel value limited to -100 % .. +100 %.
s32 NRFFAMILY_Limited(int ch);
// `value` mapped from -100 % .. +100 % onto a .. b (a > b inverts), exactly
// (value + 10000) * (b - a) / 20000 + a.
s32 NRFFAMILY_Scale(s32 value, s32 a, s32 b);
// The same, kept within lo .. hi: values beyond +-100 % must not wrap a
// field round to the far end of its range.
s32 NRFFAMILY_ScaleWithin(s32 value, s32 a, s32 b, s32 lo, s32 hi);
// NRFFAMILY_ScaleWithin over a byte's range 0 .. 255.
u8 NRFFAMILY_ScaleByte(s32 value, s32 a, s32 b);

// -100 %, 0 and +100 % as 0, 128 and 255; beyond the ends 0 or 255.
u8 NRFFAMILY_ToByte(int ch);

// The phases most members share: PHASE_START only advances, PHASE_BIND sends
// *counter bind packets through send(1) and then closes the bind dialog,
// PHASE_DATA sends through send(0).
enum {
    NRF_PHASE_START = 0,
    NRF_PHASE_BIND,
    NRF_PHASE_DATA,
};
void NRFFAMILY_BindThenData(u8* phase, u16* counter, void (*send)(int bind));
// One XN297 frame on `channel`: the XN297 mode with its CRC, the channel,
// cleared flags, an empty FIFO, the frame, and a changed power.
void NRFFAMILY_SendXn297(u8 channel, const u8* packet, int len, u8* tx_power);

// Writes Model.tx_power to the chip when it differs from *tx_power.
void NRFFAMILY_FollowPower(u8* tx_power);
// Payload widths of pipes 0..5, and the receive addresses 0xC3..0xC6 of pipes
// 2..5 that several members write.
void NRFFAMILY_SetPayloadWidths(u8 width);
void NRFFAMILY_SetPipeAddresses();
// Prints `head` followed by " %02x" for bytes first..len-1 of `packet` and a
// line feed, as one console write.
void NRFFAMILY_PrintPacket(const char* head, const u8* packet, int first, int len);
// 8-bit sum of bytes first..last.
u8 NRFFAMILY_Sum(const u8* packet, int first, int last);
