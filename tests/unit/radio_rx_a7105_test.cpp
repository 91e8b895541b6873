// The virtual radio's Hubsan and Joysway receivers on the A7105 air: the
// Hubsan's answers to each bind step, the decoding of sticks and flags into
// pulses, its telemetry answer and the H107's video hop; the Joysway's bind
// from its beacon, its channel scaling and its hops by the packet count; bad
// frames of either ignored, counted, and leaving frames and pulses as they
// were.
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/a7105_model.h"

// What the tester station heard last (the receiver's answers).
static struct AirFrame answer;
static int answers;
static void take_answer(const struct AirFrame* f, int crc_ok, u8)
{
    if (!crc_ok)
        return;
    answer = *f;
    answers++;
}
static struct AirStation tester = {"tester", AIR_TRANSMITTER, {}, take_answer};

static u32 id_of(const u8* p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

class RadioRxA7105Test : public RadioRxFixture {
protected:
    RadioRxA7105Test() : RadioRxFixture(tester, A7105MODEL_Freq) {}

    void Start(int protocol)
    {
        RadioRxFixture::Start(protocol);
        answers = 0;
    }
    // The tester hears what is sent under `chip_id` on `ch` with code
    // register `code` at data rate register `rate`.
    void Hear(u32 chip_id, u8 ch, u8 code, u8 rate)
    {
        struct AirListen l;
        memset(&l, 0, sizeof(l));
        l.on = 1;
        l.family = AIR_A7105;
        l.freq_khz = A7105MODEL_Freq(ch);
        for (int i = 0; i < 4; i++)
            l.addr[i] = (u8)(chip_id >> (24 - 8 * i));
        l.addr_len = 4;
        l.crc_seed = A7105MODEL_CrcSeed(code, rate);
        AIR_Listen(me, &l);
    }
    // As the fixture sends, by default with time enough after it for an
    // answer to come back.
    void Send(const Bytes& data, u8 any_ch, const std::function<void(struct AirFrame&)>& edit = nullptr,
              u32 after = 4000)
    {
        RadioRxFixture::Send(data, any_ch, edit, after);
    }
};

// ---- Hubsan ------------------------------------------------------------------

static const u32 HUB_BIND_ID = 0x55201041;
static const u32 HUB_SESSION = 0x7A3C1E55;
static const u8 HUB_CH = 40;
static const u8 HUB_CODE_BIND = 0x07, HUB_CODE_DATA = 0x0F, HUB_RATE = 0x04;

// Byte 15: the two's complement of the sum of the others.
static Bytes sealed(Bytes p)
{
    u8 sum = 0;
    for (int i = 0; i < 15; i++)
        sum = (u8)(sum + p[i]);
    p[15] = (u8)(256 - sum);
    return p;
}

// A bind step of an H107: type, channel, session ID, the H107's tail.
static Bytes hub_bind(u8 type)
{
    return sealed({type, HUB_CH, HUB_SESSION >> 24, (HUB_SESSION >> 16) & 0xFF, (HUB_SESSION >> 8) & 0xFF,
                   HUB_SESSION & 0xFF, 0x08, 0xE4, 0xEA, 0x9E, 0x50, 0xDB, 0x04, 0x26, 0x79, 0});
}

// A control packet: sticks as sent (elevator and rudder the other way round),
// flag bytes 9 and 10, and the H107's byte 11 or the transmitter ID.
static Bytes hub_control(u8 ail, u8 ele, u8 thr, u8 rud, u8 flags9, u8 flags10, bool txid)
{
    Bytes p(16, 0);
    p[0] = 0x20;
    p[2] = thr;
    p[4] = (u8)(255 - rud);
    p[6] = (u8)(255 - ele);
    p[8] = ail;
    p[9] = flags9;
    p[10] = flags10;
    if (txid) {
        p[11] = 0xDB, p[12] = 0x04, p[13] = 0x26, p[14] = 0x79;
    } else {
        p[11] = 0x19;
    }
    return sealed(p);
}

static bool sums_to_zero(const struct AirFrame& f)
{
    u8 sum = 0;
    for (int i = 0; i < f.len; i++)
        sum = (u8)(sum + f.data[i]);
    return f.len == 16 && sum == 0;
}

// The four steps of the bind: each answered under the chip ID it came with,
// naming the step in byte 1 and handing over the session ID in bytes 2-5;
// under the session ID from the second answer on. Then the control packets
// under the session ID with CRC: sticks and flags to pulses, each answered
// with the battery voltage, and every fifth frame the video packet 35
// channels up.
TEST_F(RadioRxA7105Test, HubsanAnswersTheBindAndDecodes)
{
    Start(PROTOCOL_HUBSAN);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    RADIO_SetSensor(RADIO_SENSOR_BATT, 3870);
    const struct {
        u8 type;
        u32 chip_id;
    } steps[] = {{1, HUB_BIND_ID}, {3, HUB_BIND_ID}, {1, HUB_SESSION}, {9, HUB_SESSION}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.type);
        EXPECT_EQ(id_of(Receiver()->listen.addr), s.chip_id);
        Hear(s.chip_id, HUB_CH, HUB_CODE_BIND, HUB_RATE);
        int before = answers;
        Send(hub_bind(s.type), HUB_CH);
        ASSERT_EQ(answers, before + 1);
        EXPECT_TRUE(sums_to_zero(answer));
        EXPECT_EQ(answer.data[1], s.type);
        EXPECT_EQ(id_of(answer.data + 2), HUB_SESSION);
    }
    EXPECT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, HUB_SESSION);
    EXPECT_EQ(st->num_outputs, 8);
    EXPECT_EQ(st->ignored, 0u);
    // The control packets come later, with CRC.
    Run(30000);
    EXPECT_EQ(Receiver()->listen.crc_seed, A7105MODEL_CrcSeed(HUB_CODE_DATA, HUB_RATE));
    EXPECT_EQ(Receiver()->listen.freq_khz, A7105MODEL_Freq(HUB_CH));

    // Four frames, then the video packet.
    const struct {
        u8 stick;
        u16 pulse;
    } sticks[] = {{0x00, 1000}, {0x80, 1500}, {0xFF, 1996}, {0x40, 1250}};
    Hear(HUB_SESSION, HUB_CH, HUB_CODE_DATA, HUB_RATE);
    for (const auto& s : sticks) {
        SCOPED_TRACE(s.stick);
        // LED and headless on, flip and video off.
        Send(hub_control(s.stick, s.stick, s.stick, s.stick, 0x02 | 0x04 | 0x20, 0x64, false), 0);
        const u16 expect[8] = {s.pulse, s.pulse, s.pulse, s.pulse, 2000, 1000, 1000, 2000};
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(st->pulse_us[i], expect[i]) << "output " << i + 1;
        EXPECT_EQ(answer.data[0], 0xE1);
        EXPECT_EQ(answer.data[13], 38) << "3870 mV in 1/10 V";
        EXPECT_TRUE(sums_to_zero(answer));
        Run(2000);
    }
    EXPECT_EQ(Receiver()->listen.freq_khz, A7105MODEL_Freq(HUB_CH + 35));
    Send(sealed({0x40, 0x16, 0xFD, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(st->frames, 5u);
    EXPECT_EQ(st->lost_frames, 0u);
    EXPECT_EQ(st->telemetry_sent, 5u);
    EXPECT_EQ(st->link, RX_LINKED);
    EXPECT_EQ(st->channel, HUB_CH + 35);
    EXPECT_EQ(st->pulse_us[0], 1250);
    EXPECT_EQ(Receiver()->listen.freq_khz, A7105MODEL_Freq(HUB_CH));
}

TEST_F(RadioRxA7105Test, HubsanIgnoresBadFrames)
{
    Start(PROTOCOL_HUBSAN);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    // Unbound, only a sound first step starts the bind.
    const BadFrame no_bind[] = {
        {"the second step first", [](Bytes& p) { p = hub_bind(3); }, nullptr},
        {"an unknown step", [](Bytes& p) { p = hub_bind(5); }, nullptr},
        {"a channel that is not the one it came on", [](Bytes& p) { p[1] = 50, p = sealed(p); }, nullptr},
        {"a channel off the list's range", [](Bytes& p) { p[1] = 140, p = sealed(p); },
         [](struct AirFrame& f) { f.freq_khz = A7105MODEL_Freq(140); }},
        {"a wrong checksum", [](Bytes& p) { p[15] ^= 1; }, nullptr},
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"a CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = A7105MODEL_CrcSeed(HUB_CODE_DATA, HUB_RATE); }},
    };
    for (const BadFrame& b : no_bind) {
        SCOPED_TRACE(b.what);
        Bytes p = hub_bind(1);
        if (b.data)
            b.data(p);
        Send(p, HUB_CH, b.frame);
        EXPECT_EQ(id_of(Receiver()->listen.addr), HUB_BIND_ID);
        EXPECT_EQ(Receiver()->listen.freq_khz, AIR_ANY_FREQ);
    }
    EXPECT_EQ(st->ignored, (u32)NUM_ELEMS(no_bind));
    EXPECT_EQ(answers, 0);

    // Bound earlier to an H301: it checks the transmitter ID as well.
    RADIO_RxBindTo(HUB_SESSION);
    EXPECT_EQ(st->num_outputs, 11);
    EXPECT_EQ(Receiver()->listen.freq_khz, A7105MODEL_Freq(20 + 10 * (HUB_SESSION % 12)));
    Send(hub_control(0x00, 0x80, 0x80, 0x80, 0x01, 0x64, true), 0);
    ASSERT_EQ(st->frames, 1u);
    ASSERT_EQ(st->pulse_us[0], 1000);
    EXPECT_EQ(st->pulse_us[4], 2000);
    EXPECT_EQ(st->pulse_us[10], 2000);
    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
        {"a wrong checksum", [](Bytes& p) { p[15] ^= 0x10; }, nullptr},
        {"no CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = A7105MODEL_CrcSeed(HUB_CODE_BIND, HUB_RATE); }},
        {"another transmitter ID", [](Bytes& p) { p[14] ^= 1, p[13] ^= 0xFF, p = sealed(p); }, nullptr},
        {"an unknown type", [](Bytes& p) { p[0] = 0x21, p = sealed(p); }, nullptr},
        {"a video packet to an H301", [](Bytes& p) { p = sealed({0x40, 0x16, 0xFD, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); },
         nullptr},
        {"a bind step", [](Bytes& p) { p = hub_bind(1); }, nullptr},
    };
    ExpectIgnored(bad, hub_control(0xFF, 0xFF, 0xFF, 0xFF, 0, 0x60, true), 0, 1000, 4000);
    EXPECT_EQ(st->bound_id, HUB_SESSION);
}

// ---- Joysway -----------------------------------------------------------------

static const u32 JOY_COMMON_ID = 0x5475C52A;
static const u32 JOY_ID = 0xF8AD93A6;
// Short sends: the bad ones all come before the packet due is missed.
static const u32 JOY_AFTER = 20;

// A packet of the link: type, ID, four 10-bit channels high byte first,
// the count, the checksum.
static Bytes joy_packet(u8 type, u8 count, const u16 (&values)[4], u32 id = JOY_ID)
{
    Bytes p = {type, (u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id};
    for (u16 v : values)
        p.push_back((u8)(v >> 8)), p.push_back((u8)v);
    p.push_back(count);
    p.push_back(0);
    p.push_back(0);
    return sealed(p);
}

static u8 joy_listen_ch(const struct AirStation* rx)
{
    return A7105MODEL_Channel(rx->listen.freq_khz);
}

// Unbound, it listens for the beacon and binds from it; the four channels
// scale 1 / 256 / 512 / 1023 to 1000 / 1250 / 1500 / 2000 us, and the packet
// count says where the next packet comes.
TEST_F(RadioRxA7105Test, JoyswayBindsFromTheBeaconAndFollowsTheCount)
{
    Start(PROTOCOL_JOYSWAY);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(id_of(Receiver()->listen.addr), JOY_COMMON_ID);
    EXPECT_EQ(joy_listen_ch(Receiver()), 10);
    const struct {
        u16 value, pulse;
    } values[] = {{1, 1000}, {256, 1250}, {512, 1500}, {1023, 2000}, {0, 1000}, {768, 1750}};
    Send(joy_packet(0xAA, 0, {values[0].value, values[1].value, values[2].value, values[3].value}), 0, nullptr,
         JOY_AFTER);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, JOY_ID);
    ASSERT_EQ(st->num_outputs, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(st->pulse_us[i], values[i].pulse) << "output " << i + 1;
    // Packet n+1 comes on 48 when odd, on 48 + (n+1)/2 mod 21 when even.
    const struct {
        u8 count, next_ch;
    } hops[] = {{1, 49}, {2, 48}, {3, 50}, {4, 48}};
    EXPECT_EQ(joy_listen_ch(Receiver()), 48);
    EXPECT_EQ(id_of(Receiver()->listen.addr), JOY_ID);
    for (const auto& h : hops) {
        SCOPED_TRACE(h.count);
        Send(joy_packet(0x55, h.count, {values[4].value, values[5].value, 512, 512}), 0, nullptr, JOY_AFTER);
        EXPECT_EQ(joy_listen_ch(Receiver()), h.next_ch);
        EXPECT_EQ(st->pulse_us[0], values[4].pulse);
        EXPECT_EQ(st->pulse_us[1], values[5].pulse);
    }
    EXPECT_EQ(st->frames, 5u);
    EXPECT_EQ(st->ignored, 0u);
}

TEST_F(RadioRxA7105Test, JoyswayIgnoresBadFrames)
{
    const u16 centre[4] = {512, 512, 512, 512};
    Start(PROTOCOL_JOYSWAY);
    const struct RxState* st = RADIO_RxState();
    ASSERT_NE(st, nullptr);
    // Unbound, it binds from nothing but a sound beacon.
    const BadFrame no_bind[] = {
        {"a data packet", [&](Bytes& p) { p = joy_packet(0x55, 0, centre); }, nullptr},
        {"a count that is not the beacon's", [&](Bytes& p) { p = joy_packet(0xAA, 2, centre); }, nullptr},
        {"an ID without its top bits", [&](Bytes& p) { p = joy_packet(0xAA, 0, centre, 0x12345678); }, nullptr},
        {"a wrong checksum", [](Bytes& p) { p[15] ^= 1; }, nullptr},
        {"the data rate of another link", nullptr,
         [](struct AirFrame& f) { f.crc_seed = A7105MODEL_CrcSeed(0x0F, 0x00); }},
    };
    for (const BadFrame& b : no_bind) {
        SCOPED_TRACE(b.what);
        Bytes p = joy_packet(0xAA, 0, centre);
        if (b.data)
            b.data(p);
        Send(p, 0, b.frame, JOY_AFTER);
        EXPECT_FALSE(st->bound);
    }
    EXPECT_EQ(st->ignored, (u32)NUM_ELEMS(no_bind));

    // Bound earlier: it finds the link on channel 48, and packet 0 is the
    // beacon again.
    RADIO_RxBindTo(JOY_ID);
    EXPECT_EQ(joy_listen_ch(Receiver()), 48);
    const u8 last[] = {251, 252, 253};
    for (u8 count : last)
        Send(joy_packet(0x55, count, {1, 1, 1, 1}), 0, nullptr, JOY_AFTER);
    EXPECT_EQ(id_of(Receiver()->listen.addr), JOY_COMMON_ID);
    EXPECT_EQ(joy_listen_ch(Receiver()), 10);
    Send(joy_packet(0xAA, 0, {1, 1, 1, 1}), 0, nullptr, JOY_AFTER);
    ASSERT_EQ(st->frames, 4u);
    ASSERT_EQ(st->pulse_us[0], 1000);
    ASSERT_EQ(joy_listen_ch(Receiver()), 48);

    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
        {"a wrong checksum", [](Bytes& p) { p[15] ^= 0x10; }, nullptr},
        {"no CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = A7105MODEL_CrcSeed(0x07, 0x01); }},
        {"another ID", [](Bytes& p) { p = joy_packet(0x55, 1, {1023, 1023, 1023, 1023}, JOY_ID ^ 1); }, nullptr},
        {"a beacon's type", [](Bytes& p) { p[0] = 0xAA, p = sealed(p); }, nullptr},
        {"a count for another channel", [](Bytes& p) { p[13] = 2, p = sealed(p); }, nullptr},
        {"a count past the round", [](Bytes& p) { p[13] = 255, p = sealed(p); }, nullptr},
    };
    ExpectIgnored(bad, joy_packet(0x55, 1, {1023, 1023, 1023, 1023}), 0, 1000, JOY_AFTER);
    EXPECT_EQ(st->bound_id, JOY_ID);
    EXPECT_EQ(st->lost_frames, 0u);
}
