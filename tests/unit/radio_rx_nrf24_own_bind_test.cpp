// The virtual radio's receiver of KN, ESky150, BlueFly and HiSky: it binds from each
// member's own bind packet (address, hops, KN's data rate), decodes the data
// packets' bytes into pulses, moves along the hop list, and ignores (and
// counts) frames of the wrong length, CRC, sum, ID or layout. Against the
// firmware's transmitters it binds, links and follows the hops without a
// lost packet.
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/nrf24l01_model.h"

static void ignore_frame(const struct AirFrame*, int, u8) {}
static struct AirStation tester = {"tester", AIR_TRANSMITTER, {}, ignore_frame};

static const u8 ID[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
static const u32 BOUND_ID = 0x12345678;

struct Member {
    const char* name;
    int protocol;
    Bytes bind;           // a sound bind packet for ID
    u8 bind_channel;
    Bytes data_addr;      // what it then listens on
    u8 data_len;
    u8 outputs;
    Bytes hops;           // the hop list it follows
    u8 per_hop;
    u8 mark_at;           // a byte of its bind packet's fixed marks (or sum)
    std::function<void(Bytes&)> unsound;   // a bind packet against its own rules
};

static Bytes resum(Bytes p);

static Bytes kn_bind(const Bytes& hops, u8 fast)
{
    Bytes p = {'K', 'N', 'D', 'Z', ID[0], ID[1], ID[2], ID[3]};
    p.insert(p.end(), hops.begin(), hops.end());
    p.insert(p.end(), {0, 0, 0, fast});
    return p;
}

// ESky150 and KN "Feilun" take their hops from the ID: from 3 + 0x12 mod 76
// in steps of (0x34 mod 7) x 2 + 5 = 11.
static const Member members[] = {
    {"KN", PROTOCOL_KN, kn_bind({10, 20, 30, 40}, 0), 83, {ID[0], ID[1], ID[2], ID[3], 'K'}, 16, 11,
     {10, 20, 30, 40}, 4, 1, [](Bytes& p) { p[9] = 126; }},
    {"KN Feilun", PROTOCOL_KN, kn_bind({0, 0, 0, 0}, 1), 83, {ID[0], ID[1], ID[2], ID[3], 'K'}, 16, 11,
     {21, 32, 43, 54}, 4, 2, [](Bytes& p) { p[15] = 2; }},
    {"ESky150", PROTOCOL_ESKY150, {ID[0], ID[1], ID[2], ID[3], 's', 's', 't', 'c', ID[0], ID[1], ID[2], ID[3], 0, 0, 0},
     1, {ID[0], ID[1], ID[2], ID[3]}, 15, 7, {21, 32}, 1, 5, [](Bytes& p) { p[8] ^= 1; }},
    {"BlueFly", PROTOCOL_BLUEFLY, {ID[0], ID[1], ID[2], ID[3], ID[4], 20, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}, 81,
     {ID[0], ID[1], ID[2], ID[3], ID[4]}, 12, 6, {20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48}, 1, 11,
     [](Bytes& p) { p[5] = 98; }},
    // HiSky: the first four of the twenty hops from the ID ride along.
    {"HiSky", PROTOCOL_HiSky, resum({ID[0], ID[1], ID[2], ID[3], ID[4], 21, 32, 43, 54, 0}), 81,
     {ID[0], ID[1], ID[2], ID[3], ID[4]}, 10, 7,
     {21, 32, 43, 54, 65, 76, 11, 22, 33, 44, 55, 66, 77, 12, 23, 34, 45, 56, 67, 78}, 1, 9,
     [](Bytes& p) { p = resum({ID[0], ID[1], ID[2], ID[3], ID[4], 21, 32, 44, 54, 0}); }},
};

static Bytes resum(Bytes p)
{
    if (p.empty())
        return p;
    u8 s = 0;
    for (size_t i = 0; i + 1 < p.size(); i++)
        s = (u8)(s + p[i]);
    p.back() = s;
    return p;
}

// A data packet: throttle, rudder, elevator, aileron, the switch flags, the
// ID as far as it fits, the 8-bit sum.
static Bytes data(const Member& m, u8 thr, u8 rud, u8 ele, u8 ail, u16 flags = 0)
{
    Bytes p(m.data_len, 0);
    p[0] = thr, p[1] = rud, p[2] = ele, p[3] = ail;
    p[4] = flags & 0xFF, p[5] = (u8)(flags >> 8);
    for (int i = 6, k = 0; i < m.data_len - 1 && k < 5; i++, k++)
        p[i] = ID[k];
    return resum(p);
}

class OwnBindRx : public RadioRxFixture {
protected:
    OwnBindRx() : RadioRxFixture(tester, NRFMODEL_Freq) {}

    static u32 Freq(u8 ch) { return NRFMODEL_Freq(ch); }
    static Bytes Listening()
    {
        const struct AirStation* rx = Receiver();
        return Bytes(rx->listen.addr, rx->listen.addr + rx->listen.addr_len);
    }
};

// Each member binds from its bind packet on its bind channel, then listens
// on the data address; bytes 0 / 127 / 128 / 255 become 1000 / 1498 / 1501 /
// 2000 us on the four sticks, the flags 2000 or 1000 us on the switches,
// and after each hop's packets it tunes to the next hop channel.
TEST_F(OwnBindRx, BindsDecodesAndFollowsTheHops)
{
    const struct {
        u8 byte;
        u16 pulse;
    } slots[] = {{0, 1000}, {127, 1498}, {128, 1501}, {255, 2000}};
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        Start(m.protocol);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        ASSERT_NE(Receiver(), nullptr);
        EXPECT_EQ(Receiver()->listen.freq_khz, Freq(m.bind_channel));
        Send(m.bind, m.bind_channel);
        ASSERT_TRUE(st->bound);
        EXPECT_EQ(st->bound_id, BOUND_ID);
        EXPECT_EQ(st->num_outputs, m.outputs);
        EXPECT_EQ(Listening(), m.data_addr);
        EXPECT_EQ(Receiver()->listen.freq_khz, AIR_ANY_FREQ);
        size_t slot = 0;
        // Two rounds of the hop list, a slot value each packet.
        for (size_t n = 0; n < 2 * m.hops.size() * m.per_hop; n++) {
            const u8 ch = m.hops[n / m.per_hop % m.hops.size()];
            if (n) {
                ASSERT_EQ(Receiver()->listen.freq_khz, Freq(ch)) << "packet " << n;
            }
            const auto& s = slots[slot++ % 4];
            Send(data(m, s.byte, s.byte, s.byte, s.byte, n & 1 ? 0x0FF0 : 0x0001), ch);
            EXPECT_EQ(st->channel, ch);
            for (int out = 0; out < 4; out++)
                EXPECT_EQ(st->pulse_us[out], s.pulse) << "output " << out + 1;
            for (int out = 4; out < m.outputs; out++)
                EXPECT_EQ(st->pulse_us[out], (n & 1 ? 0x0FF0 : 0x0001) >> (out - 4) & 1 ? 2000 : 1000)
                    << "output " << out + 1;
            for (int out = m.outputs; out < RX_MAX_OUTPUTS; out++)
                EXPECT_EQ(st->pulse_us[out], 0);
        }
        EXPECT_EQ(st->frames, 2 * m.hops.size() * m.per_hop);
        EXPECT_EQ(st->ignored, 0u);
        EXPECT_EQ(st->link, RX_LINKED);
    }
}

// Each stick lands on its own output: aileron, elevator, throttle, rudder.
TEST_F(OwnBindRx, SticksGoToTheirOutputs)
{
    const Member& m = members[3];
    Start(m.protocol);
    Send(m.bind, m.bind_channel);
    Send(data(m, 0, 85, 170, 255), m.hops[0]);
    const struct RxState* st = RADIO_RxState();
    EXPECT_EQ(st->pulse_us[0], 2000);
    EXPECT_EQ(st->pulse_us[1], 1666);
    EXPECT_EQ(st->pulse_us[2], 1000);
    EXPECT_EQ(st->pulse_us[3], 1333);
}

// Each member's receiver keeps its own binding while a model of another
// member is chosen, and comes back as it was left.
TEST_F(OwnBindRx, EachMemberKeepsItsBinding)
{
    const Member& kn = members[0];
    const Member& esky = members[2];
    Start(kn.protocol);
    Send(kn.bind, kn.bind_channel);
    Send(data(kn, 255, 255, 255, 255), kn.hops[0]);
    ASSERT_EQ(RADIO_RxState()->frames, 1u);
    Model.protocol = (enum Protocols)esky.protocol;
    RADIO_RxUnbind();
    const struct RxState* st = RADIO_RxState();
    EXPECT_FALSE(st->bound);
    EXPECT_EQ(Receiver()->listen.freq_khz, Freq(esky.bind_channel));
    Send(esky.bind, esky.bind_channel);
    Send(data(esky, 0, 0, 0, 0), esky.hops[0]);
    EXPECT_EQ(Listening(), esky.data_addr);
    Model.protocol = (enum Protocols)kn.protocol;
    Run(1);
    st = RADIO_RxState();
    EXPECT_EQ(st->bound_id, BOUND_ID);
    EXPECT_EQ(st->frames, 1u);
    EXPECT_EQ(st->num_outputs, kn.outputs);
    EXPECT_EQ(Listening(), kn.data_addr);
    Send(data(kn, 0, 0, 0, 0), kn.hops[0]);
    EXPECT_EQ(st->frames, 2u);
    EXPECT_EQ(st->pulse_us[0], 1000);
    Model.protocol = (enum Protocols)esky.protocol;
    Run(1);
    EXPECT_EQ(Listening(), esky.data_addr);
    EXPECT_EQ(RADIO_RxState()->frames, 1u);
}

TEST_F(OwnBindRx, IgnoresBadFrames)
{
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        Start(m.protocol);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        // Unbound, nothing but its own sound bind packet binds it.
        const BadFrame no_bind[] = {
            {"a data packet", [&](Bytes& p) { p = data(m, 1, 2, 3, 4); }, nullptr},
            {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
            {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
            {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 0x1234; }},
            {"a changed mark", [&](Bytes& p) { p[m.mark_at] ^= 0x20; }, nullptr},
            {"against its own rules", m.unsound, nullptr},
        };
        for (const BadFrame& b : no_bind) {
            SCOPED_TRACE(b.what);
            Bytes p = m.bind;
            if (b.data)
                b.data(p);
            Send(p, m.bind_channel, b.frame);
            EXPECT_FALSE(st->bound);
        }
        EXPECT_EQ(st->ignored, 6u);
        Send(m.bind, m.bind_channel);
        ASSERT_TRUE(st->bound);
        Send(data(m, 0, 0, 0, 0), m.hops[0]);
        ASSERT_EQ(st->frames, 1u);

        const BadFrame bad[] = {
            {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
            {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
            {"another CRC seed", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 0x1234; }},
            {"a wrong sum", [](Bytes& p) { p.back() ^= 1; }, nullptr},
            {"another ID",
             [](Bytes& p) {
                 p[7] ^= 1;
                 p = resum(p);
             },
             nullptr},
            {"its bind packet", [&](Bytes& p) { p = m.bind; }, nullptr},
        };
        ExpectIgnored(bad, data(m, 255, 255, 255, 255), m.hops[0], 1000);
        EXPECT_EQ(st->bound_id, BOUND_ID);
    }
}

// Against the firmware's transmitters: bound from the model page's Bind (or,
// BlueFly and HiSky with no fixed ID, at start), the receiver follows the hop list,
// tuned to one channel, with no packet lost or ignored, the sticks at the
// centre.
class OwnBindLink : public NrfTransmitterFixture {
protected:
    OwnBindLink() : NrfTransmitterFixture(11) {}
};

TEST_F(OwnBindLink, FirmwareTransmittersBindAndAreFollowed)
{
    const struct {
        const char* name;
        int protocol;
        std::function<void()> options;
        int bind;
        u8 channel_count;
    } cases[] = {
        {"KN", PROTOCOL_KN, [] {}, 1, 11},
        {"KN 1 Mbit/s", PROTOCOL_KN, [] { Model.proto_opts[1] = 1; }, 1, 11},
        {"KN Feilun", PROTOCOL_KN, [] { Model.proto_opts[2] = 1; }, 1, 11},
        {"KN Re-bind", PROTOCOL_KN, [] { Model.proto_opts[0] = 1; }, 0, 11},
        {"ESky150", PROTOCOL_ESKY150, [] {}, 1, 7},
        {"BlueFly", PROTOCOL_BLUEFLY, [] {}, 0, 6},
        {"BlueFly fixed ID", PROTOCOL_BLUEFLY, [] { Model.fixed_id = 4242; }, 1, 6},
        {"HiSky", PROTOCOL_HiSky, [] {}, 0, 7},
        {"HiSky fixed ID", PROTOCOL_HiSky, [] { Model.fixed_id = 4242; }, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Model.protocol = (enum Protocols)c.protocol;
        Model.num_channels = c.channel_count;
        c.options();
        RADIO_RxUnbind();
        PROTOCOL_Init(0);
        if (c.bind)
            PROTOCOL_Bind();
        SIM_RunMs(200000);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->link, RX_LINKED);
        EXPECT_GT(st->frames, 30u);
        EXPECT_EQ(st->lost_frames, 0u);
        EXPECT_EQ(st->ignored, 0u);
        const struct AirStation* rx = nullptr;
        for (int i = 0; AIR_Station(i); i++)
            if (AIR_Station(i)->side == AIR_RECEIVER)
                rx = AIR_Station(i);
        ASSERT_NE(rx, nullptr);
        EXPECT_NE(rx->listen.freq_khz, AIR_ANY_FREQ);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_NEAR(st->pulse_us[ch], 1500, 2) << "channel " << ch + 1;
        PROTOCOL_DeInit();
    }
}
