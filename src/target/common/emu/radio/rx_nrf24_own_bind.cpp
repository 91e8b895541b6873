// The virtual receiver of the nRF24L01 toy protocols that share the family's
// data packets but bind with packets of their own: KN, ESky150, BlueFly and
// HiSky.
// Unbound, it listens on the member's bind channel and bind address for a
// bind packet of the member's own layout and takes the data address, the hop
// list and (KN) the data rate from it:
// - KN: 'K' 'N' 'D' 'Z', four address bytes (the data address ends in the
//   bind address's last 'K'), the four hop channels (zeros for "Feilun",
//   whose hops come from the ID), three zeros, and 1 for 1 Mbit/s data;
//   four packets on each hop channel.
// - ESky150: four address bytes, 's' 's' 't' 'c', the address again, three
//   zeros; two hop channels from the ID.
// - BlueFly: five address bytes, the first hop channel, six 0x55; fifteen
//   hop channels two apart from the first.
// - HiSky: five address bytes, the first four of its twenty hop channels,
//   which come from the ID, and the 8-bit sum. ("HK310 3Ch" sends its data
//   at 250 kbit/s to a receiver of its own, not served here.)
// Hops that come from the ID follow the family's rule: from channel 3 on, a
// start of the first ID byte mod 76 and a step of (second byte mod 7) x 2 + 5,
// within 76 channels.
// Once bound it follows the hop list slot by slot while linked and searches
// every channel before its first frame and after losing the link. A data
// packet is throttle, rudder, elevator, aileron as bytes 0..255, the switch
// channels as flag bits, the ID from byte 6, and the 8-bit sum; the bytes
// become 1000 .. 2000 us, a set flag 2000 us and a clear one 1000 us. The
// members have no fail-safe positions: when packets stop the outputs hold,
// then give no pulse, and the binding stays for the next start. Each member
// keeps its own binding while a model of another member is chosen, as the
// receivers in two models do.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define MAX_ADDR 5
#define MAX_PAYLOAD 32
#define MAX_HOPS 20
#define ID_BYTES 4
#define FIRST_SWITCH 4
#define NUM_SWITCHES 12
#define ID_AT 6
#define MAX_CHANNEL 125

// Protocol time in microseconds (virtual milliseconds).
static const u32 MISS_US = 50000;
static const u32 FAILSAFE_US = 1000000;
static const u32 RATE_2M = 2000000, RATE_1M = 1000000, RATE_250K = 250000;
// The members send with the chip's 2-byte CRC.
static const int LINK_CRC = 2;

struct OwnLink {
    u8 addr[MAX_ADDR];
    u8 hops[MAX_HOPS];
    u8 num_hops;          // 0: not known, every channel is searched
    u32 rate;             // data bits per second
};

struct OwnRow {
    int protocol;
    u32 bind_rate;
    u32 rate;             // data rate unless the bind packet names it
    u8 addr_len;
    u8 payload_len;       // bind and data packets alike
    u8 bind_addr[MAX_ADDR];
    u8 bind_channel;
    u8 addr_tail;         // the data address's fifth byte where the bind packet has four
    u8 num_channels;
    u8 per_hop;           // packets on each hop channel
    u32 period_us;        // between two data packets
    // A bind packet into `l`: 1 when it is one.
    int (*bind)(const u8* p, struct OwnLink* l);
};

static int all(const u8* p, int n, u8 value)
{
    for (int i = 0; i < n; i++)
        if (p[i] != value)
            return 0;
    return 1;
}

// The family's hop rule from the first two ID bytes.
static void hops_from_id(struct OwnLink* l, int n)
{
    static const u8 FIRST = 3;
    static const u8 SPAN = 76;
    const u8 start = (u8)(l->addr[0] % SPAN);
    const u8 step = (u8)((l->addr[1] % 7) * 2 + 5);
    for (int i = 0; i < n; i++)
        l->hops[i] = (u8)(FIRST + (start + i * step) % SPAN);
    l->num_hops = (u8)n;
}

static int kn_bind(const u8* p, struct OwnLink* l)
{
    static const int KN_HOPS = 4;
    if (memcmp(p, "KNDZ", 4) != 0 || !all(p + 12, 3, 0) || p[15] > 1)
        return 0;
    for (int i = 0; i < KN_HOPS; i++)
        if (p[8 + i] > MAX_CHANNEL)
            return 0;
    memcpy(l->addr, p + 4, ID_BYTES);
    l->addr[4] = 'K';
    l->rate = p[15] ? RATE_1M : RATE_250K;
    if (all(p + 8, KN_HOPS, 0)) {
        hops_from_id(l, KN_HOPS);
    } else {
        memcpy(l->hops, p + 8, KN_HOPS);
        l->num_hops = KN_HOPS;
    }
    return 1;
}

static int esky150_bind(const u8* p, struct OwnLink* l)
{
    if (memcmp(p + 4, "sstc", 4) != 0 || memcmp(p, p + 8, ID_BYTES) != 0 || !all(p + 12, 3, 0))
        return 0;
    memcpy(l->addr, p, ID_BYTES);
    l->addr[4] = 0;
    l->rate = RATE_2M;
    hops_from_id(l, 2);
    return 1;
}

static int bluefly_bind(const u8* p, struct OwnLink* l)
{
    static const int BLUEFLY_HOPS = 15;
    const u8 base = p[5];
    if (!all(p + 6, 6, 0x55) || base + 2 * (BLUEFLY_HOPS - 1) > MAX_CHANNEL)
        return 0;
    memcpy(l->addr, p, MAX_ADDR);
    l->rate = RATE_250K;
    for (int k = 0; k < BLUEFLY_HOPS; k++)
        l->hops[k] = (u8)(base + 2 * k);
    l->num_hops = BLUEFLY_HOPS;
    return 1;
}

static int hisky_bind(const u8* p, struct OwnLink* l)
{
    static const int HISKY_HOPS = 20;
    static const int IN_PACKET = 4;
    u8 s = 0;
    for (int i = 0; i < MAX_ADDR + IN_PACKET; i++)
        s = (u8)(s + p[i]);
    if (s != p[MAX_ADDR + IN_PACKET])
        return 0;
    memcpy(l->addr, p, MAX_ADDR);
    l->rate = RATE_1M;
    hops_from_id(l, HISKY_HOPS);
    // The first hops ride along; the rest follow from the ID.
    return memcmp(l->hops, p + MAX_ADDR, IN_PACKET) == 0;
}

static const struct OwnRow rows[] = {
    {PROTOCOL_KN, RATE_1M, RATE_250K, 5, 16, {'K', 'N', 'D', 'Z', 'K'}, 83, 'K', 11, 4, 4000, kn_bind},
    {PROTOCOL_ESKY150, RATE_2M, RATE_2M, 4, 15, {0x73, 0x73, 0x74, 0x63}, 1, 0, 7, 1, 4800,
     esky150_bind},
    {PROTOCOL_BLUEFLY, RATE_250K, RATE_250K, 5, 12, {0x32, 0xAA, 0x45, 0x45, 0x78}, 81, 0, 6, 1,
     800, bluefly_bind},
    {PROTOCOL_HiSky, RATE_1M, RATE_1M, 5, 10, {0x12, 0x23, 0x23, 0x45, 0x78}, 81, 0, 7, 1, 900,
     hisky_bind},
};
#define NUM_ROWS (sizeof(rows) / sizeof(rows[0]))

static struct {
    struct RxState* st;
    int station;
    const struct OwnRow* row;
    struct OwnLink link;
    u32 due;              // when the next packet is due
    u8 hop;               // the hop channel tuned to while following
    u8 hop_packets;       // packets heard or missed on it
    u8 switched;          // the row changed: the next resume brings its receiver back
} own;

// Each member's receiver is a receiver of its own: the state of the others,
// kept while another member's model is chosen.
static struct {
    u8 kept;
    struct RxState st;
    struct OwnLink link;
} kept[NUM_ROWS];

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"nRF24L01-own receiver", AIR_RECEIVER, {}, heard};

static const struct OwnRow* row_of(int protocol)
{
    for (unsigned i = 0; i < NUM_ROWS; i++)
        if (rows[i].protocol == protocol)
            return &rows[i];
    return nullptr;
}

// Tuned to one hop channel: bound with a known list and linked.
static int following() { return own.link.num_hops && own.st->link == RX_LINKED; }

static void listen()
{
    const struct OwnRow* r = own.row;
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_NRF24L01;
    l.addr_len = r->addr_len;
    if (!own.st->bound) {
        l.freq_khz = NRFMODEL_Freq(r->bind_channel);
        memcpy(l.addr, r->bind_addr, r->addr_len);
        l.crc_seed = NRFMODEL_CrcSeed(LINK_CRC, 0, r->bind_rate);
    } else {
        l.freq_khz = following() ? NRFMODEL_Freq(own.link.hops[own.hop]) : AIR_ANY_FREQ;
        memcpy(l.addr, own.link.addr, r->addr_len);
        l.crc_seed = NRFMODEL_CrcSeed(LINK_CRC, 0, own.link.rate);
    }
    AIR_Listen(own.station, &l);
}

static int row_index() { return (int)(own.row - rows); }

static void power_on(struct RxState* st)
{
    const struct OwnRow* r = own.row ? own.row : &rows[0];
    memset(st, 0, sizeof(*st));
    memset(&own, 0, sizeof(own));
    own.st = st;
    own.row = r;
    kept[row_index()].kept = 0;
    own.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    listen();
}

static void resume(struct RxState* st)
{
    if (own.switched) {
        own.switched = 0;
        own.hop = own.hop_packets = 0;
        const int k = row_index();
        if (kept[k].kept) {
            *st = kept[k].st;
            own.link = kept[k].link;
        } else {
            memset(st, 0, sizeof(*st));
            memset(&own.link, 0, sizeof(own.link));
            st->link = RX_UNBOUND;
        }
    }
    own.st = st;
    own.station = AIR_Attach(&station);
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen();
}

static u32 id_of(const u8* addr) { return (u32)addr[0] << 24 | (u32)addr[1] << 16 | (u32)addr[2] << 8 | addr[3]; }

static void bound(struct RxState* st)
{
    st->bound = 1;
    st->bound_id = id_of(own.link.addr);
    st->link = RX_SEARCHING;
    st->num_outputs = own.row->num_channels;
    own.hop = 0;
    own.hop_packets = 0;
    listen();
}

// Bound to `id` as its ID bytes; the hops are searched for.
static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    for (int i = 0; i < ID_BYTES; i++)
        own.link.addr[i] = (u8)(id >> (24 - 8 * i));
    own.link.addr[4] = own.row->addr_tail;
    own.link.rate = own.row->rate;
    bound(st);
}

static void bind_packet(struct RxState* st, const struct AirFrame* f)
{
    struct OwnLink l;
    memset(&l, 0, sizeof(l));
    if (f->len != own.row->payload_len || !own.row->bind(f->data, &l)) {
        st->ignored++;
        return;
    }
    own.link = l;
    bound(st);
}

// Moves on along the hop list after the member's packets on a hop, heard or
// missed; `index` is the hop channel of the slot just passed.
static void next_slot(int index)
{
    if (index != own.hop) {
        own.hop = (u8)index;
        own.hop_packets = 0;
    }
    if (++own.hop_packets >= own.row->per_hop) {
        own.hop_packets = 0;
        own.hop = (u8)((own.hop + 1) % own.link.num_hops);
    }
    listen();
}

// The place of RF channel `ch` in the hop list from the hop tuned to, -1
// when it is not on it.
static int hop_index(u8 ch)
{
    for (int i = 0; i < own.link.num_hops; i++) {
        const int k = (own.hop + i) % own.link.num_hops;
        if (own.link.hops[k] == ch)
            return k;
    }
    return -1;
}

static u16 byte_pulse(u8 b) { return (u16)(1000 + b * 1000 / 255); }

static u8 sum(const u8* p, int n)
{
    u8 s = 0;
    for (int i = 0; i < n; i++)
        s = (u8)(s + p[i]);
    return s;
}

static void data_packet(struct RxState* st, const struct AirFrame* f, u8 rssi)
{
    const int len = own.row->payload_len;
    const u8* p = f->data;
    // The ID bytes that fit before the sum.
    const int id_len = len - 1 - ID_AT < ID_BYTES ? len - 1 - ID_AT : ID_BYTES;
    if (f->len != len || sum(p, len - 1) != p[len - 1] || memcmp(p + ID_AT, own.link.addr, id_len) != 0) {
        st->ignored++;
        return;
    }
    st->pulse_us[0] = byte_pulse(p[3]);
    st->pulse_us[1] = byte_pulse(p[2]);
    st->pulse_us[2] = byte_pulse(p[0]);
    st->pulse_us[3] = byte_pulse(p[1]);
    for (int i = 0; i < NUM_SWITCHES && FIRST_SWITCH + i < st->num_outputs; i++)
        st->pulse_us[FIRST_SWITCH + i] = (p[4 + i / 8] >> (i % 8)) & 1 ? 2000 : 1000;
    const u32 now = EMU_NowMs();
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = (u8)((f->freq_khz - NRFMODEL_Freq(0)) / 1000);
    st->last_frame_ms = now;
    own.due = now + own.row->period_us;
    if (own.link.num_hops) {
        const int index = hop_index(st->channel);
        if (index >= 0)
            next_slot(index);
    }
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = own.st;
    if (!st || !own.row)
        return;
    if (!crc_ok) {
        st->ignored++;
        return;
    }
    if (!st->bound)
        bind_packet(st, f);
    else
        data_packet(st, f, rssi);
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    const struct OwnRow* r = own.row;
    const u32 period = r->period_us;
    // A packet is lost when it has not come by halfway between its end and
    // the start of the next one, which must find the next hop tuned in.
    const u32 air = NRFMODEL_AirTime(own.link.rate, r->addr_len, 0, r->payload_len, LINK_CRC);
    const u32 slack = period > air ? (period - air) / 2 : period / 2;
    if ((s32)(now - own.due) >= (s32)slack) {
        st->lost_frames++;
        own.due += period;
        if (following())
            next_slot(own.hop);
    }
    const u32 since = now - st->last_frame_ms;
    if (since >= FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        listen();
    } else if (since >= MISS_US && st->link == RX_LINKED) {
        // Lost the link: searches every channel again.
        st->link = RX_HOLD;
        listen();
    }
}

// The members served; the row follows the model's protocol.
static int serves(int protocol)
{
    const struct OwnRow* r = row_of(protocol);
    if (r && r != own.row) {
        if (own.st) {
            const int k = row_index();
            kept[k].kept = 1;
            kept[k].st = *own.st;
            kept[k].link = own.link;
            own.switched = 1;
        }
        own.row = r;
    }
    return r != nullptr;
}

extern const struct RadioRx NRF24_OWN_BIND_RX = {"nRF24L01-own", serves, power_on, resume, tick, bind_to};
