// The virtual CFlie receiver: a quadcopter's nRF24L01 on one channel and bit
// rate of its own (from the factory channel 80 at 2 Mbit/s; bound to an ID,
// the ID's: rate code x 100 + channel, rate code 0 250 kbit/s, 1 1 Mbit/s,
// 2 2 Mbit/s), address E7 E7 E7 E7 E7, with auto-acknowledge and dynamic
// payloads. Its chip acknowledges every sound frame, so a transmitter that
// searches the channels and rates finds it where it listens, and nowhere
// else. The data are CRTP packets: the commander setpoint (header 0x30; roll
// and pitch in degrees, +-30 full, the yaw rate in degrees per second, +-200
// full, as floats; the thrust as a word, 0 .. 65535) or the CPPM setpoint
// (header 0x70, type 3, the number of aux channels, then roll, pitch, yaw,
// thrust and the aux channels as pulse widths of 1000 .. 2000 us). Outputs
// in the transmitter's order: roll, pitch, thrust, yaw, then the aux
// channels. The acknowledgement of a data packet carries the battery voltage
// (millivolts) as the model's "Telemetry" option asks: a link packet (0xF3,
// the voltage) for "ACKPKT", a log packet of block 0 (0x52, 0, a 24-bit
// timestamp in ms, the voltage) for "CRTPLOG". No fail-safe positions: hold,
// then no pulse.
#include <cmath>
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/nrf_rx_link.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define MAX_OUT 12
#define MAX_AUX 8

static const u32 PERIOD_US = 10000;
static const u32 FACTORY_ID = 280;
static const u8 CRC_LEN = 2;
// The chip's switch from receiving to sending before an acknowledgement.
static const u32 TURNAROUND_US = 130;
static const u8 HDR_COMMANDER = 0x30;
static const u8 HDR_SETPOINT = 0x70;
static const u8 SETPOINT_CPPM = 3;
static const u8 HDR_LINK = 0xF3;
static const u8 HDR_LOG = 0x52;
static const int RPYT_LEN = 15;
static const int CPPM_HEAD = 3;
static const float MAX_ANGLE = 30.0f;
static const float MAX_YAW_RATE = 200.0f;
enum { TELEM_OFF = 0, TELEM_ACKPKT = 1, TELEM_CRTPLOG = 2 };

static struct {
    struct NrfLink link;
    u8 ack_pending;     // an acknowledgement to send at ack_at
    u32 ack_at;
    struct AirFrame ack;
} cf;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"CFlie receiver", AIR_RECEIVER, {}, heard};

static u32 rate_of(u32 id)
{
    static const u32 rates[3] = {250000, 1000000, 2000000};
    const u32 code = id / 100;
    return rates[code < 3 ? code : 0];
}

// Tuned to the ID's channel and rate; bound, searching until a packet.
static void tune(u32 id)
{
    struct NrfLink* l = &cf.link;
    l->rate = rate_of(id);
    l->hops[0] = (u8)(id % 100);
    NRFLINK_Bound(l, id, 4);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&cf, 0, sizeof(cf));
    struct NrfLink* l = &cf.link;
    l->st = st;
    l->station = AIR_Attach(&station);
    l->crc = CRC_LEN;
    l->enhanced = 1;
    l->addr_len = NRFLINK_ADDR;
    memset(l->addr, 0xE7, NRFLINK_ADDR);
    l->num_hops = 1;
    l->per_hop = 1;
    l->period_us = PERIOD_US;
    tune(FACTORY_ID);
}

static void resume(struct RxState* st)
{
    NRFLINK_Resume(&cf.link, st, &station);
    cf.ack_pending = 0;
    NRFLINK_Listen(&cf.link);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    tune(id);
}

static u16 word_at(const u8* p) { return (u16)(p[0] | p[1] << 8); }

static void put_word(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

// A float of -full .. +full (beyond it held at the end) as 1000 .. 2000 us;
// 0 for a value that is no number.
static u16 float_pulse(const u8* p, float full)
{
    float v;
    memcpy(&v, p, sizeof(v));
    if (!std::isfinite(v))
        return 0;
    v = v / full;
    v = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
    return (u16)lroundf(1500.0f + 500.0f * v);
}

static u16 width(const u8* p)
{
    const u16 w = word_at(p);
    return w < 1000 || w > 2000 ? 0 : w;
}

// The packet's outputs into `out` (their number), or 0 for a packet that is
// no setpoint or has a value out of range.
static int decode(const u8* p, int len, u16* out)
{
    if (len == RPYT_LEN && p[0] == HDR_COMMANDER) {
        out[0] = float_pulse(p + 1, MAX_ANGLE);
        out[1] = float_pulse(p + 5, MAX_ANGLE);
        out[3] = float_pulse(p + 9, MAX_YAW_RATE);
        out[2] = (u16)(1000 + (word_at(p + 13) * 1000 + 32767) / 65535);
        return out[0] && out[1] && out[3] ? 4 : 0;
    }
    if (len >= CPPM_HEAD && p[0] == HDR_SETPOINT && p[1] == SETPOINT_CPPM) {
        const int aux = p[2];
        if (aux > MAX_AUX || len != CPPM_HEAD + 8 + 2 * aux)
            return 0;
        static const int order[4] = {0, 1, 3, 2};   // roll, pitch, yaw, thrust
        for (int i = 0; i < 4 + aux; i++) {
            const u16 w = width(p + CPPM_HEAD + 2 * i);
            if (!w)
                return 0;
            out[i < 4 ? order[i] : i] = w;
        }
        return 4 + aux;
    }
    return 0;
}

// The acknowledgement of `f`, with the battery where the model asks for it.
static void queue_ack(const struct AirFrame* f, int data)
{
    struct AirFrame* a = &cf.ack;
    memset(a, 0, sizeof(*a));
    a->family = AIR_NRF24L01;
    a->freq_khz = f->freq_khz;
    a->addr_len = f->addr_len;
    memcpy(a->addr, f->addr, f->addr_len);
    a->crc_seed = NRFMODEL_CrcSeed(CRC_LEN, 1, cf.link.rate);
    a->power = 7;
    const s32 mv = RADIO_Sensor(RADIO_SENSOR_BATT);
    const u32 v = (u32)(mv < 0 ? 0 : mv > 0xFFFF ? 0xFFFF : mv);
    const int mode = Model.proto_opts[0];
    if (data && mode == TELEM_ACKPKT) {
        a->data[0] = HDR_LINK;
        put_word(a->data + 1, v);
        a->len = 3;
    } else if (data && mode == TELEM_CRTPLOG) {
        const u32 ms = EMU_NowMs() / 1000;
        a->data[0] = HDR_LOG;
        a->data[1] = 0;
        a->data[2] = (u8)ms;
        a->data[3] = (u8)(ms >> 8);
        a->data[4] = (u8)(ms >> 16);
        put_word(a->data + 5, v);
        a->len = 7;
    }
    cf.ack_pending = 1;
    cf.ack_at = f->end_ms + TURNAROUND_US;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = cf.link.st;
    if (!st)
        return;
    if (!crc_ok) {
        st->ignored++;
        return;
    }
    u16 out[MAX_OUT] = {};
    const int n = decode(f->data, f->len, out);
    // The chip answers every frame it takes in; the search's 1-byte
    // packets are only answered.
    queue_ack(f, n != 0);
    if (f->len == 1 && f->data[0] == 0xFF)
        return;
    if (!n) {
        st->ignored++;
        return;
    }
    if (NRFLINK_Take(&cf.link, f, rssi)) {
        st->num_outputs = (u8)n;
        memset(st->pulse_us, 0, sizeof(st->pulse_us));
        memcpy(st->pulse_us, out, sizeof(u16) * n);
    }
}

static void tick(struct RxState* st, u32 now)
{
    if (cf.ack_pending && (s32)(now - cf.ack_at) >= 0) {
        cf.ack_pending = 0;
            AIR_Send(cf.link.station, &cf.ack,
                 NRFMODEL_AirTime(cf.link.rate, cf.ack.addr_len, 1, cf.ack.len, CRC_LEN));
        if (cf.ack.len)
            st->telemetry_sent++;
    }
    NRFLINK_Tick(&cf.link, now);
}

static int serves(int protocol) { return protocol == PROTOCOL_CFlie; }

extern const struct RadioRx CFLIE_RX = {"CFlie", serves, power_on, resume, tick, bind_to};
