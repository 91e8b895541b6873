// The A7105, CC2500 and nRF24L01 models of the virtual radio driven through
// the firmware's own drivers: reset checks, status and mode bits as the
// protocols poll them, a transmission that ends after its air time and is
// heard by a station on the air, reception of what a station sends (and
// of nothing that differs in length, address or CRC set-up), and the XN297
// coding of the transmitter's layer taken apart by the receivers' decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/tx.h"
#include "hal.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/a7105_model.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/cc2500_model.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/radio/xn297_air.h"
#include "target/sim/sim.h"

// A station on the receiver side that records what it hears.
static std::vector<AirFrame> heard_frames;
// Called by the air for a frame that reaches the station. Frames whose CRC doesn't fit the
// listening seed are dropped, so a frame in heard_frames also proves that the chip's CRC set-up
// matched the one given to Listen.
static void station_heard(const struct AirFrame* f, int crc_ok, u8)
{
    if (crc_ok)
        heard_frames.push_back(*f);
}
static struct AirStation test_station = {"test", AIR_RECEIVER, {}, station_heard};

// Puts a chip and one station on the same simulated air. A test sets the chip up through its
// driver, then either calls Listen and lets the chip send, or calls Send while the chip receives,
// and runs the clock past the air time before it looks. The station number from AIR_Attach ties
// both helpers to test_station.
class RadioChips : public ::testing::Test {
protected:
    int station = -1;
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        CLOCK_Init();
        RADIO_SetOn(1);
        station = AIR_Attach(&test_station);
        // Past the clock's first tick, so the air is served every millisecond.
        SIM_RunMs(200);
        // The list is static and outlives a test, so frames from an earlier one must go.
        heard_frames.clear();
    }
    void TearDown() override { RADIO_SetOn(0); }
    // Family, frequency, address and CRC seed have to agree with the chip's registers for a frame
    // to be recorded. Calling it again replaces the earlier settings.
    void Listen(u8 family, u32 freq, const u8* addr, u8 addr_len, u32 seed)
    {
        struct AirListen l = {};
        l.on = 1;
        l.family = family;
        l.freq_khz = freq;
        memcpy(l.addr, addr, addr_len);
        l.addr_len = addr_len;
        l.crc_seed = seed;
        AIR_Listen(station, &l);
    }
    // Queues a frame from the station. It arrives when its air time is over, so callers advance
    // the clock by at least that count before reading the chip.
    void Send(u8 family, u32 freq, const u8* addr, u8 addr_len, u32 seed, const u8* data, u8 len, u32 air_us)
    {
        struct AirFrame f = {};
        f.family = family;
        f.freq_khz = freq;
        memcpy(f.addr, addr, addr_len);
        f.addr_len = addr_len;
        f.crc_seed = seed;
        f.len = len;
        memcpy(f.data, data, len);
        f.power = 7;
        AIR_Send(station, &f, air_us);
    }
};

// ---- A7105 -------------------------------------------------------------------

static const u8 A7105_ID[4] = {0x11, 0x22, 0x33, 0x44};
// Written to the chip and also passed to the model's seed and air time functions, so both sides
// agree on the coding. Bit 0x10 is the FEC part: the case without it uses 0x0F.
static const u8 CODE_CRC_FEC = 0x1F;

// An ASSERT in here leaves this helper and not the test that called it, so a failed reset is
// reported and the test still goes on.
static void a7105_setup()
{
    ASSERT_EQ(A7105_ResetChip(), 1);
    A7105_WriteID(0x11223344);
    A7105_WriteReg(A7105_03_FIFOI, 0x09);    // 10-byte packets
    A7105_WriteReg(A7105_0E_DATA_RATE, 0x00);
    A7105_WriteReg(A7105_1F_CODE_I, CODE_CRC_FEC);
    ASSERT_EQ(A7105_Calibrate(), 1);
}

TEST_F(RadioChips, A7105SendsForItsAirTimeWithTheModeBitsTheProtocolsPoll)
{
    a7105_setup();
    // The ID is stored high byte first, which is why A7105_ID starts with 0x11.
    EXPECT_EQ(A7105_ReadReg(A7105_06_ID_DATA), 0x11);
    // Channel 5 here must match the channel given to A7105_WriteData below.
    Listen(AIR_A7105, A7105MODEL_Freq(5), A7105_ID, 4, A7105MODEL_CrcSeed(CODE_CRC_FEC, 0));
    const u8 packet[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    A7105_Strobe(A7105_STANDBY);
    A7105_WriteData(packet, 10, 5);
    // Transmitting: chip and crystal on, direction transmit, busy.
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), 0x1B);
    const u32 air = A7105MODEL_AirTime(CODE_CRC_FEC, 0, 10);
    // Stops two short of the end: nothing has been delivered and busy bit 0x01 is still set. The 3
    // that follow go one past the end, where 0x1B becomes 0x1A.
    SIM_RunMs(air - 2);
    EXPECT_TRUE(heard_frames.empty());
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & 0x01, 0x01);
    SIM_RunMs(3);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), 0x1A);
    ASSERT_EQ(heard_frames.size(), 1u);
    EXPECT_EQ(heard_frames[0].len, 10);
    EXPECT_EQ(memcmp(heard_frames[0].data, packet, 10), 0);
}

TEST_F(RadioChips, A7105ReceivesOnlyItsLengthAndCoding)
{
    a7105_setup();
    A7105_WriteReg(A7105_0F_PLL_I, 7);
    const u8 good[10] = {0xAA, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    const u8 other[12] = {0xBB};
    // Bit 0x01 of the mode falls when a frame ends the reception, and 0x20 is the CRC flag. A good
    // frame takes 0x39 to 0x18; one with another length or coding takes it to 0x38 and leaves the
    // FIFO reading 0.
    struct {
        const u8* data;
        u8 len;
        u32 seed;
        u8 mode;          // the mode register after the frame
        u8 first;         // the first FIFO byte then
    } cases[] = {
        {good, 10, A7105MODEL_CrcSeed(CODE_CRC_FEC, 0), 0x18, 0xAA},
        {other, 12, A7105MODEL_CrcSeed(CODE_CRC_FEC, 0), 0x38, 0x00},   // another length
        {good, 10, A7105MODEL_CrcSeed(0x0F, 0), 0x38, 0x00},            // without FEC
    };
    for (const auto& c : cases) {
        // Each case needs a fresh reset, or the first frame's 0xAA could still be in the FIFO when
        // a refused frame is expected to leave 0.
        a7105_setup();
        A7105_WriteReg(A7105_0F_PLL_I, 7);
        A7105_Strobe(A7105_RX);
        // Receiving, nothing good yet: the CRC flag stands.
        EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), 0x39);
        Send(AIR_A7105, A7105MODEL_Freq(7), A7105_ID, 4, c.seed, c.data, c.len, 500);
        SIM_RunMs(501);
        EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), c.mode);
        u8 buf[10] = {};
        A7105_ReadData(buf, 10);
        EXPECT_EQ(buf[0], c.first);
    }
}

// ---- CC2500 ------------------------------------------------------------------

static const u8 SYNC[2] = {0xD3, 0x91};

// The packets below are built around these values: 0x42 is the byte after the length, and a length
// byte above 0x10 is refused. Channel and modem settings are repeated in cc2500_freq and
// cc2500_seed and must be changed together.
static void cc2500_setup()
{
    ASSERT_EQ(CC2500_ResetChip(), 1);
    CC2500_WriteReg(CC2500_17_MCSM1, 0x0C);     // stay receiving; idle after sending
    CC2500_WriteReg(CC2500_06_PKTLEN, 0x10);
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x05);  // append status, check the address
    CC2500_WriteReg(CC2500_08_PKTCTRL0, 0x05);  // variable length, CRC
    CC2500_WriteReg(CC2500_09_ADDR, 0x42);
    CC2500_WriteReg(CC2500_0A_CHANNR, 3);
    CC2500_WriteReg(CC2500_10_MDMCFG4, 0x7B);
    CC2500_WriteReg(CC2500_11_MDMCFG3, 0x61);
}

static u32 cc2500_freq()
{
    // The 3 is the channel set in cc2500_setup. The other values are the frequency and channel
    // spacing registers, which the set-up leaves as the reset made them.
    return CC2500MODEL_Freq(0x5EC4EC, 3, 0x22, 0xF8);
}

static u32 cc2500_seed()
{
    // The rate comes from the same two modem register values that cc2500_setup writes. A different
    // rate gives another seed, and the station would drop the frame.
    return CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(0x7B, 0x61));
}

TEST_F(RadioChips, Cc2500SendsItsPacketAndAnIdleStrobeCutsItShort)
{
    cc2500_setup();
    EXPECT_EQ(CC2500_ReadReg(CC2500_30_PARTNUM), 0x80);
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0xC4);
    Listen(AIR_CC2500, cc2500_freq(), SYNC, 2, cc2500_seed());
    // The length byte counts what follows it: the address and four data bytes make 5, so 6 bytes
    // are sent in all.
    const u8 packet[6] = {5, 0x42, 1, 2, 3, 4};
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteData(packet, 6);
    // 0x13 is the transmit state. The FIFO already reads empty at this point, so an empty FIFO
    // doesn't mean that the packet has left the air.
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x13);
    EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 0);
    SIM_RunMs(CC2500MODEL_AirTime(CC2500MODEL_Rate(0x7B, 0x61), 4, 6, 1));
    // Back to idle without a strobe, because MCSM1 was set to idle after sending.
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x01);
    ASSERT_EQ(heard_frames.size(), 1u);
    EXPECT_EQ(memcmp(heard_frames[0].data, packet, 6), 0);
    // Idle while sending: nothing reaches the air.
    heard_frames.clear();
    CC2500_WriteData(packet, 6);
    // Strobed before the clock moves, so the packet is cut off while its air time is still
    // running.
    CC2500_Strobe(CC2500_SIDLE);
    SIM_RunMs(50);
    EXPECT_TRUE(heard_frames.empty());
}

TEST_F(RadioChips, Cc2500ReceivesWithItsFiltersAndAppendsTheStatus)
{
    const u8 good[6] = {5, 0x42, 1, 2, 3, 4};
    const u8 other_addr[6] = {5, 0x43, 1, 2, 3, 4};
    const u8 too_long[20] = {19, 0x42};
    // An accepted packet leaves 8 bytes: its 6 and the 2 appended status bytes. A wrong address or
    // a length of 19 against the limit of 16 leaves nothing, while a bad CRC still delivers the
    // packet.
    struct {
        const u8* data;
        u8 len;
        u32 seed;
        u8 rxbytes;
        u8 last;      // the appended LQI byte: bit 7 CRC good
    } cases[] = {
        {good, 6, cc2500_seed(), 8, 0x80},
        {other_addr, 6, cc2500_seed(), 0, 0},
        {too_long, 20, cc2500_seed(), 0, 0},
        {good, 6, cc2500_seed() ^ 1, 8, 0x00},     // sent without a CRC
    };
    for (const auto& c : cases) {
        cc2500_setup();
        CC2500_Strobe(CC2500_SRX);
        EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x0D);
        Send(AIR_CC2500, cc2500_freq(), SYNC, 2, c.seed, c.data, c.len, 30);
        SIM_RunMs(31);
        u8 n = CC2500_ReadReg(CC2500_3B_RXBYTES);
        // Must stop the test on a mismatch, because n sets how many bytes go into the 8-byte
        // buffer below.
        ASSERT_EQ(n, c.rxbytes);
        if (!n)
            continue;
        u8 buf[8];
        CC2500_ReadData(buf, n);
        EXPECT_EQ(memcmp(buf, c.data, 6), 0);
        // Bit 7 of the second status byte is the one sign of a bad CRC here, so a receiver has to
        // check it before using the data.
        EXPECT_EQ(buf[7] & 0x80, c.last);
        EXPECT_EQ(CC2500_ReadReg(CC2500_3B_RXBYTES), 0);
        // Still receiving, as MCSM1 asks.
        EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x0D);
    }
}

// ---- nRF24L01 ----------------------------------------------------------------

static const u8 NRF_ADDR[5] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};

// The two arguments choose whether acknowledgements are asked for and how often a send is
// repeated. The transmit address and that of pipe 0 are the same, since an acknowledgement comes
// back on pipe 0.
static void nrf_setup(u8 en_aa, u8 retr)
{
    NRF24L01_Initialize();
    NRF24L01_Reset();
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, en_aa);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, 3);
    NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, retr);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, 10);
    NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, 8);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, NRF_ADDR, 5);
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, NRF_ADDR, 5);
}

TEST_F(RadioChips, Nrf24l01SendsThenSetsTxDsOrGivesUpWithMaxRt)
{
    nrf_setup(0, 0);
    // Bits 1 to 3 all set mean that no received payload is waiting, and no event flag is up. FIFO
    // status 0x11 says that both FIFOs are empty.
    EXPECT_EQ(NRF24L01_GetStatus(), 0x0E);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x11);
    Listen(AIR_NRF24L01, NRFMODEL_Freq(10), NRF_ADDR, 5, NRFMODEL_CrcSeed(2, 0, 1000000));
    const u8 payload[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WritePayload(payload, 8);
    EXPECT_EQ(NRF24L01_GetStatus() & 0x20, 0);
    SIM_RunMs(NRFMODEL_AirTime(1000000, 5, 0, 8, 2) + 1);
    // 0x2E is the resting 0x0E plus 0x20, the sent flag. Without acknowledgements it is set as
    // soon as the air time is over.
    EXPECT_EQ(NRF24L01_GetStatus(), 0x2E);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x11);
    ASSERT_EQ(heard_frames.size(), 1u);
    EXPECT_EQ(memcmp(heard_frames[0].data, payload, 8), 0);

    // Acknowledgements asked for and none coming: 1 + 3 sends 500 us apart,
    // then MAX_RT, the lost packet counted and kept in the FIFO.
    nrf_setup(0x01, 0x13);
    heard_frames.clear();
    // With acknowledgements on, the seed's second argument changes from 0 to 1. The listener has
    // to follow, or it would drop all four sends.
    Listen(AIR_NRF24L01, NRFMODEL_Freq(10), NRF_ADDR, 5, NRFMODEL_CrcSeed(2, 1, 1000000));
    NRF24L01_SetTxRxMode(TX_EN);
    NRF24L01_WritePayload(payload, 8);
    SIM_RunMs(5000);
    EXPECT_EQ(heard_frames.size(), 4u);
    // 0x1E is 0x0E plus 0x10, the flag for giving up. In 0x13 below, the upper digit counts one
    // lost packet and the lower one three repeats.
    EXPECT_EQ(NRF24L01_GetStatus(), 0x1E);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX), 0x13);
    // The transmit-empty bit 0x10 is missing: the packet is still in the FIFO after the chip gave
    // up.
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x01);
}

TEST_F(RadioChips, Nrf24l01ReceivesOnItsAddressAndWidth)
{
    const u8 payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const u8 other[5] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE6};
    // Each refused case changes one thing: the last address byte, the length, or the bit rate that
    // goes into the seed.
    struct {
        const u8* addr;
        u8 len;
        u32 seed;
        bool taken;
    } cases[] = {
        {NRF_ADDR, 8, NRFMODEL_CrcSeed(2, 0, 1000000), true},
        {other, 8, NRFMODEL_CrcSeed(2, 0, 1000000), false},
        {NRF_ADDR, 7, NRFMODEL_CrcSeed(2, 0, 1000000), false},
        {NRF_ADDR, 8, NRFMODEL_CrcSeed(2, 0, 2000000), false},
    };
    for (const auto& c : cases) {
        nrf_setup(0, 0);
        NRF24L01_SetTxRxMode(RX_EN);
        // Lets the chip start receiving before the frame goes on the air.
        SIM_RunMs(1);
        Send(AIR_NRF24L01, NRFMODEL_Freq(10), c.addr, 5, c.seed, payload, c.len, 100);
        SIM_RunMs(101);
        u8 status = NRF24L01_GetStatus();
        // 0x40 is the received flag, with pipe bits of 0 for pipe 0. A refused frame leaves the
        // resting 0x0E.
        EXPECT_EQ(status, c.taken ? 0x40 : 0x0E);
        if (!c.taken)
            continue;
        EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS), 0x10);
        EXPECT_EQ(NRF24L01_GetDynamicPayloadSize(), 8);
        u8 buf[8];
        NRF24L01_ReadPayload(buf, 8);
        EXPECT_EQ(memcmp(buf, payload, 8), 0);
        // Flags are cleared by writing ones to them, and 0x70 covers all three. The pipe bits
        // return to 7 because the payload has been read out.
        NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
        EXPECT_EQ(NRF24L01_GetStatus(), 0x0E);
    }
}

// ---- XN297 on the air ----------------------------------------------------------

TEST_F(RadioChips, Xn297FramesOfTheTransmitterDecodeAndAnswersReadBack)
{
    const u8 addr[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    const u8 msg[9] = {0x01, 0x80, 0x7F, 0xFE, 0x10, 0x20, 0x30, 0x40, 0x55};
    struct {
        int addr_len;
        u8 scrambled;
        u8 enhanced;
    } cases[] = {{5, 1, 0}, {3, 1, 0}, {5, 0, 0}, {5, 1, 1}, {4, 1, 1}};
    for (const auto& c : cases) {
        // Packs the case into one number for failure messages: 310 is a 3-byte address, scrambled,
        // not enhanced.
        SCOPED_TRACE(c.addr_len * 100 + c.scrambled * 10 + c.enhanced);
        nrf_setup(0, 0);
        heard_frames.clear();
        XN297_SetScrambledMode(c.scrambled);
        XN297_SetTXAddr(addr, c.addr_len);
        XN297_SetRXAddr(addr, c.addr_len);
        XN297_Configure(0x0E);
        // The XN297 layer puts its own CRC inside the payload, so the chip's is switched off, and
        // the listener below uses a seed for no CRC bytes. It follows XN297_Configure so that this
        // value is the one that stands.
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x02);   // powered up, no chip CRC
        u8 pre[5];
        // On the air the chip's address is a preamble derived from the address length. The XN297
        // address travels inside the frame, where the decoder finds it, so the station must listen
        // for the preamble.
        int pre_len = XN297AIR_PreambleAddr(c.addr_len, pre);
        Listen(AIR_NRF24L01, NRFMODEL_Freq(10), pre, (u8)pre_len, NRFMODEL_CrcSeed(0, 0, 1000000));
        if (c.enhanced)
            XN297_WriteEnhancedPayload(msg, 9, 0, 0);
        else
            XN297_WritePayload(msg, 9);
        SIM_RunMs(500);
        ASSERT_EQ(heard_frames.size(), 1u);
        struct Xn297Mode m = {(u8)c.addr_len, c.scrambled, 1, c.enhanced};
        struct Xn297Packet p;
        ASSERT_TRUE(XN297AIR_Decode(&heard_frames[0], &m, 9, &p));
        // Compares only the bytes in use, since the address can be 3, 4 or 5 long.
        EXPECT_EQ(memcmp(p.addr, addr, c.addr_len), 0);
        EXPECT_EQ(memcmp(p.payload, msg, 9), 0);
        // One bit changed: the CRC no longer checks.
        heard_frames[0].data[heard_frames[0].len - 3] ^= 0x04;
        EXPECT_FALSE(XN297AIR_Decode(&heard_frames[0], &m, 9, &p));
        // The enhanced cases end here; the answer below is built in the plain form.
        if (c.enhanced)
            continue;
        // An answer in the same coding, as the transmitter's layer reads it.
        NRF24L01_WriteReg(NRF24L01_11_RX_PW_P0, 9);
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, 0x03);   // receiver, no chip CRC
        SIM_RunMs(1);
        struct Xn297Packet answer = {};
        memcpy(answer.addr, addr, 5);
        answer.len = 9;
        for (int i = 0; i < 9; i++)
            answer.payload[i] = (u8)(0xA0 + i);
        struct AirFrame f;
        // Same address length and scrambling as the sender, but without CRC or enhanced form.
        struct Xn297Mode plain = {(u8)c.addr_len, c.scrambled, 0, 0};
        // Fills in the frame and returns its air time. Channel 10 and the 1000000 rate repeat what
        // nrf_setup gave the chip.
        u32 air = XN297AIR_Encode(&answer, &plain, 10, 1000000, &f);
        AIR_Send(station, &f, air);
        SIM_RunMs(air + 1);
        ASSERT_EQ(NRF24L01_GetStatus() & 0x40, 0x40);
        u8 got[9];
        // The layer undoes the coding, so the bytes must come back as they were before
        // XN297AIR_Encode, scrambled or not.
        XN297_ReadPayload(got, 9);
        EXPECT_EQ(memcmp(got, answer.payload, 9), 0);
    }
}
