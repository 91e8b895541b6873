// J6Pro protocol on the CYRF6936: twelve channels of 10 bits packed into
// 15-byte packets, four sends a frame over three quiet channels, and a bind
// handshake in which the receiver echoes the transmitter's ID before six
// confirmation packets. Owns the packet buffers and the link state; runs in
// the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "transmitter.h"

// Runs the link as a state machine in j6pro_cb, whose return value is the time until its next
// call. j6pro_start fixes the ID and the hops before the timer runs, since bind packets announce
// both to the receiver. Binding alternates request and listening until receiver_answered accepts a
// reply, then sends the confirmations and passes to data; a start without bind goes straight to
// data. Requests, confirmations and data share one packet buffer, so each is built just before it
// is first sent.
#define J6PRO_CHANNELS 12
#define J6PRO_DEFAULT_CHANNELS 6
#define J6PRO_PACKET_LEN 15
#define J6PRO_BIND_LEN 9
#define J6PRO_NUM_HOPS 3
#define J6PRO_ID_LEN 4

static const u16 FIRST_DELAY_US = 2400;
static const u8 BIND_CHANNEL = 0x52;        // 82: bind requests
static const u8 BIND_REPLY_CHANNEL = 0x53;  // 83: the receiver's answer
static const u8 BIND_CONFIRM_CHANNEL = 0x54;// 84: the six confirmations
static const u16 BIND_SEND_US = 3000;
static const u16 BIND_LISTEN_US = 30000;
static const u16 BIND_CONFIRM_US = 4600;
static const int BIND_CONFIRMS = 6;
static const u16 SEND_US = 3550;
static const u16 LAST_SEND_US = 13900;
static const int SENDS_PER_FRAME = 4;
static const u8 REPLY_TYPE = 0x03;
static const u8 RX_IRQ_DONE = 0x02;
static const u8 RX_IRQ_ERROR = 0x01;
// Channel values: 10 bits, 512 at centre, +-400 at +-100 %.
static const s32 VALUE_CENTRE = 512;
// Full travel gives 112 to 912; larger values are passed on until they meet the 10-bit limits.
static const s32 VALUE_HALF_RANGE = 400;
static const s32 VALUE_MAX = 1023;

enum {
    J6PRO_BIND,
    J6PRO_BIND_LISTEN,
    J6PRO_BIND_CONFIRM,
    J6PRO_DATA,
};

static const u8 sop_code[CYRF_SOP_CODE_LEN] = {0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};

// Chip set-up, register by register.
static const u8 init_vals[][2] = {
    {CYRF_1D_MODE_OVERRIDE, 0x38}, {CYRF_03_TX_CFG, 0x0D},         {CYRF_06_RX_CFG, 0x4A},
    {CYRF_0B_PWR_CTRL, 0x00},      {CYRF_10_FRAMING_CFG, 0xA4},    {CYRF_11_DATA32_THOLD, 0x05},
    {CYRF_12_DATA64_THOLD, 0x0E},  {CYRF_1B_TX_OFFSET_LSB, 0x55},  {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_39_ANALOG_CTRL, 0x01},
    {CYRF_1E_RX_OVERRIDE, 0x10},   {CYRF_1F_TX_OVERRIDE, 0x00},    {CYRF_27_CLK_OVERRIDE, 0x02},
    {CYRF_28_CLK_EN, 0x02},
};

static u8 packet[J6PRO_PACKET_LEN];
static u8 reply[J6PRO_PACKET_LEN];
static u8 radio_ch[J6PRO_NUM_HOPS];
static u8 txid[J6PRO_ID_LEN];
static u8 state;
// Has two uses: while listening, 0 means the window is still to be opened and 1 that it has run;
// in data it numbers the sends of a frame. Each use leaves it at 0 for the next.
static u8 send_num;
static u8 confirms;

static void j6pro_start(int bind);
static u16 j6pro_cb();

const void* J6PRO_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        j6pro_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        j6pro_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // The callback drives the same chip, so it is stopped before the reset.
        CLOCK_StopTimer();
        return PROTO_RESULT(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(J6PRO_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(J6PRO_DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    // Commands without a case get 0, which means no automatic binding and a null option list.
    default:
        return PROTO_RESULT(0);
    }
}

// The ID is the model's fixed ID, lowest byte first, or without one the
// chip's manufacturer ID.
static void j6pro_start(int bind)
{
    CLOCK_StopTimer();
    CYRF_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        CYRF_WriteRegister(init_vals[i][0], init_vals[i][1]);
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigCRCSeed(0x0000);
    CYRF_ConfigSOPCode(sop_code);
    // Has to run before the first bind packet is built, as that packet tells the receiver these
    // channels.
    CYRF_FindBestChannels(radio_ch, J6PRO_NUM_HOPS, 5, 8, 77);
    // A fixed ID of 0 counts as none. 0x12345678 is stored as 78 56 34 12.
    if (Model.fixed_id) {
        for (int i = 0; i < J6PRO_ID_LEN; i++)
            txid[i] = (Model.fixed_id >> (8 * i)) & 0xFF;
    } else {
        u8 mfg[CYRF_MFG_ID_LEN];
        CYRF_GetMfgData(mfg);
        for (int i = 0; i < J6PRO_ID_LEN; i++)
            txid[i] = mfg[i];
    }
    send_num = 0;
    confirms = 0;
    if (bind) {
        state = J6PRO_BIND;
        // The bind state has no time limit here; j6pro_cb ends it after the last confirmation.
        PROTOCOL_SetBindState(BIND_UNLIMITED);
    } else {
        state = J6PRO_DATA;
    }
    CLOCK_StartTimer(FIRST_DELAY_US, j6pro_cb);
}

// Bind request and confirmation: type, ID, the three hops.
static void build_bind_packet(u8 type, u8 len)
{
    // Clears the whole buffer, because a confirmation is sent at 15 bytes while only the first
    // nine are filled in.
    for (int i = 0; i < J6PRO_PACKET_LEN; i++)
        packet[i] = 0;
    packet[0] = type;
    for (int i = 0; i < J6PRO_ID_LEN; i++)
        packet[1 + i] = txid[i];
    for (int i = 0; i < J6PRO_NUM_HOPS; i++)
        packet[5 + i] = radio_ch[i];
    // Carries the length the packet is sent with, 9 for a request and 15 for a confirmation, so
    // callers pass the same value to send.
    packet[8] = len;
}

// Twelve 10-bit values as one little-endian bit stream, channel 1 first.
static void build_data_packet()
{
    // The packing below ORs bits in, so leftovers of the previous packet would corrupt the values.
    for (int i = 0; i < J6PRO_PACKET_LEN; i++)
        packet[i] = 0;
    for (int ch = 0; ch < J6PRO_CHANNELS; ch++) {
        // Channels the model doesn't have are sent at centre.
        s32 v = VALUE_CENTRE;
        if (ch < Model.num_channels)
            v = (s32)((s64)Channels[ch] * VALUE_HALF_RANGE / CHAN_MAX_VALUE) + VALUE_CENTRE;
        // Clamping keeps a value within its 10 bits; a larger one would spill into the next
        // channel.
        u16 value = (u16)(v < 0 ? 0 : v > VALUE_MAX ? VALUE_MAX : v);
        // The shift is 0, 2, 4 or 6, so ten bits always fit in two bytes. Channel index 1 with
        // value 912 (0x390) starts at bit 10: byte 1 gets the low byte of 0x390 << 2, 0x40, and
        // byte 2 gets 0x390 >> 6, 0x0E. The last channel starts at bit 110 and ends exactly at the
        // end of byte 14.
        int bit = ch * 10;
        packet[bit / 8] |= (u8)(value << (bit % 8));
        packet[bit / 8 + 1] |= (u8)(value >> (8 - bit % 8));
    }
}

static void send(u8 chip_channel, u8 len)
{
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigRFChannel(chip_channel);
    CYRF_WriteDataPacketLen(packet, len);
}

// The answer that ends the listening: type 3 with the ID in bytes 1-4.
static int receiver_answered()
{
    u8 irq = CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    // Done must be set and error clear; a status with both bits set is rejected.
    if ((irq & (RX_IRQ_DONE | RX_IRQ_ERROR)) != RX_IRQ_DONE)
        return 0;
    // Checked before reading, so that only a packet of exactly the size of reply is copied into
    // it.
    if (CYRF_ReadRegister(CYRF_09_RX_COUNT) != J6PRO_PACKET_LEN)
        return 0;
    CYRF_ReadDataPacketLen(reply, J6PRO_PACKET_LEN);
    if (reply[0] != REPLY_TYPE)
        return 0;
    // Comparing the ID keeps out answers meant for another transmitter.
    for (int i = 0; i < J6PRO_ID_LEN; i++)
        if (reply[1 + i] != txid[i])
            return 0;
    return 1;
}

static u16 j6pro_cb()
{
    switch (state) {
    case J6PRO_BIND:
        build_bind_packet(0x01, J6PRO_BIND_LEN);
        send(BIND_CHANNEL, J6PRO_BIND_LEN);
        state = J6PRO_BIND_LISTEN;
        return BIND_SEND_US;
    // Runs twice per attempt, once to open the window and once to judge it. An attempt without an
    // answer takes 3000 + 30000 + 4600 us, 37.6 ms, and then starts again with a new request.
    case J6PRO_BIND_LISTEN:
        if (send_num == 0) {
            // Start listening, and look again when the window ends.
            CYRF_SetTxRxMode(RX_EN);
            CYRF_ConfigRFChannel(BIND_REPLY_CHANNEL);
            CYRF_StartReceive();
            send_num = 1;
            return BIND_LISTEN_US;
        }
        send_num = 0;
        CYRF_SetTxRxMode(TX_EN);
        state = receiver_answered() ? J6PRO_BIND_CONFIRM : J6PRO_BIND;
        return BIND_CONFIRM_US;
    case J6PRO_BIND_CONFIRM:
        build_bind_packet(0x05, J6PRO_PACKET_LEN);
        send(BIND_CONFIRM_CHANNEL, J6PRO_PACKET_LEN);
        // The bind state is cleared only after the sixth confirmation has been handed to the chip;
        // the next call sends data.
        if (++confirms == BIND_CONFIRMS) {
            state = J6PRO_DATA;
            PROTOCOL_SetBindState(0);
        }
        return BIND_CONFIRM_US;
    default:
        // Power and channels are read once per frame, so its four sends carry identical data.
        if (send_num == 0) {
            CYRF_SetPower(Model.tx_power);
            build_data_packet();
        }
        // The sends use hops 0, 1, 2 and 0 again. Three gaps of 3550 us and the last of 13900 us
        // make a frame of 24.55 ms.
        send(radio_ch[send_num % J6PRO_NUM_HOPS], J6PRO_PACKET_LEN);
        if (++send_num < SENDS_PER_FRAME)
            return SEND_US;
        send_num = 0;
        return LAST_SEND_US;
    }
}
