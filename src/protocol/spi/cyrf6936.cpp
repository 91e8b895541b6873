// CYRF6936 transceiver driver: turns register, packet, mode, power and channel
// requests into byte exchanges on the protocol SPI bus, one chip-select window
// per transaction. No state of its own.
#include "protocol/spi/cyrf6936.h"

#include "hal.h"
#include "transmitter.h"

// Bit 7 of the address byte marks a register write.
static const u8 CYRF_WRITE = 0x80;
// Reset value of CYRF_10_FRAMING_CFG, read back to detect the chip.
static const u8 FRAMING_CFG_RESET = 0xA5;
// Bits of CYRF_02_TX_CTRL and CYRF_05_RX_CTRL. The channel scan also reads RX_CTRL_GO back to see
// whether the receiver is still running.
static const u8 TX_CTRL_CLEAR = 0x40;
static const u8 TX_CTRL_GO = 0x80;
static const u8 RX_CTRL_GO = 0x80;
// Module-enable port meaning "reached through the module switch".
static const u32 PORT_THROUGH_SWITCH = 0xFFFFFFFF;

// XACT_CFG and the front-end line values, indexed by enum TXRX_State.
static const u8 xact_cfg[] = {0x24, 0x28, 0x2C};
static const u8 gpio_default[] = {0x00, 0x80, 0x20};
// Same off value as gpio_default, with the transmit and receive values exchanged.
static const u8 gpio_buychina[] = {0x00, 0x20, 0x80};
static_assert(NUM_ELEMS(xact_cfg) == RX_EN + 1 && NUM_ELEMS(gpio_default) == RX_EN + 1 &&
              NUM_ELEMS(gpio_buychina) == RX_EN + 1, "one value per TXRX_State");

static void write_register_multi(u8 address, const u8* data, u8 length);
static void read_register_multi(u8 address, u8* data, u8 length);
static int module_variant();

void CYRF_WriteRegister(u8 address, u8 data)
{
    PROTO_CS_LO(CYRF6936);
    PROTOSPI_xfer(CYRF_WRITE | address);
    PROTOSPI_xfer(data);
    PROTO_CS_HI(CYRF6936);
}

u8 CYRF_ReadRegister(u8 address)
{
    // The address goes out with bit 7 clear, which makes it a read; the second transfer sends a
    // filler byte only to clock the answer in.
    PROTO_CS_LO(CYRF6936);
    PROTOSPI_xfer(address);
    u8 data = PROTOSPI_xfer(0);
    PROTO_CS_HI(CYRF6936);
    return data;
}

int CYRF_ResetChip()
{
    CYRF_WriteRegister(CYRF_1D_MODE_OVERRIDE, 0x01);
    _usleep(200);
    CYRF_WriteRegister(CYRF_0C_XTAL_CTRL, 0xC0);
    CYRF_WriteRegister(CYRF_0D_IO_CFG, 0x04);
    // Has to follow the CYRF_0D_IO_CFG write, because for CYRF6936_AWA24S the mode switch writes
    // that register again.
    CYRF_SetTxRxMode(TXRX_OFF);
    // Nothing above writes CYRF_10_FRAMING_CFG, so a chip that has just reset still holds the
    // default there.
    return CYRF_ReadRegister(CYRF_10_FRAMING_CFG) == FRAMING_CFG_RESET;
}

// Fills CYRF_MFG_ID_LEN bytes, from MCU_SerialNumber when a txid is set, otherwise from the chip.
void CYRF_GetMfgData(u8* data)
{
    if (Transmitter.txid) {
        MCU_SerialNumber(data, CYRF_MFG_ID_LEN);
        return;
    }
    // The chip's ID is readable only while it is switched on by this write; the write of 0x00
    // after the read switches it off again.
    CYRF_WriteRegister(CYRF_25_MFG_ID, 0xFF);
    read_register_multi(CYRF_25_MFG_ID, data, CYRF_MFG_ID_LEN);
    CYRF_WriteRegister(CYRF_25_MFG_ID, 0x00);
}

void CYRF_SetTxRxMode(enum TXRX_State mode)
{
    // The mode indexes the tables below, so a value outside the enum is treated as off.
    if (mode < TXRX_OFF || mode > RX_EN)
        mode = TXRX_OFF;
    CYRF_WriteRegister(CYRF_0F_XACT_CFG, xact_cfg[mode]);
    switch (module_variant()) {
    case CYRF6936_AWA24S:
        CYRF_WriteRegister(CYRF_0D_IO_CFG, mode == TX_EN ? 0x40 : 0x00);
        if (mode == TX_EN)
            SPI_ConfigSwitch(0x8F, 0x8E);
        else
            SPI_ConfigSwitch(0x0F, 0x0E);
        break;
    case CYRF6936_BUYCHINA:
        CYRF_WriteRegister(CYRF_0E_GPIO_CTRL, gpio_buychina[mode]);
        break;
    default:
        CYRF_WriteRegister(CYRF_0E_GPIO_CTRL, gpio_default[mode]);
        break;
    }
}

void CYRF_ConfigRFChannel(u8 ch)
{
    CYRF_WriteRegister(CYRF_00_CHANNEL, ch);
}

void CYRF_SetPower(u8 power)
{
    // Read-modify-write: bits 7..3 of CYRF_03_TX_CFG keep what the protocol configured. Only the
    // low three bits of power count, so 9 would act as 1.
    u8 cfg = CYRF_ReadRegister(CYRF_03_TX_CFG) & 0xF8;
    CYRF_WriteRegister(CYRF_03_TX_CFG, cfg | (power & 0x07));
}

void CYRF_ConfigCRCSeed(u16 crc)
{
    CYRF_WriteRegister(CYRF_15_CRC_SEED_LSB, crc & 0xFF);
    CYRF_WriteRegister(CYRF_16_CRC_SEED_MSB, crc >> 8);
}

void CYRF_ConfigSOPCode(const u8* sopcodes)
{
    write_register_multi(CYRF_22_SOP_CODE, sopcodes, CYRF_SOP_CODE_LEN);
}

void CYRF_ConfigDataCode(const u8* datacodes, u8 len)
{
    write_register_multi(CYRF_23_DATA_CODE, datacodes, len);
}

// Sends the low three bytes, lowest first, and drops the top one: 0xAABBCCDD goes out as DD, CC,
// BB.
void CYRF_WritePreamble(u32 preamble)
{
    PROTO_CS_LO(CYRF6936);
    PROTOSPI_xfer(CYRF_WRITE | CYRF_24_PREAMBLE);
    PROTOSPI_xfer(preamble & 0xFF);
    PROTOSPI_xfer((preamble >> 8) & 0xFF);
    PROTOSPI_xfer((preamble >> 16) & 0xFF);
    PROTO_CS_HI(CYRF6936);
}

void CYRF_StartReceive()
{
    CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_CTRL_GO);
}

void CYRF_ReadDataPacketLen(u8* buf, u8 len)
{
    read_register_multi(CYRF_21_RX_BUFFER, buf, len);
}

// The buffer is cleared before it is loaded, since clearing later would discard the new bytes, and
// GO comes last so that sending starts with the length and data in place.
void CYRF_WriteDataPacketLen(const u8* buf, u8 len)
{
    CYRF_WriteRegister(CYRF_01_TX_LENGTH, len);
    CYRF_WriteRegister(CYRF_02_TX_CTRL, TX_CTRL_CLEAR);
    write_register_multi(CYRF_20_TX_BUFFER, buf, len);
    CYRF_WriteRegister(CYRF_02_TX_CTRL, TX_CTRL_GO);
}

void CYRF_WriteDataPacket(const u8* buf)
{
    CYRF_WriteDataPacketLen(buf, CYRF_PACKET_LEN);
}

// Returns the 5-bit signal level, 0..31. A nonzero dodummyread discards one reading first; a
// reading with bit 7 set is replaced by one more, which is used as it comes.
u8 CYRF_ReadRSSI(u32 dodummyread)
{
    if (dodummyread)
        CYRF_ReadRegister(CYRF_13_RSSI);
    u8 result = CYRF_ReadRegister(CYRF_13_RSSI);
    if (result & 0x80)
        result = CYRF_ReadRegister(CYRF_13_RSSI);
    return result & 0x1F;
}

// Picks `len` quiet channels in min .. max - 1, each at least `minspace` from the
// others; among equally quiet channels the lowest-numbered wins.
void CYRF_FindBestChannels(u8* channels, u8 len, u8 minspace, u8 min, u8 max)
{
    u8 rssi[CYRF_NUM_RF_CHANNELS];
    if (min < 4)
        min = 4;
    if (max > CYRF_NUM_RF_CHANNELS)
        max = CYRF_NUM_RF_CHANNELS;
    // An empty range shrinks to the channel just below max: min 50 and max 30 give 29 alone.
    if (min >= max)
        min = max ? max - 1 : 0;
    for (int k = 0; k < len; k++)
        channels[k] = 0;
    // The seed stays 0 on return, so a protocol that needs another must set it after the scan.
    CYRF_ConfigCRCSeed(0x0000);
    CYRF_SetTxRxMode(RX_EN);
    _usleep(1000);
    // Blocks for at least 80 x 270 us, about 22 ms.
    for (int ch = 0; ch < CYRF_NUM_RF_CHANNELS; ch++) {
        CYRF_ConfigRFChannel(ch);
        _usleep(270);
        // A receiver that has stopped is restarted, and its first reading is thrown away.
        if (!(CYRF_ReadRegister(CYRF_05_RX_CTRL) & RX_CTRL_GO)) {
            CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_CTRL_GO);
            _usleep(10);
            CYRF_ReadRegister(CYRF_13_RSSI);
            _usleep(15);
        }
        rssi[ch] = CYRF_ReadRegister(CYRF_13_RSSI) & 0x1F;
    }
    for (int k = 0; k < len; k++) {
        channels[k] = min;
        for (int j = min; j < max; j++)
            if (rssi[j] < rssi[channels[k]])
                channels[k] = j;
        // 0xFF is above any 5-bit reading, so marked channels lose to every unmarked one. Picking
        // 40 with minspace 8 marks 32..47, leaving 31 and 48 as the nearest choices. Once the
        // whole range is marked, further picks return min.
        for (int j = channels[k] - minspace; j < channels[k] + minspace; j++)
            if (j >= 0 && j < CYRF_NUM_RF_CHANNELS)
                rssi[j] = 0xFF;
    }
    CYRF_SetTxRxMode(TX_EN);
}

static void write_register_multi(u8 address, const u8* data, u8 length)
{
    PROTO_CS_LO(CYRF6936);
    PROTOSPI_xfer(CYRF_WRITE | address);
    for (int i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    PROTO_CS_HI(CYRF6936);
}

static void read_register_multi(u8 address, u8* data, u8 length)
{
    PROTO_CS_LO(CYRF6936);
    PROTOSPI_xfer(address);
    for (int i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(0);
    PROTO_CS_HI(CYRF6936);
}

// The front-end switch variant of a module reached through the module switch.
static int module_variant()
{
    // The pin's high byte holds the variant: 0x0200 gives 2, CYRF6936_BUYCHINA. A module on a real
    // port counts as CYRF6936_VAVI.
    const struct mcu_pin* pin = &Transmitter.module_enable[CYRF6936];
    return pin->port == PORT_THROUGH_SWITCH ? pin->pin >> 8 : CYRF6936_VAVI;
}
