// FrSky V8 on the emulated clock: hop channels, bind and data packets with
// their CRC-8 checked byte for byte in the bus record.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "target/sim/sim.h"
#include "transmitter.h"

// First callback after 10 s; bind packets every 53.46 s, data every 9.006 s
// (the emulated clock counts the protocols' microseconds as milliseconds).
static const u32 FIRST_MS = 10000;
static const u32 BIND_MS = 53460;
static const u32 DATA_MS = 9006;

// CRC-8, polynomial 0x07, most significant bit first.
static u8 crc8(u8 r, const Bytes& b, size_t n)
{
    // On entry r is the seed. With seed 0, a single byte 0x01 reaches 0x80 after seven shifts and
    // becomes 0x07 on the eighth. Callers pass 14 to leave out the packet's own CRC byte.
    for (size_t i = 0; i < n; i++) {
        r ^= b[i];
        for (int k = 0; k < 8; k++)
            r = (r & 0x80) ? (u8)((r << 1) ^ 0x07) : (u8)(r << 1);
    }
    return r;
}

class FrskyV8 : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_FRSKY1WAY;
        Model.num_channels = 6;
        Model.tx_power = TXPOWER_10mW;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    struct Sent {
        Bytes packet;
        u8 channel;
    };
    std::vector<Sent> Run(u32 ms, bool bind = false)
    {
        SpiRecord rec;
        PROTOCOL_Init(0);
        // The start alone leads to data packets, so binding is requested after it.
        if (bind)
            PROTOCOL_Bind();
        SIM_RunMs(ms);
        std::vector<Sent> out;
        // 0xFF stands for no channel set yet; a channel write then holds for the packets after it
        // until the next one.
        u8 channel = 0xFF;
        for (auto& w : rec.Stop()) {
            if (w.bytes.size() == 2 && w.bytes[0] == CC2500_0A_CHANNR)
                channel = w.bytes[1];
            // 0x7F is the CC2500's burst write to the transmit FIFO, so the remaining bytes are
            // the packet.
            if (!w.bytes.empty() && w.bytes[0] == 0x7F)
                out.push_back({Bytes(w.bytes.begin() + 1, w.bytes.end()), channel});
        }
        return out;
    }
};

TEST_F(FrskyV8, DataCycleHopsAndCarriesBothHalves)
{
    const s32 values[6] = {10000, -10000, 0, 5000, -15000, 2500};
    for (int i = 0; i < 6; i++)
        Channels[i] = values[i];
    auto p = Run(FIRST_MS + DATA_MS * 5 + 1);
    ASSERT_EQ(p.size(), 6u);
    // ID 0x7825 (the transmitter ID's low 15 bits), its CRC seed 0xF5; seeds
    // and channels from seed 1: 170 (106), 28900 (146), 674 (66), ...
    const u16 seeds[6] = {170, 28900, 674, 23611, 11234, 29754};
    // Each seed is the previous one times 170 modulo 30323: 28900 * 170 = 4913000 leaves 674. The
    // channel is (low byte % 50) * 5 + 6: for 674 the low byte is 162, 162 % 50 = 12, giving 66.
    const u8 channels[6] = {106, 146, 66, 51, 136, 46};
    // 0xF0 marks channels 5 to 8 and 0x0F channels 1 to 4. The fifth packet has 0x00 with the
    // lower half, and the sixth starts the cycle over.
    const u8 flags[6] = {0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x0F};
    // Values are 2250 + value * 600 / 10000, so -15000 gives 1350.
    const u16 lower[4] = {2850, 1650, 2250, 2550};
    const u16 upper[4] = {1350, 2400, 2250, 2250};   // channels 7 and 8: 2250
    for (int k = 0; k < 6; k++) {
        const u16* v = flags[k] == 0xF0 ? upper : lower;
        Bytes expected = {0x0E, 0x25, 0x78, (u8)(seeds[k] & 0xFF), (u8)(seeds[k] >> 8), flags[k]};
        for (int i = 0; i < 4; i++) {
            expected.push_back(v[i] & 0xFF);
            expected.push_back(v[i] >> 8);
        }
        expected.push_back(crc8(0xF5, expected, 14));
        EXPECT_EQ(p[k].packet, expected) << k;
        EXPECT_EQ(p[k].channel, channels[k]) << k;
    }
    EXPECT_EQ(p[0].packet, (Bytes{0x0E, 0x25, 0x78, 0xAA, 0x00, 0x0F, 0x22, 0x0B, 0x72, 0x06, 0xCA, 0x08, 0xF6, 0x09,
                                  crc8(0xF5, p[0].packet, 14)}));
}

TEST_F(FrskyV8, BindPacketsThenData)
{
    auto p = Run(FIRST_MS + BIND_MS * 200 + 1, true);
    ASSERT_EQ(p.size(), 201u);
    EXPECT_EQ(p[0].packet, (Bytes{0x0E, 0x03, 0x01, 0x25, 0x78, 0x00, 0x06, 0x0B, 0x10, 0x15, 0x1A, 0, 0, 0, 0x68}));
    for (int k = 0; k < 200; k++) {
        // Ten slices of five entries carry the 50-entry hop list, then repeat; the last slice
        // starts at 45 and ends with 49 * 5 + 6 = 251.
        int idx = (k % 10) * 5;
        EXPECT_EQ(p[k].packet[5], idx) << k;
        EXPECT_EQ(p[k].packet[10], (idx + 4) * 5 + 6) << k;
        EXPECT_EQ(p[k].packet[14], crc8(0x93, p[k].packet, 14)) << k;
        EXPECT_EQ(p[k].channel, 0) << k;
    }
    // 170 is the low byte of the first data seed, so the bind packets have not advanced it.
    EXPECT_EQ(p[200].packet[3], 170);
    EXPECT_EQ(p[200].channel, 106);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(FrskyV8, IdAndCrcSeedFollowTheFixedId)
{
    Model.fixed_id = 123456;
    auto p = Run(FIRST_MS + 1);
    ASSERT_EQ(p.size(), 1u);
    // The ID 0x79C5 is not simply the low 15 bits of 123456, which are 0x6240. Its CRC seed is
    // 0x24, where ID 0x7825 has 0xF5.
    EXPECT_EQ(p[0].packet[1], 0xC5);
    EXPECT_EQ(p[0].packet[2], 0x79);
    EXPECT_EQ(p[0].packet[14], crc8(0x24, p[0].packet, 14));
}
