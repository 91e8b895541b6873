// CC2500 transceiver driver: turns register, FIFO, strobe, mode and power
// requests into byte exchanges on the protocol SPI bus, one chip-select window
// per transaction. No state of its own.
#include "protocol/spi/cc2500.h"

#include "hal.h"
#include "transmitter.h"

// Bits of the header byte: 7 reads, 6 bursts.
static const u8 CC2500_READ = 0x80;
static const u8 CC2500_BURST = 0x40;
// Reset value of CC2500_0E_FREQ1, read back to detect the chip.
static const u8 FREQ1_RESET = 0xC4;
// GDO pin configurations that drive a front-end line low or high.
static const u8 GDO_LOW = 0x2F;
static const u8 GDO_HIGH = 0x6F;

// CC2500_3E_PATABLE per power level 0..7; higher levels use the last.
static const u8 patable[] = {0x60, 0xA0, 0x46, 0x57, 0x97, 0xE7, 0xFE, 0xFF};
static_assert(NUM_ELEMS(patable) == 8, "one value per TxPower level");

void CC2500_WriteReg(u8 address, u8 data)
{
    PROTO_CS_LO(CC2500);
    PROTOSPI_xfer(address);
    PROTOSPI_xfer(data);
    PROTO_CS_HI(CC2500);
}

u8 CC2500_ReadReg(u8 address)
{
    PROTO_CS_LO(CC2500);
    PROTOSPI_xfer(CC2500_READ | address);
    u8 data = PROTOSPI_xfer(0);
    PROTO_CS_HI(CC2500);
    return data;
}

void CC2500_WriteRegisterMulti(u8 address, const u8* data, u8 length)
{
    PROTO_CS_LO(CC2500);
    PROTOSPI_xfer(CC2500_BURST | address);
    for (int i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    PROTO_CS_HI(CC2500);
}

void CC2500_ReadRegisterMulti(u8 address, u8* data, u8 length)
{
    PROTO_CS_LO(CC2500);
    PROTOSPI_xfer(CC2500_READ | CC2500_BURST | address);
    for (int i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(0);
    PROTO_CS_HI(CC2500);
}

void CC2500_Strobe(u8 state)
{
    PROTO_CS_LO(CC2500);
    PROTOSPI_xfer(state);
    PROTO_CS_HI(CC2500);
}

void CC2500_WriteData(const u8* buf, u8 len)
{
    CC2500_Strobe(CC2500_SFTX);
    CC2500_WriteRegisterMulti(CC2500_3F_TXFIFO, buf, len);
    CC2500_Strobe(CC2500_STX);
}

void CC2500_ReadData(u8* buf, int len)
{
    if (len <= 0)
        return;
    CC2500_ReadRegisterMulti(CC2500_3F_RXFIFO, buf, len > 0xFF ? 0xFF : (u8)len);
}

// The front end's transmit line is normally on GDO0 and its receive line on
// GDO2; a module configured as reversed swaps them. The line being released
// always goes low before the other goes high.
void CC2500_SetTxRxMode(enum TXRX_State mode)
{
    int reversed = Transmitter.module_config[CC2500] == CC2500_REVERSE_GD02;
    u8 tx_line = reversed ? CC2500_00_IOCFG2 : CC2500_02_IOCFG0;
    u8 rx_line = reversed ? CC2500_02_IOCFG0 : CC2500_00_IOCFG2;
    if (mode == TX_EN) {
        CC2500_WriteReg(rx_line, GDO_LOW);
        CC2500_WriteReg(tx_line, GDO_HIGH);
    } else if (mode == RX_EN) {
        CC2500_WriteReg(tx_line, GDO_LOW);
        CC2500_WriteReg(rx_line, GDO_HIGH);
    } else {
        CC2500_WriteReg(tx_line, GDO_LOW);
        CC2500_WriteReg(rx_line, GDO_LOW);
    }
}

void CC2500_SetPower(int power)
{
    if (power < 0)
        power = 0;
    if (power >= (int)NUM_ELEMS(patable))
        power = NUM_ELEMS(patable) - 1;
    CC2500_WriteReg(CC2500_3E_PATABLE, patable[power]);
}

int CC2500_ResetChip()
{
    CC2500_Strobe(CC2500_SRES);
    _usleep(1000);
    CC2500_SetTxRxMode(TXRX_OFF);
    return CC2500_ReadReg(CC2500_0E_FREQ1) == FREQ1_RESET;
}
