// The virtual radio's receivers against bad frames on the air: once bound,
// a VAVI, DSM or WK2x01 receiver ignores frames with a wrong length, CRC, ID
// or content (counting them), and keeps its frames and pulses as they were.
#include "radio_rx_fixture.h"

// Puts hand-built packets on the simulated air and checks what a receiver's state makes of them.
// For each protocol, one builder returns a sound bind packet and another a sound data packet
// carrying the same ID, so the two must change together. A test starts a protocol, sends the bind
// packet and then data, and reads the counters, ID and pulse widths through the pointer from
// RADIO_RxState. Bad cases edit or replace a fresh sound packet, so no damage carries over from
// one case to the next.
static void ignore_frame(const struct AirFrame*, int, u8) {}
static struct AirStation tester = {"tester", AIR_TRANSMITTER, {}, ignore_frame};

class RadioRxTest : public RadioRxFixture {
protected:
    RadioRxTest() : RadioRxFixture(tester, AIR_CyrfFreq) {}
};

static const u8 VAVI_MFG[4] = {0x4C, 0x7A, 0x19, 0xE3};
static const u32 VAVI_ID = 0x039EE3;

static Bytes vavi_bind()
{
    // The last three bytes carry the ID low byte first, each XORed with a byte of VAVI_MFG: 0xE3 ^
    // 0x4C gives 0xAF in byte 13. These are the same key bytes that the loop in vavi_data applies
    // to bytes 13 to 15.
    const u8* m = VAVI_MFG;
    return {0x8A, 2, 0, 4, 8, 12, m[0], m[1], m[2], m[3], 3, 8, 12,
            (u8)((VAVI_ID & 0xFF) ^ m[0]), (u8)(((VAVI_ID >> 8) & 0xFF) ^ m[1]), (u8)((VAVI_ID >> 16) ^ m[2])};
}

// Channels 1-4 at -100 %, 0, +50 %, 0, three packets left on the channel;
// scrambled as sent.
static Bytes vavi_data(const std::function<void(Bytes&)>& before_scramble = nullptr)
{
    // Channel values are low byte first with 1600 as full scale: 0x40, 0x06 is 1600 for channel 1
    // and 0x20, 0x03 is 800, half of that, for channel 3. The test expects them as 1000 and 1750
    // us.
    Bytes p = {0x8B, 0x40, 0x06, 0, 0, 0x20, 0x03, 0, 0, 0x0B | 0x80, 3, 8, 12,
               VAVI_ID & 0xFF, (VAVI_ID >> 8) & 0xFF, VAVI_ID >> 16};
    // The edit has to come before the XOR, so that a case can change one plain field, such as an
    // ID byte, and still send a packet that unscrambles properly.
    if (before_scramble)
        before_scramble(p);
    // Byte 0 stays in the clear; the four key bytes repeat from byte 1 on. The size check keeps
    // the loop inside a packet that the edit has shortened.
    for (size_t i = 1; i < p.size() && i < 16; i++)
        p[i] ^= VAVI_MFG[(i - 1) % 4];
    return p;
}

TEST_F(RadioRxTest, VaviIgnoresBadFrames)
{
    Start(PROTOCOL_VAVI);
    Send(vavi_bind(), 4);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, VAVI_ID);
    Send(vavi_data(), 4);
    // The bind packet counts as a frame here, so one data packet makes two.
    ASSERT_EQ(st->frames, 2u);
    ASSERT_EQ(st->pulse_us[0], 1000);
    ASSERT_EQ(st->pulse_us[2], 1750);

    // Edits of the content go through vavi_data again instead of touching the scrambled bytes. In
    // byte 0 the high nibble is the number of channels: 0x5B claims five, and 0x4C claims four
    // with a group that lies beyond them.
    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
        {"empty", [](Bytes& p) { p.clear(); }, nullptr},
        {"a full air frame", [](Bytes& p) { p.resize(AIR_MAX_PAYLOAD, 0x55); }, nullptr},
        {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 0x1234; }},
        {"no CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = AIR_NO_CRC; }},
        {"another ID", [](Bytes& p) { p = vavi_data([](Bytes& q) { q[14] ^= 1; }); }, nullptr},
        {"an unknown type", [](Bytes& p) { p = vavi_data([](Bytes& q) { q[0] = 0x8E; }); }, nullptr},
        {"five channels", [](Bytes& p) { p = vavi_data([](Bytes& q) { q[0] = 0x5B; }); }, nullptr},
        {"a group past the channels", [](Bytes& p) { p = vavi_data([](Bytes& q) { q[0] = 0x4C; }); }, nullptr},
        {"no data mark", [](Bytes& p) { p = vavi_data([](Bytes& q) { q[9] = 0x80; }); }, nullptr},
        {"another transmitter's bind",
         [](Bytes& p) {
             p = vavi_bind();
             // Changes the low ID byte only; the XOR carries the flipped bit straight through to
             // the unscrambled ID.
             p[13] ^= 0x10;
         },
         nullptr},
    };
    for (const BadFrame& b : bad) {
        SCOPED_TRACE(b.what);
        Bytes p = vavi_data();
        if (b.data)
            b.data(p);
        // The counters run on through the whole table, so each case compares with values taken
        // just before its own send.
        u32 frames = st->frames, ignored = st->ignored;
        u16 pulse = st->pulse_us[0];
        Send(p, 4, b.frame);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_EQ(st->frames, frames);
        EXPECT_EQ(st->pulse_us[0], pulse);
    }
    // Still bound to the same link: a good packet goes through.
    Send(vavi_data(), 4);
    EXPECT_EQ(st->bound_id, VAVI_ID);
    EXPECT_EQ(st->pulse_us[0], 1000);
}

// The DSMX bind packet of ID a7 88 f7 ff, seven channels.
static Bytes dsm_bind()
{
    // The ID goes out complemented and twice over: 0x58, 0x77, 0x08, 0x00 are the inverses of
    // 0xA7, 0x88, 0xF7, 0xFF.
    Bytes p = {0x58, 0x77, 0x08, 0x00, 0x58, 0x77, 0x08, 0x00};
    u16 sum = 0x170;
    for (u8 b : p)
        sum += b;
    // The first sum covers the eight ID bytes: 0x170 + 430 = 798, so bytes 8 and 9 are 0x03, 0x1E.
    // It must be stored before the bytes below are added to the running sum.
    Bytes rest = {(u8)(sum >> 8), (u8)sum, 0x01, 7, 0xA2, 0x00};
    for (size_t i = 2; i < rest.size(); i++)
        sum += rest[i];
    // The second sum takes in the bytes of the first one too: 798 + 170 for the four bytes after
    // it, + 33 for 0x03 and 0x1E, gives 1001, sent as 0x03, 0xE9.
    sum += rest[0] + rest[1];
    p.insert(p.end(), rest.begin(), rest.end());
    p.push_back((u8)(sum >> 8));
    p.push_back((u8)sum);
    return p;
}

// Channel 0 (throttle) at +100 % (1024 + 682), channel 1 at the centre, the
// other slots unused.
static Bytes dsm_data()
{
    // The packet opens with the two low ID bytes, uncomplemented. Each slot is high byte first
    // with the channel number above an 11-bit value: 0x06AA is channel 0 at 1706, and 0x0C00 is
    // channel 1 (0x0800) at 1024.
    Bytes p = {0xF7, 0xFF, 0x06, 0xAA, 0x0C, 0x00};
    while (p.size() < 16)
        p.push_back(0xFF);
    return p;
}

TEST_F(RadioRxTest, DsmIgnoresBadFrames)
{
    Start(PROTOCOL_DSMX);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    // These run before any good bind, so each case also shows that the receiver is still unbound.
    // The last one gives the frame a CRC with seed 0, which is not the same as AIR_NO_CRC.
    const BadFrame bad_binds[] = {
        {"a wrong first sum", [](Bytes& p) { p[9] ^= 1; }, nullptr},
        {"a wrong second sum", [](Bytes& p) { p[15] ^= 1; }, nullptr},
        {"halves that differ", [](Bytes& p) { p[4] ^= 1; }, nullptr},
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"a CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = 0; }},
    };
    for (const BadFrame& b : bad_binds) {
        SCOPED_TRACE(b.what);
        Bytes p = dsm_bind();
        if (b.data)
            b.data(p);
        u32 ignored = st->ignored;
        Send(p, 13, b.frame);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_FALSE(st->bound);
    }
    Send(dsm_bind(), 13);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, 0xA788F7FFu);
    Send(dsm_data(), 0);
    // Unlike the VAVI and WK2x01 receivers, this one does not count the bind packet as a frame.
    ASSERT_EQ(st->frames, 1u);
    ASSERT_EQ(st->pulse_us[0], 1900);
    ASSERT_EQ(st->pulse_us[1], 1500);

    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
        {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed = 0x1111; }},
        {"another ID", [](Bytes& p) { p[1] ^= 1; }, nullptr},
        {"the DSM2 form of the ID", [](Bytes& p) {
             // 0x08 and 0x00 are the complements of 0xF7 and 0xFF, the ID bytes that a DSMX data
             // packet starts with.
             p[0] = 0x08;
             p[1] = 0x00;
         }, nullptr},
    };
    Bytes low = dsm_data();
    low[3] = 0x00; // would move channel 0 to -100 %
    ExpectIgnored(bad, low, 0, 1900);
}

static const u32 WK_ID = 0x5A3C81;

// A WK2x01 bind packet of model type `code`: ID, hops 4, 8, 12, the type in
// byte 6 and (with the bind bit) in byte 12, the ID again in bytes 13-15.
static Bytes wk_bind(u8 code)
{
    // Byte 12 holds the bind bit 0x80 and the type in bits 4 to 6, so code 1 gives 0x90 and code 4
    // gives 0xC0. The receiver refuses a packet whose two types or two IDs disagree.
    return {0x81, 0x3C, 0x5A, 4, 8, 12, code, 0, 0, 0, 0, 0, (u8)(0x80 | code << 4), 0x81, 0x3C, 0x5A};
}

// Slots 1-8 of a data packet: low bytes, then the high nibbles two to a byte.
static Bytes wk_data(u8 code, const u16 (&slots)[8])
{
    Bytes p(16, 0);
    for (int i = 0; i < 8; i++) {
        p[i] = slots[i] & 0xFF;
        // An even slot takes the low nibble and an odd slot the high one: 0x400 and 0x800 in the
        // first two slots make byte 8 equal 0x84. The OR relies on p starting out as zeros.
        p[8 + i / 2] |= (u8)(((slots[i] >> 8) & 0x0F) << (i & 1 ? 4 : 0));
    }
    p[12] = (u8)(code << 4 | 1);
    p[13] = WK_ID & 0xFF;
    p[14] = (WK_ID >> 8) & 0xFF;
    p[15] = WK_ID >> 16;
    return p;
}

// Each of the three model types binds from its bind packet, drives its own
// number of outputs, and scales 0x400 / 0x800 / 0xC00 to 1000 / 1500 /
// 2000 us; the packet after comes on the next hop channel.
TEST_F(RadioRxTest, Wk2x01BindsAndDecodesEachModelType)
{
    const struct {
        int protocol;
        u8 code;
        u8 outputs;
    } types[] = {{PROTOCOL_WK2801, 0x01, 8}, {PROTOCOL_WK2601, 0x02, 7}, {PROTOCOL_WK2401, 0x04, 4}};
    const u16 slots[8] = {0x400, 0x800, 0xC00, 0xA00, 0x000, 0xFFF, 0x7FF, 0x801};
    // The pulse is 1500 + (value - 0x800) * 500 / 1024, truncated toward zero: 0x7FF and 0x801
    // both give 1500, and 0xFFF gives 1500 + 999 = 2499. The end values 500 and 2499 show that
    // nothing is clamped to 1000-2000 us.
    const u16 pulses[8] = {1000, 1500, 2000, 1750, 500, 2499, 1500, 1500};
    for (const auto& t : types) {
        SCOPED_TRACE(t.protocol);
        Start(t.protocol);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        Send(wk_bind(t.code), 8);
        ASSERT_TRUE(st->bound);
        EXPECT_EQ(st->bound_id, WK_ID);
        EXPECT_EQ(st->num_outputs, t.outputs);
        EXPECT_EQ(st->channel, 8);
        // The hop list is 4, 8, 12. Bound on 8, the receiver listens on 12 next, and after the
        // data packet it wraps round to 4.
        ASSERT_EQ(Receiver()->listen.freq_khz, AIR_CyrfFreq(12));
        Send(wk_data(t.code, slots), 0);
        EXPECT_EQ(st->frames, 2u);
        EXPECT_EQ(st->link, RX_LINKED);
        // The packet fills all eight slots whatever the type, so outputs beyond the model's own
        // number must still read 0.
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(st->pulse_us[i], i < t.outputs ? pulses[i] : 0) << "output " << i + 1;
        EXPECT_EQ(Receiver()->listen.freq_khz, AIR_CyrfFreq(4));
    }
}

TEST_F(RadioRxTest, Wk2x01IgnoresBadFrames)
{
    const u16 slots[8] = {0x400, 0x800, 0x800, 0x800, 0x800, 0x800, 0x800, 0x800};
    Start(PROTOCOL_WK2801);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    // Unbound, it binds from nothing but a sound bind packet.
    const BadFrame no_bind[] = {
        {"a data packet", [&](Bytes& p) { p = wk_data(0x01, slots); }, nullptr},
        {"a hop past the chip's channels", [](Bytes& p) { p[5] = 99; }, nullptr},
        {"an unknown model type", [](Bytes& p) { p[6] = 0x03, p[12] = 0xB0; }, nullptr},
        {"types that differ", [](Bytes& p) { p[6] = 0x02; }, nullptr},
        {"IDs that differ", [](Bytes& p) { p[15] ^= 1; }, nullptr},
    };
    for (const BadFrame& b : no_bind) {
        SCOPED_TRACE(b.what);
        Bytes p = wk_bind(0x01);
        // Each case in this table has a data edit and no frame edit, so there is no null check and
        // b.frame is not passed on. The unknown type 3 is set in both places (0x03 and 0xB0) so
        // that the two agree and only the type itself is wrong.
        b.data(p);
        Send(p, 8);
        EXPECT_FALSE(st->bound);
    }
    // One for each case in no_bind; a case added there changes this number.
    EXPECT_EQ(st->ignored, 5u);
    Send(wk_bind(0x01), 8);
    Send(wk_data(0x01, slots), 0);
    ASSERT_EQ(st->frames, 2u);
    ASSERT_EQ(st->pulse_us[0], 1000);

    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
        {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 0x1234; }},
        {"no CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = AIR_NO_CRC; }},
        {"another ID", [](Bytes& p) { p[13] ^= 1; }, nullptr},
        {"another model type", [](Bytes& p) { p[12] = 0x41; }, nullptr},
        {"another transmitter's bind",
         [](Bytes& p) {
             // Both copies of the ID get the same change, so the packet is a consistent bind
             // packet and only its ID differs from the bound one.
             p = wk_bind(0x01);
             p[0] ^= 1, p[13] ^= 1;
         },
         nullptr},
    };
    // The base packet asks for 0xC00, which is 2000 us, so a frame taken by mistake would move
    // output 1 away from 1000.
    ExpectIgnored(bad, wk_data(0x01, {0xC00, 0xC00, 0xC00, 0xC00, 0xC00, 0xC00, 0xC00, 0xC00}), 0, 1000);
    EXPECT_EQ(st->bound_id, WK_ID);
}
