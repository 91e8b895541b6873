// CYRF6936 transceiver driver: register-level operations on the protocol SPI
// bus for the CYRF6936 protocols. Holds no state; every protocol configures the
// chip completely when it starts.
#pragma once

#include "common.h"
#include "protocol/interface.h"

// Register addresses.
enum {
    CYRF_00_CHANNEL = 0x00,
    CYRF_01_TX_LENGTH = 0x01,
    CYRF_02_TX_CTRL = 0x02,
    CYRF_03_TX_CFG = 0x03,
    CYRF_04_TX_IRQ_STATUS = 0x04,
    CYRF_05_RX_CTRL = 0x05,
    CYRF_06_RX_CFG = 0x06,
    CYRF_07_RX_IRQ_STATUS = 0x07,
    CYRF_08_RX_STATUS = 0x08,
    CYRF_09_RX_COUNT = 0x09,
    CYRF_0A_RX_LENGTH = 0x0A,
    CYRF_0B_PWR_CTRL = 0x0B,
    CYRF_0C_XTAL_CTRL = 0x0C,
    CYRF_0D_IO_CFG = 0x0D,
    CYRF_0E_GPIO_CTRL = 0x0E,
    CYRF_0F_XACT_CFG = 0x0F,
    CYRF_10_FRAMING_CFG = 0x10,
    CYRF_11_DATA32_THOLD = 0x11,
    CYRF_12_DATA64_THOLD = 0x12,
    CYRF_13_RSSI = 0x13,
    CYRF_14_EOP_CTRL = 0x14,
    CYRF_15_CRC_SEED_LSB = 0x15,
    CYRF_16_CRC_SEED_MSB = 0x16,
    CYRF_17_TX_CRC_LSB = 0x17,
    CYRF_18_TX_CRC_MSB = 0x18,
    CYRF_19_RX_CRC_LSB = 0x19,
    CYRF_1A_RX_CRC_MSB = 0x1A,
    CYRF_1B_TX_OFFSET_LSB = 0x1B,
    CYRF_1C_TX_OFFSET_MSB = 0x1C,
    CYRF_1D_MODE_OVERRIDE = 0x1D,
    CYRF_1E_RX_OVERRIDE = 0x1E,
    CYRF_1F_TX_OVERRIDE = 0x1F,
    CYRF_20_TX_BUFFER = 0x20,
    CYRF_21_RX_BUFFER = 0x21,
    CYRF_22_SOP_CODE = 0x22,
    CYRF_23_DATA_CODE = 0x23,
    CYRF_24_PREAMBLE = 0x24,
    CYRF_25_MFG_ID = 0x25,
    CYRF_26_XTAL_CFG = 0x26,
    CYRF_27_CLK_OVERRIDE = 0x27,
    CYRF_28_CLK_EN = 0x28,
    CYRF_29_RX_ABORT = 0x29,
    CYRF_32_AUTO_CAL_TIME = 0x32,
    CYRF_35_AUTOCAL_OFFSET = 0x35,
    CYRF_39_ANALOG_CTRL = 0x39,};

// Module variants behind the module switch (high byte of module_enable's pin).
enum {
    CYRF6936_VAVI = 0,
    CYRF6936_AWA24S = 1,
    CYRF6936_BUYCHINA = 2,
};

#define CYRF_PACKET_LEN 16
#define CYRF_MFG_ID_LEN 6
#define CYRF_SOP_CODE_LEN 8
#define CYRF_NUM_RF_CHANNELS 80

void CYRF_WriteRegister(u8 address, u8 data);
u8 CYRF_ReadRegister(u8 address);
// The chip's own reset sequence; 1 when it answers with its reset defaults.
// The emulator's hardware layer answers CYRF_Reset without touching the bus.
int CYRF_ResetChip();
void CYRF_GetMfgData(u8* data);
void CYRF_SetTxRxMode(enum TXRX_State mode);
void CYRF_ConfigRFChannel(u8 ch);
void CYRF_SetPower(u8 power);
void CYRF_ConfigCRCSeed(u16 crc);
void CYRF_ConfigSOPCode(const u8* sopcodes);
void CYRF_ConfigDataCode(const u8* datacodes, u8 len);
void CYRF_WritePreamble(u32 preamble);
void CYRF_StartReceive();
void CYRF_ReadDataPacketLen(u8* buf, u8 len);
void CYRF_WriteDataPacketLen(const u8* buf, u8 len);
void CYRF_WriteDataPacket(const u8* buf);
u8 CYRF_ReadRSSI(u32 dodummyread);
void CYRF_FindBestChannels(u8* channels, u8 len, u8 minspace, u8 min, u8 max);
