// SymaX on the nRF24L01: plain 10-byte packets at 250 kbit/s (16 bytes at
// 1 Mbit/s for the X5C variant), sign-magnitude sticks, two packets per hop
// channel. Owns the packet buffer and the link state; runs in the protocol
// timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"

// Runs the link as a chain of timer steps: symax_init sets up the chip and arms the timer, then
// symax_callback moves phase from address set-up through five bind packets to a steady stream of
// data packets. For each packet, send_packet has the chosen variant's builder fill the shared
// buffer, tunes the chip, loads the payload and steps the hop position. The hop list, its length
// and its position are shared state: symax_init1 must fill them before the first bind packet, and
// symax_init2 replaces them before the first data packet.
#define SYMAX_MAX_PACKET 16
#define SYMAX_STD_PACKET 10
#define SYMAX_X5C_PACKET 16
#define SYMAX_ADDR_LEN 5
#define SYMAX_MAX_HOPS 16
#define SYMAX_STD_HOPS 4
#define SYMAX_NUM_CHANNELS 9
#define SYMAX_DEFAULT_CHANNELS 6
#define PACKET_HEAD_LEN 48

static const u32 FIRST_DELAY_US = 500;
static const u16 PACKET_US = 4000;
static const u16 START_US = 1;
static const u32 BIND_DIALOG_MS = 17;
// Bind packets sent in SYMAX_BIND3. SYMAX_BIND2 has sent one before them, so a start sends 5 in
// all.
static const u8 BIND_REPEATS = 4;
static const u8 SETUP_CHANNEL = 8;
static const u8 STD_CHECK_OFFSET = 0x55;
static const u8 X5C_BIND_TAIL = 0x17;
static const u8 STATUS_CLEAR = 0x70;
static const u8 STATUS_SETUP = 0x0E;
// CONFIG_UP is CONFIG_DOWN plus the power-up bit 0x02; CONFIG_SEND adds 0x20, which masks the
// transmit-done interrupt. Bit 0 is clear in all three, which keeps the chip a transmitter.
static const u8 CONFIG_DOWN = 0x0C;
static const u8 CONFIG_UP = 0x0E;
static const u8 CONFIG_SEND = 0x2E;

enum {
    SYMAX_STANDARD = 0,
    SYMAX_X5C,
};
static const char* const symax_opts[] = {
    "SymaX5C", _tr_noop("Off"), _tr_noop("On"), nullptr,
    nullptr,
};

enum {
    SYMAX_INIT1 = 0,
    SYMAX_BIND2,
    SYMAX_BIND3,
    SYMAX_DATA,
};

// Flag bits taken from the switch channels.
enum {
    // These positions are internal; the builders move each bit to its place in the packet.
    // FLAG_FLIP becomes 0x40 in packet[6] of the standard packet but 0x01 in packet[14] of the X5C
    // one, and FLAG_HEADLESS goes into the standard packet only.
    FLAG_FLIP = 0x01,
    FLAG_VIDEO = 0x02,
    FLAG_PICTURE = 0x04,
    FLAG_HEADLESS = 0x08,
};

static const u8 std_tx_addr[SYMAX_ADDR_LEN] = {0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
static const u8 x5c_tx_addr[SYMAX_ADDR_LEN] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
static const u8 bind_payload[] = {0xF9, 0x96, 0x82, 0x1B, 0x20, 0x08, 0x08, 0xF2,
                                  0x7D, 0xEF, 0xFF, 0x00, 0x00, 0x00, 0x00};
static const u8 x5c_bind_chans[] = {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36,
                                    0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18};
static const u8 std_bind_chans[SYMAX_STD_HOPS] = {0x4B, 0x30, 0x40, 0x20};
static const u8 x5c_data_chans[] = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                                    0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
static_assert(NUM_ELEMS(x5c_bind_chans) <= SYMAX_MAX_HOPS && NUM_ELEMS(x5c_data_chans) <= SYMAX_MAX_HOPS,
              "hop lists fit the channel buffer");

static u8 phase;
static u8 counter;
static u8 packet[SYMAX_MAX_PACKET];
static u8 packet_size;
static u32 packet_counter;
static u8 tx_power;
static u8 throttle, rudder, elevator, aileron, flags;
static u8 rx_tx_addr[SYMAX_ADDR_LEN];
// Only the first num_rf_channels entries count; the rest can be left over from a longer list.
static u8 chans[SYMAX_MAX_HOPS];
static u8 current_chan;
static u8 num_rf_channels;

static void symax_init(int bind);
static int x5c();
static void chip_setup();
static void initialize_rx_tx_addr();
static void set_hops(const u8* list, int n);
static void set_channels(u8 a);
static u8 convert_channel(int ch);
static void read_controls();
static void build_packet_std(int bind);
static void build_packet_x5c(int bind);
static void send_packet(int bind);
static void symax_init1();
static void symax_init2();
static u16 symax_callback();

static const struct NrfMember symax = {
    symax_opts, SYMAX_NUM_CHANNELS, SYMAX_DEFAULT_CHANNELS, 1, 0, symax_init, nullptr, 1,
};

const void* SYMAX_Cmds(enum ProtoCmds cmd)
{
    return NRFFAMILY_Cmds(&symax, cmd);
}

// Any option value other than SYMAX_X5C, one out of range included, selects the standard variant.
static int x5c()
{
    return Model.proto_opts[0] == SYMAX_X5C;
}

// Starts from scratch whatever bind says: phase returns to SYMAX_INIT1, so bind packets precede
// the data on each start. The timer is stopped first and armed last, so symax_callback does not
// run on a half-configured chip.
static void symax_init(int bind)
{
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    packet_counter = 0;
    flags = 0;
    chip_setup();
    phase = SYMAX_INIT1;
    PROTOCOL_SetBindState(BIND_DIALOG_MS);
    CLOCK_StartTimer(FIRST_DELAY_US, symax_callback);
}

static void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_DOWN);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x3F);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0xFF);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, SETUP_CHANNEL);
    if (x5c()) {
        NRF24L01_SetBitrate(NRF24L01_BR_1M);
        packet_size = SYMAX_X5C_PACKET;
    } else {
        NRF24L01_SetBitrate(NRF24L01_BR_250K);
        packet_size = SYMAX_STD_PACKET;
    }
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_WriteReg(NRF24L01_08_OBSERVE_TX, 0x00);
    NRF24L01_WriteReg(NRF24L01_09_CD, 0x00);
    NRFFAMILY_SetPipeAddresses();
    NRFFAMILY_SetPayloadWidths(SYMAX_STD_PACKET);
    NRF24L01_WriteReg(NRF24L01_17_FIFO_STATUS, 0x00);
    // Both variants bind on a fixed address. The standard one moves to rx_tx_addr in symax_init2;
    // the X5C one stays on this address for its data too.
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, x5c() ? x5c_tx_addr : std_tx_addr, SYMAX_ADDR_LEN);
    NRF24L01_CheckBK2421(BK2421_SET3, BK2421_REG6_TO_11 | BK2421_REG14);
    NRF24L01_FlushTx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_SETUP);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_DOWN);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_UP);
}

// Bytes 0 to 3 each take the low byte of s, which rand32_r advances in between; byte 4 is fixed.
// This must run before the first standard bind packet, which carries the address, and before
// symax_init2, which picks the hop channels from byte 0.
static void initialize_rx_tx_addr()
{
    u32 s = NRFFAMILY_LfsrId(NRF_LFSR_SEED);
    rx_tx_addr[4] = 0xA2;
    for (u8 i = 0; i < 4; i++) {
        rx_tx_addr[i] = (u8)s;
        rand32_r(&s, i);
    }
}

static void set_hops(const u8* list, int n)
{
    for (int i = 0; i < n; i++)
        chans[i] = list[i];
    num_rf_channels = (u8)n;
}

// Picks four hop channels from the low five bits of a; the top three have no effect. For 0x06, l
// counts as 7 and the list is 17, 33, 49, 65, the same as for 0x07. For 0x16, a & 7 is 6 and the
// first two entries get 1 more: 49, 17, 72, 40. The highest channel that can result is 73.
static void set_channels(u8 a)
{
    static const u8 start_chans_1[SYMAX_STD_HOPS] = {10, 26, 42, 58};
    static const u8 start_chans_2[SYMAX_STD_HOPS] = {42, 10, 66, 34};
    static const u8 start_chans_3[SYMAX_STD_HOPS] = {26, 58, 18, 50};
    static const u8 chans_30[SYMAX_STD_HOPS] = {0x21, 0x41, 0x18, 0x38};
    static const u8 chans_31[SYMAX_STD_HOPS] = {0x21, 0x41, 0x18, 0x39};
    u8 l = a & 0x1F;
    num_rf_channels = SYMAX_STD_HOPS;
    for (int i = 0; i < SYMAX_STD_HOPS; i++) {
        if (!(a & 0x10))
            chans[i] = (u8)((l == 6 ? 7 : l) + start_chans_1[i]);
        else if (l <= 23)
            chans[i] = (u8)(start_chans_2[i] + (a & 7) + (l == 22 && i < 2 ? 1 : 0));
        else if (l <= 29)
            chans[i] = (u8)((a & 7) + start_chans_3[i]);
        else
            chans[i] = l == 30 ? chans_30[i] : chans_31[i];
    }
}

// Sign and magnitude: bit 7 for negative values, 0..127 for 0..100 %.
static u8 convert_channel(int ch)
{
    s32 v = NRFFAMILY_Limited(ch);
    if (v < 0)
        return (u8)(0x80 | (-v * 127 / NRF_CHAN_MAX));
    return (u8)(v * 127 / NRF_CHAN_MAX);
}

static void read_controls()
{
    aileron = convert_channel(0);
    elevator = convert_channel(1);
    rudder = convert_channel(3);
    u8 t = convert_channel(2);
    // Turns sign and magnitude into one rising scale: full negative (0xFF) gives 0, centre (0x00)
    // gives 128 and full positive (0x7F) gives 255.
    throttle = (t & 0x80) ? (u8)(127 - (t & 0x7F)) : (u8)(128 + t);
    flags = 0;
    if (NRFFAMILY_Switch(5))
        flags |= FLAG_FLIP;
    if (NRFFAMILY_Switch(6))
        flags |= FLAG_PICTURE;
    if (NRFFAMILY_Switch(7))
        flags |= FLAG_VIDEO;
    if (NRFFAMILY_Switch(8))
        flags |= FLAG_HEADLESS;
}

static void build_packet_std(int bind)
{
    if (bind) {
        // The address goes in last byte first, so packet[0] is the fixed 0xA2. It is the address
        // the chip sends to once binding ends.
        for (int i = 0; i < SYMAX_ADDR_LEN; i++)
            packet[i] = rx_tx_addr[SYMAX_ADDR_LEN - 1 - i];
        packet[5] = 0xAA;
        packet[6] = 0xAA;
        packet[7] = 0xAA;
        packet[8] = 0x00;
    } else {
        read_controls();
        packet[0] = throttle;
        packet[1] = elevator;
        packet[2] = rudder;
        packet[3] = aileron;
        packet[4] = (u8)(((flags & FLAG_VIDEO) ? 0x80 : 0) | ((flags & FLAG_PICTURE) ? 0x40 : 0));
        // Shifting a stick byte by 2 moves its sign to bit 5 and leaves bits 6 and 7 free for the
        // constant or the flags: 0xFF becomes 0x3F.
        packet[5] = (u8)((elevator >> 2) | 0xC0);
        packet[6] = (u8)((rudder >> 2) | ((flags & FLAG_FLIP) ? 0x40 : 0));
        packet[7] = (u8)((aileron >> 2) | ((flags & FLAG_HEADLESS) ? 0x80 : 0));
        packet[8] = 0x00;
    }
    u8 x = 0;
    for (int i = 0; i < SYMAX_STD_PACKET - 1; i++)
        x ^= packet[i];
    // The check byte covers bytes 0 to 8 and wraps at 8 bits. With centred sticks and no switch
    // on, only 0x80 and 0xC0 are nonzero; their XOR is 0x40, and adding 0x55 gives 0x95.
    packet[9] = (u8)(x + STD_CHECK_OFFSET);
}

// Trim byte of the X5C packet.
static u8 x5c_trim(u8 c)
{
    // The result runs from 32 to 95: 0xFF gives 32, 0x80 gives 63, 0x00 gives 64 and 0x7F gives
    // 95. Flipping bit 7 beforehand, as is done for rudder and aileron, reverses the direction.
    return (u8)((c >= 0x80 ? (255 - c) >> 2 : (c + 128) >> 2) + 0x20);
}

static void build_packet_x5c(int bind)
{
    // Bytes 9 to 13 are not set further down and rely on this clearing.
    for (int i = 0; i < SYMAX_X5C_PACKET; i++)
        packet[i] = 0;
    if (bind) {
        packet[7] = 0xAE;
        packet[8] = 0xA9;
        packet[14] = 0xC0;
        // A constant is enough because the bytes before it are constant: 0xAE + 0xA9 + 0xC0 is
        // 0x217, and its low byte is 0x17.
        packet[15] = X5C_BIND_TAIL;
        return;
    }
    read_controls();
    packet[0] = throttle;
    // Rudder and elevator trade places compared with the standard packet, and the elevator's sign
    // is inverted.
    packet[1] = rudder;
    packet[2] = elevator ^ 0x80;
    packet[3] = aileron;
    packet[4] = x5c_trim(rudder ^ 0x80);
    packet[5] = x5c_trim(elevator);
    packet[6] = x5c_trim(aileron ^ 0x80);
    packet[7] = 0xAE;
    packet[8] = 0xA9;
    packet[14] = (u8)(0x04 | ((flags & FLAG_VIDEO) ? 0x10 : 0) | ((flags & FLAG_PICTURE) ? 0x08 : 0) |
                      ((flags & FLAG_FLIP) ? 0x01 : 0));
    packet[15] = NRFFAMILY_Sum(packet, 0, 14);
}

static void send_packet(int bind)
{
    if (x5c())
        build_packet_x5c(bind);
    else
        build_packet_std(bind);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_SEND);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, chans[current_chan]);
    // Drops a payload that is still queued, so the new one does not wait behind it.
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, packet_size);
    char head[PACKET_HEAD_LEN];
    tfp_snprintf(head, sizeof(head), "pkt %d: chan 0x%02x, bind %d, data %02x", (int)packet_counter,
                 chans[current_chan], bind, packet[0]);
    NRFFAMILY_PrintPacket(head, packet, 1, packet_size);
    // The test sees the count before it goes up, so the hop follows odd packets: 0 and 1 share
    // chans[0], 2 and 3 share chans[1]. The modulo needs a nonzero num_rf_channels, which
    // symax_init1 has set by then.
    if (packet_counter++ % 2)
        current_chan = (u8)((current_chan + 1) % num_rf_channels);
    NRFFAMILY_FollowPower(&tx_power);
}

static void symax_init1()
{
    NRF24L01_FlushTx();
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, SETUP_CHANNEL);
    NRF24L01_WritePayload(bind_payload, sizeof(bind_payload));
    if (x5c()) {
        set_hops(x5c_bind_chans, NUM_ELEMS(x5c_bind_chans));
    } else {
        initialize_rx_tx_addr();
        set_hops(std_bind_chans, SYMAX_STD_HOPS);
    }
    current_chan = 0;
    packet_counter = 0;
}

static void symax_init2()
{
    if (x5c()) {
        set_hops(x5c_data_chans, NUM_ELEMS(x5c_data_chans));
    } else {
        set_channels(rx_tx_addr[0]);
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, rx_tx_addr, SYMAX_ADDR_LEN);
    }
    // Both restart together, so the data begins with a full pair on chans[0]; the five bind
    // packets end in the middle of a pair.
    current_chan = 0;
    packet_counter = 0;
}

static u16 symax_callback()
{
    switch (phase) {
    case SYMAX_INIT1:
        symax_init1();
        phase = SYMAX_BIND2;
        return START_US;
    case SYMAX_BIND2:
        counter = BIND_REPEATS;
        phase = SYMAX_BIND3;
        send_packet(1);
        break;
    case SYMAX_BIND3:
        if (counter) {
            send_packet(1);
            counter--;
        } else {
            // This tick sends nothing; the first data packet follows PACKET_US later, on the new
            // hop list.
            symax_init2();
            phase = SYMAX_DATA;
            PROTOCOL_SetBindState(0);
        }
        break;
    default:
        send_packet(0);
        break;
    }
    return PACKET_US;
}
