// VAVI protocol on the CYRF6936: 16-byte packets carrying up to 12 channels in
// groups of four, hopping over three quiet channels, with an automatic bind
// phase, fail-safe beacons and a telemetry return path into the telemetry store.
// Owns the packet buffer and the whole link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "telemetry.h"
#include "transmitter.h"

#define VAVI_MAX_CHANNELS 12
#define VAVI_DEFAULT_CHANNELS 8
#define VAVI_NUM_HOPS 3
#define VAVI_PKTS_PER_CHANNEL 4
#define VAVI_GROUP 4
#define VAVI_NUM_SOP_ROWS 10

static const u16 FIRST_DELAY_US = 2400;
static const u16 PLAIN_STEP_US = 1200;            // two steps per 2400 us slot
static const u16 TELEM_SEND_US = 900;
static const u16 TELEM_LISTEN_US = 1300;
static const u16 TELEM_NO_LISTEN_US = 1500;
static const u16 TELEM_AFTER_LISTEN_US = 200;
static const u32 BIND_DIALOG_MS = 12000;
static const s16 BIND_PACKETS = 4;
static const u32 AUTO_ID_MODULUS = 1000000;
// Channel scaling: +-100 % is +-1600.
static const s32 PACKET_FULL_SCALE = 1600;
static const int TX_POLL_PLAIN = 21;
static const int TX_POLL_TELEM = 20;
static const u8 TX_IRQ_DONE = 0x02;
static const u8 TX_IRQ_ERROR = 0x20;
static const u8 TX_CTRL_BUSY = 0x80;
// Telemetry packets carry 0x30..0x3F in byte 0.
static const u8 TELEM_TYPE_MASK = 0xF0;
static const u8 TELEM_TYPE = 0x30;
static const u8 TELEM_SIM_TYPES = 7;
// Freshness the simulated telemetry gives each word of the updated mask.
static const u32 SIMULATED_FRESH_BITS = 0xFF;
// RPM bytes count in units of 120 rpm.
static const s32 RPM_UNIT = 120;
// Milli-arcseconds per ten-thousandth of a minute.
static const u32 MAS_PER_DECIMAL = 6;
static const int TEXT_MAX_CHARS = 7;
// Telemetry content ends at byte 12; bytes 13-15 are the link's ID.
static const int TELEM_LAST_DATA_BYTE = 12;

enum PktState {
    VAVI_BIND = 0,
    VAVI_BIND_SENDCH,
    VAVI_BOUND,
    VAVI_BOUND_1,
    VAVI_BOUND_2,
    VAVI_BOUND_3,
    VAVI_BOUND_4,
    VAVI_BOUND_5,
    VAVI_BOUND_6,
    VAVI_BOUND_7,
    VAVI_BOUND_8,
    VAVI_BOUND_9,
    VAVI_BOUND_10,
};

// Option slot 0: "Telemetry"; index 0 is "On".
enum {
    VAVI_TELEM_ON = 0,
    VAVI_TELEM_OFF,
};
static const char* const vavi_opts[] = {
    _tr_noop("Telemetry"), _tr_noop("On"), _tr_noop("Off"), nullptr,
    nullptr,
};

// Row 0 while binding; a bound link uses the row its manufacturer ID selects.
static const u8 sopcodes[VAVI_NUM_SOP_ROWS][CYRF_SOP_CODE_LEN] = {
    {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91},
    {0x9B, 0xC5, 0xA1, 0x0F, 0xAD, 0x39, 0xA2, 0x0F},
    {0xEF, 0x64, 0xB0, 0x2A, 0xD2, 0x8F, 0xB1, 0x2A},
    {0x66, 0xCD, 0x7C, 0x50, 0xDD, 0x26, 0x7C, 0x50},
    {0x5C, 0xE1, 0xF6, 0x44, 0xAD, 0x16, 0xF6, 0x44},
    {0x5A, 0xCC, 0xAE, 0x46, 0xB6, 0x31, 0xAE, 0x46},
    {0xA1, 0x78, 0xDC, 0x3C, 0x9E, 0x82, 0xDC, 0x3C},
    {0xB9, 0x8E, 0x19, 0x74, 0x6F, 0x65, 0x18, 0x74},
    {0xDF, 0xB1, 0xC0, 0x49, 0x62, 0xDF, 0xC1, 0x49},
    {0x97, 0xE5, 0x14, 0x72, 0x7F, 0x1A, 0x14, 0x72},
};

// Chip set-up, register by register.
static const u8 init_vals[][2] = {
    {CYRF_1D_MODE_OVERRIDE, 0x38},
    {CYRF_03_TX_CFG, 0x0F},
    {CYRF_06_RX_CFG, 0x4A},
    {CYRF_0B_PWR_CTRL, 0x00},
    {CYRF_10_FRAMING_CFG, 0xA4},
    {CYRF_11_DATA32_THOLD, 0x05},
    {CYRF_12_DATA64_THOLD, 0x0E},
    {CYRF_1B_TX_OFFSET_LSB, 0x55},
    {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C},
    {CYRF_35_AUTOCAL_OFFSET, 0x14},
    {CYRF_39_ANALOG_CTRL, 0x01},
    {CYRF_1E_RX_OVERRIDE, 0x10},
    {CYRF_1F_TX_OVERRIDE, 0x00},
    {CYRF_01_TX_LENGTH, 0x10},
    {CYRF_27_CLK_OVERRIDE, 0x02},
    {CYRF_28_CLK_EN, 0x02},
};

static u8 packet[CYRF_PACKET_LEN];
static enum PktState state;
static u8 txState;
static s16 bind_counter;
static u32 fixed_id;
static u8 use_fixed_id;
// The three hops followed by copies of the first two, so the two channels
// after the current one read without wrapping.
static u8 radio_ch[VAVI_NUM_HOPS + 2];
static u8* radio_ch_ptr;
static u8 pkt_num;
static u8 cyrfmfg_id[CYRF_MFG_ID_LEN];
static u8 num_channels;
static u8 ch_idx;
static u8 failsafe_pkt;

static void vavi_init();
static int telemetry_on();
static void chip_setup();
static void set_bound_sop_code();
static void hop();
static void add_pkt_suffix();
static void build_data_packet();
static void build_bind_packet();
static void build_beacon_packet(int upper);
static void scramble_packet();
static void build_packet();
static u16 vavi_cb();
static u16 vavi_telemetry_cb();
static void receive_telemetry();
static void parse_telemetry();
static void store(int id, s32 value, int fresh);
static int digits(int first, int count);
static s32 coordinate(int degree_digits, u8 negative_side);
static s32 text_value(int first);

const void* VAVI_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        vavi_init();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_BIND:
        // The running sequence carries on; byte 10 shows the bind bit until
        // the counter runs out. use_fixed_id goes last so the callback never
        // sees the new counter with the old ID.
        fixed_id = Model.fixed_id;
        bind_counter = BIND_PACKETS;
        use_fixed_id = 1;
        PROTOCOL_SetBindState(BIND_DIALOG_MS);
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(Model.fixed_id ? 0 : 1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(VAVI_MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(VAVI_DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(fixed_id);
    case PROTOCMD_GETOPTIONS:
        return vavi_opts;
    case PROTOCMD_SETOPTIONS:
        PROTOCOL_Init(0);
        return PROTO_RESULT(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(TELEM_VAVI);
    default:
        return PROTO_RESULT(0);
    }
}

static void vavi_init()
{
    CLOCK_StopTimer();
    CYRF_Reset();
    chip_setup();
    CYRF_GetMfgData(cyrfmfg_id);
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigCRCSeed(0x0000);
    CYRF_ConfigSOPCode(sopcodes[0]);
    CYRF_FindBestChannels(radio_ch, VAVI_NUM_HOPS, 4, 4, 80);
    radio_ch[3] = radio_ch[0];
    radio_ch[4] = radio_ch[1];
    use_fixed_id = 0;
    failsafe_pkt = 0;
    radio_ch_ptr = radio_ch;
    CYRF_ConfigRFChannel(*radio_ch_ptr);
    // A model may ask for more channels than the packet groups can carry.
    unsigned n = Model.num_channels > VAVI_MAX_CHANNELS ? VAVI_MAX_CHANNELS : Model.num_channels;
    num_channels = (u8)((n + VAVI_GROUP - 1) & ~(VAVI_GROUP - 1));
    pkt_num = 0;
    ch_idx = 0;
    txState = 0;
    if (Model.fixed_id) {
        fixed_id = Model.fixed_id;
        use_fixed_id = 1;
        state = VAVI_BOUND_1;
        bind_counter = 0;
        set_bound_sop_code();
    } else {
        const u8* id = cyrfmfg_id;
        fixed_id = (((u32)(radio_ch[0] ^ id[0] ^ id[3]) << 16) | ((u32)(radio_ch[1] ^ id[1] ^ id[4]) << 8) |
                    (u32)(radio_ch[2] ^ id[2] ^ id[5])) %
                   AUTO_ID_MODULUS;
        bind_counter = BIND_PACKETS;
        state = VAVI_BIND;
        PROTOCOL_SetBindState(BIND_DIALOG_MS);
    }
    CLOCK_StartTimer(FIRST_DELAY_US, telemetry_on() ? vavi_telemetry_cb : vavi_cb);
}

static int telemetry_on()
{
    return Model.proto_opts[PROTOOPTS_TELEMETRY] == VAVI_TELEM_ON;
}

static void chip_setup()
{
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        CYRF_WriteRegister(init_vals[i][0], init_vals[i][1]);
}

// CRC seed and SOP code of a bound link, both derived from the manufacturer ID.
static void set_bound_sop_code()
{
    const u8* id = cyrfmfg_id;
    u8 seed = (u8)(id[0] + (id[1] >> 6) + id[2]);
    if (!seed)
        seed = 1;
    u8 row = (u8)((id[0] << 2) + id[1] + id[2]) % VAVI_NUM_SOP_ROWS;
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigCRCSeed((u16)((seed << 8) | seed));
    CYRF_ConfigSOPCode(sopcodes[row]);
    CYRF_SetPower(Model.tx_power);
}

static void hop()
{
    radio_ch_ptr = radio_ch_ptr == &radio_ch[VAVI_NUM_HOPS - 1] ? radio_ch : radio_ch_ptr + 1;
    CYRF_ConfigRFChannel(*radio_ch_ptr);
}

static void add_pkt_suffix()
{
    u8 bind_bits = 0x00;
    if (use_fixed_id)
        bind_bits = bind_counter > 0 ? 0xC0 : 0x80;
    packet[10] = bind_bits | (u8)(VAVI_PKTS_PER_CHANNEL - 1 - pkt_num);
    packet[11] = radio_ch_ptr[1];
    packet[12] = radio_ch_ptr[2];
    packet[13] = fixed_id & 0xFF;
    packet[14] = (fixed_id >> 8) & 0xFF;
    packet[15] = (fixed_id >> 16) & 0xFF;
}

static void build_data_packet()
{
    packet[0] = (u8)((num_channels << 4) | (0x0B + ch_idx));
    packet[9] = 0x0B;
    for (int i = 0; i < VAVI_GROUP; i++) {
        s32 value = (s32)((s64)Channels[ch_idx * VAVI_GROUP + i] * PACKET_FULL_SCALE / CHAN_MAX_VALUE);
        if (value < 0) {
            value = -value;
            packet[9] |= 0x80 >> i;
        }
        packet[1 + 2 * i] = value & 0xFF;
        packet[2 + 2 * i] = (value >> 8) & 0xFF;
    }
    add_pkt_suffix();
    ch_idx++;
    if (ch_idx * VAVI_GROUP >= num_channels)
        ch_idx = 0;
}

static void build_bind_packet()
{
    packet[0] = (u8)((num_channels << 4) | 0x0A);
    packet[1] = bind_counter & 0xFF;
    packet[2] = (bind_counter >> 8) & 0xFF;
    packet[3] = radio_ch_ptr[0];
    packet[4] = radio_ch_ptr[1];
    packet[5] = radio_ch_ptr[2];
    packet[6] = cyrfmfg_id[0];
    packet[7] = cyrfmfg_id[1];
    packet[8] = cyrfmfg_id[2];
    packet[9] = cyrfmfg_id[3];
    add_pkt_suffix();
    packet[13] ^= cyrfmfg_id[0];
    packet[14] ^= cyrfmfg_id[1];
    packet[15] ^= cyrfmfg_id[2];
}

// The lower half covers channels 1-8 in bytes 1-8, the upper half channels
// 9-12 in bytes 1-4 (bytes 5-8 keep what the buffer held).
static void build_beacon_packet(int upper)
{
    int first = upper ? 8 : 0;
    int count = upper ? 4 : 8;
    packet[0] = (u8)((num_channels << 4) | (upper ? 0x08 : 0x07));
    u8 enabled = 0;
    for (int i = 0; i < count; i++) {
        int ch = first + i;
        if (ch < Model.num_channels && (Model.limits[ch].flags & CH_FAILSAFE_EN)) {
            packet[1 + i] = (u8)Model.limits[ch].failsafe;
            enabled |= 0x80 >> i;
        } else {
            packet[1 + i] = 0;
        }
    }
    packet[9] = enabled;
    add_pkt_suffix();
}

static void scramble_packet()
{
    for (int i = 1; i < CYRF_PACKET_LEN; i++)
        packet[i] ^= cyrfmfg_id[(i - 1) % 4];
}

// One packet slot of the sequence: bind packets alternate with data packets
// while binding; a bound link sends nine data packets and one beacon.
static void build_packet()
{
    switch (state) {
    case VAVI_BIND:
        bind_counter--;
        build_bind_packet();
        state = VAVI_BIND_SENDCH;
        break;
    case VAVI_BIND_SENDCH:
        bind_counter--;
        build_data_packet();
        scramble_packet();
        if (bind_counter > 0) {
            state = VAVI_BIND;
        } else {
            state = VAVI_BOUND;
            PROTOCOL_SetBindState(0);
        }
        break;
    case VAVI_BOUND_10:
        build_beacon_packet(num_channels > 8 && failsafe_pkt);
        failsafe_pkt = !failsafe_pkt;
        scramble_packet();
        state = VAVI_BOUND_1;
        break;
    default:
        build_data_packet();
        scramble_packet();
        state = (enum PktState)(state + 1);
        if (bind_counter > 0) {
            bind_counter--;
            if (bind_counter == 0)
                PROTOCOL_SetBindState(0);
        }
        break;
    }
    pkt_num++;
    if (pkt_num == VAVI_PKTS_PER_CHANNEL)
        pkt_num = 0;
}

static u16 vavi_cb()
{
    if (txState == 0) {
        txState = 1;
        build_packet();
        CYRF_WriteDataPacket(packet);
        return PLAIN_STEP_US;
    }
    txState = 0;
    int i = 0;
    while (!(CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS) & TX_IRQ_DONE))
        if (++i == TX_POLL_PLAIN)
            return PLAIN_STEP_US;
    if (state == VAVI_BOUND) {
        state = VAVI_BOUND_3;
        set_bound_sop_code();
    }
    if (pkt_num == 0) {
        CYRF_SetPower(Model.tx_power);
        hop();
    }
    return PLAIN_STEP_US;
}

static u16 vavi_telemetry_cb()
{
    switch (txState) {
    case 0:
        build_packet();
        CYRF_WriteDataPacket(packet);
        txState = 1;
        return TELEM_SEND_US;
    case 1: {
        u8 status = 0;
        for (int i = 0; i < TX_POLL_TELEM; i++) {
            status = CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
            if (status & TX_IRQ_DONE)
                break;
        }
        if ((status & (TX_IRQ_ERROR | TX_IRQ_DONE)) == TX_IRQ_ERROR ||
            (CYRF_ReadRegister(CYRF_02_TX_CTRL) & TX_CTRL_BUSY)) {
            // The transmitter is stuck: start the chip over on the current hop.
            CYRF_Reset();
            chip_setup();
            set_bound_sop_code();
            CYRF_ConfigRFChannel(*radio_ch_ptr);
        } else {
            if (state == VAVI_BOUND) {
                state = VAVI_BOUND_3;
                set_bound_sop_code();
            }
            if (pkt_num != 0 && bind_counter == 0) {
                CYRF_SetTxRxMode(RX_EN);
                CYRF_StartReceive();
                txState = 2;
                return TELEM_LISTEN_US;
            }
        }
        if (pkt_num == 0) {
            CYRF_SetPower(Model.tx_power);
            hop();
        }
        txState = 0;
        return TELEM_NO_LISTEN_US;
    }
    default:
        receive_telemetry();
        txState = 0;
        return TELEM_AFTER_LISTEN_US;
    }
}

// End of a receive window: take what arrived. When nothing did and no chip
// answers on the bus, feed the parser one simulated packet instead;
// a packet that really arrived is never overwritten by simulated values.
static void receive_telemetry()
{
    u8 irq = CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    if ((irq & 0x03) == 0x02)
        irq |= CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    int received = (irq & 0x07) == 0x02;
    if (received) {
        CYRF_WriteRegister(CYRF_07_RX_IRQ_STATUS, 0x80);
        u8 len = CYRF_ReadRegister(CYRF_09_RX_COUNT);
        // The count comes from the air: never read past the packet buffer,
        // and only a whole packet is parsed.
        CYRF_ReadDataPacketLen(packet, len > CYRF_PACKET_LEN ? CYRF_PACKET_LEN : len);
        if (len == CYRF_PACKET_LEN)
            parse_telemetry();
    }
    CYRF_SetTxRxMode(TX_EN);
    // A chip that answers has a receiver behind it: no stand-in values then.
    if (received || PROTOSPI_ChipAnswers(CYRF6936))
        return;

    // Bytes 13-15 still hold the scrambled suffix just sent, so the simulated
    // packet carries the link's own ID.
    packet[0] = TELEM_TYPE + rand32() % TELEM_SIM_TYPES;
    for (int i = 1; i <= TELEM_LAST_DATA_BYTE; i++)
        packet[i] = rand32() & 0xFF;
    parse_telemetry();
    for (int i = 0; i < TELEM_UPDATED_WORDS; i++)
        __atomic_fetch_or(&Telemetry.updated[i], SIMULATED_FRESH_BITS, __ATOMIC_RELAXED);
}

static void parse_telemetry()
{
    scramble_packet();
    if ((packet[0] & TELEM_TYPE_MASK) != TELEM_TYPE)
        return;
    if (packet[13] != (fixed_id & 0xFF) || packet[14] != ((fixed_id >> 8) & 0xFF) ||
        packet[15] != ((fixed_id >> 16) & 0xFF))
        return;
    switch (packet[0]) {
    case 0x30:
        for (int i = 0; i < 3; i++)
            store(TELEM_VAVI_VOLT1 + i, packet[1 + 2 * i], packet[1 + 2 * i] != 0);
        for (int i = 0; i < 2; i++)
            store(TELEM_VAVI_RPM1 + i, packet[7 + 2 * i] * RPM_UNIT, packet[7 + 2 * i] != 0);
        break;
    case 0x31:
        for (int i = 0; i < 4; i++)
            store(TELEM_VAVI_TEMP1 + i, packet[1 + i], packet[1 + i] != VAVI_NO_SENSOR);
        break;
    case 0x32:
        Telemetry.gps.longitude = coordinate(3, 'W');
        if (packet[1])
            TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        break;
    case 0x33:
        Telemetry.gps.latitude = coordinate(2, 'S');
        if (packet[1])
            TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        break;
    case 0x34:
        Telemetry.gps.altitude = text_value(1);
        if (packet[1])
            TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case 0x35:
        Telemetry.gps.velocity = (u32)text_value(7);
        if (packet[7])
            TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        break;
    case 0x36: {
        u32 hour = digits(1, 2), minute = digits(3, 2), second = digits(5, 2);
        u32 day = digits(7, 2), month = digits(9, 2), year = digits(11, 2);
        Telemetry.gps.time = (year << 26) | ((month & 0x0F) << 22) | ((day & 0x1F) << 17) | ((hour & 0x1F) << 12) |
                             ((minute & 0x3F) << 6) | (second & 0x3F);
        if (packet[1])
            TELEMETRY_SetUpdated(TELEM_GPS_TIME);
        break;
    }
    default:
        break;
    }
}

static void store(int id, s32 value, int fresh)
{
    Telemetry.value[id] = value;
    if (fresh)
        TELEMETRY_SetUpdated(id);
}

// An ASCII number field taken digit by digit, without validation.
static int digits(int first, int count)
{
    int value = 0;
    for (int i = 0; i < count; i++)
        value = value * 10 + (packet[first + i] - '0');
    return value;
}

// A coordinate from byte 1 on: degrees in `degree_digits` digits, two digits of
// minutes, a point, four digits of ten-thousandths of a minute, then the letter
// of the hemisphere; `negative_side` (S or W) makes it negative.
static s32 coordinate(int degree_digits, u8 negative_side)
{
    int minutes_at = 1 + degree_digits;
    u32 mas = digits(1, degree_digits) * GPS_MAS_PER_DEGREE + digits(minutes_at, 2) * GPS_MAS_PER_MINUTE
              + digits(minutes_at + 3, 4) * MAS_PER_DECIMAL;
    return (s32)(packet[minutes_at + 7] == negative_side ? 0u - mas : mas);
}

// A decimal text such as "123.45" in thousandths of its unit (123450); a text
// without a point is a whole number of units. Saturates instead of overflowing.
static s32 text_value(int first)
{
    s64 whole = 0;
    s32 fraction = 0;
    s32 weight = 100;
    bool point = false;
    for (int i = 0; i < TEXT_MAX_CHARS && first + i <= TELEM_LAST_DATA_BYTE; i++) {
        u8 c = packet[first + i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (!point) {
            whole = whole * 10 + (c - '0');
            continue;
        }
        fraction += (c - '0') * weight;
        weight /= 10;
        if (!weight)
            break;
    }
    s64 value = whole * 1000 + fraction;
    return value > INT32_MAX ? INT32_MAX : (s32)value;
}
