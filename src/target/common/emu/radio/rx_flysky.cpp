// The virtual one-way Flysky receiver: takes the transmitter ID from the bind
// packets and works out the 16 hop channels from it, follows the hopping one
// channel a packet, takes the eight channel words as pulse widths in
// microseconds, holds the last pulses when packets stop and, after a second,
// gives no pulse (the protocol carries no fail-safe positions). It never
// answers: the link is one-way.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/a7105_model.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define PACKET_LEN 21
#define NUM_HOPS 16
#define NUM_OUT 8

// Protocol time in microseconds (virtual milliseconds).
static const u32 PERIOD_US = 1510;
static const u32 MISS_MARGIN_US = PERIOD_US / 2;
static const u32 FAILSAFE_US = 1000000;

// The link's chip ID and radio set-up (code register: CRC, no FEC; data
// rate register 0: 500 kbit/s).
static const u8 CHIP_ID[4] = {0x54, 0x75, 0xC5, 0x2A};
static const u8 CODE_REG = 0x0F, RATE_REG = 0x00;
static const u8 TYPE_BIND = 0xAA, TYPE_STICKS = 0x55;

// A row of hop digits per ID: two digits a byte, each the tens of a channel.
static const u8 HOP_ROWS[8][4] = {
    {0x12, 0x34, 0x56, 0x78}, {0x18, 0x27, 0x36, 0x45}, {0x41, 0x82, 0x36, 0x57}, {0x84, 0x13, 0x65, 0x72},
    {0x87, 0x64, 0x15, 0x32}, {0x76, 0x84, 0x13, 0x52}, {0x71, 0x62, 0x84, 0x35}, {0x71, 0x86, 0x43, 0x52},
};

static struct {
    struct RxState* st;
    int station;
    u8 hops[NUM_HOPS];
    u8 hop;
    u32 due;
} fs;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"Flysky receiver", AIR_RECEIVER, {}, heard};

static void listen(int any)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_A7105;
    l.freq_khz = any ? AIR_ANY_FREQ : A7105MODEL_Freq(fs.hops[fs.hop]);
    memcpy(l.addr, CHIP_ID, 4);
    l.addr_len = 4;
    l.crc_seed = A7105MODEL_CrcSeed(CODE_REG, RATE_REG);
    AIR_Listen(fs.station, &l);
}

// The digits of the row picked by the ID's low nibble give a channel and one
// 80 above it, both moved down by the ID's second nibble; an odd ID runs the
// list backwards.
static void hops_of(u32 id)
{
    const u8* row = HOP_ROWS[(id & 0x0F) >> 1];
    u8 offset = (u8)((id & 0xFF) >> 4);
    for (int i = 0; i < NUM_HOPS; i++) {
        u8 byte = row[i / 4];
        u8 digit = (i & 2) ? byte & 0x0F : byte >> 4;
        u8 ch = (u8)(digit * 10 + (i & 1 ? 80 : 0) - offset);
        fs.hops[id & 1 ? NUM_HOPS - 1 - i : i] = ch;
    }
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&fs, 0, sizeof(fs));
    fs.st = st;
    fs.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    st->num_outputs = NUM_OUT;
    listen(1);
}

static void resume(struct RxState* st)
{
    fs.st = st;
    fs.station = AIR_Attach(&station);
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    listen(1);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    hops_of(id);
    st->bound = 1;
    st->bound_id = id;
    st->link = RX_SEARCHING;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = fs.st;
    if (!st)
        return;
    const u8* p = f->data;
    if (!crc_ok || f->len != PACKET_LEN || (p[0] != TYPE_BIND && p[0] != TYPE_STICKS)) {
        st->ignored++;
        return;
    }
    u32 id = (u32)p[1] | (u32)p[2] << 8 | (u32)p[3] << 16 | (u32)p[4] << 24;
    if (p[0] == TYPE_BIND) {
        // An unbound receiver binds to the first transmitter it hears; the
        // rest of its transmitter's bind burst changes nothing.
        if (st->bound && id != st->bound_id) {
            st->ignored++;
            return;
        }
        if (!st->bound) {
            hops_of(id);
            st->bound = 1;
            st->bound_id = id;
            st->link = RX_SEARCHING;
        }
        return;
    }
    if (!st->bound || id != st->bound_id) {
        st->ignored++;
        return;
    }
    int h = -1;
    for (int i = 0; i < NUM_HOPS && h < 0; i++)
        if (A7105MODEL_Freq(fs.hops[i]) == f->freq_khz)
            h = i;
    if (h < 0) {
        st->ignored++;
        return;
    }
    for (int ch = 0; ch < NUM_OUT; ch++)
        st->pulse_us[ch] = (u16)(p[5 + 2 * ch] | p[6 + 2 * ch] << 8);
    st->link = RX_LINKED;
    st->frames++;
    st->rssi = rssi;
    st->channel = fs.hops[h];
    st->last_frame_ms = EMU_NowMs();
    fs.hop = (u8)((h + 1) % NUM_HOPS);
    fs.due = f->end_ms + PERIOD_US;
    listen(0);
}

static void tick(struct RxState* st, u32 now)
{
    if (st->link != RX_LINKED && st->link != RX_HOLD)
        return;
    if ((s32)(now - fs.due) < (s32)MISS_MARGIN_US)
        return;
    // The packet due is lost: hold, and hop on by the clock.
    st->lost_frames++;
    st->link = RX_HOLD;
    fs.due += PERIOD_US;
    if ((s32)(now - st->last_frame_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        listen(1);
        return;
    }
    fs.hop = (u8)((fs.hop + 1) % NUM_HOPS);
    listen(0);
}

static int serves(int protocol) { return protocol == PROTOCOL_FLYSKY; }

extern const struct RadioRx FLYSKY_RX = {"Flysky", serves, power_on, resume, tick, bind_to};
