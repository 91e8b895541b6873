// The virtual radio's one-way CC2500 receivers (S-FHSS, Corona, FrSky V8): how they bind,
// decode channel values into pulses and follow the hopping, and that once
// bound they ignore frames with a wrong length, CRC, ID or content, counting
// them and keeping their frames and pulses as they were.
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/cc2500_model.h"

static void ignore_frame(const struct AirFrame*, int, u8) {}
static struct AirStation tester = {"tester", AIR_TRANSMITTER, {}, ignore_frame};

class OneWayRxTest : public RadioRxFixture {
protected:
    OneWayRxTest() : RadioRxFixture(tester) {}

    static u32 Listening() { return Receiver() ? Receiver()->listen.freq_khz : 0; }
    // `data` sent on `freq` as the receiver listens for it; `edit` changes
    // the frame before it goes.
    void Send(const Bytes& data, u32 freq, const std::function<void(struct AirFrame&)>& edit = nullptr)
    {
        const struct AirStation* rx = Receiver();
        ASSERT_NE(rx, nullptr);
        struct AirFrame f = rx_frame_for(rx->listen, freq);
        f.family = AIR_CC2500;
        Transmit(f, data, edit, 20);
    }
    // Each bad frame after a good one leaves the frames and pulses as they
    // were and counts one more ignored.
    void ExpectIgnored(const Bytes& good, u32 freq, const std::vector<BadFrame>& bad)
    {
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        for (const BadFrame& b : bad) {
            SCOPED_TRACE(b.what);
            const u32 frames = st->frames, ignored = st->ignored;
            u16 pulses[RX_MAX_OUTPUTS];
            memcpy(pulses, st->pulse_us, sizeof(pulses));
            Bytes p = good;
            if (b.data)
                b.data(p);
            Send(p, freq, b.frame);
            EXPECT_EQ(st->frames, frames);
            EXPECT_EQ(st->ignored, ignored + 1);
            EXPECT_EQ(memcmp(pulses, st->pulse_us, sizeof(pulses)), 0);
        }
    }
};

// ---- S-FHSS ----------------------------------------------------------------------

static const u16 SFHSS_ID = 0x5A3C;

static u32 sfhss_freq(u8 ch) { return CC2500MODEL_Freq(0x5C4EC4, (u8)(16 + 6 * ch), 0x23, 0x3B); }

// The frame's first (channels 1-4) or second (5-8) packet on hop channel
// `ch` with hop code `code`.
static Bytes sfhss_packet(u8 ch, u8 code, int second, const u16 (&v)[4], u16 id = SFHSS_ID)
{
    Bytes p = {0x81, (u8)(id >> 8), (u8)id, ch, (u8)(code | (second ? 0x80 : 0))};
    for (u16 x : v) {
        p.push_back((u8)(x >> 8));
        p.push_back((u8)x);
    }
    return p;
}

TEST_F(OneWayRxTest, SfhssBindsFromTheFirstPacketAndDecodesBothHalves)
{
    Start(PROTOCOL_SFHSS);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->link, RX_UNBOUND);
    EXPECT_EQ(Listening(), AIR_ANY_FREQ);
    // The value is the pulse width: the ends, the centre, between.
    Send(sfhss_packet(5, 3, 0, {1000, 1500, 2000, 1234}), sfhss_freq(5));
    EXPECT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, SFHSS_ID);
    EXPECT_EQ(st->link, RX_LINKED);
    // The second packet comes on the same channel.
    EXPECT_EQ(Listening(), sfhss_freq(5));
    Send(sfhss_packet(5, 3, 1, {2000, 1000, 1500, 1777}), sfhss_freq(5));
    const u16 want[8] = {1000, 1500, 2000, 1234, 2000, 1000, 1500, 1777};
    ASSERT_EQ(st->num_outputs, 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(st->pulse_us[i], want[i]) << "channel " << i + 1;
    EXPECT_EQ(st->frames, 2u);
    EXPECT_EQ(st->channel, 5);
}

TEST_F(OneWayRxTest, SfhssHopsByTheCodeWrappingPastChannel30)
{
    // After the second packet of a frame on `ch`: channel + code + 2, less 31
    // past 30.
    const struct {
        u8 ch, code, next;
    } hops[] = {{0, 0, 2}, {10, 5, 17}, {28, 0, 30}, {29, 0, 0}, {30, 27, 28}, {15, 14, 0}};
    Start(PROTOCOL_SFHSS);
    const u16 v[4] = {1500, 1500, 1500, 1500};
    for (const auto& h : hops) {
        SCOPED_TRACE(h.ch);
        RADIO_RxUnbind();
        Send(sfhss_packet(h.ch, h.code, 0, v), sfhss_freq(h.ch));
        Send(sfhss_packet(h.ch, h.code, 1, v), sfhss_freq(h.ch));
        EXPECT_EQ(Listening(), sfhss_freq(h.next));
        // Its first packet is followed there.
        Send(sfhss_packet(h.next, h.code, 0, v), sfhss_freq(h.next));
        EXPECT_EQ(RADIO_RxState()->frames, 3u);
        EXPECT_EQ(RADIO_RxState()->lost_frames, 0u);
    }
}

TEST_F(OneWayRxTest, SfhssIgnoresBadFrames)
{
    Start(PROTOCOL_SFHSS);
    const u16 v[4] = {1100, 1200, 1300, 1400};
    Send(sfhss_packet(7, 4, 0, v), sfhss_freq(7));
    const Bytes good = sfhss_packet(7, 4, 1, {1900, 1800, 1700, 1600});
    ExpectIgnored(good, sfhss_freq(7),
                  {
                      {"a byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
                      {"a byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
                      {"another CRC set-up", nullptr, [](AirFrame& f) { f.crc_seed ^= 2; }},
                      {"another ID", [](Bytes& p) { p[2] ^= 1; }, nullptr},
                      {"not the packet mark", [](Bytes& p) { p[0] = 0x80; }, nullptr},
                      {"a channel past 30", [](Bytes& p) { p[3] = 31; }, nullptr},
                      {"another channel than it came on", [](Bytes& p) { p[3] = 8; }, nullptr},
                      {"a hop code past 27", [](Bytes& p) { p[4] = 0x80 | 28; }, nullptr},
                  });
    // A receiver bound to another ID ignores the packets of this one.
    RADIO_RxBindTo(0x1234);
    Send(sfhss_packet(7, 4, 0, v), sfhss_freq(7));
    EXPECT_EQ(RADIO_RxState()->frames, 0u);
    EXPECT_EQ(RADIO_RxState()->ignored, 1u);
    EXPECT_EQ(RADIO_RxState()->link, RX_SEARCHING);
}

// ---- Corona -----------------------------------------------------------------------

static const u32 CORONA_ID = 0x8C4B2A17;
static const u8 CORONA_HOPS[4] = {20, 70, 110, 160};

static u32 corona_freq(u8 ch) { return CC2500MODEL_Freq(0x5C589D, ch, 0x23, 0x7A); }

static Bytes corona_xor(Bytes p)
{
    u8 x = 0;
    for (u8 b : p)
        x ^= b;
    p.push_back(x);
    return p;
}

// A bind (0x98) or sync (0xF1) packet: the ID, the hops, the format.
static Bytes corona_id_packet(u8 kind, u8 format, u32 id = CORONA_ID)
{
    const u8* h = CORONA_HOPS;
    return corona_xor({kind, (u8)id, (u8)(id >> 8), (u8)(id >> 16), (u8)(id >> 24), h[0], h[1], h[2], h[3], format,
                       0, 0, 0});
}

// Eight 12-bit values, two in three bytes.
static Bytes corona_data(const u16 (&v)[8])
{
    Bytes p = {0x5A};
    for (int ch = 0; ch < 8; ch += 2) {
        p.push_back((u8)(v[ch] >> 4));
        p.push_back((u8)((v[ch] & 0x0F) << 4 | v[ch + 1] >> 8));
        p.push_back((u8)v[ch + 1]);
    }
    return corona_xor(p);
}

TEST_F(OneWayRxTest, CoronaBindsAndDecodesTwelveBitValues)
{
    Start(PROTOCOL_CORONA);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(Listening(), corona_freq(0xD1));
    Send(corona_id_packet(0x98, 0), corona_freq(0xD1));
    EXPECT_EQ(st->link, RX_SEARCHING);
    EXPECT_EQ(st->bound_id, CORONA_ID);
    // The ends and the middle of +-100 %, the ends of 12 bits, between.
    const u16 v[8] = {0x400, 0x800, 0xC00, 0x000, 0xFFF, 0x5A5, 0x801, 0x7FF};
    const u16 want[8] = {1000, 1500, 2000, 500, 2499, 1206, 1500, 1500};
    Send(corona_data(v), corona_freq(CORONA_HOPS[2]));
    EXPECT_EQ(st->link, RX_LINKED);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(st->pulse_us[i], want[i]) << "channel " << i + 1;
    EXPECT_EQ(st->channel, CORONA_HOPS[2]);
    // V1 moves on a hop every packet.
    EXPECT_EQ(Listening(), corona_freq(CORONA_HOPS[3]));
}

TEST_F(OneWayRxTest, CoronaFollowsEachFormatsFrames)
{
    // V1: a data packet a hop. V2 and FDV3: a sync packet with the ID links
    // (a data packet alone does not), the data packet follows on its hop,
    // then the next hop.
    const u16 v[8] = {0x400, 0x400, 0x400, 0x400, 0xC00, 0xC00, 0xC00, 0xC00};
    Start(PROTOCOL_CORONA);
    const struct RxState* st = RADIO_RxState();
    for (u8 format = 0; format < 3; format++) {
        SCOPED_TRACE(format);
        RADIO_RxUnbind();
        Send(corona_id_packet(0x98, format), corona_freq(0xD1));
        Send(corona_data(v), corona_freq(CORONA_HOPS[1]));
        if (format == 0) {
            EXPECT_EQ(st->link, RX_LINKED);
            EXPECT_EQ(Listening(), corona_freq(CORONA_HOPS[2]));
            continue;
        }
        EXPECT_EQ(st->link, RX_SEARCHING);
        EXPECT_EQ(st->ignored, 1u);
        Send(corona_id_packet(0xF1, format), corona_freq(CORONA_HOPS[1]));
        EXPECT_EQ(st->link, RX_LINKED);
        EXPECT_EQ(Listening(), corona_freq(CORONA_HOPS[1]));
        Send(corona_data(v), corona_freq(CORONA_HOPS[1]));
        EXPECT_EQ(st->pulse_us[0], 1000);
        EXPECT_EQ(st->pulse_us[7], 2000);
        EXPECT_EQ(Listening(), corona_freq(CORONA_HOPS[2]));
        EXPECT_EQ(st->frames, 2u);
        EXPECT_EQ(st->lost_frames, 0u);
    }
}

TEST_F(OneWayRxTest, CoronaIgnoresBadFrames)
{
    Start(PROTOCOL_CORONA);
    Send(corona_id_packet(0x98, 1), corona_freq(0xD1));
    Send(corona_id_packet(0xF1, 1), corona_freq(CORONA_HOPS[0]));
    const u16 v[8] = {0x500, 0x600, 0x700, 0x800, 0x900, 0xA00, 0xB00, 0xC00};
    Send(corona_data(v), corona_freq(CORONA_HOPS[0]));
    // The next frame's sync packet on the next hop.
    ExpectIgnored(corona_id_packet(0xF1, 1), corona_freq(CORONA_HOPS[1]),
                  {
                      {"a byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
                      {"a byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
                      {"another CRC set-up", nullptr, [](AirFrame& f) { f.crc_seed ^= 2; }},
                      {"a wrong check byte", [](Bytes& p) { p[13] ^= 0x40; }, nullptr},
                      {"another ID", [](Bytes& p) { p = corona_id_packet(0xF1, 1, CORONA_ID ^ 0x100); }, nullptr},
                      {"another kind", [](Bytes& p) { p[0] = 0x5B, p[13] ^= 0xF1 ^ 0x5B; }, nullptr},
                      {"another transmitter's bind packet", [](Bytes& p) { p = corona_id_packet(0x98, 1, CORONA_ID + 1); }, nullptr},
                  });
}

// ---- FrSky V8 ----------------------------------------------------------------------

static const u16 V8_ID = 0x1A2B;

static u32 v8_freq(u8 ch) { return CC2500MODEL_Freq(0x5C589D, ch, 0x23, 0x7A); }
static u8 v8_channel(u32 seed) { return (u8)((seed & 0xFF) % 50 * 5 + 6); }

static u8 crc8(u8 r, const Bytes& p)
{
    for (u8 x : p) {
        r ^= x;
        for (int b = 0; b < 8; b++)
            r = (r & 0x80) ? (u8)((r << 1) ^ 0x07) : (u8)(r << 1);
    }
    return r;
}

// The data packets' CRC seed of `id`: reflected, 0x83, from 0xD6 (0x6B
// mirrored), over the high and low bytes.
static u8 v8_crc_seed(u16 id)
{
    u8 r = 0xD6;
    for (u8 x : {(u8)(id >> 8), (u8)id}) {
        r ^= x;
        for (int b = 0; b < 8; b++)
            r = (r & 1) ? (u8)((r >> 1) ^ 0x83) : (u8)(r >> 1);
    }
    return r;
}

static Bytes v8_bind(u16 id = V8_ID)
{
    Bytes p = {0x0E, 0x03, 0x01, (u8)id, (u8)(id >> 8), 0, 6, 11, 16, 21, 26, 0, 0, 0};
    p.push_back(crc8(0x93, p));
    return p;
}

static Bytes v8_data(u32 seed, u8 flag, const u16 (&v)[4], u16 id = V8_ID)
{
    Bytes p = {0x0E, (u8)id, (u8)(id >> 8), (u8)seed, (u8)(seed >> 8), flag};
    for (u16 x : v) {
        p.push_back((u8)x);
        p.push_back((u8)(x >> 8));
    }
    p.push_back(crc8(v8_crc_seed(id), p));
    return p;
}

TEST_F(OneWayRxTest, FrskyV8BindsAndDecodesValuesIntoTwoThirds)
{
    Start(PROTOCOL_FRSKY1WAY);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(Listening(), v8_freq(0));
    Send(v8_bind(), v8_freq(0));
    EXPECT_EQ(st->link, RX_SEARCHING);
    EXPECT_EQ(st->bound_id, V8_ID);
    // The first hop from seed 1: 170, channel 106; then 28900, channel 146.
    const struct {
        u32 seed;
        u8 flag;
        u16 v[4];
        int first;
        u16 want[4];
    } packets[] = {
        {170, 0x0F, {1650, 2250, 2850, 2000}, 0, {1100, 1500, 1900, 1333}},
        {28900, 0xF0, {1500, 3000, 1000, 4000}, 4, {1000, 2000, 1000, 2000}},
        {170 * 28900 % 0x7673, 0x00, {2850, 1650, 2251, 2249}, 0, {1900, 1100, 1501, 1499}},
    };
    for (const auto& k : packets) {
        SCOPED_TRACE(k.seed);
        Send(v8_data(k.seed, k.flag, k.v), v8_freq(v8_channel(k.seed)));
        EXPECT_EQ(st->link, RX_LINKED);
        EXPECT_EQ(st->channel, v8_channel(k.seed));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(st->pulse_us[k.first + i], k.want[i]) << "channel " << k.first + i + 1;
        EXPECT_EQ(Listening(), v8_freq(v8_channel(k.seed * 0xAA % 0x7673)));
    }
    EXPECT_EQ(st->channel, v8_channel(170 * 28900 % 0x7673));
    EXPECT_EQ(st->frames, 3u);
    EXPECT_EQ(st->lost_frames, 0u);
}

TEST_F(OneWayRxTest, FrskyV8IgnoresBadFrames)
{
    Start(PROTOCOL_FRSKY1WAY);
    const u16 v[4] = {1800, 1900, 2000, 2100};
    Send(v8_bind(), v8_freq(0));
    Send(v8_data(170, 0x0F, v), v8_freq(v8_channel(170)));
    const Bytes good = v8_data(28900, 0xF0, {2600, 2500, 2400, 2300});
    ExpectIgnored(good, v8_freq(v8_channel(28900)),
                  {
                      {"a byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
                      {"a byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
                      {"a wrong length byte", [](Bytes& p) { p[0] = 0x0D; }, nullptr},
                      {"another CRC set-up", nullptr, [](AirFrame& f) { f.crc_seed ^= 2; }},
                      {"a wrong CRC-8", [](Bytes& p) { p[14] ^= 1; }, nullptr},
                      {"another ID", [](Bytes& p) { p = v8_data(28900, 0xF0, {2600, 2500, 2400, 2300}, V8_ID ^ 4); },
                       nullptr},
                      {"a generator state past its range, on the same channel",
                       [](Bytes& p) { p = v8_data(0x7700 | (28900 & 0xFF), 0xF0, {2600, 2500, 2400, 2300}); }, nullptr},
                      {"another hop than it came on", [](Bytes& p) { p = v8_data(170, 0xF0, {2600, 2500, 2400, 2300}); },
                       nullptr},
                      {"another transmitter's bind packet", [](Bytes& p) { p = v8_bind(V8_ID + 1); }, nullptr},
                  });
}
