// Skyartec protocol on the CC2500: seven channels in 20-byte packets on one
// channel given by the ID, in cycles of twelve 3000 us slots, with a bind
// packet in the first slot of each of the first 10000 cycles. Owns the packet
// buffer and the link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "transmitter.h"

#define SKYARTEC_CHANNELS 7
#define SKYARTEC_DATA_LEN 20
#define SKYARTEC_BIND_LEN 12

static const u16 FIRST_DELAY_US = 10000;
static const u16 SLOT_US = 3000;
static const u8 SLOTS_PER_CYCLE = 12;
static const u8 POWER_SLOT = 11;
static const u16 BIND_CYCLES = 10000;
static const u8 BIND_CHANNEL = 125;
static const u32 ID_MASK = 0xB2C54A2F;
static const u32 ID_SPREAD = 65537;
static const u8 PACKET_MARK = 0x7D;
// Channel values: 1500 at centre, +-500 at +-100 %, limited to 1000..2000.
static const s32 VALUE_CENTRE = 1500;
static const s32 VALUE_HALF_RANGE = 500;

// Chip set-up, register by register: 250 kbps, variable-length packets with
// the chip's CRC.
static const u8 init_vals[][2] = {
    {CC2500_02_IOCFG0, 0x06},  {CC2500_03_FIFOTHR, 0x07},  {CC2500_06_PKTLEN, 0xFF},
    {CC2500_07_PKTCTRL1, 0x04}, {CC2500_08_PKTCTRL0, 0x05}, {CC2500_0B_FSCTRL1, 0x09},
    {CC2500_0C_FSCTRL0, 0x00}, {CC2500_0D_FREQ2, 0x5D},    {CC2500_0E_FREQ1, 0x93},
    {CC2500_0F_FREQ0, 0xB1},   {CC2500_10_MDMCFG4, 0x2D},  {CC2500_11_MDMCFG3, 0x20},
    {CC2500_12_MDMCFG2, 0x73}, {CC2500_13_MDMCFG1, 0x22},  {CC2500_14_MDMCFG0, 0xF8},
    {CC2500_15_DEVIATN, 0x50}, {CC2500_17_MCSM1, 0x00},    {CC2500_18_MCSM0, 0x08},
    {CC2500_19_FOCCFG, 0x1D},  {CC2500_1A_BSCFG, 0x1C},    {CC2500_1B_AGCCTRL2, 0x00},
    {CC2500_1C_AGCCTRL1, 0x40}, {CC2500_1D_AGCCTRL0, 0x91}, {CC2500_21_FREND1, 0x56},
    {CC2500_22_FREND0, 0x10},  {CC2500_23_FSCAL3, 0xA9},   {CC2500_24_FSCAL2, 0x0A},
    {CC2500_25_FSCAL1, 0x00},  {CC2500_26_FSCAL0, 0x11},   {CC2500_29_FSTEST, 0x59},
    {CC2500_2C_TEST2, 0x88},   {CC2500_2D_TEST1, 0x31},    {CC2500_2E_TEST0, 0x0B},
};

static u8 packet[SKYARTEC_DATA_LEN];
static u32 id;
static u8 slot;
static u16 bind_cycles;

static void skyartec_start();
static u16 skyartec_cb();

const void* SKYARTEC_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        skyartec_start();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(SKYARTEC_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(id);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

// The ID from the fixed ID, or without one from the chip's part number and
// version; a zero byte takes the mask's byte of its place.
static void skyartec_start()
{
    CLOCK_StopTimer();
    CC2500_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        CC2500_WriteReg(init_vals[i][0], init_vals[i][1]);
    u32 seed = Model.fixed_id;
    if (!seed)
        seed = ((u32)CC2500_ReadReg(CC2500_30_PARTNUM) << 8) | CC2500_ReadReg(CC2500_31_VERSION);
    id = (seed * ID_SPREAD) ^ ID_MASK;
    for (int i = 0; i < 4; i++)
        if (!((id >> (8 * i)) & 0xFF))
            id |= ID_MASK & (0xFFu << (8 * i));
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_09_ADDR, id & 0xFF);
    CC2500_Strobe(CC2500_SFTX);
    slot = 0;
    bind_cycles = 0;
    CLOCK_StartTimer(FIRST_DELAY_US, skyartec_cb);
}

// XOR of bytes 1 to the one before the last.
static void close_packet(u8 len)
{
    u8 sum = 0;
    for (int i = 1; i < len - 1; i++)
        sum ^= packet[i];
    packet[len - 1] = sum;
}

// Byte 0 the length that follows, 0x7D, the ID high byte first, the data
// channel, the channel count.
static void build_bind_packet()
{
    packet[0] = SKYARTEC_BIND_LEN - 1;
    packet[1] = PACKET_MARK;
    for (int i = 0; i < 4; i++)
        packet[2 + i] = (id >> (24 - 8 * i)) & 0xFF;
    packet[6] = (id >> 24) & 0xFF;
    packet[7] = SKYARTEC_CHANNELS;
    for (int i = 8; i < SKYARTEC_BIND_LEN - 1; i++)
        packet[i] = 0;
    close_packet(SKYARTEC_BIND_LEN);
}

// Byte 0 the length, 0x7D, the ID's low 16 bits, seven channels high byte
// first, a zero byte and the check byte.
static void build_data_packet()
{
    packet[0] = SKYARTEC_DATA_LEN - 1;
    packet[1] = PACKET_MARK;
    packet[2] = (id >> 8) & 0xFF;
    packet[3] = id & 0xFF;
    for (int ch = 0; ch < SKYARTEC_CHANNELS; ch++) {
        s32 v = VALUE_CENTRE;
        if (ch < Model.num_channels)
            v = (s32)((s64)Channels[ch] * VALUE_HALF_RANGE / CHAN_MAX_VALUE) + VALUE_CENTRE;
        v = v < VALUE_CENTRE - VALUE_HALF_RANGE ? VALUE_CENTRE - VALUE_HALF_RANGE
            : v > VALUE_CENTRE + VALUE_HALF_RANGE ? VALUE_CENTRE + VALUE_HALF_RANGE
                                                  : v;
        packet[4 + 2 * ch] = (u8)(v >> 8);
        packet[5 + 2 * ch] = v & 0xFF;
    }
    packet[18] = 0;
    close_packet(SKYARTEC_DATA_LEN);
}

static u16 skyartec_cb()
{
    if (slot == 0 && bind_cycles < BIND_CYCLES) {
        build_bind_packet();
        CC2500_WriteReg(CC2500_0A_CHANNR, BIND_CHANNEL);
        CC2500_WriteData(packet, SKYARTEC_BIND_LEN);
        if (++bind_cycles == BIND_CYCLES)
            tfp_printf("Done binding\n");
    } else if (!(slot & 1)) {
        build_data_packet();
        CC2500_WriteReg(CC2500_0A_CHANNR, (id >> 24) & 0xFF);
        CC2500_WriteData(packet, SKYARTEC_DATA_LEN);
    } else if (slot == POWER_SLOT) {
        CC2500_SetPower(Model.tx_power);
    }
    slot = (u8)((slot + 1) % SLOTS_PER_CYCLE);
    return SLOT_US;
}
