// The air of the virtual radio: the stations, the frames in flight and the
// faults between the transmitter side and the receiver side.
#include "target/common/emu/radio/air.h"

#include <cstring>

#include "misc.h"
#include "target/common/emu/emu.h"

// Frames in flight at once; a ninth pushes out the oldest undelivered.
#define AIR_IN_FLIGHT 8
static const u32 LOSS_SEED = 0x5EED1055;
static const u32 NO_FREQ = 0;

static struct {
    struct AirStation* stations[AIR_MAX_STATIONS];
    int count;
    struct AirFrame frames[AIR_IN_FLIGHT];
    u8 used[AIR_IN_FLIGHT];
    int flying; // frames in flight: the tick has nothing to do without one
    int loss;
    u32 jammed;
    int out_of_range;
    u32 dropped[2];
    u32 random;
} air;

static void deliver(const struct AirFrame* f);
static int same_channel(u32 a, u32 b);

void AIR_Reset()
{
    memset(&air, 0, sizeof(air));
    air.random = LOSS_SEED;
}

const struct AirStation* AIR_Station(int station)
{
    return station >= 0 && station < air.count ? air.stations[station] : nullptr;
}

int AIR_Attach(struct AirStation* station)
{
    for (int i = 0; i < air.count; i++)
        if (air.stations[i] == station)
            return i;
    if (air.count == AIR_MAX_STATIONS)
        return -1;
    station->listen.on = 0;
    air.stations[air.count] = station;
    return air.count++;
}

void AIR_Listen(int station, const struct AirListen* listen)
{
    if (station < 0 || station >= air.count)
        return;
    struct AirListen* l = &air.stations[station]->listen;
    *l = *listen;
    if (l->addr_len > AIR_MAX_ADDR)
        l->addr_len = AIR_MAX_ADDR;
    l->since_ms = EMU_NowMs();
}

void AIR_StopListening(int station)
{
    if (station >= 0 && station < air.count)
        air.stations[station]->listen.on = 0;
}

void AIR_Send(int station, const struct AirFrame* frame, u32 air_us)
{
    if (station < 0 || station >= air.count)
        return;
    int slot = -1;
    u32 oldest = 0;
    for (int i = 0; i < AIR_IN_FLIGHT; i++) {
        if (!air.used[i]) {
            slot = i;
            break;
        }
        if (slot < 0 || (s32)(air.frames[i].end_ms - oldest) < 0) {
            slot = i;
            oldest = air.frames[i].end_ms;
        }
    }
    struct AirFrame* f = &air.frames[slot];
    *f = *frame;
    if (f->len > AIR_MAX_PAYLOAD)
        f->len = AIR_MAX_PAYLOAD;
    if (f->addr_len > AIR_MAX_ADDR)
        f->addr_len = AIR_MAX_ADDR;
    f->sender = station;
    f->start_ms = EMU_NowMs();
    f->end_ms = f->start_ms + (air_us ? air_us : 1);
    if (!air.used[slot])
        air.flying++;
    air.used[slot] = 1;
}

void AIR_Cancel(int station)
{
    for (int i = 0; i < AIR_IN_FLIGHT; i++)
        if (air.used[i] && air.frames[i].sender == station) {
            air.used[i] = 0;
            air.flying--;
        }
}

int AIR_Busy(u8 family, u32 freq_khz)
{
    for (int i = 0; i < AIR_IN_FLIGHT; i++)
        if (air.used[i] && air.frames[i].family == family && same_channel(air.frames[i].freq_khz, freq_khz))
            return 1;
    return 0;
}

void AIR_Tick(u32 now)
{
    // Oldest first, so two frames ending in the same tick arrive in order.
    while (air.flying) {
        int next = -1;
        for (int i = 0; i < AIR_IN_FLIGHT; i++)
            if (air.used[i] && (s32)(now - air.frames[i].end_ms) >= 0 &&
                (next < 0 || (s32)(air.frames[i].end_ms - air.frames[next].end_ms) < 0))
                next = i;
        if (next < 0)
            return;
        // A listener may answer at once: its frame may take this slot.
        struct AirFrame f = air.frames[next];
        air.used[next] = 0;
        air.flying--;
        deliver(&f);
    }
}

void AIR_SetLoss(int percent) { air.loss = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
void AIR_SetJammed(u32 freq_khz) { air.jammed = freq_khz; }
void AIR_SetInRange(int in_range) { air.out_of_range = !in_range; }
int AIR_Loss() { return air.loss; }
u32 AIR_Jammed() { return air.jammed; }
int AIR_InRange() { return !air.out_of_range; }
u32 AIR_Dropped(int to_side) { return to_side == AIR_TRANSMITTER || to_side == AIR_RECEIVER ? air.dropped[to_side] : 0; }

// Signal level of a frame: the power level sets it, 31 at full power.
static u8 rssi_of(const struct AirFrame* f)
{
    return (u8)(17 + 2 * (f->power & 7));
}

static void deliver(const struct AirFrame* f)
{
    // The fault is drawn once per frame, so every receiver on the other
    // side loses the same frames.
    int faulted = -1;
    for (int i = 0; i < air.count; i++) {
        struct AirStation* s = air.stations[i];
        const struct AirListen* l = &s->listen;
        if (i == f->sender || !l->on || l->family != f->family)
            continue;
        if (l->freq_khz != AIR_ANY_FREQ && !same_channel(l->freq_khz, f->freq_khz))
            continue;
        if ((s32)(f->start_ms - l->since_ms) < 0)
            continue;
        if (l->addr_len != f->addr_len || memcmp(l->addr, f->addr, f->addr_len) != 0)
            continue;
        int from = air.stations[f->sender]->side;
        if (s->side != from) {
            if (faulted < 0) {
                faulted = air.out_of_range || (air.jammed != NO_FREQ && same_channel(air.jammed, f->freq_khz));
                if (!faulted && air.loss)
                    faulted = (int)(rand32_r(&air.random, 0) % 100) < air.loss;
            }
            if (faulted) {
                air.dropped[s->side]++;
                continue;
            }
        }
        s->heard(f, l->crc_seed == f->crc_seed, rssi_of(f));
    }
}

static int same_channel(u32 a, u32 b)
{
    u32 d = a > b ? a - b : b - a;
    return d < AIR_CHANNEL_KHZ;
}
