// CG023 and YD-829 on the nRF24L01 through the XN297 on-air format: 15-byte
// packets on one channel from the ID, bind on channel 45. Owns the packet
// buffer and the link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"

// Sends one 15-byte packet per timer period, at a pace set by the chosen format. cg023_init
// derives the ID and data channel, sets up the chip and starts the timer; from then on
// cg023_callback hands the phase, the bind counter and send_packet to the shared
// NRFFAMILY_BindThenData. Bind and data packets have the same layout and address and differ in
// their first byte and their channel. The format and trim options are read for each packet, but
// the period is fixed at init.
#define CG023_PACKET_LEN 15
#define CG023_ADDR_LEN 5
#define CG023_NUM_CHANNELS 9

static const u32 FIRST_DELAY_US = 500;
static const u16 PERIOD_CG023 = 8200;
static const u16 PERIOD_YD829 = 4100;
static const u8 BIND_PACKETS = 20;
static const u8 BIND_CHANNEL = 45;
static const u8 CHANNEL_OFFSET = 125;
static const u8 BIND_MARK = 0xAA;
static const u8 DATA_MARK = 0x55;
static const u8 STATUS_CLEAR = 0x70;
static const u8 RF_SETUP_INIT = 0x07;

enum {
    PROTOOPTS_FORMAT = 0,
    PROTOOPTS_DYNTRIM,
};
enum {
    FORMAT_CG023 = 0,
    FORMAT_YD829,
};
enum {
    DYNTRIM_OFF = 0,
    DYNTRIM_ON,
};
static const char* const cg023_opts[] = {
    _tr_noop("Format"), "CG023", "YD-829", nullptr,
    _tr_noop("Dyn Trims"), _tr_noop("Off"), _tr_noop("On"), nullptr,
    nullptr,
};

// Used for data as well as bind: chip_setup sets it once and no later step here replaces it. The
// ID appears only in packet bytes 1 and 2 and in the data channel.
static const u8 bind_addr[CG023_ADDR_LEN] = {0x26, 0xA8, 0x67, 0x35, 0xCC};

// Flag bits of byte 13 by format: channel (0-based) and bit.
static const struct {
    u8 ch, bit;
} cg023_flags[] = {{5, 0x01}, {6, 0x08}, {7, 0x04}, {8, 0x02}};
static const struct {
    u8 ch, bit;
} yd829_flags[] = {{6, 0x80}, {7, 0x40}, {8, 0x20}};

static u8 packet[CG023_PACKET_LEN];
static u8 txid[2];
static u8 rf_chan;
static u8 tx_power;
static u16 bind_counter;
static u8 phase;
static u16 packet_period;

static void cg023_init(int bind);
static void initialize_txid();
static void chip_setup();
static u8 scale(int ch, s32 a, s32 b);
static void build_packet(int bind);
static void send_packet(int bind);
static u16 cg023_callback();

static const struct NrfMember cg023 = {
    cg023_opts, CG023_NUM_CHANNELS, CG023_NUM_CHANNELS, 1, 0, cg023_init, nullptr, 1,
};

const void* CG023_Cmds(enum ProtoCmds cmd)
{
    return NRFFAMILY_Cmds(&cg023, cmd);
}

// The bind argument is not read; the bind counter is loaded on each start.
static void cg023_init(int bind)
{
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    bind_counter = BIND_PACKETS;
    initialize_txid();
    chip_setup();
    phase = NRF_PHASE_START;
    packet_period = Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_YD829 ? PERIOD_YD829 : PERIOD_CG023;
    // The dialog lasts as long as the bind packets: 8200 us * 20 / 1000 = 164 ms, or 82 ms for
    // YD-829. The product is formed in 32 bits, as 164000 does not fit in 16.
    PROTOCOL_SetBindState((u32)packet_period * BIND_PACKETS / 1000);
    CLOCK_StartTimer(FIRST_DELAY_US, cg023_callback);
}

static void initialize_txid()
{
    u32 t = NRFFAMILY_CrcId();
    // Keeps the first byte within 0x80..0xBF, which puts the data channel within 3..66.
    txid[0] = (u8)((t & 0x3F) | 0x80);
    // 0xAA is moved on to 0xAB. Otherwise the data channel would be 170 - 125 = 45, the bind
    // channel.
    if (txid[0] == BIND_MARK)
        txid[0] = BIND_MARK + 1;
    txid[1] = (u8)(t >> 8);
    rf_chan = (u8)(txid[0] - CHANNEL_OFFSET);
}

static void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_SetTXAddr(bind_addr, CG023_ADDR_LEN);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    // Writes the whole register, so it has to come before the bitrate and power calls, whose
    // settings share it.
    NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, RF_SETUP_INIT);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x00);
    NRF24L01_CheckBK2421(BK2421_SET1, 0);
}

// Kept within a byte: a throttle beyond +100 % would otherwise wrap to a low
// value and stop the motor.
static u8 scale(int ch, s32 a, s32 b)
{
    return NRFFAMILY_ScaleByte(Channels[ch], a, b);
}

static void build_packet(int bind)
{
    const int yd829 = Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_YD829;
    packet[0] = bind ? BIND_MARK : DATA_MARK;
    packet[1] = txid[0];
    packet[2] = txid[1];
    packet[3] = 0;
    packet[4] = 0;
    packet[5] = scale(2, 0, 255);
    // Two ranges, one for each direction: -100 % to centre gives 60 down to 0, and above centre
    // the value runs from 128 up to 188. So -50 % gives 30 and +50 % gives 158; exact centre takes
    // the first branch and gives 0.
    packet[6] = Channels[3] < 1 ? scale(3, 60, -60) : scale(3, 68, 188);
    packet[7] = scale(1, 187, 67);
    packet[8] = scale(0, 67, 187);
    // Mirrors the value within its range, as byte arithmetic makes this 254 - x: 67 becomes 187,
    // 187 becomes 67 and 127 stays.
    if (yd829)
        packet[8] = (u8)(-packet[8] - 2);
    packet[9] = 0x20;
    if (Model.proto_opts[PROTOOPTS_DYNTRIM] == DYNTRIM_ON) {
        packet[10] = scale(3, 16, 48);
        packet[11] = scale(1, 96, 32);
        packet[12] = scale(0, 96, 32);
    } else {
        // The fixed values equal the centre of the ranges above: 32 between 16 and 48, and 64
        // between 96 and 32.
        packet[10] = 0x20;
        packet[11] = 0x40;
        packet[12] = 0x40;
    }
    // The formats read different channels here: CG023 uses 4 to 8, YD-829 uses 5 to 8 and ignores
    // 4. The first switch picks the base value and the table adds the remaining bits.
    if (yd829) {
        packet[13] = NRFFAMILY_Switch(5) ? 0x09 : 0x08;
        for (unsigned i = 0; i < NUM_ELEMS(yd829_flags); i++)
            if (NRFFAMILY_Switch(yd829_flags[i].ch))
                packet[13] |= yd829_flags[i].bit;
    } else {
        packet[13] = NRFFAMILY_Switch(4) ? 0x50 : 0x40;
        for (unsigned i = 0; i < NUM_ELEMS(cg023_flags); i++)
            if (NRFFAMILY_Switch(cg023_flags[i].ch))
                packet[13] |= cg023_flags[i].bit;
    }
    packet[14] = 0;
}

static void send_packet(int bind)
{
    build_packet(bind);
    NRFFAMILY_SendXn297(bind ? BIND_CHANNEL : rf_chan, packet, CG023_PACKET_LEN, &tx_power);
}

static u16 cg023_callback()
{
    NRFFAMILY_BindThenData(&phase, &bind_counter, send_packet);
    return packet_period;
}
