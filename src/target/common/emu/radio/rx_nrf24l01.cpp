// The virtual receiver of the nRF24L01 toy protocols that share the family's
// engine and its bind packet (all but KN, ESky150, BlueFly, CFlie and HiSky,
// whose bind packets are their own): binds from the bind packet (data
// address, hop channels, 8-bit sum) and answers it where the member waits for
// an answer (HM830, FY326, ASSAN, iNAV, GW008, CX10 Blue-A: the data address
// back, or 1 in the byte the member names), learns the transmitter ID from
// the first data packet, and decodes the data packets (throttle, rudder,
// elevator, aileron as bytes 0..255, the switch channels as flag bits) into
// pulses of 1000 .. 2000 us.
// It follows the member's hop list channel by channel, one slot per packet,
// and misses what is sent elsewhere. The list comes from the bind packet
// where it carries the whole list; the members whose bind packet has no room
// for it (HM830, MT99XX, FQ777, SLT, H377) or carries the list it binds on
// rather than the data hops (MJXq) spread their hops over the band by the
// first two ID bytes, and the receiver works the list out from the data
// address as their own receivers do. It searches every channel only while
// unbound, before its first frame and after losing the link (then the next
// frame heard sets it on the list again).
// Lost frames are counted by the member's frame slots: one packet a period,
// or, for SLT, frames of three packets a period apart and a long pause.
// iNAV's data packets are acknowledged (enhanced frames), each with a
// telemetry payload of the link quality, the receiver's battery and the
// sensors of RADIO_Sensor, 130 us after the packet, on its channel.
// The members have no fail-safe positions: when packets stop the outputs
// hold, then give no pulse.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"
#include "target/common/emu/radio/xn297_air.h"

#define MAX_ADDR 5
#define MAX_PAYLOAD 32
#define NUM_OUT 16
#define FIRST_SWITCH 4
#define NUM_SWITCHES 12
#define RX_HOPS 20

// Protocol time in microseconds (virtual milliseconds).
// From the end of a packet to the start of the answer to it: the chip's
// change from receiving to sending.
static const u32 TURNAROUND_US = 130;
static const u32 MISS_US = 50000;
static const u32 FAILSAFE_US = 1000000;
static const u32 RATE_1M = 1000000, RATE_250K = 250000;
// The transmitter listens with its chip's 2-byte CRC on.
static const int LINK_CRC = 2;

enum { PLAIN = 0, XN297, XN297_ENHANCED };
// Where the hop list comes from.
enum {
    HOPS_NONE = 0,        // not known: every channel is searched
    HOPS_BIND,            // the bind packet carries it after the address
    HOPS_ID,              // spread over the band by the first two ID bytes
};

struct NrfRxRow {
    int protocol;
    u8 radio;
    u32 bind_rate, rate;
    u8 addr_len;
    u8 payload_len;       // 0: the frame's length
    u8 bind_addr[MAX_ADDR];
    u8 answers;           // the transmitter waits for an answer to its bind packet
    u8 reply_byte;        // the answer carries 1 here (0: the data address instead)
    u8 num_channels;
    u8 hops_from;         // HOPS_BIND or HOPS_ID
    u8 num_hops;
    u8 per_hop;           // packets on each hop channel
    u8 frame_sends;       // packets a period apart in each frame; 0: one
    u32 frame_pause_us;   // from a frame's last packet to the next frame's first
    u8 acks;              // data packets are acknowledged, with a telemetry payload
};

// The bind set-up of the members this receiver serves.
static const struct NrfRxRow rows[] = {
    {PROTOCOL_HM830, PLAIN, RATE_1M, RATE_1M, 5, 7, {0x49, 0x26, 0x87, 0x7D, 0x2F}, 1, 0, 5, HOPS_ID, 4, 1, 0, 0, 0},
    {PROTOCOL_FY326, PLAIN, RATE_250K, RATE_250K, 3, 15, {0x15, 0x59, 0x23, 0xC6, 0x29}, 1, 0, 11, HOPS_BIND, 5, 1,
     0, 0, 0},
    {PROTOCOL_ASSAN, PLAIN, RATE_1M, RATE_250K, 4, 20, {0x80, 0x80, 0x80, 0xB8}, 1, 0, 8, HOPS_BIND, 2, 2, 0, 0, 0},
    {PROTOCOL_INAV, PLAIN, RATE_250K, RATE_250K, 5, 16, {0x52, 0x4E, 0x61, 0x76, 0x00}, 1, 0, 16, HOPS_BIND, 4, 1,
     0, 0, 1},
    {PROTOCOL_GW008, XN297_ENHANCED, RATE_1M, RATE_1M, 5, 15, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, 1, 0, 6, HOPS_BIND,
     4, 1, 0, 0, 0},
    {PROTOCOL_CX10, XN297, RATE_1M, RATE_1M, 5, 0, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, 1, 9, 12, HOPS_BIND, 4, 1, 0, 0, 0},
    {PROTOCOL_Q303, XN297, RATE_1M, RATE_1M, 5, 10, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, 0, 0, 11, HOPS_BIND, 4, 1, 0,
     0, 0},
    {PROTOCOL_MT99XX, XN297, RATE_1M, RATE_1M, 5, 9, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, 0, 0, 9, HOPS_ID, 16, 1, 0, 0, 0},
    {PROTOCOL_FQ777, PLAIN, RATE_250K, RATE_250K, 5, 8, {0xE7, 0xE7, 0xE7, 0xE7, 0x67}, 0, 0, 10, HOPS_ID, 4, 1, 0,
     0, 0},
    {PROTOCOL_SLT, PLAIN, RATE_250K, RATE_250K, 4, 7, {0x7E, 0xB8, 0x63, 0xA9}, 0, 0, 6, HOPS_ID, 15, 1, 3, 20000, 0},
    {PROTOCOL_H377, PLAIN, RATE_1M, RATE_1M, 5, 10, {0x12, 0x23, 0x23, 0x45, 0x78}, 0, 0, 6, HOPS_ID, 20, 1, 0, 0, 0},
    {PROTOCOL_ESKY, PLAIN, RATE_1M, RATE_1M, 4, 13, {0x73, 0x73, 0x73, 0x73}, 0, 0, 6, HOPS_BIND, 2, 1, 0, 0, 0},
    {PROTOCOL_HONTAI, XN297, RATE_1M, RATE_1M, 5, 12, {0xD2, 0xB5, 0x99, 0xB3, 0x4A}, 0, 0, 11, HOPS_BIND, 3, 1, 0,
     0, 0},
    {PROTOCOL_MJXQ, XN297, RATE_1M, RATE_1M, 5, 16, {0x6D, 0x6A, 0x77, 0x77, 0x77}, 0, 0, 12, HOPS_ID, 4, 1, 0, 0, 0},
};
#define NUM_ROWS (sizeof(rows) / sizeof(rows[0]))

static struct {
    struct RxState* st;
    int station;
    const struct NrfRxRow* row;
    u8 addr[MAX_ADDR];      // the data address learned from the bind packet
    u8 id[MAX_ADDR];
    u8 id_len;              // 0 until the first data packet
    u8 reply_pending;
    u32 reply_at;
    u8 reply_ch;
    u8 reply_addr[MAX_ADDR];
    u8 ack_pending;         // an acknowledgement to send on ack_ch at ack_at
    u32 ack_at;
    u8 ack_ch;
    u8 rebind;              // bound, and listening for its transmitter's bind packet
    u32 period;             // the shortest time between two good packets
    u32 due;                // when the next packet is due
    s8 slot;                // its place in the member's frame; -1: not known
    s8 last_slot;           // the place of the last good packet; -1: not known
    u8 hops[RX_HOPS];       // the hop list, from the bind packet or the ID
    u8 num_hops;            // 0: not known, every channel is searched
    u8 hop;                 // the hop channel tuned to while following
    u8 hop_packets;         // packets heard or missed on it
    u8 stride;              // hops from one slot to the next; 0: not known yet
    s8 last_index;          // the hop of the last good packet; -1: not known
} nr;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"nRF24L01 receiver", AIR_RECEIVER, {}, heard};

static const struct NrfRxRow* row_of(int protocol)
{
    for (unsigned i = 0; i < NUM_ROWS; i++)
        if (rows[i].protocol == protocol)
            return &rows[i];
    return nullptr;
}

static int xn297() { return nr.row->radio != PLAIN; }

// Bound: the data address; else, or when a member that binds at every
// start has gone silent, the bind address. XN297 frames are heard by the
// XN297 preamble the transmitter sends them to.
static int on_bind_address() { return !nr.st->bound || nr.rebind; }

// Tuned to one hop channel: bound with a known list and linked; searching
// every channel otherwise.
static int following() { return nr.num_hops && nr.stride && !on_bind_address() && nr.st->link == RX_LINKED; }

static void listen()
{
    const struct NrfRxRow* r = nr.row;
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_NRF24L01;
    l.freq_khz = following() ? NRFMODEL_Freq(nr.hops[nr.hop]) : AIR_ANY_FREQ;
    const u32 rate = on_bind_address() ? r->bind_rate : r->rate;
    if (xn297()) {
        l.addr_len = (u8)XN297AIR_PreambleAddr(r->addr_len, l.addr);
    } else {
        l.addr_len = r->addr_len;
        memcpy(l.addr, on_bind_address() ? r->bind_addr : nr.addr, r->addr_len);
    }
    // Acknowledged data packets carry the packet control field.
    l.crc_seed = NRFMODEL_CrcSeed(LINK_CRC, r->acks && !on_bind_address(), rate);
    AIR_Listen(nr.station, &l);
}

// The hops of the members that spread them by the ID: from channel 3 over 76
// channels, starting at ID byte 0 and stepping by an odd 5 .. 17 from ID
// byte 1. The ID bytes are the data address's first two.
static void hops_from_id(const u8* id)
{
    static const u8 FIRST = 3, SPAN = 76;
    const u8 start = (u8)(id[0] % SPAN);
    const u8 step = (u8)((id[1] % 7) * 2 + 5);
    nr.num_hops = nr.row->num_hops <= RX_HOPS ? nr.row->num_hops : RX_HOPS;
    for (int i = 0; i < nr.num_hops; i++)
        nr.hops[i] = (u8)(FIRST + (start + i * step) % SPAN);
}

static void power_on(struct RxState* st)
{
    const struct NrfRxRow* r = nr.row ? nr.row : &rows[0];
    memset(st, 0, sizeof(*st));
    memset(&nr, 0, sizeof(nr));
    nr.st = st;
    nr.row = r;
    nr.station = AIR_Attach(&station);
    nr.slot = nr.last_slot = nr.last_index = -1;
    st->link = RX_UNBOUND;
    listen();
}

static void resume(struct RxState* st)
{
    nr.st = st;
    nr.station = AIR_Attach(&station);
    nr.reply_pending = nr.ack_pending = 0;
    nr.slot = nr.last_slot = nr.last_index = -1;
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen();
}

static void bind_to(struct RxState* st, u32 id)
{
    const struct NrfRxRow* r = nr.row;
    power_on(st);
    for (int i = 0; i < 4; i++)
        nr.id[i] = nr.addr[i] = (u8)(id >> (24 - 8 * i));
    nr.id_len = 4;
    nr.stride = r->per_hop > 1 ? 1 : 0;
    nr.last_index = -1;
    if (r->hops_from == HOPS_ID)
        hops_from_id(nr.addr);
    nr.rebind = r->answers;
    st->bound = 1;
    st->bound_id = id;
    st->link = RX_SEARCHING;
    st->num_outputs = r->num_channels;
    listen();
}

// The payload of a frame, through the XN297 layer where the member uses it;
// its length, or 0 when it is not one of ours.
static int payload_of(const struct AirFrame* f, const u8* addr, u8* out)
{
    const struct NrfRxRow* r = nr.row;
    if (!xn297()) {
        int len = r->payload_len ? r->payload_len : f->len;
        if (f->len != len || len > MAX_PAYLOAD)
            return 0;
        memcpy(out, f->data, len);
        return len;
    }
    struct Xn297Mode m = {r->addr_len, 1, 1, (u8)(r->radio == XN297_ENHANCED)};
    const int extra = m.enhanced ? 4 : 2;
    const int len = f->len - (r->addr_len == 3 ? 1 : 0) - r->addr_len - extra;
    struct Xn297Packet p;
    if (len <= 0 || len > MAX_PAYLOAD || (r->payload_len && len != r->payload_len) ||
        !XN297AIR_Decode(f, &m, len, &p) || memcmp(p.addr, addr, r->addr_len) != 0)
        return 0;
    memcpy(out, p.payload, len);
    return len;
}

static u8 sum(const u8* p, int n)
{
    u8 s = 0;
    for (int i = 0; i < n; i++)
        s = (u8)(s + p[i]);
    return s;
}

static void bind_packet(struct RxState* st, const struct AirFrame* f, const u8* p, int len)
{
    const struct NrfRxRow* r = nr.row;
    if (len < r->addr_len + 1 || sum(p, len - 1) != p[len - 1]) {
        st->ignored++;
        return;
    }
    if (nr.rebind && memcmp(nr.addr, p, r->addr_len) != 0) {
        // Another transmitter's bind packet.
        st->ignored++;
        return;
    }
    nr.rebind = 0;
    memcpy(nr.addr, p, r->addr_len);
    nr.id_len = 0;
    nr.num_hops = 0;
    nr.slot = nr.last_slot = -1;
    nr.stride = r->per_hop > 1 ? 1 : 0;
    nr.last_index = -1;
    if (r->hops_from == HOPS_ID) {
        hops_from_id(nr.addr);
    } else if (r->hops_from == HOPS_BIND && r->num_hops <= RX_HOPS && len - 1 - r->addr_len >= r->num_hops) {
        memcpy(nr.hops, p + r->addr_len, r->num_hops);
        nr.num_hops = r->num_hops;
    }
    st->bound = 1;
    st->bound_id = (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    st->link = RX_SEARCHING;
    st->num_outputs = r->num_channels;
    if (r->answers) {
        nr.reply_pending = 1;
        nr.reply_at = f->end_ms + TURNAROUND_US;
        nr.reply_ch = (u8)((f->freq_khz - NRFMODEL_Freq(0)) / 1000);
        memcpy(nr.reply_addr, r->bind_addr, MAX_ADDR);
    }
    listen();
}

// Moves on along the hop list after the member's packets on a hop, heard or
// missed; `index` is the hop channel of the slot just passed.
static void next_slot(int index)
{
    const u8 per_hop = nr.row->per_hop ? nr.row->per_hop : 1;
    if (index != nr.hop) {
        nr.hop = (u8)index;
        nr.hop_packets = 0;
    }
    if (++nr.hop_packets >= per_hop) {
        nr.hop_packets = 0;
        nr.hop = (u8)((nr.hop + (nr.stride ? nr.stride : 1)) % nr.num_hops);
    }
    listen();
}

// The place of RF channel `ch` in the hop list, -1 when it is not on it.
static int hop_index(u8 ch)
{
    for (int i = 0; i < nr.num_hops; i++)
        if (nr.hops[(nr.hop + i) % nr.num_hops] == ch)
            return (nr.hop + i) % nr.num_hops;
    return -1;
}

static s32 byte_pulse(u8 b) { return 1000 + b * 1000 / 255; }

static void data_packet(struct RxState* st, const u8* p, int len)
{
    for (int i = 0; i < NUM_SWITCHES && FIRST_SWITCH + i < st->num_outputs; i++)
        st->pulse_us[FIRST_SWITCH + i] = (p[4 + i / 8] >> (i % 8)) & 1 ? 2000 : 1000;
    st->pulse_us[0] = (u16)byte_pulse(p[3]);
    st->pulse_us[1] = (u16)byte_pulse(p[2]);
    st->pulse_us[2] = (u16)byte_pulse(p[0]);
    st->pulse_us[3] = (u16)byte_pulse(p[1]);
    (void)len;
}

// The member's frame slots: frame_sends packets a period apart, then the
// pause to the next frame (a frame of one packet: one a period).
static int frame_sends() { return nr.row->frame_sends ? nr.row->frame_sends : 1; }

// The slot after `slot` and its time, from the time of `slot`.
static void advance(int slot, u32 at)
{
    const int last = slot + 1 >= frame_sends();
    nr.slot = (s8)(last ? 0 : slot + 1);
    nr.due = at + (last && nr.row->frame_sends ? nr.row->frame_pause_us : nr.period);
}

static u32 distance(u32 a, u32 b) { return (s32)(a - b) < 0 ? b - a : a - b; }

// Puts a good packet at `now` (`gap` after the one before, 0: none) into its
// slot: the slot due when it came within half a period; else, in a frame of
// several packets, the first after a pause, or the one after the last good
// packet's a period later; else not known until the next pause.
static void place(u32 now, u32 gap)
{
    if (!nr.period) {
        nr.slot = nr.last_slot = -1;
        return;
    }
    const u32 half = nr.period / 2;
    int slot = -1;
    if (nr.slot >= 0 && distance(now, nr.due) <= half)
        slot = nr.slot;
    else if (frame_sends() == 1)
        slot = 0;
    else if (gap && gap + half >= nr.row->frame_pause_us)
        slot = 0;
    else if (gap && nr.last_slot >= 0 && distance(gap, nr.period) <= half && nr.last_slot + 1 < frame_sends())
        slot = nr.last_slot + 1;
    nr.last_slot = (s8)slot;
    if (slot < 0)
        nr.slot = -1;
    else
        advance(slot, now);
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = nr.st;
    if (!st || !nr.row)
        return;
    const struct NrfRxRow* r = nr.row;
    u8 p[MAX_PAYLOAD];
    if (!crc_ok) {
        st->ignored++;
        return;
    }
    int len = payload_of(f, on_bind_address() ? r->bind_addr : nr.addr, p);
    if (on_bind_address()) {
        if (len)
            bind_packet(st, f, p, len);
        else
            st->ignored++;
        return;
    }
    // The rest of its transmitter's bind packets, which XN297 members send
    // to the same preamble, are no data.
    if (!len && xn297() && payload_of(f, r->bind_addr, p) && memcmp(p, nr.addr, r->addr_len) == 0)
        return;
    // The ID follows the sticks and switches where the packet has room for
    // it; the sum closes the packet.
    const int id_at = 6;
    const int id_len = len - 1 - id_at < MAX_ADDR ? len - 1 - id_at : MAX_ADDR;
    if (!len || len < id_at + 1 || sum(p, len - 1) != p[len - 1]) {
        st->ignored++;
        return;
    }
    // The transmitter's bind packets, still heard where the data address is
    // the bind address, are no data.
    if (memcmp(p, nr.addr, r->addr_len) == 0 && !memcmp(nr.addr, r->bind_addr, r->addr_len))
        return;
    if (id_len <= 0) {
        // No room for an ID: the address alone tells the link.
    } else if (!nr.id_len) {
        memcpy(nr.id, p + id_at, id_len);
        nr.id_len = (u8)id_len;
        st->bound_id = (u32)nr.id[0] << 24 | (u32)nr.id[1] << 16 | (u32)nr.id[2] << 8 | nr.id[3];
    } else if (memcmp(nr.id, p + id_at, id_len < nr.id_len ? id_len : nr.id_len) != 0) {
        st->ignored++;
        return;
    }
    data_packet(st, p, len);
    const u32 now = EMU_NowMs();
    const u32 gap = now - st->last_frame_ms;
    const int had_link = st->link == RX_LINKED || st->link == RX_HOLD;
    if (had_link && gap && (!nr.period || gap < nr.period))
        nr.period = gap;
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = (u8)((f->freq_khz - NRFMODEL_Freq(0)) / 1000);
    st->last_frame_ms = now;
    place(now, had_link ? gap : 0);
    if (r->acks) {
        nr.ack_pending = 1;
        nr.ack_at = now + TURNAROUND_US;
        nr.ack_ch = st->channel;
    }
    if (nr.num_hops) {
        const int index = hop_index(st->channel);
        // The stride from two packets a period apart, heard while searching:
        // a member whose packets come faster than its chip puts them on the
        // air skips the hops of those it drops.
        if (index >= 0 && !nr.stride && nr.last_index >= 0 && had_link && distance(gap, nr.period) <= nr.period / 2)
            nr.stride = (u8)((index - nr.last_index + nr.num_hops) % nr.num_hops);
        nr.last_index = (s8)index;
        if (index >= 0)
            next_slot(index);
    }
}

static void send_reply()
{
    const struct NrfRxRow* r = nr.row;
    u8 p[MAX_PAYLOAD];
    memset(p, 0, sizeof(p));
    const int len = r->payload_len ? r->payload_len : 19;
    if (r->reply_byte)
        p[r->reply_byte] = 1;
    else
        memcpy(p, nr.addr, r->addr_len < 4 ? r->addr_len : 4);
    struct AirFrame f;
    u32 air;
    if (xn297()) {
        struct Xn297Packet x;
        memset(&x, 0, sizeof(x));
        memcpy(x.addr, nr.reply_addr, MAX_ADDR);
        x.len = (u8)len;
        memcpy(x.payload, p, len);
        // Without the XN297's own CRC: the transmitter reads the payload's
        // width and checks its chip's CRC.
        struct Xn297Mode m = {r->addr_len, 1, 0, 0};
        air = XN297AIR_Encode(&x, &m, nr.reply_ch, r->bind_rate, &f) + LINK_CRC * 8 * 1000000 / r->bind_rate;
    } else {
        memset(&f, 0, sizeof(f));
        f.family = AIR_NRF24L01;
        f.freq_khz = NRFMODEL_Freq(nr.reply_ch);
        f.addr_len = r->addr_len;
        memcpy(f.addr, nr.reply_addr, r->addr_len);
        f.len = (u8)len;
        memcpy(f.data, p, len);
        f.power = 7;
        air = NRFMODEL_AirTime(r->bind_rate, r->addr_len, 0, len, LINK_CRC);
    }
    f.crc_seed = NRFMODEL_CrcSeed(LINK_CRC, 0, r->bind_rate);
    AIR_Send(nr.station, &f, air);
}

static void put_word(u8* p, s32 v)
{
    const u16 w = (u16)(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
    p[0] = (u8)w;
    p[1] = (u8)(w >> 8);
}

// The acknowledgement of a data packet, with the telemetry payload: a mark,
// the link quality in per cent, the receiver's and the flight battery (10
// mV), the motor speed (RPM), the temperature (degrees Celsius + 40), the
// current (10 mA), the altitude (decimetres, signed), the lost frames and the
// fail-safe events; words low byte first.
static void send_ack(struct RxState* st)
{
    static const u8 MARK = 0x54;
    static const int LEN = 16;
    static const s32 TEMP_OFFSET = 40;
    const struct NrfRxRow* r = nr.row;
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    u8* p = f.data;
    p[0] = MARK;
    const s32 rssi = RADIO_Sensor(RADIO_SENSOR_RSSI);
    p[1] = (u8)(rssi >= 0 ? (rssi > 100 ? 100 : rssi) : st->rssi * 100 / 31);
    put_word(p + 2, RADIO_Sensor(RADIO_SENSOR_RXBATT) / 10);
    put_word(p + 4, RADIO_Sensor(RADIO_SENSOR_BATT) / 10);
    put_word(p + 6, RADIO_Sensor(RADIO_SENSOR_RPM));
    const s32 temp = RADIO_Sensor(RADIO_SENSOR_TEMP) + TEMP_OFFSET;
    p[8] = (u8)(temp < 0 ? 0 : temp > 255 ? 255 : temp);
    put_word(p + 9, RADIO_Sensor(RADIO_SENSOR_CURRENT) / 10);
    s32 alt = RADIO_Sensor(RADIO_SENSOR_ALT) * 10;
    alt = alt < -32768 ? -32768 : alt > 32767 ? 32767 : alt;
    p[11] = (u8)alt;
    p[12] = (u8)((u16)alt >> 8);
    put_word(p + 13, (s32)(st->lost_frames > 0xFFFF ? 0xFFFF : st->lost_frames));
    p[15] = (u8)(st->failsafe_events > 255 ? 255 : st->failsafe_events);
    f.len = LEN;
    f.family = AIR_NRF24L01;
    f.freq_khz = NRFMODEL_Freq(nr.ack_ch);
    f.addr_len = r->addr_len;
    memcpy(f.addr, nr.addr, r->addr_len);
    f.power = 7;
    f.crc_seed = NRFMODEL_CrcSeed(LINK_CRC, 1, r->rate);
    AIR_Send(nr.station, &f, NRFMODEL_AirTime(r->rate, r->addr_len, 1, LEN, LINK_CRC));
    st->telemetry_sent++;
}

static void tick(struct RxState* st, u32 now)
{
    if (nr.ack_pending && (s32)(now - nr.ack_at) >= 0) {
        nr.ack_pending = 0;
        send_ack(st);
    }
    if (nr.reply_pending && (s32)(now - nr.reply_at) >= 0) {
        nr.reply_pending = 0;
        send_reply();
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    // A packet is lost when half a period has passed after its slot.
    if (nr.slot >= 0 && nr.period && (s32)(now - nr.due) >= (s32)(nr.period / 2)) {
        st->lost_frames++;
        nr.last_slot = -1;
        advance(nr.slot, nr.due);
        if (following())
            next_slot(nr.hop);
    }
    u32 since = now - st->last_frame_ms;
    if (since >= FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        // A member that binds at every start finds its transmitter again
        // by its bind packets.
        if (nr.row->answers) {
            nr.rebind = 1;
            listen();
        }
    } else if (since >= MISS_US && st->link == RX_LINKED) {
        // Lost the link: searches every channel again.
        st->link = RX_HOLD;
        listen();
    }
}

// The members served; the row follows the model's protocol.
static int serves(int protocol)
{
    const struct NrfRxRow* r = row_of(protocol);
    if (r && r != nr.row) {
        nr.row = r;
        if (nr.st)
            listen();
    }
    return r != nullptr;
}

extern const struct RadioRx NRF24L01_RX = {"nRF24L01", serves, power_on, resume, tick, bind_to};
