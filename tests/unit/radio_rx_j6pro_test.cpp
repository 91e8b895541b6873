// The virtual radio's J6Pro receiver on its own: the bind handshake (a
// request answered with the ID echoed, a confirmation that binds), the
// 10-bit channel values turned into pulses, and bad frames ignored and
// counted with the link left as it was.
#include "radio_rx_fixture.h"

static const u8 SOP[8] = {0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};
static const u8 ID[4] = {0x4C, 0x7A, 0x19, 0xE3};
static const u8 HOPS[3] = {8, 13, 18};

static struct AirFrame answer;
static int answers;
static void tester_heard(const struct AirFrame* f, int, u8)
{
    answer = *f;
    answers++;
}
static struct AirStation tester = {"tester", AIR_TRANSMITTER, {}, tester_heard};

// Type, ID, hops, then the length (a request) or zeros (a confirmation).
static Bytes bind_packet(u8 type, u8 len)
{
    Bytes p(len, 0);
    p[0] = type;
    memcpy(&p[1], ID, 4);
    memcpy(&p[5], HOPS, 3);
    p[8] = len;
    return p;
}

static Bytes data_packet(const u16 (&values)[12])
{
    Bytes p(15, 0);
    for (int ch = 0; ch < 12; ch++) {
        int bit = ch * 10;
        p[bit / 8] |= (u8)(values[ch] << (bit % 8));
        p[bit / 8 + 1] |= (u8)(values[ch] >> (8 - bit % 8));
    }
    return p;
}

class J6ProRx : public RadioRxFixture {
protected:
    J6ProRx() : RadioRxFixture(tester) {}

    const struct RxState* st = nullptr;

    // A bad frame, on RF channel `ch`.
    struct BadFrame {
        const char* what;
        std::function<void(Bytes&)> data;
        std::function<void(struct AirFrame&)> frame;
        u8 ch;
    };

    void SetUp() override
    {
        Start(PROTOCOL_J6PRO);
        st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        answers = 0;
    }

    // `data` on RF channel `ch` as the transmitter sends it; `edit` changes
    // the frame before it goes; then `after` ms pass.
    void Send(const Bytes& data, u8 ch, const std::function<void(struct AirFrame&)>& edit = nullptr, u32 after = 20)
    {
        struct AirFrame f;
        memset(&f, 0, sizeof(f));
        f.family = AIR_CYRF6936;
        f.freq_khz = AIR_CyrfFreq(ch);
        memcpy(f.addr, SOP, 8);
        f.addr_len = 8;
        f.crc_seed = 0;
        Transmit(f, data, edit, after);
    }
    // The transmitter's side of the handshake: the request, listening on
    // channel 83 for the answer, one confirmation.
    void Bind()
    {
        Send(bind_packet(0x01, 9), 82, nullptr, 1);
        struct AirListen l = {};
        l.on = 1;
        l.family = AIR_CYRF6936;
        l.freq_khz = AIR_CyrfFreq(83);
        memcpy(l.addr, SOP, 8);
        l.addr_len = 8;
        l.crc_seed = 0;
        AIR_Listen(me, &l);
        Run(10000);
        AIR_StopListening(me);
        Send(bind_packet(0x05, 15), 84);
    }
};

// The request is answered on channel 83 with type 3 and the ID echoed; the
// confirmation binds to that ID and hops; the values 112 / 512 / 912
// (+-400 = +-100 %) give 1000 / 1500 / 2000 us, and the ends of the 10 bits
// 860 and 2138 us, whichever of the twelve places they are in.
TEST_F(J6ProRx, BindsByHandshakeAndDecodesTheChannels)
{
    Bind();
    ASSERT_EQ(answers, 1);
    EXPECT_EQ(answer.len, 15);
    EXPECT_EQ(answer.data[0], 0x03);
    EXPECT_EQ(memcmp(answer.data + 1, ID, 4), 0);
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, 0xE3197A4Cu);
    EXPECT_EQ(st->num_outputs, 12);
    EXPECT_EQ(st->link, RX_SEARCHING);

    const struct {
        u16 value;
        u16 pulse;
    } table[] = {{0, 860}, {112, 1000}, {312, 1250}, {512, 1500}, {513, 1501}, {912, 2000}, {1023, 2138}};
    const int n = sizeof(table) / sizeof(table[0]);
    for (int shift = 0; shift < 12; shift++) {
        u16 values[12];
        for (int ch = 0; ch < 12; ch++)
            values[ch] = table[(ch + shift) % n].value;
        Send(data_packet(values), HOPS[shift % 3]);
        for (int ch = 0; ch < 12; ch++)
            EXPECT_EQ(st->pulse_us[ch], table[(ch + shift) % n].pulse) << "output " << ch + 1 << " shift " << shift;
    }
    EXPECT_EQ(st->link, RX_LINKED);
    EXPECT_EQ(st->ignored, 0u);
}

// Without the confirmation the receiver stays unbound and takes the next
// request; with a confirmation of another ID or other hops it does not bind.
TEST_F(J6ProRx, BindsOnlyFromTheConfirmationOfTheRequestAnswered)
{
    const struct {
        const char* what;
        std::function<void(Bytes&)> edit;
    } wrong[] = {
        {"another ID", [](Bytes& p) { p[2] ^= 1; }},
        {"other hops", [](Bytes& p) { p[7] = 40; }},
        {"a data length", [](Bytes& p) { p.resize(9); }},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.what);
        RADIO_RxUnbind();
        st = RADIO_RxState();
        Send(bind_packet(0x01, 9), 82, nullptr, 10000);
        Bytes c = bind_packet(0x05, 15);
        w.edit(c);
        Send(c, 84);
        EXPECT_FALSE(st->bound);
        EXPECT_EQ(st->ignored, 1u);
        // The wait ends and the next request is answered.
        Run(50000);
        Bind();
        EXPECT_TRUE(st->bound);
    }
}

// Unbound, nothing but a sound request is answered; bound, frames of a
// wrong length, CRC or channel are ignored, counted, and change nothing.
TEST_F(J6ProRx, IgnoresBadFrames)
{
    const BadFrame requests[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr, 82},
        {"a data length", [](Bytes& p) { p.resize(15); }, nullptr, 82},
        {"another type", [](Bytes& p) { p[0] = 0x02; }, nullptr, 82},
        {"a wrong length byte", [](Bytes& p) { p[8] = 15; }, nullptr, 82},
        {"a hop past the chip's channels", [](Bytes& p) { p[6] = 80; }, nullptr, 82},
        {"two equal hops", [](Bytes& p) { p[6] = p[5]; }, nullptr, 82},
        {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed = 0x1234; }, 82},
    };
    for (const BadFrame& b : requests) {
        SCOPED_TRACE(b.what);
        Bytes p = bind_packet(0x01, 9);
        if (b.data)
            b.data(p);
        u32 ignored = st->ignored;
        Send(p, b.ch, b.frame, 6000);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_EQ(st->frames, 0u);
    }
    Bind();
    ASSERT_TRUE(st->bound);
    const u16 low[12] = {112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112};
    const u16 high[12] = {912, 912, 912, 912, 912, 912, 912, 912, 912, 912, 912, 912};
    // On the first hop the receiver takes the packet but does not know its
    // place in the frame yet: it goes on listening everywhere.
    Send(data_packet(low), HOPS[0]);
    ASSERT_EQ(st->pulse_us[0], 1000);
    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr, HOPS[0]},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr, HOPS[0]},
        {"empty", [](Bytes& p) { p.clear(); }, nullptr, HOPS[0]},
        {"a full air frame", [](Bytes& p) { p.resize(AIR_MAX_PAYLOAD, 0x55); }, nullptr, HOPS[1]},
        {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed = 0x0101; }, HOPS[2]},
        {"no CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = AIR_NO_CRC; }, HOPS[0]},
        {"a channel off the hops", nullptr, nullptr, 20},
        {"a confirmation of another ID",
         [](Bytes& p) {
             p = bind_packet(0x05, 15);
             p[4] ^= 0x80;
         },
         nullptr, 84},
        {"data on the confirmation channel", nullptr, nullptr, 84},
    };
    for (const BadFrame& b : bad) {
        SCOPED_TRACE(b.what);
        Bytes p = data_packet(high);
        if (b.data)
            b.data(p);
        u32 frames = st->frames, ignored = st->ignored;
        Send(p, b.ch, b.frame);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_EQ(st->frames, frames);
        EXPECT_EQ(st->pulse_us[0], 1000);
    }
    EXPECT_EQ(st->bound_id, 0xE3197A4Cu);
    Send(data_packet(high), HOPS[0]);
    EXPECT_EQ(st->pulse_us[0], 2000);
}
