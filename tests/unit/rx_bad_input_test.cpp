// The virtual receivers (FrSky X, FrSky two-way, AFHDS-2A) against bad
// packets on their own air: bound to a transmitter ID, each takes a good
// data packet, and ignores (counts, and leaves its outputs alone) one of
// another length, with a CRC that does not check or is set up otherwise,
// or with another transmitter's ID.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hal.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/radio/a7105_model.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/sim/sim.h"

// The test only sends, so anything this station hears in return is dropped.
static void nothing_heard(const struct AirFrame*, int, u8) {}
static struct AirStation tx_station = {"test transmitter", AIR_TRANSMITTER, {}, nothing_heard};

// FrSky X: CRC-16 of the link over bytes 3 .. 27 into 28 and 29.
static u16 frskyx_crc(const u8* d, int len)
{
    // The inner loop works out one table entry by shifting right, while the running value shifts
    // left. Both directions are part of the result, so turning either one round gives a different
    // CRC.
    u16 c = 0;
    for (int i = 0; i < len; i++) {
        u16 t = (u16)(((c >> 8) ^ d[i]) & 0xFF);
        for (int b = 0; b < 8; b++)
            t = (t & 1) ? (u16)((t >> 1) ^ 0x8408) : (u16)(t >> 1);
        c = (u16)((c << 8) ^ t);
    }
    return c;
}

static std::vector<u8> frskyx_packet(u16 id)
{
    std::vector<u8> p(30, 0);
    // The length byte leaves itself out: 30 bytes in all, 29 after it.
    p[0] = 29;
    // The ID goes low byte first, so 0x1234 is sent as 0x34, 0x12.
    p[1] = (u8)id;
    p[2] = (u8)(id >> 8);
    p[3] = 0x02;
    p[4] = 5;       // hop index 5, step 0
    p[6] = 0x10;
    // Two 12-bit words share three bytes. 1775 is 0x6EF, so a pair becomes 0xEF, 0xF6, 0x6E, and
    // four pairs fill bytes 9 to 20.
    for (int i = 0; i < 4; i++) {   // every channel word 1024 + 751: 2000 us
        u16 w = 1775;
        p[9 + 3 * i] = (u8)w;
        p[10 + 3 * i] = (u8)((w >> 8) | (w << 4));
        p[11 + 3 * i] = (u8)(w >> 4);
    }
    // Comes last, since it covers everything written from byte 3 on. Unlike the ID, the CRC is
    // stored high byte first.
    u16 c = frskyx_crc(&p[3], 25);
    p[28] = (u8)(c >> 8);
    p[29] = (u8)c;
    return p;
}

// FrSky two-way: counter 0 (hop channel 0), every channel 2850 (1900 us).
static std::vector<u8> frsky_packet(u16 id)
{
    std::vector<u8> p(18, 0);
    p[0] = 17;
    p[1] = (u8)id;
    p[2] = (u8)(id >> 8);
    p[5] = 0x01;
    const u16 v = 2850;
    // Channels 0 to 3 have their low bytes in 6 to 9 and their high nibbles in 10 and 11; channels
    // 4 to 7 use 12 to 15 and 16 to 17 in the same way.
    for (int i = 0; i < 8; i++) {
        int low = i < 4 ? 6 + i : 8 + i;
        int high = i < 4 ? 10 + i / 2 : 14 + i / 2;
        p[low] = (u8)v;
        // Two channels share a high byte, the even one in the lower nibble, so the value is ORed
        // in to keep the neighbour. 2850 is 0xB22, which gives low bytes of 0x22 and shared bytes
        // of 0xBB.
        p[high] = (u8)(p[high] | ((v >> 8) << (i & 1 ? 4 : 0)));
    }
    return p;
}

static std::vector<u8> afhds2a_packet(u32 txid)
{
    // Bytes not written below keep 0xFF; with fourteen channels ending at byte 36, that is byte
    // 37.
    std::vector<u8> p(38, 0xFF);
    p[0] = 0x58;
    for (int i = 0; i < 4; i++)
        p[1 + i] = (u8)(txid >> (24 - 8 * i));
    // The receiver's own ID.
    const u8 rx[4] = {0x3A, 0x96, 0x5C, 0x21};
    memcpy(&p[5], rx, 4);
    // Channel values are two bytes, low byte first: 2000 is 0x7D0, sent as 0xD0, 0x07. The
    // transmitter ID above goes high byte first instead.
    for (int ch = 0; ch < 14; ch++) {
        p[9 + 2 * ch] = (u8)(2000 & 0xFF);
        p[10 + 2 * ch] = (u8)(2000 >> 8);
    }
    return p;
}

class ReceiverBadInput : public ::testing::Test {
protected:
    int station = -1;
    // Runs once from the framework and again for each case, so it has to stop the previous
    // protocol and clear the model and transmitter state left behind.
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        CLOCK_Init();
        SIM_RunMs(200);
    }
    // Also switches the radio off when a failed ASSERT leaves the test before the loop does so.
    void TearDown() override { RADIO_SetOn(0); }
    // Must run before Send, which needs the station number set here. The protocol is chosen before
    // the radio is switched on, and the short run at the end gives the receiver time to act on the
    // binding.
    void Start(int protocol, u32 id)
    {
        Model.protocol = (enum Protocols)protocol;
        RADIO_SetOn(1);
        station = AIR_Attach(&tx_station);
        RADIO_RxBindTo(id);
        SIM_RunMs(2);
    }
    // The seed stands for the sender's CRC setup, so a frame can carry sound bytes and still fail
    // the chip's check. The simulation runs on after sending so that the frame has arrived before
    // the caller reads the counters.
    void Send(u8 family, u32 freq, const u8* addr, u8 addr_len, u32 seed, const std::vector<u8>& data)
    {
        struct AirFrame f = {};
        f.family = family;
        f.freq_khz = freq;
        memcpy(f.addr, addr, addr_len);
        f.addr_len = addr_len;
        f.crc_seed = seed;
        f.len = (u8)data.size();
        memcpy(f.data, data.data(), data.size());
        f.power = 7;
        AIR_Send(station, &f, 5);
        SIM_RunMs(6);
    }
};

TEST_F(ReceiverBadInput, EveryReceiverIgnoresWhatIsNotItsPacket)
{
    const u8 sync[2] = {0xD3, 0x91};
    const u8 chip_id[4] = {0x54, 0x75, 0xC5, 0x2A};
    const u32 fx_seed = CC2500MODEL_CrcSeed(0, CC2500MODEL_Rate(0x7B, 0x61));
    const u32 fx_freq = CC2500MODEL_Freq(0x5C7627, 10, 0x23, 0x7A);
    const u32 ah_seed = A7105MODEL_CrcSeed(0x1F, 0x00);
    const u32 fd_seed = CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(0xAA, 0x39));
    const u32 fd_freq = CC2500MODEL_Freq(0x5C7627, 0, 0x23, 0x7A);
    struct Case {
        const char* what;
        int protocol;
        u8 family;
        u32 freq;
        const u8* addr;
        u8 addr_len;
        u32 seed;
        std::vector<u8> packet;
        bool taken;
    };
    std::vector<u8> fx_short = frskyx_packet(0x1234);
    // Only the data is cut: the length byte still says 29, and the CRC at the end is lost.
    fx_short.resize(20);
    std::vector<u8> fx_bad_crc = frskyx_packet(0x1234);
    // Flipped after the CRC was stored and inside the range it covers, so length and ID stay right
    // and only the CRC fails.
    fx_bad_crc[12] ^= 0x01;
    std::vector<u8> fd_long = frsky_packet(0x1234);
    fd_long.push_back(0);
    std::vector<u8> fd_counter = frsky_packet(0x1234);
    // Length, ID and chip CRC stay good here, so only the counter value can cause the refusal.
    fd_counter[3] = 200;
    std::vector<u8> ah_short = afhds2a_packet(0x11223344);
    ah_short.resize(30);
    std::vector<u8> ah_type = afhds2a_packet(0x11223344);
    ah_type[0] = 0x12;
    // The bad rows keep the frequency and address of their good row, so the frame still reaches
    // the receiver and a refusal comes from the one thing changed. XOR with 1 on the seed is
    // enough to make the CRC setup differ.
    const Case cases[] = {
        {"FrSky X good", PROTOCOL_FRSKYX, AIR_CC2500, fx_freq, sync, 2, fx_seed, frskyx_packet(0x1234), true},
        {"FrSky X short", PROTOCOL_FRSKYX, AIR_CC2500, fx_freq, sync, 2, fx_seed, fx_short, false},
        {"FrSky X CRC", PROTOCOL_FRSKYX, AIR_CC2500, fx_freq, sync, 2, fx_seed, fx_bad_crc, false},
        {"FrSky X chip CRC", PROTOCOL_FRSKYX, AIR_CC2500, fx_freq, sync, 2, fx_seed ^ 1, frskyx_packet(0x1234),
         false},
        {"FrSky X ID", PROTOCOL_FRSKYX, AIR_CC2500, fx_freq, sync, 2, fx_seed, frskyx_packet(0x4321), false},
        {"FrSky good", PROTOCOL_FRSKY2WAY, AIR_CC2500, fd_freq, sync, 2, fd_seed, frsky_packet(0x1234), true},
        {"FrSky long", PROTOCOL_FRSKY2WAY, AIR_CC2500, fd_freq, sync, 2, fd_seed, fd_long, false},
        {"FrSky chip CRC", PROTOCOL_FRSKY2WAY, AIR_CC2500, fd_freq, sync, 2, fd_seed ^ 1, frsky_packet(0x1234),
         false},
        {"FrSky counter", PROTOCOL_FRSKY2WAY, AIR_CC2500, fd_freq, sync, 2, fd_seed, fd_counter, false},
        {"FrSky ID", PROTOCOL_FRSKY2WAY, AIR_CC2500, fd_freq, sync, 2, fd_seed, frsky_packet(0x1235), false},
        {"AFHDS-2A good", PROTOCOL_AFHDS2A, AIR_A7105, A7105MODEL_Freq(2), chip_id, 4, ah_seed,
         afhds2a_packet(0x11223344), true},
        {"AFHDS-2A short", PROTOCOL_AFHDS2A, AIR_A7105, A7105MODEL_Freq(2), chip_id, 4, ah_seed, ah_short, false},
        {"AFHDS-2A type", PROTOCOL_AFHDS2A, AIR_A7105, A7105MODEL_Freq(2), chip_id, 4, ah_seed, ah_type, false},
        {"AFHDS-2A coding", PROTOCOL_AFHDS2A, AIR_A7105, A7105MODEL_Freq(2), chip_id, 4, A7105MODEL_CrcSeed(0x0F, 0),
         afhds2a_packet(0x11223344), false},
        {"AFHDS-2A ID", PROTOCOL_AFHDS2A, AIR_A7105, A7105MODEL_Freq(2), chip_id, 4, ah_seed,
         afhds2a_packet(0x11223345), false},
    };
    for (const auto& c : cases) {
        // A fresh start for each case lets the counters be compared with plain 0 and 1 rather than
        // with earlier readings.
        SetUp();
        Start(c.protocol, c.protocol == PROTOCOL_AFHDS2A ? 0x11223344 : 0x1234);
        Send(c.family, c.freq, c.addr, c.addr_len, c.seed, c.packet);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr) << c.what;
        EXPECT_EQ(st->frames, c.taken ? 1u : 0u) << c.what;
        // An ignored packet must be counted, so a frame that was never heard fails the case too.
        EXPECT_EQ(st->ignored, c.taken ? 0u : 1u) << c.what;
        // A refused packet leaves the pulse at its starting 0. The two-way packet carries 2850,
        // which is 1900 us; the others carry values for 2000 us.
        EXPECT_EQ(st->pulse_us[0], c.taken ? (c.protocol == PROTOCOL_FRSKY2WAY ? 1900 : 2000) : 0) << c.what;
        RADIO_SetOn(0);
    }
}
