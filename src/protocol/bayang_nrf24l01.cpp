// Bayang on the nRF24L01 through the XN297 on-air format: 15-byte packets on
// four hop channels, three formats, and an optional telemetry return (battery
// voltages, holds and frame loss into the DSM flight-log values) received
// between packets. Owns the packet buffer and the link state; runs in the
// protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "telemetry.h"

// Derives an ID, an address and hop channels, then runs a timer callback every 450 us that sends
// bind packets first and data packets after them. bay_init must fill the ID and set up the chip
// before it starts the timer, because the callback relies on both. In the data phase bay_count
// divides the callbacks into slots: slot 0 builds and sends a packet, and with telemetry on the
// other slots poll for a reply. Bind and data frames share one packet buffer, so build_packet
// rewrites all 15 bytes each time.
#define BAY_PACKET_LEN 15
#define BAY_NUM_CHANNELS 12
#define BAY_NUM_HOPS 4
#define BAY_ADDR_LEN 5
#define BAY_TXID_LEN 3
#define PACKET_HEAD_LEN 48

static const u32 FIRST_DELAY_US = 500;
static const u16 CALLBACK_US = 450;
static const u32 BIND_DIALOG_MS = 4;
// With bay_count starting at 0, ten callbacks send bind packets on the 1st, 5th and 9th, so three
// packets in 4.5 ms.
static const u16 BIND_CALLBACKS = 10;
static const u8 BIND_SLOTS = 4;           // one bind packet every fourth callback
static const u8 TELEM_SLOTS = 5;          // a packet, then four receive checks
static const u8 PLAIN_SLOTS = 2;
static const u16 FRAMELOSS_CALLBACKS = 1000;
// Stands in both voltage values from init until the first valid reply overwrites them.
static const s32 VOLTAGE_PRESET = 888;
static const u8 BIND_CHAN_REGULAR = 0;
static const u8 BIND_CHAN_OTHER = 10;
static const u8 HOP_BASE = 0x10;
static const u8 HOP_STEP = 0x20;
// PWR_UP and PRIM_RX of the CONFIG register: powered and receiving.
static const u8 CONFIG_RX_POWERED = 0x03;
// XN297 software CRC on (2 bytes), powered up, transmitting.
static const u8 XN297_CONFIG_TX = 0x0E;
// Writing ones to RX_DR, TX_DS and MAX_RT in the status register clears them.
static const u8 STATUS_CLEAR = 0x70;
static const u8 STATUS_CLEAR_ALL = 0xFF;
static const u8 RX_DR = 1 << NRF24L01_07_RX_DR;
static const s32 VALUE_10BIT = 1023;

// Packet bytes.
static const u8 BIND_TELEM = 0xA3;
static const u8 BIND_PLAIN = 0xA4;
static const u8 DATA_REGULAR = 0xA5;
static const u8 DATA_OTHER = 0xA6;
static const u8 DATA_MARK = 0xFA;
// The low two bits are zero, leaving room for throttle bits 8 and 9: the sum runs from 0x7C to
// 0x7F without a carry.
static const u8 THROTTLE_HIGH_BASE = 0x7C;
static const u8 REGULAR_TAIL = 0x0A;
static const u8 TELEM_MARK = 0x85;
static const u8 FADES_FLAG = 0x08;
static const u8 VOLT_HIGH_MASK = 0x07;
static const s32 FADES_SET = 100;

// Index into Model.proto_opts; it must match the place of the group in bay_opts, where Format
// comes second.
enum {
    PROTOOPTS_FORMAT = 1,
};
enum {
    TELEM_OFF = 0,
    TELEM_ON,
};
enum {
    FORMAT_REGULAR = 0,
    FORMAT_X16_AH,
    FORMAT_IRDRONE,
};
// Each group is a name, its choices and a nullptr, and one more nullptr ends the list. The choices
// keep the order of the enums above, because the stored index is compared with those values.
static const char* const bay_opts[] = {
    _tr_noop("Telemetry"), _tr_noop("Off"), _tr_noop("On"), nullptr,
    _tr_noop("Format"), _tr_noop("regular"), "X16-AH", "IRDRONE", nullptr,
    nullptr,
};

enum {
    Bayang_INIT1 = 0,
    Bayang_BIND2,
    Bayang_DATA,
};

// Channel flags of the data packet: byte, bit, channel (0-based).
static const struct {
    u8 byte, bit, ch;
} flag_bits[] = {
    {2, 0x08, 5}, {2, 0x02, 8}, {2, 0x01, 9}, {2, 0x10, 7}, {2, 0x20, 6},
    {3, 0x80, 4}, {3, 0x20, 10}, {3, 0x04, 11},
};

static u8 phase;
static u16 counter;
// Latched by bay_init, so a changed option alters the slots only after a restart, while
// telemetry_state reads the option live.
static u8 telemetry;
static u8 packet[BAY_PACKET_LEN];
static u8 tx_power;
static u8 txid[BAY_TXID_LEN];
static u8 bind_chan;
static u8 rf_chan;
static u8 rf_channels[BAY_NUM_HOPS];
static u8 rx_tx_addr[BAY_ADDR_LEN];
static u16 telemetry_count;
static u16 last_telemetry_count;
static u16 loopcount;
// Slot number, wrapped by BIND_SLOTS while binding and by TELEM_SLOTS or PLAIN_SLOTS afterwards.
// It carries over between the phases: binding leaves it at 2 (10 % 4), so the first data packet
// goes out on the third data callback without telemetry and on the fourth with it.
static u8 bay_count;

static void bay_init(int bind);
static int telemetry_state();
static void initialize_txid();
static void chip_setup();
static u16 scale_channel(int ch, s32 a, s32 b);
static void put_pair(int at, u16 v);
static void build_packet(int bind);
static void send_packet(int bind);
static void check_rx();
static u16 bay_callback();

static const struct NrfMember bayang = {
    bay_opts, BAY_NUM_CHANNELS, BAY_NUM_CHANNELS, 1, TELEM_DSM, bay_init, telemetry_state, 0,
};

const void* Bayang_Cmds(enum ProtoCmds cmd)
{
    return NRFFAMILY_Cmds(&bayang, cmd);
}

static int telemetry_state()
{
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_ON ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
}

// The bind argument is not read, so each start goes through the bind phase. The timer is stopped
// first so that the callback cannot run on half-set state.
static void bay_init(int bind)
{
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    counter = BIND_CALLBACKS;
    telemetry_count = 0;
    last_telemetry_count = 0;
    loopcount = 0;
    bay_count = 0;
    telemetry = Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEM_ON;
    if (telemetry) {
        Telemetry.value[TELEM_DSM_FLOG_VOLT1] = VOLTAGE_PRESET;
        Telemetry.value[TELEM_DSM_FLOG_VOLT2] = VOLTAGE_PRESET;
    }
    initialize_txid();
    chip_setup();
    phase = Bayang_INIT1;
    PROTOCOL_SetBindState(BIND_DIALOG_MS);
    CLOCK_StartTimer(FIRST_DELAY_US, bay_callback);
}

// Spreads one 32-bit value over the ID: bits 8-31 become txid and the low byte opens the address.
// The value passes through NRFFAMILY_ZeroSteps before it gives the other four address bytes, and
// again before it gives the hops.
static void initialize_txid()
{
    u32 s = NRFFAMILY_LfsrId(NRF_LFSR_SEED);
    txid[0] = (u8)(s >> 8);
    txid[1] = (u8)(s >> 16);
    txid[2] = (u8)(s >> 24);
    rx_tx_addr[0] = (u8)s;
    NRFFAMILY_ZeroSteps(&s);
    for (int i = 0; i < 4; i++)
        rx_tx_addr[1 + i] = (u8)(s >> (8 * i));
    NRFFAMILY_ZeroSteps(&s);
    rf_chan = 0;
    // The base lies in 16..47 and the step of 32 equals the width of that range, so the hops never
    // coincide. Low bits of 5 give channels 0, 21, 53 and 85.
    u8 c = (u8)((s & 0x1F) + HOP_BASE);
    rf_channels[0] = 0;
    for (int i = 1; i < BAY_NUM_HOPS; i++)
        rf_channels[i] = (u8)(c + HOP_STEP * (i - 1));
}

static void chip_setup()
{
    static const u8 zero_addr[BAY_ADDR_LEN] = {0, 0, 0, 0, 0};
    // Chosen once per init, whereas build_packet reads the format for each packet.
    bind_chan = Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_REGULAR ? BIND_CHAN_REGULAR : BIND_CHAN_OTHER;
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    // Bind packets use this address; bay_callback moves to rx_tx_addr when binding ends.
    XN297_SetTXAddr(zero_addr, BAY_ADDR_LEN);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, BAY_PACKET_LEN);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    // The nRF24L01 accepts writes to DYNPD and FEATURE only after the ACTIVATE command, so this
    // has to precede them.
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x01);
    NRF24L01_CheckBK2421(BK2421_SET1, 0);
    NRF24L01_SetTxRxMode(TX_EN);
    // Each packet sets the XN297 mode after writing its frame; set here too,
    // so the first bind packet carries its CRC whatever ran before.
    XN297_Configure(XN297_CONFIG_TX);
}

// The 10-bit fields: kept within 0..1023, since the packing below has room
// for ten bits only.
static u16 scale_channel(int ch, s32 a, s32 b)
{
    return (u16)NRFFAMILY_ScaleWithin(Channels[ch], a, b, 0, VALUE_10BIT);
}

// Stores a 10-bit value in two bytes: the second holds bits 0-7, the first holds bits 8-9 at the
// bottom and a copy of bits 4-9 above them. For 0x2A5 that is 0xA8 + 0x02 = 0xAA, then 0xA5. A
// value above 1023 would carry into the copy.
static void put_pair(int at, u16 v)
{
    packet[at] = (u8)(((v >> 2) & 0xFC) + (v >> 8));
    packet[at + 1] = (u8)v;
}

static void build_packet(int bind)
{
    const int format = Model.proto_opts[PROTOOPTS_FORMAT];
    if (bind) {
        packet[0] = telemetry ? BIND_TELEM : BIND_PLAIN;
        for (int i = 0; i < BAY_ADDR_LEN; i++)
            packet[1 + i] = rx_tx_addr[i];
        for (int i = 0; i < BAY_NUM_HOPS; i++)
            packet[6 + i] = rf_channels[i];
        if (format == FORMAT_REGULAR) {
            packet[10] = txid[0];
            packet[11] = txid[1];
        } else if (format == FORMAT_IRDRONE) {
            packet[10] = 0x30;
            packet[11] = 0x01;
        } else {
            packet[10] = 0;
            packet[11] = 0;
        }
    } else {
        packet[0] = format == FORMAT_REGULAR ? DATA_REGULAR : DATA_OTHER;
        packet[1] = DATA_MARK;
        // The flags are ORed in below, so bits of the previous packet would stay set without this.
        packet[2] = 0;
        packet[3] = 0;
        for (unsigned i = 0; i < NUM_ELEMS(flag_bits); i++) {
            if (NRFFAMILY_Switch(flag_bits[i].ch))
                packet[flag_bits[i].byte] |= flag_bits[i].bit;
        }
        // The end points are swapped for channels 0 and 3: -100 % gives 1023 and +100 % gives 0.
        put_pair(4, scale_channel(0, VALUE_10BIT, 0));
        put_pair(6, scale_channel(1, 0, VALUE_10BIT));
        u16 throttle = scale_channel(2, 0, VALUE_10BIT);
        packet[8] = (u8)((throttle >> 8) + THROTTLE_HIGH_BASE);
        packet[9] = (u8)throttle;
        put_pair(10, scale_channel(3, VALUE_10BIT, 0));
    }
    if (format == FORMAT_REGULAR) {
        packet[12] = txid[2];
        packet[13] = REGULAR_TAIL;
    } else if (format == FORMAT_IRDRONE) {
        packet[12] = 0xE0;
        packet[13] = 0x2E;
    } else {
        packet[12] = 0;
        packet[13] = 0;
    }
    // Goes last because the sum covers bytes filled in above.
    packet[14] = NRFFAMILY_Sum(packet, 0, 13);
}

static void send_packet(int bind)
{
    build_packet(bind);
    u8 chan;
    if (bind) {
        chan = bind_chan;
    } else {
        chan = rf_channels[rf_chan];
        // Advances after the channel is taken, so the first data packet uses rf_channels[0]. Bind
        // packets leave the index alone.
        rf_chan = (u8)((rf_chan + 1) % BAY_NUM_HOPS);
    }
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, chan);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_FlushTx();
    XN297_WritePayload(packet, BAY_PACKET_LEN);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    NRF24L01_SetTxRxMode(TX_EN);
    XN297_Configure(XN297_CONFIG_TX);
    // Turns the chip to receive on the channel just used, where check_rx looks for the reply until
    // the next packet switches back to transmit.
    if (telemetry)
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_RX_POWERED);
    NRFFAMILY_FollowPower(&tx_power);
    char head[PACKET_HEAD_LEN];
    tfp_snprintf(head, sizeof(head), "next chan 0x%02x, bind %d, data %02x", chan, bind, packet[0]);
    NRFFAMILY_PrintPacket(head, packet, 1, BAY_PACKET_LEN);
}

// Takes in at most one reply per call. A wrong mark or checksum leaves the telemetry values and
// the count as they were.
static void check_rx()
{
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & RX_DR))
        return;
    u8 rx[BAY_PACKET_LEN];
    XN297_ReadPayload(rx, BAY_PACKET_LEN);
    // Done before the reply is checked, so a rejected one also clears the flag and cannot be taken
    // for a new reply in the next slot.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_ALL);
    NRF24L01_FlushRx();
    if (rx[0] != TELEM_MARK || rx[14] != NRFFAMILY_Sum(rx, 0, 13))
        return;
    // Eleven bits, three of them from the first byte, whose bit 3 is the fades flag. Bytes 0x0B
    // and 0x20 give 0x320 = 800 with the flag set.
    Telemetry.value[TELEM_DSM_FLOG_VOLT1] = ((rx[3] & VOLT_HIGH_MASK) << 8) | rx[4];
    Telemetry.value[TELEM_DSM_FLOG_VOLT2] = ((rx[5] & VOLT_HIGH_MASK) << 8) | rx[6];
    Telemetry.value[TELEM_DSM_FLOG_HOLDS] = rx[7] * 2;
    Telemetry.value[TELEM_DSM_FLOG_FADESL] = (rx[3] & FADES_FLAG) ? FADES_SET : 0;
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_VOLT1);
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_VOLT2);
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_HOLDS);
    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_FADESL);
    telemetry_count++;
}

static u16 bay_callback()
{
    switch (phase) {
    case Bayang_INIT1:
        phase = Bayang_BIND2;
        break;
    case Bayang_BIND2:
        if (counter) {
            if (bay_count == 0)
                send_packet(1);
            bay_count = (u8)((bay_count + 1) % BIND_SLOTS);
            counter--;
        }
        // Tested after the decrement, so the callback that uses up the counter also switches the
        // addresses, and the next one is already in the data phase.
        if (counter == 0) {
            XN297_SetTXAddr(rx_tx_addr, BAY_ADDR_LEN);
            XN297_SetRXAddr(rx_tx_addr, BAY_ADDR_LEN);
            phase = Bayang_DATA;
            PROTOCOL_SetBindState(0);
        }
        break;
    default:
        if (telemetry) {
            // Closes a window on the 1001st callback, about 450 ms, and starts the reply count
            // afresh.
            if (++loopcount > FRAMELOSS_CALLBACKS) {
                loopcount = 0;
                Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] = telemetry_count;
                if (telemetry_count < last_telemetry_count)
                    TELEMETRY_SetUpdated(TELEM_DSM_FLOG_FRAMELOSS);
                last_telemetry_count = telemetry_count;
                telemetry_count = 0;
            }
            if (bay_count == 0)
                send_packet(0);
            else
                check_rx();
            bay_count = (u8)((bay_count + 1) % TELEM_SLOTS);
        } else {
            if (bay_count == 0)
                send_packet(0);
            bay_count = (u8)((bay_count + 1) % PLAIN_SLOTS);
        }
        break;
    }
    return CALLBACK_US;
}
