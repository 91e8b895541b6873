// Register-level model of the CC2500 transceiver on the protocol bus: the
// configuration and status registers, the 64-byte transmit and receive FIFOs,
// the command strobes and the radio state the status byte reports, a
// transmission that ends after its air time at the programmed data rate, and
// reception with the sync word, length filter, address check, CRC and the
// appended status bytes as configured. One record per chip; nothing allocated.
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"

#define CC2500MODEL_NUM_REGS 0x2F
#define CC2500MODEL_FIFO 64

struct CC2500Chip {
    u8 regs[CC2500MODEL_NUM_REGS];
    u8 patable;
    u8 tx_fifo[CC2500MODEL_FIFO];
    u8 tx_count;
    u8 rx_fifo[CC2500MODEL_FIFO];
    u8 rx_head, rx_count;
    u8 state;             // the status byte's state field
    u8 rx_overflow;
    u8 last_rssi, last_lqi, last_crc_ok;
    u8 header;            // the window's header byte, once in_window
    u8 addr;              // the register a burst has reached
    u8 in_window;         // the header byte has come
    u32 tx_end;
    struct AirFrame tx;   // the frame of the last transmit strobe
    u32 tx_air_us;
    u32 sends;            // transmissions started so far
    u32 aborts;           // transmissions cut short so far
};

void CC2500MODEL_Reset(struct CC2500Chip* c);
void CC2500MODEL_Select(struct CC2500Chip* c);
// One byte exchanged in the open window: the byte the chip clocks out.
u8 CC2500MODEL_Xfer(struct CC2500Chip* c, u8 byte, u32 now);
// Moves the chip on to `now`: 1 when a transmission has just ended.
int CC2500MODEL_Update(struct CC2500Chip* c, u32 now);
// A frame heard at `now`, its CRC set-up matching or not, at signal level
// `level` (0..31): 1 when taken in.
int CC2500MODEL_Receive(struct CC2500Chip* c, const struct AirFrame* f, int crc_ok, u8 level, u32 now);
// What the chip listens for; listen->on is 0 when it is not receiving.
void CC2500MODEL_Listen(const struct CC2500Chip* c, struct AirListen* listen);
// Carrier in kHz of the frequency registers FREQ2..0 (`freq`), channel `ch`
// and the spacing registers MDMCFG1 and MDMCFG0.
u32 CC2500MODEL_Freq(u32 freq, u8 ch, u8 mdmcfg1, u8 mdmcfg0);
// Data rate in bits per second of MDMCFG4 and MDMCFG3.
u32 CC2500MODEL_Rate(u8 mdmcfg4, u8 mdmcfg3);
// The CRC set-up a frame carries on the air: CRC on or off and the rate.
u32 CC2500MODEL_CrcSeed(int crc_on, u32 rate);
// Air time of `len` bytes (length byte included) with `preamble` bytes, a
// 2-byte sync word and the CRC when on, in the FrSky protocols' time units of
// this build (a hundredth of the real air time in microseconds).
u32 CC2500MODEL_AirTime(u32 rate, int preamble, int len, int crc_on);
