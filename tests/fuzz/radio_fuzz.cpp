// Fuzz target of the virtual radio: the input is a stream of operations on the
// radio bus (chip selects, bytes, deselects, all four modules), passing time,
// and frames put on the air for the model's receiver and the chip model to
// hear, with any length, address, CRC seed and content. The first byte picks
// the model's protocol, and with it the receiver, from PROTOCOLS (append new
// ones at its end: the seed inputs pick by place). Nothing may crash or read
// out of bounds, and the receiver's state must stay in range.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "hal.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/sim/sim.h"

// Known start-of-packet and data codes, so frames can reach a listener: the
// VAVI bind row, a VAVI bound row, the DSM bind data code and a DSM SOP code.
static const u8 CODES[][8] = {
    {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91},
    {0x9B, 0xC5, 0xA1, 0x0F, 0xAD, 0x39, 0xA2, 0x0F},
    {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86},
    {0xEF, 0x03, 0x95, 0x89, 0xB4, 0x71, 0x61, 0x9D},
};
static const int PROTOCOLS[] = {PROTOCOL_VAVI,    PROTOCOL_DSM2,    PROTOCOL_DSMX,  PROTOCOL_FRSKYX,
                                PROTOCOL_FRSKY2WAY, PROTOCOL_AFHDS2A, PROTOCOL_HM830, PROTOCOL_CX10,
                                PROTOCOL_FLYSKY, PROTOCOL_WK2801, PROTOCOL_SFHSS, PROTOCOL_J6PRO,
                                PROTOCOL_HUBSAN, PROTOCOL_SLT, PROTOCOL_CORONA, PROTOCOL_SymaX,
                                PROTOCOL_KN, PROTOCOL_ESKY150, PROTOCOL_BLUEFLY, PROTOCOL_BAYANG,
                                PROTOCOL_FRSKY1WAY, PROTOCOL_CG023, PROTOCOL_H8_3D, PROTOCOL_DM002,
                                PROTOCOL_V202, PROTOCOL_SKYARTEC, PROTOCOL_KN, PROTOCOL_ESKY150,
                                PROTOCOL_BLUEFLY, PROTOCOL_HiSky, PROTOCOL_YD717, PROTOCOL_JOYSWAY,
                                PROTOCOL_CFlie};
#define NUM_PROTOCOLS (sizeof(PROTOCOLS) / sizeof(PROTOCOLS[0]))

static void fuzz_heard(const struct AirFrame*, int, u8) {}
static struct AirStation fuzz_station = {"fuzz", AIR_TRANSMITTER, {}, fuzz_heard};

struct FuzzStream {
    const uint8_t* data;
    size_t size, pos;
    u8 next() { return pos < size ? data[pos++] : 0; }
    bool more() const { return pos < size; }
};

static void run_ms(u32 ms)
{
    for (u32 i = 0; i < ms; i++) {
        SIM_SkipMs(1);
        RADIO_Tick(EMU_NowMs());
    }
}

// Stations 0-3 are the chip models, attached first; 4-7 stand for the model's
// receiver ("NAME receiver"), whose place depends on the receivers a run met
// before it.
static const struct AirStation* station_of(u8 pick)
{
    if (pick < 4)
        return AIR_Station(pick);
    const char* name = RADIO_RxName();
    size_t n = name ? strlen(name) : 0;
    for (int i = 0; name && AIR_Station(i); i++) {
        const char* station = AIR_Station(i)->name;
        if (strncmp(station, name, n) == 0 && strcmp(station + n, " receiver") == 0)
            return AIR_Station(i);
    }
    return nullptr;
}

static void send_frame(int station, FuzzStream& in)
{
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = in.next() & 3;
    f.freq_khz = AIR_CyrfFreq(in.next() % 100);
    u8 code = in.next();
    const struct AirStation* target = station_of(code & 7);
    if (code >= 0xE0 && target) {
        // Exactly what a station listens for, on its frequency (or any).
        f.family = target->listen.family;
        if (target->listen.freq_khz != AIR_ANY_FREQ)
            f.freq_khz = target->listen.freq_khz;
        memcpy(f.addr, target->listen.addr, AIR_MAX_ADDR);
        f.addr_len = target->listen.addr_len;
    } else if (code < 0xF0) {
        memcpy(f.addr, CODES[code % 4], 8);
        f.addr_len = 8;
    } else if (code >= 0xF0) {
        f.addr_len = code & 0x0F;
        for (int i = 0; i < f.addr_len && i < AIR_MAX_ADDR; i++)
            f.addr[i] = in.next();
    }
    u8 seed = in.next();
    f.crc_seed = seed == 0 ? 0 : seed == 1 ? AIR_NO_CRC : (u32)(seed << 8 | in.next());
    if (code >= 0xE0 && target && seed == 2)
        f.crc_seed = target->listen.crc_seed;
    // Any length the air can carry, even past what a chip's buffer holds.
    f.len = in.next() % (AIR_MAX_PAYLOAD + 1);
    for (int i = 0; i < f.len; i++)
        f.data[i] = in.next();
    f.power = in.next() & 7;
    AIR_Send(station, &f, 1 + in.next() * 8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    FuzzStream in = {data, size, 0};
    Model.protocol = (enum Protocols)PROTOCOLS[in.next() % NUM_PROTOCOLS];
    RADIO_SetOn(1);
    RADIO_RxUnbind();
    AIR_SetLoss(0);
    AIR_SetJammed(0);
    AIR_SetInRange(1);
    int station = AIR_Attach(&fuzz_station);
    int selected = -1;
    while (in.more()) {
        u8 op = in.next();
        switch (op & 7) {
        case 0:
            if (selected >= 0)
                PROTOSPI_pin_set(selected);
            selected = (op >> 3) & 3;
            PROTOSPI_pin_clear(selected);
            break;
        case 1:
        case 2:
            // A run of bytes in the open window (or none open).
            for (int n = (op >> 3) + 1; n > 0 && in.more(); n--)
                PROTOSPI_xfer(in.next());
            break;
        case 3:
            PROTOSPI_read3wire();
            break;
        case 4:
            if (selected >= 0)
                PROTOSPI_pin_set(selected);
            selected = -1;
            break;
        case 5:
            run_ms((u32)in.next() * 8);
            break;
        case 6:
            send_frame(station, in);
            break;
        default:
            AIR_SetLoss((op >> 3) * 4);
            break;
        }
        const struct RxState* st = RADIO_RxState();
        if (st && (st->num_outputs > RX_MAX_OUTPUTS || st->link > RX_FAILSAFE))
            abort();
    }
    if (selected >= 0)
        PROTOSPI_pin_set(selected);
    run_ms(50);
    RADIO_SetOn(0);
    return 0;
}
