// The XN297's on-air format as a receiver in the model sees it: frames that
// an nRF24L01 sends in the XN297 layout (the XN297 preamble as its address,
// the real address, payload and CRC inside the payload) are decoded, and the
// receiver's answers are built as frames the transmitter's nRF24L01 hears.
// Written apart from the transmitter's XN297 layer on purpose, so a fault in
// one is not mirrored by the other.
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"

#define XN297AIR_MAX_PAYLOAD 32

struct Xn297Mode {
    u8 addr_len;     // 3..5
    u8 scrambled;
    u8 crc;          // with the XN297's CRC-16
    u8 enhanced;     // with the packet control field
};

struct Xn297Packet {
    u8 addr[5];      // most significant byte last, as the firmware keeps it
    u8 len;
    u8 payload[XN297AIR_MAX_PAYLOAD];
    u8 pid;
    u8 noack;
};

// Decodes `f` with `len` payload bytes: 1 when it is an XN297 frame in `mode`
// whose CRC (when on) checks.
int XN297AIR_Decode(const struct AirFrame* f, const struct Xn297Mode* mode, int len, struct Xn297Packet* out);
// The frame an XN297 sends with `p` (plain format), as an nRF24L01 listening
// with the XN297 layer's receive address and its own CRC off hears it, on
// nRF24L01 channel `ch` at `rate`; its air time in microseconds.
u32 XN297AIR_Encode(const struct Xn297Packet* p, const struct Xn297Mode* mode, u8 ch, u32 rate,
                    struct AirFrame* f);
// The address an nRF24L01 sending XN297 frames transmits to (the XN297
// preamble), in register order, for an XN297 address of `addr_len` bytes.
int XN297AIR_PreambleAddr(int addr_len, u8* addr);
