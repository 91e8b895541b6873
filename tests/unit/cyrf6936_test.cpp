// The CYRF6936 driver's register traffic, checked window by window in the
// headless target's bus record.
#include "protocol/spi/cyrf6936.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "config/tx.h"
#include "hal.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"

// Checks the driver by the bus windows its calls produce and, in the last test, by the values it
// returns when the chip answers. SetUp clears the global Transmitter and enters a directly wired
// module, and tests that need another wiring or a transmitter ID change it after that. Record
// wraps a single call in a recorder and returns the bytes of each window in order. Reads get zeros
// until a test installs an answer function.
class Cyrf : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Transmitter.module_enable[CYRF6936].pin = 0x1000;
    }
    std::vector<Bytes> Record(const std::function<void()>& op)
    {
        SpiRecord rec;
        op();
        return rec.StopBytes();
    }
};

struct CyrfCase {
    const char* name;
    std::function<void()> op;
    std::vector<Bytes> expected;
};

TEST_F(Cyrf, OperationsSendTheirRegisterSequences)
{
    // Static arrays can be used by the lambdas below without a capture.
    static const u8 sop[8] = {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91};
    static const u8 data3[3] = {0x11, 0x22, 0x33};
    static u8 buf[16];
    // A write sets 0x80 in the address byte and a read leaves it clear, so register 0x03 is
    // written as 0x83. Values wider than a byte go out low byte first: the preamble 0x333304 is
    // sent as 04 33 33, and the CRC seed 0x1234 as 0x34 to 0x15, then 0x12 to 0x16. Writing a
    // packet sets the length first, and 0x80 goes to register 0x02 only after the payload is
    // loaded.
    const CyrfCase cases[] = {
        {"write", [] { CYRF_WriteRegister(CYRF_03_TX_CFG, 0x0F); }, {{0x83, 0x0F}}},
        {"read", [] { EXPECT_EQ(CYRF_ReadRegister(CYRF_10_FRAMING_CFG), 0); }, {{0x10, 0x00}}},
        {"off", [] { CYRF_SetTxRxMode(TXRX_OFF); }, {{0x8F, 0x24}, {0x8E, 0x00}}},
        {"transmit", [] { CYRF_SetTxRxMode(TX_EN); }, {{0x8F, 0x28}, {0x8E, 0x80}}},
        {"receive", [] { CYRF_SetTxRxMode(RX_EN); }, {{0x8F, 0x2C}, {0x8E, 0x20}}},
        {"channel", [] { CYRF_ConfigRFChannel(42); }, {{0x80, 42}}},
        // Only the low three bits are the power; the rest of TX_CFG is kept
        // (it reads 0 here).
        {"power 9", [] { CYRF_SetPower(9); }, {{0x03, 0x00}, {0x83, 0x01}}},
        {"crc seed", [] { CYRF_ConfigCRCSeed(0x1234); }, {{0x95, 0x34}, {0x96, 0x12}}},
        {"sop code", [] { CYRF_ConfigSOPCode(sop); }, {{0xA2, 0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91}}},
        {"data code", [] { CYRF_ConfigDataCode(data3, 3); }, {{0xA3, 0x11, 0x22, 0x33}}},
        {"preamble", [] { CYRF_WritePreamble(0x333304); }, {{0xA4, 0x04, 0x33, 0x33}}},
        {"start receive", [] { CYRF_StartReceive(); }, {{0x85, 0x80}}},
        {"read packet", [] { CYRF_ReadDataPacketLen(buf, 4); }, {{0x21, 0, 0, 0, 0}}},
        {"write packet", [] { CYRF_WriteDataPacketLen(data3, 3); },
         {{0x81, 0x03}, {0x82, 0x40}, {0xA0, 0x11, 0x22, 0x33}, {0x82, 0x80}}},
        {"rssi", [] { EXPECT_EQ(CYRF_ReadRSSI(0), 0); }, {{0x13, 0x00}}},
        {"rssi with dummy read", [] { CYRF_ReadRSSI(1); }, {{0x13, 0x00}, {0x13, 0x00}}},
        {"manufacturer id", [] { CYRF_GetMfgData(buf); },
         {{0xA5, 0xFF}, {0x25, 0, 0, 0, 0, 0, 0}, {0xA5, 0x00}}},
        // The chip never answers 0xA5 here, so the reset reports failure.
        {"reset", [] { EXPECT_EQ(CYRF_ResetChip(), 0); },
         {{0x9D, 0x01}, {0x8C, 0xC0}, {0x8D, 0x04}, {0x8F, 0x24}, {0x8E, 0x00}, {0x10, 0x00}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Record(c.op), c.expected) << c.name;
}

TEST_F(Cyrf, WritePacketSendsSixteenBytes)
{
    u8 pkt[16];
    for (int i = 0; i < 16; i++)
        pkt[i] = (u8)(i * 3);
    // The 16 values all differ, so a lost or swapped byte would show.
    auto rec = Record([&] { CYRF_WriteDataPacket(pkt); });
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[0], (Bytes{0x81, 0x10}));
    Bytes expected = {0xA0};
    expected.insert(expected.end(), pkt, pkt + 16);
    EXPECT_EQ(rec[2], expected);
}

TEST_F(Cyrf, FrontEndVariantsBehindTheModuleSwitch)
{
    Transmitter.module_enable[CYRF6936].port = 0xFFFFFFFF;
    // The variant sits in the second byte of pin and counts only with this port value. The first
    // variant switches through register 0x0D instead of 0x0E; the second keeps 0x0E but exchanges
    // the values 0x80 and 0x20 of the direct wiring.
    Transmitter.module_enable[CYRF6936].pin = CYRF6936_AWA24S << 8;
    EXPECT_EQ(Record([] { CYRF_SetTxRxMode(TX_EN); }), (std::vector<Bytes>{{0x8F, 0x28}, {0x8D, 0x40}}));
    EXPECT_EQ(Record([] { CYRF_SetTxRxMode(RX_EN); }), (std::vector<Bytes>{{0x8F, 0x2C}, {0x8D, 0x00}}));
    Transmitter.module_enable[CYRF6936].pin = CYRF6936_BUYCHINA << 8;
    EXPECT_EQ(Record([] { CYRF_SetTxRxMode(TX_EN); }), (std::vector<Bytes>{{0x8F, 0x28}, {0x8E, 0x20}}));
    EXPECT_EQ(Record([] { CYRF_SetTxRxMode(RX_EN); }), (std::vector<Bytes>{{0x8F, 0x2C}, {0x8E, 0x80}}));
    // A variant byte on a directly wired module means nothing.
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    EXPECT_EQ(Record([] { CYRF_SetTxRxMode(TX_EN); }), (std::vector<Bytes>{{0x8F, 0x28}, {0x8E, 0x80}}));
}

TEST_F(Cyrf, ManufacturerIdFromTheTransmitterIdLeavesTheBusAlone)
{
    // With a txid of 0, as in the table test, the ID is read from the chip. Any other value must
    // give the same bytes as MCU_SerialNumber and no bus traffic.
    Transmitter.txid = 0x1234;
    u8 id[6] = {};
    u8 serial[6] = {};
    auto rec = Record([&] { CYRF_GetMfgData(id); });
    MCU_SerialNumber(serial, 6);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(memcmp(id, serial, 6), 0);
}

TEST_F(Cyrf, QuietChannelScan)
{
    // The filler differs from every expected result, so an entry left unwritten is noticed.
    u8 ch[3] = {0xAA, 0xAA, 0xAA};
    auto rec = Record([&] { CYRF_FindBestChannels(ch, 3, 4, 4, 80); });
    // Every channel is equally quiet here: min, min + space, min + 2 space.
    EXPECT_EQ(ch[0], 4);
    EXPECT_EQ(ch[1], 8);
    EXPECT_EQ(ch[2], 12);
    // Four windows of setup, five for each of the channels 0 to 79, and two for the return to
    // transmit make 406. Channels below the minimum are scanned too.
    ASSERT_EQ(rec.size(), 4u + 80 * 5 + 2);
    EXPECT_EQ(rec[0], (Bytes{0x95, 0x00}));
    EXPECT_EQ(rec[1], (Bytes{0x96, 0x00}));
    EXPECT_EQ(rec[2], (Bytes{0x8F, 0x2C}));
    for (int c = 0; c < 80; c++) {
        // Each channel is selected, receiving is started, and the RSSI is read twice, as in the
        // table's dummy read case.
        const Bytes* w = &rec[4 + c * 5];
        EXPECT_EQ(w[0], (Bytes{0x80, (u8)c}));
        EXPECT_EQ(w[1], (Bytes{0x05, 0x00}));
        EXPECT_EQ(w[2], (Bytes{0x85, 0x80}));
        EXPECT_EQ(w[3], (Bytes{0x13, 0x00}));
        EXPECT_EQ(w[4], (Bytes{0x13, 0x00}));
    }
    EXPECT_EQ(rec[rec.size() - 2], (Bytes{0x8F, 0x28}));

    // A minimum of 3 or less counts as 4; the spacing applies.
    u8 two[2];
    Record([&] { CYRF_FindBestChannels(two, 2, 5, 2, 75); });
    EXPECT_EQ(two[0], 4);
    EXPECT_EQ(two[1], 9);
}

// A chip that answers register reads from a table.
static u8 cyrf_regs[0x40];
// The first byte of a window and all writes get 0. A longer read gets the same register value for
// each of its bytes, since the index is not added to the address.
static u8 answer_regs(int, int index, u8 first, u8)
{
    return index == 0 || (first & 0x80) ? 0 : cyrf_regs[first & 0x3F];
}

TEST_F(Cyrf, ReadsUseWhatTheChipAnswers)
{
    memset(cyrf_regs, 0, sizeof(cyrf_regs));
    cyrf_regs[CYRF_03_TX_CFG] = 0xAD;
    cyrf_regs[CYRF_10_FRAMING_CFG] = 0xA5;
    cyrf_regs[CYRF_13_RSSI] = 0x9B;
    cyrf_regs[CYRF_25_MFG_ID] = 0x42;
    EMU_SetSpiReply(answer_regs);
    // Power 9: the low three bits become 1, the upper five are kept.
    EXPECT_EQ(Record([] { CYRF_SetPower(9); }), (std::vector<Bytes>{{0x03, 0x00}, {0x83, 0xA9}}));
    EXPECT_EQ(CYRF_ResetChip(), 1);
    // RSSI with bit 7 set is read once more; the level is the low five bits.
    u8 rssi = 0;
    EXPECT_EQ(Record([&] { rssi = CYRF_ReadRSSI(0); }), (std::vector<Bytes>{{0x13, 0x00}, {0x13, 0x00}}));
    // 0x9B & 0x1F is 0x1B.
    EXPECT_EQ(rssi, 0x1B);
    u8 id[6];
    CYRF_GetMfgData(id);
    EXPECT_EQ(id[0], 0x42);
    EXPECT_EQ(id[5], 0x42);
    // Later tests expect zeros from the bus again.
    EMU_SetSpiReply(nullptr);
}
