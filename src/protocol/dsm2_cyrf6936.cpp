// DSM2 and DSMX on the CYRF6936: 16-byte packets of seven channel words per
// half-frame, each sent on two consecutive hop channels, an explicit bind that
// programs the receiver's fail-safe positions, and an optional receive window
// that decodes the receiver's sensor packets into the telemetry store.
// Owns the packet buffer and the whole link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "telemetry.h"
#include "transmitter.h"

#define DSM_MAX_CHANNELS 12
#define DSM_MIN_CHANNELS 6
#define DSM_DEFAULT_CHANNELS 7
// Above this many channels a frame has two halves.
#define DSM_ONE_HALF_CHANNELS 7
// Ten channels is the most the high-speed map carries.
#define DSM_HIGHSPEED_CHANNELS 10
#define DSM_SLOTS 7
#define DSMX_HOPS 23
#define DSM2_HOPS 2
#define DSM2_CANDIDATES 10
#define PN_ROWS 5
#define PN_COLS 9
#define UNUSED_SLOT 0xFF

// Option slots of dsm_opts.
enum {
    PROTOOPTS_ORANGERX = 1,
    PROTOOPTS_HIGHSPEED = 2,
    PROTOOPTS_FLOGFILTER = 3,
};
// Index of the second value of each option ("On", "Yes").
static const s16 OPTION_ON = 1;

static const char* const dsm_opts[] = {
    _tr_noop("Telemetry"), _tr_noop("Off"), _tr_noop("On"), nullptr,
    "OrangeRx", _tr_noop("No"), _tr_noop("Yes"), nullptr,
    _tr_noop("HighSpeed"), _tr_noop("Off"), _tr_noop("On"), nullptr,
    _tr_noop("F.Log filter"), _tr_noop("Off"), _tr_noop("On"), nullptr,
    nullptr,
};

enum Dsm2State {
    DSM2_BIND = 0,
    DSM2_CHANSEL = 2,
    DSM2_CH1_WRITE_A = 3,
    DSM2_CH1_CHECK_A,
    DSM2_CH2_WRITE_A,
    DSM2_CH2_CHECK_A,
    DSM2_CH2_READ_A,
    DSM2_CH1_WRITE_B,
    DSM2_CH1_CHECK_B,
    DSM2_CH2_WRITE_B,
    DSM2_CH2_CHECK_B,
    DSM2_CH2_READ_B,
};

// Delays to the next callback, in microseconds.
static const u16 FIRST_DELAY_US = 10000;
static const u16 BIND_SEND_US = 8500;
static const u16 BIND_CHECK_US = 1500;
static const u16 CHANSEL_US = 10000;
static const u16 WRITE_US = 1550;
static const u16 CH1_CHECK_US = 2460;
static const u16 ONE_HALF_REST_US = 16440;    // the rest of a 22 ms frame of one half
static const u16 TWO_HALVES_REST_US = 5440;   // the rest of an 11 ms half
static const u16 TELEM_LISTEN_US = 4840;
static const u16 TELEM_KEEP_LISTENING_US = 11000;
static const u16 TELEM_AFTER_LISTEN_US = 600;
static const u32 BIND_DIALOG_MS = 2000;

static const u8 BIND_CHANNEL = 13;
static const u16 BIND_SUM_START = 0x170;
static const u32 PREAMBLE = 0x333304;
static const int CH1_POLLS = 20;
static const int CH2_POLLS = 21;
static const u8 TX_IRQ_DONE = 0x02;
static const u8 TX_IRQ_ERROR = 0x20;
static const u8 TX_CTRL_BUSY = 0x80;
static const u8 TX_CFG_DATA_MODE = 0x28;   // 64-chip codes, SDR, with the power in bits 0-2
static const u8 TX_POWER_MASK = 0x07;
static const u8 RX_GO = 0x80;
static const u8 RX_IRQ_STATUS_CLEAR = 0x80;
static const u8 XACT_FORCE_END = 0x20;
static const u16 WORD_NO_CHANNEL = 0xFFFF;
static const u16 FIRST_OF_HALF_B = 0x8000;
static const u16 NO_DATA = 0xFFFF;

// DSMX hop rule: a linear congruential walk from the complemented ID, kept to
// channels 3-75 of the ID's parity with at most 8, 7 and 8 per band.
static const u32 HOP_MUL = 0x0019660D;
static const u32 HOP_ADD = 0x3C6EF35F;
static const u8 HOP_FIRST = 3;
static const u8 HOP_SPAN = 73;
static const u8 BAND_LAST[3] = {27, 51, 75};
static const u8 BAND_MAX[3] = {8, 7, 8};

// Flight-log filter limits.
static const u16 FLOG_MAX_HOLDS = 15;
static const s32 FLOG_MAX_STEP = 510;
// RPM words below this are no engine running.
static const u16 RPM_MIN_WORD = 200;
static const u32 RPM_MICROS_PER_MINUTE = 60000000;
static const u16 TEMP_NO_SENSOR = 0x7FFF;
// GPS: speed in tenths of a knot to millimetres per second, longitudes of
// 100 degrees and more carry a flag instead of a hundreds digit.
static const u32 KNOT_TENTHS_MUL = 1389;
static const u32 KNOT_TENTHS_DIV = 27;
static const u32 LONGITUDE_HUNDRED = 100 * GPS_MAS_PER_DEGREE;
static const u32 MAS_PER_DECIMAL = 6;   // milli-arcseconds per ten-thousandth of a minute
static const u32 ESC_RPM_UNIT = 10;
static const u32 ESC_HALF_UNIT = 5;

// GPS flags in byte 15 of the position packet.
static const u8 GPS_NORTH = 0x01;
static const u8 GPS_EAST = 0x02;
static const u8 GPS_LONG_HUNDRED = 0x04;
static const u8 GPS_ALT_NEGATIVE = 0x80;

// Telemetry packet types.
enum {
    TELEM_PKT_AMPS = 0x03,
    TELEM_PKT_PBOX = 0x0A,
    TELEM_PKT_AIRSPEED = 0x11,
    TELEM_PKT_ALTITUDE = 0x12,
    TELEM_PKT_GFORCE = 0x14,
    TELEM_PKT_JETCAT = 0x15,
    TELEM_PKT_GPS_POS = 0x16,
    TELEM_PKT_GPS_STAT = 0x17,
    TELEM_PKT_RXPCAP = 0x18,
    TELEM_PKT_ESC = 0x20,
    TELEM_PKT_FPCAP = 0x34,
    TELEM_PKT_VARIO = 0x40,
    TELEM_PKT_RPM = 0x7E,
    TELEM_PKT_FLOG = 0x7F,
    TELEM_PKT_RPM_ALT = 0xFE,
    TELEM_PKT_FLOG_ALT = 0xFF,
};

// Types whose values are their words in order, and the packet length each
// type needs (the type byte, a spare byte, then the words).
struct DirectType {
    u8 type;
    u8 count;
    u8 first_id;
};
static const struct DirectType direct_types[] = {
    {TELEM_PKT_AMPS, 1, TELEM_DSM_AMPS1},
    {TELEM_PKT_AIRSPEED, 1, TELEM_DSM_AIRSPEED},
    {TELEM_PKT_ALTITUDE, 2, TELEM_DSM_ALTITUDE},
    {TELEM_PKT_GFORCE, 7, TELEM_DSM_GFORCE_X},
    {TELEM_PKT_RXPCAP, 3, TELEM_DSM_RXPCAP_AMPS},
    {TELEM_PKT_FPCAP, 3, TELEM_DSM_FPCAP_AMPS},
    {TELEM_PKT_VARIO, 7, TELEM_DSM_VARIO_ALTITUDE},
    {TELEM_PKT_FLOG, 7, TELEM_DSM_FLOG_FADESA},
    {TELEM_PKT_FLOG_ALT, 7, TELEM_DSM_FLOG_FADESA},
};
static_assert(TELEM_DSM_ALTITUDE_MAX == TELEM_DSM_ALTITUDE + 1 && TELEM_DSM_GFORCE_ZMIN == TELEM_DSM_GFORCE_X + 6 &&
              TELEM_DSM_RXPCAP_VOLT == TELEM_DSM_RXPCAP_AMPS + 2 && TELEM_DSM_FPCAP_TEMP == TELEM_DSM_FPCAP_AMPS + 2 &&
              TELEM_DSM_VARIO_CLIMBRATE6 == TELEM_DSM_VARIO_ALTITUDE + 6 &&
              TELEM_DSM_FLOG_VOLT1 == TELEM_DSM_FLOG_FADESA + 6, "direct types fill consecutive ids");

// Packet length the computed types need: up to the last byte they read.
struct TypeLength {
    u8 type;
    u8 length;
};
static const struct TypeLength computed_lengths[] = {
    {TELEM_PKT_PBOX, 16}, {TELEM_PKT_JETCAT, 16}, {TELEM_PKT_GPS_POS, 16}, {TELEM_PKT_GPS_STAT, 10},
    {TELEM_PKT_ESC, 16},  {TELEM_PKT_RPM, 8},     {TELEM_PKT_RPM_ALT, 8},
};

// PN codes: rows by hop channel, columns by the manufacturer ID.
static const u8 pncodes[PN_ROWS][PN_COLS][CYRF_SOP_CODE_LEN] = {
    {
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
        {0x88, 0x17, 0x13, 0x3B, 0x2D, 0xBF, 0x06, 0xD6},
        {0xF1, 0x94, 0x30, 0x21, 0xA1, 0x1C, 0x88, 0xA9},
        {0xD0, 0xD2, 0x8E, 0xBC, 0x82, 0x2F, 0xE3, 0xB4},
        {0x8C, 0xFA, 0x47, 0x9B, 0x83, 0xA5, 0x66, 0xD0},
        {0x07, 0xBD, 0x9F, 0x26, 0xC8, 0x31, 0x0F, 0xB8},
        {0xEF, 0x03, 0x95, 0x89, 0xB4, 0x71, 0x61, 0x9D},
        {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1},
        {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86},
    },
    {
        {0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
        {0x3F, 0x2C, 0x4E, 0xAA, 0x71, 0x48, 0x7A, 0xC9},
        {0x17, 0xFF, 0x9E, 0x21, 0x36, 0x90, 0xC7, 0x82},
        {0xBC, 0x5D, 0x9A, 0x5B, 0xEE, 0x7F, 0x42, 0xEB},
        {0x24, 0xF5, 0xDD, 0xF8, 0x7A, 0x77, 0x74, 0xE7},
        {0x3D, 0x70, 0x7C, 0x94, 0xDC, 0x84, 0xAD, 0x95},
        {0x1E, 0x6A, 0xF0, 0x37, 0x52, 0x7B, 0x11, 0xD4},
        {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF},
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
    },
    {
        {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
        {0x8E, 0x4A, 0xD0, 0xA9, 0xA7, 0xFF, 0x20, 0xCA},
        {0x4C, 0x97, 0x9D, 0xBF, 0xB8, 0x3D, 0xB5, 0xBE},
        {0x0C, 0x5D, 0x24, 0x30, 0x9F, 0xCA, 0x6D, 0xBD},
        {0x50, 0x14, 0x33, 0xDE, 0xF1, 0x78, 0x95, 0xAD},
        {0x0C, 0x3C, 0xFA, 0xF9, 0xF0, 0xF2, 0x10, 0xC9},
        {0xF4, 0xDA, 0x06, 0xDB, 0xBF, 0x4E, 0x6F, 0xB3},
        {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0},
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
    },
    {
        {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
        {0x80, 0x69, 0x26, 0x80, 0x08, 0xF8, 0x49, 0xE7},
        {0x7D, 0x2D, 0x49, 0x54, 0xD0, 0x80, 0x40, 0xC1},
        {0xB6, 0xF2, 0xE6, 0x1B, 0x80, 0x5A, 0x36, 0xB4},
        {0x42, 0xAE, 0x9C, 0x1C, 0xDA, 0x67, 0x05, 0xF6},
        {0x9B, 0x75, 0xF7, 0xE0, 0x14, 0x8D, 0xB5, 0x80},
        {0xBF, 0x54, 0x98, 0xB9, 0xB7, 0x30, 0x5A, 0x88},
        {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88},
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
    },
    {
        {0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
        {0xDC, 0x68, 0x08, 0x99, 0x97, 0xAE, 0xAF, 0x8C},
        {0xC3, 0x0E, 0x01, 0x16, 0x0E, 0x32, 0x06, 0xBA},
        {0xE0, 0x83, 0x01, 0xFA, 0xAB, 0x3E, 0x8F, 0xAC},
        {0x5C, 0xD5, 0x9C, 0xB8, 0x46, 0x9C, 0x7D, 0x84},
        {0xF1, 0xC6, 0xFE, 0x5C, 0x9D, 0xA5, 0x4F, 0xB7},
        {0x58, 0xB5, 0xB3, 0xDD, 0x0E, 0x28, 0xF1, 0xB0},
        {0x5F, 0x30, 0x3B, 0x56, 0x96, 0x45, 0xF4, 0xA1},
        {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
    },
};
// OrangeRx receivers expect this second half in place of row 3's last column.
static const u8 orangerx_code[CYRF_SOP_CODE_LEN] = {0x22, 0xC9, 0xB0, 0x76, 0x40, 0x9D, 0xFB, 0x54};
static const u8 ORANGERX_ROW = 3;
static const u8 ORANGERX_COL = 7;

static const u8 init_vals[][2] = {
    {CYRF_03_TX_CFG, 0x3F},      {CYRF_06_RX_CFG, 0x4A},        {CYRF_12_DATA64_THOLD, 0x0A},
    {CYRF_1B_TX_OFFSET_LSB, 0x55}, {CYRF_1C_TX_OFFSET_MSB, 0x05}, {CYRF_32_AUTO_CAL_TIME, 0x3C},
    {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_01_TX_LENGTH, 0x10},    {CYRF_28_CLK_EN, 0x02},
};
static const u8 bind_vals[][2] = {
    {CYRF_03_TX_CFG, 0x3F},     {CYRF_10_FRAMING_CFG, 0x4A}, {CYRF_1E_RX_OVERRIDE, 0x14},
    {CYRF_1F_TX_OVERRIDE, 0x04}, {CYRF_14_EOP_CTRL, 0x02},
};
static const u8 transfer_vals[][2] = {
    {CYRF_03_TX_CFG, 0x2F},
    {CYRF_10_FRAMING_CFG, 0xEA},
    {CYRF_1E_RX_OVERRIDE, 0x00},
    {CYRF_1F_TX_OVERRIDE, 0x00},
};

// Output channel per slot, first half then second half.
static const u8 ch_map7[2][DSM_SLOTS] = {
    {1, 5, 2, 3, 0, 4, 6},
    {UNUSED_SLOT, UNUSED_SLOT, UNUSED_SLOT, UNUSED_SLOT, UNUSED_SLOT, UNUSED_SLOT, UNUSED_SLOT},
};
static const u8 ch_map14[2][DSM_SLOTS] = {
    {1, 5, 2, 3, 4, 6, 8},
    {1, 5, 2, 3, 0, 7, 9},
};
static const u8 ch_map12[2][DSM_SLOTS] = {
    {1, 5, 2, 4, 6, 10, UNUSED_SLOT},
    {0, 7, 3, 8, 9, 11, UNUSED_SLOT},
};

// The manufacturer ID every link parameter is derived from.
static const u8 cyrfmfg_id[CYRF_MFG_ID_LEN] = {0xA7, 0x88, 0xF7, 0xFF, 0xB4, 0xEC};

static u8 packet[CYRF_PACKET_LEN];
static u16 state;
static u8 channels[DSMX_HOPS];
static u8 chidx;
static u16 crc;
static u8 crcidx;
static u8 sop_col;
static u8 data_col;
static u8 model;
static u8 num_channels;
static u8 binding;
static u8 dsmx;
// High digits of the GPS altitude, from the last GPS status packet.
static u8 altitude;

static void dsm2_init(int bind);
static int option_on(int slot);
static void write_table(const u8 (*vals)[2], unsigned count);
static void chip_setup();
static void dsmx_channels(const u8* id, u8* out);
static void dsm2_channels();
static void set_sop_data_crc();
static void build_bind_packet();
static void build_data_packet(int half);
static u16 channel_word(int half, int slot);
static u8 poll_tx(int polls);
static u16 dsm2_cb();
static u16 read_telemetry(int half);
static void parse_telemetry(u8 len);
static u16 word(int i, int little_endian);
static int flog_accepted(const u16* words);
static void store(int id, s32 value, int fresh);
static u32 bcd(u32 x);
static u32 coordinate(const u8* p);

const void* DSM2_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        dsm2_init(0);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(CYRF_Reset() ? 1 : -1);
    case PROTOCMD_BIND:
        dsm2_init(1);
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(0);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(DSM_MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(DSM_DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return dsm_opts;
    case PROTOCMD_SETOPTIONS:
        // Options take effect at the next start.
        return PROTO_RESULT(0);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(option_on(PROTOOPTS_TELEMETRY) ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(TELEM_DSM);
    default:
        return PROTO_RESULT(0);
    }
}

static void dsm2_init(int bind)
{
    CLOCK_StopTimer();
    CYRF_Reset();
    chip_setup();
    dsmx = Model.protocol == PROTOCOL_DSMX;
    const u8* id = cyrfmfg_id;
    if (dsmx)
        dsmx_channels(id, channels);
    else
        dsm2_channels();
    crc = (u16)~((id[0] << 8) + id[1]);
    crcidx = 0;
    sop_col = (id[0] + id[1] + id[2] + 2) & 7;
    data_col = 7 - sop_col;
    model = 0;
    u8 n = Model.num_channels;
    num_channels = n < DSM_MIN_CHANNELS ? DSM_MIN_CHANNELS : n > DSM_MAX_CHANNELS ? DSM_MAX_CHANNELS : n;
    if (bind) {
        state = DSM2_BIND;
        PROTOCOL_SetBindState(BIND_DIALOG_MS);
        write_table(bind_vals, NUM_ELEMS(bind_vals));
        CYRF_ConfigRFChannel(BIND_CHANNEL);
        CYRF_ConfigDataCode(pncodes[0][PN_COLS - 1], CYRF_SOP_CODE_LEN);
        CYRF_ConfigDataCode(pncodes[0][PN_COLS - 1], CYRF_SOP_CODE_LEN);
        build_bind_packet();
        binding = 1;
    } else {
        state = DSM2_CHANSEL;
        binding = 0;
    }
    CYRF_SetTxRxMode(TX_EN);
    CLOCK_StartTimer(FIRST_DELAY_US, dsm2_cb);
}

// Any stored value but the second counts as the first, so a value out of
// range can never switch a feature on.
static int option_on(int slot)
{
    return Model.proto_opts[slot] == OPTION_ON;
}

static void write_table(const u8 (*vals)[2], unsigned count)
{
    for (unsigned i = 0; i < count; i++)
        CYRF_WriteRegister(vals[i][0], vals[i][1]);
}

static void chip_setup()
{
    write_table(init_vals, NUM_ELEMS(init_vals));
    CYRF_WritePreamble(PREAMBLE);
}

static void dsmx_channels(const u8* id, u8* out)
{
    u32 id32 = ~(((u32)id[0] << 24) | ((u32)id[1] << 16) | ((u32)id[2] << 8) | id[3]);
    u32 x = id32;
    u8 in_band[3] = {0, 0, 0};
    int count = 0;
    // The walk visits every 32-bit value, so every channel of the ID's
    // parity comes up and the list always fills.
    while (count < DSMX_HOPS) {
        x = x * HOP_MUL + HOP_ADD;
        u8 n = (u8)((x >> 8) % HOP_SPAN + HOP_FIRST);
        if (!((n ^ id32) & 1))
            continue;
        int seen = 0;
        for (int i = 0; i < count && !seen; i++)
            seen = out[i] == n;
        if (seen)
            continue;
        int band = n <= BAND_LAST[0] ? 0 : n <= BAND_LAST[1] ? 1 : 2;
        if (in_band[band] >= BAND_MAX[band])
            continue;
        in_band[band]++;
        out[count++] = n;
    }
}

// Two of the ten quietest channels, drawn at random.
static void dsm2_channels()
{
    u8 candidates[DSM2_CANDIDATES];
    CYRF_FindBestChannels(candidates, DSM2_CANDIDATES, 5, 3, 75);
    channels[0] = candidates[rand32() % DSM2_CANDIDATES];
    // The scan gives distinct channels; the bound only guards a scan that
    // could not, so the draw never spins.
    for (int tries = 0; tries < 8 * DSM2_CANDIDATES; tries++) {
        channels[1] = candidates[rand32() % DSM2_CANDIDATES];
        if (channels[1] != channels[0])
            break;
    }
}

// Channel, codes and CRC seed of the next packet.
static void set_sop_data_crc()
{
    u8 ch = channels[chidx];
    u8 row = (u8)(dsmx ? (ch - 2) % PN_ROWS : ch % PN_ROWS);
    CYRF_ConfigRFChannel(ch);
    CYRF_ConfigCRCSeed(crcidx ? (u16)~crc : crc);
    CYRF_ConfigSOPCode(pncodes[row][sop_col]);
    CYRF_ConfigDataCode(pncodes[row][data_col], CYRF_SOP_CODE_LEN);
    if (row == ORANGERX_ROW && data_col == ORANGERX_COL && option_on(PROTOOPTS_ORANGERX))
        CYRF_ConfigDataCode(orangerx_code, CYRF_SOP_CODE_LEN);
    else
        CYRF_ConfigDataCode(pncodes[row][data_col + 1], CYRF_SOP_CODE_LEN);
    chidx = (u8)((chidx + 1) % (dsmx ? DSMX_HOPS : DSM2_HOPS));
    crcidx = !crcidx;
}

static void build_bind_packet()
{
    const u8* id = cyrfmfg_id;
    packet[0] = crc >> 8;
    packet[1] = crc & 0xFF;
    packet[2] = (u8)~id[2];
    packet[3] = (u8)(~id[3] + model);
    for (int i = 0; i < 4; i++)
        packet[4 + i] = packet[i];
    u16 sum = BIND_SUM_START;
    for (int i = 0; i < 8; i++)
        sum += packet[i];
    packet[8] = sum >> 8;
    packet[9] = sum & 0xFF;
    packet[10] = 0x01;
    packet[11] = num_channels;
    if (dsmx)
        packet[12] = num_channels <= DSM_ONE_HALF_CHANNELS && !option_on(PROTOOPTS_TELEMETRY) ? 0xA2 : 0xB2;
    else
        packet[12] = num_channels <= DSM_ONE_HALF_CHANNELS ? 0x01 : 0x02;
    packet[13] = 0x00;
    for (int i = 8; i < 14; i++)
        sum += packet[i];
    packet[14] = sum >> 8;
    packet[15] = sum & 0xFF;
}

static void build_data_packet(int half)
{
    // Moving the sticks ends the bind: the receiver keeps the fail-safe
    // positions sent while they were untouched.
    if (binding && PROTOCOL_SticksMoved(0)) {
        PROTOCOL_SetBindState(0);
        binding = 0;
    }
    const u8* id = cyrfmfg_id;
    packet[0] = dsmx ? id[2] : (u8)~id[2];
    packet[1] = (u8)((dsmx ? id[3] : (u8)~id[3]) + model);
    for (int slot = 0; slot < DSM_SLOTS; slot++) {
        u16 w = channel_word(half, slot);
        packet[2 + 2 * slot] = w >> 8;
        packet[3 + 2 * slot] = w & 0xFF;
    }
}

static u16 channel_word(int half, int slot)
{
    const u8(*map)[DSM_SLOTS] = num_channels <= DSM_ONE_HALF_CHANNELS ? ch_map7
                                : num_channels <= DSM_HIGHSPEED_CHANNELS && option_on(PROTOOPTS_HIGHSPEED) ? ch_map14
                                                                                                         : ch_map12;
    u8 ch = map[half][slot];
    if (ch == UNUSED_SLOT || (num_channels > DSM_ONE_HALF_CHANNELS && ch >= num_channels))
        return WORD_NO_CHANNEL;
    int bits = dsmx ? 11 : 10;
    s32 full = 1 << bits;
    s32 half_span = full * 100 / 150 / 2;   // +-100 % of the travel
    s32 v;
    if (binding && (Model.limits[ch].flags & CH_FAILSAFE_EN))
        v = Model.limits[ch].failsafe * half_span / 100 + full / 2;
    else
        v = (s32)((s64)Channels[ch] * half_span / CHAN_MAX_VALUE) + full / 2;
    v = v < 0 ? 0 : v >= full ? full - 1 : v;
    u16 w = (u16)(v | (ch << bits));
    if (half && slot == 0)
        w |= FIRST_OF_HALF_B;
    return w;
}

// The transmit status after up to `polls` reads, stopping once it is done.
static u8 poll_tx(int polls)
{
    u8 status = 0;
    for (int i = 0; i < polls; i++) {
        status = CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        if (status & TX_IRQ_DONE)
            break;
    }
    return status;
}

static u16 dsm2_cb()
{
    if (state < DSM2_CHANSEL) {
        state++;
        if (state & 1) {
            CYRF_WriteDataPacket(packet);
            return BIND_SEND_US;
        }
        CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        return BIND_CHECK_US;
    }
    switch (state) {
    case DSM2_CHANSEL:
        write_table(transfer_vals, NUM_ELEMS(transfer_vals));
        CYRF_SetTxRxMode(TX_EN);
        chidx = 0;
        crcidx = 0;
        set_sop_data_crc();
        state = DSM2_CH1_WRITE_A;
        return CHANSEL_US;
    case DSM2_CH1_WRITE_A:
    case DSM2_CH1_WRITE_B:
        build_data_packet(state == DSM2_CH1_WRITE_B);
        CYRF_WriteDataPacket(packet);
        state++;
        return WRITE_US;
    case DSM2_CH2_WRITE_A:
    case DSM2_CH2_WRITE_B:
        CYRF_WriteDataPacket(packet);
        state++;
        return WRITE_US;
    case DSM2_CH1_CHECK_A:
    case DSM2_CH1_CHECK_B: {
        u8 status = poll_tx(CH1_POLLS);
        if (option_on(PROTOOPTS_TELEMETRY) &&
            ((status & (TX_IRQ_ERROR | TX_IRQ_DONE)) == TX_IRQ_ERROR ||
             (CYRF_ReadRegister(CYRF_02_TX_CTRL) & TX_CTRL_BUSY))) {
            // The transmitter is stuck: start the chip over for data.
            CYRF_Reset();
            chip_setup();
            write_table(transfer_vals, NUM_ELEMS(transfer_vals));
            CYRF_SetTxRxMode(TX_EN);
        }
        set_sop_data_crc();
        state++;
        return CH1_CHECK_US;
    }
    case DSM2_CH2_CHECK_A:
    case DSM2_CH2_CHECK_B:
        poll_tx(CH2_POLLS);
        if (state == DSM2_CH2_CHECK_A)
            CYRF_WriteRegister(CYRF_03_TX_CFG, (u8)((Model.tx_power & TX_POWER_MASK) | TX_CFG_DATA_MODE));
        if (option_on(PROTOOPTS_TELEMETRY)) {
            CYRF_SetTxRxMode(RX_EN);
            CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_GO);
            state++;
            return TELEM_LISTEN_US;
        }
        set_sop_data_crc();
        if (state == DSM2_CH2_CHECK_A) {
            if (num_channels <= DSM_ONE_HALF_CHANNELS) {
                state = DSM2_CH1_WRITE_A;
                return ONE_HALF_REST_US;
            }
            state = DSM2_CH1_WRITE_B;
            return TWO_HALVES_REST_US;
        }
        state = DSM2_CH1_WRITE_A;
        return TWO_HALVES_REST_US;
    case DSM2_CH2_READ_A:
        return read_telemetry(0);
    case DSM2_CH2_READ_B:
        return read_telemetry(1);
    default:
        // Unreachable: every state is handled above. Start the frame over.
        state = DSM2_CH1_WRITE_A;
        return WRITE_US;
    }
}

// End of a receive window: take a packet that arrived, then keep listening
// through the idle half of a one-half frame or go back to transmitting.
static u16 read_telemetry(int half)
{
    u8 irq = CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    if ((irq & 0x03) == 0x02)
        irq |= CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    if ((irq & 0x07) == 0x02) {
        CYRF_WriteRegister(CYRF_07_RX_IRQ_STATUS, RX_IRQ_STATUS_CLEAR);
        u8 len = CYRF_ReadRegister(CYRF_09_RX_COUNT);
        // The count comes from the air: never read past the packet buffer.
        CYRF_ReadDataPacketLen(packet, len > CYRF_PACKET_LEN ? CYRF_PACKET_LEN : len);
        parse_telemetry(len);
    }
    if (!half && num_channels <= DSM_ONE_HALF_CHANNELS) {
        state = DSM2_CH2_READ_B;
        u8 xact = CYRF_ReadRegister(CYRF_0F_XACT_CFG);
        CYRF_WriteRegister(CYRF_0F_XACT_CFG, xact | XACT_FORCE_END);
        for (int i = 0; i < CH2_POLLS; i++)
            if (!(CYRF_ReadRegister(CYRF_0F_XACT_CFG) & XACT_FORCE_END))
                break;
        CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_GO);
        return TELEM_KEEP_LISTENING_US;
    }
    state = half ? DSM2_CH1_WRITE_A : DSM2_CH1_WRITE_B;
    CYRF_SetTxRxMode(TX_EN);
    set_sop_data_crc();
    return TELEM_AFTER_LISTEN_US;
}

// Decodes one received packet of `len` bytes; a packet of an unknown type, or
// shorter than its type needs, changes nothing.
static void parse_telemetry(u8 len)
{
    if (len == 0 || len > CYRF_PACKET_LEN)
        return;
    u8 type = packet[0];
    const struct DirectType* direct = nullptr;
    u8 needed = 0;
    for (unsigned i = 0; i < NUM_ELEMS(direct_types); i++)
        if (direct_types[i].type == type) {
            direct = &direct_types[i];
            needed = (u8)(2 + 2 * direct->count);
        }
    for (unsigned i = 0; i < NUM_ELEMS(computed_lengths); i++)
        if (computed_lengths[i].type == type)
            needed = computed_lengths[i].length;
    if (!needed || len < needed)
        return;

    int little_endian = (type >= TELEM_PKT_JETCAT && type <= TELEM_PKT_RXPCAP) || type == TELEM_PKT_FPCAP;
    u16 words[DSM_SLOTS + 1];
    for (int i = 1; i <= DSM_SLOTS; i++)
        words[i] = word(i, little_endian);

    if (direct) {
        if ((type == TELEM_PKT_FLOG || type == TELEM_PKT_FLOG_ALT) && option_on(PROTOOPTS_FLOGFILTER) &&
            !flog_accepted(words))
            return;
        for (int i = 0; i < direct->count; i++)
            store(direct->first_id + i, words[1 + i], words[1 + i] != NO_DATA);
        return;
    }
    switch (type) {
    case TELEM_PKT_PBOX:
        for (int i = 0; i < 4; i++)
            store(TELEM_DSM_PBOX_VOLT1 + i, words[1 + i], 1);
        store(TELEM_DSM_PBOX_ALARMV1, packet[15] & 0x01, 1);
        store(TELEM_DSM_PBOX_ALARMV2, packet[15] & 0x02, 1);
        store(TELEM_DSM_PBOX_ALARMC1, packet[15] & 0x04, 1);
        store(TELEM_DSM_PBOX_ALARMC2, packet[15] & 0x08, 1);
        break;
    case TELEM_PKT_JETCAT:
        store(TELEM_DSM_JETCAT_STATUS, packet[2], 1);
        store(TELEM_DSM_JETCAT_THROTTLE, (s32)bcd(packet[3]), 1);
        store(TELEM_DSM_JETCAT_PACKVOLT, (s32)bcd(words[2]), 1);
        store(TELEM_DSM_JETCAT_PUMPVOLT, (s32)bcd(words[3]), 1);
        store(TELEM_DSM_JETCAT_RPM, (s32)bcd(words[4] & 0x0FFF), 1);
        store(TELEM_DSM_JETCAT_TEMPEGT, (s32)bcd(words[6]), 1);
        store(TELEM_DSM_JETCAT_OFFCOND, packet[15], 1);
        break;
    case TELEM_PKT_GPS_POS: {
        u8 flags = packet[15];
        u32 alt = bcd(((u32)altitude << 24) | ((u32)words[1] << 8));
        Telemetry.gps.altitude = (s32)((flags & GPS_ALT_NEGATIVE) ? 0u - alt : alt);
        u32 lat = coordinate(&packet[4]);
        Telemetry.gps.latitude = (s32)((flags & GPS_NORTH) ? lat : 0u - lat);
        u32 lon = coordinate(&packet[8]) + ((flags & GPS_LONG_HUNDRED) ? LONGITUDE_HUNDRED : 0);
        Telemetry.gps.longitude = (s32)((flags & GPS_EAST) ? lon : 0u - lon);
        Telemetry.gps.heading = (u16)bcd(words[6]);
        TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        TELEMETRY_SetUpdated(TELEM_GPS_HEADING);
        break;
    }
    case TELEM_PKT_GPS_STAT: {
        Telemetry.gps.velocity = bcd(words[1]) * KNOT_TENTHS_MUL / KNOT_TENTHS_DIV;
        u32 hour = bcd(packet[7]) & 0x1F, minute = bcd(packet[6]) & 0x3F, second = bcd(packet[5]) & 0x3F;
        Telemetry.gps.time = (hour << 12) | (minute << 6) | second;
        Telemetry.gps.satcount = (u8)bcd(packet[8]);
        altitude = packet[9];
        TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        TELEMETRY_SetUpdated(TELEM_GPS_TIME);
        TELEMETRY_SetUpdated(TELEM_GPS_SATCOUNT);
        break;
    }
    case TELEM_PKT_ESC:
        store(TELEM_DSM_ESC_RPM, words[1] * ESC_RPM_UNIT, 1);
        store(TELEM_DSM_ESC_VOLT1, words[2], 1);
        store(TELEM_DSM_ESC_TEMP1, words[3], 1);
        store(TELEM_DSM_ESC_AMPS1, words[4], 1);
        store(TELEM_DSM_ESC_TEMP2, words[5], 1);
        store(TELEM_DSM_ESC_AMPS2, packet[12], 1);
        store(TELEM_DSM_ESC_VOLT2, packet[13] * ESC_HALF_UNIT, 1);
        store(TELEM_DSM_ESC_THROTTLE, packet[14] * ESC_HALF_UNIT, 1);
        store(TELEM_DSM_ESC_OUTPUT, packet[15] * ESC_HALF_UNIT, 1);
        break;
    case TELEM_PKT_RPM:
    case TELEM_PKT_RPM_ALT: {
        u16 rpm = words[1];
        store(TELEM_DSM_FLOG_RPM1, rpm == NO_DATA || rpm < RPM_MIN_WORD ? 0 : (s32)(RPM_MICROS_PER_MINUTE / rpm), 1);
        store(TELEM_DSM_FLOG_VOLT2, words[2], 1);
        // Fahrenheit to Celsius; the word is signed, for frost.
        s16 temp = (s16)words[3];
        store(TELEM_DSM_FLOG_TEMP1, words[3] == TEMP_NO_SENSOR ? 0 : (temp * 5 - 160) / 9, 1);
        break;
    }
    default:
        break;
    }
}

// Word i of the packet: bytes 2i and 2i + 1.
static u16 word(int i, int little_endian)
{
    u8 first = packet[2 * i], second = packet[2 * i + 1];
    return little_endian ? (u16)(first | (second << 8)) : (u16)((first << 8) | second);
}

// Flight-log packets that would make a counter jump or hold count implausibly
// are radio noise that passed the CRC.
static int flog_accepted(const u16* words)
{
    u16 holds = words[1 + TELEM_DSM_FLOG_HOLDS - TELEM_DSM_FLOG_FADESA];
    if (holds > FLOG_MAX_HOLDS)
        return 0;
    if (holds > Telemetry.value[TELEM_DSM_FLOG_HOLDS])
        return 1;
    for (int id = TELEM_DSM_FLOG_FADESA; id <= TELEM_DSM_FLOG_FRAMELOSS; id++) {
        u16 w = words[1 + id - TELEM_DSM_FLOG_FADESA];
        if (id != TELEM_DSM_FLOG_FRAMELOSS && w == NO_DATA)
            continue;
        if ((s32)w - Telemetry.value[id] > FLOG_MAX_STEP)
            return 0;
    }
    return 1;
}

static void store(int id, s32 value, int fresh)
{
    Telemetry.value[id] = value;
    if (fresh)
        TELEMETRY_SetUpdated(id);
}

// Packed decimal, one digit per nibble, lowest nibble first.
static u32 bcd(u32 x)
{
    u32 value = 0;
    for (u32 scale = 1; x; x >>= 4, scale *= 10)
        value += (x & 0x0F) * scale;
    return value;
}

// Degrees in p[3], minutes and ten-thousandths of minutes in p[2] .. p[0], to
// milli-arcseconds.
static u32 coordinate(const u8* p)
{
    return bcd(p[3]) * GPS_MAS_PER_DEGREE + bcd(((u32)p[2] << 16) | ((u32)p[1] << 8) | p[0]) * MAS_PER_DECIMAL;
}
