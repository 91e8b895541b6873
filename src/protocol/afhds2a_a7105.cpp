// AFHDS-2A protocol on the A7105: two-way Flysky receivers. Fourteen channels
// in 38-byte packets hopping over 16 channels chosen from the transmitter ID, a
// transmit and a receive slot in every 3850 us period, a bind handshake that
// learns the receiver's ID into the model's options, in-band settings and
// fail-safe packets, and sensor records of the receiver into the telemetry
// store. Owns the packet buffers and the link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "telemetry.h"
#include "transmitter.h"

#define AFHDS2A_CHANNELS 14
#define AFHDS2A_DEFAULT_CHANNELS 8
// Bytes 0-8 hold the packet type and both IDs, bytes 9-36 the fourteen two-byte words, and byte 37
// closes the packet: 9 + 2 * 14 + 1 = 38.
#define AFHDS2A_PACKET_LEN 38
#define AFHDS2A_REPLY_LEN 37
#define AFHDS2A_NUM_HOPS 16
#define AFHDS2A_NUM_RECORDS 7
#define AFHDS2A_MAX_CELLS 6

static const u32 CHIP_ID = 0x5475C52A;
static const u32 ID_SEED = 0x7649ECA9;
static const int SERIAL_LEN = 12;
static const u16 FIRST_DELAY_US = 50000;
static const u16 SEND_SLOT_US = 1700;
static const u16 RECEIVE_SLOT_US = 2150;
// The callback alternates between the two slots, so a send starts every 1700 + 2150 = 3850 us.
static const u16 PERIOD_US = SEND_SLOT_US + RECEIVE_SLOT_US;
static const u8 BIND_CHANNEL_ODD = 0x0D;
static const u8 BIND_CHANNEL_EVEN = 0x8C;
static const u8 BIND4_PACKETS = 3;
static const u32 SETTINGS_EVERY = 1313;
static const u32 FAILSAFE_EVERY = 1569;
// Register 0x00 after a good receive in the bind slots, and its error bits.
static const u8 MODE_PACKET_IN = 0x1B;
static const u8 MODE_RX_ERRORS = 0x60;
// This flag is or-ed onto a bind or data step to mark its receive half. The steps are 0..4, so bit
// 7 is free and clearing it gives the step back.
static const u8 STATE_RECEIVE = 0x80;
// Channel words: 1500 at centre, +-500 at +-100 %, limited to 875..2125.
static const s32 PULSE_CENTRE = 1500;
static const s32 PULSE_HALF_RANGE = 500;
static const s32 PULSE_MIN = 875;
static const s32 PULSE_MAX = 2125;
static const u16 NO_FAILSAFE = 0xFFFF;
static const s32 LQI_PULSE_BASE = 1000;
static const s32 LQI_PULSE_STEP = 10;
// Hop channels: 1..168 in four bands of which none holds more than five.
static const u32 HOP_RANGE = 168;
static const u8 HOP_BAND_TOP[] = {42, 85, 128, 168};
static const u8 HOP_BAND_MAX = 5;
// Byte 9 of a data reply that asks for the settings packet.
static const u8 REPLY_WANTS_SETTINGS = 0xFC;
static const s32 TEMPERATURE_OFFSET = 400;
static const s32 TEMPERATURE_SCALE = 10;
static const s32 FULL_QUALITY = 100;

// Indexes into Model.proto_opts. The order must match the entries of afhds2a_opts, each of which
// ends with a nullptr.
enum {
    PROTOOPTS_OUTPUTS = 0,
    PROTOOPTS_SERVO_HZ,
    PROTOOPTS_LQI_OUT,
    PROTOOPTS_FREQTUNE,
    PROTOOPTS_RXID,
    PROTOOPTS_RXID2,
};
// The values are the positions of the "Outputs" choices in afhds2a_opts, so both must keep the
// same order.
enum {
    PWM_IBUS = 0,
    PPM_IBUS,
    PWM_SBUS,
    PPM_SBUS,
};
static const s16 SERVO_HZ_MIN = 50;
static const s16 SERVO_HZ_MAX = 400;

static const char* const afhds2a_opts[] = {
    _tr_noop("Outputs"), "PWM/IBUS", "PPM/IBUS", "PWM/SBUS", "PPM/SBUS", nullptr,
    "Servo Hz", "50", "400", "5", nullptr,
    _tr_noop("LQI output"), _tr_noop("None"), "Ch5", "Ch6", "Ch7", "Ch8", "Ch9", "Ch10", "Ch11", "Ch12", nullptr,
    _tr_noop("Freq Tune"), "-300", "300", "655361", nullptr,
    "RX ID", "-32768", "32767", nullptr,
    "RX ID2", "-32768", "32767", nullptr,
    nullptr,
};

enum {
    PACKET_STICKS = 0,
    PACKET_SETTINGS,
    PACKET_FAILSAFE,
};
enum {
    BIND1 = 0,
    BIND2,
    BIND3,
    BIND4,
    DATA1,
};
enum {
    SENSOR_VOLTAGE = 0,
    SENSOR_TEMPERATURE = 1,
    SENSOR_RPM = 2,
    SENSOR_CELL_VOLTAGE = 3,
    SENSOR_RX_SNR = 250,
    SENSOR_RX_NOISE = 251,
    SENSOR_RX_RSSI = 252,
    SENSOR_RX_ERR_RATE = 254,
};

// Registers 0x00-0x31; 0xFF stays unwritten.
static const u8 AFHDS2A_regs[] = {
    0xFF, 0x62, 0x00, 0x25, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3C, 0x05, 0x00, 0x50,
    0x9E, 0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x4F, 0x62, 0x80, 0xFF, 0xFF, 0x2A, 0x32, 0xC3, 0x1F,
    0x1E, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x3B, 0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00,
    0x01, 0x0F,
};
static const u8 REG_UNWRITTEN = 0xFF;

static u8 packet[AFHDS2A_PACKET_LEN];
static u8 reply[AFHDS2A_REPLY_LEN];
static u8 txid[4];
// Learned from a bind reply, or loaded from the model's options on a normal start.
static u8 rxid[4];
static u8 hopping_frequency[AFHDS2A_NUM_HOPS];
// The type of the next data packet, chosen one period ahead. A reply can still change it before
// that packet is built.
static u8 packet_type;
static u32 packet_count;
// Counts the BIND4 packets sent, not the replies received.
static u8 bind_reply;
static u8 state;
static u8 channel;
static u8 tx_power;
static s16 freq_offset;

static void afhds2a_start(int bind);
static int afhds2a_init();
static void initialize_tx_id();
static void calc_fh_channels(u32 seed);
static void build_ids();
static void build_sticks_packet();
static void build_failsafe_packet();
static void build_settings_packet();
static void build_bind_packet();
static void build_packet(u8 type);
static u16 afhds2a_cb();
static void receive_bind_reply();
static void receive_data_reply();
static void update_telemetry();
static void store(int id, s32 value);
static void send(u8 chip_channel);

const void* AFHDS2A_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        afhds2a_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        afhds2a_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // The timer stops first, so the callback cannot use the chip while it is being reset.
        CLOCK_StopTimer();
        return PROTO_RESULT(A7105_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(AFHDS2A_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(AFHDS2A_DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        // A rate outside 50..400, such as 0, becomes 50 in the model itself as soon as the options
        // are asked for.
        if (Model.proto_opts[PROTOOPTS_SERVO_HZ] < SERVO_HZ_MIN || Model.proto_opts[PROTOOPTS_SERVO_HZ] > SERVO_HZ_MAX)
            Model.proto_opts[PROTOOPTS_SERVO_HZ] = SERVO_HZ_MIN;
        return afhds2a_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_ON);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(TELEM_FRSKY);
    default:
        return PROTO_RESULT(0);
    }
}

// Runs with the timer stopped, because the callback shares all the state set here. If the chip
// setup fails, the function returns before it arms the timer, so no packet goes out.
static void afhds2a_start(int bind)
{
    CLOCK_StopTimer();
    if (!A7105_SetUp(afhds2a_init, "AFHDS-2A"))
        return;
    initialize_tx_id();
    packet_type = PACKET_STICKS;
    packet_count = 0;
    bind_reply = 0;
    if (bind) {
        state = BIND1;
        PROTOCOL_SetBindState(BIND_UNLIMITED);
    } else {
        state = DATA1;
        // Each option is a signed 16-bit number holding two ID bytes, the high byte first. The
        // cast to u16 keeps the shift free of sign bits: -30293 is 0x89AB and gives 0x89 and 0xAB.
        u16 id = (u16)Model.proto_opts[PROTOOPTS_RXID];
        u16 id2 = (u16)Model.proto_opts[PROTOOPTS_RXID2];
        rxid[0] = id >> 8;
        rxid[1] = id & 0xFF;
        rxid[2] = id2 >> 8;
        rxid[3] = id2 & 0xFF;
    }
    channel = 0;
    CLOCK_StartTimer(FIRST_DELAY_US, afhds2a_cb);
}

static int afhds2a_init()
{
    A7105_WriteID(CHIP_ID);
    for (unsigned i = 0; i < NUM_ELEMS(AFHDS2A_regs); i++)
        if (AFHDS2A_regs[i] != REG_UNWRITTEN)
            A7105_WriteReg((u8)i, AFHDS2A_regs[i]);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    // A failed calibration makes the whole setup fail, before power and frequency are set.
    if (!A7105_Calibrate())
        return 0;
    A7105_WriteReg(A7105_25_VCO_SBCAL_I, 0x0A);
    A7105_SetTxRxMode(TX_EN);
    // Power and frequency offset are remembered as they are applied, so that the callback writes
    // to the chip again only after the user changes one.
    tx_power = (u8)Model.tx_power;
    A7105_SetPower(tx_power);
    freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
    A7105_AdjustLOBaseFreq(freq_offset);
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    return 1;
}

// Derives the transmitter ID and the hop channels from the serial number and the model's fixed ID,
// so both come out the same at every start. A receiver gets them only while binding, so another
// fixed ID or another order of mixing calls for a new bind.
static void initialize_tx_id()
{
    u32 lfsr = ID_SEED;
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    tfp_printf("Manufacturer id: ");
    for (int i = 0; i < SERIAL_LEN; i++) {
        rand32_r(&lfsr, serial[i]);
        tfp_printf("%02X", serial[i]);
    }
    tfp_printf("\r\n");
    // A fixed ID of 0 means none and is not mixed in. Otherwise its four bytes go in, lowest
    // first.
    if (Model.fixed_id)
        for (int i = 0; i < 4; i++)
            rand32_r(&lfsr, (Model.fixed_id >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, 0);
    for (int i = 0; i < 4; i++) {
        txid[i] = lfsr & 0xFF;
        rand32_r(&lfsr, (u8)i);
    }
    // More mixing after the last ID byte, so that the hop seed is not simply the state that byte
    // was taken from.
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, 0);
    calc_fh_channels(lfsr);
}

// All 16 channels have the parity opposite to the seed's lowest bit.
static void calc_fh_channels(u32 seed)
{
    u8 band_count[NUM_ELEMS(HOP_BAND_TOP)] = {0};
    u32 r = seed;
    int idx = 0;
    // Draws until 16 channels pass the parity, duplicate and band tests. A refused draw leaves idx
    // alone but r has moved on, so the next draw differs. Four bands of five leave room for 20
    // channels, so the band limit cannot block the sixteenth.
    while (idx < AFHDS2A_NUM_HOPS) {
        r = r * 1664525u + 1013904223u;
        u8 c = (u8)(((r >> (idx % 32)) % HOP_RANGE) + 1);
        // With an even seed only odd channels pass. As all share one parity, two hop channels are
        // at least 2 apart.
        if ((c & 1) == (seed & 1))
            continue;
        int taken = 0;
        for (int i = 0; i < idx; i++)
            if (hopping_frequency[i] == c)
                taken = 1;
        if (taken)
            continue;
        unsigned band = 0;
        // Ends without a bounds check because the last band top equals HOP_RANGE; the two must
        // change together. Channel 43, for example, passes 42 and stops in the second band.
        while (c > HOP_BAND_TOP[band])
            band++;
        if (band_count[band] >= HOP_BAND_MAX)
            continue;
        band_count[band]++;
        hopping_frequency[idx++] = c;
    }
}

// Bytes 1-8 of every packet but the bind packets: both IDs.
static void build_ids()
{
    for (int i = 0; i < 4; i++) {
        packet[1 + i] = txid[i];
        packet[5 + i] = rxid[i];
    }
}

// Words are little-endian from byte 9: 1500 (0x05DC) as word 0 puts 0xDC in byte 9 and 0x05 in
// byte 10. Word 13 ends at byte 36.
static void put_word(int word, u16 value)
{
    packet[9 + 2 * word] = value & 0xFF;
    packet[10 + 2 * word] = value >> 8;
}

// Scales a mixer value to a channel word: half of CHAN_MAX_VALUE gives 1750, and -150 % gives 750,
// which is raised to 875. The product is taken in 64 bits so that a large value cannot overflow
// before the limit applies.
static s32 pulse(s32 value)
{
    s64 us = (s64)value * PULSE_HALF_RANGE / CHAN_MAX_VALUE + PULSE_CENTRE;
    return (s32)(us < PULSE_MIN ? PULSE_MIN : us > PULSE_MAX ? PULSE_MAX : us);
}

static void build_sticks_packet()
{
    packet[0] = 0x58;
    build_ids();
    // All fourteen words are always sent; those beyond the model's channel count stay at centre.
    for (int ch = 0; ch < AFHDS2A_CHANNELS; ch++)
        put_word(ch, (u16)(ch < Model.num_channels ? pulse(Channels[ch]) : PULSE_CENTRE));
    // The link quality replaces one of channels 5-12; the receiver's error
    // rate may read above 100 %, so the word keeps to the pulse limits.
    int lqi_out = Model.proto_opts[PROTOOPTS_LQI_OUT];
    // Option 1 is Ch5, which is word 4, and option 8 is Ch12, word 11. A quality of 100 gives 2000
    // and 0 gives 1000. This must follow the channel loop, as it overwrites that channel's stick
    // value.
    if (lqi_out >= 1 && lqi_out <= 8) {
        s32 us = LQI_PULSE_BASE + LQI_PULSE_STEP * Telemetry.value[TELEM_FRSKY_LQI];
        put_word(4 + lqi_out - 1, (u16)(us < PULSE_MIN ? PULSE_MIN : us > PULSE_MAX ? PULSE_MAX : us));
    }
    packet[37] = 0;
}

static void build_failsafe_packet()
{
    packet[0] = 0x56;
    build_ids();
    for (int ch = 0; ch < AFHDS2A_CHANNELS; ch++) {
        u16 value = NO_FAILSAFE;
        // The setting is in percent, 5 units each: -50 gives 1250 and 100 gives 2000. Channels
        // without a fail-safe, or beyond the model's count, carry 0xFFFF instead.
        if (ch < Model.num_channels && (Model.limits[ch].flags & CH_FAILSAFE_EN))
            value = (u16)(Model.limits[ch].failsafe * 5 + PULSE_CENTRE);
        put_word(ch, value);
    }
    packet[37] = 0;
}

static void build_settings_packet()
{
    int outputs = Model.proto_opts[PROTOOPTS_OUTPUTS];
    u16 servo_hz = (u16)Model.proto_opts[PROTOOPTS_SERVO_HZ];
    packet[0] = 0xAA;
    build_ids();
    packet[9] = 0xFD;
    packet[10] = 0xFF;
    // Low byte first: 400 Hz is 0x0190 and goes out as 0x90, 0x01.
    packet[11] = servo_hz & 0xFF;
    packet[12] = servo_hz >> 8;
    packet[13] = outputs == PPM_IBUS || outputs == PPM_SBUS ? 0x01 : 0x00;
    packet[14] = 0x00;
    // The fill comes first because bytes 18-21 are then written over it. Byte 13 carries the PWM
    // or PPM half of the output choice, byte 21 the IBUS or SBUS half.
    for (int i = 15; i < 37; i++)
        packet[i] = 0xFF;
    packet[18] = 0x05;
    packet[19] = 0xDC;
    packet[20] = 0x05;
    packet[21] = outputs == PWM_SBUS || outputs == PPM_SBUS ? 0xDD : 0xDE;
    packet[37] = 0;
}

// The first three steps announce the transmitter ID and hop list with the receiver ID still blank
// as 0xFF. BIND4 turns this round: it sends the learned receiver ID and blanks the hop list. Byte
// 9 is 1, 0, 1 and 2 for the four steps.
static void build_bind_packet()
{
    u8 s = state & ~STATE_RECEIVE;
    packet[0] = s == BIND1 ? 0xBB : 0xBC;
    for (int i = 0; i < 4; i++) {
        packet[1 + i] = txid[i];
        packet[5 + i] = s == BIND4 ? rxid[i] : 0xFF;
    }
    packet[9] = s == BIND1 ? 0x01 : (u8)(s - 1);
    packet[10] = 0x00;
    for (int i = 0; i < AFHDS2A_NUM_HOPS; i++)
        packet[11 + i] = s == BIND4 ? 0xFF : hopping_frequency[i];
    for (int i = 27; i < 37; i++)
        packet[i] = 0xFF;
    if (s != BIND1) {
        packet[27] = 0x01;
        packet[28] = 0x80;
    }
    packet[37] = 0;
}

static void build_packet(u8 type)
{
    switch (type) {
    case PACKET_SETTINGS:
        build_settings_packet();
        break;
    case PACKET_FAILSAFE:
        build_failsafe_packet();
        break;
    default:
        build_sticks_packet();
        break;
    }
}

static void send(u8 chip_channel)
{
    A7105_Strobe(A7105_STANDBY);
    A7105_SetTxRxMode(TX_EN);
    A7105_WriteData(packet, AFHDS2A_PACKET_LEN, chip_channel);
}

// The link's state machine. Each call does one slot's work and returns the microseconds until the
// next. A send slot also collects what arrived in the receive slot before it, then sets
// STATE_RECEIVE; the receive slot turns the receiver on and clears the flag.
static u16 afhds2a_cb()
{
    if (Model.proto_opts[PROTOOPTS_FREQTUNE] != freq_offset) {
        freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
        A7105_AdjustLOBaseFreq(freq_offset);
    }
    switch (state) {
    case BIND1:
    case BIND2:
    case BIND3:
        build_bind_packet();
        // The two bind channels alternate by packet. As there are three steps, an odd number, each
        // step goes out on both channels within six packets.
        send(packet_count & 1 ? BIND_CHANNEL_ODD : BIND_CHANNEL_EVEN);
        receive_bind_reply();
        packet_count++;
        state |= STATE_RECEIVE;
        return SEND_SLOT_US;
    case BIND4:
        build_bind_packet();
        send(packet_count & 1 ? BIND_CHANNEL_ODD : BIND_CHANNEL_EVEN);
        packet_count++;
        bind_reply++;
        // The count is raised before the test, so the fourth BIND4 packet is the one that moves on
        // to data. The flag set below still gives it its receive slot, and the first data packet
        // then uses hop channel 1.
        if (bind_reply > BIND4_PACKETS) {
            packet_count = 0;
            channel = 1;
            state = DATA1;
            PROTOCOL_SetBindState(0);
        }
        state |= STATE_RECEIVE;
        return SEND_SLOT_US;
    case DATA1:
        build_packet(packet_type);
        send(hopping_frequency[channel]);
        channel = (u8)((channel + 1) % AFHDS2A_NUM_HOPS);
        // Picks the type of the following packet. Count 0 matches both intervals and settings win,
        // so the second data packet carries the settings. Later they recur every 1313 packets,
        // about 5 s, and fail-safe every 1569, about 6 s.
        packet_type = packet_count % SETTINGS_EVERY == 0   ? PACKET_SETTINGS
                      : packet_count % FAILSAFE_EVERY == 0 ? PACKET_FAILSAFE
                                                           : PACKET_STICKS;
        if ((u8)Model.tx_power != tx_power) {
            tx_power = (u8)Model.tx_power;
            A7105_SetPower(tx_power);
        }
        // Must come after the choice of packet_type above, as a reply that asks for the settings
        // overrides it.
        receive_data_reply();
        packet_count++;
        state |= STATE_RECEIVE;
        return SEND_SLOT_US;
    case BIND1 | STATE_RECEIVE:
    case BIND2 | STATE_RECEIVE:
    case BIND3 | STATE_RECEIVE:
        A7105_SetTxRxMode(RX_EN);
        A7105_Strobe(A7105_RX);
        state &= ~STATE_RECEIVE;
        // Without an accepting reply the steps go round, BIND3 back to BIND1, for as long as it
        // takes.
        state = state == BIND3 ? BIND1 : state + 1;
        return RECEIVE_SLOT_US;
    // BIND4 and DATA1 keep their step through the receive slot; only the send half moves them on.
    case BIND4 | STATE_RECEIVE:
    case DATA1 | STATE_RECEIVE:
        state &= ~STATE_RECEIVE;
        A7105_SetTxRxMode(RX_EN);
        A7105_Strobe(A7105_RX);
        return RECEIVE_SLOT_US;
    default:
        return PERIOD_US;
    }
}

// What the receiver sent in the last receive slot of the handshake: its ID,
// kept in the model's options so the next start needs no bind, and whether it
// accepted.
static void receive_bind_reply()
{
    if (A7105_ReadReg(A7105_00_MODE) != MODE_PACKET_IN)
        return;
    A7105_ReadData(reply, AFHDS2A_REPLY_LEN);
    if (reply[0] != 0xBC)
        return;
    for (int i = 0; i < 4; i++)
        rxid[i] = reply[5 + i];
    Model.proto_opts[PROTOOPTS_RXID] = (s16)(u16)((rxid[0] << 8) | rxid[1]);
    Model.proto_opts[PROTOOPTS_RXID2] = (s16)(u16)((rxid[2] << 8) | rxid[3]);
    // Jumps out of the BIND1-BIND3 round. The caller then adds STATE_RECEIVE, so BIND4 starts with
    // its receive slot and its first packet follows. Without this byte the ID is kept but the
    // round goes on.
    if (reply[9] == 0x01)
        state = BIND4;
}

static void receive_data_reply()
{
    if (A7105_ReadReg(A7105_00_MODE) & MODE_RX_ERRORS)
        return;
    // One byte is enough to tell a data reply from others. The second read fetches the packet
    // again from its first byte, so the offsets below count from there.
    A7105_ReadData(reply, 1);
    if (reply[0] != 0xAA)
        return;
    A7105_ReadData(reply, AFHDS2A_REPLY_LEN);
    if (reply[9] == REPLY_WANTS_SETTINGS)
        packet_type = PACKET_SETTINGS;
    else
        update_telemetry();
}

// Seven records of type, instance and a 16-bit little-endian value.
static void update_telemetry()
{
    int voltages = 0;
    int cells = 0;
    u16 cell_sum = 0;
    for (int r = 0; r < AFHDS2A_NUM_RECORDS; r++) {
        // Record r starts at byte 9 + 4 * r, so the seventh ends at byte 36, the last of the
        // reply.
        const u8* rec = &reply[9 + 4 * r];
        u16 value = (u16)(rec[2] | (rec[3] << 8));
        switch (rec[0]) {
        case SENSOR_VOLTAGE:
            // Instance 0 is the first voltage. Any other is placed by its order among the voltage
            // records of this reply, so instances 0, 1 and 2 sent in that order fill VOLT1, VOLT2
            // and VOLT3.
            voltages++;
            if (rec[1] == 0)
                store(TELEM_FRSKY_VOLT1, value);
            else if (voltages == 2)
                store(TELEM_FRSKY_VOLT2, value);
            else if (voltages == 3)
                store(TELEM_FRSKY_VOLT3, value);
            break;
        case SENSOR_TEMPERATURE:
            // The raw value is in tenths of a degree, offset by 400: 650 gives 25 and 350 gives
            // -5. The subtraction is signed so that temperatures below zero survive.
            store(TELEM_FRSKY_TEMP1, ((s32)value - TEMPERATURE_OFFSET) / TEMPERATURE_SCALE);
            break;
        case SENSOR_RPM:
            store(TELEM_FRSKY_RPM, value);
            break;
        case SENSOR_CELL_VOLTAGE:
            // Cells are numbered by their order in the reply. All seven records could be cells,
            // and the limit keeps a seventh from landing on the telemetry ID after the sixth cell.
            if (cells < AFHDS2A_MAX_CELLS) {
                store(TELEM_FRSKY_CELL1 + cells, value);
                cell_sum = (u16)(cell_sum + value);
                cells++;
            }
            break;
        case SENSOR_RX_RSSI:
            store(TELEM_FRSKY_RSSI, value & 0xFF);
            break;
        case SENSOR_RX_ERR_RATE:
            // Turns an error rate into a quality: 30 gives 70. Rates above 100 give a negative
            // quality, which build_sticks_packet limits when it sends it as a channel.
            store(TELEM_FRSKY_LQI, FULL_QUALITY - (value & 0xFF));
            break;
        default:
            break;
        }
    }
    // A reply without cell records leaves the earlier total in place and does not mark it as
    // updated.
    if (cells)
        store(TELEM_FRSKY_ALL_CELL, cell_sum);
}

// Writes the value before marking it as updated, so that whoever sees the mark finds the new
// value.
static void store(int id, s32 value)
{
    Telemetry.value[id] = value;
    TELEMETRY_SetUpdated(id);
}
