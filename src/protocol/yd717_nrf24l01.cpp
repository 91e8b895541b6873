// YD717 and its relatives (Sky Walker, XinXun, Ni Hui, SymaX4) on the
// nRF24L01: acknowledged 8- or 9-byte packets on channel 60. With automatic
// acknowledgement a receiver that already knows the transmitter answers the
// first data packet and no bind is needed. Owns the packet buffer and the
// link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"

#define YD717_MAX_PACKET 9
#define YD717_ADDR_LEN 5
#define YD717_NUM_CHANNELS 9
#define YD717_DEFAULT_CHANNELS 5

// The first callback comes this long after set-up; from then on the value yd717_callback returns
// sets the next delay.
static const u32 FIRST_DELAY_US = 500;
static const u16 PACKET_US = 1000;
static const u16 PENDING_US = 500;
// Loaded by start_bind, which also sends one packet itself, so a bind round holds 1 + 5 = 6 bind
// packets.
static const u8 BIND_PACKETS = 5;
static const u8 CHANNEL = 60;
static const u8 STATUS_CLEAR = 0x70;
// The chip clears a status bit when a 1 is written to it, so this wipes both the sent and the
// retries-exhausted results of the previous packet.
static const u8 STATUS_SEND = 0x30;
static const u8 STATUS_RESULT = 0x30;
static const u8 STATUS_RETRIES = 0x10;
static const u8 STATUS_SENT = 0x20;
static const u8 CONFIG_INIT = 0x0A;
// In the SETUP_RETR register the high nibble 1 means 500 us between tries and the low nibble 10
// retries, so an unanswered packet stays undecided for over 5 ms.
static const u8 RETRIES = 0x1A;
static const u8 ALL_PIPES = 0x3F;
static const u8 FEATURES = 0x07;

enum {
    PROTOOPTS_FORMAT = 0,
    PROTOOPTS_AUTOACK,
};
// Keep these in the order of the strings in yd717_opts, since the option is compared as a number.
enum {
    FORMAT_YD717 = 0,
    FORMAT_SKYWLKR,
    FORMAT_XINXUN,
    FORMAT_NIHUI,
    FORMAT_SYMAX4,
};
enum {
    AUTOACK_YES = 0,
    AUTOACK_NO,
};
static const char* const yd717_opts[] = {
    _tr_noop("Format"), "YD717", "Sky Wlkr", "XinXun", "Ni Hui", "SymaX4", nullptr,
    "USE A.ACK", _tr_noop("Yes"), _tr_noop("No"), nullptr,
    nullptr,
};

enum {
    YD717_INIT1 = 0,
    YD717_BIND2,
    YD717_BIND3,
    YD717_DATA,
};
enum {
    PKT_PENDING = 0,
    PKT_ACKED,
    PKT_TIMEOUT,
};

static const u8 bind_addr[YD717_ADDR_LEN] = {0x65, 0x65, 0x65, 0x65, 0x65};
static const u8 symax4_bind_addr[YD717_ADDR_LEN] = {0x60, 0x60, 0x60, 0x60, 0x60};
static const u8 nihui_bind_addr[YD717_ADDR_LEN] = {0x64, 0x64, 0x64, 0x64, 0x64};

// Flag bits from the switch channels (0-based).
static const struct {
    u8 ch, bit;
} flag_bits[] = {{5, 0x80}, {6, 0x40}, {7, 0x20}, {8, 0x10}};

static u8 packet[YD717_MAX_PACKET];
static u8 counter;
static u32 packet_counter;
static u8 tx_power;
static u8 throttle, rudder, elevator, aileron, flags;
static u8 rudder_trim, elevator_trim, aileron_trim;
static u8 rx_tx_addr[YD717_ADDR_LEN];
static u8 phase;

static void yd717_init(int bind);
static int format();
static int autoack();
static void initialize_rx_tx_addr();
static void set_address(const u8* addr);
static void chip_setup();
static void read_controls();
static void build_packet(int bind);
static void send_packet(int bind);
static int packet_ack();
static void start_bind();
static u16 yd717_callback();

static const struct NrfMember yd717 = {
    yd717_opts, YD717_NUM_CHANNELS, YD717_DEFAULT_CHANNELS, 1, 0, yd717_init, nullptr, 1,
};

const void* YD717_Cmds(enum ProtoCmds cmd)
{
    return NRFFAMILY_Cmds(&yd717, cmd);
}

// An option value outside the list falls back to FORMAT_YD717, so packet length and layout are
// defined for whatever the model holds.
static int format()
{
    int f = Model.proto_opts[PROTOOPTS_FORMAT];
    return f >= FORMAT_YD717 && f <= FORMAT_SYMAX4 ? f : FORMAT_YD717;
}

static int autoack()
{
    return Model.proto_opts[PROTOOPTS_AUTOACK] == AUTOACK_YES;
}

// The address must exist before chip_setup writes it to the chip. The bind state opened here ends
// only when YD717_BIND3 sees a packet acknowledged, or taken as such with acknowledgement off.
static void yd717_init(int bind)
{
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    initialize_rx_tx_addr();
    packet_counter = 0;
    flags = 0;
    chip_setup();
    phase = YD717_INIT1;
    PROTOCOL_SetBindState(BIND_UNLIMITED);
    CLOCK_StartTimer(FIRST_DELAY_US, yd717_callback);
}

// Spreads the 32-bit ID highest byte first and ends with a constant: 0x12345678 gives 12 34 56 78
// C1.
static void initialize_rx_tx_addr()
{
    u32 s = NRFFAMILY_LfsrId(NRF_LFSR_SEED);
    for (int i = 0; i < 4; i++)
        rx_tx_addr[i] = (u8)(s >> (24 - 8 * i));
    rx_tx_addr[4] = 0xC1;
}

// Both registers must match: the acknowledgement comes back on the transmit address and the chip
// receives it on pipe 0.
static void set_address(const u8* addr)
{
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, addr, YD717_ADDR_LEN);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, YD717_ADDR_LEN);
}

static void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_INIT);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, autoack() ? ALL_PIPES : 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, ALL_PIPES);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, RETRIES);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, CHANNEL);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRFFAMILY_SetPipeAddresses();
    NRFFAMILY_SetPayloadWidths(8);
    NRF24L01_WriteReg(NRF24L01_17_FIFO_STATUS, 0x00);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, ALL_PIPES);
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    // On chips that need the ACTIVATE command, DYNPD and FEATURE accept writes only after it, so
    // these two writes must follow it.
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, ALL_PIPES);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, FEATURES);
    // Stands after NRFFAMILY_SetPipeAddresses so that pipe 0 ends up with the transmitter's own
    // address, which the first data packet needs.
    set_address(rx_tx_addr);
    NRF24L01_CheckBK2421(BK2421_SET1, 0);
}

static void read_controls()
{
    throttle = NRFFAMILY_ToByte(2);
    u8 r = NRFFAMILY_ToByte(3);
    // XinXun takes the rudder as read, the others mirrored; the trim byte is half the mirrored
    // value in every format. A reading of 200 gives rudder 55 (200 for XinXun) and trim 27.
    rudder = format() == FORMAT_XINXUN ? r : (u8)(255 - r);
    rudder_trim = (u8)((255 - r) >> 1);
    elevator = NRFFAMILY_ToByte(1);
    elevator_trim = (u8)((elevator >> 1) & 0x7F);
    aileron = (u8)(255 - NRFFAMILY_ToByte(0));
    aileron_trim = (u8)(aileron >> 1);
    // One switch drives the whole low nibble, while flag_bits gives each further switch a bit of
    // the high one. With channels 4 and 6 (0-based) on and the others off, flags is 0x4F.
    if (NRFFAMILY_Switch(4))
        flags |= 0x0F;
    else
        flags &= (u8)~0x0F;
    for (unsigned i = 0; i < NUM_ELEMS(flag_bits); i++) {
        if (NRFFAMILY_Switch(flag_bits[i].ch))
            flags |= flag_bits[i].bit;
        else
            flags &= (u8)~flag_bits[i].bit;
    }
    tfp_printf("ail %3d+%3d, ele %3d+%3d, thr %3d, rud %3d+%3d, flags 0x%02x\n", aileron, aileron_trim,
               elevator, elevator_trim, throttle, rudder, rudder_trim, flags);
}

static void build_packet(int bind)
{
    const int f = format();
    if (bind) {
        // Tells the receiver the first four address bytes; the fifth is the constant 0xC1 and is
        // not sent.
        for (int i = 0; i < 4; i++)
            packet[i] = rx_tx_addr[i];
        packet[4] = 0x56;
        packet[5] = 0xAA;
        packet[6] = f == FORMAT_NIHUI ? 0x00 : 0x32;
        packet[7] = 0x00;
    } else {
        read_controls();
        packet[0] = throttle;
        packet[1] = rudder;
        // The formats share throttle, rudder, elevator and aileron positions; only the places of
        // the three trims in bytes 2, 5 and 6 differ.
        if (f == FORMAT_YD717) {
            packet[2] = elevator_trim;
            packet[3] = elevator;
            packet[4] = aileron;
            packet[5] = aileron_trim;
            packet[6] = rudder_trim;
        } else {
            packet[2] = rudder_trim;
            packet[3] = elevator;
            packet[4] = aileron;
            packet[5] = elevator_trim;
            packet[6] = aileron_trim;
        }
        packet[7] = flags;
    }
    // Has to follow both branches, as it is computed from the finished bytes. A sum of 0x34 gives
    // 0xCB.
    if (f != FORMAT_YD717)
        packet[8] = (u8)~NRFFAMILY_Sum(packet, 0, 7);
}

static void send_packet(int bind)
{
    build_packet(bind);
    // Clearing the old result and emptying the FIFO come before the new payload; otherwise
    // packet_ack could read the previous packet's outcome, or a packet still being retried would
    // stay queued.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_SEND);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, format() == FORMAT_YD717 ? 8 : YD717_MAX_PACKET);
    packet_counter++;
    NRFFAMILY_FollowPower(&tx_power);
}

// Sent (acknowledged), retries run out, or neither yet: the chip retries
// for several milliseconds, longer than a packet period, so a first packet
// that no receiver answers is still pending at the first check.
static int packet_ack()
{
    // With acknowledgement off there is nothing to wait for, so YD717_BIND3 moves on to data at
    // its first check.
    if (!autoack())
        return PKT_ACKED;
    u8 s = NRF24L01_ReadReg(NRF24L01_07_STATUS) & STATUS_RESULT;
    // The sent bit is tested first and wins if both bits are set.
    if (s & STATUS_SENT)
        return PKT_ACKED;
    return s == STATUS_RETRIES ? PKT_TIMEOUT : PKT_PENDING;
}

// Begins a bind round on the format's bind address. It is entered from YD717_INIT1 without
// acknowledgement, and from YD717_BIND3 each time the retries run out.
static void start_bind()
{
    set_address(format() == FORMAT_SYMAX4 ? symax4_bind_addr
                : format() == FORMAT_NIHUI ? nihui_bind_addr
                                           : bind_addr);
    counter = BIND_PACKETS;
    phase = YD717_BIND2;
    send_packet(1);
}

static u16 yd717_callback()
{
    switch (phase) {
    case YD717_INIT1:
        // With acknowledgement on, a data packet on the own address goes first and YD717_BIND3
        // judges the answer; without it no answer can be seen, so binding comes at once.
        if (autoack()) {
            send_packet(0);
            phase = YD717_BIND3;
        } else {
            start_bind();
        }
        break;
    case YD717_BIND2:
        // Counts 5 down to 1, one packet per call; the call that finds 0 returns to the own
        // address and sends the data packet that YD717_BIND3 waits on.
        if (counter) {
            send_packet(1);
            counter--;
        } else {
            set_address(rx_tx_addr);
            send_packet(0);
            phase = YD717_BIND3;
        }
        break;
    case YD717_BIND3:
        switch (packet_ack()) {
        case PKT_PENDING:
            // Only looks again later: sending here would flush the packet the chip is still
            // retrying.
            return PENDING_US;
        case PKT_ACKED:
            phase = YD717_DATA;
            PROTOCOL_SetBindState(0);
            break;
        default:
            // No receiver answered, so another bind round follows. The bind state stays open and
            // the cycle repeats until a packet is acknowledged.
            start_bind();
            break;
        }
        break;
    // In the data phase acknowledgements are no longer checked, so a lost receiver does not bring
    // back binding.
    default:
        send_packet(0);
        break;
    }
    return PACKET_US;
}
