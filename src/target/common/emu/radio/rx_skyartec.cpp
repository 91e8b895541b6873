// The virtual Skyartec receiver: binds from the first sound bind packet on
// channel 125 (the transmitter's ID and its data channel), then takes the
// data packets on that one channel: seven channels sent as pulse widths in
// microseconds (1000 .. 2000). It holds and then stops its pulses when
// packets stop (the link sends no fail-safe positions). The link is one-way.
//
// The transmitter sends in the even slots of a cycle of twelve; while it
// binds (its first 10000 cycles) the first slot carries the bind packet on
// channel 125 instead of data. The receiver keeps the cycle by the clock: it
// listens on the data channel in the data slots and on the bind channel in
// the first slot, so it counts a slot lost only when its packet did not
// come. It finds the cycle from a bind packet of its transmitter; past the
// transmitter's bind cycles (no bind packet any more) it counts every slot
// of the data channel.
#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/receiver.h"

#define SKY_DATA_LEN 20
#define SKY_BIND_LEN 12
#define SKY_OUTPUTS 7

static const u8 BIND_CHANNEL = 125;
static const u8 PACKET_MARK = 0x7D;
static const int SLOTS = 12;

// Protocol time, in microseconds (virtual milliseconds).
static const u32 SLOT_US = 3000;
static const u32 MISS_MARGIN_US = 500;
static const u32 FAILSAFE_US = 1000000;
// Out of step, the receiver waits this long for a bind packet of its
// transmitter before it takes the transmitter for done binding.
static const u32 FIND_CYCLE_US = 2 * SLOTS * SLOT_US + SLOT_US;

// Radio set-up: the frequency and channel spacing, the data rate, CRC on,
// and the sync word (the chip's reset value).
static const u32 FREQ = 0x5D93B1;
static const u8 MDMCFG1 = 0x22, MDMCFG0 = 0xF8, MDMCFG4 = 0x2D, MDMCFG3 = 0x20;
static const u8 SYNC[2] = {0xD3, 0x91};

enum SkyStep {
    SKY_OUT_OF_STEP, // the cycle unknown: waiting for a bind packet
    SKY_CYCLE,       // the slots of the cycle kept by the clock
    SKY_DATA_ONLY,   // no bind packets: every slot on the data channel
};

static struct {
    struct RxState* st;
    int station;
    u8 data_channel;
    u8 step;             // enum SkyStep
    u8 binding;          // the transmitter still sends bind packets in slot 0
    u8 slot;             // the slot due next (even)
    u32 due;             // the clock at which its packet starts
    u32 looking_since;   // out of step since
    u32 last_data_ms;    // clock of the last data packet
} sky;

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"Skyartec receiver", AIR_RECEIVER, {}, heard};

static u32 freq_of(u8 ch) { return CC2500MODEL_Freq(FREQ, ch, MDMCFG1, MDMCFG0); }

static void listen_on(u8 ch)
{
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CC2500;
    l.freq_khz = freq_of(ch);
    memcpy(l.addr, SYNC, 2);
    l.addr_len = 2;
    l.crc_seed = CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(MDMCFG4, MDMCFG3));
    AIR_Listen(sky.station, &l);
}

// The channel of what comes next: the bind channel while unbound, out of
// step, or in the first slot of a binding cycle; else the data channel.
static void listen_next()
{
    const struct RxState* st = sky.st;
    if (!st->bound || sky.step == SKY_OUT_OF_STEP || (sky.step == SKY_CYCLE && sky.slot == 0 && sky.binding))
        listen_on(BIND_CHANNEL);
    else
        listen_on(sky.data_channel);
}

static void out_of_step()
{
    sky.step = SKY_OUT_OF_STEP;
    sky.looking_since = EMU_NowMs();
    listen_next();
}

static void power_on(struct RxState* st)
{
    memset(st, 0, sizeof(*st));
    memset(&sky, 0, sizeof(sky));
    sky.st = st;
    sky.station = AIR_Attach(&station);
    st->link = RX_UNBOUND;
    listen_next();
}

static void resume(struct RxState* st)
{
    sky.st = st;
    sky.station = AIR_Attach(&station);
    if (st->link == RX_LINKED)
        st->link = RX_HOLD;
    out_of_step();
}

static void take_binding(struct RxState* st, u32 id)
{
    st->bound = 1;
    st->bound_id = id;
    st->num_outputs = SKY_OUTPUTS;
    st->link = RX_SEARCHING;
    sky.data_channel = (u8)(id >> 24);
}

static void bind_to(struct RxState* st, u32 id)
{
    power_on(st);
    take_binding(st, id);
    out_of_step();
}

// XOR of the bytes from the second to the one before the last.
static int check_ok(const u8* p, int len)
{
    u8 sum = 0;
    for (int i = 1; i < len - 1; i++)
        sum ^= p[i];
    return sum == p[len - 1];
}

// Length byte, mark, the ID high byte first, the data channel (the ID's
// high byte again), seven channels, zeros, the check byte.
static int bind_packet(struct RxState* st, const struct AirFrame* f)
{
    const u8* p = f->data;
    if (f->len != SKY_BIND_LEN || p[0] != SKY_BIND_LEN - 1 || p[1] != PACKET_MARK || !check_ok(p, SKY_BIND_LEN) ||
        p[6] != p[2] || p[7] != SKY_OUTPUTS)
        return 0;
    u32 id = (u32)p[2] << 24 | (u32)p[3] << 16 | (u32)p[4] << 8 | p[5];
    if (!st->bound)
        take_binding(st, id);
    return id == st->bound_id;
}

// Length byte, mark, the ID's low 16 bits, seven pulse widths high byte
// first, a zero byte, the check byte.
static int data_packet(struct RxState* st, const struct AirFrame* f)
{
    const u8* p = f->data;
    if (f->len != SKY_DATA_LEN || p[0] != SKY_DATA_LEN - 1 || p[1] != PACKET_MARK || !check_ok(p, SKY_DATA_LEN) ||
        ((u32)p[2] << 8 | p[3]) != (st->bound_id & 0xFFFF))
        return 0;
    for (int ch = 0; ch < SKY_OUTPUTS; ch++)
        st->pulse_us[ch] = (u16)(p[4 + 2 * ch] << 8 | p[5 + 2 * ch]);
    st->link = RX_LINKED;
    return 1;
}

// 1 when a packet that started at `start` came in the slot due.
static int on_time(u32 start)
{
    s32 d = (s32)(start - sky.due);
    return d <= (s32)MISS_MARGIN_US && d >= -(s32)MISS_MARGIN_US;
}

// Packets go in every other slot: the next is due two slots on.
static void next_slot(u32 start)
{
    sky.slot = (u8)((sky.slot + 2) % SLOTS);
    sky.due = start + 2 * SLOT_US;
}

static void heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    struct RxState* st = sky.st;
    if (!st)
        return;
    int is_bind = f->freq_khz == freq_of(BIND_CHANNEL);
    int ok = crc_ok && (is_bind ? bind_packet(st, f) : st->bound && data_packet(st, f));
    if (!ok) {
        st->ignored++;
        return;
    }
    st->frames++;
    st->rssi = rssi;
    st->channel = is_bind ? BIND_CHANNEL : sky.data_channel;
    st->last_frame_ms = EMU_NowMs();
    if (is_bind) {
        // The first slot of a cycle: the clock starts or is confirmed.
        sky.step = SKY_CYCLE;
        sky.binding = 1;
        sky.slot = 0;
    } else {
        sky.last_data_ms = st->last_frame_ms;
        if (sky.step == SKY_CYCLE && !on_time(f->start_ms)) {
            // The transmitter started again: find its cycle anew.
            out_of_step();
            return;
        }
    }
    next_slot(f->start_ms);
    listen_next();
}

static void tick(struct RxState* st, u32 now)
{
    if (!st->bound)
        return;
    if ((st->link == RX_LINKED || st->link == RX_HOLD) && (s32)(now - sky.last_data_ms) >= (s32)FAILSAFE_US) {
        RX_EnterFailsafe(st, 1);
        out_of_step();
        return;
    }
    if (sky.step == SKY_OUT_OF_STEP) {
        if ((s32)(now - sky.looking_since) >= (s32)FIND_CYCLE_US) {
            // No bind packet for two cycles: take the data channel alone.
            sky.step = SKY_DATA_ONLY;
            sky.binding = 0;
            listen_next();
        }
        return;
    }
    if ((s32)(now - sky.due) < (s32)MISS_MARGIN_US)
        return;
    // The slot's packet did not come.
    if (sky.step == SKY_CYCLE && sky.slot == 0) {
        // The first slot carries the bind packet or, once the transmitter is
        // done binding, data: the next cycle tries the other.
        sky.binding = !sky.binding;
    } else if (sky.step == SKY_DATA_ONLY) {
        // The slot may be the first of a cycle of a transmitter that binds
        // again: the next cycle listens there for its bind packet.
        sky.step = SKY_CYCLE;
        sky.binding = 1;
        sky.slot = 0;
    }
    if (st->link == RX_LINKED || st->link == RX_HOLD) {
        st->lost_frames++;
        st->link = RX_HOLD;
    }
    next_slot(sky.due);
    listen_next();
}

static int serves(int protocol) { return protocol == PROTOCOL_SKYARTEC; }

extern const struct RadioRx SKYARTEC_RX = {"Skyartec", serves, power_on, resume, tick, bind_to};
