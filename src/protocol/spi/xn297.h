// XN297 emulation on the nRF24L01: the XN297's on-air format (address inside
// the payload, bit-reversed and optionally scrambled payload, its own CRC-16)
// built and taken apart in software, for receivers that carry an XN297. Keeps
// the current addresses, address length, scrambling and CRC modes, and the
// enhanced format's packet identifier; they belong to the one running protocol.
#pragma once

#include "common.h"

enum {
    XN297_UNSCRAMBLED = 0,
    XN297_SCRAMBLED = 1,
};

// The largest frame the nRF24L01 sends or receives.
#define XN297_MAX_FRAME 32

void XN297_SetScrambledMode(u8 mode);
// Addresses of 3 to 5 bytes; a longer length counts as 5, a shorter one as 3
// (bytes the caller did not give read as 0).
void XN297_SetTXAddr(const u8* addr, int len);
void XN297_SetRXAddr(const u8* addr, int len);
// nRF24L01 CONFIG flags; EN_CRC selects the software CRC, the chip's own CRC
// stays off.
void XN297_Configure(u8 flags);
// Each returns the chip's status byte. Lengths beyond what one frame holds are
// cut to fit.
u8 XN297_WritePayload(const u8* msg, int len);
u8 XN297_WriteEnhancedPayload(const u8* msg, int len, int noack, u16 crc_xorout);
u8 XN297_ReadPayload(u8* msg, int len);
// Returns the packet control field's payload length.
int XN297_ReadEnhancedPayload(u8* msg, int len);

u8 bit_reverse(u8 b);
// CRC-16 (polynomial 0x1021) of the top `bits` bits of `a`, continuing `crc`.
u16 crc16_update(u16 crc, u8 a, u8 bits);
