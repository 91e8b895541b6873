// The nRF24L01 protocols on the emulated clock, checked in the bus record: IDs
// and hop lists for fixed IDs, bind and data packets byte for byte, the flag
// bits of switch channels, checksums, and for XN297 members the on-air frame
// taken apart again (address, payload and CRC) by the decoder below.
#include <gtest/gtest.h>

#include <cstring>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/nrf24l01.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "telemetry.h"

// The XN297 on-air format as the receiver's chip reads it: the scramble
// sequence, the CRC's final XORs (scrambled), polynomial 0x1021 from 0xB5D2.
static const u8 scramble[] = {0xE3, 0xB1, 0x4B, 0xEA, 0x85, 0xBC, 0xE5, 0x66, 0x0D, 0xAE, 0x8C, 0x88,
                              0x12, 0x69, 0xEE, 0x1F, 0xC7, 0x62, 0x97, 0xD5, 0x0B, 0x79, 0xCA, 0xCC,
                              0x1B, 0x5D, 0x19, 0x10, 0x24, 0xD3, 0xDC, 0x3F, 0x8E, 0xC5, 0x2F};
// The entry at 2 + payload length closes the CRC of a scrambled frame with a 5-byte address. The
// table has 28 entries, so DecodeXn297 can take payloads of up to 25 bytes; a longer one would
// index past its end even though the scramble sequence still reaches.
static const u16 xorout[] = {0x0000, 0x3448, 0x9BA7, 0x8BBB, 0x85E1, 0x3E8C, 0x451E, 0x18E6, 0x6B24, 0xE7AB,
                             0x3828, 0x814B, 0xD461, 0xF494, 0x2503, 0x691D, 0xFE8B, 0x9BA7, 0x8B17, 0x2920,
                             0x8B5F, 0x61B1, 0xD391, 0x7401, 0x2138, 0x129F, 0xB3A0, 0x2988};
// Mirrors the bits of a byte, so bit i lands on bit 7 - i: 0x01 becomes 0x80 and 0x12 becomes
// 0x48. Applying it twice gives the byte back, which lets answer_telemetry use it to build what
// the decoder undoes.
static u8 reverse(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i))
            r |= (u8)(0x80 >> i);
    return r;
}

// An on-air frame after decoding. The address is in the order the tests write it, which is the
// reverse of the order on the air, and the CRC bytes are not part of the payload.
struct Frame {
    Bytes addr;
    Bytes payload;
    bool crc_ok;
};

// A scrambled frame with a 5-byte address.
static Frame DecodeXn297(const Bytes& air)
{
    // The address length is fixed here, and the offsets into the frame, the scramble sequence and
    // the final XOR table all follow from it.
    const int a = 5;
    Frame f{};
    // A frame too short for an address and a CRC comes back empty with crc_ok false, so
    // Xn297Payloads reports it as a failed check and nothing is read outside the vector.
    if ((int)air.size() < a + 2)
        return f;
    // What remains after 5 address bytes and 2 CRC bytes is payload: 22 bytes on the air give the
    // 15 of a Bayang packet.
    const int len = (int)air.size() - a - 2;
    // Address bytes are unscrambled and put in reverse order but keep their bit order. The payload
    // is the other way round: its bytes stay in order and each has its bits mirrored.
    for (int i = 0; i < a; i++)
        f.addr.push_back(air[a - 1 - i] ^ scramble[a - 1 - i]);
    // The scramble sequence runs on from the address without a restart, so payload byte 0 uses
    // scramble[5]. The XOR comes before the bit reversal; swapping the two would give different
    // bytes.
    for (int i = 0; i < len; i++)
        f.payload.push_back(reverse(air[a + i] ^ scramble[a + i]));
    // The CRC is taken over the address and payload as they stand on the air, still scrambled, so
    // it has to use `air` and not the decoded bytes. It goes most significant bit first and is
    // sent high byte first.
    u16 crc = 0xB5D2;
    for (int i = 0; i < a + len; i++) {
        crc ^= air[i] << 8;
        for (int b = 0; b < 8; b++)
            crc = (crc & 0x8000) ? (u16)((crc << 1) ^ 0x1021) : (u16)(crc << 1);
    }
    // For a 5-byte address and 15 payload bytes the index is 5 - 3 + 15 = 17, which picks 0x9BA7.
    crc ^= xorout[a - 3 + len];
    f.crc_ok = air[a + len] == (crc >> 8) && air[a + len + 1] == (crc & 0xFF);
    return f;
}

// One payload written to the chip and the RF channel in force.
struct Sent {
    // Despite the name this counts in the units the protocol periods are given in: packets 900 us
    // apart differ by 900 here. The run lengths handed to Run and SIM_RunMs use the same unit.
    u32 ms;
    u8 channel;
    Bytes payload;
};

// Adds the bytes from first to last, both included, modulo 256. The range is not checked, so last
// must be below p.size(); a 15-byte packet that ends in its sum is checked with checksum(p, 0,
// 13).
static u8 checksum(const Bytes& p, size_t first, size_t last)
{
    u8 s = 0;
    for (size_t i = first; i <= last; i++)
        s = (u8)(s + p[i]);
    return s;
}

// What the fake chip answers: the status register, and payload bytes read.
static struct {
    u8 status;
    u8 rx[32];
    // Counts payload read commands, not bytes, so a test can tell a packet that was read and
    // rejected from one that was never fetched.
    int rx_reads;
} chip;

// Stands in for the chip on the bus: `first` is the command byte of the transfer and `index` the
// position of the byte now being exchanged. Position 0 is the command itself, so answers start at
// index 1; whatever is not answered here returns the byte that was sent.
static u8 fake_chip(int module, int index, u8 first, u8 sent)
{
    if (first == NRF24L01_07_STATUS && index == 1)
        return chip.status;
    if (first == NRF24L01_61_RX_PAYLOAD && index >= 1) {
        if (index == 1)
            chip.rx_reads++;
        // The modulo keeps a read longer than the 32-byte buffer inside it by starting again at
        // byte 0.
        return chip.rx[(index - 1) % 32];
    }
    return sent;
}

// Fixture shared by the tests. A test fills in Model and Channels, Run records the bus while the
// protocol works on the emulated clock, and the static helpers turn that record into packets.
// SetUp is also called inside the tests' loops, which gives each table row a fresh model.
class NrfFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run leaves its protocol loaded, so when a loop calls SetUp again the old one has to be
        // shut down before Model and Transmitter are cleared under it.
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&chip, 0, sizeof(chip));
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
        // CflieSearchesWithoutAFixedIdAndCountsItsChannels expects this value back from
        // PROTOCOL_NumChannels, so changing it here changes that test.
        Model.num_channels = 12;
        Model.tx_power = TXPOWER_10mW;
        // Zero is stick centre, and for switch channels it means off, since flags need a positive
        // value. Tests therefore set just the channels they are about.
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
    }
    // Loads the protocol and lets it run for the given time. The recorder is created before
    // PROTOCOL_Init so that register writes made during start-up are in the record too. The
    // protocol stays loaded afterwards, which is why tests can still ask for PROTOCOL_Binding or
    // let the clock run on.
    std::vector<SpiWindow> Run(int protocol, u32 ms)
    {
        Model.protocol = (enum Protocols)protocol;
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_RunMs(ms);
        return rec.Stop();
    }
    // Every payload written, with the RF channel last written before it.
    static std::vector<Sent> Payloads(const std::vector<SpiWindow>& windows)
    {
        std::vector<Sent> out;
        // The RF channel is carried along from window to window, because the chip stays on it
        // until the next write: several payloads may follow one channel write. Before the first
        // write the value reported is 0.
        u8 channel = 0;
        for (auto& w : windows) {
            // A register write is the command 0x20 | register followed by its value, so a channel
            // change is exactly two bytes long.
            if (w.bytes.size() == 2 && w.bytes[0] == (0x20 | NRF24L01_05_RF_CH))
                channel = w.bytes[1];
            else if (w.bytes.size() > 1 && w.bytes[0] == NRF24L01_A0_TX_PAYLOAD)
                out.push_back({w.ms, channel, Bytes(w.bytes.begin() + 1, w.bytes.end())});
        }
        return out;
    }
    // XN297 members: the payloads decoded from their on-air frames.
    static std::vector<Sent> Xn297Payloads(const std::vector<SpiWindow>& windows)
    {
        std::vector<Sent> out;
        for (auto& s : Payloads(windows)) {
            Frame f = DecodeXn297(s.payload);
            // A bad CRC fails the test without stopping it, and the frame is still added below.
            // Indexes therefore stay the same as in Payloads, which Xn297Address relies on.
            EXPECT_TRUE(f.crc_ok) << "frame at " << s.ms;
            out.push_back({s.ms, s.channel, f.payload});
        }
        return out;
    }
    static Bytes Xn297Address(const std::vector<SpiWindow>& windows, size_t index)
    {
        auto p = Payloads(windows);
        // An index past the last payload gives an empty address, so the comparison in the test
        // fails instead of reading out of bounds.
        return index < p.size() ? DecodeXn297(p[index].payload).addr : Bytes{};
    }
};

// ---- Bayang ----

TEST_F(NrfFamily, BayangIdsAndHopsFromTheFixedId)
{
    struct {
        u32 id;
        Bytes addr, hops, txid;
    } cases[] = {
        {0, {0xD5, 0x06, 0x97, 0x0D, 0xA0}, {0x00, 0x16, 0x36, 0x56}, {0x44, 0x92, 0xAD}},
        {1, {0xB3, 0xC0, 0xAF, 0x37, 0x53}, {0x00, 0x15, 0x35, 0x55}, {0xAA, 0x02, 0x2A}},
        {0x12345678, {0xC9, 0xBB, 0x02, 0xC0, 0xCD}, {0x00, 0x29, 0x49, 0x69}, {0xE4, 0xB2, 0xAD}},
        {0xCAFE, {0x47, 0x9F, 0xC8, 0x9F, 0x68}, {0x00, 0x2C, 0x4C, 0x6C}, {0x02, 0x73, 0x37}},
    };
    for (auto& c : cases) {
        // SetUp clears the whole Model, so the ID and the options of a row have to be set after
        // it.
        SetUp();
        Model.fixed_id = c.id;
        auto w = Run(PROTOCOL_BAYANG, 500 + 450);
        auto p = Xn297Payloads(w);
        ASSERT_EQ(p.size(), 1u) << c.id;
        // The bind packet is built up in order: mark 0xA4, five address bytes, four hop channels,
        // three ID bytes and 0x0A make 14 bytes, and their sum is the fifteenth. For ID 1 the
        // bytes add up to 1231, which leaves 0xCF.
        Bytes expected = {0xA4};
        expected.insert(expected.end(), c.addr.begin(), c.addr.end());
        expected.insert(expected.end(), c.hops.begin(), c.hops.end());
        expected.insert(expected.end(), {c.txid[0], c.txid[1], c.txid[2], 0x0A});
        expected.push_back(checksum(expected, 0, 13));
        EXPECT_EQ(p[0].payload, expected) << c.id;
        EXPECT_EQ(p[0].channel, 0) << c.id;
        EXPECT_EQ(Xn297Address(w, 0), (Bytes{0, 0, 0, 0, 0}));
    }
}

TEST_F(NrfFamily, BayangBindsThenHopsOverAllFourChannels)
{
    Model.fixed_id = 1;
    // Ten bind callbacks send three bind packets (every fourth callback); the
    // slot counter carries on, so data starts with the third callback after
    // them and follows every second one (900 us) on channels 0, 15, 35, 55.
    auto w = Run(PROTOCOL_BAYANG, 500 + 450 * 31);
    auto p = Xn297Payloads(w);
    // Counted in callbacks from the first bind packet, binds fall on 0, 4 and 8 and data on 12, 14
    // and so on up to 30. That makes ten data packets within the 31 periods of the run.
    ASSERT_EQ(p.size(), 3u + 10u);
    EXPECT_EQ(p[3].ms - p[0].ms, 450u * 12);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(p[i].payload[0], 0xA4);
    EXPECT_EQ(p[1].ms - p[0].ms, 4u * 450);
    const u8 hops[] = {0x00, 0x15, 0x35, 0x55};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(p[3 + i].payload[0], 0xA5);
        // Data starts at the first entry of the hop list and moves on one entry per packet, so ten
        // packets go round the four channels two and a half times.
        EXPECT_EQ(p[3 + i].channel, hops[i % 4]) << i;
    }
    EXPECT_EQ(p[4].ms - p[3].ms, 900u);
    EXPECT_EQ(Xn297Address(w, 3), (Bytes{0xB3, 0xC0, 0xAF, 0x37, 0x53}));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(NrfFamily, BayangDataPacketScalesSticksAndSetsFlags)
{
    struct {
        // Each pair adds up to 1023, because `down` is 1023 less the truncated `up`. For 5000 the
        // scaled value is 15000 * 1023 / 20000 = 767.25, giving 767 and 256. Values beyond 10000
        // either way are held at the ends.
        s32 value;
        u16 up, down;   // channel scaled 0..1023 and 1023..0, truncated
    } cases[] = {
        {-15000, 0, 1023}, {-10000, 0, 1023}, {0, 511, 512}, {10000, 1023, 0}, {15000, 1023, 0}, {5000, 767, 256},
    };
    for (auto& c : cases) {
        SetUp();
        Model.fixed_id = 1;
        // All four sticks get the same value, so one row checks the scaling and the direction of
        // each field in the packet at once.
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        auto p = Xn297Payloads(Run(PROTOCOL_BAYANG, 500 + 450 * 13));
        ASSERT_GE(p.size(), 4u);
        const Bytes& d = p[3].payload;
        // A 10-bit stick value takes two bytes. The second is its low eight bits; the first holds
        // its top six bits as a coarse copy in bits 2 to 7 and bits 8 and 9 at the bottom. For 767
        // (0x2FF) this is 0xBC + 2 = 0xBE, then 0xFF.
        auto pair = [](u16 v) { return Bytes{(u8)(((v >> 2) & 0xFC) + (v >> 8)), (u8)v}; };
        EXPECT_EQ(Bytes(d.begin() + 4, d.begin() + 6), pair(c.down)) << c.value;
        EXPECT_EQ(Bytes(d.begin() + 6, d.begin() + 8), pair(c.up)) << c.value;
        // The throttle field has the constant 0x7C where the other fields carry the coarse copy:
        // 767 gives 0x7C + 2 = 0x7E.
        EXPECT_EQ(d[8], (u8)((c.up >> 8) + 0x7C)) << c.value;
        EXPECT_EQ(d[9], (u8)c.up) << c.value;
        EXPECT_EQ(Bytes(d.begin() + 10, d.begin() + 12), pair(c.down)) << c.value;
        EXPECT_EQ(d[14], checksum(d, 0, 13));
    }
    struct {
        int ch;
        int byte;
        u8 bit;
    } flags[] = {{4, 3, 0x80}, {5, 2, 0x08}, {6, 2, 0x20}, {7, 2, 0x10}, {8, 2, 0x02}, {9, 2, 0x01},
                 {10, 3, 0x20}, {11, 3, 0x04}};
    for (auto& f : flags) {
        SetUp();
        Channels[f.ch] = 1;   // any positive value sets the flag; 0 does not
        auto p = Xn297Payloads(Run(PROTOCOL_BAYANG, 500 + 450 * 13));
        ASSERT_GE(p.size(), 4u);
        // Bytes 2 and 3 are compared as one 16-bit number, so the row also fails if the channel
        // sets a second flag in either byte. Channel 4 is expected as 0x80 << 8 = 0x8000.
        EXPECT_EQ(p[3].payload[2] | (p[3].payload[3] << 8), f.byte == 2 ? f.bit : f.bit << 8) << f.ch;
    }
}

TEST_F(NrfFamily, BayangFormatsChangeTheMarkAndTail)
{
    // Both formats differ from the default in the bind channel (10 instead of 0) and in the data
    // mark (0xA6 instead of 0xA5). The tails are the bytes just before the checksum: 10 to 13 in a
    // bind packet, 12 and 13 in a data packet.
    struct {
        int format;
        u8 bind_chan, data_mark;
        Bytes bind_tail, data_tail;
    } cases[] = {
        {1, 10, 0xA6, {0, 0, 0, 0}, {0, 0}},
        {2, 10, 0xA6, {0x30, 0x01, 0xE0, 0x2E}, {0xE0, 0x2E}},
    };
    for (auto& c : cases) {
        SetUp();
        Model.proto_opts[1] = c.format;
        auto p = Xn297Payloads(Run(PROTOCOL_BAYANG, 500 + 450 * 13));
        ASSERT_GE(p.size(), 4u);
        EXPECT_EQ(p[0].channel, c.bind_chan);
        EXPECT_EQ(Bytes(p[0].payload.begin() + 10, p[0].payload.begin() + 14), c.bind_tail);
        EXPECT_EQ(p[3].payload[0], c.data_mark);
        EXPECT_EQ(Bytes(p[3].payload.begin() + 12, p[3].payload.begin() + 14), c.data_tail);
    }
}

// A telemetry packet as the receiver sends it, in the on-air form that the
// XN297 reader undoes.
static void answer_telemetry(const Bytes& msg)
{
    // Bit 0x40 of the nRF24L01 status register is RX_DR, a received packet waiting, so the
    // protocol finds one whenever it looks.
    chip.status = 0x40;
    // The inverse of the payload step in DecodeXn297, with the operations in the opposite order:
    // mirror the bits, then scramble from position 5, where the payload begins. The mark 0x85
    // mirrors to 0xA1 and goes out as 0xA1 ^ 0xBC = 0x1D.
    for (size_t i = 0; i < msg.size(); i++)
        chip.rx[i] = reverse(msg[i]) ^ scramble[5 + i];
}

TEST_F(NrfFamily, BayangTelemetryFillsTheStoreOnlyFromValidPackets)
{
    // The voltages are 10-bit numbers with the high part first. 0x0B, 0x34 must read as 0x334, so
    // the upper bits of 0x0B have to be dropped, while 0x02, 0x56 is 0x256. The 7 in byte 7 is
    // expected as 14 holds.
    Bytes good = {0x85, 0, 0, 0x0B, 0x34, 0x02, 0x56, 7, 0, 0, 0, 0, 0, 0, 0};
    good[14] = checksum(good, 0, 13);
    Bytes bad_sum = good;
    bad_sum[14]++;
    Bytes bad_mark = good;
    bad_mark[0] = 0x86;
    // The checksum is worked out again after the mark is changed, so this packet can be refused
    // for its mark alone. The previous one has the right mark and a sum that is off by one.
    bad_mark[14] = checksum(bad_mark, 0, 13);
    struct {
        Bytes msg;
        s32 volt1, volt2, holds, fades;
    } cases[] = {
        {good, 0x334, 0x256, 14, 100},
        {bad_sum, 888, 888, 0, 0},
        {bad_mark, 888, 888, 0, 0},
    };
    for (auto& c : cases) {
        SetUp();
        memset(&Telemetry, 0, sizeof(Telemetry));
        Model.proto_opts[0] = 1;   // "Telemetry" "On"
        // SetUp removes the reply function and clears `chip`, so the fake and its packet have to
        // be put in place after it, and before Run starts the protocol.
        EMU_SetSpiReply(fake_chip);
        answer_telemetry(c.msg);
        Run(PROTOCOL_BAYANG, 500 + 450 * 20);
        // Shows that a packet was fetched in the rejected cases too; without this, the 888
        // readings could also come from a protocol that never listened.
        EXPECT_GT(chip.rx_reads, 0);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], c.volt1);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], c.volt2);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], c.holds);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESL], c.fades);
        // A non-zero hold count marks the valid row of the table, and that is the one row in which
        // the value may be flagged as updated.
        EXPECT_EQ(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1) != 0, c.holds != 0);
    }
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_DSM);
}

// ---- SymaX ----

TEST_F(NrfFamily, SymaxBindsWithItsAddressThenHopsOnChannelsFromIt)
{
    struct {
        u32 id;
        Bytes addr;
        Bytes hops;
    } cases[] = {
        // Address byte 0 with bit 4 clear, 16..23, 24..29 and 30 (hex).
        {0, {0xD5, 0x46, 0xD1, 0x9C, 0xA2}, {0x2F, 0x0F, 0x47, 0x27}},
        {1, {0xB3, 0xA9, 0xC3, 0x45, 0xA2}, {0x2D, 0x0D, 0x45, 0x25}},
        {0x12345678, {0xC9, 0xE6, 0xF3, 0x9F, 0xA2}, {0x13, 0x23, 0x33, 0x43}},
        {0xCAFE, {0x47, 0x03, 0xB1, 0xE4, 0xA2}, {0x11, 0x21, 0x31, 0x41}},
    };
    for (auto& c : cases) {
        SetUp();
        Model.fixed_id = c.id;
        // Five bind packets, a callback that switches to the data hops, data.
        auto w = Run(PROTOCOL_SymaX, 500 + 1 + 4000 * 5 + 4000 * 8);
        auto p = Payloads(w);
        // The constant set-up payload, five bind packets, eight data packets.
        ASSERT_EQ(p.size(), 1u + 5 + 8) << c.id;
        // The address goes into the bind packet last byte first, followed by three 0xAA and a
        // zero. The final byte is the XOR of these nine plus 0x55: for ID 0 the XOR is 0xD6, and
        // the sum wraps to 0x2B.
        Bytes bind = {c.addr[4], c.addr[3], c.addr[2], c.addr[1], c.addr[0], 0xAA, 0xAA, 0xAA, 0x00};
        u8 x = 0;
        for (u8 b : bind)
            x ^= b;
        bind.push_back((u8)(x + 0x55));
        const u8 bind_hops[] = {0x4B, 0x4B, 0x30, 0x30, 0x40};
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(p[1 + i].payload, bind) << c.id;
            EXPECT_EQ(p[1 + i].channel, bind_hops[i]) << c.id;
        }
        // Each hop channel is used for two packets in a row, so eight data packets cover the four
        // channels once.
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(p[6 + i].channel, c.hops[i / 2]) << c.id << " packet " << i;
    }
}

TEST_F(NrfFamily, SymaxDataPacketSignMagnitudeSticksAndFlags)
{
    struct {
        s32 value;
        // `code` has the sign in bit 7, set for negative values, and the magnitude in the low
        // seven bits: -5000 is 63 with the sign, 0xBF. Throttle has no sign and runs from 0 to
        // 255.
        u8 code, throttle;
    } cases[] = {{-15000, 0xFF, 0}, {-10000, 0xFF, 0}, {-5000, 0xBF, 64}, {0, 0, 128}, {10000, 0x7F, 255},
                 {15000, 0x7F, 255}};
    for (auto& c : cases) {
        SetUp();
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        Channels[5] = Channels[6] = Channels[7] = Channels[8] = 1;
        auto p = Payloads(Run(PROTOCOL_SymaX, 500 + 1 + 4000 * 6));
        // Packet 0 is the set-up payload and 1 to 5 are binds, so packet 6 is the first that
        // carries sticks.
        ASSERT_EQ(p.size(), 7u);
        const Bytes& d = p[6].payload;
        // Bytes 5 to 7 repeat the stick codes shifted down two places, which leaves their top two
        // bits free for flags. With the code 0xBF the shifted value is 0x2F, and the three bytes
        // become 0xEF, 0x6F and 0xAF.
        Bytes expected = {c.throttle, c.code, c.code, c.code, 0xC0, (u8)((c.code >> 2) | 0xC0),
                          (u8)((c.code >> 2) | 0x40), (u8)((c.code >> 2) | 0x80), 0};
        u8 x = 0;
        for (u8 b : expected)
            x ^= b;
        expected.push_back((u8)(x + 0x55));
        EXPECT_EQ(d, expected) << c.value;
    }
}

TEST_F(NrfFamily, SymaxX5cPackets)
{
    Model.proto_opts[0] = 1;
    Channels[2] = 10000;   // throttle 255
    Channels[0] = -10000;  // aileron 0xFF
    Channels[5] = 1;       // flip
    auto p = Payloads(Run(PROTOCOL_SymaX, 500 + 1 + 4000 * 6));
    ASSERT_EQ(p.size(), 7u);
    // This format uses 16-byte packets ending in a plain sum instead of the XOR: 0xAE + 0xA9 +
    // 0xC0 is 535, which leaves 0x17.
    EXPECT_EQ(p[1].payload, (Bytes{0, 0, 0, 0, 0, 0, 0, 0xAE, 0xA9, 0, 0, 0, 0, 0, 0xC0, 0x17}));
    EXPECT_EQ(p[1].channel, 0x27);
    Bytes d = {0xFF, 0x00, 0x80, 0xFF, (u8)(((0x80 + 128) >> 2) + 0x20 - 64), 0x40, 0x40, 0xAE, 0xA9,
               0, 0, 0, 0, 0, 0x05};
    // Trims: T(rudder ^ 0x80) with rudder 0 is T(0x80) = ((255 - 0x80) >> 2) + 0x20.
    d[4] = (u8)(((255 - 0x80) >> 2) + 0x20);
    d[5] = (u8)(((0 + 128) >> 2) + 0x20);
    // With the numbers put in, the three trims are 31 + 32 = 0x3F, 32 + 32 = 0x40 and 63 + 32 =
    // 0x5F. The sum over the 15 bytes is then 1208, so the packet ends in 0xB8.
    d[6] = (u8)(((0x7F + 128) >> 2) + 0x20);
    d.push_back(checksum(d, 0, 14));
    EXPECT_EQ(p[6].payload, d);
    EXPECT_EQ(p[6].channel, 0x1D);
}

// ---- V202 ----

TEST_F(NrfFamily, V202BindsOnlyWhenAskedAndHopsTwicePerChannel)
{
    Model.fixed_id = 0xCAFE;
    Model.protocol = PROTOCOL_V202;
    // Run is not used here because PROTOCOL_Bind has to come between PROTOCOL_Init and the first
    // movement of the clock.
    SpiRecord rec;
    PROTOCOL_Init(0);
    PROTOCOL_Bind();
    // The first packet comes after the 50000 + 150 start-up and nine more follow at 4000 each,
    // hence ten in all.
    SIM_RunMs(50000 + 150 + 4000 * 9);
    auto p = Payloads(rec.Stop());
    ASSERT_EQ(p.size(), 10u);
    const Bytes tx_id = {0x73, 0x02, 0x47};
    const u8 hops[] = {0x2E, 0x22, 0x3D, 0x2F, 0x2B};
    for (int i = 0; i < 10; i++) {
        const Bytes& d = p[i].payload;
        ASSERT_EQ(d.size(), 16u);
        EXPECT_EQ(Bytes(d.begin() + 7, d.begin() + 10), tx_id);
        EXPECT_EQ(d[15], checksum(d, 0, 14));
        EXPECT_EQ(p[i].channel, hops[i / 2]) << i;
        // The first five packets are binds, marked by 0xC0 in byte 14 with the sticks and trims at
        // zero. The change to data does not wait for a hop: packets 4 and 5 share channel 0x3D.
        if (i < 5) {
            EXPECT_EQ(Bytes(d.begin(), d.begin() + 7), Bytes(7, 0)) << i;
            EXPECT_EQ(d[14], 0xC0) << i;
        } else {
            EXPECT_EQ(Bytes(d.begin(), d.begin() + 7), (Bytes{128, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40})) << i;
        }
    }
    EXPECT_EQ(p[1].ms - p[0].ms, 4000u);
}

TEST_F(NrfFamily, V202HopListsFromTheId)
{
    // Hop values whose low four bits are 0 are lowered by 3 (0x20 -> 0x1D).
    struct {
        u32 id;
        Bytes hops;
    } cases[] = {
        {0, {0x24, 0x29, 0x19, 0x3B, 0x36, 0x2A, 0x2D, 0x1F, 0x1A, 0x2C, 0x23, 0x3A, 0x12, 0x28, 0x22, 0x21}},
        {1, {0x29, 0x2E, 0x1E, 0x3D, 0x3B, 0x2F, 0x32, 0x24, 0x1F, 0x31, 0x28, 0x3F, 0x17, 0x2D, 0x27, 0x26}},
    };
    for (auto& c : cases) {
        SetUp();
        Model.fixed_id = c.id;
        auto p = Payloads(Run(PROTOCOL_V202, 50000 + 150 + 4000 * 31));
        // Sixteen channels with two packets each need 32 packets, so the run covers the complete
        // list once.
        ASSERT_EQ(p.size(), 32u);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(p[i].channel, c.hops[i / 2]) << c.id << " packet " << i;
    }
}

TEST_F(NrfFamily, V202SticksAndLedBlinkRate)
{
    struct {
        s32 led;
        bool lit_first, lit_later;
    } cases[] = {{10000, false, false}, {-10000, true, true}, {20000, false, false}};
    for (auto& c : cases) {
        SetUp();
        Channels[0] = 10000;
        Channels[1] = -10000;
        Channels[2] = 15000;
        Channels[4] = c.led;
        auto p = Payloads(Run(PROTOCOL_V202, 50000 + 150 + 4000 * 79));
        ASSERT_EQ(p.size(), 80u);
        // Throttle beyond full is held at 255 and the untouched fourth channel sits at its centre
        // code 0x80; the two opposite full deflections give 0x7F and 0xFF.
        EXPECT_EQ(Bytes(p[0].payload.begin(), p[0].payload.begin() + 4), (Bytes{255, 0x80, 0x7F, 0xFF}));
        // Bit 0x10 of byte 14 is the LED. It is looked at near the start and again at the end of
        // 80 packets, so a row tells a steady light from one that changed in between.
        EXPECT_EQ((p[1].payload[14] & 0x10) != 0, c.lit_first) << c.led;
        EXPECT_EQ((p[79].payload[14] & 0x10) != 0, c.lit_later) << c.led;
    }
}

// ---- CG023 ----

TEST_F(NrfFamily, Cg023IdChannelAndPackets)
{
    struct {
        u32 id;
        u8 txid0, txid1, chan;
    } ids[] = {{1, 185, 184, 60}, {0x12345678, 146, 135, 21}, {0xCAFE, 158, 173, 33}};
    for (auto& c : ids) {
        SetUp();
        Model.fixed_id = c.id;
        auto w = Run(PROTOCOL_CG023, 500 + 8200 * 22);
        auto p = Xn297Payloads(w);
        // Twenty bind packets come first, so index 20 is the first data packet, and the first on
        // the channel derived from the ID.
        ASSERT_EQ(p.size(), 21u) << c.id;
        EXPECT_EQ(p[0].payload[0], 0xAA);
        EXPECT_EQ(p[0].channel, 45);
        EXPECT_EQ(p[20].payload[0], 0x55);
        EXPECT_EQ(p[20].channel, c.chan) << c.id;
        EXPECT_EQ(p[20].payload[1], c.txid0);
        EXPECT_EQ(p[20].payload[2], c.txid1);
        EXPECT_EQ(Xn297Address(w, 20), (Bytes{0x26, 0xA8, 0x67, 0x35, 0xCC}));
    }
    // Sticks: throttle 0..255 kept within its byte beyond +-100 %, rudder
    // either side of centre, elevator and aileron 187..67 and 67..187.
    struct {
        s32 value;
        // Rudder is a magnitude, with 128 added for positive values; exact centre is 0 and the
        // smallest positive value 128. At 12500 the offset is 60 * 1.25 = 75: rudder 128 + 75 =
        // 203, elevator 127 - 75 = 52, aileron 127 + 75 = 202. Throttle alone is held at its
        // limit.
        u8 thr, rud, ele, ail;
    } sticks[] = {
        {-15000, 0, 90, 217, 37}, {-10000, 0, 60, 187, 67}, {0, 127, 0, 127, 127}, {1, 127, 128, 127, 127},
        {10000, 255, 188, 67, 187}, {12500, 255, 203, 52, 202}, {15000, 255, 218, 37, 217},
    };
    for (auto& s : sticks) {
        SetUp();
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = s.value;
        auto p = Xn297Payloads(Run(PROTOCOL_CG023, 500 + 8200 * 22));
        ASSERT_EQ(p.size(), 21u);
        const Bytes& d = p[20].payload;
        EXPECT_EQ((Bytes{d[5], d[6], d[7], d[8]}), (Bytes{s.thr, s.rud, s.ele, s.ail})) << s.value;
        EXPECT_EQ((Bytes{d[9], d[10], d[11], d[12], d[13], d[14]}), (Bytes{0x20, 0x20, 0x40, 0x40, 0x40, 0}));
    }
}

TEST_F(NrfFamily, Cg023FormatsAndDynamicTrims)
{
    Model.proto_opts[0] = 1;   // YD-829
    Model.proto_opts[1] = 1;   // Dyn Trims On
    Channels[0] = 10000;
    Channels[5] = Channels[6] = Channels[7] = Channels[8] = 1;
    auto p = Xn297Payloads(Run(PROTOCOL_CG023, 500 + 4100 * 22));
    ASSERT_EQ(p.size(), 21u);
    const Bytes& d = p[20].payload;
    // In a byte, -189 wraps to 67. Aileron is thus mirrored in this format: the same full stick
    // gives 187 in the default one.
    EXPECT_EQ(d[8], (u8)(-187 - 2));
    EXPECT_EQ((Bytes{d[10], d[11], d[12]}), (Bytes{32, 64, 32}));
    EXPECT_EQ(d[13], 0x08 | 0x01 | 0x80 | 0x40 | 0x20);
    EXPECT_EQ(p[1].ms - p[0].ms, 4100u);
}

// ---- H8-3D ----

TEST_F(NrfFamily, H83dHopsFromTheIdAndFromTheTables)
{
    struct {
        int format;
        u32 id;
        Bytes txid, hops;
    } cases[] = {
        {0, 0, {0xAD, 0x92, 0x44, 0xD5}, {0x0E, 0x20, 0x2C, 0x36}},
        {0, 0xCAFE, {0x37, 0x73, 0x02, 0x47}, {0x10, 0x1F, 0x26, 0x3E}},
        {2, 5, {0x94, 0x9D, 0x0B, 0x00}, {0x3E, 0x43, 0x49, 0x4A}},
        {3, 3, {0xCB, 0xCD, 0x04, 0x00}, {0x41, 0x43, 0x46, 0x4A}},
    };
    for (auto& c : cases) {
        SetUp();
        Model.proto_opts[0] = c.format;
        Model.fixed_id = c.id;
        // The other two formats in the table send more slowly, and the run length has to follow
        // the period so that each row yields the same 15 packets, ten of them binds.
        const u32 period = c.format == 0 ? 1800 : 3100;
        auto p = Xn297Payloads(Run(PROTOCOL_H8_3D, 500 + period * 16));
        ASSERT_EQ(p.size(), 15u) << c.id;
        EXPECT_EQ(Bytes(p[0].payload.begin() + 1, p[0].payload.begin() + 5), c.txid);
        EXPECT_EQ(p[0].channel, c.hops[0]);
        // The hop index carries over from an earlier start; byte 5 shows it.
        const u8 first = p[10].payload[5];
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(p[10 + i].payload[5], (first + i) % 4) << c.id << " packet " << i;
            // The channel is looked up through the index the packet itself carries, so the check
            // holds whichever hop the sequence happens to start on.
            EXPECT_EQ(p[10 + i].channel, c.hops[p[10 + i].payload[5]]) << c.id << " packet " << i;
        }
        const Bytes& b = p[0].payload;
        // Byte 8 is the sum of the four ID bytes modulo 256: for ID 0 that is 600, which leaves
        // 0x58.
        EXPECT_EQ(b[8], (u8)(c.txid[0] + c.txid[1] + c.txid[2] + c.txid[3]));
        EXPECT_EQ(b[7], 1);
        // Byte 19 is zero in a bind packet; in a data packet the same byte holds the checksum, as
        // the next test shows.
        EXPECT_EQ(b[19], 0);
    }
}

TEST_F(NrfFamily, H83dSticksFlagsAndStickCommands)
{
    struct {
        s32 thr, rud, ele, ail;
        // `extra` is the bit that a stick gesture adds to byte 18. It needs the throttle at the
        // bottom, so the row with throttle 15000 expects none although its other sticks are at
        // full deflection.
        u8 b9, b10, b11, b12, extra;
    } cases[] = {
        {0, 0, 0, 0, 127, 0, 127, 127, 0},
        {0, 166, 0, 0, 127, 0, 127, 127, 0},         // rudder dead band
        {0, -10000, 0, 0, 127, 60, 127, 127, 0},
        {15000, 10000, 10000, 10000, 255, 188, 187, 187, 0},
        // Throttle low, rudder right, elevator low, aileron right: 0x20.
        {-10000, 10000, -10000, 10000, 0, 188, 67, 187, 0x20},
        // Throttle low, rudder 39..60, elevator and aileron low: 0x10.
        {-10000, -10000, -10000, -10000, 0, 60, 67, 67, 0x10},
    };
    for (auto& c : cases) {
        SetUp();
        Channels[2] = c.thr;
        Channels[3] = c.rud;
        Channels[1] = c.ele;
        Channels[0] = c.ail;
        Channels[4] = Channels[5] = Channels[6] = 1;
        Channels[10] = 6000;
        auto p = Xn297Payloads(Run(PROTOCOL_H8_3D, 500 + 1800 * 12));
        ASSERT_EQ(p.size(), 11u);
        const Bytes& d = p[10].payload;
        EXPECT_EQ((Bytes{d[9], d[10], d[11], d[12]}), (Bytes{c.b9, c.b10, c.b11, c.b12})) << c.thr;
        EXPECT_EQ(d[17], 0x0C | 0x01);
        EXPECT_EQ(d[18], 0x40 | 0x04 | c.extra) << c.thr;
        // The sum covers bytes 9 to 18, the sticks and flags. The header before them, with the ID
        // and the hop index, is left out of it.
        EXPECT_EQ(d[19], checksum(d, 9, 18));
    }
}

TEST_F(NrfFamily, H20hHopsOverTwoChannelsInRunsOfEight)
{
    Model.proto_opts[0] = 1;
    Model.fixed_id = 4;   // row 1
    auto p = Xn297Payloads(Run(PROTOCOL_H8_3D, 500 + 9340 * (11 + 17)));
    ASSERT_EQ(p.size(), 10u + 17);
    EXPECT_EQ(p[0].channel, 73);
    EXPECT_EQ(p[0].payload[0], 0x14);
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(p[10 + i].channel, (i % 16) < 8 ? 0x4A : 0x3C) << i;
    // Byte 6 counts down within each run; the first run's depends on the hop
    // index an earlier start left.
    for (int i = 8; i < 17; i++)
        EXPECT_EQ(p[10 + i].payload[6], (u8)((i < 16 ? 16 : 8) - (i % 16))) << i;
}

// ---- YD717 ----

TEST_F(NrfFamily, Yd717AcknowledgedFirstPacketSkipsTheBind)
{
    Model.fixed_id = 1;
    // No reply function is installed, and the member then takes its first packet as delivered.
    // Data simply continues, one packet per period, with no bind in between.
    auto p = Payloads(Run(PROTOCOL_YD717, 500 + 1000 * 3));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].payload.size(), 8u);
    EXPECT_EQ(p[0].channel, 60);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(NrfFamily, Yd717UnacknowledgedPacketStartsTheBind)
{
    Model.fixed_id = 1;
    Model.proto_opts[0] = 2;   // XinXun: 9-byte packets
    EMU_SetSpiReply(fake_chip);
    chip.status = 0x10;        // retries exhausted
    // The first data packet, six bind packets (one as the bind starts, five
    // counted), data again, unanswered again: the bind restarts.
    auto w = Run(PROTOCOL_YD717, 500 + 1000 * 8);
    auto p = Payloads(w);
    ASSERT_EQ(p.size(), 1u + 6 + 2);
    EXPECT_EQ(p[8].payload, p[1].payload);
    Bytes bind = {0x2A, 0x02, 0xAA, 0xB3, 0x56, 0xAA, 0x32, 0x00};
    // The ninth byte is the complement of the sum of the first eight: they add up to 699, or 0xBB,
    // and its complement is 0x44.
    bind.push_back((u8)~checksum(bind, 0, 7));
    for (int i = 1; i <= 6; i++)
        EXPECT_EQ(p[i].payload, bind) << i;
    // The bind address, and the data address after the five bind packets.
    int addr_writes = 0;
    for (auto& win : w)
        if (win.bytes.size() == 6 && win.bytes[0] == (0x20 | NRF24L01_10_TX_ADDR))
            addr_writes++;
    EXPECT_GE(addr_writes, 3);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
}

// No report yet (the chip still retrying): the check waits, with no new
// packet and the bind dialog open, until the chip reports the packet sent.
TEST_F(NrfFamily, Yd717WaitsForThePendingFirstPacket)
{
    Model.fixed_id = 1;
    EMU_SetSpiReply(fake_chip);
    chip.status = 0x00;
    auto p = Payloads(Run(PROTOCOL_YD717, 500 + 1000 * 4));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    // Bit 0x20 is TX_DS, packet sent. Run has left the protocol loaded with its callback pending,
    // so changing the status and moving the clock on is enough; another Run would start from
    // PROTOCOL_Init again.
    chip.status = 0x20;
    SIM_RunMs(1000 * 3);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(NrfFamily, Yd717DataPacketLayouts)
{
    Model.proto_opts[1] = 1;   // "USE A.ACK" "No": always acknowledged
    Channels[0] = 10000;       // aileron 255 - 255 = 0
    Channels[1] = -10000;      // elevator 0
    Channels[2] = 0;           // throttle 128
    Channels[3] = 10000;       // rudder 0, trim 0
    Channels[4] = 1;
    Channels[5] = 1;
    auto p = Payloads(Run(PROTOCOL_YD717, 500 + 1000 * 9));
    ASSERT_EQ(p.size(), 9u);
    // The default layout has eight bytes and ends with the flags. A ninth byte with a checksum
    // comes with the XinXun option tested above.
    EXPECT_EQ(p[8].payload, (Bytes{128, 0, 0, 0, 0, 0, 0, 0x8F}));
}

// ---- DM002 ----

TEST_F(NrfFamily, Dm002BindsWithoutDialogThenSendsOnItsSet)
{
    struct {
        u32 id;
        Bytes addr;
        u8 first_hop;
    } cases[] = {
        {0, {0x47, 0x93, 0x00, 0x00, 0xD5}, 0x34},
        {4, {0xAC, 0xA1, 0x00, 0x00, 0xD5}, 0x35},
        {5, {0x92, 0x45, 0x01, 0x00, 0xD5}, 0x32},
    };
    for (auto& c : cases) {
        SetUp();
        Model.fixed_id = c.id;
        auto w = Run(PROTOCOL_DM002, 500 + 6100 * 26);
        auto p = Xn297Payloads(w);
        ASSERT_EQ(p.size(), 26u);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        // The bind packet hands over the first four bytes of the address used for data later. For
        // ID 0 its bytes add up to 769, so it ends in 0x01.
        Bytes bind = {0xAA, c.addr[0], c.addr[1], c.addr[2], c.addr[3], 0, 0x7F, 0x7F, 0x7F, 0, 0};
        bind.push_back(checksum(bind, 0, 10));
        EXPECT_EQ(p[0].payload, bind);
        EXPECT_EQ(p[0].channel, 39);
        EXPECT_EQ(Xn297Address(w, 0), (Bytes{0x26, 0xA8, 0x67, 0x35, 0xCC}));
        // Binds go out under a common address; from packet 20, the first data packet, the member's
        // own address is in force.
        EXPECT_EQ(Xn297Address(w, 20), c.addr);
        for (int i = 20; i < 26; i++) {
            EXPECT_EQ(p[i].channel, c.first_hop);
            // The counter steps by two: every packet whose count is not a
            // multiple of four skips one.
            EXPECT_EQ(p[i].payload[10], (2 * (i - 20)) & 0x0F);
        }
    }
}

TEST_F(NrfFamily, Dm002DataPacket)
{
    Channels[2] = 15000;    // throttle 200 at most
    Channels[3] = -10000;   // 167
    Channels[0] = 0;        // 127
    Channels[1] = 10000;    // 87
    Channels[4] = 1;        // clears 0x02
    Channels[9] = 1;
    auto p = Xn297Payloads(Run(PROTOCOL_DM002, 500 + 6100 * 21));
    ASSERT_EQ(p.size(), 21u);
    // The sticks swing 40 either side of 127, so full deflection gives 167 or 87. The counter in
    // byte 10 is 0 because this is the first data packet, and the sum of 1071 ends the packet with
    // 0x2F.
    Bytes d = {0x55, 200, 167, 127, 87, 0, 0x7F, 0x7F, 0x7F, 0x08 | 0x10, 0};
    d.push_back(checksum(d, 0, 10));
    EXPECT_EQ(p[20].payload, d);
}

// ---- The members run by the shared engine ----

// The address last written to the transmit address register before the
// payload at `index`, for plain members.
static Bytes TxAddressBefore(const std::vector<SpiWindow>& windows, size_t index)
{
    Bytes addr;
    size_t payloads = 0;
    for (auto& w : windows) {
        // Any address write replaces the one before it, so at the payload asked for `addr` holds
        // what the chip is using. `payloads` goes up only on payload windows, because the
        // conditions to its left are tested first.
        if (w.bytes.size() > 1 && w.bytes[0] == (0x20 | NRF24L01_10_TX_ADDR))
            addr = Bytes(w.bytes.begin() + 1, w.bytes.end());
        else if (w.bytes.size() > 1 && w.bytes[0] == NRF24L01_A0_TX_PAYLOAD && payloads++ == index)
            return addr;
    }
    return addr;
}

// One row of the table below. `setup` runs after the fixture's SetUp and before PROTOCOL_Init, so
// it is the place for options and IDs; `check` gets the payloads, already decoded if `xn297` is
// set.
struct MemberCase {
    const char* name;
    int protocol;
    std::function<void()> setup;
    bool xn297;
    // Zero leaves the length unchecked.
    size_t payload_len;
    int bind_channel;        // -1: the member starts without a bind phase
    Bytes bind_addr;         // empty: not pinned
    u32 run_ms;
    bool still_binding;      // a handshake no receiver answers
    std::function<void(const std::vector<Sent>&)> check;
};

TEST_F(NrfFamily, EveryEngineMemberBindsIntoData)
{
    const Bytes knd = {'K', 'N', 'D', 'Z', 'K'};
    const MemberCase cases[] = {
        {"SLT", PROTOCOL_SLT, [] { Model.fixed_id = 1; }, false, 7, -1, {}, 500 + 100 + 3 * 1000 + 20000,
         false,
         [](const std::vector<Sent>& p) {
             // Three sends 1000 apart, the in-band bind packet, then the
             // first frame's pause of 19000.
             ASSERT_GE(p.size(), 5u);
             EXPECT_EQ(p[1].ms - p[0].ms, 1000u);
             EXPECT_EQ(p[3].channel, 0x50);
             EXPECT_EQ(p[4].ms - p[3].ms, 19000u);
         }},
        {"HiSky", PROTOCOL_HiSky, [] {}, false, 10, 81, {0x12, 0x23, 0x23, 0x45, 0x78}, 500 + 100 + 900 * 22,
         false,
         [](const std::vector<Sent>& p) {
             // Twenty bind packets, the step into data, two data packets.
             ASSERT_EQ(p.size(), 22u);
             EXPECT_EQ(p[21].ms - p[20].ms, 900u);
         }},
        {"CFlie", PROTOCOL_CFlie, [] { Model.fixed_id = 142; }, false, 15, -1, {0xE7, 0xE7, 0xE7, 0xE7, 0xE7},
         500 + 100 + 10000 * 2, false,
         [](const std::vector<Sent>& p) {
             // 1 Mbit/s on channel 42.
             ASSERT_EQ(p.size(), 3u);
             // The fixed ID holds the rate and the channel as rate * 100 + channel, so 142 means
             // rate 1 on channel 42.
             EXPECT_EQ(p[0].channel, 42);
         }},
        {"H377", PROTOCOL_H377, [] { Model.fixed_id = 103; }, false, 10, 81, {0x12, 0x23, 0x23, 0x45, 0x78},
         500 + 100 + 900 * 6, false, [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 6u); }},
        {"HM830", PROTOCOL_HM830, [] {}, false, 7, 8, {0x49, 0x26, 0x87, 0x7D, 0x2F}, 500 + 100 + 4000 * 5, true,
         [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 6u); }},
        {"KN", PROTOCOL_KN, [] { Model.proto_opts[0] = 1; Model.proto_opts[1] = 1; }, false, 16, 83, knd,
         500 + 100 + 4000 * 6, false,
         [](const std::vector<Sent>& p) {
             ASSERT_EQ(p.size(), 6u);
             const Bytes& b = p[0].payload;
             EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'K', 'N', 'D', 'Z'}));
             EXPECT_EQ(Bytes(b.begin() + 12, b.end()), (Bytes{0, 0, 0, 1}));
             // WLToys: the four hop channels, which data then uses.
             EXPECT_EQ(p[5].channel, b[8]);
         }},
        {"ESky150", PROTOCOL_ESKY150, [] { Model.proto_opts[0] = 1; }, false, 15, 1, {0x73, 0x73, 0x74, 0x63},
         500 + 100 + 2000 * 5 + 4800 * 2, false,
         [](const std::vector<Sent>& p) {
             ASSERT_EQ(p.size(), 7u);
             const Bytes& b = p[0].payload;
             EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{'s', 's', 't', 'c'}));
             EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), Bytes(b.begin() + 8, b.begin() + 12));
             EXPECT_EQ(Bytes(b.begin() + 12, b.end()), (Bytes{0, 0, 0}));
             EXPECT_EQ(p[1].ms - p[0].ms, 2000u);
             EXPECT_NE(p[5].channel, p[6].channel);
         }},
        {"ESky", PROTOCOL_ESKY, [] {}, false, 13, 1, {}, 500 + 100 + 3333 * 1003, false,
         [](const std::vector<Sent>& p) {
             ASSERT_EQ(p.size(), 1003u);
             // Two channels (5a + 37) mod 74 + 10 and 5a mod 74 + 10.
             u8 h0 = p[1000].channel, h1 = p[1001].channel;
             EXPECT_EQ(p[1002].channel, h0);
             // Both channels come from the same number 5a, so one can be worked out from the other
             // without knowing a. If 5a is 50, h1 is 60 and h0 is 87 mod 74 + 10 = 23; the check
             // gives (60 - 10 + 37) mod 74 = 13 on both sides.
             EXPECT_EQ((h1 - 10 + 37) % 74, h0 - 10);
         }},
        {"BlueFly", PROTOCOL_BLUEFLY, [] {}, false, 12, 81, {0x32, 0xAA, 0x45, 0x45, 0x78}, 500 + 100 + 800 * 8,
         false,
         [](const std::vector<Sent>& p) {
             ASSERT_EQ(p.size(), 8u);
             // Each frame (640 us at 250 kbit/s) ends before the next starts.
             EXPECT_EQ(p[7].ms - p[6].ms, 800u);
             const Bytes& b = p[0].payload;
             // The bind packet announces the channel of the first data packet in byte 5, and the
             // five bind packets make that packet 5.
             EXPECT_EQ(b[5], p[5].channel);
             EXPECT_EQ(Bytes(b.begin() + 6, b.end()), Bytes(6, 0x55));
             EXPECT_EQ(p[6].channel, p[5].channel + 2);
         }},
        {"CX10", PROTOCOL_CX10, [] { Model.proto_opts[0] = 3; }, true, 21, 2, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
         500 + 100 + 1316 * 6, false,
         [](const std::vector<Sent>& p) {
             ASSERT_EQ(p.size(), 6u);
             EXPECT_EQ(p[4].channel, 70);
             EXPECT_EQ(p[5].channel, 72);
         }},
        {"HonTai", PROTOCOL_HONTAI, [] {}, true, 12, 0, {0xD2, 0xB5, 0x99, 0xB3, 0x4A}, 500 + 100 + 150 * 22,
         false, [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 22u); }},
        // "FY326" binds on the first three bytes of its address, "FY319" on
        // all five.
        {"FY326", PROTOCOL_FY326, [] {}, false, 15, 0x17, {0x15, 0x59, 0x23}, 500 + 100 + 1500 * 4, true,
         [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 5u); }},
        {"FY319", PROTOCOL_FY326, [] { Model.proto_opts[0] = 1; }, false, 15, 0x17, {0x15, 0x59, 0x23, 0xC6, 0x29},
         500 + 100 + 1500 * 4, true, [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 5u); }},
        {"MJXq", PROTOCOL_MJXQ, [] {}, true, 16, 0x12, {0x6D, 0x6A, 0x77, 0x77, 0x77}, 500 + 100 + 150 * 21,
         false,
         [](const std::vector<Sent>& p) {
             ASSERT_EQ(p.size(), 21u);
             const u8 pre_bind[] = {0x12, 0x22, 0x32, 0x42};
             for (int i = 0; i < 20; i++)
                 EXPECT_EQ(p[i].channel, pre_bind[i % 4]);
         }},
        {"MT99XX", PROTOCOL_MT99XX, [] { Model.proto_opts[0] = 3; }, true, 9, 45, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC},
         500 + 100 + 2000 * 21, false, [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 21u); }},
        {"ASSAN", PROTOCOL_ASSAN, [] {}, false, 20, 3, {0x80, 0x80, 0x80, 0xB8}, 500 + 100 + 1000 * 6, true,
         [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 7u); }},
        {"FQ777", PROTOCOL_FQ777, [] {}, false, 8, 0x4D, {0xE7, 0xE7, 0xE7, 0xE7, 0x67}, 500 + 100 + 2000 * 21,
         false, [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 21u); }},
        {"iNAV", PROTOCOL_INAV, [] {}, false, 16, 0x4C, {0x52, 0x4E, 0x61, 0x76, 0x00}, 500 + 100 + 4000 * 3,
         true,
         [](const std::vector<Sent>& p) {
             EXPECT_EQ(p.size(), 4u);
             // The ID went into the two address options, 7 bits a byte.
             EXPECT_NE(Model.proto_opts[1] | Model.proto_opts[2], 0);
             // With seven bits in a byte the top bit of both halves stays clear, which is what the
             // mask 0x8080 looks at.
             EXPECT_EQ(Model.proto_opts[1] & 0x8080, 0);
         }},
        {"Q303", PROTOCOL_Q303, [] {}, true, 10, 2, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, 500 + 100 + 1500 * 5, false,
         [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 5u); }},
        {"GW008", PROTOCOL_GW008, [] {}, false, 0, 0x13, {}, 500 + 100 + 2400 * 3, true,
         [](const std::vector<Sent>& p) { EXPECT_EQ(p.size(), 4u); }},
    };
    for (const auto& c : cases) {
        SetUp();
        c.setup();
        Model.protocol = (enum Protocols)c.protocol;
        SpiRecord rec;
        PROTOCOL_Init(0);
        // These two rows expect bind packets first and get them by an explicit request, made
        // before the clock moves.
        if (c.protocol == PROTOCOL_KN || c.protocol == PROTOCOL_ESKY150)
            PROTOCOL_Bind();
        SIM_RunMs(c.run_ms);
        auto w = rec.Stop();
        auto p = c.xn297 ? Xn297Payloads(w) : Payloads(w);
        // The checks below index p[0], so an empty list must stop the test here.
        ASSERT_FALSE(p.empty()) << c.name;
        if (c.payload_len) {
            EXPECT_EQ(p[0].payload.size(), c.payload_len) << c.name;
        }
        if (c.bind_channel >= 0) {
            EXPECT_EQ(p[0].channel, c.bind_channel) << c.name;
        }
        if (!c.bind_addr.empty()) {
            // An XN297 member carries its address inside the frame, so it is decoded from the
            // first payload. A plain member hands it to the chip, so it is taken from the last
            // register write before that payload.
            EXPECT_EQ(c.xn297 ? Xn297Address(w, 0) : TxAddressBefore(w, 0), c.bind_addr) << c.name;
        }
        EXPECT_EQ(PROTOCOL_Binding() != 0, c.still_binding) << c.name;
        // An ASSERT that fails inside `check` leaves just that function, so the loop goes on to
        // the remaining members.
        c.check(p);
        EXPECT_NE(PROTOCOL_NumChannels(), 0) << c.name;
        PROTOCOL_DeInit();
    }
}

// A CFlie receiver as the transmitter's chip sees it: a search packet is
// acknowledged (TX_DS) only on its channel and rate; once data flows each
// acknowledgement carries the payload in `ack`.
static struct {
    u8 channel, rf_setup;
    u8 want_channel, want_rf_setup;
    // Number of payload commands seen. An acknowledgement can carry a payload once this is at
    // least 1.
    int payloads;
    Bytes ack;
} crazy;

// Follows the channel and rate written to the chip and answers as if a receiver were listening on
// the wanted pair. Register values are taken at index 1, after the command byte, while a payload
// is counted at index 0, so once per packet whatever its length.
static u8 cflie_chip(int, int index, u8 first, u8 sent)
{
    if (index == 1 && first == (0x20 | NRF24L01_05_RF_CH))
        crazy.channel = sent;
    if (index == 1 && first == (0x20 | NRF24L01_06_RF_SETUP))
        crazy.rf_setup = sent;
    if (index == 0 && first == NRF24L01_A0_TX_PAYLOAD)
        crazy.payloads++;
    // The mask 0x28 keeps the two rate bits of RF_SETUP, so power settings do not matter;
    // want_rf_setup may therefore contain no other bits, or nothing would ever match.
    const bool heard = crazy.channel == crazy.want_channel && (crazy.rf_setup & 0x28) == crazy.want_rf_setup;
    // Heard gives 0x20, sent and acknowledged, plus 0x40 when an acknowledgement payload is
    // waiting. Otherwise 0x10 reports that the retries ran out.
    if (index == 1 && first == NRF24L01_07_STATUS)
        return heard ? (u8)(0x20 | (crazy.payloads >= 1 && !crazy.ack.empty() ? 0x40 : 0)) : 0x10;
    if (index == 1 && first == NRF24L01_60_R_RX_PL_WID)
        return (u8)crazy.ack.size();
    // Reads past the end of `ack` return zeros, so a short acknowledgement is told from a full one
    // by the width reported above.
    if (index >= 1 && first == NRF24L01_61_RX_PAYLOAD)
        return index - 1 < (int)crazy.ack.size() ? crazy.ack[index - 1] : 0;
    return sent;
}

static bool HasWrite(const std::vector<SpiWindow>& windows, u8 reg, u8 value)
{
    // Looks through the whole record, start-up included, so it tells that a value was written at
    // some point and not that it is still in force.
    for (auto& w : windows)
        if (w.bytes.size() == 2 && w.bytes[0] == (0x20 | reg) && w.bytes[1] == value)
            return true;
    return false;
}

static float float_at(const Bytes& b, size_t at)
{
    float f;
    // The floats start at offsets 1, 5 and 9, which are not aligned for a float, so the bytes are
    // copied instead of read through a pointer.
    memcpy(&f, b.data() + at, sizeof(f));
    return f;
}

// The search asks for acknowledgements, so it passes the channels and rates
// nobody answers and takes the ones the receiver answers on; data then stays
// there, acknowledged with dynamic payloads.
TEST_F(NrfFamily, CflieSearchTakesTheAnsweredChannelAndRate)
{
    const struct {
        u8 channel, rf_setup;   // rf_setup's rate bits: 0 1 Mbit/s, 0x08 2, 0x20 250 k
        u32 sweeps;             // sweeps before the answered one
    } cases[] = {{37, 0x00, 0}, {5, 0x08, 1}, {120, 0x20, 2}};
    for (auto& c : cases) {
        PROTOCOL_DeInit();
        crazy = {};
        crazy.want_channel = c.channel;
        crazy.want_rf_setup = c.rf_setup;
        EMU_SetSpiReply(cflie_chip);
        // Number of search packets up to and including the answered one. A sweep covers channels 0
        // to 125 at one rate, so the rows give 38, 126 + 5 + 1 = 132, and 2 * 126 + 120 + 1 = 373.
        const u32 found = c.sweeps * 126 + c.channel + 1;
        auto w = Run(PROTOCOL_CFlie, 500 + 100 + 10000 * (found + 3));
        auto p = Payloads(w);
        ASSERT_GE(p.size(), found + 2) << (int)c.channel;
        for (u32 i = 0; i < found; i++)
            ASSERT_EQ(p[i].payload, (Bytes{0xFF})) << i;
        // The answered search packet is at index found - 1; the packet after it already carries
        // data on the same channel.
        EXPECT_EQ(p[found - 1].channel, c.channel);
        EXPECT_EQ(p[found].payload.size(), 15u);
        EXPECT_EQ(p[found].channel, c.channel);
        EXPECT_EQ(crazy.rf_setup & 0x28, c.rf_setup);
        EXPECT_EQ(PROTOCOL_Binding(), 0);
        // Auto-acknowledge and dynamic payloads are on from the search on.
        EXPECT_TRUE(HasWrite(w, NRF24L01_01_EN_AA, 0x01));
        EXPECT_TRUE(HasWrite(w, NRF24L01_1C_DYNPD, 0x01));
        EXPECT_TRUE(HasWrite(w, NRF24L01_1D_FEATURE, 0x06));
    }
}

TEST_F(NrfFamily, CflieDataPacketsByCrtpMode)
{
    Model.fixed_id = 200 + 80;   // 2 Mbit/s, channel 80
    Channels[0] = 10000;         // roll full right
    Channels[1] = -5000;         // pitch half back
    Channels[2] = -10000;        // thrust off
    Channels[3] = 20000;         // yaw beyond full: held at full
    Channels[4] = 10000;
    Channels[5] = -10000;
    {
        auto p = Payloads(Run(PROTOCOL_CFlie, 500 + 100 + 10));
        ASSERT_EQ(p.size(), 1u);
        const Bytes& b = p[0].payload;
        ASSERT_EQ(b.size(), 15u);
        EXPECT_EQ(p[0].channel, 80);
        EXPECT_EQ(b[0], 0x30);
        // Full roll is 30, so pitch at half back is -15. The yaw stick at twice its range still
        // gives 200, the value for full deflection.
        EXPECT_FLOAT_EQ(float_at(b, 1), 30.0f);
        EXPECT_FLOAT_EQ(float_at(b, 5), -15.0f);
        EXPECT_FLOAT_EQ(float_at(b, 9), 200.0f);
        EXPECT_EQ(b[13] | b[14] << 8, 0);
        Channels[2] = 10000;
        p = Payloads(Run(PROTOCOL_CFlie, 500 + 100 + 10));
        ASSERT_EQ(p.size(), 1u);
        // Thrust is an unsigned 16-bit number, low byte first, which runs from 0 at -10000 to
        // 65535 at 10000.
        EXPECT_EQ(p[0].payload[13] | p[0].payload[14] << 8, 65535);
    }
    PROTOCOL_DeInit();
    Channels[2] = 0;
    Model.proto_opts[1] = 1;   // "CPPM"
    Model.num_channels = 6;
    auto p = Payloads(Run(PROTOCOL_CFlie, 500 + 100 + 10));
    ASSERT_EQ(p.size(), 1u);
    // Header, type, two aux channels; roll, pitch, yaw, thrust, aux 1, 2.
    EXPECT_EQ(p[0].payload, (Bytes{0x70, 3, 2, 0xD0, 0x07, 0xE2, 0x04, 0xD0, 0x07, 0xDC, 0x05, 0xD0, 0x07,
                                   0xE8, 0x03}));
}

TEST_F(NrfFamily, CflieTelemetryFromAcknowledgementsByMode)
{
    const struct {
        int mode;
        Bytes ack;
        s32 volts;   // 10 mV; -1: nothing stored
    } cases[] = {
        {1, {0xF3, 0x68, 0x10}, 420},                     // ACKPKT, 4200 mV
        {2, {0x52, 0, 1, 2, 3, 0x04, 0x0F}, 384},         // CRTPLOG, 3844 mV
        {1, {0x52, 0, 1, 2, 3, 0x04, 0x0F}, -1},          // a log packet while ACKPKT
        {2, {0x52, 1, 1, 2, 3, 0x04, 0x0F}, -1},          // another log block
        {1, {0xF3, 0x68}, -1},                            // short
        {0, {0xF3, 0x68, 0x10}, -1},                      // telemetry off
    };
    for (auto& c : cases) {
        PROTOCOL_DeInit();
        memset(&Telemetry, 0, sizeof(Telemetry));
        crazy = {};
        crazy.want_channel = 10;
        crazy.ack = c.ack;
        EMU_SetSpiReply(cflie_chip);
        // A fixed ID skips the search, so the first packet is data and its acknowledgement can
        // bring telemetry. Channel and rate must agree with what the fake receiver wants, here
        // channel 10 and zero rate bits, or it never answers.
        Model.fixed_id = 110;   // 1 Mbit/s, channel 10
        Model.proto_opts[0] = (u8)c.mode;
        Run(PROTOCOL_CFlie, 500 + 100 + 10000 * 3);
        // The store was cleared above, so a row that must leave it alone expects 0.
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], c.volts < 0 ? 0 : c.volts) << c.mode;
    }
}

TEST_F(NrfFamily, CflieSearchesWithoutAFixedIdAndCountsItsChannels)
{
    Model.proto_opts[1] = 1;   // "CRTP Mode" "CPPM"
    auto p = Payloads(Run(PROTOCOL_CFlie, 500 + 100 + 10000 * 3));
    ASSERT_GE(p.size(), 1u);
    // The ID is 0 after SetUp, so the member starts searching, and its first packet is the
    // one-byte search packet.
    EXPECT_EQ(p[0].payload, (Bytes{0xFF}));
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
}
