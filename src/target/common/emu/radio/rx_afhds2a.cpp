// The virtual AFHDS-2A receiver: answers the transmitter's bind packets with
// its own ID and takes the transmitter ID and the 16 hop channels from them,
// follows the hopping one channel a packet, takes the 14 channel words as
// pulse widths in microseconds, keeps the fail-safe positions of the
// fail-safe packets, holds and then goes to fail-safe when packets stop, and
// answers every packet in the transmitter's receive slot with its sensor
// records: receiver voltage, signal strength, error rate, temperature, RPM
// and the flight battery.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/a7105_model.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define PACKET_LEN 38
#define NUM_HOPS 16
#define NUM_OUT 14
#define NUM_RECORDS 7

// Protocol time in microseconds (virtual milliseconds).
static const u32 PERIOD_US = 3850;
static const u32 MISS_MARGIN_US = 1000;
static const u32 FAILSAFE_US = 1000000;
// The transmitter listens from 1700 us after the start of its packet until
// the next one; the answer goes out 1000 us after the packet has ended.
static const u32 REPLY_DELAY_US = 1000;

// The link's chip ID and radio set-up (code register: CRC and FEC; data
// rate register 0: 500 kbit/s).
static const u8 CHIP_ID[4] = {0x54, 0x75, 0xC5, 0x2A};
static const u8 CODE_REG = 0x1F, RATE_REG = 0x00;
// This receiver's own ID.
static const u8 RX_ID[4] = {0x3A, 0x96, 0x5C, 0x21};
static const u8 TYPE_BIND1 = 0xBB, TYPE_BIND = 0xBC, TYPE_STICKS = 0x58, TYPE_FAILSAFE = 0x56,
                TYPE_SETTINGS = 0xAA, TYPE_TELEMETRY = 0xAA;
static const u16 NO_FAILSAFE = 0xFFFF;
static const u8 BIND_ACCEPT = 0x01;
// Sensor record types.
static const u8 SENSOR_VOLTAGE = 0x00, SENSOR_TEMPERATURE = 0x01, SENSOR_RPM = 0x02, SENSOR_RX_RSSI = 0xFC,
                SENSOR_RX_ERR_RATE = 0xFE, SENSOR_NONE = 0xFF;
static const s32 TEMPERATURE_OFFSET = 400, TEMPERATURE_SCALE = 10;

static struct {
    struct RxState* st;
    int station;
    u8 txid[4];
    u8 rxid[4];
    u8 hops[NUM_HOPS];
    u8 hop;
    u32 due;
    u16 fs_us[NUM_OUT];
    u8 reply_pending;
    u32 reply_at;
    u8 reply_ch;
    u8 reply_bind;
    u8 last_rssi;
    u32 heard_slots, lost_slots;
} ah;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"AFHDS-2A receiver", AIR_RECEIVER, {}, heard};

static void listen(int any)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_A7105;
    l.freq_khz = any ? AIR_ANY_FREQ : A7105MODEL_Freq(ah.hops[ah.hop]);
    memcpy(l.addr, CHIP_ID, 4);
    l.addr_len = 4;
    l.crc_seed = A7105MODEL_CrcSeed(CODE_REG, RATE_REG);
    AIR_Listen(ah.station, &l);
}

static u32 id_of(const u8* id)
{
    return (u32)id[0] << 24 | (u32)id[1] << 16 | (u32)id[2] << 8 | id[3];
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&ah, 0, sizeof(ah));
    ah.st = st;
    ah.station = AIR_Attach(&station);
    memcpy(ah.rxid, RX_ID, 4);
    for (int i = 0; i < NUM_OUT; i++)
        ah.fs_us[i] = NO_FAILSAFE;
    st->link = RX_UNBOUND;
    st->num_outputs = NUM_OUT;
    listen(1);
}

static void resume(struct RxState* st)
{
    ah.st = st;
    ah.station = AIR_Attach(&station);
    ah.reply_pending = 0;
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen(1);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    for (int i = 0; i < 4; i++)
        ah.txid[i] = (u8)(id >> (24 - 8 * i));
    for (int i = 0; i < NUM_HOPS; i++)
        ah.hops[i] = (u8)(2 + 10 * i);
    st->bound = 1;
    st->bound_id = id;
    st->link = RX_SEARCHING;
}

static void bind_packet(struct RxState* st, const struct AirFrame* f)
{
    const u8* p = f->data;
    // The last step: the transmitter sends our ID back.
    if (p[0] == TYPE_BIND && memcmp(p + 5, ah.rxid, 4) == 0)
        return;
    for (int i = 0; i < NUM_HOPS; i++) {
        if (p[11 + i] == 0 || p[11 + i] > 168) {
            st->ignored++;
            return;
        }
    }
    memcpy(ah.txid, p + 1, 4);
    memcpy(ah.hops, p + 11, NUM_HOPS);
    st->bound_id = id_of(ah.txid);
    if (!st->bound) {
        st->bound = 1;
        st->link = RX_SEARCHING;
    }
    ah.reply_pending = 1;
    ah.reply_bind = 1;
    ah.reply_at = f->end_ms + REPLY_DELAY_US;
    ah.reply_ch = A7105MODEL_Channel(f->freq_khz);
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = ah.st;
    if (!st)
        return;
    const u8* p = f->data;
    if (!crc_ok || f->len != PACKET_LEN) {
        st->ignored++;
        return;
    }
    if (p[0] == TYPE_BIND1 || p[0] == TYPE_BIND) {
        // Bind packets of the transmitter it is bound to are answered again,
        // in case the transmitter missed the answer; others are ignored.
        if (!st->bound || memcmp(p + 1, ah.txid, 4) == 0)
            bind_packet(st, f);
        else
            st->ignored++;
        return;
    }
    if (!st->bound || memcmp(p + 1, ah.txid, 4) != 0 || memcmp(p + 5, ah.rxid, 4) != 0 ||
        (p[0] != TYPE_STICKS && p[0] != TYPE_FAILSAFE && p[0] != TYPE_SETTINGS)) {
        st->ignored++;
        return;
    }
    int h = -1;
    for (int i = 0; i < NUM_HOPS; i++)
        if (A7105MODEL_Freq(ah.hops[i]) == f->freq_khz)
            h = i;
    if (h < 0) {
        st->ignored++;
        return;
    }
    for (int ch = 0; ch < NUM_OUT; ch++) {
        u16 w = (u16)(p[9 + 2 * ch] | p[10 + 2 * ch] << 8);
        if (p[0] == TYPE_STICKS)
            st->pulse_us[ch] = w;
        else if (p[0] == TYPE_FAILSAFE)
            ah.fs_us[ch] = w;
    }
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    ah.last_rssi = rssi;
    st->channel = ah.hops[h];
    st->last_frame_ms = EMU_NowMs();
    ah.heard_slots++;
    ah.hop = (u8)((h + 1) % NUM_HOPS);
    ah.due = f->end_ms + PERIOD_US;
    ah.reply_pending = 1;
    ah.reply_bind = 0;
    ah.reply_at = f->end_ms + REPLY_DELAY_US;
    ah.reply_ch = ah.hops[h];
    listen(0);
}

static void put_record(u8* p, int r, u8 type, u8 instance, s32 value)
{
    u8* rec = &p[9 + 4 * r];
    u16 v = (u16)(value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : value);
    rec[0] = type;
    rec[1] = instance;
    rec[2] = (u8)v;
    rec[3] = (u8)(v >> 8);
}

static void send_reply(struct RxState* st)
{
    u8 p[PACKET_LEN];
    memset(p, 0xFF, sizeof(p));
    memcpy(p + 1, ah.txid, 4);
    memcpy(p + 5, ah.rxid, 4);
    if (ah.reply_bind) {
        p[0] = TYPE_BIND;
        p[9] = BIND_ACCEPT;
    } else {
        p[0] = TYPE_TELEMETRY;
        s32 rssi = RADIO_Sensor(RADIO_SENSOR_RSSI);
        if (rssi < 0)
            rssi = ah.last_rssi * 100 / 31;
        u32 slots = ah.heard_slots + ah.lost_slots;
        s32 err = slots ? (s32)(ah.lost_slots * 100 / slots) : 0;
        put_record(p, 0, SENSOR_VOLTAGE, 0, RADIO_Sensor(RADIO_SENSOR_RXBATT) / 10);
        put_record(p, 1, SENSOR_RX_RSSI, 0, rssi);
        put_record(p, 2, SENSOR_RX_ERR_RATE, 0, err);
        put_record(p, 3, SENSOR_TEMPERATURE, 1,
                   RADIO_Sensor(RADIO_SENSOR_TEMP) * TEMPERATURE_SCALE + TEMPERATURE_OFFSET);
        put_record(p, 4, SENSOR_RPM, 2, RADIO_Sensor(RADIO_SENSOR_RPM));
        put_record(p, 5, SENSOR_VOLTAGE, 3, RADIO_Sensor(RADIO_SENSOR_BATT) / 10);
        put_record(p, 6, SENSOR_NONE, 0xFF, 0xFFFF);
        st->telemetry_sent++;
    }
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_A7105;
    f.freq_khz = A7105MODEL_Freq(ah.reply_ch);
    memcpy(f.addr, CHIP_ID, 4);
    f.addr_len = 4;
    f.crc_seed = A7105MODEL_CrcSeed(CODE_REG, RATE_REG);
    f.len = PACKET_LEN;
    memcpy(f.data, p, PACKET_LEN);
    f.power = 7;
    AIR_Send(ah.station, &f, A7105MODEL_AirTime(CODE_REG, RATE_REG, PACKET_LEN));
}

static void tick(struct RxState* st, u32 now)
{
    if (ah.reply_pending && (s32)(now - ah.reply_at) >= 0) {
        ah.reply_pending = 0;
        send_reply(st);
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - ah.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and hop on by the clock.
    st->lost_frames++;
    ah.lost_slots++;
    st->link = RX_HOLD;
    ah.due += PERIOD_US;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 0);
        for (int ch = 0; ch < NUM_OUT; ch++)
            if (ah.fs_us[ch] != NO_FAILSAFE)
                st->pulse_us[ch] = ah.fs_us[ch];
        listen(1);
        return;
    }
    ah.hop = (u8)((ah.hop + 1) % NUM_HOPS);
    listen(0);
}

static int serves(int protocol) { return protocol == PROTOCOL_AFHDS2A; }

extern const struct RadioRx AFHDS2A_RX = {"AFHDS-2A", serves, power_on, resume, tick, bind_to};
