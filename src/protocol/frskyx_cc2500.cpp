// FrSky X protocol on the CC2500: 16 channels sent eight at a time in
// alternating frames over 47 hop channels, bind, fail-safe values programmed
// in-band, FCC and EU frame formats, and the telemetry return link (RSSI, link
// quality, analog inputs and a sequenced stream of S.Port sensor frames) into
// the telemetry store. Owns the packet buffer and the whole link state; runs in
// the protocol timer.
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/frsky_common.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "telemetry.h"
#include "transmitter.h"

#define FRSKYX_NUM_CHANNELS 16
#define FRSKYX_DEFAULT_CHANNELS 8
#define NUM_HOPS 47
// Index of an extra calibration slot behind the 47 hops: it holds the result for channel 0, where
// bind packets go out.
#define BIND_CAL_ENTRY 47
#define NUM_BIND_PACKETS 50
#define PACKET_MAX 33
#define PACKET_FCC 30
#define PACKET_EU 33
// One length byte of 14, the 14 bytes it counts, then the two status bytes (RSSI and link quality)
// the chip appends: 1 + 14 + 2 = 17.
#define TELEM_FRAME_LEN 17
#define TELEM_CHUNK_MAX 6
#define TELEM_CHUNK_AT 7
#define NUM_TELEM_TEST 19

static const u16 FIRST_DELAY = 100;
static const u16 BIND_DELAY = 90;
static const u16 BIND_DONE_DELAY = 1;
// The four data delays add up to 52 + 2 + 31 + 5 = 90, equal to BIND_DELAY, so data packets keep
// the same period as bind packets. Lengthening one step means shortening another.
static const u16 DATA1_DELAY = 52;
static const u16 DATA2_DELAY = 2;
static const u16 DATA3_DELAY = 31;
static const u16 DATA4_DELAY = 5;
static const u32 CALIBRATE_US = 900;
static const u32 SPORT_BAUD = 57600;
static const u16 FAILSAFE_PERIOD = 64;
static const u8 FS_CYCLE = 0x10;
static const u8 BIND_ADDR = 0x03;
static const u8 AGCCTRL2_VALUE = 0x43;
// RXBYTES: the count of bytes in the receive FIFO (bit 7 flags an overflow).
static const u8 RXBYTES_MASK = 0x7F;
// Stream sequence value that asks for (or reports) a reset of the stream.
static const u8 SEQ_RESET = 8;
// Channel words: +-100 % is 1024 +- 751; channels 9-16 carry bit 11.
static const s32 PXX_CENTER = 1024;
static const s32 PXX_SPAN = 751;
static const s32 PXX_UPPER = 2048;
// Live words are clamped to 1..2046 because 0 and 2047 are taken: as fail-safe words they mean no
// pulse and hold.
static const s32 PXX_MIN = 1;
static const s32 PXX_MAX = 2046;
static const s32 PXX_HOLD = 2047;
static const s32 RSSI_SCALE = 21;
static const s32 AD2GAIN_DEFAULT = 100;
static const int LRSSI_OFFSET = 70;
// The minimum cell starts at its largest value, so any cell lowers it.
static const s32 MIN_CELL_START = 500;

// States 0 to 49 double as the bind packet number. The callback moves on with state++, so the
// values must stay consecutive and in this order.
enum {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = NUM_BIND_PACKETS,
    FRSKY_DATA1,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
};

// Indexes into Model.proto_opts; the order must match the entries of frskyx_opts. The enums below
// likewise follow the order of each option's choices.
enum {
    PROTO_OPTS_FAILSAFE = 0,
    PROTO_OPTS_AD2GAIN,
    PROTO_OPTS_FREQFINE,
    PROTO_OPTS_FORMAT,
    PROTO_OPTS_RSSICHAN,
    PROTO_OPTS_SPORTOUT,
};
enum { FAILSAFE_HOLD = 0, FAILSAFE_NOPULSE, FAILSAFE_RX };
enum { FORMAT_FCC = 0, FORMAT_EU };
enum { RSSICHAN_NONE = 0, RSSICHAN_LAST };
enum { SPORTOUT_DISABLED = 0, SPORTOUT_ENABLED };

static const char* const frskyx_opts[] = {
    _tr_noop("Failsafe"), _tr_noop("Hold"), _tr_noop("NoPulse"), "RX", nullptr,
    "AD2GAIN", "0", "2000", "655361", nullptr,   // steps 1 and 10
    _tr_noop("Freq-Fine"), "-127", "127", nullptr,
    _tr_noop("Format"), "FCC", "EU", nullptr,
    "RSSIChan", _tr_noop("None"), _tr_noop("LastChan"), nullptr,
    _tr_noop("S.PORT Out"), _tr_noop("Disabled"), _tr_noop("Enabled"), nullptr,
    nullptr,
};

// Entries 0-46 are the hop channels; all 50 go out while binding.
static const u8 hop_data[NUM_BIND_PACKETS] = {
    0x02, 0xD4, 0xBB, 0xA2, 0x89, 0x70, 0x57, 0x3E, 0x25, 0x0C, 0xDE, 0xC5, 0xAC, 0x93, 0x7A, 0x61, 0x48,
    0x2F, 0x16, 0xE8, 0xCF, 0xB6, 0x9D, 0x84, 0x6B, 0x52, 0x39, 0x20, 0x07, 0xD9, 0xC0, 0xA7, 0x8E, 0x75,
    0x5C, 0x43, 0x2A, 0x11, 0xE3, 0xCA, 0xB1, 0x98, 0x7F, 0x66, 0x4D, 0x34, 0x1B, 0x00, 0x1D, 0x03,
};

// Register, FCC value, EU value.
static const u8 init_data[][3] = {
    {CC2500_02_IOCFG0, 0x06, 0x06},   {CC2500_00_IOCFG2, 0x06, 0x06},   {CC2500_17_MCSM1, 0x0C, 0x0E},
    {CC2500_18_MCSM0, 0x18, 0x18},    {CC2500_06_PKTLEN, 0x1E, 0x23},   {CC2500_07_PKTCTRL1, 0x04, 0x04},
    {CC2500_08_PKTCTRL0, 0x01, 0x01}, {CC2500_3E_PATABLE, 0xFF, 0xFF},  {CC2500_0B_FSCTRL1, 0x0A, 0x08},
    {CC2500_0C_FSCTRL0, 0x00, 0x00},  {CC2500_0D_FREQ2, 0x5C, 0x5C},    {CC2500_0E_FREQ1, 0x76, 0x80},
    {CC2500_0F_FREQ0, 0x27, 0x00},    {CC2500_10_MDMCFG4, 0x7B, 0x7B},  {CC2500_11_MDMCFG3, 0x61, 0xF8},
    {CC2500_12_MDMCFG2, 0x13, 0x03},  {CC2500_13_MDMCFG1, 0x23, 0x23},  {CC2500_14_MDMCFG0, 0x7A, 0x7A},
    {CC2500_15_DEVIATN, 0x51, 0x53},
};

// Recorded receiver frames, fed to the frame check in place of the chip's FIFO:
// a stream reset, then S.Port frames for vertical speed, A2 and current (a hub
// value) split over the stream chunks. Bytes 13-14 are the CRC over bytes 3-12;
// bytes 1-2 are replaced by the link's own ID.
static const u8 telem_test[NUM_TELEM_TEST][TELEM_FRAME_LEN] = {
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x88, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0xD3, 0x3A, 0xAF, 0xC4, 0x28},
    {0x0E, 0x20, 0xE6, 0x02, 0xA7, 0x10, 0x06, 0x7E, 0x1A, 0x10, 0x10, 0x01, 0x2D, 0xE1, 0x10, 0xEA, 0x48},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x21, 0x06, 0xFF, 0xFF, 0xFF, 0x7E, 0x1A, 0x10, 0x2A, 0xF5, 0xE4, 0xB3},
    {0x0E, 0x20, 0xE6, 0x02, 0xBF, 0x32, 0x06, 0x03, 0xF1, 0xD3, 0x00, 0x00, 0x00, 0x8E, 0xAD, 0xCA, 0xD3},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x03, 0x06, 0x7E, 0x1A, 0x10, 0x10, 0x01, 0xD3, 0xA5, 0x3A, 0xE5, 0x2A},
    {0x0E, 0x20, 0xE6, 0x02, 0xCB, 0x10, 0x06, 0x00, 0x00, 0x00, 0x7E, 0x1A, 0x10, 0x6A, 0x1A, 0xB3, 0xB5},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x21, 0x06, 0x10, 0x01, 0xD3, 0x00, 0x00, 0x00, 0x0E, 0x1A, 0x58, 0x0E},
    {0x0E, 0x20, 0xE6, 0x02, 0xD0, 0x32, 0x06, 0x7E, 0x1A, 0x10, 0x03, 0x01, 0xD3, 0xD5, 0x74, 0x7A, 0xD1},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x03, 0x06, 0x00, 0x00, 0x00, 0x7E, 0x1A, 0x10, 0xB1, 0x20, 0xE1, 0xFF},
    {0x0E, 0x20, 0xE6, 0x02, 0xD5, 0x10, 0x06, 0x10, 0x01, 0xD3, 0x00, 0x00, 0x00, 0x4B, 0xC3, 0xC0, 0x26},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x21, 0x06, 0x7E, 0x1A, 0x10, 0x28, 0x00, 0x05, 0x22, 0xB5, 0x90, 0x3C},
    {0x0E, 0x20, 0xE6, 0x02, 0xD7, 0x32, 0x06, 0x00, 0x00, 0x00, 0x7E, 0x1A, 0x10, 0xC6, 0x72, 0x05, 0x3C},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x03, 0x06, 0x10, 0x01, 0xD2, 0x00, 0x00, 0x00, 0x6E, 0x81, 0x08, 0xCF},
    {0x0E, 0x20, 0xE6, 0x02, 0xDA, 0x10, 0x06, 0x7E, 0x1A, 0x10, 0x10, 0x01, 0xD3, 0x82, 0x93, 0x58, 0x0E},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x21, 0x06, 0x00, 0x00, 0x00, 0x7E, 0x1A, 0x10, 0x91, 0xBB, 0x7A, 0xD1},
    {0x0E, 0x20, 0xE6, 0x02, 0xDB, 0x32, 0x06, 0x10, 0x01, 0xD3, 0x00, 0x00, 0x00, 0x01, 0x78, 0xE1, 0xFF},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x03, 0x06, 0x7E, 0x1A, 0x10, 0x10, 0x01, 0xD3, 0xA5, 0x3A, 0xC0, 0x26},
    {0x0E, 0x20, 0xE6, 0x02, 0xDA, 0x10, 0x06, 0x00, 0x00, 0x00, 0x7E, 0x1A, 0x10, 0x96, 0x89, 0x90, 0x3C},
    {0x0E, 0x20, 0xE6, 0x02, 0x2D, 0x21, 0x06, 0x10, 0x01, 0xD3, 0x00, 0x00, 0x00, 0x0E, 0x1A, 0x05, 0x3C},
};

// CRC-16 table of the reflected CCITT polynomial, applied most significant
// byte first.
struct CrcTable {
    u16 v[256];
};
// Runs each index through eight right shifts, folding in the polynomial whenever a 1 drops out.
// For index 1 the steps are 0x8408, 0x4204, 0x2102, 0x1081, 0x8C48, 0x4624, 0x2312, 0x1189, and
// the last is the entry checked below.
static constexpr CrcTable make_crc_table()
{
    CrcTable t = {};
    for (int i = 0; i < 256; i++) {
        u16 c = (u16)i;
        for (int b = 0; b < 8; b++)
            c = (c & 1) ? (u16)((c >> 1) ^ 0x8408) : (u16)(c >> 1);
        t.v[i] = c;
    }
    return t;
}
static constexpr CrcTable CRCTable = make_crc_table();
static_assert(CRCTable.v[1] == 0x1189 && CRCTable.v[3] == 0x329B, "reflected CCITT table");

static u8 packet[PACKET_MAX];
static u8 packet_size;
// Step of the callback's state machine; while binding it also selects the piece of the hop table
// to send.
static u8 state;
static u16 fixed_id;
// Index into hop_data of the current hop, not a channel number; at most 46, so it fits the low six
// bits of packet byte 4.
static u8 channr;
static u8 chanskip;
static u8 ctr;
static u8 counter_rst;
static s8 fine;
// FSCAL3, FSCAL2 and FSCAL1 for each hop, measured once at init and written back by set_start.
static u8 calData[BIND_CAL_ENTRY + 1][3];
// The low two bits are the next receiver sequence number wanted. Bit 2 asks for a repeat, and the
// value 8 acknowledges a stream reset; masking with 3 gives the number in all these cases.
static u8 seq_rx_expected;
// Stays at SEQ_RESET until the receiver reports a reset, then runs 0 to 3.
static u8 seq_tx_send;
static u16 failsafe_count;
// First channel of the next packet, 0 or 8.
static u8 chan_offset;
// 0 outside a fail-safe cycle; inside one, 0x10 plus twice the low three bits of failsafe_chan.
static u8 FS_flag;
static u8 failsafe_chan;
// Sequence number of the chunk held in telem_save_data, or -1 when none is held.
static s8 telem_save_seq;
static u8 telem_save_count;
static u8 telem_save_data[TELEM_CHUNK_MAX];
static u8 telem_idx;
// Lives across radio frames, since an S.Port frame may be cut anywhere by the six-byte chunks.
static struct SportStream sport;
static struct FrskyHub hub;

static void frskyx_init(int bind);
static void set_address(int bind);
static void set_start(int i);
static u16 crc(const u8* data, int len);
static void add_crc();
static void build_bind_packet();
static void build_data_packet();
static u16 scaleForPXX(int chan, int failsafe);
static void failsafe_step();
static u16 frskyx_cb();
static void frsky_check_telemetry(const u8* pkt, int len);
static void feed_stream(const u8* data, int count);
static void sport_echo(const u8* frame);

const void* FRSKYX_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        frskyx_init(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        frskyx_init(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        if (Model.proto_opts[PROTO_OPTS_SPORTOUT] == SPORTOUT_ENABLED)
            UART_SetDataRate(0);
        // The timer stops before the chip is reset, so the callback does not go on driving a chip
        // that has lost its settings.
        CLOCK_StopTimer();
        return PROTO_RESULT(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(FRSKYX_NUM_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(FRSKYX_DEFAULT_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        // A zero gain would scale A2 to nothing, so zero counts as unset and becomes 100, which
        // leaves the value unscaled.
        if (!Model.proto_opts[PROTO_OPTS_AD2GAIN])
            Model.proto_opts[PROTO_OPTS_AD2GAIN] = AD2GAIN_DEFAULT;
        return frskyx_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_ON);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(TELEM_FRSKY);
    default:
        return PROTO_RESULT(0);
    }
}

// Stops the timer, rebuilds the whole link state, then sets up and calibrates the chip; the timer
// starts last, so the callback finds everything ready. The frame format is latched here, so a
// changed format takes effect at the next init.
static void frskyx_init(int bind)
{
    CLOCK_StopTimer();
    fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
    packet_size = Model.proto_opts[PROTO_OPTS_FORMAT] == FORMAT_EU ? PACKET_EU : PACKET_FCC;
    u32 tx_id = FRSKY_GetTxId();
    fixed_id = (u16)tx_id;
    failsafe_count = 0;
    chan_offset = 0;
    FS_flag = 0;
    failsafe_chan = 0;
    channr = 0;
    chanskip = 0;
    ctr = 0;
    seq_rx_expected = 0;
    // The first data packets therefore carry 0x08 in byte 21, which asks the receiver to reset the
    // stream.
    seq_tx_send = SEQ_RESET;
    telem_save_seq = -1;
    telem_idx = 0;
    sport.state = STATE_DATA_IDLE;
    sport.count = 0;
    FRSKY_ResetHub(&hub);
    Telemetry.value[TELEM_FRSKY_MIN_CELL] = MIN_CELL_START;

    if (Model.proto_opts[PROTO_OPTS_SPORTOUT] == SPORTOUT_ENABLED) {
        UART_SetDataRate(SPORT_BAUD);
        if (!Transmitter.audio_uart5)
            Transmitter.audio_player = AUDIO_DISABLED;
    }

    // Seeding with the transmitter ID gives the same hop step at every start. The loop repeats on
    // zero, which would stay on one channel. As 47 is prime, any step from 1 to 46 visits all 47
    // hops before repeating.
    u32 lfsr = tx_id;
    while (!chanskip)
        chanskip = (u8)((rand32_r(&lfsr, 0) & 0xFEFEFEFE) % NUM_HOPS);
    // Splits the hop step into remainder and quotient by 4, which every data packet carries in
    // bytes 4 and 5. A step of 23 gives ctr 3 and counter_rst 5, since 5 * 4 + 3 = 23.
    while ((chanskip - ctr) % 4)
        ctr = (ctr + 1) % 4;
    counter_rst = (u8)((chanskip - ctr) / 4);

    CC2500_Reset();
    int column = packet_size == PACKET_EU ? 2 : 1;
    for (unsigned i = 0; i < NUM_ELEMS(init_data); i++)
        CC2500_WriteReg(init_data[i][0], init_data[i][column]);
    FRSKY_WriteCommonRegs(AGCCTRL2_VALUE);
    // Must follow the table, which writes zero to this register; calibration then runs with the
    // user's frequency offset in place.
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    CC2500_Strobe(CC2500_SIDLE);
    // Calibrates the synthesizer on each hop and on channel 0 and keeps the results, so that
    // hopping needs no calibration time. The waits alone take 48 * 900 us, about 43 ms.
    for (int c = 0; c <= BIND_CAL_ENTRY; c++) {
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, c == BIND_CAL_ENTRY ? 0 : hop_data[c]);
        CC2500_Strobe(CC2500_SCAL);
        _usleep(CALIBRATE_US);
        calData[c][0] = CC2500_ReadReg(CC2500_23_FSCAL3);
        calData[c][1] = CC2500_ReadReg(CC2500_24_FSCAL2);
        calData[c][2] = CC2500_ReadReg(CC2500_25_FSCAL1);
    }
    CC2500_SetTxRxMode(TX_EN);

    if (bind) {
        PROTOCOL_SetBindState(BIND_UNLIMITED);
        state = FRSKY_BIND;
    } else {
        state = FRSKY_DATA1;
    }
    set_address(bind);
    CLOCK_StartTimer(FIRST_DELAY, frskyx_cb);
}

static void set_address(int bind)
{
    CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
    // Turns off the chip's automatic calibration when it leaves idle; the stored values written by
    // set_start would otherwise be replaced and the hop delayed.
    CC2500_WriteReg(CC2500_18_MCSM0, 0x08);
    CC2500_WriteReg(CC2500_09_ADDR, bind ? BIND_ADDR : (u8)(fixed_id & 0xFF));
    // Makes the chip drop packets whose address byte differs from ADDR and append the two status
    // bytes that the telemetry check reads.
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x05);
}

// Tunes to entry `i` of calData. The chip is idled first because its frequency settings should
// change only in that state, and it is left idle for the caller.
static void set_start(int i)
{
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_23_FSCAL3, calData[i][0]);
    CC2500_WriteReg(CC2500_24_FSCAL2, calData[i][1]);
    CC2500_WriteReg(CC2500_25_FSCAL1, calData[i][2]);
    CC2500_WriteReg(CC2500_0A_CHANNR, i == BIND_CAL_ENTRY ? 0 : hop_data[i]);
}

// The table is of the reflected kind but the register shifts left, so the usual routines for this
// polynomial give other results on longer data. The start value is 0. The same function guards
// sent packets and received frames.
static u16 crc(const u8* data, int len)
{
    u16 c = 0;
    for (int i = 0; i < len; i++)
        c = (u16)((c << 8) ^ CRCTable.v[((c >> 8) ^ data[i]) & 0xFF]);
    return c;
}

// CRC over bytes 3 .. size - 3 into the last two bytes.
static void add_crc()
{
    // With 30 bytes the CRC covers 25, bytes 3 to 27, and lands in 28 and 29; with 33 it covers 28
    // and lands in 31 and 32. The zero padding is included, so the packet must be complete before
    // this call.
    u16 c = crc(&packet[3], packet_size - 5);
    packet[packet_size - 2] = c >> 8;
    packet[packet_size - 1] = c & 0xFF;
}

static void build_bind_packet()
{
    memset(packet, 0, sizeof(packet));
    packet[0] = packet_size - 1;
    packet[1] = 0x03;
    packet[2] = 0x01;
    packet[3] = fixed_id & 0xFF;
    packet[4] = fixed_id >> 8;
    // The 50 table entries go out as ten pieces of five, and 50 bind packets send each piece five
    // times. State 13 gives index 15, entries 15 to 19. Packet count and table length share one
    // constant, so neither can change alone.
    int idx = (state % 10) * 5;
    packet[5] = (u8)idx;
    for (int i = 0; i < 5; i++)
        packet[6 + i] = hop_data[idx + i];
    packet[11] = 0x02;
    packet[12] = 0x10;
    add_crc();
}

static void build_data_packet()
{
    // Has to run first: it looks at the half about to be sent and sets the flag and channel used
    // below.
    failsafe_step();
    memset(packet, 0, sizeof(packet));
    packet[0] = packet_size - 1;
    packet[1] = fixed_id & 0xFF;
    packet[2] = fixed_id >> 8;
    packet[3] = 0x02;
    // The hop step's remainder sits in the top two bits and the hop index in the low six: ctr 3
    // and hop 5 give 0xC5.
    packet[4] = (u8)((ctr << 6) + channr);
    packet[5] = counter_rst;
    packet[6] = 0x10;
    packet[7] = FS_flag;
    packet[8] = 0;
    // The fail-safe word replaces a live word in whichever half is being sent. The second packet
    // of a cycle carries channels 8-15 (counting from 0), so the value of channel 1 goes into slot
    // 9; its missing bit 11 still marks it as a lower channel.
    int fs_slot = FS_flag ? ((failsafe_chan & 7) | chan_offset) : -1;
    for (int i = 0; i < 8; i += 2) {
        int ch = chan_offset + i;
        u16 a = ch == fs_slot ? scaleForPXX(failsafe_chan, 1) : scaleForPXX(ch, 0);
        u16 b = ch + 1 == fs_slot ? scaleForPXX(failsafe_chan, 1) : scaleForPXX(ch + 1, 0);
        // Two 12-bit words share three bytes, low bits first: 0x400 and 0xC00 become 00 04 C0.
        // Four pairs fill bytes 9 to 20.
        u8* p = &packet[9 + i / 2 * 3];
        p[0] = a & 0xFF;
        p[1] = (u8)(((a >> 8) & 0x0F) | (b << 4));
        p[2] = (u8)(b >> 4);
    }
    // The high nibble answers the receiver's stream, the low nibble numbers this side's; both
    // values are at most 8 and fit.
    packet[21] = (u8)((seq_rx_expected << 4) | seq_tx_send);
    add_crc();
    // Flipped after the packet is built, so two packets in a row cover all 16 channels.
    chan_offset ^= 8;
}

// The 12-bit word of channel `chan` (0-15), live or as its fail-safe value.
static u16 scaleForPXX(int chan, int failsafe)
{
    int upper = chan >= 8 ? PXX_UPPER : 0;
    s32 value;
    if (chan >= Model.num_channels) {
        // Upper channels the model lacks repeat the live word of the channel eight below with bit
        // 11 set. With 8 channels, 9-16 mirror 1-8. The recursion goes one level deep, as chan - 8
        // is below 8.
        if (upper && !failsafe)
            return (u16)(scaleForPXX(chan - 8, 0) | PXX_UPPER);
        return (u16)(PXX_CENTER + upper);
    }
    if (failsafe) {
        // A channel's own fail-safe value wins; without one the model's option decides between the
        // hold word 2047 and the no-pulse word 0.
        if (Model.limits[chan].flags & CH_FAILSAFE_EN) {
            value = Model.limits[chan].failsafe * 100;
        } else {
            return (u16)((Model.proto_opts[PROTO_OPTS_FAILSAFE] == FAILSAFE_HOLD ? PXX_HOLD : 0) + upper);
        }
    } else if (Model.proto_opts[PROTO_OPTS_RSSICHAN] == RSSICHAN_LAST && chan == Model.num_channels - 1) {
        // The last channel sends the received RSSI in place of its mixer output: 45 gives 945, and
        // from 98 upwards the product (2058) is clamped to 2046.
        s32 v = Telemetry.value[TELEM_FRSKY_RSSI] * RSSI_SCALE;
        v = v < PXX_MIN ? PXX_MIN : v > PXX_MAX ? PXX_MAX : v;
        return (u16)(v + upper);
    } else {
        value = Channels[chan];
    }
    // The product is taken in 64 bits so that it cannot overflow. Full deflection gives 1024 + 751
    // = 1775; one and a half times that gives 2150, clamped to 2046. Bit 11 is added after the
    // clamp, which would otherwise cut it off.
    s32 v = (s32)((s64)value * PXX_SPAN / CHAN_MAX_VALUE) + PXX_CENTER;
    v = v < PXX_MIN ? PXX_MIN : v > PXX_MAX ? PXX_MAX : v;
    return (u16)(v + upper);
}

// A fail-safe cycle sends every channel's fail-safe value, one per packet,
// starting with a channels 1-8 packet after more than 64 packets without one.
static void failsafe_step()
{
    // The counter passes 64 at the 66th packet after init, but that one carries channels 9-16, so
    // the first cycle starts at the 67th. With the RX option none starts.
    if (!FS_flag && failsafe_count > FAILSAFE_PERIOD && chan_offset == 0 &&
        Model.proto_opts[PROTO_OPTS_FAILSAFE] != FAILSAFE_RX) {
        FS_flag = FS_CYCLE;
        failsafe_chan = 0;
    } else if (FS_flag && failsafe_chan < Model.num_channels - 1) {
        // The low nibble steps by 2 and wraps after eight channels: 0x10, 0x12 up to 0x1E, then
        // 0x10 again for the ninth.
        FS_flag = ((FS_flag + 2) & 0x0F) | FS_CYCLE;
        failsafe_chan++;
    } else if (FS_flag) {
        // Reached in the packet after the last channel's, which is again all live values.
        FS_flag = 0;
        failsafe_count = 0;
    }
    failsafe_count++;
}

// Each call does one step and returns the delay until the next. Fifty bind packets lead through
// FRSKY_BIND_DONE into the data cycle; there DATA1 sends, DATA2 and DATA3 turn the radio round to
// listen, and DATA4 reads the answer and starts over.
static u16 frskyx_cb()
{
    switch (state) {
    default:   // FRSKY_BIND .. FRSKY_BIND_DONE - 1
        set_start(BIND_CAL_ENTRY);
        CC2500_SetPower(Model.tx_power);
        CC2500_Strobe(CC2500_SFRX);
        build_bind_packet();
        CC2500_Strobe(CC2500_SIDLE);
        // Byte 0 counts the bytes after itself, hence the + 1 to send the whole packet.
        CC2500_WriteData(packet, packet[0] + 1);
        state++;
        return BIND_DELAY;
    case FRSKY_BIND_DONE:
        PROTOCOL_SetBindState(0);
        // Changes the address filter from the bind address to this transmitter's ID, without which
        // the receiver's telemetry would be filtered out.
        set_address(0);
        channr = 0;
        state++;
        return BIND_DONE_DELAY;
    case FRSKY_DATA1:
        // Picks up a changed frequency offset while the link runs, with no new init.
        if (fine != (s8)Model.proto_opts[PROTO_OPTS_FREQFINE]) {
            fine = (s8)Model.proto_opts[PROTO_OPTS_FREQFINE];
            CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
        }
        CC2500_SetTxRxMode(TX_EN);
        set_start(channr);
        CC2500_SetPower(Model.tx_power);
        // Flushing is allowed in idle, where set_start left the chip. Bytes left over here would
        // be counted with the next answer and spoil its length check.
        CC2500_Strobe(CC2500_SFRX);
        build_data_packet();
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteData(packet, packet[0] + 1);
        // Moves the index on for the next packet: hop 40 with step 23 gives 63 % 47 = 16. The chip
        // itself is not retuned until the next DATA1, so the answer is awaited on the channel just
        // used.
        channr = (channr + chanskip) % NUM_HOPS;
        state++;
        return DATA1_DELAY;
    case FRSKY_DATA2:
        CC2500_SetTxRxMode(RX_EN);
        // Going idle would cut off a packet still on the air, so DATA1_DELAY has to outlast the
        // transmission.
        CC2500_Strobe(CC2500_SIDLE);
        state++;
        return DATA2_DELAY;
    case FRSKY_DATA3:
        CC2500_Strobe(CC2500_SRX);
        state++;
        return DATA3_DELAY;
    case FRSKY_DATA4: {
        // A frame the chip received is checked as it came; without one, and
        // without a chip that answers on the bus, the next recorded frame
        // stands in.
        u8 frame[TELEM_FRAME_LEN];
        u8 len = CC2500_ReadReg(CC2500_3B_RXBYTES) & RXBYTES_MASK;
        if (len) {
            // The read is capped at the buffer size, but the true count is passed on, so that a
            // frame of any other length is rejected before its bytes are looked at.
            CC2500_ReadData(frame, len < TELEM_FRAME_LEN ? len : TELEM_FRAME_LEN);
            frsky_check_telemetry(frame, len);
        } else if (!PROTOSPI_ChipAnswers(CC2500)) {
            memcpy(frame, telem_test[telem_idx], TELEM_FRAME_LEN);
            telem_idx = (telem_idx + 1) % NUM_TELEM_TEST;
            // The ID lies outside the CRC, so replacing it leaves the recorded checksum valid.
            frame[1] = fixed_id & 0xFF;
            frame[2] = fixed_id >> 8;
            frsky_check_telemetry(frame, TELEM_FRAME_LEN);
        }
        // Advances once per cycle whether or not a frame came in. After a reset handled just
        // above, the next packet already carries 1.
        if (seq_tx_send != SEQ_RESET)
            seq_tx_send = (seq_tx_send + 1) & 3;
        state = FRSKY_DATA1;
        return DATA4_DELAY;
    }
    }
}

static void frsky_check_telemetry(const u8* pkt, int len)
{
    // The length test comes first and guards all the reads that follow.
    if (len != TELEM_FRAME_LEN || pkt[0] != 0x0E || pkt[1] != (fixed_id & 0xFF) || pkt[2] != (fixed_id >> 8))
        return;
    if (crc(&pkt[3], 10) != (u16)((pkt[13] << 8) | pkt[14]))
        return;
    // Bit 7 tells which value byte 4 carries: 0xA7 is an RSSI of 39, while 0x2D is an analog
    // voltage stored as 450.
    if (pkt[4] & 0x80) {
        Telemetry.value[TELEM_FRSKY_RSSI] = pkt[4] & 0x7F;
        TELEMETRY_SetUpdated(TELEM_FRSKY_RSSI);
    } else {
        Telemetry.value[TELEM_FRSKY_VOLT1] = pkt[4] * 10;
        TELEMETRY_SetUpdated(TELEM_FRSKY_VOLT1);
    }
    // Bit 7 of this status byte is the chip's own CRC flag, so it is masked off.
    Telemetry.value[TELEM_FRSKY_LQI] = pkt[16] & 0x7F;
    TELEMETRY_SetUpdated(TELEM_FRSKY_LQI);
    // The chip reports signed half-dB steps: 0xC4 is -60, giving -30 - 70 = -100 dBm.
    Telemetry.value[TELEM_FRSKY_LRSSI] = (s8)pkt[15] / 2 - LRSSI_OFFSET;
    TELEMETRY_SetUpdated(TELEM_FRSKY_LRSSI);

    u8 seq = pkt[5] & 0x03;
    u8 count = pkt[6];
    // Either nibble may report the reset. A half-collected S.Port frame is dropped, the next
    // packet acknowledges with 8, and frame 0 is expected next, since 8 & 3 is 0.
    if ((pkt[5] & 0x0F) == SEQ_RESET || (pkt[5] >> 4) == SEQ_RESET) {
        seq_rx_expected = SEQ_RESET;
        seq_tx_send = 0;
        sport.state = STATE_DATA_IDLE;
        sport.count = 0;
    } else if (seq == (seq_rx_expected & 0x03)) {
        seq_rx_expected = (seq_rx_expected + 1) & 0x03;
        // A chunk claiming more than six bytes is skipped, though its sequence number still counts
        // as received.
        if (count <= TELEM_CHUNK_MAX)
            feed_stream(&pkt[TELEM_CHUNK_AT], count);
        // Example: 1 is expected but 2 arrives, so 2 is saved and 1 asked for again. When 1 comes,
        // its bytes are fed first, then the saved ones, and 3 is expected next.
        if (telem_save_seq >= 0 && (u8)telem_save_seq == seq_rx_expected) {
            seq_rx_expected = (seq_rx_expected + 1) & 0x03;
            feed_stream(telem_save_data, telem_save_count);
        }
        telem_save_seq = -1;
    } else {
        // A frame was lost: ask for it again, and keep this one's bytes if it
        // is the next after the missing one.
        u8 expected = seq_rx_expected & 0x03;
        // Keeps the wanted number and sets the repeat request, which goes out in byte 21 of the
        // next packet.
        seq_rx_expected = expected | 0x04;
        if (seq == ((expected + 1) & 0x03) && count <= TELEM_CHUNK_MAX) {
            telem_save_seq = (s8)seq;
            telem_save_count = count;
            memcpy(telem_save_data, &pkt[TELEM_CHUNK_AT], count);
        }
    }
}

// Bytes must arrive here in stream order, as the decoder keeps a partial frame between calls. One
// chunk may end one S.Port frame and begin another.
static void feed_stream(const u8* data, int count)
{
    for (int i = 0; i < count; i++) {
        const u8* frame = FRSKY_SportByte(&sport, data[i]);
        if (!frame)
            continue;
        sport_echo(frame);
        FRSKY_ProcessSport(&hub, frame, Model.proto_opts[PROTO_OPTS_AD2GAIN]);
    }
}

// The frame on the serial port as 0x7E, its 8 bytes and a checksum, unless the
// model uses the port for PPM input.
static void sport_echo(const u8* frame)
{
    if (Model.proto_opts[PROTO_OPTS_SPORTOUT] != SPORTOUT_ENABLED || (Model.num_ppmin & 0xC0))
        return;
    u8 out[SPORT_FRAME_LEN + 2];
    out[0] = 0x7E;
    u16 sum = 0;
    for (int i = 0; i < SPORT_FRAME_LEN; i++) {
        out[1 + i] = frame[i];
        if (i >= 2) {
            // The checksum skips the first two frame bytes and folds each carry back in: 0xF0 +
            // 0x20 = 0x110 becomes 0x11, sent inverted as 0xEE. Sum and checksum thus add up to
            // 0xFF.
            sum += frame[i];
            sum = (sum & 0xFF) + (sum >> 8);
        }
    }
    out[SPORT_FRAME_LEN + 1] = (u8)~sum;
    UART_Send(out, sizeof(out));
}
