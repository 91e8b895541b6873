// A7105 transceiver driver: turns register, FIFO, strobe, mode, power and
// frequency requests into byte exchanges on the 3-wire protocol SPI bus, one
// chip-select window per transaction. No state of its own.
#include "protocol/spi/a7105.h"

#include "hal.h"
#include "misc.h"

// Bit 6 of the address byte marks a register read.
static const u8 A7105_READ = 0x40;
// Reset value of A7105_10_PLL_II, read back to detect the chip.
static const u8 PLL_II_RESET = 0x9E;
// Front-end switch lines on the two GPIO pins: GPIO2 enables the transmit
// path, GPIO1 the receive path.
static const u8 GPIO_ACTIVE = 0x31;
static const u8 GPIO_IDLE = 0x33;
// Local-oscillator base: integer part of PLL_III, and the fraction for offset 0.
static const u8 PLL_III_BASE = 0x4B;
static const u8 PLL_III_BELOW = 0x4A;
static const u16 PLL_FRACTION_ZERO = 0x0002;
// A7105_02_CALC start bits; the chip clears them when a calibration ends.
static const u8 CALC_IF = 0x01;
static const u8 CALC_VCO_BANK = 0x02;
// Failure flags of the two calibrations.
static const u8 IF_CALIB_FAILED = 0x10;
static const u8 VCO_BANK_FAILED = 0x08;
// A calibration gets 500 ms: this many polls this far apart. Counted rather
// than clocked, so a silent chip also ends the wait where the clock stands still.
static const int CALIB_POLLS = 1000;
static const u32 CALIB_POLL_US = 500;

// Set-ups tried before a module counts as failing.
static const int SETUP_TRIES = 5;

static int calibration_done();
static int vco_bank_calibration(u8 pll);

const u8 A7105_FLYSKY_REGS[A7105_FLYSKY_NUM_REGS] = {
    0xFF, 0x42, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21, 0x05, 0x00, 0x50, 0x9E,
    0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00, 0x62, 0x80, 0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F, 0x13, 0xC3,
    0x00, 0xFF, 0x00, 0x00, 0x3B, 0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F, 0xFF,
};

// A7105_28_TX_TEST per power level 0..7: (PAC << 3) | TBG.
static const u8 tx_test[] = {0x00, 0x01, 0x02, 0x04, 0x0D, 0x17, 0x1F, 0x1F};
static_assert(NUM_ELEMS(tx_test) == 8, "one value per TxPower level");

void A7105_WriteReg(u8 address, u8 data)
{
    PROTO_CS_LO(A7105);
    PROTOSPI_xfer(address);
    PROTOSPI_xfer(data);
    PROTO_CS_HI(A7105);
}

u8 A7105_ReadReg(u8 address)
{
    PROTO_CS_LO(A7105);
    PROTOSPI_xfer(A7105_READ | address);
    u8 data = PROTOSPI_read3wire();
    PROTO_CS_HI(A7105);
    return data;
}

void A7105_Strobe(enum A7105_State state)
{
    PROTO_CS_LO(A7105);
    PROTOSPI_xfer(state);
    PROTO_CS_HI(A7105);
}

void A7105_WriteData(const u8* buf, u8 len, u8 channel)
{
    PROTO_CS_LO(A7105);
    PROTOSPI_xfer(A7105_RST_WRPTR);
    PROTOSPI_xfer(A7105_05_FIFO_DATA);
    for (int i = 0; i < len; i++)
        PROTOSPI_xfer(buf[i]);
    PROTO_CS_HI(A7105);
    A7105_WriteReg(A7105_0F_PLL_I, channel);
    A7105_Strobe(A7105_TX);
}

void A7105_ReadData(u8* buf, u8 len)
{
    A7105_Strobe(A7105_RST_RDPTR);
    for (int i = 0; i < len; i++)
        buf[i] = A7105_ReadReg(A7105_05_FIFO_DATA);
}

void A7105_SetTxRxMode(enum TXRX_State mode)
{
    A7105_WriteReg(A7105_0B_GPIO1_PIN1, mode == RX_EN ? GPIO_ACTIVE : GPIO_IDLE);
    A7105_WriteReg(A7105_0C_GPIO2_PIN_II, mode == TX_EN ? GPIO_ACTIVE : GPIO_IDLE);
}

int A7105_ResetChip()
{
    A7105_WriteReg(A7105_00_MODE, 0x00);
    _usleep(1000);
    A7105_SetTxRxMode(TXRX_OFF);
    u8 pll = A7105_ReadReg(A7105_10_PLL_II);
    A7105_Strobe(A7105_STANDBY);
    return pll == PLL_II_RESET;
}

void A7105_WriteID(u32 id)
{
    PROTO_CS_LO(A7105);
    PROTOSPI_xfer(A7105_06_ID_DATA);
    PROTOSPI_xfer((id >> 24) & 0xFF);
    PROTOSPI_xfer((id >> 16) & 0xFF);
    PROTOSPI_xfer((id >> 8) & 0xFF);
    PROTOSPI_xfer(id & 0xFF);
    PROTO_CS_HI(A7105);
}

void A7105_SetPower(int power)
{
    u8 value = power >= 0 && power < (int)NUM_ELEMS(tx_test) ? tx_test[power] : 0x00;
    A7105_WriteReg(A7105_28_TX_TEST, value);
}

// Fine-tunes the local oscillator by `offset` (the protocols' "Freq Tune"
// option); negative offsets borrow from the integer part.
void A7105_AdjustLOBaseFreq(s16 offset)
{
    u8 base = PLL_III_BASE;
    u16 fraction = PLL_FRACTION_ZERO;
    if (offset > 0) {
        fraction = (u16)(offset * 2048 / 1000);
    } else if (offset < 0) {
        base = PLL_III_BELOW;
        fraction = (u16)(65536 + offset * 2048 / 1000);
    }
    A7105_WriteReg(A7105_11_PLL_III, base);
    A7105_WriteReg(A7105_12_PLL_IV, fraction >> 8);
    A7105_WriteReg(A7105_13_PLL_V, fraction & 0xFF);
}

int A7105_Calibrate()
{
    A7105_WriteReg(A7105_02_CALC, CALC_IF);
    A7105_ReadReg(A7105_02_CALC);
    CLOCK_ResetWatchdog();
    if (!calibration_done() || (A7105_ReadReg(A7105_22_IF_CALIB_I) & IF_CALIB_FAILED))
        return 0;
    A7105_WriteReg(A7105_24_VCO_CURCAL, 0x13);
    A7105_WriteReg(A7105_26_VCO_SBCAL_II, 0x3B);
    return vco_bank_calibration(0x00) && vco_bank_calibration(0xA0);
}

static int calibration_done()
{
    for (int i = 0; i < CALIB_POLLS; i++) {
        if (!A7105_ReadReg(A7105_02_CALC))
            return 1;
        _usleep(CALIB_POLL_US);
    }
    return 0;
}

static int vco_bank_calibration(u8 pll)
{
    A7105_WriteReg(A7105_0F_PLL_I, pll);
    A7105_WriteReg(A7105_02_CALC, CALC_VCO_BANK);
    return calibration_done() && !(A7105_ReadReg(A7105_25_VCO_SBCAL_I) & VCO_BANK_FAILED);
}

int A7105_SetUp(int (*setup)(), const char* protocol)
{
    for (int i = 0; i < SETUP_TRIES; i++) {
        A7105_Reset();
        CLOCK_ResetWatchdog();
        if (setup())
            return 1;
    }
    tfp_printf("%s: the A7105 does not calibrate\n", protocol);
    return 0;
}
