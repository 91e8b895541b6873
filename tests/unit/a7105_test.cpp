// The A7105 driver's register traffic, checked window by window in the
// headless target's bus record (3-wire reads show only the address byte).
#include "protocol/spi/a7105.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "config/tx.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"

// Runs op with a recorder open and returns the bytes of each bus window in order. Comparing the
// whole list also catches windows that should not be there.
static std::vector<Bytes> record(const std::function<void()>& op)
{
    SpiRecord rec;
    op();
    return rec.StopBytes();
}

struct A7105Case {
    const char* name;
    std::function<void()> op;
    std::vector<Bytes> expected;
};

TEST(A7105, OperationsSendTheirRegisterSequences)
{
    memset(&Transmitter, 0, sizeof(Transmitter));
    // Static, as buf is, so that the lambdas can use it without capturing.
    static const u8 data3[3] = {0x01, 0x02, 0x03};
    static u8 buf[4];
    // No reply hook is set, so reads give 0. A read sends the address with 0x40 added: 0x10 shows
    // as 0x50, the FIFO's 0x05 as 0x45. The tuning cases form one number over registers 0x11 to
    // 0x13: 300 gives 0x4B0266, which is 614 above 0x4B0000, and -300 gives 0x4AFD9A, 614 below
    // it.
    const A7105Case cases[] = {
        {"write", [] { A7105_WriteReg(A7105_0F_PLL_I, 0x05); }, {{0x0F, 0x05}}},
        {"read", [] { EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0); }, {{0x50}}},
        {"strobe", [] { A7105_Strobe(A7105_TX); }, {{0xD0}}},
        {"write data", [] { A7105_WriteData(data3, 3, 0x20); }, {{0xE0, 0x05, 0x01, 0x02, 0x03}, {0x0F, 0x20}, {0xD0}}},
        {"read data", [] { A7105_ReadData(buf, 2); }, {{0xF0}, {0x45}, {0x45}}},
        {"transmit", [] { A7105_SetTxRxMode(TX_EN); }, {{0x0B, 0x33}, {0x0C, 0x31}}},
        {"receive", [] { A7105_SetTxRxMode(RX_EN); }, {{0x0B, 0x31}, {0x0C, 0x33}}},
        {"off", [] { A7105_SetTxRxMode(TXRX_OFF); }, {{0x0B, 0x33}, {0x0C, 0x33}}},
        {"id", [] { A7105_WriteID(0x12345678); }, {{0x06, 0x12, 0x34, 0x56, 0x78}}},
        // PLL_II never reads its reset value 0x9E here: the reset fails.
        {"reset", [] { EXPECT_EQ(A7105_ResetChip(), 0); }, {{0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50}, {0xA0}}},
        {"tune 0", [] { A7105_AdjustLOBaseFreq(0); }, {{0x11, 0x4B}, {0x12, 0x00}, {0x13, 0x02}}},
        {"tune -1", [] { A7105_AdjustLOBaseFreq(-1); }, {{0x11, 0x4A}, {0x12, 0xFF}, {0x13, 0xFE}}},
        {"tune 300", [] { A7105_AdjustLOBaseFreq(300); }, {{0x11, 0x4B}, {0x12, 0x02}, {0x13, 0x66}}},
        {"tune -300", [] { A7105_AdjustLOBaseFreq(-300); }, {{0x11, 0x4A}, {0x12, 0xFD}, {0x13, 0x9A}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record(c.op), c.expected) << c.name;
}

// Levels 6 and 7 share the top value; a level outside 0 to 7 sends the same value as level 0.
TEST(A7105, PowerLevels)
{
    const u8 expected[] = {0x00, 0x01, 0x02, 0x04, 0x0D, 0x17, 0x1F, 0x1F};
    for (int level = 0; level < 8; level++)
        EXPECT_EQ(record([=] { A7105_SetPower(level); }), (std::vector<Bytes>{{0x28, expected[level]}})) << level;
    EXPECT_EQ(record([] { A7105_SetPower(8); }), (std::vector<Bytes>{{0x28, 0x00}}));
    EXPECT_EQ(record([] { A7105_SetPower(-1); }), (std::vector<Bytes>{{0x28, 0x00}}));
}

// Index 0 is the address byte itself, so the register value belongs to index 1.
static u8 answer_pll(int, int index, u8 first, u8)
{
    return index == 1 && first == (0x40 | A7105_10_PLL_II) ? 0x9E : 0;
}

TEST(A7105, ResetSucceedsWhenThePllReadsItsDefault)
{
    EMU_SetSpiReply(answer_pll);
    EXPECT_EQ(A7105_ResetChip(), 1);
    EMU_SetSpiReply(nullptr);
    // With the hook gone the register reads 0 again and the reset fails, which shows that the
    // answer made the difference.
    EXPECT_EQ(A7105_ResetChip(), 0);
}

// What a chip under calibration answers: register reads from a table.
static u8 calib_regs[0x40];
// The mask keeps the index within the 64 entries. Writes do not change the table, so a flag set by
// a test stays set.
static u8 calib_reply(int, int index, u8 first, u8)
{
    return index > 0 && (first & 0x40) ? calib_regs[first & 0x3F] : 0;
}

TEST(A7105, CalibrationSequenceAndItsFailures)
{
    // IF, then the VCO bank at PLL 0x00 and 0xA0; each flag read after its wait.
    EXPECT_EQ(record([] { EXPECT_EQ(A7105_Calibrate(), 1); }),
              (std::vector<Bytes>{{0x02, 0x01}, {0x42}, {0x42}, {0x62}, {0x24, 0x13}, {0x26, 0x3B}, {0x0F, 0x00},
                                  {0x02, 0x02}, {0x42}, {0x65}, {0x0F, 0xA0}, {0x02, 0x02}, {0x42}, {0x65}}));
    // The window count tells where the calibration stopped: 4 is just after the read of the IF
    // flag (0x62), 10 after the first read of the VCO flag (0x65). In the last case the start and
    // one read come before the 1000 polls.
    struct {
        const char* name;
        u8 reg, value;
        size_t windows;
    } failures[] = {
        {"IF failed", A7105_22_IF_CALIB_I, 0x10, 4},
        {"VCO bank failed", A7105_25_VCO_SBCAL_I, 0x08, 10},
        // Never done: 1000 polls, then it gives up.
        {"never done", A7105_02_CALC, 0x01, 2 + 1000},
    };
    EMU_SetSpiReply(calib_reply);
    for (auto& f : failures) {
        // Leaves one register at a time other than 0, so that a failure has a single cause.
        memset(calib_regs, 0, sizeof(calib_regs));
        calib_regs[f.reg] = f.value;
        auto w = record([] { EXPECT_EQ(A7105_Calibrate(), 0); });
        EXPECT_EQ(w.size(), f.windows) << f.name;
    }
    // Other bits of the flag registers do not count as failures.
    memset(calib_regs, 0, sizeof(calib_regs));
    // 0xEF is every bit but 0x10, and 0xF7 every bit but 0x08, the two bits that made the cases
    // above fail.
    calib_regs[A7105_22_IF_CALIB_I] = 0xEF;
    calib_regs[A7105_25_VCO_SBCAL_I] = 0xF7;
    EXPECT_EQ(A7105_Calibrate(), 1);
    // The hook is global and would go on answering in later tests.
    EMU_SetSpiReply(nullptr);
}
