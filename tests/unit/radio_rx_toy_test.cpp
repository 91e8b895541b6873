// The virtual receivers of the XN297 toy protocols (Bayang, CG023, H8-3D,
// DM002): the decoding of the packet fields into pulses at the ends and the
// middle, the hop channels worked out from the ID or address, the telemetry
// frame sent back, and bad frames (length, CRC, address, type, checksum, ID)
// ignored and counted with the pulses kept.
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "target/common/emu/radio/xn297_air.h"

static const struct Xn297Mode MODE = {5, 1, 1, 0};
static std::vector<struct AirFrame> replies;
static void keep_frame(const struct AirFrame* f, int, u8) { replies.push_back(*f); }
static struct AirStation tester = {"toy tester", AIR_TRANSMITTER, {}, keep_frame};

// The XN297 frame to `addr` with `payload`, as the receiver hears it from
// the transmitter: the XN297 address, the payload and the CRC behind the
// preamble the nRF24L01 sends as its own address.
static Bytes xn297(const u8* addr, const Bytes& payload)
{
    struct Xn297Packet x;
    memset(&x, 0, sizeof(x));
    memcpy(x.addr, addr, 5);
    x.len = (u8)payload.size();
    memcpy(x.payload, payload.data(), payload.size());
    struct AirFrame f;
    XN297AIR_Encode(&x, &MODE, 0, 1000000, &f);
    Bytes d;
    for (int i = 4; i >= 0; i--)
        d.push_back(f.addr[i]);
    d.insert(d.end(), f.data, f.data + f.len);
    return d;
}

static u8 sum(const Bytes& p, int from, int to)
{
    u8 s = 0;
    for (int i = from; i <= to; i++)
        s = (u8)(s + p[i]);
    return s;
}

class RadioRxToyTest : public RadioRxFixture {
protected:
    RadioRxToyTest() : RadioRxFixture(tester, NRFMODEL_Freq) {}

    void Start(int protocol)
    {
        RadioRxFixture::Start(protocol);
        replies.clear();
    }

    struct BadFrame {
        const char* what;
        Bytes frame;
        std::function<void(struct AirFrame&)> edit;
    };
    // Each frame of `bad` is ignored and counted; the one good frame so far
    // and its pulse on channel 1 (2000 us) stay.
    void ExpectIgnored(const std::vector<BadFrame>& bad, u8 ch)
    {
        const struct RxState* st = RADIO_RxState();
        u32 ignored = st->ignored;
        for (const auto& b : bad) {
            Send(b.frame, ch, b.edit);
            EXPECT_EQ(st->ignored, ++ignored) << b.what;
            EXPECT_EQ(st->frames, 1u) << b.what;
            EXPECT_EQ(st->pulse_us[0], 2000) << b.what;
        }
    }
};

// Bayang: the data address, four hops, the format's bytes 10-13.
static const u8 BAY_ADDR[5] = {0x3B, 0x91, 0x07, 0xC4, 0x5E};
static const u8 BAY_ZERO[5] = {0, 0, 0, 0, 0};

static Bytes bayang_bind(int telemetry)
{
    Bytes p = {(u8)(telemetry ? 0xA3 : 0xA4), 0x3B, 0x91, 0x07, 0xC4, 0x5E, 0, 0x1A, 0x3A, 0x5A, 0x12, 0x34, 0x56, 0x0A, 0};
    p[14] = sum(p, 0, 13);
    return p;
}

static void put10(Bytes& p, int at, u16 v)
{
    p[at] = (u8)(((v >> 2) & 0xFC) + (v >> 8));
    p[at + 1] = (u8)v;
}

// A data packet with the four 10-bit fields as the transmitter packs them
// (aileron and rudder inverted) and the two flag bytes.
static Bytes bayang_data(u16 ail, u16 ele, u16 thr, u16 rud, u8 flags2 = 0, u8 flags3 = 0)
{
    Bytes p(15, 0);
    p[0] = 0xA5;
    p[1] = 0xFA;
    p[2] = flags2;
    p[3] = flags3;
    put10(p, 4, (u16)(1023 - ail));
    put10(p, 6, ele);
    p[8] = (u8)((thr >> 8) + 0x7C);
    p[9] = (u8)thr;
    put10(p, 10, (u16)(1023 - rud));
    p[12] = 0x56;
    p[13] = 0x0A;
    p[14] = sum(p, 0, 13);
    return p;
}

TEST_F(RadioRxToyTest, BayangBindsAndDecodesFieldsAndFlags)
{
    Start(PROTOCOL_BAYANG);
    Send(xn297(BAY_ZERO, bayang_bind(0)), 0);
    const struct RxState* st = RADIO_RxState();
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, 0x3B9107C4u);
    EXPECT_EQ(st->num_outputs, 12);
    // The 10-bit field values at the ends and the middle.
    const struct {
        u16 value, pulse;
    } fields[] = {{0, 1000}, {1, 1001}, {511, 1500}, {512, 1500}, {1022, 1999}, {1023, 2000}};
    for (const auto& c : fields) {
        Send(xn297(BAY_ADDR, bayang_data(c.value, c.value, c.value, c.value)), 0x1A);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(st->pulse_us[ch], c.pulse) << "value " << c.value << " channel " << ch + 1;
    }
    // Each flag bit turns its own channel on and no other.
    const struct {
        u8 flags2, flags3;
        int out;
    } flags[] = {{0, 0x80, 4}, {0x08, 0, 5}, {0x20, 0, 6}, {0x10, 0, 7},
                 {0x02, 0, 8}, {0x01, 0, 9}, {0, 0x20, 10}, {0, 0x04, 11}};
    for (const auto& c : flags) {
        Send(xn297(BAY_ADDR, bayang_data(0, 0, 0, 0, c.flags2, c.flags3)), 0x1A);
        for (int out = 4; out < 12; out++)
            EXPECT_EQ(st->pulse_us[out], out == c.out ? 2000 : 1000) << "flag of channel " << c.out + 1;
    }
    EXPECT_EQ(st->ignored, 0u);
    EXPECT_EQ(st->telemetry_sent, 0u);
}

TEST_F(RadioRxToyTest, BayangAnswersWithTelemetryOnThePacketsChannel)
{
    Start(PROTOCOL_BAYANG);
    RADIO_SetSensor(RADIO_SENSOR_RXBATT, 4870);
    RADIO_SetSensor(RADIO_SENSOR_BATT, 11340);
    Send(xn297(BAY_ZERO, bayang_bind(1)), 0);
    // The transmitter listens on the data address with its chip's CRC off.
    struct Xn297Packet x;
    memset(&x, 0, sizeof(x));
    memcpy(x.addr, BAY_ADDR, 5);
    x.len = 15;
    x.payload[0] = 0x85;
    x.payload[3] = 487 >> 8;
    x.payload[4] = 487 & 0xFF;
    x.payload[5] = 1134 >> 8;
    x.payload[6] = 1134 & 0xFF;
    for (int i = 0; i < 14; i++)
        x.payload[14] = (u8)(x.payload[14] + x.payload[i]);
    struct AirFrame want;
    XN297AIR_Encode(&x, &MODE, 0x3A, 1000000, &want);
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_NRF24L01;
    l.freq_khz = NRFMODEL_Freq(0x3A);
    memcpy(l.addr, want.addr, 5);
    l.addr_len = 5;
    l.crc_seed = NRFMODEL_CrcSeed(0, 0, 1000000);
    AIR_Listen(me, &l);
    Send(xn297(BAY_ADDR, bayang_data(0, 0, 0, 0)), 0x3A);
    Run(500);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].len, want.len);
    EXPECT_EQ(Bytes(replies[0].data, replies[0].data + replies[0].len), Bytes(want.data, want.data + want.len));
    EXPECT_EQ(RADIO_RxState()->telemetry_sent, 1u);
    RADIO_SetSensor(RADIO_SENSOR_RXBATT, 5000);
    RADIO_SetSensor(RADIO_SENSOR_BATT, 11100);
}

TEST_F(RadioRxToyTest, BayangIgnoresBadFrames)
{
    Start(PROTOCOL_BAYANG);
    // Unbound: a data packet, or a bind packet with a bad checksum, binds nothing.
    Send(xn297(BAY_ZERO, bayang_data(0, 0, 0, 0)), 0);
    Bytes bad_bind = bayang_bind(0);
    bad_bind[14]++;
    Send(xn297(BAY_ZERO, bad_bind), 0);
    const struct RxState* st = RADIO_RxState();
    EXPECT_FALSE(st->bound);
    EXPECT_EQ(st->ignored, 2u);
    Send(xn297(BAY_ZERO, bayang_bind(0)), 0);
    Send(xn297(BAY_ADDR, bayang_data(1023, 1023, 1023, 1023)), 0x1A);
    ASSERT_EQ(st->frames, 1u);
    const u8 other[5] = {0x3B, 0x91, 0x07, 0xC4, 0x5F};
    auto edited = [](const std::function<void(Bytes&)>& edit) {
        Bytes p = bayang_data(0, 0, 0, 0);
        edit(p);
        return xn297(BAY_ADDR, p);
    };
    ExpectIgnored({{"a short frame", edited([](Bytes& p) { p.pop_back(); }), nullptr},
                   {"a wrong XN297 CRC", xn297(BAY_ADDR, bayang_data(0, 0, 0, 0)),
                    [](struct AirFrame& f) { f.data[f.len - 1] ^= 1; }},
                   {"the enhanced framing", xn297(BAY_ADDR, bayang_data(0, 0, 0, 0)),
                    [](struct AirFrame& f) { f.crc_seed ^= 0x10; }},
                   {"another address", xn297(other, bayang_data(0, 0, 0, 0)), nullptr},
                   {"a wrong type", edited([](Bytes& p) {
                        p[0] = 0xA7;
                        p[14] = sum(p, 0, 13);
                    }),
                    nullptr},
                   {"a wrong checksum", edited([](Bytes& p) { p[14]++; }), nullptr},
                   {"another format's tail", edited([](Bytes& p) {
                        p[12] = p[13] = 0;
                        p[14] = sum(p, 0, 13);
                    }),
                    nullptr}},
                  0x1A);
    const u32 ignored = st->ignored;
    // Its own transmitter's bind packet again is no fault.
    Send(xn297(BAY_ZERO, bayang_bind(0)), 0);
    EXPECT_EQ(st->ignored, ignored);
}

// CG023: bind and data packets to one address, the ID in bytes 1-2.
static const u8 CG_ADDR[5] = {0x26, 0xA8, 0x67, 0x35, 0xCC};

static Bytes cg023_packet(u8 mark, u8 thr, u8 rud, u8 ele, u8 ail, u8 flags)
{
    return {mark, 0x85, 0xFC, 0, 0, thr, rud, ele, ail, 0x20, 0x20, 0x40, 0x40, flags, 0};
}

TEST_F(RadioRxToyTest, Cg023DecodesEachFormat)
{
    struct Case {
        u8 thr, rud, ele, ail;
        u16 pulse[4]; // aileron, elevator, throttle, rudder
    };
    // The ends and the middle; the rudder by its side bit: full left 60,
    // centre 0 (or 0x80 just right of it), full right 0x80 + 60.
    const Case cases[] = {
        {0, 60, 187, 67, {1000, 1000, 1000, 1000}},
        {127, 0, 127, 127, {1500, 1500, 1498, 1500}},
        {128, 0x80, 127, 127, {1500, 1500, 1502, 1500}},
        {255, 188, 67, 187, {2000, 2000, 2000, 2000}},
        {0, 30, 157, 97, {1250, 1250, 1000, 1250}},
        {0, 0x80 + 30, 97, 157, {1750, 1750, 1000, 1750}},
    };
    const struct {
        u8 format;
        u8 base;
        struct {
            u8 bit;
            int out;
        } flags[5];
    } formats[] = {
        {0, 0x40, {{0x10, 4}, {0x01, 5}, {0x08, 6}, {0x04, 7}, {0x02, 8}}},
        {1, 0x08, {{0x01, 5}, {0x80, 6}, {0x40, 7}, {0x20, 8}, {0, 4}}},
    };
    for (const auto& fmt : formats) {
        Model.proto_opts[0] = fmt.format;
        Start(PROTOCOL_CG023);
        Send(xn297(CG_ADDR, cg023_packet(0xAA, 0, 0, 0, 0, 0)), 45);
        const struct RxState* st = RADIO_RxState();
        ASSERT_TRUE(st->bound);
        EXPECT_EQ(st->bound_id, 0x85FCu);
        EXPECT_EQ(st->num_outputs, 9);
        for (const auto& c : cases) {
            // The YD-829 sends the aileron as -value - 2.
            const u8 ail = fmt.format ? (u8)(-c.ail - 2) : c.ail;
            // The one channel: the first ID byte - 125.
            Send(xn297(CG_ADDR, cg023_packet(0x55, c.thr, c.rud, c.ele, ail, fmt.base)), 0x85 - 125);
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(st->pulse_us[ch], c.pulse[ch]) << "format " << (int)fmt.format << " channel " << ch + 1;
        }
        EXPECT_EQ(st->channel, 0x85 - 125);
        for (const auto& f : fmt.flags) {
            if (!f.bit)
                continue;
            Send(xn297(CG_ADDR, cg023_packet(0x55, 0, 0, 127, 127, (u8)(fmt.base | f.bit))), 0);
            for (int out = 4; out < 9; out++)
                EXPECT_EQ(st->pulse_us[out], out == f.out ? 2000 : 1000)
                    << "format " << (int)fmt.format << " flag of channel " << f.out + 1;
        }
        EXPECT_EQ(st->ignored, 0u);
        RADIO_SetOn(0);
    }
    Model.proto_opts[0] = 0;
}

TEST_F(RadioRxToyTest, Cg023IgnoresBadFrames)
{
    Model.proto_opts[0] = 0;
    Start(PROTOCOL_CG023);
    Send(xn297(CG_ADDR, cg023_packet(0xAA, 0, 0, 0, 0, 0)), 45);
    Send(xn297(CG_ADDR, cg023_packet(0x55, 255, 188, 67, 187, 0x40)), 0);
    const struct RxState* st = RADIO_RxState();
    ASSERT_EQ(st->frames, 1u);
    auto edited = [](int at, u8 value) {
        Bytes p = cg023_packet(0x55, 0, 60, 187, 67, 0x40);
        p[at] = value;
        return xn297(CG_ADDR, p);
    };
    ExpectIgnored({{"a wrong type", edited(0, 0x56), nullptr},
                   {"another ID", edited(2, 0xFD), nullptr},
                   {"a filler byte", edited(9, 0x21), nullptr},
                   {"a last byte", edited(14, 1), nullptr},
                   {"a long frame", xn297(CG_ADDR, Bytes(16, 0x55)), nullptr},
                   {"a wrong XN297 CRC", edited(5, 0), [](struct AirFrame& f) { f.data[f.len - 2] ^= 0x80; }}},
                  0);
    const u32 ignored = st->ignored;
    // Its own transmitter's bind packet, on the same address, is no fault.
    Send(xn297(CG_ADDR, cg023_packet(0xAA, 0, 0, 0, 0, 0)), 45);
    EXPECT_EQ(st->ignored, ignored);
}

// H8-3D: the address by format, the ID in bytes 1-4 and its sum in byte 8,
// the sum of bytes 9-18 in byte 19.
static Bytes h8_packet(u8 mark, const u8* id, u8 kind, u8 hop, const Bytes& controls = Bytes(10, 0))
{
    Bytes p(20, 0);
    p[0] = mark;
    for (int i = 0; i < 4; i++)
        p[1 + i] = id[i];
    p[5] = hop;
    p[7] = kind;
    p[8] = sum(p, 1, 4);
    for (int i = 0; i < 10; i++)
        p[9 + i] = controls[i];
    p[19] = sum(p, 9, 18);
    return p;
}

// Throttle, rudder, elevator, aileron and the two flag bytes as bytes 9-18.
static Bytes h8_controls(u8 thr, u8 rud, u8 ele, u8 ail, u8 flags17 = 0x04, u8 flags18 = 0)
{
    return {thr, rud, ele, ail, 0x20, 0x20, 0x20, 0x20, flags17, flags18};
}

TEST_F(RadioRxToyTest, H8_3dWorksOutItsHopsAndDecodesEachFormat)
{
    struct Case {
        u8 thr, rud, ele, ail;
        u16 pulse[4]; // aileron, elevator, throttle, rudder
    };
    const struct {
        u8 format;
        u8 mark;
        u8 id[4];
        int num_hops, per_hop;
        u8 hops[4];
        Case cases[3];
    } formats[] = {
        // H8 3D: hop k = 15k + ((b / 16 + (b & 0x0F)) mod 15) + 6 of ID byte b.
        {0, 0x13, {0xAD, 0x92, 0x44, 0xD5}, 4, 1, {14, 32, 44, 54},
         {{0, 60, 67, 67, {1000, 1000, 1000, 1000}},
          {127, 0, 127, 127, {1500, 1500, 1498, 1500}},
          {255, 0x80 + 60, 187, 187, {2000, 2000, 2000, 2000}}}},
        // H20H: every control 67 .. 187; eight packets on each of two hops.
        {1, 0x14, {0x5C, 0x2B, 0x60, 0x00}, 2, 8, {0x4A, 0x3C},
         {{67, 67, 67, 67, {1000, 1000, 1000, 1000}},
          {127, 127, 127, 127, {1500, 1500, 1500, 1500}},
          {187, 187, 187, 187, {2000, 2000, 2000, 2000}}}},
        {2, 0x13, {0xD1, 0xD0, 0x00, 0x00}, 4, 1, {0x3F, 0x42, 0x46, 0x4A},
         {{0, 60, 67, 67, {1000, 1000, 1000, 1000}},
          {127, 0x80, 127, 127, {1500, 1500, 1498, 1500}},
          {255, 0x80 + 60, 187, 187, {2000, 2000, 2000, 2000}}}},
        // H30 Mini: elevator and aileron reversed.
        {3, 0x13, {0xCB, 0xCD, 0x04, 0x00}, 4, 1, {0x41, 0x43, 0x46, 0x4A},
         {{0, 60, 187, 187, {1000, 1000, 1000, 1000}},
          {127, 0, 127, 127, {1500, 1500, 1498, 1500}},
          {255, 0x80 + 60, 67, 67, {2000, 2000, 2000, 2000}}}},
    };
    const u8 addr[5] = {0xC4, 0x57, 0x09, 0x65, 0x21};
    const u8 addr_h20h[5] = {0xEE, 0xDD, 0xCC, 0xBB, 0x11};
    for (const auto& fmt : formats) {
        SCOPED_TRACE(testing::Message() << "format " << (int)fmt.format);
        Model.proto_opts[0] = fmt.format;
        Start(PROTOCOL_H8_3D);
        const u8* a = fmt.format == 1 ? addr_h20h : addr;
        Send(xn297(a, h8_packet(fmt.mark, fmt.id, 1, 0)), fmt.hops[0]);
        const struct RxState* st = RADIO_RxState();
        ASSERT_TRUE(st->bound);
        EXPECT_EQ(st->num_outputs, 11);
        // Linked by a packet on the first hop, it then listens on each hop
        // in turn, per_hop packets each, and takes what comes there.
        Send(xn297(a, h8_packet(fmt.mark, fmt.id, 3, 0, h8_controls(0, 0, 0, 0))), fmt.hops[0]);
        for (int slot = 1; slot <= 2 * fmt.num_hops * fmt.per_hop; slot++) {
            const int hop = slot / fmt.per_hop % fmt.num_hops;
            ASSERT_EQ(Receiver()->listen.freq_khz, NRFMODEL_Freq(fmt.hops[hop])) << "slot " << slot;
            const Case& c = fmt.cases[slot % 3];
            Send(xn297(a, h8_packet(fmt.mark, fmt.id, 3, (u8)hop, h8_controls(c.thr, c.rud, c.ele, c.ail))), 0);
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(st->pulse_us[ch], c.pulse[ch]) << "slot " << slot << " channel " << ch + 1;
        }
        EXPECT_EQ(st->lost_frames, 0u);
        EXPECT_EQ(st->ignored, 0u);
        RADIO_SetOn(0);
    }
    Model.proto_opts[0] = 0;
}

TEST_F(RadioRxToyTest, H8_3dFlagsAndBadFrames)
{
    Model.proto_opts[0] = 0;
    Start(PROTOCOL_H8_3D);
    const u8 addr[5] = {0xC4, 0x57, 0x09, 0x65, 0x21};
    const u8 id[4] = {0xAD, 0x92, 0x44, 0xD5};
    Send(xn297(addr, h8_packet(0x13, id, 1, 0)), 14);
    const struct RxState* st = RADIO_RxState();
    // Each flag turns its own channel on; channel 11 has three positions.
    const struct {
        u8 flags17, flags18;
        int out;
        u16 ch11;
    } flags[] = {
        {0x0C, 0, 4, 1500}, {0x05, 0, 5, 1500}, {0x04, 0x40, 6, 1500}, {0x04, 0x80, 7, 1500},
        {0x14, 0, 8, 1500}, {0x24, 0, 9, 1500}, {0x04, 0x08, -1, 1000}, {0x04, 0x04, -1, 2000},
        // The stick commands (0x10, 0x20 in byte 18) are no channel.
        {0x04, 0x30, -1, 1500},
    };
    for (const auto& c : flags) {
        Send(xn297(addr, h8_packet(0x13, id, 3, 0, h8_controls(255, 0x80 + 60, 187, 187, c.flags17, c.flags18))), 0);
        for (int out = 4; out < 10; out++)
            EXPECT_EQ(st->pulse_us[out], out == c.out ? 2000 : 1000) << "flag of channel " << c.out + 1;
        EXPECT_EQ(st->pulse_us[10], c.ch11) << "channel 11 of " << (int)c.flags18;
    }
    RADIO_SetOn(0);
    Start(PROTOCOL_H8_3D);
    Send(xn297(addr, h8_packet(0x13, id, 1, 0)), 14);
    Send(xn297(addr, h8_packet(0x13, id, 3, 0, h8_controls(255, 0x80 + 60, 187, 187))), 14);
    ASSERT_EQ(st->frames, 1u);
    auto edited = [&](int at, u8 value) {
        Bytes p = h8_packet(0x13, id, 3, 1, h8_controls(0, 60, 67, 67));
        p[at] = value;
        return xn297(addr, p);
    };
    const u8 other[4] = {0xAD, 0x92, 0x44, 0xD6};
    ExpectIgnored({{"a wrong mark", edited(0, 0x14), nullptr},
                   {"another ID", xn297(addr, h8_packet(0x13, other, 3, 1, h8_controls(0, 60, 67, 67))), nullptr},
                   {"a wrong kind", edited(7, 2), nullptr},
                   {"a wrong ID sum", edited(8, 0), nullptr},
                   {"a wrong checksum", edited(19, 0), nullptr},
                   {"a short frame", xn297(addr, Bytes(19, 0x13)), nullptr},
                   {"a wrong XN297 CRC", edited(9, 1), [](struct AirFrame& f) { f.data[f.len - 1] ^= 4; }}},
                  0);
}

// DM002: bind packets to a fixed address carry the first four bytes of the
// data address; the sum of bytes 0-10 ends each packet.
static const u8 DM_BIND_ADDR[5] = {0x26, 0xA8, 0x67, 0x35, 0xCC};

static Bytes dm002_packet(u8 mark, u8 b1, u8 b2, u8 b3, u8 b4, u8 flags, u8 counter = 0)
{
    Bytes p = {mark, b1, b2, b3, b4, 0, 0x7F, 0x7F, 0x7F, flags, counter, 0};
    p[11] = sum(p, 0, 10);
    return p;
}

TEST_F(RadioRxToyTest, Dm002TakesItsSetsChannelAndDecodes)
{
    const struct {
        u8 addr[5];
        u8 channel; // the first of the set's four
    } sets[] = {
        {{0x47, 0x93, 0x00, 0x00, 0xD5}, 0x34},
        {{0xAC, 0xA1, 0x00, 0x00, 0xD5}, 0x35},
        {{0x92, 0x45, 0x01, 0x00, 0xD5}, 0x32},
    };
    const struct {
        u8 thr, rud, ail, ele;
        u16 pulse;
    } cases[] = {{0, 167, 167, 167, 1000}, {100, 127, 127, 127, 1500}, {200, 87, 87, 87, 2000}, {50, 147, 147, 147, 1250}};
    for (const auto& set : sets) {
        Start(PROTOCOL_DM002);
        const u8* a = set.addr;
        Send(xn297(DM_BIND_ADDR, dm002_packet(0xAA, a[0], a[1], a[2], a[3], 0)), 39);
        const struct RxState* st = RADIO_RxState();
        ASSERT_TRUE(st->bound);
        EXPECT_EQ(st->num_outputs, 10);
        Send(xn297(a, dm002_packet(0x55, 0, 167, 167, 167, 0x0A)), set.channel);
        EXPECT_EQ(Receiver()->listen.freq_khz, NRFMODEL_Freq(set.channel));
        for (const auto& c : cases) {
            Send(xn297(a, dm002_packet(0x55, c.thr, c.rud, c.ail, c.ele, 0x0A)), 0);
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(st->pulse_us[ch], c.pulse) << "throttle byte " << (int)c.thr << " channel " << ch + 1;
        }
        EXPECT_EQ(st->channel, set.channel);
        RADIO_SetOn(0);
    }
    // The flags; channel 5's bit is set when it is off.
    Start(PROTOCOL_DM002);
    const u8* a = sets[0].addr;
    Send(xn297(DM_BIND_ADDR, dm002_packet(0xAA, a[0], a[1], a[2], a[3], 0)), 39);
    const struct {
        u8 flags;
        int out;
    } flags[] = {{0x08, 4}, {0x0B, 5}, {0x4A, 6}, {0x8A, 7}, {0x2A, 8}, {0x1A, 9}, {0x0A, -1}};
    const struct RxState* st = RADIO_RxState();
    for (const auto& f : flags) {
        Send(xn297(a, dm002_packet(0x55, 200, 87, 87, 87, f.flags)), 0x34);
        for (int out = 4; out < 10; out++)
            EXPECT_EQ(st->pulse_us[out], out == f.out ? 2000 : 1000) << "flags " << (int)f.flags;
    }
    EXPECT_EQ(st->ignored, 0u);
}

TEST_F(RadioRxToyTest, Dm002IgnoresBadFrames)
{
    Start(PROTOCOL_DM002);
    const u8 a[5] = {0x47, 0x93, 0x00, 0x00, 0xD5};
    Send(xn297(DM_BIND_ADDR, dm002_packet(0xAA, a[0], a[1], a[2], a[3], 0)), 39);
    Send(xn297(a, dm002_packet(0x55, 200, 87, 87, 87, 0x0A)), 0x34);
    const struct RxState* st = RADIO_RxState();
    ASSERT_EQ(st->frames, 1u);
    auto edited = [&](int at, u8 value) {
        Bytes p = dm002_packet(0x55, 0, 167, 167, 167, 0x0A, 2);
        p[at] = value;
        if (at != 11)
            p[11] = sum(p, 0, 10);
        return xn297(a, p);
    };
    const u8 other[5] = {0xAC, 0xA1, 0x00, 0x00, 0xD5};
    ExpectIgnored({{"a wrong mark", edited(0, 0xAA), nullptr},
                   {"a centre byte", edited(7, 0x80), nullptr},
                   {"no data flag", edited(9, 0x02), nullptr},
                   {"a wrong checksum", edited(11, 0), nullptr},
                   {"another address", xn297(other, dm002_packet(0x55, 0, 167, 167, 167, 0x0A)), nullptr},
                   {"a long frame", xn297(a, Bytes(13, 0x55)), nullptr},
                   {"a wrong XN297 CRC", edited(1, 1), [](struct AirFrame& f) { f.data[f.len - 1] ^= 0x10; }}},
                  0);
    // Its own transmitter's bind packet again is no fault.
    const u32 ignored = st->ignored;
    Send(xn297(DM_BIND_ADDR, dm002_packet(0xAA, a[0], a[1], a[2], a[3], 0)), 39);
    EXPECT_EQ(st->ignored, ignored);
}
