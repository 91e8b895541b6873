// The nRF24L01 driver's register traffic, checked window by window in the
// headless target's bus record, and the BK2421 start-up check.
#include "protocol/spi/nrf24l01.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Runs driver calls on the emulated SPI bus and compares the bytes sent, window by window, with
// literal sequences. RecordBytes runs one operation and returns one Bytes per window; what the
// chip answers never shows there, only in return values and buffers. Tests that need answers
// install a reply function, which works out each returned byte from its index in the window and
// the window's first byte. The driver keeps its own RF_SETUP shadow between calls, so SetUp
// initializes it afresh for each test, while steps within a test build on one another.
struct NrfCase {
    const char* name;
    std::function<void()> op;
    std::vector<Bytes> expected;
};

class Nrf : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Transmitter, 0, sizeof(Transmitter));
        // Puts the driver's RF_SETUP shadow back to 0x0F. Without it, rate and power bits left by
        // one test would show up in the 0x26 writes expected by the next.
        NRF24L01_Initialize();
        EMU_SetSpiReply(nullptr);
    }
    // The reply function is global to the emulator, so it is removed here to keep it from
    // answering later tests.
    void TearDown() override { EMU_SetSpiReply(nullptr); }
};

TEST_F(Nrf, OperationsSendTheirRegisterSequences)
{
    // Static storage lets the lambdas below use both arrays without a capture.
    static const u8 addr[5] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    static u8 buf[8];
    // A register write sends 0x20 plus the register number, so channel register 0x05 gives 0x25. A
    // read sends the bare number and then one 0xFF filler for each byte wanted. Mode changes to
    // transmit or receive first write 0x70 to STATUS, which clears its interrupt flags, and then
    // write CONFIG.
    const NrfCase cases[] = {
        {"write", [] { NRF24L01_WriteReg(NRF24L01_05_RF_CH, 0x4C); }, {{0x25, 0x4C}}},
        {"write multi", [] { NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, addr, 5); },
         {{0x30, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}}},
        // Only the low five bits address a register.
        {"register masked", [] { NRF24L01_WriteReg(0x3F, 0x01); }, {{0x3F, 0x01}}},
        {"read", [] { NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS); }, {{0x17, 0xFF}}},
        {"read multi", [] { NRF24L01_ReadRegisterMulti(NRF24L01_0A_RX_ADDR_P0, buf, 3); }, {{0x0A, 0xFF, 0xFF, 0xFF}}},
        {"write payload", [] { NRF24L01_WritePayload(addr, 2); }, {{0xA0, 0xC1, 0xC2}}},
        {"read payload", [] { NRF24L01_ReadPayload(buf, 2); }, {{0x61, 0xFF, 0xFF}}},
        {"flush tx", [] { NRF24L01_FlushTx(); }, {{0xE1}}},
        {"flush rx", [] { NRF24L01_FlushRx(); }, {{0xE2}}},
        {"status", [] { NRF24L01_GetStatus(); }, {{0xFF}}},
        {"payload size", [] { NRF24L01_GetDynamicPayloadSize(); }, {{0x60, 0xFF}}},
        {"activate", [] { NRF24L01_Activate(0x73); }, {{0x50, 0x73}}},
        {"transmit", [] { NRF24L01_SetTxRxMode(TX_EN); }, {{0x27, 0x70}, {0x20, 0x0E}}},
        {"receive", [] { NRF24L01_SetTxRxMode(RX_EN); }, {{0x27, 0x70}, {0x20, 0x0F}, {0x27, 0x70}, {0x20, 0x0F}}},
        {"off", [] { NRF24L01_SetTxRxMode(TXRX_OFF); }, {{0x20, 0x08}}},
        {"reset", [] { EXPECT_EQ(NRF24L01_Reset(), 1); }, {{0xE1}, {0xE2}, {0xFF}, {0x07, 0xFF}, {0x20, 0x08}}},
    };
    // The whole record is compared, so an extra, missing or reordered window fails the row as well
    // as a wrong byte.
    for (const auto& c : cases)
        EXPECT_EQ(RecordBytes(c.op), c.expected) << c.name;
}

// The status byte is what the chip clocks out first; data follows it.
static u8 answer_status(int, int index, u8 first, u8)
{
    // Index 0 is the byte clocked back while the command itself goes out.
    if (index == 0)
        return 0x0E;
    // Data bytes carry their own position, so a read that is off by one gives a visibly different
    // value.
    return first == NRF24L01_60_R_RX_PL_WID ? 12 : (u8)(0x40 + index);
}

TEST_F(Nrf, TransactionsReturnTheStatusByte)
{
    EMU_SetSpiReply(answer_status);
    u8 buf[3] = {};
    EXPECT_EQ(NRF24L01_WriteReg(NRF24L01_05_RF_CH, 1), 0x0E);
    EXPECT_EQ(NRF24L01_ReadRegisterMulti(NRF24L01_0A_RX_ADDR_P0, buf, 3), 0x0E);
    // The first data byte has index 1, hence 0x40 + 1; the status byte at index 0 is returned and
    // not stored in the buffer.
    EXPECT_EQ(buf[0], 0x41);
    EXPECT_EQ(buf[2], 0x43);
    EXPECT_EQ(NRF24L01_ReadPayload(buf, 2), 0x0E);
    EXPECT_EQ(buf[1], 0x42);
    EXPECT_EQ(NRF24L01_FlushTx(), 0x0E);
    EXPECT_EQ(NRF24L01_GetStatus(), 0x0E);
    // A register read and the payload width give the data instead.
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_07_STATUS), 0x41);
    EXPECT_EQ(NRF24L01_GetDynamicPayloadSize(), 12);
}

TEST_F(Nrf, BitRateAndPowerShareTheRfSetupShadow)
{
    // Starting from 0x0F: each change keeps the other's bits.
    const struct {
        const char* name;
        std::function<void()> op;
        // The full register value after the step, including the bits the step must leave alone.
        u8 rf_setup;
    } steps[] = {
        {"250k", [] { NRF24L01_SetBitrate(NRF24L01_BR_250K); }, 0x27},
        {"power 5", [] { NRF24L01_SetPower(5); }, 0x25},
        {"2M", [] { NRF24L01_SetBitrate(NRF24L01_BR_2M); }, 0x0D},
        {"1M", [] { NRF24L01_SetBitrate(NRF24L01_BR_1M); }, 0x05},
        {"reserved", [] { NRF24L01_SetBitrate(NRF24L01_BR_RSVD); }, 0x2D},
        {"power 0", [] { NRF24L01_SetPower(0); }, 0x29},
    };
    // The rows depend on their order, since each starts from the shadow the last one left. The
    // 250k step turns 0x0F into 0x27 by clearing 0x08 and setting 0x20; power 5 then changes only
    // bits 2..1, giving 0x25.
    for (const auto& s : steps)
        EXPECT_EQ(RecordBytes(s.op), (std::vector<Bytes>{{0x26, s.rf_setup}})) << s.name;
    // Initializing again must drop the 0x29 left by the last step: clearing the rate bits of 0x0F
    // gives 0x07, where a stale shadow would give 0x01.
    NRF24L01_Initialize();
    EXPECT_EQ(RecordBytes([] { NRF24L01_SetBitrate(NRF24L01_BR_1M); }), (std::vector<Bytes>{{0x26, 0x07}}));
}

TEST_F(Nrf, PowerLevels)
{
    // Output level in bits 2..1 for levels 0..7, then out-of-range levels.
    const u8 levels[] = {0, 0, 0, 1, 1, 2, 3, 3};
    // The constant 0x09 is what remains of 0x0F without the power bits. Level 5 maps to 2, so the
    // byte is 0x09 | 2 << 1 = 0x0D.
    for (int p = 0; p < 8; p++)
        EXPECT_EQ(RecordBytes([=] { NRF24L01_SetPower(p); }), (std::vector<Bytes>{{0x26, (u8)(0x09 | levels[p] << 1)}}))
            << p;
    // Levels past 7 fall to the lowest output, not the highest.
    EXPECT_EQ(RecordBytes([] { NRF24L01_SetPower(8); }), (std::vector<Bytes>{{0x26, 0x09}}));
    EXPECT_EQ(RecordBytes([] { NRF24L01_SetPower(255); }), (std::vector<Bytes>{{0x26, 0x09}}));
}

// A chip whose STATUS reads bit 7 set answers as a BK2421 in bank 1.
static u8 answer_bk2421(int, int index, u8 first, u8)
{
    return index == 1 && first == NRF24L01_07_STATUS ? 0x80 : 0;
}

static Bytes reg(u8 r, std::initializer_list<u8> v)
{
    // One byte more than the values, for the write command in front; register 4 becomes 0x24.
    Bytes b(v.size() + 1);
    b[0] = (u8)(0x20 | r);
    std::copy(v.begin(), v.end(), b.begin() + 1);
    return b;
}

TEST_F(Nrf, Bk2421CheckWritesBankOneOfItsSet)
{
    EMU_SetSpiReply(answer_bk2421);
    int found = 0;
    auto rec = RecordBytes([&] { found = NRF24L01_CheckBK2421(BK2421_SET2, BK2421_REG14); });
    EXPECT_EQ(found, 1);
    // The same bank toggle opens and closes the sequence, so the chip ends in the bank it started
    // from. After the table, register 4 is written with bits 0x06 raised (0xC1 to 0xC7) and then
    // with its first value again.
    const std::vector<Bytes> expected = {
        {0x50, 0x53},
        {0x07, 0xFF},
        reg(0, {0x40, 0x4B, 0x01, 0xE2}),
        reg(1, {0xC0, 0x4B, 0x00, 0x00}),
        reg(2, {0xD0, 0xFC, 0x8C, 0x02}),
        reg(3, {0xF9, 0x00, 0x39, 0x21}),
        reg(4, {0xC1, 0x96, 0x9A, 0x1B}),
        reg(5, {0x24, 0x06, 0x7F, 0xA6}),
        reg(12, {0x00, 0x12, 0x73, 0x00}),
        reg(13, {0x46, 0xB4, 0x80, 0x00}),
        reg(14, {0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF}),
        reg(4, {0xC7, 0x96, 0x9A, 0x1B}),
        reg(4, {0xC1, 0x96, 0x9A, 0x1B}),
        {0x50, 0x53},
    };
    EXPECT_EQ(rec, expected);

    // The optional registers land between 5 and 12; FY326's set changes 3 to 5.
    rec = RecordBytes([] { NRF24L01_CheckBK2421(BK2421_SET3, BK2421_REG6_TO_11); });
    // Two opening windows, registers 0 to 5, the six optional ones, 12 and 13, two more writes of
    // register 4 and the closing toggle. The assertion stops the test before a short record could
    // be indexed past its end.
    ASSERT_EQ(rec.size(), 2u + 6 + 6 + 2 + 2 + 1);
    for (int r = 6; r <= 11; r++)
        EXPECT_EQ(rec[2 + r], reg(r, {0, 0, 0, 0})) << r;
    EXPECT_EQ(rec[15], reg(13, {0x46, 0xB4, 0x80, 0x00}));
    EXPECT_EQ(rec[16], reg(4, {0xFF, 0x96, 0x82, 0x1B}));
    rec = RecordBytes([] { NRF24L01_CheckBK2421(BK2421_SET1, BK2421_REG8 | BK2421_REG14); });
    ASSERT_EQ(rec.size(), 2u + 6 + 1 + 2 + 1 + 2 + 1);
    // With 8 as the only optional register before 12, it takes index 8, and 12, 13 and 14 follow
    // at 9 to 11.
    EXPECT_EQ(rec[8], reg(8, {0, 0, 0, 0}));
    EXPECT_EQ(rec[11], reg(14, {0x41, 0x10, 0x04, 0x82, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF}));
    rec = RecordBytes([] { NRF24L01_CheckBK2421(BK2421_SET4, 0); });
    ASSERT_EQ(rec.size(), 2u + 6 + 2 + 2 + 1);
    EXPECT_EQ(rec[5], reg(3, {0x99, 0x00, 0x39, 0x41}));
    EXPECT_EQ(rec[6], reg(4, {0xD9, 0x96, 0x8A, 0xDB}));
    EXPECT_EQ(rec[7], reg(5, {0x24, 0x06, 0x0F, 0xB6}));
    // The raised value comes from this set's own register 4: 0xD9 | 0x06 = 0xDF.
    EXPECT_EQ(rec[10], reg(4, {0xDF, 0x96, 0x8A, 0xDB}));
}

static u8 answer_plain(int, int, u8, u8)
{
    return 0;
}

TEST_F(Nrf, PlainNrf24l01OnlySwitchesBanksTwice)
{
    EMU_SetSpiReply(answer_plain);
    // Starts at the opposite of the expected result, so a value that was never assigned would
    // fail.
    int found = 1;
    auto rec = RecordBytes([&] { found = NRF24L01_CheckBK2421(BK2421_SET1, BK2421_REG14); });
    EXPECT_EQ(found, 0);
    // STATUS reads with bit 7 clear, so no bank 1 register is written and the second toggle undoes
    // the first.
    EXPECT_EQ(rec, (std::vector<Bytes>{{0x50, 0x53}, {0x07, 0xFF}, {0x50, 0x53}}));
}
