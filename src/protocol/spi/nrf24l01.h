// nRF24L01 transceiver driver: register, payload and command operations on the
// protocol SPI bus for the nRF24L01 protocols, the start-up check that tells a
// register-compatible BK2421 apart, and the chip's transmit/receive switching.
// Keeps one piece of state: a shadow of the RF setup register, so bit rate and
// power can be changed one at a time.
#pragma once

#include "common.h"
#include "protocol/interface.h"

// Register addresses.
enum {
    NRF24L01_00_CONFIG = 0x00,
    NRF24L01_01_EN_AA = 0x01,
    NRF24L01_02_EN_RXADDR = 0x02,
    NRF24L01_03_SETUP_AW = 0x03,
    NRF24L01_04_SETUP_RETR = 0x04,
    NRF24L01_05_RF_CH = 0x05,
    NRF24L01_06_RF_SETUP = 0x06,
    NRF24L01_07_STATUS = 0x07,
    NRF24L01_08_OBSERVE_TX = 0x08,
    NRF24L01_09_CD = 0x09,
    NRF24L01_0A_RX_ADDR_P0 = 0x0A,
    NRF24L01_0B_RX_ADDR_P1 = 0x0B,
    NRF24L01_0C_RX_ADDR_P2 = 0x0C,
    NRF24L01_0D_RX_ADDR_P3 = 0x0D,
    NRF24L01_0E_RX_ADDR_P4 = 0x0E,
    NRF24L01_0F_RX_ADDR_P5 = 0x0F,
    NRF24L01_10_TX_ADDR = 0x10,
    NRF24L01_11_RX_PW_P0 = 0x11,
    NRF24L01_12_RX_PW_P1 = 0x12,
    NRF24L01_13_RX_PW_P2 = 0x13,
    NRF24L01_14_RX_PW_P3 = 0x14,
    NRF24L01_15_RX_PW_P4 = 0x15,
    NRF24L01_16_RX_PW_P5 = 0x16,
    NRF24L01_17_FIFO_STATUS = 0x17,
    NRF24L01_1C_DYNPD = 0x1C,
    NRF24L01_1D_FEATURE = 0x1D,
};

// Commands.
enum {
    NRF24L01_61_RX_PAYLOAD = 0x61,
    NRF24L01_A0_TX_PAYLOAD = 0xA0,
    NRF24L01_E1_FLUSH_TX = 0xE1,
    NRF24L01_E2_FLUSH_RX = 0xE2,
    NRF24L01_E3_REUSE_TX_PL = 0xE3,
    NRF24L01_50_ACTIVATE = 0x50,
    NRF24L01_60_R_RX_PL_WID = 0x60,
    NRF24L01_B0_TX_PYLD_NOACK = 0xB0,
    NRF24L01_FF_NOP = 0xFF,
    NRF24L01_A8_W_ACK_PAYLOAD0 = 0xA8,
    NRF24L01_A8_W_ACK_PAYLOAD1 = 0xA9,
    NRF24L01_A8_W_ACK_PAYLOAD2 = 0xAA,
    NRF24L01_A8_W_ACK_PAYLOAD3 = 0xAB,
    NRF24L01_A8_W_ACK_PAYLOAD4 = 0xAC,
    NRF24L01_A8_W_ACK_PAYLOAD5 = 0xAD,
};

// Bit numbers.
enum {
    NRF24L01_00_PRIM_RX = 0,
    NRF24L01_00_PWR_UP = 1,
    NRF24L01_00_CRCO = 2,
    NRF24L01_00_EN_CRC = 3,
    NRF24L01_00_MASK_MAX_RT = 4,
    NRF24L01_00_MASK_TX_DS = 5,
    NRF24L01_00_MASK_RX_DR = 6,
    NRF24L01_01_ENAA_P0 = 0,
    NRF24L01_01_ENAA_P1 = 1,
    NRF24L01_01_ENAA_P2 = 2,
    NRF24L01_01_ENAA_P3 = 3,
    NRF24L01_01_ENAA_P4 = 4,
    NRF24L01_01_ENAA_P5 = 5,
    NRF24L01_02_ERX_P0 = 0,
    NRF24L01_02_ERX_P1 = 1,
    NRF24L01_02_ERX_P2 = 2,
    NRF24L01_02_ERX_P3 = 3,
    NRF24L01_02_ERX_P4 = 4,
    NRF24L01_02_ERX_P5 = 5,
    NRF24L01_07_MAX_RT = 4,
    NRF24L01_07_TX_DS = 5,
    NRF24L01_07_RX_DR = 6,
    NRF24L01_17_RX_EMPTY = 0,
    NRF24L01_17_RX_FULL = 1,
    NRF24L01_17_TX_EMPTY = 4,
    NRF24L01_17_TX_FULL = 5,
    NRF24L01_1C_DYNPD_P0 = 0,
    NRF24L01_1C_DYNPD_P1 = 1,
    NRF24L01_1C_DYNPD_P2 = 2,
    NRF24L01_1C_DYNPD_P3 = 3,
    NRF24L01_1C_DYNPD_P4 = 4,
    NRF24L01_1C_DYNPD_P5 = 5,
    NRF24L01_1D_EN_DYN_ACK = 0,
    NRF24L01_1D_EN_ACK_PAY = 1,
    NRF24L01_1D_EN_DPL = 2,
};

// Bit rates.
enum {
    NRF24L01_BR_1M = 0,
    NRF24L01_BR_2M = 1,
    NRF24L01_BR_250K = 2,
    NRF24L01_BR_RSVD = 3,
};

// The protocol-specific parts of the BK2421's bank-1 set-up.
enum {
    BK2421_SET1 = 0, // register 4 D9 96 82 1B
    BK2421_SET2,     // register 3 F9 00 39 21, register 4 C1 96 9A 1B
    BK2421_SET3,     // register 4 F9 96 82 1B
    BK2421_SET4,     // register 3 99 00 39 41, registers 4 and 5 of the FY326
    BK2421_NUM_SETS,
};
// Optional bank-1 registers, or-ed together.
enum {
    BK2421_REG8 = 0x01,       // register 8 = 00 00 00 00
    BK2421_REG6_TO_11 = 0x02, // registers 6 to 11 = 00 00 00 00
    BK2421_REG14 = 0x04,      // register 14, 11 bytes
};

// The data sheet's command to toggle the BK2421 register bank, and to enable
// the feature registers.
#define NRF24L01_ACTIVATE_BANK 0x53
#define NRF24L01_ACTIVATE_FEATURES 0x73

void NRF24L01_Initialize();
u8 NRF24L01_WriteReg(u8 reg, u8 data);
u8 NRF24L01_WriteRegisterMulti(u8 reg, const u8* data, u8 length);
u8 NRF24L01_ReadReg(u8 reg);
u8 NRF24L01_ReadRegisterMulti(u8 reg, u8* data, u8 length);
u8 NRF24L01_WritePayload(const u8* data, u8 length);
u8 NRF24L01_ReadPayload(u8* data, u8 length);
// One command byte; returns the status.
u8 NRF24L01_Strobe(u8 state);
u8 NRF24L01_FlushTx();
u8 NRF24L01_FlushRx();
u8 NRF24L01_GetStatus();
u8 NRF24L01_GetDynamicPayloadSize();
u8 NRF24L01_Activate(u8 code);
u8 NRF24L01_SetBitrate(u8 bitrate);
u8 NRF24L01_SetPower(u8 power);
void NRF24L01_SetTxRxMode(enum TXRX_State mode);
// Always 1: an nRF24L01 cannot be told missing.
int NRF24L01_Reset();
// Switches to register bank 1; when the chip answers as a BK2421, writes the
// bank-1 registers of `set` (BK2421_SET1..4) with the optional registers in
// `extras`; switches back to bank 0. 1 when a BK2421 was found.
int NRF24L01_CheckBK2421(int set, unsigned extras);
