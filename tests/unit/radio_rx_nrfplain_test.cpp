// The virtual receivers of the plain nRF24L01 toy protocols (SymaX, V202,
// YD717) against frames put on the air by hand: binding, the hop lists they
// work out, the decoding of the slots into pulses at the ends and the middle,
// and bad frames (wrong length, CRC, check byte, form or ID) ignored and
// counted while the pulses stay as they were.
#include "config/tx.h"
#include "hal.h"
#include "protocol/spi/nrf24l01.h"
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/nrf24l01_model.h"

static void ignore_frame(const struct AirFrame*, int, u8) {}
static struct AirStation tester = {"plain tester", AIR_TRANSMITTER, {}, ignore_frame};

class PlainRxTest : public RadioRxFixture {
protected:
    PlainRxTest() : RadioRxFixture(tester, NRFMODEL_Freq) {}

    u32 period = 4000;

    struct BadFrame {
        const char* what;
        std::function<void(Bytes&)> data;
        std::function<void(struct AirFrame&)> frame;
        int heard; // 0: the air does not even deliver it (another address)
    };

    void Start(int protocol, int option0 = 0)
    {
        memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
        Model.proto_opts[0] = (s16)option0;
        RadioRxFixture::Start(protocol);
    }
    void TearDown() override
    {
        RadioRxFixture::TearDown();
        memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
    }

    static const struct AirListen& Listening()
    {
        const struct AirStation* rx = Receiver();
        static struct AirListen none;
        return rx ? rx->listen : none;
    }
    // `data` on RF channel `ch` to the address and with the CRC set-up the
    // receiver listens for (`edit` changes the frame), then a packet period.
    void Send(const Bytes& data, u8 ch, const std::function<void(struct AirFrame&)>& edit = nullptr)
    {
        struct AirFrame f = rx_frame_for(Listening(), NRFMODEL_Freq(ch));
        f.family = AIR_NRF24L01;
        Transmit(f, data, edit, period);
    }
    // `data` on the channel the receiver listens on, or on `any_ch` when it
    // hears every channel.
    void Next(const Bytes& data, u8 any_ch, const std::function<void(struct AirFrame&)>& edit = nullptr)
    {
        const u32 freq = Listening().freq_khz;
        Send(data, freq == AIR_ANY_FREQ ? any_ch : (u8)((freq - NRFMODEL_Freq(0)) / 1000), edit);
    }
    // Each bad frame, made from `good`, changes neither the frames nor the
    // pulses, and is counted as ignored when the air delivers it.
    void ExpectIgnored(const std::function<Bytes()>& good, const BadFrame* bad, size_t n, u8 ch)
    {
        const struct RxState* st = RADIO_RxState();
        for (size_t i = 0; i < n; i++) {
            SCOPED_TRACE(bad[i].what);
            Bytes p = good();
            if (bad[i].data)
                bad[i].data(p);
            u32 frames = st->frames, ignored = st->ignored;
            u16 pulses[RX_MAX_OUTPUTS];
            memcpy(pulses, st->pulse_us, sizeof(pulses));
            Next(p, ch, bad[i].frame);
            EXPECT_EQ(st->ignored, ignored + (bad[i].heard ? 1 : 0));
            EXPECT_EQ(st->frames, frames);
            EXPECT_EQ(memcmp(pulses, st->pulse_us, sizeof(pulses)), 0);
        }
    }
};

// ---- SymaX -----------------------------------------------------------------

static const u8 SYMAX_ADDR[5] = {0xD5, 0x46, 0xD1, 0x9C, 0xA2};

static u8 symax_check(const Bytes& p)
{
    u8 x = 0;
    for (int i = 0; i < 9; i++)
        x ^= p[i];
    return (u8)(x + 0x55);
}

static Bytes symax_bind(const u8* addr)
{
    Bytes p = {addr[4], addr[3], addr[2], addr[1], addr[0], 0xAA, 0xAA, 0xAA, 0, 0};
    p[9] = symax_check(p);
    return p;
}

// Sticks in sign and magnitude, the throttle 0 .. 255; flag bits 0x01 flip,
// 0x04 picture, 0x02 video, 0x08 headless.
static Bytes symax_data(u8 thr, u8 ele, u8 rud, u8 ail, u8 flags = 0)
{
    Bytes p = {thr,
               ele,
               rud,
               ail,
               (u8)((flags & 0x02 ? 0x80 : 0) | (flags & 0x04 ? 0x40 : 0)),
               (u8)((ele >> 2) | 0xC0),
               (u8)((rud >> 2) | (flags & 0x01 ? 0x40 : 0)),
               (u8)((ail >> 2) | (flags & 0x08 ? 0x80 : 0)),
               0,
               0};
    p[9] = symax_check(p);
    return p;
}

TEST_F(PlainRxTest, SymaxBindsAndDecodes)
{
    Start(PROTOCOL_SymaX);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    Send(symax_bind(SYMAX_ADDR), 0x4B);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, 0xD546D19Cu);
    EXPECT_EQ(memcmp(Listening().addr, SYMAX_ADDR, 5), 0);

    // Channels 47, 15, 71, 39 (from 0xD5); the throttle as 0 .. 255.
    const struct {
        u8 stick, thr;
        u16 pulse;
    } rows[] = {
        {0xFF, 0, 1000}, {0xBF, 64, 1252}, {0x00, 128, 1500}, {0x3F, 191, 1748}, {0x7F, 255, 2000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pulse);
        Next(symax_data(r.thr, r.stick, r.stick, r.stick), 47);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(st->pulse_us[ch], r.pulse) << "channel " << ch + 1;
        EXPECT_EQ(st->pulse_us[4], 0) << "channel 5 is not sent";
    }
    const struct {
        u8 flags;
        u16 ch6, ch7, ch8, ch9;
    } switches[] = {
        {0x00, 1000, 1000, 1000, 1000}, {0x01, 2000, 1000, 1000, 1000}, {0x04, 1000, 2000, 1000, 1000},
        {0x02, 1000, 1000, 2000, 1000}, {0x08, 1000, 1000, 1000, 2000}, {0x0F, 2000, 2000, 2000, 2000},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.flags);
        Next(symax_data(128, 0x7F, 0xFF, 0x00, s.flags), 47);
        EXPECT_EQ(st->pulse_us[5], s.ch6);
        EXPECT_EQ(st->pulse_us[6], s.ch7);
        EXPECT_EQ(st->pulse_us[7], s.ch8);
        EXPECT_EQ(st->pulse_us[8], s.ch9);
        EXPECT_EQ(st->pulse_us[0], 1500);
        EXPECT_EQ(st->pulse_us[1], 2000);
        EXPECT_EQ(st->pulse_us[3], 1000);
    }
}

// The four hop channels each rule of the first address byte gives; the
// receiver, bound to an ID with that byte first, takes packets two a
// channel in that order, then listens only on the channel due next.
TEST_F(PlainRxTest, SymaxFollowsTheHopsOfItsAddress)
{
    const struct {
        u8 a;
        u8 hops[4];
    } rows[] = {
        {0x05, {15, 31, 47, 63}},       {0x06, {17, 33, 49, 65}},       {0xE5, {15, 31, 47, 63}},
        {0x13, {45, 13, 69, 37}},       {0x16, {49, 17, 72, 40}},       {0x1A, {28, 60, 20, 52}},
        {0x1E, {0x21, 0x41, 0x18, 0x38}}, {0x1F, {0x21, 0x41, 0x18, 0x39}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.a);
        Start(PROTOCOL_SymaX);
        RADIO_RxBindTo((u32)r.a << 24 | 0x123456);
        const struct RxState* st = RADIO_RxState();
        ASSERT_EQ(st->link, RX_SEARCHING);
        // A channel that is not on the list is no packet of this link.
        Send(symax_data(0, 0, 0, 0), 2);
        EXPECT_EQ(st->frames, 0u);
        EXPECT_EQ(st->ignored, 1u);
        for (int round = 0; round < 2; round++)
            for (int i = 0; i < 8; i++)
                Send(symax_data(0, 0, 0, 0), r.hops[i / 2]);
        EXPECT_EQ(st->frames, 16u);
        EXPECT_EQ(st->lost_frames, 0u);
        EXPECT_EQ(Listening().freq_khz, NRFMODEL_Freq(r.hops[0]));
        // Sent elsewhere, the slot's packet is missed and counted lost; the
        // receiver moves on to the second packet of the channel.
        Send(symax_data(0, 0, 0, 0), r.hops[1]);
        EXPECT_EQ(st->frames, 16u);
        EXPECT_EQ(st->lost_frames, 1u);
        Send(symax_data(0, 0, 0, 0), r.hops[0]);
        EXPECT_EQ(st->frames, 17u);
        EXPECT_EQ(Listening().freq_khz, NRFMODEL_Freq(r.hops[1]));
        RADIO_SetOn(0);
    }
}

TEST_F(PlainRxTest, SymaxIgnoresBadFrames)
{
    Start(PROTOCOL_SymaX);
    const struct RxState* st = RADIO_RxState();
    const BadFrame bad_binds[] = {
        {"a wrong check byte", [](Bytes& p) { p[9] ^= 1; }, nullptr, 1},
        {"no bind mark", [](Bytes& p) { p[6] = 0xAB; p[9] = symax_check(p); }, nullptr, 1},
        {"the first constant payload", [](Bytes& p) { p.resize(15, 0xFF); }, nullptr, 1},
        {"another CRC set-up", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 3; }, 1},
    };
    ExpectIgnored([] { return symax_bind(SYMAX_ADDR); }, bad_binds, NUM_ELEMS(bad_binds), 0x4B);
    EXPECT_FALSE(st->bound);
    Send(symax_bind(SYMAX_ADDR), 0x4B);
    Send(symax_data(255, 0x7F, 0x7F, 0x7F), 47);
    ASSERT_EQ(st->frames, 1u);
    ASSERT_EQ(st->pulse_us[0], 2000);

    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr, 1},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr, 1},
        {"a full air frame", [](Bytes& p) { p.resize(AIR_MAX_PAYLOAD, 0x55); }, nullptr, 1},
        {"a wrong check byte", [](Bytes& p) { p[9] ^= 0x80; }, nullptr, 1},
        {"another CRC set-up", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 3; }, 1},
        {"a bind packet", [](Bytes& p) { p = symax_bind(SYMAX_ADDR); }, nullptr, 1},
        {"byte 8 set", [](Bytes& p) { p[8] = 1; p[9] = symax_check(p); }, nullptr, 1},
        {"another transmitter's address", nullptr, [](struct AirFrame& f) { f.addr[0] ^= 1; }, 0},
    };
    ExpectIgnored([] { return symax_data(0, 0xFF, 0xFF, 0xFF); }, bad, NUM_ELEMS(bad), 47);
    EXPECT_EQ(st->pulse_us[0], 2000);
}

// X5C: the fixed bind packet on the fixed address, the elevator sent with
// its sign bit flipped, the flags in byte 14, an 8-bit sum.
static Bytes x5c_data(u8 thr, u8 rud, u8 ele, u8 ail, u8 flag_byte = 0x04)
{
    Bytes p(16, 0);
    p[0] = thr;
    p[1] = rud;
    p[2] = ele ^ 0x80;
    p[3] = ail;
    p[7] = 0xAE;
    p[8] = 0xA9;
    p[14] = flag_byte;
    for (int i = 0; i < 15; i++)
        p[15] = (u8)(p[15] + p[i]);
    return p;
}

TEST_F(PlainRxTest, SymaxX5cBindsAndDecodes)
{
    Start(PROTOCOL_SymaX, 1);
    const struct RxState* st = RADIO_RxState();
    const Bytes bind = {0, 0, 0, 0, 0, 0, 0, 0xAE, 0xA9, 0, 0, 0, 0, 0, 0xC0, 0x17};
    Send(x5c_data(0, 0, 0, 0), 0x27);
    EXPECT_FALSE(st->bound);
    Send(bind, 0x27);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, 0u);
    // The rest of the bind packets are neither frames nor faults.
    Send(bind, 0x27);
    EXPECT_EQ(st->frames, 0u);
    EXPECT_EQ(st->ignored, 1u);

    Send(x5c_data(255, 0xFF, 0x7F, 0x00, 0x04 | 0x01 | 0x10), 0x1D);
    ASSERT_EQ(st->frames, 1u);
    const u16 want[9] = {1500, 2000, 2000, 1000, 0, 2000, 1000, 2000, 0};
    for (int ch = 0; ch < 9; ch++)
        EXPECT_EQ(st->pulse_us[ch], want[ch]) << "channel " << ch + 1;

    const BadFrame bad[] = {
        {"a wrong sum", [](Bytes& p) { p[15] ^= 1; }, nullptr, 1},
        {"the standard length", [](Bytes& p) { p.resize(10); }, nullptr, 1},
        {"no fixed bytes", [](Bytes& p) { p = x5c_data(0, 0, 0, 0); p[7] = 0; p[15] -= 0xAE; }, nullptr, 1},
    };
    ExpectIgnored([] { return x5c_data(0, 0, 0, 0); }, bad, NUM_ELEMS(bad), 0x2F);
}

// ---- V202 -------------------------------------------------------------------

static const u32 V202_ID = 0x00001F;
// The hops of V202_ID: row 3 raised by 7, 0x40 lowered to 0x3D.
static const u8 V202_HOPS[16] = {0x29, 0x2E, 0x1E, 0x3D, 0x3B, 0x2F, 0x32, 0x24,
                                 0x1F, 0x31, 0x28, 0x3F, 0x17, 0x2D, 0x27, 0x26};

static Bytes v202_packet(const Bytes& head, u8 flags_hi, u8 b11, u8 flags_lo, u32 id = V202_ID)
{
    Bytes p = head;
    p.resize(7, 0x40);
    p.push_back((u8)(id >> 16));
    p.push_back((u8)(id >> 8));
    p.push_back((u8)id);
    p.push_back(flags_hi);
    p.push_back(b11);
    p.push_back(b11 ? 0x40 : 0);
    p.push_back(b11 ? 0x40 : 0);
    p.push_back(flags_lo);
    u8 s = 0;
    for (u8 b : p)
        s = (u8)(s + b);
    p.push_back(s);
    return p;
}

static Bytes v202_bind(u32 id = V202_ID) { return v202_packet({0, 0, 0, 0, 0, 0, 0}, 0, 0, 0xC0, id); }

// Throttle, rudder, elevator, aileron as sent (the last three folded).
static Bytes v202_data(u8 thr, u8 rud, u8 ele, u8 ail, u8 flags_hi = 0, u8 b11 = 0, u8 flags_lo = 0)
{
    return v202_packet({thr, rud, ele, ail}, flags_hi, b11, flags_lo);
}

TEST_F(PlainRxTest, V202BindsAndDecodes)
{
    Start(PROTOCOL_V202);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    Send(v202_data(0, 0, 0, 0), V202_HOPS[0]);
    EXPECT_FALSE(st->bound);
    EXPECT_EQ(st->ignored, 1u);
    Send(v202_bind(), V202_HOPS[0]);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, V202_ID);
    // The bind packet is a frame of the link, with no sticks in it.
    EXPECT_EQ(st->frames, 1u);
    EXPECT_EQ(st->pulse_us[0], 0);
    Next(v202_bind(), V202_HOPS[0]);
    EXPECT_EQ(st->frames, 2u);

    // The byte of 0 .. 255, and the folded form of the other sticks.
    const struct {
        u8 byte, folded;
        u16 pulse;
    } rows[] = {
        {0, 127, 1000}, {64, 63, 1250}, {128, 128, 1500}, {191, 191, 1748}, {255, 255, 2000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pulse);
        Next(v202_data(r.byte, r.folded, r.folded, r.folded), 0);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(st->pulse_us[ch], r.pulse) << "channel " << ch + 1;
    }
    EXPECT_EQ(st->lost_frames, 0u);

    // Outputs 5-12 from the flag bytes: LED, flip, camera, video, headless,
    // the two V202 calibration bits; output 12 is the JXD-506's only.
    const struct {
        u8 hi, lo;
        u16 want[8];
    } flags[] = {
        {0x00, 0x00, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 0}},
        {0x00, 0x10, {2000, 1000, 1000, 1000, 1000, 1000, 1000, 0}},
        {0x00, 0x04, {1000, 2000, 1000, 1000, 1000, 1000, 1000, 0}},
        {0x00, 0x01, {1000, 1000, 2000, 1000, 1000, 1000, 1000, 0}},
        {0x00, 0x02, {1000, 1000, 1000, 2000, 1000, 1000, 1000, 0}},
        {0x02, 0x00, {1000, 1000, 1000, 1000, 2000, 1000, 1000, 0}},
        {0x08, 0x00, {1000, 1000, 1000, 1000, 1000, 2000, 1000, 0}},
        {0x20, 0x00, {1000, 1000, 1000, 1000, 1000, 1000, 2000, 0}},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.hi * 256 + f.lo);
        Next(v202_data(128, 128, 128, 128, f.hi, 0, f.lo), 0);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(st->pulse_us[4 + i], f.want[i]) << "output " << i + 5;
    }
}

TEST_F(PlainRxTest, Jxd506DecodesItsOwnBits)
{
    Start(PROTOCOL_V202, 1);
    const struct RxState* st = RADIO_RxState();
    Send(v202_bind(), V202_HOPS[0]);
    Next(v202_bind(), V202_HOPS[0]);
    ASSERT_TRUE(st->bound);
    // Output 10 from byte 11's 0x40, 11 from the 0x8000 flag, 12 from the
    // three-position bits.
    const struct {
        u8 hi, b11;
        u16 out10, out11, out12;
    } rows[] = {
        {0x00, 0x00, 1000, 1000, 1500}, {0x00, 0x40, 2000, 1000, 1500}, {0x80, 0x00, 1000, 2000, 1500},
        {0x00, 0x02, 1000, 1000, 1000}, {0x00, 0x01, 1000, 1000, 2000}, {0x80, 0x41, 2000, 2000, 2000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hi * 256 + r.b11);
        Next(v202_data(255, 255, 255, 255, r.hi, r.b11), 0);
        EXPECT_EQ(st->pulse_us[0], 2000);
        EXPECT_EQ(st->pulse_us[9], r.out10);
        EXPECT_EQ(st->pulse_us[10], r.out11);
        EXPECT_EQ(st->pulse_us[11], r.out12);
    }
}

// Bound to an ID, the receiver works out its sixteen hops and takes the
// packets two a channel over the whole list without a loss.
TEST_F(PlainRxTest, V202FollowsTheHopsOfItsId)
{
    Start(PROTOCOL_V202);
    RADIO_RxBindTo(V202_ID);
    const struct RxState* st = RADIO_RxState();
    for (int slot = 0; slot < 64; slot++)
        Send(v202_data(128, 128, 128, 128), V202_HOPS[slot / 2 % 16]);
    EXPECT_EQ(st->frames, 64u);
    EXPECT_EQ(st->lost_frames, 0u);
    EXPECT_EQ(st->ignored, 0u);
    EXPECT_EQ(Listening().freq_khz, NRFMODEL_Freq(V202_HOPS[0]));
}

TEST_F(PlainRxTest, V202IgnoresBadFrames)
{
    Start(PROTOCOL_V202);
    const struct RxState* st = RADIO_RxState();
    Send(v202_bind(), V202_HOPS[0]);
    Next(v202_bind(), V202_HOPS[0]);
    Next(v202_data(255, 255, 255, 255), 0);
    ASSERT_EQ(st->pulse_us[0], 2000);
    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr, 1},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr, 1},
        {"a wrong sum", [](Bytes& p) { p[15] ^= 1; }, nullptr, 1},
        {"another CRC set-up", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 3; }, 1},
        {"another transmitter's ID", [](Bytes& p) { p = v202_packet({0, 0, 0, 0}, 0, 0, 0, V202_ID + 1); }, nullptr,
         1},
        {"another transmitter's bind", [](Bytes& p) { p = v202_bind(0x123456); }, nullptr, 1},
    };
    ExpectIgnored([] { return v202_data(0, 127, 127, 127); }, bad, NUM_ELEMS(bad), 0);
    EXPECT_EQ(st->bound_id, V202_ID);
}

// ---- YD717 ------------------------------------------------------------------

static const u8 YD_ADDR[4] = {0x12, 0x34, 0x56, 0x78};
enum { YD717 = 0, SKYWLKR, XINXUN, NIHUI, SYMAX4 };

static Bytes yd_finish(int format, Bytes p)
{
    if (format != YD717) {
        u8 s = 0;
        for (u8 b : p)
            s = (u8)(s + b);
        p.push_back((u8)~s);
    }
    return p;
}

static Bytes yd_bind(int format)
{
    return yd_finish(format, {YD_ADDR[0], YD_ADDR[1], YD_ADDR[2], YD_ADDR[3], 0x56, 0xAA,
                              (u8)(format == NIHUI ? 0 : 0x32), 0});
}

// The stick bytes c(n) of 0 .. 255 as each format sends them.
static Bytes yd_data(int format, u8 ail, u8 ele, u8 thr, u8 rud, u8 flags = 0)
{
    const u8 r = format == XINXUN ? rud : (u8)(255 - rud);
    const u8 a = (u8)(255 - ail);
    const u8 rt = (u8)((255 - rud) >> 1), et = (u8)(ele >> 1), at = (u8)(a >> 1);
    if (format == YD717)
        return {thr, r, et, ele, a, at, rt, flags};
    return yd_finish(format, {thr, r, rt, ele, a, et, at, flags});
}

static std::vector<struct AirFrame> acks;
static void ack_heard(const struct AirFrame* f, int crc_ok, u8)
{
    if (crc_ok && f->len == 0)
        acks.push_back(*f);
}
static struct AirStation ack_listener = {"plain ack listener", AIR_TRANSMITTER, {}, ack_heard};

class Yd717RxTest : public PlainRxTest {
protected:
    // Bound through the format's bind packets, then on the data address.
    void Bind(int format)
    {
        period = 1000;
        Start(PROTOCOL_YD717, format);
        Send(yd_bind(format), 60);
        Send(yd_bind(format), 60);
        Run(1000);
        ASSERT_TRUE(RADIO_RxState()->bound);
        ASSERT_EQ(RADIO_RxState()->bound_id, 0x12345678u);
        const u8 data_addr[5] = {YD_ADDR[0], YD_ADDR[1], YD_ADDR[2], YD_ADDR[3], 0xC1};
        ASSERT_EQ(memcmp(Listening().addr, data_addr, 5), 0);
    }
};

TEST_F(Yd717RxTest, DecodesEachFormat)
{
    const int formats[] = {YD717, SKYWLKR, XINXUN, NIHUI, SYMAX4};
    const struct {
        u8 byte;
        u16 pulse;
    } rows[] = {{0, 1000}, {64, 1250}, {128, 1500}, {191, 1748}, {255, 2000}};
    for (int format : formats) {
        SCOPED_TRACE(format);
        Bind(format);
        const struct RxState* st = RADIO_RxState();
        for (const auto& r : rows) {
            SCOPED_TRACE(r.pulse);
            Send(yd_data(format, r.byte, r.byte, r.byte, r.byte), 60);
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(st->pulse_us[ch], r.pulse) << "channel " << ch + 1;
        }
        // Channel 5 sets the four low bits, 6-9 one high bit each.
        const struct {
            u8 flags;
            u16 want[5];
        } switches[] = {
            {0x00, {1000, 1000, 1000, 1000, 1000}}, {0x0F, {2000, 1000, 1000, 1000, 1000}},
            {0x07, {1000, 1000, 1000, 1000, 1000}}, {0x80, {1000, 2000, 1000, 1000, 1000}},
            {0x40, {1000, 1000, 2000, 1000, 1000}}, {0x20, {1000, 1000, 1000, 2000, 1000}},
            {0x10, {1000, 1000, 1000, 1000, 2000}},
        };
        for (const auto& w : switches) {
            SCOPED_TRACE(w.flags);
            Send(yd_data(format, 0, 255, 128, 0, w.flags), 60);
            for (int i = 0; i < 5; i++)
                EXPECT_EQ(st->pulse_us[4 + i], w.want[i]) << "output " << i + 5;
        }
        EXPECT_EQ(st->lost_frames, 0u);
        RADIO_SetOn(0);
    }
}

// Every sound frame is acknowledged after the chip's turnaround, on its
// channel and address with the packet control field; a retransmission is
// acknowledged again but taken once; a frame with a CRC error is not.
TEST_F(Yd717RxTest, AcknowledgesWhatItTakes)
{
    Bind(YD717);
    const struct RxState* st = RADIO_RxState();
    const int listener = AIR_Attach(&ack_listener);
    struct AirListen l = Listening();
    l.crc_seed = NRFMODEL_CrcSeed(1, 1, 1000000);
    AIR_Listen(listener, &l);
    acks.clear();
    const Bytes p = yd_data(YD717, 255, 255, 255, 255);
    period = 640;
    Send(p, 60);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].freq_khz, NRFMODEL_Freq(60));
    EXPECT_EQ(memcmp(acks[0].addr, l.addr, 5), 0);
    EXPECT_EQ(st->frames, 1u);
    Send(p, 60);
    EXPECT_EQ(acks.size(), 2u);
    EXPECT_EQ(st->frames, 1u);
    Send(yd_data(YD717, 0, 0, 0, 0), 60, [](struct AirFrame& f) { f.crc_seed ^= 2; });
    EXPECT_EQ(acks.size(), 2u);
    EXPECT_EQ(st->ignored, 1u);
    AIR_StopListening(listener);
}

TEST_F(Yd717RxTest, IgnoresBadFrames)
{
    Bind(SKYWLKR);
    const struct RxState* st = RADIO_RxState();
    Send(yd_data(SKYWLKR, 255, 255, 255, 255), 60);
    ASSERT_EQ(st->pulse_us[0], 2000);
    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr, 1},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr, 1},
        {"a wrong check byte", [](Bytes& p) { p[8] ^= 1; }, nullptr, 1},
        {"another CRC set-up", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 2; }, 1},
        {"another transmitter's address", nullptr, [](struct AirFrame& f) { f.addr[0] ^= 1; }, 0},
    };
    ExpectIgnored([] { return yd_data(SKYWLKR, 0, 0, 0, 0); }, bad, NUM_ELEMS(bad), 60);
    // Unbound: bind packets of another format, and data, are no bind.
    period = 1000;
    Start(PROTOCOL_YD717, NIHUI);
    st = RADIO_RxState();
    Send(yd_bind(SKYWLKR), 60);
    Send(yd_data(NIHUI, 0, 0, 0, 0), 60);
    EXPECT_FALSE(st->bound);
    EXPECT_EQ(st->ignored, 2u);
}

// The transmitter on the virtual radio with the receiver bound to it: its
// first data packet is acknowledged (sent, no retries running out), so it
// closes its bind dialog without bind packets; bound to another ID the
// receiver stays silent, the retries run out and the transmitter binds.
TEST(Yd717Link, TheTransmittersFirstPacketIsAcknowledged)
{
    for (int same_id = 1; same_id >= 0; same_id--) {
        SCOPED_TRACE(same_id);
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
        Model.num_channels = 9;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x1234;
        Model.protocol = PROTOCOL_YD717;
        CLOCK_Init();
        RADIO_SetOn(1);
        // The transmitter's data address as the receiver learns it.
        PROTOCOL_Init(0);
        SIM_RunMs(60000);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        ASSERT_EQ(st->link, RX_LINKED);
        const u32 id = st->bound_id;
        PROTOCOL_DeInit();
        RADIO_RxBindTo(same_id ? id : id ^ 1);
        PROTOCOL_Init(0);
        SIM_RunMs(3000);
        const u8 status = NRF24L01_ReadReg(NRF24L01_07_STATUS);
        if (same_id) {
            EXPECT_EQ(PROTOCOL_Binding(), 0u);
            EXPECT_TRUE(status & (1 << NRF24L01_07_TX_DS));
            EXPECT_FALSE(status & (1 << NRF24L01_07_MAX_RT));
            EXPECT_GE(st->frames, 2u);
        } else {
            EXPECT_NE(PROTOCOL_Binding(), 0u);
            EXPECT_EQ(st->frames, 0u);
        }
        PROTOCOL_DeInit();
        RADIO_SetOn(0);
    }
}
