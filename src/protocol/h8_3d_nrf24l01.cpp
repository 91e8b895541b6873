// H8-3D, H20H, H20 Mini and H30 Mini on the nRF24L01 through the XN297
// on-air format: 20-byte packets on four hop channels (two for the H20H), stick
// commands folded into the flag byte. Owns the packet buffer and the link
// state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"

// Sends one packet per timer tick, at a period fixed by the chosen format. h8_3d_init works out
// the ID and hop channels, sets up the chip and arms the timer; after that h8_3d_callback hands
// phase, counter and send_packet to NRFFAMILY_BindThenData on each tick. send_packet builds the
// packet before it moves the hop position on, because a data packet carries the index of the hop
// it goes out on. format() steers IDs, address, contents and hopping, so a new format has to be
// handled in each of those places.
#define H8_PACKET_LEN 20
#define H8_ADDR_LEN 5
#define H8_TXID_LEN 4
#define H8_NUM_HOPS 4
#define H8_NUM_CHANNELS 11

static const u32 FIRST_DELAY_US = 500;
static const u32 BIND_DIALOG_MS = 18;
static const u16 BIND_PACKETS = 10;
static const u8 H20H_BIND_CHANNEL = 73;
static const s32 RUDDER_DEAD_BAND = 166;
static const s32 H20H_RUDDER_DEAD_BAND = 165;
static const s32 SWITCH3_LIMIT = 5000;

// The values index packet_periods and follow the order of the texts in h8_3d_opts, so the three
// lists change together.
enum {
    FORMAT_H8_3D = 0,
    FORMAT_H20H,
    FORMAT_H20_MINI,
    FORMAT_H30_MINI,
};
static const char* const h8_3d_opts[] = {
    _tr_noop("Format"), "H8 3D", "H20H", "H20 Mini", "H30 Mini", nullptr,
    nullptr,
};
static const u16 packet_periods[] = {1800, 9340, 3100, 3100};

static const u8 tx_addr[H8_ADDR_LEN] = {0xC4, 0x57, 0x09, 0x65, 0x21};
static const u8 h20h_tx_addr[H8_ADDR_LEN] = {0xEE, 0xDD, 0xCC, 0xBB, 0x11};
static const u8 h20h_ids[3][6] = {
    {0x83, 0x3C, 0x60, 0x00, 0x47, 0x3E},
    {0x5C, 0x2B, 0x60, 0x00, 0x4A, 0x3C},
    {0x57, 0x07, 0x00, 0x00, 0x41, 0x48},
};
static const u8 mini_ids[4][8] = {
    {0xB4, 0xBB, 0x09, 0x00, 0x3E, 0x45, 0x47, 0x4A},
    {0x94, 0x9D, 0x0B, 0x00, 0x3E, 0x43, 0x49, 0x4A},
    {0xD1, 0xD0, 0x00, 0x00, 0x3F, 0x42, 0x46, 0x4A},
    {0xCB, 0xCD, 0x04, 0x00, 0x41, 0x43, 0x46, 0x4A},
};

// Switch flags of bytes 17 and 18: byte, bit, channel (0-based).
static const struct {
    // bit is a mask, not a bit number; byte is an index into packet.
    u8 byte, bit, ch;
} flag_bits[] = {
    {17, 0x01, 5}, {17, 0x10, 8}, {17, 0x20, 9}, {18, 0x40, 6}, {18, 0x80, 7},
};

static u8 packet[H8_PACKET_LEN];
static u8 txid[H8_TXID_LEN];
static u8 rf_channels[H8_NUM_HOPS];
static u8 rf_chan;
// Preset to BIND_PACKETS at the start; in H20H data packets it runs from 0 to 15, eight packets
// per hop channel.
static u16 counter;
static u8 phase;
static u16 packet_period;
static u8 tx_power;

static void h8_3d_init(int bind);
static int format();
static void initialize_txid();
static void chip_setup();
static u8 scale_channel(int ch, s32 a, s32 b);
static u8 rudder_h8(s32 v);
static u8 h20h_scale(int ch);
static void build_packet(int bind);
static void send_packet(int bind);
static u16 h8_3d_callback();

static const struct NrfMember h8_3d = {
    h8_3d_opts, H8_NUM_CHANNELS, H8_NUM_CHANNELS, 1, 0, h8_3d_init, nullptr, 1,
};

const void* H8_3D_Cmds(enum ProtoCmds cmd)
{
    return NRFFAMILY_Cmds(&h8_3d, cmd);
}

// A stored option outside the enum counts as H8 3D, which keeps the index into packet_periods in
// range. ID, hops and period are worked out only at the start, so a changed format takes full
// effect with the next h8_3d_init.
static int format()
{
    int f = Model.proto_opts[0];
    return f >= FORMAT_H8_3D && f <= FORMAT_H30_MINI ? f : FORMAT_H8_3D;
}

// Stops the timer first so that the callback can't run on half-set state, and arms it last. Both
// values of bind take the same path. The 18 ms given to the dialog equal ten packets at the H8 3D
// period of 1800 us.
static void h8_3d_init(int bind)
{
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    counter = BIND_PACKETS;
    initialize_txid();
    chip_setup();
    phase = NRF_PHASE_START;
    packet_period = packet_periods[format()];
    PROTOCOL_SetBindState(BIND_DIALOG_MS);
    CLOCK_StartTimer(FIRST_DELAY_US, h8_3d_callback);
}

static void initialize_txid()
{
    switch (format()) {
    case FORMAT_H20H: {
        // A row is four ID bytes followed by its two hop channels. A fixed ID of 7 takes row 1.
        // Entries 2 and 3 of rf_channels stay unset here, as H20H sending indexes with counter >>
        // 3, which is 0 or 1.
        const u8* row = h20h_ids[Model.fixed_id % 3];
        for (int i = 0; i < H8_TXID_LEN; i++)
            txid[i] = row[i];
        rf_channels[0] = row[4];
        rf_channels[1] = row[5];
        break;
    }
    case FORMAT_H20_MINI:
    case FORMAT_H30_MINI: {
        // The low two bits of the fixed ID pick the row, so 6 takes row 2; ID and hops come from
        // the same row.
        const u8* row = mini_ids[Model.fixed_id & 3];
        for (int i = 0; i < H8_TXID_LEN; i++)
            txid[i] = row[i];
        for (int i = 0; i < H8_NUM_HOPS; i++)
            rf_channels[i] = row[H8_TXID_LEN + i];
        break;
    }
    default: {
        u32 s = NRFFAMILY_LfsrId(NRF_LFSR_SEED);
        for (int i = 0; i < H8_TXID_LEN; i++)
            txid[i] = (u8)(s >> (24 - 8 * i));
        for (int k = 0; k < H8_NUM_HOPS; k++) {
            u8 b = txid[k];
            // Adds the two hex digits of an ID byte and places the result in a band of 15 channels
            // per hop: 6-20, 21-35, 36-50 and 51-65, so two hops can't share a channel. 0xA7 at k
            // = 1 gives 10 + 7 = 17, 17 % 15 = 2, and channel 15 + 2 + 6 = 23.
            rf_channels[k] = (u8)(15 * k + ((b / 16 + (b & 0x0F)) % 15) + 6);
        }
        break;
    }
    }
}

static void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_SetTXAddr(format() == FORMAT_H20H ? h20h_tx_addr : tx_addr, H8_ADDR_LEN);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    // Without acknowledgement or retransmission each packet goes out once, and the code gets no
    // sign of whether it arrived.
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    // The nRF24L01 accepts writes to DYNPD and FEATURE only after this command, so it has to
    // precede them.
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    NRF24L01_CheckBK2421(BK2421_SET1, 0);
}

static u8 scale_channel(int ch, s32 a, s32 b)
{
    return NRFFAMILY_ScaleByte(NRFFAMILY_Limited(ch), a, b);
}

// 0 in the dead band, 60 down to 0 to its left, 68 up to 188 to its right.
static u8 rudder_h8(s32 v)
{
    // v is negative here, so the part of the span below zero, which a byte can't hold, stays out
    // of reach.
    if (v < -RUDDER_DEAD_BAND)
        return NRFFAMILY_ScaleByte(v, 60, -60);
    if (v > RUDDER_DEAD_BAND)
        return NRFFAMILY_ScaleByte(v, 68, 188);
    return 0;
}

static u8 h20h_scale(int ch)
{
    s32 v = NRFFAMILY_Limited(ch);
    // 127 is the middle of the 67 to 187 span, so small rudder offsets read as exact centre.
    if (ch == 3 && v >= -H20H_RUDDER_DEAD_BAND && v <= H20H_RUDDER_DEAD_BAND)
        return 127;
    return NRFFAMILY_ScaleByte(v, 67, 187);
}

static void build_packet(int bind)
{
    const int f = format();
    const int h20h = f == FORMAT_H20H;
    for (int i = 0; i < H8_PACKET_LEN; i++)
        packet[i] = 0;
    packet[0] = h20h ? 0x14 : 0x13;
    for (int i = 0; i < H8_TXID_LEN; i++)
        packet[1 + i] = txid[i];
    // Only the low byte of the sum is kept: a total of 0x11F is sent as 0x1F.
    packet[8] = (u8)(txid[0] + txid[1] + txid[2] + txid[3]);
    if (bind) {
        packet[7] = 0x01;
    } else {
        packet[5] = rf_chan;
        // For the H20H, counts down the packets left on the current hop, from 8 to 1: counter 10
        // with rf_chan 1 gives 16 - 10 = 6.
        packet[6] = h20h ? (u8)((rf_chan ? 16 : 8) - counter) : 0x08;
        packet[7] = 0x03;
        if (h20h) {
            packet[9] = h20h_scale(2);
            packet[10] = h20h_scale(3);
            packet[11] = h20h_scale(1);
            packet[12] = h20h_scale(0);
        } else {
            const int reversed = f == FORMAT_H30_MINI;
            packet[9] = scale_channel(2, 0, 255);
            packet[10] = rudder_h8(NRFFAMILY_Limited(3));
            packet[11] = reversed ? scale_channel(1, 187, 67) : scale_channel(1, 67, 187);
            packet[12] = reversed ? scale_channel(0, 187, 67) : scale_channel(0, 67, 187);
        }
        packet[13] = 0x20;
        packet[14] = 0x20;
        packet[15] = h20h ? 0x40 : 0x20;
        packet[16] = h20h ? 0x40 : 0x20;
        // Assigns the whole byte, so it must come before the loop that ORs in the other flags.
        packet[17] = NRFFAMILY_Switch(4) ? 0x0C : 0x04;
        for (unsigned i = 0; i < NUM_ELEMS(flag_bits); i++)
            if (NRFFAMILY_Switch(flag_bits[i].ch))
                packet[flag_bits[i].byte] |= flag_bits[i].bit;
        // Three positions: below -5000, above 5000, and the middle, which sets neither bit.
        if (Channels[10] < -SWITCH3_LIMIT)
            packet[18] |= 0x08;
        else if (Channels[10] > SWITCH3_LIMIT)
            packet[18] |= 0x04;
        // The stick-corner tests work on the encoded bytes, not the channels. On the H30 Mini the
        // reversed elevator and aileron therefore reach the same byte limits at the opposite stick
        // ends.
        const u8 t = packet[9], r = packet[10], e = packet[11], a = packet[12];
        if (h20h) {
            if (t < 70 && r < 70 && e < 70 && a < 70)
                packet[18] |= 0x10;
            else if (t < 70 && r > 184 && e < 70 && a > 184)
                packet[18] |= 0x20;
        } else {
            // Left rudder is encoded as at most 60, with 0 for centre, so the second test needs a
            // lower limit of 39 to tell a full left stick from a centred one.
            if (t <= 5 && r > 166 && e <= 87 && a > 166)
                packet[18] |= 0x20;
            else if (t <= 5 && r >= 39 && r <= 60 && e <= 87 && a <= 87)
                packet[18] |= 0x10;
        }
    }
    // Comes last because flag bits are still being added to byte 18 just above.
    packet[19] = NRFFAMILY_Sum(packet, 9, 18);
}

static void send_packet(int bind)
{
    build_packet(bind);
    u8 chan;
    if (format() == FORMAT_H20H) {
        if (bind) {
            chan = H20H_BIND_CHANNEL;
        } else {
            chan = rf_channels[counter >> 3];
            // Prepares the next packet: rf_chan turns 1 when counter reaches 8, and both return to
            // 0 after 15, so bytes 5 and 6 agree with the channel picked by counter >> 3.
            if (++counter > 15) {
                counter = 0;
                rf_chan = 0;
            } else if (counter > 7) {
                rf_chan = 1;
            }
        }
    } else if (bind) {
        chan = rf_channels[0];
    } else {
        chan = rf_channels[rf_chan];
        // The mask wraps 3 to 0 and relies on there being exactly four hops.
        rf_chan = (u8)((rf_chan + 1) & 3);
    }
    NRFFAMILY_SendXn297(chan, packet, H8_PACKET_LEN, &tx_power);
}

static u16 h8_3d_callback()
{
    NRFFAMILY_BindThenData(&phase, &counter, send_packet);
    return packet_period;
}
