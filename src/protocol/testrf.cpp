// RF test: a fixed 16-byte packet with a running counter, sent at the chosen
// rate, power and channel on one of the four transceivers. Owns the packet;
// runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/nrf24l01.h"
#include "transmitter.h"

// Sends one packet over and over on a chosen radio so that its output can be observed. testrf_init
// resets the fitted modules, copies the clamped options into static variables, configures the
// chosen chip and starts the timer. From then on testrf_cb works from those copies alone, sends
// the shared packet, raises its first byte and returns the delay to the next one. A changed option
// therefore takes effect through a new testrf_init.
#define TESTRF_MAX_CHANNELS 12
#define TESTRF_DEFAULT_CHANNELS 6
#define TESTRF_PACKET_LEN 16

static const u16 FIRST_DELAY_US = 20000;
static const u16 US_PER_MS = 1000;
static const u32 A7105_CHIP_ID = 0x5475C52A;

enum {
    OPT_RADIO = 0,
    OPT_POWER,
    OPT_CHANNEL,
    OPT_RATE,
};
// Option ranges; a value outside them (a new model's zeros, a damaged file)
// is taken as the nearest end, so the test never runs on channel 0 or
// sends on every tick.
static const s16 OPT_MIN[] = {CYRF6936, 0, 1, 5};
// Indexed by the OPT_ values, as OPT_MIN is. The top rate of 50 gives 50 * 1000 = 50000, which
// fits the u16 that testrf_cb returns; from 66 on the product would not.
static const s16 OPT_MAX[] = {NRF24L01, 7, 85, 50};

static const char* const testrf_opts[] = {
    _tr_noop("Radio"), "CYRF6936", "A7105", "CC2500", "NRF24L01", nullptr,
    _tr_noop("Tx Power"), "0", "7", nullptr,
    _tr_noop("RF Channel"), "1", "85", nullptr,
    _tr_noop("Rate(ms)"), "5", "50", nullptr,
    nullptr,
};

// Chip set-ups, register by register.
static const u8 cyrf_regs[][2] = {
    {CYRF_1D_MODE_OVERRIDE, 0x38}, {CYRF_03_TX_CFG, 0x08},        {CYRF_06_RX_CFG, 0x4A},
    {CYRF_0B_PWR_CTRL, 0x00},      {CYRF_10_FRAMING_CFG, 0xA4},   {CYRF_11_DATA32_THOLD, 0x05},
    {CYRF_12_DATA64_THOLD, 0x0E},  {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_39_ANALOG_CTRL, 0x01},
    {CYRF_1E_RX_OVERRIDE, 0x10},   {CYRF_1F_TX_OVERRIDE, 0x00},   {CYRF_01_TX_LENGTH, 0x10},
    {CYRF_0F_XACT_CFG, 0x10},      {CYRF_27_CLK_OVERRIDE, 0x02},  {CYRF_28_CLK_EN, 0x02},
    {CYRF_0F_XACT_CFG, 0x28},
};
static const u8 cyrf_sop_code[CYRF_SOP_CODE_LEN] = {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91};
static const u8 cc2500_regs[][2] = {
    {0x16, 0x07}, {0x17, 0x30}, {0x1E, 0x87}, {0x1F, 0x6B}, {0x20, 0xF8}, {0x2A, 0x7F}, {0x2B, 0x3F},
    {0x0B, 0x09}, {0x0C, 0x00}, {0x0D, 0x5D}, {0x0E, 0x93}, {0x0F, 0xB1}, {0x10, 0x2D}, {0x11, 0x20},
    {0x12, 0x73}, {0x13, 0x22}, {0x14, 0xF8}, {0x0A, 0xCD}, {0x15, 0x50}, {0x21, 0xB6}, {0x22, 0x10},
    {0x18, 0x18}, {0x19, 0x1D}, {0x1A, 0x1C}, {0x1B, 0xC7}, {0x1C, 0x00}, {0x1D, 0xB2}, {0x23, 0xEA},
    {0x24, 0x0A}, {0x25, 0x00}, {0x26, 0x11}, {0x29, 0x59}, {0x2C, 0x88}, {0x2D, 0x31}, {0x2E, 0x0B},
    {0x07, 0x05}, {0x08, 0x05}, {0x09, 0x43}, {0x06, 0xFF}, {0x04, 0x13}, {0x05, 0x18},
};
static const u8 cc2500_strobes[] = {CC2500_SFTX, CC2500_SFRX, CC2500_SXOFF, CC2500_SIDLE};
static const u8 nrf_regs[][2] = {
    {NRF24L01_00_CONFIG, 0x0A},   {NRF24L01_01_EN_AA, 0x3F},    {NRF24L01_02_EN_RXADDR, 0x3F},
    {NRF24L01_03_SETUP_AW, 0x03}, {NRF24L01_04_SETUP_RETR, 0x1A}, {NRF24L01_07_STATUS, 0x70},
    {NRF24L01_0C_RX_ADDR_P2, 0xC3}, {NRF24L01_0D_RX_ADDR_P3, 0xC4}, {NRF24L01_0E_RX_ADDR_P4, 0xC5},
    {NRF24L01_0F_RX_ADDR_P5, 0xC6}, {NRF24L01_11_RX_PW_P0, 0x10}, {NRF24L01_12_RX_PW_P1, 0x10},
    {NRF24L01_13_RX_PW_P2, 0x10}, {NRF24L01_14_RX_PW_P3, 0x10}, {NRF24L01_15_RX_PW_P4, 0x10},
    {NRF24L01_16_RX_PW_P5, 0x10}, {NRF24L01_17_FIFO_STATUS, 0x00}, {NRF24L01_1C_DYNPD, 0x3F},
};
static const u8 NRF_FEATURES = 0x07;
static const u8 NRF_CLEAR_TX_FLAGS = 0x30;

static u8 packet[TESTRF_PACKET_LEN];
static u8 radio;
static u8 power;
static u8 channel;
static u8 rate_ms;

static void testrf_deinit();
static void testrf_init();
static s16 option(int slot);
static void set_power();
static u16 testrf_cb();

const void* TESTRF_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
    // Changed options restart the test from the beginning, since the radio itself may be a
    // different one.
    case PROTOCMD_SETOPTIONS:
        testrf_init();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
        testrf_deinit();
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(TESTRF_MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(TESTRF_DEFAULT_CHANNELS);
    case PROTOCMD_GETOPTIONS:
        return testrf_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// Resets each fitted module and not just the chosen one, because radio may be about to change and
// the former one must not stay configured. The timer stops first, so testrf_cb cannot write to a
// chip during its reset. Modules without a port are left alone.
static void testrf_deinit()
{
    CLOCK_StopTimer();
    if (Transmitter.module_enable[CYRF6936].port)
        CYRF_Reset();
    if (Transmitter.module_enable[A7105].port)
        A7105_Reset();
    if (Transmitter.module_enable[CC2500].port)
        CC2500_Reset();
    if (Transmitter.module_enable[NRF24L01].port)
        NRF24L01_Reset();
}

// The slot must be one of the four OPT_ values, as it indexes both range tables. A stored rate of
// 0 comes back as 5, a channel of 100 as 85.
static s16 option(int slot)
{
    s16 v = Model.proto_opts[slot];
    return v < OPT_MIN[slot] ? OPT_MIN[slot] : v > OPT_MAX[slot] ? OPT_MAX[slot] : v;
}

static void testrf_init()
{
    testrf_deinit();
    radio = (u8)option(OPT_RADIO);
    power = (u8)option(OPT_POWER);
    channel = (u8)option(OPT_CHANNEL);
    rate_ms = (u8)option(OPT_RATE);
    // Without the module the function ends here with the timer stopped, so nothing is sent until
    // the next start.
    if (!Transmitter.module_enable[radio].port) {
        tfp_printf("TestRF: no %s module\n", MODULE_NAME[radio]);
        return;
    }
    tfp_printf("TestRF: Proto: %d\n", radio);
    PROTOCOL_SetSwitch(radio);
    switch (radio) {
    case CYRF6936:
        // The table order matters: CYRF_0F_XACT_CFG is in it twice, and the later value, 0x28, is
        // the one that stands.
        for (unsigned i = 0; i < NUM_ELEMS(cyrf_regs); i++)
            CYRF_WriteRegister(cyrf_regs[i][0], cyrf_regs[i][1]);
        CYRF_ConfigRFChannel(channel);
        CYRF_ConfigCRCSeed(0);
        CYRF_ConfigSOPCode(cyrf_sop_code);
        CYRF_SetTxRxMode(TX_EN);
        break;
    case A7105:
        A7105_WriteID(A7105_CHIP_ID);
        // The index is the register number; entries marked A7105_REG_UNWRITTEN are skipped. The
        // channel is not set here, as testrf_cb passes it with each packet.
        for (unsigned i = 0; i < A7105_FLYSKY_NUM_REGS; i++)
            if (A7105_FLYSKY_REGS[i] != A7105_REG_UNWRITTEN)
                A7105_WriteReg((u8)i, A7105_FLYSKY_REGS[i]);
        A7105_Strobe(A7105_STANDBY);
        A7105_Calibrate();
        A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x08);
        A7105_SetTxRxMode(TX_EN);
        A7105_Strobe(A7105_STANDBY);
        break;
    case CC2500:
        for (unsigned i = 0; i < NUM_ELEMS(cc2500_regs); i++)
            CC2500_WriteReg(cc2500_regs[i][0], cc2500_regs[i][1]);
        // Must follow the table, which also writes register 0x0A and would replace the chosen
        // channel with 0xCD.
        CC2500_WriteReg(CC2500_0A_CHANNR, channel);
        CC2500_SetTxRxMode(TX_EN);
        CC2500_SetPower(power);
        // Sent in table order: the two FIFO flushes come first, and CC2500_SIDLE comes last to
        // leave the chip idle.
        for (u8 s : cc2500_strobes)
            CC2500_Strobe(s);
        break;
    // Stands for NRF24L01, the upper end to which option() clamps the radio.
    default:
        NRF24L01_Initialize();
        for (unsigned i = 0; i < NUM_ELEMS(nrf_regs); i++)
            NRF24L01_WriteReg(nrf_regs[i][0], nrf_regs[i][1]);
        NRF24L01_SetBitrate(NRF24L01_BR_1M);
        // The dynamic payload lengths that the table turns on in NRF24L01_1C_DYNPD need the
        // matching feature bit, which is part of this value.
        NRF24L01_WriteReg(NRF24L01_1D_FEATURE, NRF_FEATURES);
        NRF24L01_CheckBK2421(BK2421_SET1, 0);
        NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
        NRF24L01_SetPower(power);
        NRF24L01_SetTxRxMode(TX_EN);
        break;
    }
    // The zero in packet[0] makes the first testrf_cb set the power, which the CYRF6936 and A7105
    // branches above leave to it. The other 15 bytes stay zero for the whole test.
    for (u8& b : packet)
        b = 0;
    // Started last, so that the callback finds the radio fully configured.
    CLOCK_StartTimer(FIRST_DELAY_US, testrf_cb);
}

static void set_power()
{
    switch (radio) {
    case CYRF6936: CYRF_SetPower(power); break;
    case A7105: A7105_SetPower(power); break;
    case CC2500: CC2500_SetPower(power); break;
    default: NRF24L01_SetPower(power); break;
    }
}

static u16 testrf_cb()
{
    // True for the first packet and then for every 256th, as the u8 counter wraps from 255 to 0.
    // At 5 ms per packet the power is written again every 1.28 s, at 50 ms every 12.8 s.
    if (packet[0] == 0)
        set_power();
    switch (radio) {
    case CYRF6936:
        CYRF_WriteDataPacketLen(packet, TESTRF_PACKET_LEN);
        break;
    case A7105:
        A7105_WriteData(packet, TESTRF_PACKET_LEN, channel);
        break;
    case CC2500:
        CC2500_WriteData(packet, TESTRF_PACKET_LEN);
        break;
    default:
        // Clears the sent and max-retries flags. The set-up turns on auto-acknowledge, so a packet
        // that nobody answers ends with max-retries set, and the chip sends nothing more until
        // that flag is cleared. The unanswered payload also stays in the FIFO, hence the flush
        // before the next write.
        NRF24L01_WriteReg(NRF24L01_07_STATUS, NRF_CLEAR_TX_FLAGS);
        NRF24L01_FlushTx();
        NRF24L01_WritePayload(packet, TESTRF_PACKET_LEN);
        break;
    }
    // Raised after sending, so the first packet carries 0.
    packet[0]++;
    return (u16)(rate_ms * US_PER_MS);
}
