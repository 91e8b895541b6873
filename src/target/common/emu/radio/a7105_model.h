// Register-level model of the A7105 transceiver behind the 3-wire protocol
// bus: register file, ID, separate transmit and receive FIFOs, strobes, the
// mode register's status bits, a transmission that ends after its air time at
// the programmed data rate, and reception of frames that match channel, ID,
// rate, length and coding. One record per chip; nothing is allocated.
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"

#define A7105MODEL_NUM_REGS 0x33
#define A7105MODEL_FIFO 64

struct A7105Chip {
    u8 regs[A7105MODEL_NUM_REGS];
    u8 id[4];
    u8 tx_fifo[A7105MODEL_FIFO];
    u8 rx_fifo[A7105MODEL_FIFO];
    u8 wr_ptr, rd_ptr, id_ptr;
    u8 state;          // enum in the model: sleep, idle, standby, PLL, RX, TX
    u8 trsr;           // last direction: 1 transmit
    u8 crc_error;      // CRCF: the last receive ended without a good packet
    u8 cmd;            // the window's current register, or none
    u8 cmd_read;
    u32 tx_end;
    struct AirFrame tx;  // the frame of the last transmit strobe
    u32 tx_air_us;
    u32 sends;          // transmit strobes so far
    u32 aborts;         // transmissions cut short so far
};

void A7105MODEL_Reset(struct A7105Chip* c);
// A chip-select window opens; each byte sent in it; a byte read back over the
// data line. `now` in chip microseconds.
void A7105MODEL_Select(struct A7105Chip* c);
void A7105MODEL_Xfer(struct A7105Chip* c, u8 byte, u32 now);
u8 A7105MODEL_Read3wire(struct A7105Chip* c, u32 now);
// Moves the chip on to `now`: 1 when a transmission has just ended.
int A7105MODEL_Update(struct A7105Chip* c, u32 now);
// A frame heard at `now`, its CRC set-up matching or not: 1 when taken in.
int A7105MODEL_Receive(struct A7105Chip* c, const struct AirFrame* f, int crc_ok, u32 now);
// What the chip listens for; listen->on is 0 when it is not receiving.
void A7105MODEL_Listen(const struct A7105Chip* c, struct AirListen* listen);
// The carrier of channel `ch`: 2400 MHz + ch * 500 kHz; and back.
u32 A7105MODEL_Freq(u8 ch);
u8 A7105MODEL_Channel(u32 freq_khz);
// The CRC set-up a frame carries on the air: coding (CRC, FEC) and rate.
u32 A7105MODEL_CrcSeed(u8 code_reg, u8 rate_reg);
// Air time of `len` payload bytes with code register `code_reg` and data-rate
// register `rate_reg`, in microseconds.
u32 A7105MODEL_AirTime(u8 code_reg, u8 rate_reg, int len);
