// The virtual VAVI receiver: binds from the transmitter's bind packet (its
// manufacturer ID, hop channels and link ID), follows the three-channel
// hopping four packets a channel, turns each channel's magnitude and sign
// (+-1600 = +-100 %) into a pulse of 1000 .. 2000 us, keeps the fail-safe
// positions of the beacons, holds and then goes to fail-safe when packets
// stop, and answers in the receive windows with voltage, RPM and temperature
// packets.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cyrf6936_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define VAVI_LEN 16
#define VAVI_HOPS 3
#define VAVI_MAX_CH 12
#define VAVI_SOP_ROWS 10
#define VAVI_NUM_RF 80

// Protocol time, in microseconds (virtual milliseconds).
static const u32 SLOT_US = 2400;
// A slot is lost when its packet has not come this long after it was due.
static const u32 MISS_MARGIN_US = 700;
// Frames stop: the outputs hold, and go to fail-safe after this long.
static const u32 FAILSAFE_US = 200000;
// The answer starts this long after the packet it answers has ended.
static const u32 REPLY_DELAY_US = 400;
// Transmit configuration of the answer: 32-chip codes, 8DR, full power.
static const u8 REPLY_TX_CFG = 0x0F;

// Pulse widths: 1500 us centre, +-500 us at +-1600 (+-100 %).
static const s32 CENTRE_US = 1500, SPAN_US = 500, FULL_SCALE = 1600;

// Packet types in the low nibble of byte 0.
static const u8 TYPE_BIND = 0x0A, TYPE_BEACON_LOW = 0x07, TYPE_BEACON_HIGH = 0x08;
static const u8 TYPE_DATA_FIRST = 0x0B, TYPE_DATA_LAST = 0x0D;
static const u8 DATA_MARK = 0x0B;      // low nibble of byte 9 of a data packet
static const u8 BIND_BIT = 0x40;       // in byte 10: the link is binding
static const u8 TELEM_VOLTS = 0x30, TELEM_TEMPS = 0x31;
static const u8 NO_SENSOR = 0xFF;
static const s32 RPM_UNIT = 120;
static const s32 TEMP_OFFSET = 20;

// The SOP codes: row 0 while binding, then the row the manufacturer ID picks.
static const u8 SOP_CODES[VAVI_SOP_ROWS][8] = {
    {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91}, {0x9B, 0xC5, 0xA1, 0x0F, 0xAD, 0x39, 0xA2, 0x0F},
    {0xEF, 0x64, 0xB0, 0x2A, 0xD2, 0x8F, 0xB1, 0x2A}, {0x66, 0xCD, 0x7C, 0x50, 0xDD, 0x26, 0x7C, 0x50},
    {0x5C, 0xE1, 0xF6, 0x44, 0xAD, 0x16, 0xF6, 0x44}, {0x5A, 0xCC, 0xAE, 0x46, 0xB6, 0x31, 0xAE, 0x46},
    {0xA1, 0x78, 0xDC, 0x3C, 0x9E, 0x82, 0xDC, 0x3C}, {0xB9, 0x8E, 0x19, 0x74, 0x6F, 0x65, 0x18, 0x74},
    {0xDF, 0xB1, 0xC0, 0x49, 0x62, 0xDF, 0xC1, 0x49}, {0x97, 0xE5, 0x14, 0x72, 0x7F, 0x1A, 0x14, 0x72},
};

static struct {
    struct RxState* st;
    int station;
    u8 mfg[4];            // the transmitter's manufacturer ID, bytes 0-3
    u8 hops[VAVI_HOPS];
    u8 hop;               // index of the channel listened on
    u8 left;              // packets still to come on it after the next one
    u8 bound_codes;       // 0 while the bind phase's codes are in use
    u32 due;              // clock at which the next packet has ended
    u8 failsafe_on[VAVI_MAX_CH];
    u16 failsafe_us[VAVI_MAX_CH];
    u8 reply_pending;
    u32 reply_at;
    u8 reply_ch;
    u8 reply_kind;
} vavi;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"VAVI receiver", AIR_RECEIVER, {}, heard};

static u8 seed_byte()
{
    u8 s = (u8)(vavi.mfg[0] + (vavi.mfg[1] >> 6) + vavi.mfg[2]);
    return s ? s : 1;
}

static u8 sop_row() { return (u8)((vavi.mfg[0] << 2) + vavi.mfg[1] + vavi.mfg[2]) % VAVI_SOP_ROWS; }

// Listens on `ch`, or on every channel (searching), with the link's codes.
static void listen(int any_channel)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CYRF6936;
    int bound = vavi.st->bound;
    l.freq_khz = any_channel ? AIR_ANY_FREQ : AIR_CyrfFreq(vavi.hops[vavi.hop]);
    memcpy(l.addr, SOP_CODES[bound && vavi.bound_codes ? sop_row() : 0], 8);
    l.addr_len = 8;
    l.crc_seed = bound && vavi.bound_codes ? (u32)seed_byte() * 0x0101 : 0;
    AIR_Listen(vavi.station, &l);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&vavi, 0, sizeof(vavi));
    vavi.st = st;
    vavi.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    listen(1);
}

static void resume(struct RxState* st)
{
    vavi.st = st;
    vavi.station = AIR_Attach(&station);
    vavi.reply_pending = 0;
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->link = RX_HOLD;
        vavi.due = EMU_NowMs() + SLOT_US;
    }
    listen(st->link != RX_LINKED && st->link != RX_HOLD);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    // Another transmitter of the same make: the same codes and channels as
    // this one, only its ID differs.
    memcpy(vavi.mfg, CYRF_MODEL_MFG_ID, 4);
    for (int i = 0; i < VAVI_HOPS; i++)
        vavi.hops[i] = (u8)(4 + 4 * i);
    vavi.bound_codes = 1;
    st->bound = 1;
    st->bound_id = id & 0xFFFFFF;
    st->link = RX_SEARCHING;
    listen(1);
}

static void descramble(u8* p)
{
    for (int i = 1; i < VAVI_LEN; i++)
        p[i] ^= vavi.mfg[(i - 1) % 4];
}

static int valid_channels(u8 n) { return n == 4 || n == 8 || n == 12; }

static void data_packet(struct RxState* st, const u8* p)
{
    int group = (p[0] & 0x0F) - TYPE_DATA_FIRST;
    u8 n = p[0] >> 4;
    st->num_outputs = n;
    for (int i = 0; i < 4; i++) {
        int ch = group * 4 + i;
        if (ch >= n)
            break;
        s32 v = p[1 + 2 * i] | p[2 + 2 * i] << 8;
        if (p[9] & (0x80 >> i))
            v = -v;
        s32 us = CENTRE_US + v * SPAN_US / FULL_SCALE;
        st->pulse_us[ch] = (u16)(us < 0 ? 0 : us);
    }
}

static void beacon(const u8* p)
{
    int first = (p[0] & 0x0F) == TYPE_BEACON_HIGH ? 8 : 0;
    int count = first ? 4 : 8;
    for (int i = 0; i < count; i++) {
        int ch = first + i;
        vavi.failsafe_on[ch] = (p[9] & (0x80 >> i)) != 0;
        vavi.failsafe_us[ch] = (u16)(CENTRE_US + (s8)p[1 + i] * SPAN_US / 100);
    }
}

// The packet after the one that just ended (or was lost): on the same channel
// while packets are left on it, else on the next, where a link that was
// binding takes its own codes.
static void step(int from_packet)
{
    if (vavi.left == 0) {
        vavi.hop = (u8)((vavi.hop + 1) % VAVI_HOPS);
        vavi.left = 3;
        vavi.bound_codes = 1;
    } else {
        vavi.left--;
    }
    if (from_packet || vavi.st->link != RX_FAILSAFE)
        listen(0);
}

static int hop_index(u32 freq)
{
    for (int i = 0; i < VAVI_HOPS; i++)
        if (AIR_CyrfFreq(vavi.hops[i]) == freq)
            return i;
    return -1;
}

static void bind_packet(struct RxState* st, const u8* p, const struct AirFrame* f)
{
    for (int i = 0; i < VAVI_HOPS; i++)
        if (p[3 + i] >= VAVI_NUM_RF) {
            st->ignored++;
            return;
        }
    memcpy(vavi.mfg, p + 6, 4);
    memcpy(vavi.hops, p + 3, VAVI_HOPS);
    st->bound = 1;
    st->bound_id = (u32)(p[13] ^ vavi.mfg[0]) | (u32)(p[14] ^ vavi.mfg[1]) << 8 | (u32)(p[15] ^ vavi.mfg[2]) << 16;
    st->num_outputs = p[0] >> 4;
    vavi.bound_codes = 0;
    vavi.hop = 0;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = vavi.st;
    if (!st)
        return;
    u8 p[VAVI_LEN];
    if (!crc_ok || f->len != VAVI_LEN || !valid_channels(f->data[0] >> 4)) {
        st->ignored++;
        return;
    }
    memcpy(p, f->data, VAVI_LEN);
    u8 type = p[0] & 0x0F;
    if (type == TYPE_BIND) {
        if (!st->bound) {
            bind_packet(st, p, f);
            if (!st->bound)
                return;
        } else {
            // Sent unscrambled; its ID is masked with the manufacturer ID.
            u32 id = (u32)(p[13] ^ p[6]) | (u32)(p[14] ^ p[7]) << 8 | (u32)(p[15] ^ p[8]) << 16;
            if (id != st->bound_id || memcmp(p + 6, vavi.mfg, 4) != 0) {
                st->ignored++;
                return;
            }
        }
    } else {
        if (!st->bound) {
            st->ignored++;
            return;
        }
        descramble(p);
        u32 id = (u32)p[13] | (u32)p[14] << 8 | (u32)p[15] << 16;
        int data = type >= TYPE_DATA_FIRST && type <= TYPE_DATA_LAST && (p[9] & 0x0F) == DATA_MARK &&
                   (type - TYPE_DATA_FIRST) * 4 < (p[0] >> 4);
        int is_beacon = type == TYPE_BEACON_LOW || (type == TYPE_BEACON_HIGH && (p[0] >> 4) > 8);
        if (id != st->bound_id || (!data && !is_beacon)) {
            st->ignored++;
            return;
        }
        if (data)
            data_packet(st, p);
        else
            beacon(p);
    }
    int h = hop_index(f->freq_khz);
    if (h < 0) {
        st->ignored++;
        return;
    }
    // A good frame: the link follows it.
    u32 now = EMU_NowMs();
    if (st->link == RX_FAILSAFE || st->link == RX_UNBOUND || st->link == RX_SEARCHING)
        st->num_outputs = p[0] >> 4;
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = vavi.hops[h];
    st->last_frame_ms = now;
    vavi.hop = (u8)h;
    vavi.left = p[10] & 3;
    vavi.due = f->end_ms + SLOT_US;
    // The transmitter listens after each packet but the last on a channel,
    // once it is bound and not binding.
    if (vavi.left && vavi.bound_codes && !(p[10] & BIND_BIT) && type != TYPE_BIND) {
        vavi.reply_pending = 1;
        vavi.reply_at = now + REPLY_DELAY_US;
        vavi.reply_ch = vavi.hops[h];
    }
    step(1);
}

static u8 clamp_byte(s32 v) { return (u8)(v < 0 ? 0 : v > 254 ? 254 : v); }

static void send_reply(struct RxState* st)
{
    u8 p[VAVI_LEN];
    memset(p, 0, sizeof(p));
    if (vavi.reply_kind == 0) {
        p[0] = TELEM_VOLTS;
        p[1] = clamp_byte(RADIO_Sensor(RADIO_SENSOR_RXBATT) / 100);
        p[3] = clamp_byte(RADIO_Sensor(RADIO_SENSOR_BATT) / 100);
        p[7] = clamp_byte((RADIO_Sensor(RADIO_SENSOR_RPM) + RPM_UNIT / 2) / RPM_UNIT);
    } else {
        p[0] = TELEM_TEMPS;
        p[1] = clamp_byte(RADIO_Sensor(RADIO_SENSOR_TEMP) + TEMP_OFFSET);
        p[2] = p[3] = p[4] = NO_SENSOR;
    }
    vavi.reply_kind = !vavi.reply_kind;
    p[13] = st->bound_id & 0xFF;
    p[14] = (st->bound_id >> 8) & 0xFF;
    p[15] = (st->bound_id >> 16) & 0xFF;
    descramble(p);
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_CYRF6936;
    f.freq_khz = AIR_CyrfFreq(vavi.reply_ch);
    memcpy(f.addr, SOP_CODES[sop_row()], 8);
    f.addr_len = 8;
    f.crc_seed = (u32)seed_byte() * 0x0101;
    f.len = VAVI_LEN;
    memcpy(f.data, p, VAVI_LEN);
    f.power = REPLY_TX_CFG & 7;
    AIR_Send(vavi.station, &f, CYRF_AirTimeUs(REPLY_TX_CFG, VAVI_LEN));
    st->telemetry_sent++;
}

static void tick(struct RxState* st, u32 now)
{
    if (vavi.reply_pending && (s32)(now - vavi.reply_at) >= 0) {
        vavi.reply_pending = 0;
        send_reply(st);
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - vavi.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    vavi.due += SLOT_US;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 0);
        for (int ch = 0; ch < VAVI_MAX_CH; ch++)
            if (vavi.failsafe_on[ch])
                st->pulse_us[ch] = vavi.failsafe_us[ch];
        // Searching: every channel, with the link's codes.
        listen(1);
        return;
    }
    step(0);
}

static int serves(int protocol) { return protocol == PROTOCOL_VAVI; }

extern const struct RadioRx VAVI_RX = {"VAVI", serves, power_on, resume, tick, bind_to};
