// The virtual J6Pro receiver: answers the transmitter's bind request on
// channel 82 with the ID echoed on channel 83, binds from the confirmation
// packets on channel 84 (the ID and the three hop channels), follows the
// four sends of each frame over the hops, turns each 10-bit channel value
// (512 centre, +-400 = +-100 %) into 1000 .. 2000 us on twelve outputs, and
// holds and then stops its pulses when packets stop (the link sends no
// fail-safe positions). There is no telemetry.
//
// The data packets carry no ID: a receiver tells its transmitter by the hop
// channels it learnt at the bind. The first and the last send of a frame go
// out on the same channel, so the receiver finds its place in the frame from
// a packet on the second or third hop, and keeps it by the clock.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define J6_LEN 15
#define J6_BIND_LEN 9
#define J6_HOPS 3
#define J6_ID_LEN 4
#define J6_OUTPUTS 12
#define J6_SENDS 4

static const u8 BIND_CHANNEL = 82, REPLY_CHANNEL = 83, CONFIRM_CHANNEL = 84;
static const u8 TYPE_BIND = 0x01, TYPE_REPLY = 0x03, TYPE_CONFIRM = 0x05;
// The chip's channels: the hops lie below this.
static const u8 NUM_RF_CHANNELS = 80;

// Protocol time, in microseconds (virtual milliseconds).
// The gap after each send of a frame, and the hop each send goes out on.
static const u32 SEND_GAP_US[J6_SENDS] = {3550, 3550, 3550, 13900};
static const u8 SEND_HOP[J6_SENDS] = {0, 1, 2, 0};
static const u32 MISS_MARGIN_US = 700;
static const u32 FAILSAFE_US = 1000000;
// The transmitter listens from 3000 us after the start of its bind request
// for 30000 us; the answer goes out 1000 us into that window. The first
// confirmation follows about 34000 us after the answer.
static const u32 REPLY_AFTER_US = 4000;
static const u32 CONFIRM_WAIT_US = 45000;
// The hops of another transmitter (`radio bind ID`).
static const u8 OTHER_HOPS[J6_HOPS] = {30, 45, 60};

// Pulse widths: 1500 us centre, +-500 us at +-400 (+-100 %).
static const s32 CENTRE_US = 1500, SPAN_US = 500, VALUE_CENTRE = 512, VALUE_SPAN = 400;

static const u8 SOP_CODE[8] = {0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};

enum J6Phase {
    J6_IDLE,          // unbound on the bind channel, or bound and receiving
    J6_REPLY_DUE,     // a bind request heard; the answer goes at reply_at
    J6_CONFIRM_WAIT,  // answered; a confirmation is due before confirm_by
};

static struct {
    struct RxState* st;
    int station;
    u8 hops[J6_HOPS];
    u8 phase;             // enum J6Phase
    u8 offer[J6_BIND_LEN - 1]; // the ID and hops of the request answered
    u32 reply_at, confirm_by;
    u8 in_step;           // the place in the frame is known
    u8 next;              // the send of the frame due next
    u32 due;              // clock at which it has ended
} j6;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"J6Pro receiver", AIR_RECEIVER, {}, heard};

static void listen_on(u32 freq_khz)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CYRF6936;
    l.freq_khz = freq_khz;
    memcpy(l.addr, SOP_CODE, 8);
    l.addr_len = 8;
    l.crc_seed = 0;
    AIR_Listen(j6.station, &l);
}

// Where the receiver listens when nothing is due: unbound on the bind
// channel; bound and out of step on every channel (data on its hops, and a
// new bind request); in step on the hop of the send due.
static void listen_idle()
{
    const struct RxState* st = j6.st;
    if (!st->bound)
        listen_on(AIR_CyrfFreq(BIND_CHANNEL));
    else if (!j6.in_step)
        listen_on(AIR_ANY_FREQ);
    else
        listen_on(AIR_CyrfFreq(j6.hops[SEND_HOP[j6.next]]));
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&j6, 0, sizeof(j6));
    j6.st = st;
    j6.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    listen_idle();
}

static void resume(struct RxState* st)
{
    j6.st = st;
    j6.station = AIR_Attach(&station);
    j6.phase = J6_IDLE;
    j6.in_step = 0;
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen_idle();
}

static void take_binding(struct RxState* st, u32 id, const u8* hops)
{
    memcpy(j6.hops, hops, J6_HOPS);
    st->bound = 1;
    st->bound_id = id;
    st->num_outputs = J6_OUTPUTS;
    if (st->link == RX_UNBOUND)
        st->link = RX_SEARCHING;
    j6.in_step = 0;
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    take_binding(st, id, OTHER_HOPS);
    listen_idle();
}

static u32 id_of(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// Three different channels below the chip's last.
static int sound_hops(const u8* h)
{
    for (int i = 0; i < J6_HOPS; i++)
        if (h[i] >= NUM_RF_CHANNELS || h[(i + 1) % J6_HOPS] == h[i])
            return 0;
    return 1;
}

static int hop_index(u32 freq)
{
    for (int i = 0; i < J6_HOPS; i++)
        if (AIR_CyrfFreq(j6.hops[i]) == freq)
            return i;
    return -1;
}

// Twelve 10-bit values as one little-endian bit stream, channel 1 first.
static void data_packet(struct RxState* st, const u8* p)
{
    for (int ch = 0; ch < J6_OUTPUTS; ch++) {
        int bit = ch * 10;
        s32 v = ((p[bit / 8] | p[bit / 8 + 1] << 8) >> (bit % 8)) & 0x3FF;
        st->pulse_us[ch] = (u16)(CENTRE_US + (v - VALUE_CENTRE) * SPAN_US / VALUE_SPAN);
    }
}

static void good_frame(struct RxState* st, u8 rssi, u8 channel)
{
    st->frames++;
    st->rssi = rssi;
    st->channel = channel;
    st->last_frame_ms = EMU_NowMs();
}

// A request: 9 bytes of type 1, the ID, three sound hops and the length.
static int bind_request(struct RxState* st, const struct AirFrame* f, u8 rssi)
{
    const u8* p = f->data;
    if (f->len != J6_BIND_LEN || p[0] != TYPE_BIND || p[8] != J6_BIND_LEN || !sound_hops(p + 5))
        return 0;
    memcpy(j6.offer, p + 1, sizeof(j6.offer));
    j6.phase = J6_REPLY_DUE;
    j6.reply_at = f->start_ms + REPLY_AFTER_US;
    good_frame(st, rssi, BIND_CHANNEL);
    return 1;
}

// A confirmation of the request answered binds; once bound, the rest of
// them are good frames of the link.
static int confirmation(struct RxState* st, const struct AirFrame* f, u8 rssi)
{
    const u8* p = f->data;
    if (f->len != J6_LEN || p[0] != TYPE_CONFIRM)
        return 0;
    if (j6.phase == J6_CONFIRM_WAIT) {
        if (memcmp(p + 1, j6.offer, J6_ID_LEN + J6_HOPS) != 0)
            return 0;
        take_binding(st, id_of(p + 1), p + 5);
        j6.phase = J6_IDLE;
    } else if (!st->bound || id_of(p + 1) != st->bound_id || memcmp(p + 5, j6.hops, J6_HOPS) != 0) {
        return 0;
    }
    good_frame(st, rssi, CONFIRM_CHANNEL);
    return 1;
}

static void data(struct RxState* st, const struct AirFrame* f, u8 rssi, int hop)
{
    u32 end = f->end_ms;
    int on_time = (s32)(end - j6.due) <= (s32)MISS_MARGIN_US && (s32)(j6.due - end) <= (s32)MISS_MARGIN_US;
    int send;
    if (j6.in_step && hop == SEND_HOP[j6.next] && on_time)
        send = j6.next;
    else
        // Out of step: the second and third hop tell the place in the frame;
        // the first hop carries both the first and the last send.
        send = hop == 1 ? 1 : hop == 2 ? 2 : -1;
    data_packet(st, f->data);
    st->link = RX_LINKED;
    good_frame(st, rssi, j6.hops[hop]);
    j6.in_step = send >= 0;
    if (j6.in_step) {
        j6.next = (u8)((send + 1) % J6_SENDS);
        j6.due = end + SEND_GAP_US[send];
    }
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = j6.st;
    if (!st)
        return;
    int ok = 0;
    if (crc_ok) {
        if (f->freq_khz == AIR_CyrfFreq(BIND_CHANNEL))
            ok = j6.phase == J6_IDLE && bind_request(st, f, rssi);
        else if (f->freq_khz == AIR_CyrfFreq(CONFIRM_CHANNEL))
            ok = confirmation(st, f, rssi);
        else if (st->bound && j6.phase == J6_IDLE && f->len == J6_LEN && hop_index(f->freq_khz) >= 0) {
            data(st, f, rssi, hop_index(f->freq_khz));
            ok = 1;
        }
    }
    if (!ok)
        st->ignored++;
    if (j6.phase == J6_IDLE)
        listen_idle();
}

static void send_reply()
{
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_CYRF6936;
    f.freq_khz = AIR_CyrfFreq(REPLY_CHANNEL);
    memcpy(f.addr, SOP_CODE, 8);
    f.addr_len = 8;
    f.crc_seed = 0;
    f.len = J6_LEN;
    f.data[0] = TYPE_REPLY;
    memcpy(f.data + 1, j6.offer, sizeof(j6.offer));
    f.power = 7;
    // 8DR with 32-chip codes: 250 kbit/s, as the transmitter sends.
    AIR_Send(j6.station, &f, 64 + (J6_LEN + 3) * 8 * 4);
}

static void enter_failsafe(struct RxState* st)
{
    RX_EnterFailsafe(st, 1);
    j6.in_step = 0;
}

static void tick(struct RxState* st, u32 now)
{
    if (j6.phase == J6_REPLY_DUE && (s32)(now - j6.reply_at) >= 0) {
        send_reply();
        j6.phase = J6_CONFIRM_WAIT;
        j6.confirm_by = now + CONFIRM_WAIT_US;
        listen_on(AIR_CyrfFreq(CONFIRM_CHANNEL));
    } else if (j6.phase == J6_CONFIRM_WAIT && (s32)(now - j6.confirm_by) >= 0) {
        // No confirmation: the transmitter missed the answer and asks again.
        j6.phase = J6_IDLE;
        listen_idle();
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        enter_failsafe(st);
        if (j6.phase == J6_IDLE)
            listen_idle();
        return;
    }
    if (!j6.in_step || (s32)(now - j6.due) < (s32)MISS_MARGIN_US)
        return;
    // The send due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    j6.due += SEND_GAP_US[j6.next];
    j6.next = (u8)((j6.next + 1) % J6_SENDS);
    if (j6.phase == J6_IDLE)
        listen_idle();
}

static int serves(int protocol) { return protocol == PROTOCOL_J6PRO; }

extern const struct RadioRx J6PRO_RX = {"J6Pro", serves, power_on, resume, tick, bind_to};
