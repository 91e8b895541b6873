// The nRF24L01 toy protocols that share one engine: each member is one row of
// differences (radio format, bit rate, addresses, payload length, ID rule,
// bind exchange, hop rule, timing), and the engine runs the family's phases
// from it: a first callback that only advances, the bind phase, and data on
// the hop list, one packet per slot. Owns the running member's link state;
// runs in the protocol timer.
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "telemetry.h"
#include "transmitter.h"

#define MAX_ADDR 5
#define MAX_PAYLOAD 32
#define MAX_HOPS 20
#define MAX_RATES 3

static const u32 FIRST_DELAY_US = 500;
static const u16 START_US = 100;
static const u8 STATUS_CLEAR = 0x70;
static const u8 STATUS_RX_DR = 0x40;
static const u8 STATUS_TX_DS = 0x20;
static const u8 XN297_CONFIG_TX = 0x0E;
static const u8 SEARCH_PAYLOAD = 0xFF;
static const u8 SEARCH_LAST_CHANNEL = 125;

// How the link carries packets.
enum {
    RADIO_PLAIN = 0,
    RADIO_XN297,            // scrambled XN297 frames
    RADIO_XN297_PLAIN,      // unscrambled XN297 frames
    RADIO_XN297_ENHANCED,   // XN297 frames with the packet control field
};
// Where the transmitter ID comes from.
enum {
    ID_LFSR = 0,            // the family's LFSR from 0xB2C54A2F
    ID_LFSR_ALT,            // the same from 0x7649ECA9
    ID_CRC,                 // CRC-32 of the fixed ID, or of the records
    ID_ESKY,                // fixed ID x 65537 XOR 0xB2C54A2F, or the records' CRC mod 999999
    ID_CHANNEL,             // the fixed ID is rate code x 100 + channel
    ID_H377,                // a row of addresses by fixed ID mod 9
    ID_HM830,               // four LFSR bytes, then 0xEE and 0xC2
};
// When and how the member binds.
enum {
    BIND_ALWAYS = 0,        // a counted run of bind packets on every start
    BIND_WHEN_ASKED,        // only for the bind command (or "Re-bind")
    BIND_OR_NO_ID,          // for the bind command or a fixed ID of 0
    BIND_HANDSHAKE,         // bind packets until the receiver answers
    BIND_IN_BAND,           // no bind phase: bind packets among the data
};

struct Link;
struct Row {
    struct NrfMember member = {};
    u8 radio = 0;
    u8 bitrate = 0;            // data bit rate
    u8 bind_bitrate = 0;
    u8 addr_len = 0;
    u8 payload_len = 0;
    u8 bind_addr[MAX_ADDR] = {}; // all zero: the data address
    u8 bind_channel = 0;
    u8 id_rule = 0;
    u8 bind_mode = 0;
    u16 bind_packets = 0;
    u32 bind_dialog_ms = 0;    // 0: no dialog
    u16 bind_period_us = 0;    // 0: the data period
    u8 num_hops = 0;
    u16 period_us = 0;
    u8 packets_per_hop = 0;    // 0: one
    u8 bind_on_hops = 0;       // bind packets hop over the list the member starts with
    u8 ack_telemetry = 0;      // data packets are acknowledged with a telemetry payload
    u8 sends_per_frame = 0;    // 0: one packet per callback, no frame pause
    u16 frame_pause_us = 0;
    u8 bk_set = 0;
    u8 bk_extras = 0;
    s8 format_opt = -1;    // option slot of "Format"
    s8 rebind_opt = -1;    // option slot of "Re-bind"
    void (*hops)(struct Link* link) = nullptr;          // null: hops_from_id
    void (*bind_packet)(struct Link* link) = nullptr;   // null: address and hops
    void (*tune)(struct Link* link) = nullptr;          // per-format settings, or null
    void (*data_packet)(struct Link* link) = nullptr;   // null: the family's packet
    void (*ack_store)(const u8* p, int len) = nullptr;  // telemetry from an acknowledgement
};

struct Link {
    const struct Row* row;
    u8 phase;
    u16 counter;             // bind packets left
    u32 seed;                // the ID's LFSR state or CRC
    u8 addr[MAX_ADDR];       // data address
    u8 bind_addr[MAX_ADDR];
    u8 id[MAX_ADDR];
    u8 hops[MAX_HOPS];
    u8 num_hops;
    u8 hop;
    u8 hop_packets;          // packets sent on the current hop
    u8 bind_channel;
    u8 bitrate;
    u8 addr_len;
    u8 payload_len;
    u16 period_us;
    u32 dialog_ms;
    u8 binding;              // this start binds
    u8 handshake;            // bind until the receiver answers
    u8 reply_ok_byte;        // nonzero: a reply is one with 1 in this byte,
                             // else one that starts with the data address
    u8 awaiting_reply;
    u8 frame_send;           // sends so far in the current frame
    u16 frames;
    u8 packet[MAX_PAYLOAD];
    u8 tx_power;
};

enum {
    PHASE_START = 0,
    PHASE_BIND,
    PHASE_DATA,
};

static struct Link link;

static void member_start(const struct Row* row, int bind);
static int format();
static int wants_bind(const struct Row* row, int bind);
static void make_id();
static void chip_setup();
static void set_address(const u8* addr);
static void build_bind_packet();
static void build_data_packet();
static void send(u8 channel);
static void send_bind();
static void send_data();
static int reply_received();
static void bound();
static u16 bind_step();
static u16 data_step();
static u16 member_callback();
static void hops_from_id(struct Link* l);

// ---- Options -----------------------------------------------------------------

static const char* const hisky_opts[] = {_tr_noop("Format"), "Default", "HK310 3Ch", nullptr, nullptr};
static const char* const cflie_opts[] = {
    _tr_noop("Telemetry"), _tr_noop("Off"), "ACKPKT", "CRTPLOG", nullptr,
    "CRTP Mode", "RPYT", "CPPM", nullptr,
    nullptr,
};
static const char* const kn_opts[] = {
    _tr_noop("Re-bind"), _tr_noop("No"), _tr_noop("Yes"), nullptr,
    "1Mbps", _tr_noop("No"), _tr_noop("Yes"), nullptr,
    _tr_noop("Format"), "WLToys", "Feilun", nullptr,
    _tr_noop("DynTrim"), _tr_noop("Off"), _tr_noop("On"), nullptr,
    nullptr,
};
static const char* const esky150_opts[] = {_tr_noop("Re-bind"), _tr_noop("No"), _tr_noop("Yes"), nullptr, nullptr};
static const char* const cx10_opts[] = {
    _tr_noop("Format"), "Green", "Blue-A", "DM007", "Q282", "JC3015-1", "JC3015-2", "MK33041", "Q242", nullptr,
    nullptr,
};
static const char* const hontai_opts[] = {_tr_noop("Format"), "Hontai", "JJRCX1", "FQ777-951", nullptr, nullptr};
static const char* const fy326_opts[] = {
    _tr_noop("Format"), "FY326", "FY319", nullptr,
    _tr_noop("Expert"), _tr_noop("On"), _tr_noop("Off"), nullptr,
    nullptr,
};
static const char* const mjxq_opts[] = {
    _tr_noop("Format"), "WLH08", "X600", "X800", "H26D", "H26WH", "E010", nullptr,
    nullptr,
};
static const char* const mt99xx_opts[] = {
    _tr_noop("Format"), "MT9916", "H7", "YZ i6S", "LS114", "FY805", nullptr,
    nullptr,
};
static const char* const fq777_opts[] = {_tr_noop("Format"), "124 SSV", nullptr, nullptr};
static const char* const inav_opts[] = {
    _tr_noop("Telemetry"), _tr_noop("On"), _tr_noop("Off"), nullptr,
    "RxTx Addr1", "-32768", "32767", nullptr,
    "RxTx Addr2", "-32768", "32767", nullptr,
    nullptr,
};
static const char* const q303_opts[] = {_tr_noop("Format"), "Q303", "CX35", "CX10D", "CX10WD", nullptr, nullptr};

// ---- Per-member rules --------------------------------------------------------

enum { HISKY_HK310 = 1 };
enum { CFLIE_TELEM_OFF = 0 };
enum { CFLIE_MODE_CPPM = 1 };
enum { KN_1MBPS = 1, KN_FORMAT = 2 };
enum { KN_FEILUN = 1 };
enum { CX10_BLUE_A = 1, CX10_Q282 = 3, CX10_Q242 = 7 };
// Blue-A's receiver answers a bind packet with 1 in this byte.
static const u8 CX10_REPLY_BYTE = 9;
enum { HONTAI_JJRCX1 = 1 };
enum { FY326_FY319 = 1 };
enum { MJXQ_WLH08 = 0, MJXQ_X600, MJXQ_X800, MJXQ_H26D, MJXQ_H26WH, MJXQ_E010 };
enum { MT99XX_YZ = 2, MT99XX_LS114 = 3, MT99XX_FY805 = 4 };
enum { INAV_TELEM_ON = 0, INAV_ADDR1 = 1, INAV_ADDR2 = 2 };
enum { Q303_Q303 = 0, Q303_CX35, Q303_CX10D, Q303_CX10WD };

static const u8 h377_addrs[9][MAX_ADDR] = {
    {0x31, 0x5A, 0x72, 0x1C, 0xC2}, {0x4E, 0x91, 0x2B, 0x65, 0xC2}, {0x87, 0x3D, 0x54, 0xA8, 0xC2},
    {0x19, 0xE6, 0x8F, 0x43, 0xC2}, {0x6C, 0x27, 0xB1, 0x9E, 0xC2}, {0xA5, 0x78, 0x0D, 0x36, 0xC2},
    {0xD3, 0x4B, 0x96, 0x21, 0xC2}, {0x58, 0xC4, 0x3A, 0x7F, 0xC2}, {0x2E, 0x83, 0xE9, 0x55, 0xC2},
};
static const u32 H377_BIND_IDS_FROM = 100;

static void hisky_tune(struct Link* l)
{
    if (format() == HISKY_HK310)
        l->bitrate = NRF24L01_BR_250K;
}

static void kn_tune(struct Link* l)
{
    l->bitrate = Model.proto_opts[KN_1MBPS] ? NRF24L01_BR_1M : NRF24L01_BR_250K;
    // The bind packet carries four address bytes: the data address ends in
    // the bind address's last byte, so the receiver knows all five.
    l->addr[4] = l->row->bind_addr[4];
}

static void kn_bind_packet(struct Link* l)
{
    static const u8 head[] = {'K', 'N', 'D', 'Z'};
    memset(l->packet, 0, sizeof(l->packet));
    memcpy(l->packet, head, sizeof(head));
    memcpy(l->packet + 4, l->addr, 4);
    if (Model.proto_opts[KN_FORMAT] != KN_FEILUN)
        memcpy(l->packet + 8, l->hops, 4);
    l->packet[15] = Model.proto_opts[KN_1MBPS] ? 1 : 0;
}

static void esky150_bind_packet(struct Link* l)
{
    static const u8 mark[] = {'s', 's', 't', 'c'};
    memset(l->packet, 0, sizeof(l->packet));
    memcpy(l->packet, l->addr, 4);
    memcpy(l->packet + 4, mark, sizeof(mark));
    memcpy(l->packet + 8, l->addr, 4);
}

// Two channels from one draw of the firmware's random sequence.
static void esky_hops(struct Link* l)
{
    u32 a = rand32() % 74;
    l->hops[0] = (u8)((5 * a + 37) % 74 + 10);
    l->hops[1] = (u8)((5 * a) % 74 + 10);
    l->num_hops = 2;
}

static void bluefly_hops(struct Link* l)
{
    u8 base = (u8)(((l->seed >> 8) % 47) + 2);
    for (int k = 0; k < 15; k++)
        l->hops[k] = (u8)(base + 2 * k);
    l->num_hops = 15;
    tfp_printf("Effective id: %02X%02X%02X%02X%02X\r\n", l->addr[0], l->addr[1], l->addr[2], l->addr[3],
               l->addr[4]);
}

static void bluefly_bind_packet(struct Link* l)
{
    memset(l->packet, 0, sizeof(l->packet));
    memcpy(l->packet, l->addr, 5);
    l->packet[5] = l->hops[0];
    memset(l->packet + 6, 0x55, 6);
}

static void cx10_tune(struct Link* l)
{
    // The dialog lasts four periods and a third.
    static const u32 DIALOG_PERIODS_X100 = 436;
    static const u8 q282_hops[] = {70, 72, 74, 76};
    static const u8 q242_hops[] = {72, 74, 76, 78};
    const int f = format();
    l->id[1] = (u8)(l->id[1] % 48);
    l->payload_len = f == CX10_Q282 || f == CX10_Q242 ? 21 : f == CX10_BLUE_A ? 19 : 15;
    l->period_us = f == CX10_BLUE_A ? 6000 : 1316;
    l->dialog_ms = (u32)l->period_us * DIALOG_PERIODS_X100 / 100000;
    l->handshake = f == CX10_BLUE_A;
    l->reply_ok_byte = CX10_REPLY_BYTE;
    if (l->handshake)
        l->dialog_ms = BIND_UNLIMITED;
    if (f == CX10_Q282)
        memcpy(l->hops, q282_hops, 4);
    else if (f == CX10_Q242)
        memcpy(l->hops, q242_hops, 4);
}

static void hontai_tune(struct Link* l)
{
    const int jjrc = format() == HONTAI_JJRCX1;
    l->addr[0] = jjrc ? 0x4B : 0x4C;
    l->addr[1] = jjrc ? 0x59 : 0x4B;
    l->addr[2] = 0x3A;
    l->addr[3] = (u8)(l->seed >> 8);
    l->addr[4] = (u8)l->seed;
}

static void fy326_hops(struct Link* l)
{
    const u8* b = l->id;
    if (format() == FY326_FY319) {
        for (int i = 0; i < 5; i++)
            l->hops[i] = b[0] & 0x7F;
    } else {
        l->hops[0] = b[0] & 0x0F;
        l->hops[1] = (u8)((b[0] >> 4) | 0x10);
        l->hops[2] = (u8)((b[1] & 0x0F) | 0x20);
        l->hops[3] = (u8)((b[1] >> 4) | 0x30);
        l->hops[4] = (u8)((b[2] >> 4) | 0x40);
    }
    l->num_hops = 5;
}

// "FY326" uses the first three bytes of the address, "FY319" all five. With
// three its bind packet and the receiver's answer fit into the 1500 us it
// listens after each bind packet at 250 kbit/s.
static void fy326_tune(struct Link* l)
{
    static const u8 addr[] = {0x15, 0x59, 0x23, 0xC6, 0x29};
    static const u8 FY326_ADDR_LEN = 3;
    memcpy(l->addr, addr, sizeof(addr));
    memcpy(l->bind_addr, addr, sizeof(addr));
    if (format() != FY326_FY319)
        l->addr_len = FY326_ADDR_LEN;
}

static void mjxq_tune(struct Link* l)
{
    static const u8 x600_addr[] = {0x6D, 0x6A, 0x73, 0x73, 0x73};
    static const u8 pre_bind[3][4] = {{0x12, 0x22, 0x32, 0x42}, {0x0A, 0x35, 0x42, 0x3D}, {0x36, 0x3E, 0x46, 0x2E}};
    const int f = format();
    if (f == MJXQ_X600 || f == MJXQ_X800)
        memcpy(l->bind_addr, x600_addr, sizeof(x600_addr));
    if (f == MJXQ_E010)
        l->bitrate = NRF24L01_BR_250K;
    const int row = f == MJXQ_WLH08 ? 0 : f == MJXQ_X600 || f == MJXQ_X800 ? 1 : 2;
    memcpy(l->hops, pre_bind[row], 4);
}

static void mt99xx_tune(struct Link* l)
{
    const int f = format();
    if (f == MT99XX_LS114)
        l->bind_channel = 45;
    else if (f == MT99XX_FY805)
        l->bind_channel = 75;
    if (f == MT99XX_YZ)
        l->bitrate = NRF24L01_BR_250K;
    l->dialog_ms = (u32)l->period_us * 20 / 1000;
}

static void assan_hops(struct Link* l)
{
    u16 sum = 0;
    for (int i = 0; i < 4; i++)
        sum = (u16)(sum + l->id[i]);
    u8 f0 = (u8)(((sum % 25) + 2) * 2);
    if (l->id[0] & 0x02)
        f0++;
    s32 f1 = 2 * f0 + (s32)(l->seed % 9) - 5;
    if (f1 > 118)
        f1 = 118;
    if (f1 <= f0 || f1 == 2 * f0)
        f1 = f0 + 1 < 118 ? f0 + 1 : f0;
    l->hops[0] = f0;
    l->hops[1] = (u8)f1;
    l->num_hops = 2;
}

// The ID is kept in the two address options and read back from them.
static void inav_tune(struct Link* l)
{
    s32 a1 = Model.proto_opts[INAV_ADDR1], a2 = Model.proto_opts[INAV_ADDR2];
    if (a1 || a2) {
        l->addr[0] = (u8)a1;
        l->addr[1] = (u8)(a1 >> 8);
        l->addr[2] = (u8)a2;
        l->addr[3] = (u8)(a2 >> 8);
    } else {
        for (int i = 0; i < 4; i++)
            l->addr[i] &= 0x7F;
        Model.proto_opts[INAV_ADDR1] = (s16)(l->addr[0] | (l->addr[1] << 8));
        Model.proto_opts[INAV_ADDR2] = (s16)(l->addr[2] | (l->addr[3] << 8));
    }
}

static void q303_tune(struct Link* l)
{
    const int f = format();
    l->payload_len = f == Q303_Q303 || f == Q303_CX35 ? 10 : 11;
    l->period_us = f == Q303_Q303 ? 1500 : 3000;
    l->num_hops = f == Q303_CX10D ? 16 : 4;
    l->dialog_ms = l->period_us / 250;
    // The data address starts with 0x55.
    l->addr[0] = 0x55;
    if (f == Q303_CX35 || f == Q303_CX10D)
        XN297_SetScrambledMode(XN297_UNSCRAMBLED);
}

static void gw008_hops(struct Link* l)
{
    for (int k = 0; k < 4; k++)
        l->hops[k] = (u8)(((l->seed >> (8 * k)) & 0xFF) % 55 + 16);
    l->num_hops = 4;
}

static int cflie_telemetry()
{
    return Model.proto_opts[0] != CFLIE_TELEM_OFF ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
}

static int cflie_channels()
{
    static const int CPPM_CHANNELS = 12;
    static const int RPYT_CHANNELS = 5;
    return Model.proto_opts[1] == CFLIE_MODE_CPPM ? CPPM_CHANNELS : RPYT_CHANNELS;
}

static int inav_telemetry()
{
    return Model.proto_opts[0] == INAV_TELEM_ON ? PROTO_TELEM_ON : PROTO_TELEM_OFF;
}

// iNAV's receiver acknowledges every data packet with a telemetry payload:
// a mark, the link quality in per cent, the receiver's and the flight
// battery (10 mV), the motor speed (RPM), the temperature (degrees Celsius +
// 40), the current (10 mA), the altitude (decimetres, signed), the receiver's
// lost frames and its fail-safe events. All words low byte first.
#define INAV_TELEM_LEN 16
static const u8 INAV_TELEM_MARK = 0x54;
static const s32 INAV_TEMP_OFFSET = 40;
// The DSM current value counts 0.196791 A; the payload's unit is 10 mA.
static const s32 DSM_AMPS_COUNT_X1000 = 196791;

static u16 word_at(const u8* p) { return (u16)(p[0] | p[1] << 8); }

static void store_value(int id, s32 value)
{
    Telemetry.value[id] = value;
    TELEMETRY_SetUpdated(id);
}

// A telemetry payload into the store (the DSM value set); anything else is
// left alone.
static void inav_store(const u8* p, int len)
{
    if (inav_telemetry() != PROTO_TELEM_ON)
        return;
    if (len != INAV_TELEM_LEN || p[0] != INAV_TELEM_MARK)
        return;
    store_value(TELEM_DSM_FLOG_VOLT1, word_at(p + 2));
    store_value(TELEM_DSM_FLOG_VOLT2, word_at(p + 4));
    store_value(TELEM_DSM_FLOG_RPM1, word_at(p + 6));
    store_value(TELEM_DSM_FLOG_TEMP1, (s32)p[8] - INAV_TEMP_OFFSET);
    store_value(TELEM_DSM_AMPS1, (s32)word_at(p + 9) * 10000 / DSM_AMPS_COUNT_X1000);
    store_value(TELEM_DSM_ALTITUDE, (s16)word_at(p + 11));
    store_value(TELEM_DSM_FLOG_FRAMELOSS, word_at(p + 13));
    store_value(TELEM_DSM_FLOG_HOLDS, p[15]);
}

// CFlie's data are CRTP packets: a header (port in the high nibble, channel
// in the low two bits) and the port's body, all values low byte first.
// "RPYT" sends the commander setpoint: roll and pitch in degrees (+-30 at
// +-100 %), the yaw rate in degrees per second (+-200) as 32-bit floats, and
// the thrust as a 16-bit word (0 .. 65535 over -100 .. +100 %). "CPPM" sends
// the generic setpoint of type CPPM: a count of aux channels, then roll,
// pitch, yaw, thrust and the aux channels as pulse widths of 1000 .. 2000 us.
static const u8 CFLIE_HDR_COMMANDER = 0x30;
static const u8 CFLIE_HDR_SETPOINT = 0x70;
static const u8 CFLIE_SETPOINT_CPPM = 3;
static const int CFLIE_MAX_AUX = 8;
static const float CFLIE_MAX_ANGLE = 30.0f;
static const float CFLIE_MAX_YAW_RATE = 200.0f;

static float cflie_float(int ch, float full)
{
    s32 v = NRFFAMILY_ScaleWithin(Channels[ch], -CHAN_MAX_VALUE, CHAN_MAX_VALUE, -CHAN_MAX_VALUE, CHAN_MAX_VALUE);
    return (float)v * full / (float)CHAN_MAX_VALUE;
}

static int put_word(u8* p, int n, u16 w)
{
    p[n] = (u8)w;
    p[n + 1] = (u8)(w >> 8);
    return n + 2;
}

static int put_float(u8* p, int n, float f)
{
    memcpy(p + n, &f, sizeof(f));
    return n + (int)sizeof(f);
}

static u16 cflie_pulse(int ch)
{
    return (u16)NRFFAMILY_ScaleWithin(Channels[ch], 1000, 2000, 1000, 2000);
}

static void cflie_data_packet(struct Link* l)
{
    int n = 0;
    memset(l->packet, 0, sizeof(l->packet));
    if (Model.proto_opts[1] == CFLIE_MODE_CPPM) {
        int aux = Model.num_channels - 4;
        aux = aux < 0 ? 0 : aux > CFLIE_MAX_AUX ? CFLIE_MAX_AUX : aux;
        l->packet[n++] = CFLIE_HDR_SETPOINT;
        l->packet[n++] = CFLIE_SETPOINT_CPPM;
        l->packet[n++] = (u8)aux;
        static const int order[4] = {0, 1, 3, 2};   // roll, pitch, yaw, thrust
        for (int ch : order)
            n = put_word(l->packet, n, cflie_pulse(ch));
        for (int i = 0; i < aux; i++)
            n = put_word(l->packet, n, cflie_pulse(4 + i));
    } else {
        l->packet[n++] = CFLIE_HDR_COMMANDER;
        n = put_float(l->packet, n, cflie_float(0, CFLIE_MAX_ANGLE));
        n = put_float(l->packet, n, cflie_float(1, CFLIE_MAX_ANGLE));
        n = put_float(l->packet, n, cflie_float(3, CFLIE_MAX_YAW_RATE));
        n = put_word(l->packet, n, (u16)NRFFAMILY_ScaleWithin(Channels[2], 0, 65535, 0, 65535));
    }
    l->payload_len = (u8)n;
}

// The receiver's battery, in millivolts, comes back in the acknowledgement:
// "ACKPKT" as a link packet (header 0xF3, the voltage), "CRTPLOG" as a log
// packet of block 0 (header 0x52, the block, a 24-bit timestamp, the
// voltage). Anything else is left alone.
enum { CFLIE_TELEM_ACKPKT = 1, CFLIE_TELEM_CRTPLOG = 2 };
static const u8 CFLIE_HDR_LINK = 0xF3;
static const u8 CFLIE_HDR_LOG = 0x52;
static const int CFLIE_ACKPKT_LEN = 3;
static const int CFLIE_LOG_LEN = 7;

static void cflie_store(const u8* p, int len)
{
    int at = -1;
    if (Model.proto_opts[0] == CFLIE_TELEM_ACKPKT && len == CFLIE_ACKPKT_LEN && p[0] == CFLIE_HDR_LINK)
        at = 1;
    else if (Model.proto_opts[0] == CFLIE_TELEM_CRTPLOG && len == CFLIE_LOG_LEN && p[0] == CFLIE_HDR_LOG && p[1] == 0)
        at = 5;
    if (at < 0)
        return;
    // The DSM voltage counts 10 mV.
    store_value(TELEM_DSM_FLOG_VOLT2, word_at(p + at) / 10);
}

// The acknowledgement payload of the last data packet, when one came: taken
// out of the chip and, with telemetry on, into the store.
static void read_ack_payload()
{
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & STATUS_RX_DR))
        return;
    u8 rx[MAX_PAYLOAD];
    u8 len = NRF24L01_GetDynamicPayloadSize();
    if (len > MAX_PAYLOAD)
        len = 0;
    if (len)
        NRF24L01_ReadPayload(rx, len);
    NRF24L01_FlushRx();
    if (link.row->ack_store)
        link.row->ack_store(rx, len);
}

// Acknowledged data: one wait of 1500 us (the chip's shortest with a payload
// at 250 kbit/s), no retransmission, dynamic payload widths for the answer.
static void enable_acks()
{
    static const u8 RETR_1500US_NO_RETRY = 0x50;
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x01);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, RETR_1500US_NO_RETRY);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x01);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, (1 << NRF24L01_1D_EN_DPL) | (1 << NRF24L01_1D_EN_ACK_PAY));
}

// CFlie: the fixed ID names the bit rate (its hundreds: 0 250 kbit/s, 1
// 1 Mbit/s, 2 2 Mbit/s) and the channel; without one the bind searches.
static void cflie_tune(struct Link* l)
{
    static const u8 rates[MAX_RATES] = {NRF24L01_BR_250K, NRF24L01_BR_1M, NRF24L01_BR_2M};
    u32 rate = Model.fixed_id / 100;
    u32 chan = Model.fixed_id % 100;
    l->bitrate = rates[rate < MAX_RATES ? rate : 0];
    l->hops[0] = (u8)chan;
    l->num_hops = 1;
    // A fixed ID names the receiver: no search.
    if (Model.fixed_id)
        l->binding = 0;
}

// ---- The members -------------------------------------------------------------

// name of the command function, row enumerator.
#define MEMBERS(X)                                                                 \
    X(SLT, SLT) X(HiSky, HISKY) X(CFlie, CFLIE) X(H377, H377) X(HM830, HM830)      \
    X(KN, KN) X(ESKY150, ESKY150) X(ESKY, ESKY) X(BlueFly, BLUEFLY) X(CX10, CX10)  \
    X(HonTai, HONTAI) X(FY326, FY326) X(MJXq, MJXQ) X(MT99XX, MT99XX)              \
    X(ASSAN, ASSAN) X(FQ777, FQ777) X(INAV, INAV) X(Q303, Q303) X(GW008, GW008)

#define ROW_ENUM(name, row) ROW_##row,
enum { MEMBERS(ROW_ENUM) NUM_ROWS };
#define INIT_DECL(name, row) static void name##_start(int bind);
MEMBERS(INIT_DECL)

static const struct Row rows[NUM_ROWS] = {
    {.member = {nullptr, 6, 6, 1, 0, SLT_start, nullptr, 1}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_250K, .bind_bitrate = NRF24L01_BR_250K, .addr_len = 4, .payload_len = 7,
     .bind_addr = {0x7E, 0xB8, 0x63, 0xA9}, .bind_channel = 0x50, .id_rule = ID_LFSR, .bind_mode = BIND_IN_BAND,
     .num_hops = 15, .period_us = 1000, .sends_per_frame = 3, .frame_pause_us = 20000, .bk_set = BK2421_SET2,
     .bk_extras = BK2421_REG14},
    {.member = {hisky_opts, 7, 6, 0, 0, HiSky_start, nullptr, 0}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_1M, .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 10,
     .bind_addr = {0x12, 0x23, 0x23, 0x45, 0x78}, .bind_channel = 81, .id_rule = ID_LFSR_ALT,
     .bind_mode = BIND_OR_NO_ID, .bind_packets = 20, .bind_dialog_ms = 8000, .num_hops = 20, .period_us = 900,
     .bk_set = BK2421_SET2, .bk_extras = BK2421_REG14, .tune = hisky_tune},
    {.member = {cflie_opts, 5, 5, 0, TELEM_DSM, CFlie_start, cflie_telemetry, 0}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_1M, .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 15,
     .bind_addr = {0xE7, 0xE7, 0xE7, 0xE7, 0xE7}, .id_rule = ID_CHANNEL, .bind_mode = BIND_HANDSHAKE,
     .bind_dialog_ms = BIND_UNLIMITED, .num_hops = 1, .period_us = 10000, .ack_telemetry = 1,
     .bk_set = BK2421_SET2, .bk_extras = BK2421_REG14, .tune = cflie_tune, .data_packet = cflie_data_packet,
     .ack_store = cflie_store},
    {.member = {nullptr, 6, 6, 0, 0, H377_start, nullptr, 0}, .radio = RADIO_PLAIN, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 10, .bind_addr = {0x12, 0x23, 0x23, 0x45, 0x78},
     .bind_channel = 81, .id_rule = ID_H377, .bind_mode = BIND_OR_NO_ID, .bind_packets = 5,
     .bind_dialog_ms = 8000, .num_hops = 20, .period_us = 900, .bk_set = BK2421_SET2, .bk_extras = BK2421_REG14},
    {.member = {nullptr, 5, 5, 1, 0, HM830_start, nullptr, 1}, .radio = RADIO_PLAIN, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 7, .bind_addr = {0x49, 0x26, 0x87, 0x7D, 0x2F},
     .bind_channel = 8, .id_rule = ID_HM830, .bind_mode = BIND_HANDSHAKE, .bind_dialog_ms = BIND_UNLIMITED,
     .num_hops = 4, .period_us = 4000, .bk_set = BK2421_SET2},
    {.member = {kn_opts, 11, 11, 0, 0, KN_start, nullptr, 0}, .radio = RADIO_PLAIN, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 16, .bind_addr = {'K', 'N', 'D', 'Z', 'K'},
     .bind_channel = 83, .id_rule = ID_LFSR, .bind_mode = BIND_WHEN_ASKED, .bind_packets = 5,
     .bind_dialog_ms = 20, .num_hops = 4, .period_us = 4000, .packets_per_hop = 4, .bk_set = BK2421_SET2,
     .bk_extras = BK2421_REG14, .rebind_opt = 0, .bind_packet = kn_bind_packet, .tune = kn_tune},
    {.member = {esky150_opts, 7, 4, 0, 0, ESKY150_start, nullptr, 0}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_2M, .bind_bitrate = NRF24L01_BR_2M, .addr_len = 4, .payload_len = 15,
     .bind_addr = {0x73, 0x73, 0x74, 0x63}, .bind_channel = 1, .id_rule = ID_LFSR, .bind_mode = BIND_WHEN_ASKED,
     .bind_packets = 5, .bind_dialog_ms = 10, .bind_period_us = 2000, .num_hops = 2, .period_us = 4800,
     .bk_set = BK2421_SET1, .bk_extras = BK2421_REG8 | BK2421_REG14, .rebind_opt = 0,
     .bind_packet = esky150_bind_packet},
    {.member = {nullptr, 6, 6, 0, 0, ESKY_start, nullptr, 0}, .radio = RADIO_PLAIN, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 4, .payload_len = 13, .bind_addr = {0x73, 0x73, 0x73, 0x73},
     .bind_channel = 1, .id_rule = ID_ESKY, .bind_mode = BIND_ALWAYS, .bind_packets = 1000,
     .bind_dialog_ms = 3333, .num_hops = 2, .period_us = 3333, .bk_set = BK2421_SET2, .bk_extras = BK2421_REG14,
     .hops = esky_hops},
    // BlueFly: a 12-byte frame at 250 kbit/s is 640 us on the air; with the
    // chip's 130 us settling, eight 100 us steps carry one packet each.
    {.member = {nullptr, 6, 6, 0, 0, BlueFly_start, nullptr, 0}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_250K, .bind_bitrate = NRF24L01_BR_250K, .addr_len = 5, .payload_len = 12,
     .bind_addr = {0x32, 0xAA, 0x45, 0x45, 0x78}, .bind_channel = 81, .id_rule = ID_LFSR_ALT,
     .bind_mode = BIND_OR_NO_ID, .bind_packets = 5, .bind_dialog_ms = 8000, .num_hops = 15, .period_us = 800,
     .bk_set = BK2421_SET2, .bk_extras = BK2421_REG14, .hops = bluefly_hops, .bind_packet = bluefly_bind_packet},
    {.member = {cx10_opts, 12, 5, 1, 0, CX10_start, nullptr, 1}, .radio = RADIO_XN297, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 15, .bind_addr = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
     .bind_channel = 2, .id_rule = ID_LFSR, .bind_mode = BIND_ALWAYS, .bind_packets = 4, .num_hops = 4,
     .period_us = 1316, .bk_set = BK2421_SET1, .format_opt = 0, .tune = cx10_tune},
    {.member = {hontai_opts, 11, 11, 1, 0, HonTai_start, nullptr, 1}, .radio = RADIO_XN297,
     .bitrate = NRF24L01_BR_1M, .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 12,
     .bind_addr = {0xD2, 0xB5, 0x99, 0xB3, 0x4A}, .bind_channel = 0, .id_rule = ID_LFSR, .bind_mode = BIND_ALWAYS,
     .bind_packets = 20, .bind_dialog_ms = 3, .num_hops = 3, .period_us = 150, .bk_set = BK2421_SET1,
     .format_opt = 0, .tune = hontai_tune},
    {.member = {fy326_opts, 11, 11, 1, 0, FY326_start, nullptr, 1}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_250K, .bind_bitrate = NRF24L01_BR_250K, .addr_len = 5, .payload_len = 15,
     .bind_channel = 0x17, .id_rule = ID_LFSR, .bind_mode = BIND_HANDSHAKE, .bind_dialog_ms = BIND_UNLIMITED,
     .num_hops = 5, .period_us = 1500, .bk_set = BK2421_SET4, .format_opt = 0, .hops = fy326_hops,
     .tune = fy326_tune},
    {.member = {mjxq_opts, 12, 12, 1, 0, MJXq_start, nullptr, 1}, .radio = RADIO_XN297, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 16, .bind_addr = {0x6D, 0x6A, 0x77, 0x77, 0x77},
     .id_rule = ID_LFSR, .bind_mode = BIND_ALWAYS, .bind_packets = 20, .bind_dialog_ms = 3, .num_hops = 4,
     .period_us = 150, .bind_on_hops = 1, .bk_set = BK2421_SET1, .format_opt = 0, .tune = mjxq_tune},
    {.member = {mt99xx_opts, 9, 9, 1, 0, MT99XX_start, nullptr, 1}, .radio = RADIO_XN297,
     .bitrate = NRF24L01_BR_1M, .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 9,
     .bind_addr = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, .bind_channel = 0x32, .id_rule = ID_CRC,
     .bind_mode = BIND_ALWAYS, .bind_packets = 20, .num_hops = 16, .period_us = 2000, .bk_set = BK2421_SET1,
     .format_opt = 0, .tune = mt99xx_tune},
    {.member = {nullptr, 8, 8, 0, 0, ASSAN_start, nullptr, 0}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_250K, .bind_bitrate = NRF24L01_BR_1M, .addr_len = 4, .payload_len = 20,
     .bind_addr = {0x80, 0x80, 0x80, 0xB8}, .bind_channel = 3, .id_rule = ID_LFSR, .bind_mode = BIND_HANDSHAKE,
     .bind_dialog_ms = BIND_UNLIMITED, .bind_period_us = 1000, .num_hops = 2, .period_us = 5000,
     .packets_per_hop = 2, .bk_set = BK2421_SET1, .hops = assan_hops},
    {.member = {fq777_opts, 10, 10, 1, 0, FQ777_start, nullptr, 1}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_250K, .bind_bitrate = NRF24L01_BR_250K, .addr_len = 5, .payload_len = 8,
     .bind_addr = {0xE7, 0xE7, 0xE7, 0xE7, 0x67}, .bind_channel = 0x4D, .id_rule = ID_LFSR,
     .bind_mode = BIND_ALWAYS, .bind_packets = 20, .bind_dialog_ms = 40, .num_hops = 4, .period_us = 2000,
     .bk_set = BK2421_SET1},
    {.member = {inav_opts, 16, 16, 1, TELEM_DSM, INAV_start, inav_telemetry, 1}, .radio = RADIO_PLAIN,
     .bitrate = NRF24L01_BR_250K, .bind_bitrate = NRF24L01_BR_250K, .addr_len = 5, .payload_len = 16,
     .bind_addr = {0x52, 0x4E, 0x61, 0x76, 0x00}, .bind_channel = 0x4C, .id_rule = ID_LFSR,
     .bind_mode = BIND_HANDSHAKE, .bind_dialog_ms = 17, .num_hops = 4, .period_us = 4000, .ack_telemetry = 1,
     .bk_set = BK2421_SET3, .bk_extras = BK2421_REG14, .tune = inav_tune, .ack_store = inav_store},
    {.member = {q303_opts, 11, 11, 1, 0, Q303_start, nullptr, 1}, .radio = RADIO_XN297, .bitrate = NRF24L01_BR_1M,
     .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 10, .bind_addr = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
     .bind_channel = 0x02, .id_rule = ID_LFSR, .bind_mode = BIND_ALWAYS, .bind_packets = 4, .num_hops = 4,
     .period_us = 1500, .bk_set = BK2421_SET1, .format_opt = 0, .tune = q303_tune},
    {.member = {nullptr, 6, 6, 1, 0, GW008_start, nullptr, 1}, .radio = RADIO_XN297_ENHANCED,
     .bitrate = NRF24L01_BR_1M, .bind_bitrate = NRF24L01_BR_1M, .addr_len = 5, .payload_len = 15,
     .bind_addr = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, .bind_channel = 0x13, .id_rule = ID_LFSR,
     .bind_mode = BIND_HANDSHAKE, .bind_dialog_ms = BIND_UNLIMITED, .num_hops = 4, .period_us = 2400,
     .bk_set = BK2421_SET1, .hops = gw008_hops},
};

#define INIT_DEF(name, row) \
    static void name##_start(int bind) { member_start(&rows[ROW_##row], bind); }
MEMBERS(INIT_DEF)
// CFlie's channel count follows its "CRTP Mode".
#define CMDS_DEF(name, row)                                                 \
    const void* name##_Cmds(enum ProtoCmds cmd)                             \
    {                                                                       \
        if (ROW_##row == ROW_CFLIE && cmd == PROTOCMD_NUMCHAN)              \
            return PROTO_RESULT(cflie_channels());                          \
        return NRFFAMILY_Cmds(&rows[ROW_##row].member, cmd);                \
    }
MEMBERS(CMDS_DEF)

// ---- The engine --------------------------------------------------------------

static void member_start(const struct Row* row, int bind)
{
    CLOCK_StopTimer();
    memset(&link, 0, sizeof(link));
    link.row = row;
    link.tx_power = Model.tx_power;
    link.bitrate = row->bitrate;
    link.addr_len = row->addr_len;
    link.payload_len = row->payload_len;
    link.period_us = row->period_us;
    link.dialog_ms = row->bind_dialog_ms;
    link.bind_channel = row->bind_channel;
    link.num_hops = row->num_hops;
    link.binding = (u8)wants_bind(row, bind);
    link.handshake = row->bind_mode == BIND_HANDSHAKE;
    make_id();
    memcpy(link.bind_addr, row->bind_addr, MAX_ADDR);
    int given = 0;
    for (int i = 0; i < MAX_ADDR; i++)
        given |= link.bind_addr[i];
    if (!given)
        memcpy(link.bind_addr, link.addr, MAX_ADDR);
    if (row->hops)
        row->hops(&link);
    else
        hops_from_id(&link);
    NRF24L01_Initialize();
    if (row->tune)
        row->tune(&link);
    if (link.num_hops > MAX_HOPS)
        link.num_hops = MAX_HOPS;
    if (link.num_hops == 0)
        link.num_hops = 1;
    if (link.payload_len > MAX_PAYLOAD)
        link.payload_len = MAX_PAYLOAD;
    link.counter = row->bind_packets;
    chip_setup();
    link.phase = PHASE_START;
    if (link.binding && link.dialog_ms)
        PROTOCOL_SetBindState(link.dialog_ms);
    CLOCK_StartTimer(FIRST_DELAY_US, member_callback);
}

static int format()
{
    return link.row && link.row->format_opt >= 0 ? Model.proto_opts[link.row->format_opt] : 0;
}

static int wants_bind(const struct Row* row, int bind)
{
    switch (row->bind_mode) {
    case BIND_ALWAYS:
    case BIND_HANDSHAKE:
        return 1;
    case BIND_WHEN_ASKED:
        return bind || (row->rebind_opt >= 0 && Model.proto_opts[row->rebind_opt] == 1);
    case BIND_OR_NO_ID:
        return bind || Model.fixed_id == 0 ||
               (row->id_rule == ID_H377 && Model.fixed_id >= H377_BIND_IDS_FROM &&
                Model.fixed_id < H377_BIND_IDS_FROM + NUM_ELEMS(h377_addrs));
    default:
        return 0;
    }
}

// ID bytes most significant first; the address is the ID unless the rule
// says otherwise.
static void make_id()
{
    const struct Row* row = link.row;
    u32 s;
    switch (row->id_rule) {
    case ID_CRC:
        s = NRFFAMILY_CrcId();
        break;
    case ID_ESKY:
        s = Model.fixed_id ? Model.fixed_id * 65537u ^ NRF_LFSR_SEED
                           : (Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter))) % 999999u;
        break;
    case ID_LFSR_ALT:
        s = NRFFAMILY_LfsrId(NRF_LFSR_SEED_ALT);
        break;
    case ID_H377: {
        u32 index = Model.fixed_id % NUM_ELEMS(h377_addrs);
        if (!Model.fixed_id) {
            u32 r = NRF_LFSR_SEED;
            NRFFAMILY_ZeroSteps(&r);
            index = r % 5;
        }
        memcpy(link.addr, h377_addrs[index], MAX_ADDR);
        memcpy(link.id, link.addr, MAX_ADDR);
        link.seed = index;
        return;
    }
    default:
        s = NRFFAMILY_LfsrId(NRF_LFSR_SEED);
        break;
    }
    link.seed = s;
    for (int i = 0; i < 4; i++)
        link.id[i] = (u8)(s >> (24 - 8 * i));
    u32 t = s;
    NRFFAMILY_ZeroSteps(&t);
    link.id[4] = (u8)t;
    memcpy(link.addr, link.id, MAX_ADDR);
    if (row->id_rule == ID_ESKY)
        link.addr[3] = 0xBB;
    else if (row->id_rule == ID_HM830)
        link.addr[4] = 0xEE;
    else if (row->id_rule == ID_CHANNEL)
        memcpy(link.addr, row->bind_addr, MAX_ADDR);
}

// A hop list spread over the band by the ID: steps from the first ID byte.
static void hops_from_id(struct Link* l)
{
    static const u8 FIRST = 3;
    static const u8 SPAN = 76;
    u8 start = (u8)(l->id[0] % SPAN);
    u8 step = (u8)((l->id[1] % 7) * 2 + 5);
    for (int i = 0; i < l->num_hops && i < MAX_HOPS; i++)
        l->hops[i] = (u8)(FIRST + (start + i * step) % SPAN);
}

static int xn297()
{
    return link.row->radio != RADIO_PLAIN;
}

static void chip_setup()
{
    const struct Row* row = link.row;
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, 0x00);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, link.payload_len);
    NRF24L01_SetBitrate(link.binding ? row->bind_bitrate : link.bitrate);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_Activate(NRF24L01_ACTIVATE_FEATURES);
    NRF24L01_WriteReg(NRF24L01_1C_DYNPD, 0x00);
    NRF24L01_WriteReg(NRF24L01_1D_FEATURE, 0x00);
    if (xn297())
        XN297_Configure(XN297_CONFIG_TX);
    set_address(link.binding ? link.bind_addr : link.addr);
    NRF24L01_CheckBK2421(row->bk_set, row->bk_extras);
    NRF24L01_SetTxRxMode(TX_EN);
}

static void set_address(const u8* addr)
{
    const u8 len = link.addr_len;
    if (xn297()) {
        XN297_SetTXAddr(addr, len);
        XN297_SetRXAddr(addr, len);
    } else {
        NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, (u8)(len - 2));
        NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, len);
        NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, addr, len);
    }
}

// The data address and the hop list, then the 8-bit sum.
static void build_bind_packet()
{
    const int len = link.payload_len;
    if (link.row->bind_packet) {
        link.row->bind_packet(&link);
        return;
    }
    memset(link.packet, 0, sizeof(link.packet));
    int n = 0;
    for (int i = 0; i < link.addr_len && n < len - 1; i++)
        link.packet[n++] = link.addr[i];
    for (int i = 0; i < link.num_hops && n < len - 1; i++)
        link.packet[n++] = link.hops[i];
    link.packet[len - 1] = NRFFAMILY_Sum(link.packet, 0, len - 2);
}

// Throttle, rudder, elevator, aileron as bytes (0..255, centre 128, kept
// within the byte beyond +-100 %), the switch channels as flag bits, the ID,
// and the 8-bit sum.
static void build_data_packet()
{
    static const int FIRST_SWITCH = 4;
    static const int NUM_SWITCHES = 12;
    if (link.row->data_packet) {
        link.row->data_packet(&link);
        return;
    }
    const int len = link.payload_len;
    memset(link.packet, 0, sizeof(link.packet));
    link.packet[0] = NRFFAMILY_ScaleByte(Channels[2], 0, 255);
    link.packet[1] = NRFFAMILY_ScaleByte(Channels[3], 0, 255);
    link.packet[2] = NRFFAMILY_ScaleByte(Channels[1], 0, 255);
    link.packet[3] = NRFFAMILY_ScaleByte(Channels[0], 0, 255);
    for (int i = 0; i < NUM_SWITCHES; i++)
        if (NRFFAMILY_Switch(FIRST_SWITCH + i))
            link.packet[4 + i / 8] |= (u8)(1 << (i % 8));
    for (int i = 6, k = 0; i < len - 1 && k < MAX_ADDR; i++, k++)
        link.packet[i] = link.id[k];
    link.packet[len - 1] = NRFFAMILY_Sum(link.packet, 0, len - 2);
}

static void send(u8 channel)
{
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_FlushTx();
    switch (link.row->radio) {
    case RADIO_PLAIN:
        NRF24L01_WritePayload(link.packet, link.payload_len);
        break;
    case RADIO_XN297_ENHANCED:
        XN297_WriteEnhancedPayload(link.packet, link.payload_len, 0, 0);
        break;
    default:
        XN297_WritePayload(link.packet, link.payload_len);
        break;
    }
    NRFFAMILY_FollowPower(&link.tx_power);
}

static void send_bind()
{
    build_bind_packet();
    if (link.row->bind_on_hops && link.binding) {
        send(link.hops[link.hop]);
        link.hop = (u8)((link.hop + 1) % link.num_hops);
    } else {
        send(link.bind_channel);
    }
}

static void send_data()
{
    build_data_packet();
    send(link.hops[link.hop]);
    const u8 per_hop = link.row->packets_per_hop ? link.row->packets_per_hop : 1;
    if (++link.hop_packets >= per_hop) {
        link.hop_packets = 0;
        link.hop = (u8)((link.hop + 1) % link.num_hops);
    }
}

// A receiver's answer to a bind packet: it starts with the data address (its
// first four bytes at most), or carries 1 in the byte the member names.
static int reply_received()
{
    u8 status = NRF24L01_ReadReg(NRF24L01_07_STATUS);
    if (link.row->id_rule == ID_CHANNEL) {
        // Sent with auto-acknowledge: TX_DS only when a receiver answered.
        // An unanswered packet stays in the FIFO under MAX_RT: out with it
        // before anything clears MAX_RT, or it would go out again.
        NRF24L01_FlushTx();
        NRF24L01_FlushRx();
        return (status & STATUS_TX_DS) != 0;
    }
    if (!(status & STATUS_RX_DR))
        return 0;
    u8 rx[MAX_PAYLOAD];
    if (xn297())
        XN297_ReadPayload(rx, link.payload_len);
    else
        NRF24L01_ReadPayload(rx, link.payload_len);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_FlushRx();
    if (link.reply_ok_byte)
        return rx[link.reply_ok_byte] == 1;
    return memcmp(rx, link.addr, link.addr_len < 4 ? link.addr_len : 4) == 0;
}

static void bound()
{
    link.phase = PHASE_DATA;
    link.binding = 0;
    if (link.row->ack_telemetry)
        enable_acks();
    // Members that bind on a list of their own move to the list of the ID.
    if (link.row->bind_on_hops)
        hops_from_id(&link);
    link.hop = 0;
    link.hop_packets = 0;
    NRF24L01_SetBitrate(link.bitrate);
    set_address(link.addr);
    NRF24L01_SetTxRxMode(TX_EN);
    if (link.dialog_ms)
        PROTOCOL_SetBindState(0);
}

static u16 bind_step()
{
    const u16 period = link.row->bind_period_us ? link.row->bind_period_us : link.period_us;
    if (link.handshake) {
        if (link.awaiting_reply) {
            link.awaiting_reply = 0;
            if (reply_received()) {
                bound();
                return link.period_us;
            }
            NRF24L01_SetTxRxMode(TX_EN);
        }
        if (link.row->id_rule == ID_CHANNEL) {
            // The search: 1-byte packets, each asking for an acknowledgement,
            // over channels 0..125, the bit rate changing after each sweep.
            // The channel and rate that are answered become the link's.
            static const u8 rates[MAX_RATES] = {NRF24L01_BR_1M, NRF24L01_BR_2M, NRF24L01_BR_250K};
            u8 chan = (u8)(link.counter % (SEARCH_LAST_CHANNEL + 1));
            if (link.counter == 0)
                enable_acks();
            if (chan == 0) {
                link.bitrate = rates[(link.counter / (SEARCH_LAST_CHANNEL + 1)) % MAX_RATES];
                NRF24L01_SetBitrate(link.bitrate);
            }
            link.packet[0] = SEARCH_PAYLOAD;
            NRF24L01_WriteReg(NRF24L01_05_RF_CH, chan);
            NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
            NRF24L01_FlushTx();
            NRF24L01_WritePayload(link.packet, 1);
            link.hops[0] = chan;
            link.counter++;
        } else {
            send_bind();
            NRF24L01_SetTxRxMode(RX_EN);
        }
        link.awaiting_reply = 1;
        return period;
    }
    if (link.counter) {
        send_bind();
        link.counter--;
        return period;
    }
    bound();
    return link.period_us;
}

static u16 data_step()
{
    const struct Row* row = link.row;
    if (row->ack_telemetry) {
        read_ack_payload();
        // An unacknowledged packet left in the FIFO must not go out again
        // when the next packet clears MAX_RT.
        NRF24L01_FlushTx();
    }
    if (!row->sends_per_frame) {
        send_data();
        return link.period_us;
    }
    // Frames of several sends and a pause. Members that bind in band send
    // one bind packet, on the bind address, after the data of every
    // hundredth frame, and shorten that frame's pause by one step.
    static const u16 BIND_EVERY = 100;
    const int bind_frame = row->bind_mode == BIND_IN_BAND && link.frames % BIND_EVERY == 0;
    u16 pause = row->frame_pause_us;
    if (link.frame_send < row->sends_per_frame) {
        send_data();
        if (++link.frame_send < row->sends_per_frame || bind_frame)
            return link.period_us;
    } else {
        set_address(link.bind_addr);
        send_bind();
        set_address(link.addr);
        pause = (u16)(pause - link.period_us);
    }
    link.frames++;
    link.frame_send = 0;
    return pause;
}

static u16 member_callback()
{
    switch (link.phase) {
    case PHASE_START:
        link.phase = link.binding ? PHASE_BIND : PHASE_DATA;
        if (!link.binding) {
            set_address(link.addr);
            if (link.row->ack_telemetry)
                enable_acks();
        }
        return START_US;
    case PHASE_BIND:
        return bind_step();
    default:
        return data_step();
    }
}
