// The virtual S-FHSS receiver: binds from the first sound packet it hears
// (the transmitter's 16-bit ID; the link has no bind packets of its own),
// follows the hopping of the channel number and hop code every packet
// carries (two packets a frame on one channel, then the next channel of the
// code), takes each channel's value as its pulse width in microseconds (1000
// .. 2000, 1500 at centre) and holds its pulses when packets stop, also in
// fail-safe: the link sends no fail-safe positions. It never answers.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define SFHSS_LEN 13
#define SFHSS_OUT 8
#define SFHSS_HALF 4
// The hop rule's channels 0 .. 30.
#define SFHSS_CHANNELS 31

// Protocol time, in microseconds (virtual milliseconds): the second packet
// of a frame follows the first after this long, the next frame's first
// packet the second after the other.
static const u32 SECOND_AFTER_US = 1630;
static const u32 NEXT_FRAME_AFTER_US = 2020 + 3150;
// A packet is lost when it has not come this long after it was due; short
// of the smaller gap, so the receiver retunes before the next one starts.
static const u32 MISS_MARGIN_US = 400;
// Frames stop: the outputs hold, and it counts as fail-safe after this long.
static const u32 FAILSAFE_US = 1000000;

// Radio set-up ("Freq-Coarse" 0; the trims stay within one channel), CRC on,
// the sync word at the chip's reset value.
static const u32 FREQ = 0x5C4EC4;
static const u8 MDMCFG1 = 0x23, MDMCFG0 = 0x3B, MDMCFG4 = 0x7C, MDMCFG3 = 0x43;
static const u8 SYNC[2] = {0xD3, 0x91};
static const u8 CHANNEL_BASE = 16, CHANNEL_STEP = 6;

// Byte 0 the mark; bytes 1-2 the ID, high byte first; byte 3 the channel;
// byte 4 the hop code, bit 7 set in the frame's second packet (channels
// 5-8); then four 16-bit values, high byte first.
static const u8 PACKET_MARK = 0x81;
static const u8 SECOND_HALF = 0x80;
static const u8 HOP_CODES = 28;

static struct {
    struct RxState* st;
    int station;
    u8 ch;      // channel of the packet expected next
    u8 half;    // 0: the frame's first packet expected next, 1: its second
    u8 code;    // hop code of the last good packet
    u32 due;    // clock at which the packet expected has ended
} sf;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"S-FHSS receiver", AIR_RECEIVER, {}, heard};

static u32 freq_of(u8 ch)
{
    return CC2500MODEL_Freq(FREQ, (u8)(CHANNEL_BASE + ch * CHANNEL_STEP), MDMCFG1, MDMCFG0);
}

static u8 next_channel(u8 ch, u8 code)
{
    u8 next = (u8)(ch + code + 2);
    return next > SFHSS_CHANNELS - 1 ? (u8)(next - SFHSS_CHANNELS) : next;
}

// Listens on the channel expected, or on every channel (searching).
static void listen(int any)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CC2500;
    l.freq_khz = any ? AIR_ANY_FREQ : freq_of(sf.ch);
    memcpy(l.addr, SYNC, 2);
    l.addr_len = 2;
    l.crc_seed = CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(MDMCFG4, MDMCFG3));
    AIR_Listen(sf.station, &l);
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&sf, 0, sizeof(sf));
    sf.st = st;
    sf.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    st->num_outputs = SFHSS_OUT;
    listen(1);
}

static void resume(struct RxState* st)
{
    sf.st = st;
    sf.station = AIR_Attach(&station);
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen(1);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    st->bound = 1;
    st->bound_id = id & 0xFFFF;
    st->link = RX_SEARCHING;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = sf.st;
    if (!st)
        return;
    const u8* p = f->data;
    const u8 ch = p[3], code = p[4] & (u8)~SECOND_HALF;
    if (!crc_ok || f->len != SFHSS_LEN || p[0] != PACKET_MARK || ch >= SFHSS_CHANNELS || code >= HOP_CODES ||
        freq_of(ch) != f->freq_khz) {
        st->ignored++;
        return;
    }
    const u32 id = (u32)(p[1] << 8 | p[2]);
    if (!st->bound) {
        st->bound = 1;
        st->bound_id = id;
    }
    if (id != st->bound_id) {
        st->ignored++;
        return;
    }
    const u8 half = (p[4] & SECOND_HALF) ? 1 : 0;
    for (int i = 0; i < SFHSS_HALF; i++)
        st->pulse_us[SFHSS_HALF * half + i] = (u16)(p[5 + 2 * i] << 8 | p[6 + 2 * i]);
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = ch;
    st->last_frame_ms = EMU_NowMs();
    sf.code = code;
    if (half) {
        sf.half = 0;
        sf.ch = next_channel(ch, code);
        sf.due = f->end_ms + NEXT_FRAME_AFTER_US;
    } else {
        sf.half = 1;
        sf.ch = ch;
        sf.due = f->end_ms + SECOND_AFTER_US;
    }
    listen(0);
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - sf.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and follow the hopping on the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    if (sf.half) {
        sf.half = 0;
        sf.ch = next_channel(sf.ch, sf.code);
        sf.due += NEXT_FRAME_AFTER_US;
    } else {
        sf.half = 1;
        sf.due += SECOND_AFTER_US;
    }
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        // Fail-safe holds the pulses too; the receiver searches every channel.
        RX_EnterFailsafe(st, 0);
        listen(1);
        return;
    }
    listen(0);
}

static int serves(int protocol) { return protocol == PROTOCOL_SFHSS; }

extern const struct RadioRx SFHSS_RX = {"S-FHSS", serves, power_on, resume, tick, bind_to};
