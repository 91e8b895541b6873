// The virtual Hubsan quadcopter receiver (H107, H301, H501 families): answers
// the transmitter's four-step bind handshake under the common bind chip ID
// and then under the session ID it hands back, takes the link's channel from
// the bind packets, decodes the four sticks (0x80 centre, 128 steps per
// 100 %) and the switch flags of the control packets, follows the H107's
// video packet to its channel 35 above every fifth frame, answers every
// frame in the transmitter's receive slots with its battery voltage, and
// holds and then stops its pulses when packets stop (the link sends no
// fail-safe positions). Bound, it keeps its session ID, as the H301 and H501
// do, and answers a new bind only from the same transmitter.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/a7105_model.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define HUB_LEN 16
#define HUB_STICKS 4
#define HUB_CHANNELS 12
#define HUB_CYCLE 5

// Protocol time, in microseconds (virtual milliseconds).
static const u32 FRAME_US = 10000;
// A frame is lost when it has not ended this long after it was due.
static const u32 MISS_MARGIN_US = 1000;
// Frames stop: the outputs hold, and stop after this long.
static const u32 FAILSAFE_US = 1000000;
// Answers go out this long after the packet has ended: inside the
// transmitter's listening time after a bind packet (3000 .. 7500 us after
// its start) and before its third receive slot after a control packet.
static const u32 REPLY_DELAY_US = 1500;
// In the handshake: back to the bind chip ID when the transmitter has said
// nothing under the session ID for this long (it missed an answer and
// started over).
static const u32 HANDSHAKE_US = 30000;
// After the last answer of the handshake the receiver stays on the bind
// set-up this long, to answer the last step again should the transmitter
// have missed it; the first control packet comes later.
static const u32 BIND_DONE_US = 25000;
// Bound and without a link: it listens by turns for its control packets and
// for the bind packets of its transmitter, this long each.
static const u32 TURN_US = 25000;

// The common bind chip ID and the code register before and after the bind
// (no CRC, then CRC), at data rate register 4 (100 kbit/s).
static const u32 BIND_CHIP_ID = 0x55201041;
static const u8 CODE_BIND = 0x07, CODE_DATA = 0x0F, RATE_REG = 0x04;
// The link's channels: 20 .. 130 in steps of 10; the video packet comes 35
// channels above.
static const u8 CHANNELS[HUB_CHANNELS] = {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
static const u8 VTX_OFFSET = 35;
// Bind packet types; the answer to the last step says so in byte 1.
static const u8 BIND_FIRST = 1, BIND_ID = 3, BIND_LAST = 9;
// What an H107 puts in bytes 6-14 of its bind packets; an H501 marks bytes 7-8.
static const u8 H107_BIND_TAIL[9] = {0x08, 0xE4, 0xEA, 0x9E, 0x50, 0xDB, 0x04, 0x26, 0x79};
static const u8 H501_MARK[2] = {0x62, 0x16};
// Frame types.
static const u8 TYPE_CONTROL = 0x20, TYPE_VTX = 0x40, TELEM_H107 = 0xE1, TELEM_H501 = 0xE7;
// The transmitter ID the H301 and H501 check in bytes 11-14.
static const u8 TXID[4] = {0xDB, 0x04, 0x26, 0x79};
static const int TELEM_VOLTAGE_BYTE = 13;

// Pulse widths: 1500 us centre, 500 us for 128 steps (100 %); a switch flag
// gives 1000 (off) or 2000 us (on).
static const s32 CENTRE_US = 1500, SPAN_US = 500, STICK_CENTRE = 0x80, STICK_SPAN = 128;
static const u16 FLAG_OFF_US = 1000, FLAG_ON_US = 2000;

enum HubFamily {
    FAMILY_H107,  // 8 outputs, video packet, flags LED, flip, video, headless
    FAMILY_H301,  // 11 outputs, checks the transmitter ID
    FAMILY_H501,  // as the H301, its own telemetry type
};

// Where the receiver is in binding.
enum HubPhase {
    PHASE_WAIT,       // listening for the first bind packet (bound or not)
    PHASE_FIRST,      // answered the first step, under the bind chip ID still
    PHASE_HANDSHAKE,  // answering the steps under the session ID
    PHASE_BIND_DONE,  // answered the last step, on the bind set-up still
    PHASE_DATA,       // listening for control packets
};

// Switch flags: output, byte, bit, per family.
struct HubFlag {
    u8 output, byte, bit;
};
static const struct HubFlag H107_FLAGS[] = {{4, 9, 0x04}, {5, 9, 0x08}, {6, 9, 0x10}, {7, 9, 0x20}};
static const struct HubFlag H501_FLAGS[] = {{4, 9, 0x01},  {5, 9, 0x02},  {6, 9, 0x04}, {7, 9, 0x08},
                                             {8, 10, 0x01}, {9, 10, 0x02}, {10, 10, 0x04}};

static struct {
    struct RxState* st;
    int station;
    u32 session;          // the link's chip ID, handed over in the bind
    u8 channel;           // the link's channel
    u8 family;            // enum HubFamily
    u8 phase;             // enum HubPhase
    u32 phase_until;      // end of the handshake's or the bind's wait
    u32 turn_until;       // bound without a link: end of this turn
    u8 slot;              // the next frame's place in the H107's five-frame cycle
    u8 synced;            // the cycle is known
    u32 due;              // clock at which the next frame has ended
    u16 vtx_mhz;          // the video frequency the H107 was told
    u8 reply_pending;
    u32 reply_at;
    u32 reply_freq;
    u8 reply_addr[4];     // the chip ID the frame answered came under
    u8 reply_code;
    u8 reply[HUB_LEN];
} hub;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"Hubsan receiver", AIR_RECEIVER, {}, heard};

static u32 word_of(const u8* p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

static u8 sum_of(const u8* p)
{
    u8 sum = 0;
    for (int i = 0; i < HUB_LEN; i++)
        sum = (u8)(sum + p[i]);
    return sum;
}

static u8 outputs_of(u8 family)
{
    return family == FAMILY_H107 ? 8 : 11;
}

// The H107 sends its video packet in the fifth frame of each cycle.
static int vtx_slot()
{
    return hub.family == FAMILY_H107 && hub.synced && hub.slot == HUB_CYCLE - 1;
}

static void listen_as(u32 chip_id, u32 freq, u8 code)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_A7105;
    l.freq_khz = freq;
    for (int i = 0; i < 4; i++)
        l.addr[i] = (u8)(chip_id >> (24 - 8 * i));
    l.addr_len = 4;
    l.crc_seed = A7105MODEL_CrcSeed(code, RATE_REG);
    AIR_Listen(hub.station, &l);
}

// Listens under the bind chip ID on every channel, under the session ID on
// the link's channel with the bind set-up, or for the next frame.
static void listen()
{
    switch (hub.phase) {
    case PHASE_FIRST:
        listen_as(BIND_CHIP_ID, A7105MODEL_Freq(hub.channel), CODE_BIND);
        return;
    case PHASE_HANDSHAKE:
    case PHASE_BIND_DONE:
        listen_as(hub.session, A7105MODEL_Freq(hub.channel), CODE_BIND);
        return;
    case PHASE_DATA: {
        // Not yet in step with an H107's cycle: wait for its video packet.
        int vtx = hub.family == FAMILY_H107 && (!hub.synced || vtx_slot());
        listen_as(hub.session, A7105MODEL_Freq((u8)(hub.channel + (vtx ? VTX_OFFSET : 0))), CODE_DATA);
        return;
    }
    default:
        listen_as(BIND_CHIP_ID, AIR_ANY_FREQ, CODE_BIND);
        return;
    }
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&hub, 0, sizeof(hub));
    hub.st = st;
    hub.station = AIR_Attach(&station);
    hub.phase = PHASE_WAIT;
    st->link = RX_UNBOUND;
    listen();
}

// Bound, without a link: control packets first, then the bind by turns.
static void start_turns(u32 now)
{
    hub.phase = PHASE_DATA;
    hub.turn_until = now + TURN_US;
    listen();
}

// Back to waiting for the first bind step (for a turn, when bound).
static void wait_for_bind(u32 now)
{
    hub.phase = PHASE_WAIT;
    hub.turn_until = now + TURN_US;
    listen();
}

static void resume(struct RxState* st)
{
    hub.st = st;
    hub.station = AIR_Attach(&station);
    hub.reply_pending = 0;
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->link = RX_HOLD;
        hub.due = EMU_NowMs() + FRAME_US;
    }
    if (st->bound && st->link != RX_HOLD) {
        hub.synced = 0;
        start_turns(EMU_NowMs());
    } else {
        listen();
    }
}

// Bound earlier to a transmitter with session ID `id`: an H301 or H501 that
// keeps its binding, on the channel the session ID gives.
static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    hub.session = id;
    hub.channel = CHANNELS[id % HUB_CHANNELS];
    hub.family = FAMILY_H301;
    st->bound = 1;
    st->bound_id = id;
    st->num_outputs = outputs_of(hub.family);
    st->link = RX_SEARCHING;
    start_turns(EMU_NowMs());
}

static void queue_reply(const struct AirFrame* f, u8 code)
{
    hub.reply[HUB_LEN - 1] = (u8)(256 - (u8)(sum_of(hub.reply) - hub.reply[HUB_LEN - 1]));
    hub.reply_pending = 1;
    hub.reply_at = f->end_ms + REPLY_DELAY_US;
    hub.reply_freq = f->freq_khz;
    memcpy(hub.reply_addr, f->addr, sizeof(hub.reply_addr));
    hub.reply_code = code;
}

// A step of the handshake: the answer names the step in byte 1 and carries
// the session ID, the chip ID of the link from now on, in bytes 2-5.
static void answer_step(const struct AirFrame* f, u8 type)
{
    memset(hub.reply, 0, sizeof(hub.reply));
    hub.reply[0] = (u8)(type + 1);
    hub.reply[1] = type;
    for (int i = 0; i < 4; i++)
        hub.reply[2 + i] = (u8)(hub.session >> (24 - 8 * i));
    queue_reply(f, CODE_BIND);
}

// A bind packet heard; 0 when it is none this receiver answers.
static int bind_packet(struct RxState* st, const struct AirFrame* f)
{
    const u8* p = f->data;
    u8 type = p[0];
    if (type != BIND_FIRST && type != BIND_ID && type != BIND_LAST)
        return 0;
    if (p[1] < CHANNELS[0] || p[1] > CHANNELS[HUB_CHANNELS - 1] || A7105MODEL_Freq(p[1]) != f->freq_khz)
        return 0;
    // The last step may count its rounds in byte 2; bytes 3-5 are the ID.
    u32 session = word_of(p + 2);
    u32 mask = type == BIND_LAST ? 0x00FFFFFF : 0xFFFFFFFF;
    if (hub.phase == PHASE_WAIT) {
        // Only the first step starts a handshake; a bound receiver takes it
        // from its own transmitter only.
        if (type != BIND_FIRST || (st->bound && session != st->bound_id))
            return 0;
        hub.session = session;
        hub.channel = p[1];
        hub.family = memcmp(p + 6, H107_BIND_TAIL, sizeof(H107_BIND_TAIL)) == 0 ? FAMILY_H107
                     : memcmp(p + 7, H501_MARK, sizeof(H501_MARK)) == 0          ? FAMILY_H501
                                                                                  : FAMILY_H301;
        hub.phase = PHASE_FIRST;
    } else if ((session & mask) != (hub.session & mask) || p[1] != hub.channel ||
               (hub.phase == PHASE_FIRST && type == BIND_LAST)) {
        return 0;
    } else if (type == BIND_LAST) {
        // Bound; the transmitter goes on to its control packets.
        hub.phase = PHASE_BIND_DONE;
        hub.slot = 0;
        hub.synced = 1;
        st->bound = 1;
        st->bound_id = hub.session;
        st->num_outputs = outputs_of(hub.family);
        if (st->link != RX_LINKED && st->link != RX_HOLD)
            st->link = RX_SEARCHING;
    } else if (type == BIND_ID || hub.phase != PHASE_FIRST) {
        // The answer to the second step hands over the ID: the transmitter
        // talks under it from now on.
        hub.phase = PHASE_HANDSHAKE;
    }
    answer_step(f, type);
    hub.phase_until = f->end_ms + (hub.phase == PHASE_BIND_DONE ? BIND_DONE_US : HANDSHAKE_US);
    listen();
    return 1;
}

static u16 stick_us(u8 value)
{
    return (u16)(CENTRE_US + ((s32)value - STICK_CENTRE) * SPAN_US / STICK_SPAN);
}

// Aileron, elevator, throttle and rudder on outputs 1-4 (the packet has
// elevator and rudder the other way round), then the switch flags.
static void control_packet(struct RxState* st, const u8* p)
{
    st->pulse_us[0] = stick_us(p[8]);
    st->pulse_us[1] = stick_us((u8)(255 - p[6]));
    st->pulse_us[2] = stick_us(p[2]);
    st->pulse_us[3] = stick_us((u8)(255 - p[4]));
    const struct HubFlag* flags = hub.family == FAMILY_H107 ? H107_FLAGS : H501_FLAGS;
    int n = hub.family == FAMILY_H107 ? (int)NUM_ELEMS(H107_FLAGS) : (int)NUM_ELEMS(H501_FLAGS);
    for (int i = 0; i < n; i++)
        st->pulse_us[flags[i].output] = (p[flags[i].byte] & flags[i].bit) ? FLAG_ON_US : FLAG_OFF_US;
}

// The battery voltage in 1/10 V in byte 13, under the family's type.
static void answer_frame(struct RxState* st, const struct AirFrame* f)
{
    memset(hub.reply, 0, sizeof(hub.reply));
    hub.reply[0] = hub.family == FAMILY_H501 ? TELEM_H501 : TELEM_H107;
    s32 decivolts = RADIO_Sensor(RADIO_SENSOR_BATT) / 100;
    hub.reply[TELEM_VOLTAGE_BYTE] = (u8)(decivolts < 0 ? 0 : decivolts > 255 ? 255 : decivolts);
    queue_reply(f, CODE_DATA);
    st->telemetry_sent++;
}

static int data_frame(struct RxState* st, const struct AirFrame* f, u8 rssi)
{
    const u8* p = f->data;
    if (p[0] == TYPE_VTX) {
        if (hub.family != FAMILY_H107 || f->freq_khz != A7105MODEL_Freq((u8)(hub.channel + VTX_OFFSET)))
            return 0;
        hub.vtx_mhz = (u16)(p[1] << 8 | p[2]);
        hub.slot = 0;
        hub.synced = 1;
    } else if (p[0] == TYPE_CONTROL) {
        if (hub.family != FAMILY_H107 && memcmp(p + 11, TXID, sizeof(TXID)) != 0)
            return 0;
        control_packet(st, p);
        hub.slot = (u8)((hub.slot + 1) % HUB_CYCLE);
    } else {
        return 0;
    }
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = A7105MODEL_Channel(f->freq_khz);
    st->last_frame_ms = EMU_NowMs();
    hub.due = f->end_ms + FRAME_US;
    answer_frame(st, f);
    listen();
    return 1;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = hub.st;
    if (!st)
        return;
    if (!crc_ok || f->len != HUB_LEN || sum_of(f->data) != 0) {
        st->ignored++;
        return;
    }
    int ok = hub.phase == PHASE_DATA ? data_frame(st, f, rssi) : bind_packet(st, f);
    if (!ok)
        st->ignored++;
}

static void send_reply()
{
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_A7105;
    f.freq_khz = hub.reply_freq;
    memcpy(f.addr, hub.reply_addr, sizeof(hub.reply_addr));
    f.addr_len = 4;
    f.crc_seed = A7105MODEL_CrcSeed(hub.reply_code, RATE_REG);
    f.len = HUB_LEN;
    memcpy(f.data, hub.reply, HUB_LEN);
    f.power = 7;
    AIR_Send(hub.station, &f, A7105MODEL_AirTime(hub.reply_code, RATE_REG, HUB_LEN));
}

static void tick(struct RxState* st, u32 now)
{
    if (hub.reply_pending && (s32)(now - hub.reply_at) >= 0) {
        hub.reply_pending = 0;
        send_reply();
    }
    if ((hub.phase == PHASE_FIRST || hub.phase == PHASE_HANDSHAKE || hub.phase == PHASE_BIND_DONE) &&
        (s32)(now - hub.phase_until) >= 0) {
        // Bound at the end of the handshake: the control packets come.
        // Broken off: wait for the first step again.
        if (hub.phase == PHASE_BIND_DONE)
            start_turns(now);
        else
            wait_for_bind(now);
        return;
    }
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        if ((s32)(now - hub.due) < (s32)MISS_MARGIN_US)
            return;
        // The frame due is lost: hold, and keep the cycle on the clock.
        st->lost_frames++;
        st->link = RX_HOLD;
        hub.due += FRAME_US;
        hub.slot = (u8)((hub.slot + 1) % HUB_CYCLE);
        if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
            RX_EnterFailsafe(st, 1);
            hub.synced = 0;
            start_turns(now);
            return;
        }
        listen();
        return;
    }
    // Bound without a link: the control packets and the bind by turns.
    if (st->bound && (hub.phase == PHASE_DATA || hub.phase == PHASE_WAIT) && (s32)(now - hub.turn_until) >= 0) {
        if (hub.phase == PHASE_WAIT)
            start_turns(now);
        else
            wait_for_bind(now);
    }
}

static int serves(int protocol) { return protocol == PROTOCOL_HUBSAN; }

extern const struct RadioRx HUBSAN_RX = {"Hubsan", serves, power_on, resume, tick, bind_to};
