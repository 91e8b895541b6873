// V202 on the nRF24L01: plain 16-byte packets at 1 Mbit/s (or 250 kbit/s),
// two per hop channel over sixteen channels from the ID, a blinking LED bit
// driven by channel 5, and a send that waits for the previous transmission to
// finish. Owns the packet buffer and the link state; runs in the protocol
// timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"

#define V202_PACKET_LEN 16
#define V202_NUM_HOPS 16
#define V202_HOP_ROWS 4
#define V202_ADDR_LEN 5
#define V202_TXID_LEN 3
#define V202_NUM_CHANNELS 12
#define V202_DEFAULT_CHANNELS 6

static const u32 FIRST_DELAY_US = 50000;
static const u16 START_US = 150;
static const u16 PACKET_US = 4000;
static const u16 PENDING_US = 100;
static const u32 BIND_DIALOG_MS = 20;
static const u16 BIND_PACKETS = 5;
static const u16 UNBOUND_COUNTER = 250;
static const u16 BLINK_START = 512;
static const u16 BLINK_OFF_LIMIT = 64;     // rates below keep the LED bit clear
// One step past each end of the blinking range: 513 is above BLINK_START and gives a steady light,
// 63 is below BLINK_OFF_LIMIT and gives none.
static const u16 BLINK_AT_MIN = 513;
static const u16 BLINK_AT_MAX = 63;
static const u8 SETUP_CHANNEL = 8;
static const u8 STATUS_CLEAR = 0x70;
static const u8 STATUS_SENT = 0x20;
static const u8 CONFIG_DOWN = 0x0C;
static const u8 CONFIG_UP = 0x0E;
static const u8 TRIM_CENTRE = 0x40;
static const u16 BIND_FLAGS = 0x00C0;
static const s32 JXD_SWITCH_LIMIT = 4999;

enum {
    PROTOOPTS_FORMAT = 0,
    PROTOOPTS_REBIND,
    PROTOOPTS_250K,
};
enum {
    FORMAT_V202 = 0,
    FORMAT_JXD506,
};
enum {
    OPT_NO = 0,
    OPT_YES,
};
static const char* const v202_opts[] = {
    _tr_noop("Format"), "V202", "JXD-506", nullptr,
    _tr_noop("Re-bind"), _tr_noop("No"), _tr_noop("Yes"), nullptr,
    "250kbps", _tr_noop("No"), _tr_noop("Yes"), nullptr,
    nullptr,
};

// A bind runs INIT2, BIND2, DATA; a plain start runs INIT2_NO_BIND, DATA. DATA is served by the
// default branch of v202_callback and lasts until the next v202_init.
enum {
    V202_INIT2 = 0,
    V202_INIT2_NO_BIND,
    V202_BIND2 = 3,
    V202_DATA,
};

// The low byte of these bits travels in packet byte 14, the high byte in byte 10.
enum {
    FLAG_CAMERA = 0x0001,
    FLAG_VIDEO = 0x0002,
    FLAG_FLIP = 0x0004,
    FLAG_LED = 0x0010,
    FLAG_HEADLESS = 0x0200,
    FLAG_MAG_CAL_X = 0x0800,
    FLAG_MAG_CAL_Y = 0x2000,
    FLAG_JXD_EXTRA = 0x8000,
};

static const u8 freq_hopping[V202_HOP_ROWS][V202_NUM_HOPS] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34, 0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C, 0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20, 0x1F},
};
static const u8 tx_addr[V202_ADDR_LEN] = {0x66, 0x88, 0x68, 0x68, 0x68};
static const u8 rx_p1_addr[V202_ADDR_LEN] = {0x88, 0x66, 0x86, 0x86, 0x86};

static u8 packet[V202_PACKET_LEN];
static u8 packet_sent;
static u8 tx_id[V202_TXID_LEN];
static u8 rf_channels[V202_NUM_HOPS];
// Counts packets, not channels: it runs 0 to 31, and its upper four bits index rf_channels.
static u8 rf_ch_num;
static u8 state;
// Serves two countdowns in turn: bind packets left in V202_BIND2, then callback passes until the
// LED bit next toggles in V202_DATA.
static u16 counter;
static u16 led_blink_count;
static u32 packet_counter;
static u8 tx_power;
static u8 throttle, rudder, elevator, aileron;
static u16 flags;

static void v202_init(int bind);
static void chip_setup();
static void init2();
static void set_tx_id();
static u8 fold(u8 c);
static void read_controls();
static void build_packet(int bind);
static void send_packet(int bind);
static int packet_ack();
static u16 v202_callback();

static const struct NrfMember v202 = {
    v202_opts, V202_NUM_CHANNELS, V202_DEFAULT_CHANNELS, 0, 0, v202_init, nullptr, 0,
};

const void* V202_Cmds(enum ProtoCmds cmd)
{
    // PROTOCMD_INIT binds only when the model asks for it.
    if (cmd == PROTOCMD_INIT) {
        v202_init(Model.proto_opts[PROTOOPTS_REBIND] == OPT_YES);
        return PROTO_RESULT(0);
    }
    return NRFFAMILY_Cmds(&v202, cmd);
}

static void v202_init(int bind)
{
    // The timer stays stopped while the state shared with the callback is rewritten, and starts
    // again only as the last step.
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    packet_counter = 0;
    led_blink_count = BLINK_START;
    chip_setup();
    if (bind) {
        state = V202_INIT2;
        counter = BIND_PACKETS;
        PROTOCOL_SetBindState(BIND_DIALOG_MS);
    } else {
        state = V202_INIT2_NO_BIND;
        counter = UNBOUND_COUNTER;
    }
    set_tx_id();
    CLOCK_StartTimer(FIRST_DELAY_US, v202_callback);
}

static void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_DOWN);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x3F);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0xFF);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, SETUP_CHANNEL);
    // The bit rate is read only during set-up, whereas the format option is looked up for each
    // packet, so a changed rate waits for the next initialisation.
    NRF24L01_SetBitrate(Model.proto_opts[PROTOOPTS_250K] == OPT_YES ? NRF24L01_BR_250K : NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRFFAMILY_SetPipeAddresses();
    NRFFAMILY_SetPayloadWidths(V202_PACKET_LEN);
    NRF24L01_WriteReg(NRF24L01_17_FIFO_STATUS, 0x00);
    // Written after NRFFAMILY_SetPipeAddresses so that these addresses are the ones that stay.
    // Pipe 0 listens on the transmit address.
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, tx_addr, V202_ADDR_LEN);
    NRF24L01_WriteRegisterMulti(NRF24L01_0B_RX_ADDR_P1, rx_p1_addr, V202_ADDR_LEN);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, tx_addr, V202_ADDR_LEN);
    NRF24L01_CheckBK2421(BK2421_SET2, BK2421_REG14);
}

static void init2()
{
    NRF24L01_FlushTx();
    // No payload has been written yet, so the first pass must not wait for a sent report.
    packet_sent = 0;
    rf_ch_num = 0;
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_UP);
}

static void set_tx_id()
{
    u32 id = NRFFAMILY_LfsrId(NRF_LFSR_SEED);
    tx_id[0] = (u8)(id >> 16);
    tx_id[1] = (u8)(id >> 8);
    tx_id[2] = (u8)id;
    // The byte sum picks both the table row (bits 0-1) and an offset of 0 to 7 (bits 2-4). Sum
    // 0x1D gives row 1 and offset 7.
    u8 sum = (u8)(tx_id[0] + tx_id[1] + tx_id[2]);
    const u8* row = freq_hopping[sum & 0x03];
    u8 increment = (u8)((sum & 0x1E) >> 2);
    for (int i = 0; i < V202_NUM_HOPS; i++) {
        u8 val = (u8)(row[i] + increment);
        // A channel whose low four bits are zero is moved down by 3. With row 1 and offset 7,
        // entry 0x19 becomes 0x20 and is stored as 0x1D. The largest entry, 0x39, can reach 0x40
        // and ends as 0x3D.
        rf_channels[i] = (val & 0x0F) ? val : (u8)(val - 3);
    }
}

// Codes below the centre count down from 127, so 0 % is 0x80 either side.
static u8 fold(u8 c)
{
    // Bit 7 tells the side and the rest the distance from centre: 0x7F becomes 0x00, and 0x00
    // becomes 0x7F.
    return (c & 0x80) ? c : (u8)(127 - c);
}

static void read_controls()
{
    // Throttle keeps its plain byte; the other three sticks are folded around their centre.
    throttle = NRFFAMILY_ToByte(2);
    rudder = fold(NRFFAMILY_ToByte(3));
    elevator = fold(NRFFAMILY_ToByte(1));
    aileron = fold(NRFFAMILY_ToByte(0));
    const int n = Model.num_channels;
    const int jxd = Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_JXD506;
    // Only the LED bit survives from the last packet, because the callback owns it. The others are
    // rebuilt from zero, so a switch turned off drops its bit.
    u16 f = flags & FLAG_LED;
    if (NRFFAMILY_Switch(5))
        f |= FLAG_FLIP;
    if (n >= 7 && Channels[6] >= 1)
        f |= FLAG_CAMERA;
    if (n >= 8 && Channels[7] >= 1)
        f |= FLAG_VIDEO;
    if (n >= 9 && Channels[8] >= 1)
        f |= FLAG_HEADLESS;
    // The JXD-506 format uses these two channels differently: index 9 goes into byte 11 in
    // build_packet, and index 10 sets FLAG_JXD_EXTRA instead.
    if (!jxd && n >= 10 && Channels[9] >= 1)
        f |= FLAG_MAG_CAL_X;
    if (!jxd && n >= 11 && Channels[10] >= 1)
        f |= FLAG_MAG_CAL_Y;
    if (jxd && n >= 11 && Channels[10] >= 1)
        f |= FLAG_JXD_EXTRA;
    flags = f;

    s32 led = Channels[4];
    // Beyond the ends the rate stays at the end's: the formula would go
    // below zero past about +128 % and wrap to a rate that lights the LED.
    u16 rate = led <= NRF_CHAN_MIN ? BLINK_AT_MIN
               : led >= NRF_CHAN_MAX ? BLINK_AT_MAX
                                     : (u16)(288 - led * 448 / 20000);
    if (rate != led_blink_count) {
        // A shorter rate cuts the running countdown at once: with 300 passes left, a new rate of
        // 64 leaves 64. A longer one waits for the next reload. As rates never fall below 63, the
        // counter is never set to zero here, which would wrap on the next decrement.
        if (rate < counter)
            counter = rate;
        led_blink_count = rate;
    }
    // True while the second packet after a start without bind is built, so the dump appears once.
    // After a bind the count is already 5 at the first data packet.
    if (packet_counter == 1) {
        tfp_printf("Raw channels: %d, %d, %d, %d, %d, %d, %d, %d\n", (int)Channels[0], (int)Channels[1],
                   (int)Channels[2], (int)Channels[3], (int)Channels[4], (int)Channels[5], (int)Channels[6],
                   (int)Channels[7]);
        tfp_printf("Aileron %d, elevator %d, throttle %d, rudder %d, led_blink_count %d\n", aileron, elevator,
                   throttle, rudder, led_blink_count);
    }
}

static void build_packet(int bind)
{
    const int jxd = Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_JXD506;
    if (bind) {
        // This overwrites the shared flags, so the callback clears them when the bind phase ends.
        flags = BIND_FLAGS;
        for (int i = 0; i < 7; i++)
            packet[i] = 0;
    } else {
        read_controls();
        packet[0] = throttle;
        packet[1] = rudder;
        packet[2] = elevator;
        packet[3] = aileron;
        packet[4] = TRIM_CENTRE;
        packet[5] = TRIM_CENTRE;
        packet[6] = TRIM_CENTRE;
    }
    packet[7] = tx_id[0];
    packet[8] = tx_id[1];
    packet[9] = tx_id[2];
    packet[10] = (u8)(flags >> 8);
    packet[11] = 0;
    packet[12] = 0;
    packet[13] = 0;
    if (jxd && !bind) {
        if (NRFFAMILY_Switch(9))
            packet[11] = 0x40;
        if (Model.num_channels > 11) {
            // A three-position switch: -5000 sets 0x02, 5000 sets 0x01, and from -4999 to 4999
            // neither is set. The bits are added to the 0x40 above, so both inputs can show
            // together.
            if (Channels[11] < -JXD_SWITCH_LIMIT)
                packet[11] |= 0x02;
            else if (Channels[11] > JXD_SWITCH_LIMIT)
                packet[11] |= 0x01;
        }
        packet[12] = 0x40;
        packet[13] = 0x40;
    }
    packet[14] = (u8)flags;
    // Must stay last, since the sum is taken over the bytes filled in above.
    packet[15] = NRFFAMILY_Sum(packet, 0, 14);
}

static void send_packet(int bind)
{
    build_packet(bind);
    packet_sent = 0;
    // Halving the count sends two packets on each channel: counts 0 and 1 use entry 0, counts 30
    // and 31 use entry 15.
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, rf_channels[rf_ch_num >> 1]);
    rf_ch_num = (u8)((rf_ch_num + 1) & 0x1F);
    NRF24L01_FlushTx();
    NRF24L01_WritePayload(packet, V202_PACKET_LEN);
    packet_counter++;
    packet_sent = 1;
    // The count is back at zero after 32 packets, one full pass over the hops, so a power change
    // is looked for only then.
    if (!rf_ch_num)
        NRFFAMILY_FollowPower(&tx_power);
}

// 1 once the chip reports the packet sent; retries running out (which needs
// auto-acknowledge, off here) or no report yet leave it pending.
static int packet_ack()
{
    return (NRF24L01_ReadReg(NRF24L01_07_STATUS) & STATUS_SENT) != 0;
}

static u16 v202_callback()
{
    switch (state) {
    case V202_INIT2:
        init2();
        state = V202_BIND2;
        return START_US;
    case V202_INIT2_NO_BIND:
        init2();
        state = V202_DATA;
        return START_US;
    case V202_BIND2:
        // A pending pass returns before send_packet and the countdown, so neither the hop position
        // nor the number of bind packets left changes.
        if (packet_sent && !packet_ack()) {
            tfp_printf("Packet not sent yet\n");
            return PENDING_US;
        }
        send_packet(1);
        if (--counter == 0) {
            state = V202_DATA;
            // The counter has just reached zero and changes its role here; without a reload the
            // first blink decrement would wrap.
            counter = led_blink_count;
            flags = 0;
            PROTOCOL_SetBindState(0);
        }
        return PACKET_US;
    default:
        // The LED bit is settled before send_packet because read_controls carries it into the new
        // flags. A rate read during that send therefore acts from the next pass on.
        if (led_blink_count > BLINK_START) {
            flags |= FLAG_LED;
        } else if (led_blink_count >= BLINK_OFF_LIMIT) {
            // One countdown is half a blink cycle: at rate 288 the bit flips every 288 passes.
            if (--counter == 0) {
                counter = led_blink_count;
                flags ^= FLAG_LED;
            }
        } else {
            flags &= (u16)~FLAG_LED;
        }
        if (packet_sent && !packet_ack()) {
            tfp_printf("Packet not sent yet\n");
            return PENDING_US;
        }
        send_packet(0);
        return PACKET_US;
    }
}
