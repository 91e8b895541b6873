// The shared link layer of the plain nRF24L01 receivers: listening, the
// acknowledgement, and the slot clock that follows the hop list.
#include "target/common/emu/radio/nrf_rx_link.h"

#include <cstring>

#include "target/common/emu/emu.h"
#include "target/common/emu/radio/nrf24l01_model.h"

// Protocol time in microseconds (virtual milliseconds).
// The chip's switch from receiving to sending before an acknowledgement.
static const u32 TURNAROUND_US = 130;
static const u32 MISS_US = 50000;
static const u32 FAILSAFE_US = 1000000;

// Length of the whole cycle in packets: four channels with two packets each make eight slots, and
// slot 5 is then on hops[2]. A `per_hop` of 0 counts as 1.
static int slots(const struct NrfLink* l) { return l->num_hops * (l->per_hop ? l->per_hop : 1); }

static u8 channel_of(const struct NrfLink* l, int slot)
{
    return l->hops[(slot / (l->per_hop ? l->per_hop : 1)) % l->num_hops];
}

static int following(const struct NrfLink* l) { return l->synced && l->st->link == RX_LINKED; }

void NRFLINK_ListenFor(struct NrfLink* l, const u8* addr, u32 rate, u32 freq_khz)
{
    struct AirListen a;
    memset(&a, 0, sizeof(a));
    a.on = 1;
    a.family = AIR_NRF24L01;
    a.freq_khz = freq_khz;
    a.addr_len = l->addr_len;
    memcpy(a.addr, addr, l->addr_len);
    a.crc_seed = NRFMODEL_CrcSeed(l->crc, l->enhanced, rate);
    AIR_Listen(l->station, &a);
}

void NRFLINK_Listen(struct NrfLink* l)
{
    u32 freq = AIR_ANY_FREQ;
    // A list of one channel needs no search, so the receiver can stay on it even before it is
    // linked.
    if (l->num_hops == 1)
        freq = NRFMODEL_Freq(l->hops[0]);
    else if (l->num_hops && following(l))
        freq = NRFMODEL_Freq(channel_of(l, l->slot));
    NRFLINK_ListenFor(l, l->addr, l->rate, freq);
}

u8 NRFLINK_Channel(const struct AirFrame* f) { return (u8)((f->freq_khz - NRFMODEL_Freq(0)) / 1000); }

// The slots a packet on `ch` can be in, given that the last one heard was in
// one of `places` `k` slots before.
static u32 places_after(const struct NrfLink* l, u32 places, int k, u8 ch)
{
    // Slots are bits of a 32-bit mask, so a cycle must not exceed 32 slots. An empty `places`
    // means nothing is known, and any slot on the channel is possible.
    const int n = slots(l);
    u32 out = 0;
    for (int s = 0; s < n; s++) {
        if (places && !(places >> s & 1))
            continue;
        // With hops 10, 20, 10, 30 a packet on 10 may be in slot 0 or 2. One on 20 a period later
        // leaves only slot 1, because slot 2 would have led to 30.
        const int next = places ? (s + k) % n : s;
        if (channel_of(l, next) == ch)
            out |= 1u << next;
    }
    return out;
}

int NRFLINK_Take(struct NrfLink* l, const struct AirFrame* f, u8 rssi)
{
    struct RxState* st = l->st;
    const u8 ch = NRFLINK_Channel(f);
    const u32 end = f->end_ms;
    const int n = slots(l);
    // While in step only the expected channel is accepted here; a packet on another one goes
    // through the search again.
    if (l->synced && ch == channel_of(l, l->slot)) {
        l->slot = (u8)((l->slot + 1) % n);
    } else {
        // Searching: the place follows from the channel and the time since
        // the last packet heard.
        const int k = l->places ? (int)((end - l->last_end + l->period_us / 2) / l->period_us) : 0;
        u32 places = l->places ? places_after(l, l->places, k, ch) : 0;
        // The history does not fit this packet, so the search starts afresh from its channel
        // alone.
        if (!places)
            places = places_after(l, 0, 0, ch);
        if (!places) {
            st->ignored++;
            return 0;
        }
        l->places = places;
        l->synced = 0;
        // True when a single bit is left, which means the place is certain.
        if (!(places & (places - 1))) {
            int s = 0;
            while (!(places >> s & 1))
                s++;
            l->synced = 1;
            // `slot` names the next packet, not the one just heard.
            l->slot = (u8)((s + 1) % n);
        }
    }
    l->last_end = end;
    l->due = end + l->period_us;
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = ch;
    st->last_frame_ms = EMU_NowMs();
    NRFLINK_Listen(l);
    return 1;
}

void NRFLINK_Ack(struct NrfLink* l, const struct AirFrame* f)
{
    // Kept in the link because it goes out later, from NRFLINK_Tick(). A second call before then
    // replaces it.
    struct AirFrame* a = &l->ack;
    memset(a, 0, sizeof(*a));
    a->family = AIR_NRF24L01;
    a->freq_khz = f->freq_khz;
    a->addr_len = f->addr_len;
    memcpy(a->addr, f->addr, f->addr_len);
    a->crc_seed = NRFMODEL_CrcSeed(l->crc, 1, l->rate);
    a->len = 0;
    a->power = 7;
    l->ack_pending = 1;
    l->ack_at = f->end_ms + TURNAROUND_US;
}

void NRFLINK_Bound(struct NrfLink* l, u32 id, u8 num_outputs)
{
    struct RxState* st = l->st;
    st->bound = 1;
    st->bound_id = id;
    st->link = RX_SEARCHING;
    st->num_outputs = num_outputs;
    l->synced = 0;
    // Places found under an earlier binding must not narrow the new search.
    l->places = 0;
    NRFLINK_Listen(l);
}

// The binding in the receiver's state is left alone; only the place in the hop list is forgotten.
void NRFLINK_Resume(struct NrfLink* l, struct RxState* st, struct AirStation* station)
{
    l->st = st;
    l->station = AIR_Attach(station);
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    l->synced = 0;
    l->places = 0;
}

void NRFLINK_Tick(struct NrfLink* l, u32 now)
{
    struct RxState* st = l->st;
    if (l->ack_pending && (s32)(now - l->ack_at) >= 0) {
        l->ack_pending = 0;
        AIR_Send(l->station, &l->ack,
                 NRFMODEL_AirTime(l->rate, l->ack.addr_len, 1, 0, l->crc));
    }
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    // A slot is lost when its packet has not come half a period after it
    // was due; the clock moves on to the next.
    if (l->period_us && (s32)(now - l->due) >= (s32)(l->period_us / 2)) {
        st->lost_frames++;
        l->due += l->period_us;
        if (l->synced) {
            l->slot = (u8)((l->slot + 1) % slots(l));
            NRFLINK_Listen(l);
        }
    }
    const u32 since = now - st->last_frame_ms;
    if (since >= FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        l->synced = 0;
        l->places = 0;
        NRFLINK_Listen(l);
    } else if (since >= MISS_US && st->link == RX_LINKED) {
        st->link = RX_HOLD;
        l->synced = 0;
        l->places = 0;
        NRFLINK_Listen(l);
    }
}

u8 NRFLINK_Sum(const u8* p, int n)
{
    u8 s = 0;
    for (int i = 0; i < n; i++)
        s = (u8)(s + p[i]);
    return s;
}

// There are 128 steps below the centre and 127 above, so each side has its own scale: 0 gives
// 1000, 64 gives 1250, 128 gives 1500 and 255 gives 2000.
u16 NRFLINK_BytePulse(u8 b)
{
    if (b >= 128)
        return (u16)(1500 + ((b - 128) * 500 + 63) / 127);
    return (u16)(1500 - ((128 - b) * 500 + 64) / 128);
}

// 0x40 gives 1752 and 0xC0 gives 1248; both zeros, 0x00 and 0x80, give 1500.
u16 NRFLINK_SignPulse(u8 code)
{
    const int m = ((code & 0x7F) * 500 + 63) / 127;
    return (u16)(code & 0x80 ? 1500 - m : 1500 + m);
}

u16 NRFLINK_SwitchPulse(int on) { return on ? 2000 : 1000; }
