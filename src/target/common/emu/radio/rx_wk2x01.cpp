// The virtual WK2801 / WK2601 / WK2401 receiver: binds from the transmitter's
// bind packets (its ID, the three hop channels and the model type), follows
// the hopping one channel a packet, turns each 12-bit channel slot (0x800
// centre, +-0x400 = +-100 %) into a pulse of 1000 .. 2000 us, and holds and
// then stops its pulses when packets stop (the link sends no fail-safe
// positions). The link is one-way: it never answers.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define WK_LEN 16
#define WK_HOPS 3
#define WK_SLOTS 8

// Protocol time, in microseconds (virtual milliseconds).
static const u32 SLOT_US = 2800;
// A slot is lost when its packet has not come this long after it was due.
static const u32 MISS_MARGIN_US = 700;
// Frames stop: the outputs hold, and stop after this long.
static const u32 FAILSAFE_US = 1000000;
// The highest channel of the chip.
static const u8 MAX_RF_CHANNEL = 98;

// Pulse widths: 1500 us centre, +-500 us at +-0x400 (+-100 %).
static const s32 CENTRE_US = 1500, SPAN_US = 500, SLOT_CENTRE = 0x800, SLOT_SPAN = 0x400;

// Byte 12: the bind bit, the model type in bits 6-4, the packet count.
static const u8 PACKET_BIND = 0x80;
static const u8 CODE_WK2801 = 0x01, CODE_WK2601 = 0x02, CODE_WK2401 = 0x04;

static const u8 SOP_CODE[8] = {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91};

static struct {
    struct RxState* st;
    int station;
    u8 code;              // the model type the receiver is bound to
    u8 hops[WK_HOPS];
    u8 hop;               // index of the channel listened on
    u32 due;              // clock at which the next packet has ended
} wk;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"WK2x01 receiver", AIR_RECEIVER, {}, heard};

// Channels the model type drives; 0 for a type that is none of them.
static u8 outputs_of(u8 code)
{
    return code == CODE_WK2801 ? 8 : code == CODE_WK2601 ? 7 : code == CODE_WK2401 ? 4 : 0;
}

// Listens on the next hop, or on every channel (searching).
static void listen(int any_channel)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CYRF6936;
    l.freq_khz = any_channel ? AIR_ANY_FREQ : AIR_CyrfFreq(wk.hops[wk.hop]);
    memcpy(l.addr, SOP_CODE, 8);
    l.addr_len = 8;
    l.crc_seed = 0;
    AIR_Listen(wk.station, &l);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&wk, 0, sizeof(wk));
    wk.st = st;
    wk.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    listen(1);
}

static void resume(struct RxState* st)
{
    wk.st = st;
    wk.station = AIR_Attach(&station);
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->link = RX_HOLD;
        wk.due = EMU_NowMs() + SLOT_US;
    }
    listen(st->link != RX_LINKED && st->link != RX_HOLD);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    // Another transmitter of the same type: only its ID and channels differ.
    wk.code = CODE_WK2801;
    for (int i = 0; i < WK_HOPS; i++)
        wk.hops[i] = (u8)(4 + 4 * i);
    st->bound = 1;
    st->bound_id = id & 0xFFFFFF;
    st->num_outputs = outputs_of(wk.code);
    st->link = RX_SEARCHING;
    listen(1);
}

static void data_packet(struct RxState* st, const u8* p)
{
    for (int i = 0; i < st->num_outputs && i < WK_SLOTS; i++) {
        u8 nibble = (i & 1) ? p[8 + i / 2] >> 4 : p[8 + i / 2] & 0x0F;
        s32 slot = p[i] | nibble << 8;
        st->pulse_us[i] = (u16)(CENTRE_US + (slot - SLOT_CENTRE) * SPAN_US / SLOT_SPAN);
    }
}

static int hop_index(u32 freq)
{
    for (int i = 0; i < WK_HOPS; i++)
        if (AIR_CyrfFreq(wk.hops[i]) == freq)
            return i;
    return -1;
}

// An unbound receiver takes the ID, the hops and the model type of the
// first bind packet it hears; 0 when the packet is no sound bind.
static int bind_packet(struct RxState* st, const u8* p)
{
    u8 code = (p[12] >> 4) & 0x07;
    if (p[6] != code || !outputs_of(code))
        return 0;
    for (int i = 0; i < WK_HOPS; i++)
        if (p[3 + i] > MAX_RF_CHANNEL)
            return 0;
    u32 id = (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16;
    if (id != ((u32)p[13] | (u32)p[14] << 8 | (u32)p[15] << 16))
        return 0;
    memcpy(wk.hops, p + 3, WK_HOPS);
    wk.code = code;
    st->bound = 1;
    st->bound_id = id;
    st->num_outputs = outputs_of(code);
    st->link = RX_SEARCHING;
    return 1;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = wk.st;
    if (!st)
        return;
    if (!crc_ok || f->len != WK_LEN) {
        st->ignored++;
        return;
    }
    const u8* p = f->data;
    int is_bind = (p[12] & PACKET_BIND) != 0;
    if (!st->bound && !(is_bind && bind_packet(st, p))) {
        st->ignored++;
        return;
    }
    u32 id = (u32)p[13] | (u32)p[14] << 8 | (u32)p[15] << 16;
    int h = hop_index(f->freq_khz);
    if (id != st->bound_id || ((p[12] >> 4) & 0x07) != wk.code || h < 0) {
        st->ignored++;
        return;
    }
    if (!is_bind)
        data_packet(st, p);
    // A good frame: the link follows it to the next channel.
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = wk.hops[h];
    st->last_frame_ms = EMU_NowMs();
    wk.hop = (u8)((h + 1) % WK_HOPS);
    wk.due = f->end_ms + SLOT_US;
    listen(0);
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - wk.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    wk.due += SLOT_US;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        listen(1);
        return;
    }
    wk.hop = (u8)((wk.hop + 1) % WK_HOPS);
    listen(0);
}

static int serves(int protocol)
{
    return protocol == PROTOCOL_WK2801 || protocol == PROTOCOL_WK2601 || protocol == PROTOCOL_WK2401;
}

extern const struct RadioRx WK2X01_RX = {"WK2x01", serves, power_on, resume, tick, bind_to};
