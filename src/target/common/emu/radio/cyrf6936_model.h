// The CYRF6936 chip model of the virtual radio, and what the receivers that
// talk to it need to know of its air format.
#pragma once

#include "common.h"

// Air time in microseconds of a packet of `len` bytes sent with transmit
// configuration `tx_cfg` (register 0x03: data code length in bit 5, data
// mode in bits 4-3), preamble, start of packet, length byte and CRC included.
u32 CYRF_AirTimeUs(u8 tx_cfg, u8 len);
// The manufacturer ID the model reads out of register 0x25.
extern const u8 CYRF_MODEL_MFG_ID[6];
