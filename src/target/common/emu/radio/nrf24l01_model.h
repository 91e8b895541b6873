// Register-level model of the nRF24L01 transceiver on the protocol bus: the
// register file with its five-byte address registers, the three-level
// transmit and receive FIFOs, the status byte every transaction clocks out
// first, the interrupt flags and FIFO status, transmission at the programmed
// data rate with plain or enhanced framing (acknowledgement, retransmission
// and MAX_RT), and reception on the enabled pipes. The CE line is taken as
// held high, as on modules without a module switch. One record per chip.
#pragma once

#include "common.h"
#include "target/common/emu/radio/air.h"

#define NRFMODEL_NUM_REGS 0x1E
#define NRFMODEL_LEVELS 3
#define NRFMODEL_PAYLOAD 32

struct NrfChipEntry {
    u8 len;
    u8 pipe;      // receive FIFO: the pipe it came in on
    u8 noack;     // transmit FIFO: sent without asking for an acknowledgement
    u8 data[NRFMODEL_PAYLOAD];
};

struct NrfChip {
    u8 regs[NRFMODEL_NUM_REGS];
    u8 addr_p0[5], addr_p1[5], tx_addr[5];
    struct NrfChipEntry tx[NRFMODEL_LEVELS];
    u8 tx_count;
    struct NrfChipEntry rx[NRFMODEL_LEVELS];
    u8 rx_count;
    u8 reuse;
    u8 cmd;
    u8 in_window;
    u8 index;           // data bytes so far in the window
    struct NrfChipEntry pending;   // a payload being written
    u8 pid;
    u8 busy;            // 1 sending, 2 waiting for the acknowledgement
    u8 retries;
    u32 busy_until;
    struct AirFrame frame;   // the frame on the air, or last on it
    u32 frame_air_us;
    u32 sends;               // frames put on the air so far
};

void NRFMODEL_Reset(struct NrfChip* c);
void NRFMODEL_Select(struct NrfChip* c);
u8 NRFMODEL_Xfer(struct NrfChip* c, u8 byte, u32 now);
void NRFMODEL_Deselect(struct NrfChip* c, u32 now);
// Moves the chip on to `now`: ends transmissions, gives up waiting for an
// acknowledgement and sends again. `sends` counts each frame put on the air.
void NRFMODEL_Update(struct NrfChip* c, u32 now);
// A frame heard at `now`: a packet for a receiving pipe, or the
// acknowledgement a transmitting chip waits for. 1 when taken in.
int NRFMODEL_Receive(struct NrfChip* c, const struct AirFrame* f, int crc_ok, u32 now);
// What the chip listens for; listen->on is 0 when it is not receiving.
void NRFMODEL_Listen(const struct NrfChip* c, struct AirListen* listen);
// The rate the RF setup register selects, in bits per second.
u32 NRFMODEL_Rate(u8 rf_setup);
// The carrier of channel `ch`: 2400 MHz + ch MHz.
u32 NRFMODEL_Freq(u8 ch);
// The CRC set-up a frame carries on the air: CRC bytes (0..2), whether it has
// the packet control field, and the rate.
u32 NRFMODEL_CrcSeed(int crc_len, int pcf, u32 rate);
// Air time of a frame: preamble, address, control field, payload, CRC.
u32 NRFMODEL_AirTime(u32 rate, int addr_len, int pcf, int len, int crc);
