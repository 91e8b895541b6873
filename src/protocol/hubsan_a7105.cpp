// Hubsan4 protocol on the A7105: Hubsan quadcopters of the H107, H301 and H501
// families. A bind handshake that hands the model a session ID and learns its
// chip ID, then 16-byte control packets every 10 ms on one channel, the video
// transmitter's frequency in the H107 frames and the battery voltage the model
// reports back into the telemetry store. Owns the packet buffers and the link
// state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "telemetry.h"
#include "transmitter.h"

#define HUBSAN_CHANNELS 11
#define HUBSAN_PACKET_LEN 16
#define HUBSAN_NUM_ALLOWED 12

static const u32 CHIP_ID_BIND = 0x55201041;
static const u32 CHIP_ID_ALT = 0xAA201041;
static const u32 txid = 0xDB042679;
static const u8 allowed_ch[HUBSAN_NUM_ALLOWED] = {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
static const u16 FIRST_DELAY_US = 10000;
static const u16 BIND_SEND_US = 3000;
static const u16 BIND_LISTEN_US = 4500;
static const u16 BIND_REPLY_US = 500;
static const u16 BIND_RETRY_US = 15000;
static const u16 BIND_DONE_US = 28000;
static const u16 DATA_SEND_US = 3000;
static const u16 DATA_LISTEN_US = 1000;
static const u16 FRAME_US = 10000;
static const int LISTEN_SLOTS = 7;
static const int TX_END_POLLS = 10;
static const u8 BIND_PASSES_PER_ID = 20;
static const u8 VTX_CHANNEL_OFFSET = 35;
// Mode register: bit 0 stays set while a transmission or a reception is
// under way, so a clear bit after listening means a packet came in.
static const u8 MODE_BUSY = 0x01;
static const u8 STATE_LISTEN = 0x80;
static const u8 REPLY_DONE = 9;
// Telemetry packets of the H107 and H501 families; byte 13 is the battery.
static const u8 TELEM_H107 = 0xE1;
static const u8 TELEM_H501 = 0xE7;
static const int TELEM_VOLTAGE_BYTE = 13;

enum {
    PROTOOPTS_FORMAT = 0,
    PROTOOPTS_VTX_FREQ,
    HUBSAN_OPT_TELEMETRY,
    PROTOOPTS_FREQTUNE,
};
enum {
    FORMAT_H107 = 0,
    FORMAT_H301,
    FORMAT_H501,
};
enum {
    TELEM_ON = 0,
    TELEM_OFF,
};
static const s16 VTX_FREQ_DEFAULT = 5885;

static const char* const hubsan4_opts[] = {
    _tr_noop("Format"), "H107", "H301", "H501", nullptr,
    "vTX MHz", "5645", "5945", "5", nullptr,
    _tr_noop("Telemetry"), _tr_noop("On"), _tr_noop("Off"), nullptr,
    _tr_noop("Freq Tune"), "-300", "300", "655361", nullptr,
    nullptr,
};

enum {
    BIND_1 = 0,
    BIND_2,
    BIND_3,
    BIND_4,
    BIND_5,
    BIND_6,
    BIND_7,
    BIND_8,
    DATA_1,
    DATA_2,
    DATA_3,
    DATA_4,
    DATA_5,
};

// Chip set-up, register by register.
static const u8 init_vals[][2] = {
    {A7105_01_MODE_CONTROL, 0x63}, {A7105_03_FIFOI, 0x0F},      {A7105_0D_CLOCK, 0x05},
    {A7105_0E_DATA_RATE, 0x04},    {A7105_15_TX_II, 0x2B},      {A7105_18_RX, 0x62},
    {A7105_19_RX_GAIN_I, 0x80},    {A7105_1C_RX_GAIN_IV, 0x0A}, {A7105_1F_CODE_I, 0x07},
    {A7105_20_CODE_II, 0x17},      {A7105_29_RX_DEM_TEST_I, 0x47},
};
// What the H107 puts in bytes 6-14 of its bind packets with the first chip ID.
static const u8 h107_bind_tail[9] = {0x08, 0xE4, 0xEA, 0x9E, 0x50, 0xDB, 0x04, 0x26, 0x79};
// Byte 0 of the bind packets of BIND_1, BIND_3, BIND_5, BIND_7.
static const u8 bind_type[4] = {1, 3, 1, 9};

static u8 packet[HUBSAN_PACKET_LEN];
static u8 reply[HUBSAN_PACKET_LEN];
static u8 channel;
static s16 vtx_freq;
static u32 sessionid;
static u8 state;
static u8 packet_count;
static u8 bind_count;
static u8 listen_slot;
static u32 id_data;
static s16 freq_offset;

static void hubsan_start(int bind);
static int hubsan_init();
static u8 checksum(const u8* p);
static void build_bind_packet(u8 bind_state);
static void build_control_packet();
static void build_vtx_packet();
static void send(u8 chip_channel);
static u16 hubsan_cb();
static u16 bind_cb();
static u16 data_cb();
static void listen_cb();
static int read_reply();

static int format()
{
    return Model.proto_opts[PROTOOPTS_FORMAT];
}

static int telemetry_on()
{
    return Model.proto_opts[HUBSAN_OPT_TELEMETRY] == TELEM_ON;
}

static void default_vtx_freq()
{
    if (!Model.proto_opts[PROTOOPTS_VTX_FREQ])
        Model.proto_opts[PROTOOPTS_VTX_FREQ] = VTX_FREQ_DEFAULT;
}

const void* HUBSAN_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        hubsan_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        hubsan_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(A7105_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(format() == FORMAT_H107);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(HUBSAN_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        default_vtx_freq();
        return hubsan4_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(telemetry_on() ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(TELEM_VAVI);
    default:
        return PROTO_RESULT(0);
    }
}

// H107 models always bind; the others bind on request and otherwise talk at
// once with the chip ID the session ID gives.
static void hubsan_start(int bind)
{
    CLOCK_StopTimer();
    if (!A7105_SetUp(hubsan_init, "Hubsan4"))
        return;
    default_vtx_freq();
    vtx_freq = Model.proto_opts[PROTOOPTS_VTX_FREQ];
    u32 lfsr = RAND_SEED_INIT;
    if (Model.fixed_id)
        for (int i = 0; i < 4; i++)
            rand32_r(&lfsr, (Model.fixed_id >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, 0);
    sessionid = lfsr;
    channel = allowed_ch[sessionid % HUBSAN_NUM_ALLOWED];
    id_data = CHIP_ID_BIND;
    packet_count = 0;
    bind_count = 0;
    listen_slot = 0;
    if (!bind && format() != FORMAT_H107) {
        A7105_WriteID(sessionid);
        A7105_WriteReg(A7105_1F_CODE_I, 0x0F);
        state = DATA_1;
    } else {
        PROTOCOL_SetBindState(BIND_UNLIMITED);
        state = BIND_1;
    }
    CLOCK_StartTimer(FIRST_DELAY_US, hubsan_cb);
}

static int hubsan_init()
{
    A7105_WriteID(CHIP_ID_BIND);
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        A7105_WriteReg(init_vals[i][0], init_vals[i][1]);
    A7105_Strobe(A7105_STANDBY);
    if (!A7105_Calibrate())
        return 0;
    A7105_SetTxRxMode(TX_EN);
    A7105_SetPower(Model.tx_power);
    freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
    A7105_AdjustLOBaseFreq(freq_offset);
    A7105_Strobe(A7105_STANDBY);
    return 1;
}

// The two's complement of the sum of bytes 0-14.
static u8 checksum(const u8* p)
{
    u8 sum = 0;
    for (int i = 0; i < HUBSAN_PACKET_LEN - 1; i++)
        sum = (u8)(sum + p[i]);
    return (u8)(256 - sum);
}

static void build_bind_packet(u8 bind_state)
{
    for (int i = 0; i < HUBSAN_PACKET_LEN; i++)
        packet[i] = 0;
    packet[0] = bind_type[bind_state / 2];
    packet[1] = channel;
    packet[2] = (sessionid >> 24) & 0xFF;
    packet[3] = (sessionid >> 16) & 0xFF;
    packet[4] = (sessionid >> 8) & 0xFF;
    packet[5] = sessionid & 0xFF;
    if (format() == FORMAT_H107 && id_data == CHIP_ID_BIND) {
        for (int i = 0; i < 9; i++)
            packet[6 + i] = h107_bind_tail[i];
    } else if (format() == FORMAT_H501 || id_data == CHIP_ID_ALT) {
        if (bind_state != BIND_1) {
            packet[7] = 0x62;
            packet[8] = 0x16;
        }
        if (bind_state == BIND_7)
            packet[2] = ++packet_count;
    }
    packet[15] = checksum(packet);
}

// A stick at -100 % .. +100 % as 0 .. 255 (0x80 at centre).
static u8 stick(int ch)
{
    s32 v = ((s64)Channels[ch] * 128 / CHAN_MAX_VALUE) + 128;
    return (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
}

static int on(int ch)
{
    return Channels[ch] > 0;
}

// Byte 0 0x20; throttle, rudder, elevator and aileron in bytes 2, 4, 6 and 8
// (the model counts rudder and elevator the other way round); switch flags
// from channels 5-11 in bytes 9 and 10; the transmitter's ID in bytes 11-14
// for the models that check it.
static void build_control_packet()
{
    for (int i = 0; i < HUBSAN_PACKET_LEN; i++)
        packet[i] = 0;
    packet[0] = 0x20;
    packet[2] = stick(2);
    packet[4] = (u8)(255 - stick(3));
    packet[6] = (u8)(255 - stick(1));
    packet[8] = stick(0);
    if (format() == FORMAT_H107) {
        // Channel 5 LEDs, 6 flips, 7 video recording, 8 headless.
        packet[9] = (u8)(0x02 | (on(4) ? 0x04 : 0) | (on(5) ? 0x08 : 0) | (on(6) ? 0x10 : 0) |
                         (on(7) ? 0x20 : 0));
        packet[10] = 0x64;
    } else {
        // Channel 5 altitude hold, 6 headless, 7 return home, 8 GPS hold,
        // 9 LEDs, 10 flips, 11 video recording.
        packet[9] = (u8)((on(4) ? 0x01 : 0) | (on(5) ? 0x02 : 0) | (on(6) ? 0x04 : 0) | (on(7) ? 0x08 : 0));
        packet[10] = (u8)(0x60 | (on(8) ? 0x01 : 0) | (on(9) ? 0x02 : 0) | (on(10) ? 0x04 : 0));
    }
    if (format() != FORMAT_H107 || id_data == CHIP_ID_ALT) {
        packet[11] = (txid >> 24) & 0xFF;
        packet[12] = (txid >> 16) & 0xFF;
        packet[13] = (txid >> 8) & 0xFF;
        packet[14] = txid & 0xFF;
    } else {
        packet[11] = 0x19;
    }
    packet[15] = checksum(packet);
}

// The video transmitter's frequency in MHz, high byte first.
static void build_vtx_packet()
{
    for (int i = 0; i < HUBSAN_PACKET_LEN; i++)
        packet[i] = 0;
    packet[0] = 0x40;
    packet[1] = (u8)((vtx_freq >> 8) & 0xFF);
    packet[2] = (u8)(vtx_freq & 0xFF);
    packet[3] = 0x82;
    packet[15] = checksum(packet);
}

static void send(u8 chip_channel)
{
    A7105_SetTxRxMode(TX_EN);
    A7105_WriteData(packet, HUBSAN_PACKET_LEN, chip_channel);
}

static u16 hubsan_cb()
{
    if (Model.proto_opts[PROTOOPTS_FREQTUNE] != freq_offset) {
        freq_offset = Model.proto_opts[PROTOOPTS_FREQTUNE];
        A7105_AdjustLOBaseFreq(freq_offset);
    }
    return (state & ~STATE_LISTEN) >= DATA_1 ? data_cb() : bind_cb();
}

// A reply slot: 0 when nothing came in, else the packet is in `reply`.
static int read_reply()
{
    if (A7105_ReadReg(A7105_00_MODE) & MODE_BUSY)
        return 0;
    A7105_ReadData(reply, HUBSAN_PACKET_LEN);
    return 1;
}

static u16 bind_cb()
{
    if (state & STATE_LISTEN) {
        A7105_SetTxRxMode(RX_EN);
        A7105_Strobe(A7105_RX);
        state = (u8)((state & ~STATE_LISTEN) + 1);
        return BIND_LISTEN_US;
    }
    switch (state) {
    case BIND_1:
        if (format() != FORMAT_H501 && ++bind_count == BIND_PASSES_PER_ID) {
            bind_count = 0;
            id_data = id_data == CHIP_ID_BIND ? CHIP_ID_ALT : CHIP_ID_BIND;
            A7105_WriteID(id_data);
        }
        [[fallthrough]];
    case BIND_3:
    case BIND_5:
    case BIND_7:
        build_bind_packet(state);
        send(channel);
        state |= STATE_LISTEN;
        return BIND_SEND_US;
    case BIND_2:
    case BIND_4:
    case BIND_6:
        if (!read_reply()) {
            state = BIND_1;
            return BIND_LISTEN_US;
        }
        if (state == BIND_4)
            A7105_WriteID(((u32)reply[2] << 24) | ((u32)reply[3] << 16) | ((u32)reply[4] << 8) | reply[5]);
        state++;
        return BIND_REPLY_US;
    case BIND_8:
        // The model with the second chip ID answers in byte 2, the others in
        // byte 1.
        if (read_reply() && reply[id_data == CHIP_ID_ALT ? 2 : 1] == REPLY_DONE) {
            A7105_WriteReg(A7105_1F_CODE_I, 0x0F);
            PROTOCOL_SetBindState(0);
            state = DATA_1;
            return BIND_DONE_US;
        }
        state = BIND_7;
        return BIND_RETRY_US;
    default:
        state = BIND_1;
        return BIND_LISTEN_US;
    }
}

// One packet, then with telemetry seven listening slots: a 10 ms frame.
static u16 data_cb()
{
    if (state & STATE_LISTEN) {
        listen_cb();
        if (++listen_slot == LISTEN_SLOTS) {
            listen_slot = 0;
            state &= ~STATE_LISTEN;
        }
        return DATA_LISTEN_US;
    }
    if (state == DATA_1)
        A7105_SetPower(Model.tx_power);
    u8 chip_channel = channel;
    if (state == DATA_5 && format() == FORMAT_H107 && id_data == CHIP_ID_BIND) {
        build_vtx_packet();
        chip_channel = (u8)(channel + VTX_CHANNEL_OFFSET);
    } else {
        build_control_packet();
    }
    send(chip_channel);
    state = state == DATA_5 ? DATA_1 : state + 1;
    if (!telemetry_on())
        return FRAME_US;
    state |= STATE_LISTEN;
    return DATA_SEND_US;
}

// The first slot waits for the packet to leave and starts receiving; the
// others take what came in and listen on.
static void listen_cb()
{
    if (listen_slot == 0) {
        for (int i = 0; i < TX_END_POLLS; i++)
            if (!(A7105_ReadReg(A7105_00_MODE) & MODE_BUSY))
                break;
        A7105_SetTxRxMode(RX_EN);
        A7105_Strobe(A7105_RX);
        return;
    }
    if (!read_reply())
        return;
    u8 sum = 0;
    for (int i = 0; i < HUBSAN_PACKET_LEN; i++)
        sum = (u8)(sum + reply[i]);
    if ((reply[0] == TELEM_H107 || reply[0] == TELEM_H501) && sum == 0) {
        Telemetry.value[TELEM_VAVI_VOLT1] = reply[TELEM_VOLTAGE_BYTE];
        TELEMETRY_SetUpdated(TELEM_VAVI_VOLT1);
    }
    A7105_Strobe(A7105_RX);
}
