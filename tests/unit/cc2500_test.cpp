// The CC2500 driver's register traffic, checked window by window in the
// headless target's bus record.
#include "protocol/spi/cc2500.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Runs single driver calls and compares the bytes they put on the bus with tables of expected
// traffic. RecordBytes turns a call into a list of bus windows, which must match in number, order
// and content. Reads get zeros unless a test installs an answer function with EMU_SetSpiReply.
// That function and the global Transmitter outlive a test, so the tests that change them put them
// back.
struct Cc2500Case {
    const char* name;
    std::function<void()> op;
    std::vector<Bytes> expected;
};

TEST(Cc2500, OperationsSendTheirRegisterSequences)
{
    memset(&Transmitter, 0, sizeof(Transmitter));
    static const u8 data3[3] = {0x11, 0x22, 0x33};
    static u8 buf[4];
    // A read sets 0x80 in the address byte and a burst 0x40, so a burst write to 0x04 opens with
    // 0x44 and a burst read from 0x3F with 0xFF.
    const Cc2500Case cases[] = {
        {"write", [] { CC2500_WriteReg(CC2500_0A_CHANNR, 0x42); }, {{0x0A, 0x42}}},
        {"read", [] { EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0); }, {{0x8E, 0x00}}},
        // Status registers already carry the burst bit.
        {"read status", [] { CC2500_ReadReg(CC2500_34_RSSI); }, {{0xF4, 0x00}}},
        {"burst write", [] { CC2500_WriteRegisterMulti(CC2500_04_SYNC1, data3, 3); }, {{0x44, 0x11, 0x22, 0x33}}},
        {"burst read", [] { CC2500_ReadRegisterMulti(CC2500_3F_RXFIFO, buf, 2); }, {{0xFF, 0x00, 0x00}}},
        {"strobe", [] { CC2500_Strobe(CC2500_SIDLE); }, {{0x36}}},
        {"write data", [] { CC2500_WriteData(data3, 3); }, {{0x3B}, {0x7F, 0x11, 0x22, 0x33}, {0x35}}},
        {"read data", [] { CC2500_ReadData(buf, 4); }, {{0xFF, 0, 0, 0, 0}}},
        {"read nothing", [] { CC2500_ReadData(buf, 0); }, {}},
        {"transmit", [] { CC2500_SetTxRxMode(TX_EN); }, {{0x00, 0x2F}, {0x02, 0x6F}}},
        {"receive", [] { CC2500_SetTxRxMode(RX_EN); }, {{0x02, 0x2F}, {0x00, 0x6F}}},
        {"off", [] { CC2500_SetTxRxMode(TXRX_OFF); }, {{0x02, 0x2F}, {0x00, 0x2F}}},
        // FREQ1 never reads its reset value 0xC4 here: the reset fails.
        {"reset", [] { EXPECT_EQ(CC2500_ResetChip(), 0); }, {{0x30}, {0x02, 0x2F}, {0x00, 0x2F}, {0x8E, 0x00}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordBytes(c.op), c.expected) << c.name;
}

TEST(Cc2500, ReversedFrontEndSwapsTheGdoLines)
{
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_config[CC2500] = CC2500_REVERSE_GD02;
    // The option swaps registers 0x00 and 0x02, but the one that gets 0x2F is still written before
    // the one that gets 0x6F.
    EXPECT_EQ(RecordBytes([] { CC2500_SetTxRxMode(TX_EN); }), (std::vector<Bytes>{{0x02, 0x2F}, {0x00, 0x6F}}));
    EXPECT_EQ(RecordBytes([] { CC2500_SetTxRxMode(RX_EN); }), (std::vector<Bytes>{{0x00, 0x2F}, {0x02, 0x6F}}));
    EXPECT_EQ(RecordBytes([] { CC2500_SetTxRxMode(TXRX_OFF); }), (std::vector<Bytes>{{0x00, 0x2F}, {0x02, 0x2F}}));
    Transmitter.module_config[CC2500] = 0;
}

TEST(Cc2500, PowerLevels)
{
    // Levels outside 0 to 7 take the nearest end: 8 and 9 give 0xFF like 7, and -1 gives 0x60 like
    // 0.
    const struct {
        int level;
        u8 patable;
    } cases[] = {{0, 0x60}, {1, 0xA0}, {2, 0x46}, {3, 0x57}, {4, 0x97}, {5, 0xE7},
                 {6, 0xFE}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}, {-1, 0x60}};
    for (const auto& c : cases)
        EXPECT_EQ(RecordBytes([&] { CC2500_SetPower(c.level); }), (std::vector<Bytes>{{0x3E, c.patable}})) << c.level;
}

// Answers 0xC4 only in the second byte of a window that opened with 0x8E, the read of FREQ1.
static u8 answer_freq1(int, int index, u8 first, u8)
{
    return index == 1 && first == (0x80 | CC2500_0E_FREQ1) ? 0xC4 : 0;
}

TEST(Cc2500, ResetSucceedsWhenFreq1ReadsItsDefault)
{
    EMU_SetSpiReply(answer_freq1);
    EXPECT_EQ(CC2500_ResetChip(), 1);
    // Without the answer the same call fails again, and later tests get the default replies.
    EMU_SetSpiReply(nullptr);
    EXPECT_EQ(CC2500_ResetChip(), 0);
}
