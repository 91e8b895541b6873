// nRF24L01 transceiver driver: turns register, payload, command, mode, bit-rate
// and power requests into byte exchanges on the protocol SPI bus, one
// chip-select window per transaction; every transaction gives back the status
// byte the chip clocks out first. Owns the RF setup shadow.
#include "protocol/spi/nrf24l01.h"

#include "hal.h"
#include "misc.h"
#include "protocol/spi/xn297.h"
#include "transmitter.h"

// Bit 5 of the command byte writes a register; the low five bits address it.
static const u8 W_REGISTER = 0x20;
static const u8 REGISTER_MASK = 0x1F;
// The byte clocked out while reading.
static const u8 READ_FILL = 0xFF;
// STATUS: writing ones clears the three interrupt flags; bit 7 reads 1 while
// a BK2421 has bank 1 selected.
static const u8 STATUS_CLEAR_IRQS = 0x70;
static const u8 STATUS_BANK1 = 0x80;
// CONFIG with CRC on, 2-byte CRC, powered up: transmitter or receiver; and
// powered down.
static const u8 CONFIG_TX = 0x0E;
static const u8 CONFIG_RX = 0x0F;
static const u8 CONFIG_OFF = 0x08;
static const u32 MODE_SETTLE_US = 130;
// RF_SETUP: data-rate bits 5 (250 kbit/s) and 3 (2 Mbit/s), power bits 2..1.
static const u8 RF_SETUP_RESET = 0x0F;
static const u8 RF_SETUP_KEEP_RATE = 0xD7;
static const u8 RF_SETUP_KEEP_POWER = 0xF9;
static const u8 RF_DR_LOW = 0x20;
static const int RF_DR_HIGH_SHIFT = 3;

// Output level (0..3) per power level 0..7.
static const u8 power_level[] = {0, 0, 0, 1, 1, 2, 3, 3};
static_assert(NUM_ELEMS(power_level) == 8, "one value per TxPower level");

// BK2421 bank-1 registers: the common ones, and the protocol-specific
// registers 3 and 4, 5, and the final register-4 pair of each set.
#define BK2421_REG_LEN 4
#define BK2421_REG14_LEN 11
static const u8 bk_reg0[BK2421_REG_LEN] = {0x40, 0x4B, 0x01, 0xE2};
static const u8 bk_reg1[BK2421_REG_LEN] = {0xC0, 0x4B, 0x00, 0x00};
static const u8 bk_reg2[BK2421_REG_LEN] = {0xD0, 0xFC, 0x8C, 0x02};
static const u8 bk_reg12[BK2421_REG_LEN] = {0x00, 0x12, 0x73, 0x00};
static const u8 bk_reg13[BK2421_REG_LEN] = {0x46, 0xB4, 0x80, 0x00};
static const u8 bk_reg14[BK2421_REG14_LEN] = {0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF};
static const u8 bk_zero[BK2421_REG_LEN] = {0x00, 0x00, 0x00, 0x00};
struct Bk2421Set {
    u8 reg3[BK2421_REG_LEN];
    u8 reg4[BK2421_REG_LEN];
    u8 reg5[BK2421_REG_LEN];
    u8 reg4_first[BK2421_REG_LEN];
};
static const struct Bk2421Set bk_sets[BK2421_NUM_SETS] = {
    {{0x99, 0x00, 0x39, 0x21}, {0xD9, 0x96, 0x82, 0x1B}, {0x24, 0x06, 0x7F, 0xA6}, {0xDF, 0x96, 0x82, 0x1B}},
    {{0xF9, 0x00, 0x39, 0x21}, {0xC1, 0x96, 0x9A, 0x1B}, {0x24, 0x06, 0x7F, 0xA6}, {0xC7, 0x96, 0x9A, 0x1B}},
    {{0x99, 0x00, 0x39, 0x21}, {0xF9, 0x96, 0x82, 0x1B}, {0x24, 0x06, 0x7F, 0xA6}, {0xFF, 0x96, 0x82, 0x1B}},
    {{0x99, 0x00, 0x39, 0x41}, {0xD9, 0x96, 0x8A, 0xDB}, {0x24, 0x06, 0x0F, 0xB6}, {0xDF, 0x96, 0x8A, 0xDB}},
};

static u8 rf_setup;

static void ce_lo();
static void ce_hi();

void NRF24L01_Initialize()
{
    rf_setup = RF_SETUP_RESET;
    XN297_SetScrambledMode(XN297_SCRAMBLED);
}

u8 NRF24L01_WriteReg(u8 reg, u8 data)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(W_REGISTER | (reg & REGISTER_MASK));
    PROTOSPI_xfer(data);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_WriteRegisterMulti(u8 reg, const u8* data, u8 length)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(W_REGISTER | (reg & REGISTER_MASK));
    for (int i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_ReadReg(u8 reg)
{
    PROTO_CS_LO(NRF24L01);
    PROTOSPI_xfer(reg & REGISTER_MASK);
    u8 data = PROTOSPI_xfer(READ_FILL);
    PROTO_CS_HI(NRF24L01);
    return data;
}

u8 NRF24L01_ReadRegisterMulti(u8 reg, u8* data, u8 length)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(reg & REGISTER_MASK);
    for (int i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(READ_FILL);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_WritePayload(const u8* data, u8 length)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(NRF24L01_A0_TX_PAYLOAD);
    for (int i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_ReadPayload(u8* data, u8 length)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(NRF24L01_61_RX_PAYLOAD);
    for (int i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(READ_FILL);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_Strobe(u8 state)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(state);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_FlushTx()
{
    return NRF24L01_Strobe(NRF24L01_E1_FLUSH_TX);
}

u8 NRF24L01_FlushRx()
{
    return NRF24L01_Strobe(NRF24L01_E2_FLUSH_RX);
}

u8 NRF24L01_GetStatus()
{
    return NRF24L01_Strobe(NRF24L01_FF_NOP);
}

u8 NRF24L01_GetDynamicPayloadSize()
{
    PROTO_CS_LO(NRF24L01);
    PROTOSPI_xfer(NRF24L01_60_R_RX_PL_WID);
    u8 size = PROTOSPI_xfer(READ_FILL);
    PROTO_CS_HI(NRF24L01);
    return size;
}

u8 NRF24L01_Activate(u8 code)
{
    PROTO_CS_LO(NRF24L01);
    u8 status = PROTOSPI_xfer(NRF24L01_50_ACTIVATE);
    PROTOSPI_xfer(code);
    PROTO_CS_HI(NRF24L01);
    return status;
}

u8 NRF24L01_SetBitrate(u8 bitrate)
{
    rf_setup = (u8)((rf_setup & RF_SETUP_KEEP_RATE) | ((bitrate & 0x02) ? RF_DR_LOW : 0) |
                    ((bitrate & 0x01) << RF_DR_HIGH_SHIFT));
    return NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, rf_setup);
}

u8 NRF24L01_SetPower(u8 power)
{
    u8 level = power < NUM_ELEMS(power_level) ? power_level[power] : 0;
    rf_setup = (u8)((rf_setup & RF_SETUP_KEEP_POWER) | (level << 1));
    return NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, rf_setup);
}

void NRF24L01_SetTxRxMode(enum TXRX_State mode)
{
    if (mode == TX_EN) {
        ce_lo();
        NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_TX);
        _usleep(MODE_SETTLE_US);
        ce_hi();
    } else if (mode == RX_EN) {
        ce_lo();
        // Written twice: a chip just leaving transmit may miss the first.
        NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_RX);
        NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_RX);
        _usleep(MODE_SETTLE_US);
        ce_hi();
    } else {
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_OFF);
        ce_lo();
    }
}

int NRF24L01_Reset()
{
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_GetStatus();
    NRF24L01_ReadReg(NRF24L01_07_STATUS);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    return 1;
}

int NRF24L01_CheckBK2421(int set, unsigned extras)
{
    if (set < 0 || set >= BK2421_NUM_SETS)
        set = BK2421_SET1;
    NRF24L01_Activate(NRF24L01_ACTIVATE_BANK);
    tfp_printf("Trying to switch banks\n");
    int found = (NRF24L01_ReadReg(NRF24L01_07_STATUS) & STATUS_BANK1) != 0;
    if (found) {
        tfp_printf("BK2421 detected\n");
        const struct Bk2421Set* s = &bk_sets[set];
        const u8* regs[6] = {bk_reg0, bk_reg1, bk_reg2, s->reg3, s->reg4, s->reg5};
        for (int r = 0; r < 6; r++)
            NRF24L01_WriteRegisterMulti((u8)r, regs[r], BK2421_REG_LEN);
        if (extras & BK2421_REG6_TO_11) {
            for (int r = 6; r <= 11; r++)
                NRF24L01_WriteRegisterMulti((u8)r, bk_zero, BK2421_REG_LEN);
        } else if (extras & BK2421_REG8) {
            NRF24L01_WriteRegisterMulti(8, bk_zero, BK2421_REG_LEN);
        }
        NRF24L01_WriteRegisterMulti(12, bk_reg12, BK2421_REG_LEN);
        NRF24L01_WriteRegisterMulti(13, bk_reg13, BK2421_REG_LEN);
        if (extras & BK2421_REG14)
            NRF24L01_WriteRegisterMulti(14, bk_reg14, BK2421_REG14_LEN);
        // Register 4 once with the extra bits set, then its normal value.
        NRF24L01_WriteRegisterMulti(4, s->reg4_first, BK2421_REG_LEN);
        NRF24L01_WriteRegisterMulti(4, s->reg4, BK2421_REG_LEN);
    } else {
        tfp_printf("nRF24L01 detected\n");
    }
    NRF24L01_Activate(NRF24L01_ACTIVATE_BANK);
    return found;
}

// The CE line goes through the module switch; without one both are inert.
static void ce_lo()
{
    PROTOCOL_SetSwitch(NRF24L01);
}

static void ce_hi()
{
    if (!Transmitter.module_enable[MULTIMOD].port)
        return;
    unsigned en = (unsigned)SPI_ProtoGetPinConfig(NRF24L01, ENABLED_PIN);
    unsigned csn = (unsigned)SPI_ProtoGetPinConfig(NRF24L01, CSN_PIN);
    SPI_ConfigSwitch(en | 0x0F, en | (csn ^ 0x0F));
}
