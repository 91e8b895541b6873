// The XN297 emulation: addresses, frames and their CRC as the nRF24L01 sends
// them, and frames received, checked in the headless target's bus record.
#include "protocol/spi/xn297.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "protocol/spi/nrf24l01.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

static const u8 addr5[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
static const u8 addr3[3] = {0xA1, 0xB2, 0xC3};
static const u8 msg4[4] = {0x01, 0x80, 0xF0, 0x3C};

// CONFIG flags: CRC enabled or not, powered up, transmitter.
static const u8 FLAGS_CRC = 0x0A;
static const u8 FLAGS_NO_CRC = 0x02;

class Xn297 : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Transmitter, 0, sizeof(Transmitter));
        NRF24L01_Initialize();
        EMU_SetSpiReply(nullptr);
    }
    void TearDown() override { EMU_SetSpiReply(nullptr); }
    // The payload window of a write: the bytes after the 0xA0 command.
    static Bytes Frame(const std::function<void()>& op)
    {
        auto rec = RecordBytes(op);
        EXPECT_EQ(rec.size(), 1u);
        if (rec.empty() || rec[0].empty())
            return {};
        EXPECT_EQ(rec[0][0], 0xA0);
        return Bytes(rec[0].begin() + 1, rec[0].end());
    }
};

TEST_F(Xn297, TransmitAddressProgramsThePreamble)
{
    const struct {
        int len;
        u8 setup_aw;
        Bytes tx_addr;
    } cases[] = {
        {5, 3, {0x55, 0x0F, 0x71, 0x0C, 0x00}},
        {4, 2, {0x55, 0x0F, 0x71, 0x0C, 0x00}},
        {3, 1, {0x0F, 0x71, 0x0C, 0x00, 0x00}},
        // Shorter counts as 3, longer as 5.
        {2, 1, {0x0F, 0x71, 0x0C, 0x00, 0x00}},
        {0, 1, {0x0F, 0x71, 0x0C, 0x00, 0x00}},
        {7, 3, {0x55, 0x0F, 0x71, 0x0C, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes addr_write = {0x30};
        addr_write.insert(addr_write.end(), c.tx_addr.begin(), c.tx_addr.end());
        EXPECT_EQ(RecordBytes([&] { XN297_SetTXAddr(addr5, c.len); }),
                  (std::vector<Bytes>{{0x23, c.setup_aw}, addr_write}))
            << c.len;
    }
}

TEST_F(Xn297, ReceiveAddressIsTheScrambledOnAirAddress)
{
    EXPECT_EQ(RecordBytes([] { XN297_SetRXAddr(addr5, 5); }),
              (std::vector<Bytes>{{0x23, 0x03}, {0x2A, 0x94, 0xC8, 0x78, 0xF5, 0xB6}}));
    EXPECT_EQ(RecordBytes([] { XN297_SetRXAddr(addr3, 3); }),
              (std::vector<Bytes>{{0x23, 0x01}, {0x2A, 0xEA, 0x03, 0x20, 0x00, 0x00}}));
    XN297_SetScrambledMode(XN297_UNSCRAMBLED);
    EXPECT_EQ(RecordBytes([] { XN297_SetRXAddr(addr5, 9); }),
              (std::vector<Bytes>{{0x23, 0x03}, {0x2A, 0x11, 0x22, 0x33, 0x44, 0x55}}));
    // A two-byte address counts as three and is never read past its end.
    static const u8 addr2[2] = {0x77, 0x88};
    EXPECT_EQ(RecordBytes([] { XN297_SetRXAddr(addr2, 2); }),
              (std::vector<Bytes>{{0x23, 0x01}, {0x2A, 0x77, 0x88, 0x00, 0x00, 0x00}}));
}

TEST_F(Xn297, ConfigureKeepsTheChipCrcOff)
{
    EXPECT_EQ(RecordBytes([] { XN297_Configure(0x0E); }), (std::vector<Bytes>{{0x20, 0x02}}));
    EXPECT_EQ(RecordBytes([] { XN297_Configure(0x73); }), (std::vector<Bytes>{{0x20, 0x73}}));
}

TEST_F(Xn297, FramesByAddressLengthScramblingAndCrc)
{
    const struct {
        const char* name;
        const u8* addr;
        int addr_len;
        u8 mode;
        u8 flags;
        Bytes frame;
    } cases[] = {
        // 5 + 4 + 2 bytes.
        {"5-byte scrambled", addr5, 5, XN297_SCRAMBLED, FLAGS_CRC,
         {0xB6, 0xF5, 0x78, 0xC8, 0x94, 0x3C, 0xE4, 0x69, 0x31, 0x57, 0xF2}},
        // 1 + 3 + 4 + 2 bytes; the leading 0x55 is neither scrambled nor in the CRC.
        {"3-byte scrambled", addr3, 3, XN297_SCRAMBLED, FLAGS_CRC,
         {0x55, 0x20, 0x03, 0xEA, 0x6A, 0x84, 0xB3, 0xD9, 0x3B, 0x9B}},
        {"5-byte plain", addr5, 5, XN297_UNSCRAMBLED, FLAGS_CRC,
         {0x55, 0x44, 0x33, 0x22, 0x11, 0x80, 0x01, 0x0F, 0x3C, 0xF9, 0x7E}},
        {"4-byte without crc", addr5, 4, XN297_SCRAMBLED, FLAGS_NO_CRC,
         {0xE7, 0xB2, 0x49, 0xEB, 0x05, 0xBD, 0xEA, 0x5A}},
    };
    static const u8 addr4[4] = {0x01, 0x02, 0x03, 0x04};
    for (const auto& c : cases) {
        XN297_SetScrambledMode(c.mode);
        XN297_Configure(c.flags);
        XN297_SetTXAddr(c.addr_len == 4 ? addr4 : c.addr, c.addr_len);
        EXPECT_EQ(Frame([] { XN297_WritePayload(msg4, 4); }), c.frame) << c.name;
    }
}

TEST_F(Xn297, PayloadsLongerThanAFrameAreCut)
{
    u8 big[40] = {};
    XN297_Configure(FLAGS_CRC);
    XN297_SetTXAddr(addr5, 5);
    // The CRC's final XOR has entries up to 25 payload bytes at 5 address bytes.
    EXPECT_EQ(Frame([&] { XN297_WritePayload(big, 40); }).size(), 5u + 25 + 2);
    XN297_SetTXAddr(addr3, 3);
    EXPECT_EQ(Frame([&] { XN297_WritePayload(big, 40); }).size(), 32u);
    XN297_Configure(FLAGS_NO_CRC);
    EXPECT_EQ(Frame([&] { XN297_WritePayload(big, 40); }).size(), 32u);
    EXPECT_EQ(Frame([&] { XN297_WritePayload(big, -3); }).size(), 1u + 3);
    EXPECT_EQ(Frame([&] { XN297_WriteEnhancedPayload(big, 40, 0, 0); }).size(), 32u);
    // An enhanced frame needs one payload byte at least.
    EXPECT_EQ(RecordBytes([&] { XN297_WriteEnhancedPayload(big, 0, 0, 0); }), (std::vector<Bytes>{{0xFF}}));
}

TEST_F(Xn297, EnhancedFramesCarryTheCountingPacketId)
{
    XN297_Configure(FLAGS_CRC);
    XN297_SetTXAddr(addr5, 5);
    // The identifier counts 0..3 with every frame sent; find it at 0.
    for (int i = 0; i < 4; i++) {
        Bytes f = Frame([] { XN297_WriteEnhancedPayload(msg4, 4, 0, 0x1234); });
        if (f == Bytes{0xB6, 0xF5, 0x78, 0xC8, 0x94, 0xB4, 0xC5, 0x66, 0x4E, 0x61, 0xB7, 0x20, 0x40})
            break;
        ASSERT_LT(i, 3) << "no frame with identifier 0";
    }
    EXPECT_EQ(Frame([] { XN297_WriteEnhancedPayload(msg4, 4, 1, 0x1234); }),
              (Bytes{0xB6, 0xF5, 0x78, 0xC8, 0x94, 0xB4, 0x05, 0x66, 0x4E, 0x61, 0x8C, 0x94, 0xC0}));
    XN297_SetScrambledMode(XN297_UNSCRAMBLED);
    XN297_SetTXAddr(addr3, 3);
    static const u8 one[1] = {0xAB};
    EXPECT_EQ(Frame([] { XN297_WriteEnhancedPayload(one, 1, 0, 0); }),
              (Bytes{0x55, 0xC3, 0xB2, 0xA1, 0x03, 0x35, 0x74, 0xD0, 0x40}));
}

// Raw received bytes, served after the read command.
static Bytes rx_raw;
static u8 answer_rx(int, int index, u8 first, u8)
{
    if (index == 0 || first != NRF24L01_61_RX_PAYLOAD)
        return 0x40;
    return index - 1 < (int)rx_raw.size() ? rx_raw[index - 1] : 0;
}

TEST_F(Xn297, ReadsUndoTheOnAirFormat)
{
    EMU_SetSpiReply(answer_rx);
    XN297_SetRXAddr(addr5, 5);
    // The payload bytes of the 5-byte scrambled frame above.
    rx_raw = {0x3C, 0xE4, 0x69, 0x31};
    u8 msg[4] = {};
    EXPECT_EQ(XN297_ReadPayload(msg, 4), 0x40);
    EXPECT_EQ(Bytes(msg, msg + 4), Bytes(msg4, msg4 + 4));
    // The enhanced frame with identifier 0: its length field and payload.
    rx_raw = {0xB4, 0xC5, 0x66, 0x4E, 0x61, 0xB7};
    memset(msg, 0, sizeof(msg));
    EXPECT_EQ(XN297_ReadEnhancedPayload(msg, 4), 4);
    EXPECT_EQ(Bytes(msg, msg + 4), Bytes(msg4, msg4 + 4));
    // A length beyond one frame reads one frame's worth.
    u8 big[64];
    auto rec = RecordBytes([&] { XN297_ReadPayload(big, 64); });
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].size(), 1u + 30);
    rec = RecordBytes([&] { XN297_ReadEnhancedPayload(big, 64); });
    EXPECT_EQ(rec[0].size(), 1u + 28 + 2);
}

TEST(Xn297Helpers, BitReverseAndCrc16)
{
    const struct {
        u8 in, out;
    } mirror[] = {{0x00, 0x00}, {0x01, 0x80}, {0x0F, 0xF0}, {0xA5, 0xA5}, {0x12, 0x48}, {0xFF, 0xFF}};
    for (const auto& m : mirror)
        EXPECT_EQ(bit_reverse(m.in), m.out) << (int)m.in;
    const struct {
        u16 crc;
        u8 a, bits;
        u16 out;
    } crc[] = {
        // Eight shifts with the polynomial on every set top bit.
        {0xB5D2, 0x00, 8, 0x257E},
        {0x0000, 0x80, 1, 0x1021},
        {0x1234, 0x56, 8, 0x3C40},
        // Two bits only: the last byte of an enhanced frame.
        {0xB5D2, 0xC0, 2, 0xC769},
        {0xB5D2, 0x00, 0, 0xB5D2},
    };
    for (const auto& c : crc)
        EXPECT_EQ(crc16_update(c.crc, c.a, c.bits), c.out) << c.crc << " " << (int)c.a;
}
