// The virtual CFlie receiver against frames put on the air by hand: the
// setpoints of both forms decoded into pulses, the acknowledgements with the
// battery in the form the model asks for, and bad frames ignored.
#include <cmath>

#include "radio_rx_fixture.h"
#include "target/common/emu/radio/nrf24l01_model.h"

static void ignore_frame(const struct AirFrame*, int, u8) {}
// The callback does nothing because the tester only transmits; acknowledgements are collected by a
// second station, `ack_listener`.
static struct AirStation tester = {"cflie tester", AIR_TRANSMITTER, {}, ignore_frame};

static std::vector<struct AirFrame> acks;
// Stays -1 until a test copies `me` into it, which is possible only after `Start` has attached the
// tester.
static int tester_id = -1;
// What the receiver sends, not the tester's own frames.
static void ack_heard(const struct AirFrame* f, int crc_ok, u8)
{
    // The listener is tuned to what the receiver listens for, so it hears the test's own packet as
    // well as the answer; the sender tells them apart.
    if (crc_ok && f->sender != tester_id)
        acks.push_back(*f);
}
static struct AirStation ack_listener = {"cflie ack listener", AIR_TRANSMITTER, {}, ack_heard};

// Appends the value's bytes in host memory order, so on a little-endian host 3700 (0x0E74) would
// go out as 0x74, 0x0E.
static void put(Bytes& p, const void* v, size_t n)
{
    const u8* b = (const u8*)v;
    p.insert(p.end(), b, b + n);
}

// Gives 1 + 3 x 4 + 2 = 15 bytes.
static Bytes rpyt(float roll, float pitch, float yaw, u16 thrust)
{
    Bytes p = {0x30};
    put(p, &roll, 4);
    put(p, &pitch, 4);
    put(p, &yaw, 4);
    put(p, &thrust, 2);
    return p;
}

// Roll, pitch, yaw, thrust, then the aux channels, as pulse widths.
static Bytes cppm(const std::vector<u16>& widths)
{
    // The third byte counts only the aux channels, so `widths` must hold at least four values: six
    // widths give a count of 2 and 3 + 6 x 2 = 15 bytes.
    Bytes p = {0x70, 3, (u8)(widths.size() - 4)};
    for (u16 w : widths)
        put(p, &w, 2);
    return p;
}

class CflieRxTest : public RadioRxFixture {
protected:
    CflieRxTest() : RadioRxFixture(tester, NRFMODEL_Freq) {}
    void SetUp() override
    {
        // `Model` is global and option 0 selects the battery form, so a value left by another test
        // would change the acknowledgements.
        memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
        Start(PROTOCOL_CFlie);
    }
    void TearDown() override
    {
        RadioRxFixture::TearDown();
        memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
    }
    void Packet(const Bytes& p, const std::function<void(struct AirFrame&)>& edit = nullptr)
    {
        // Channel 0 is only a fallback for a receiver that listens everywhere; this one has a
        // fixed frequency, which `Send` uses instead. The acknowledgement arrives while the 10000
        // ms run.
        Send(p, 0, edit, 10000);
    }
};

TEST_F(CflieRxTest, ListensOnItsChannelAndRateAndDecodesBothForms)
{
    const struct RxState* st = RADIO_RxState();
    EXPECT_TRUE(st->bound);
    // `Start` has just unbound the receiver, yet it counts as bound: without a bind packet it sits
    // on ID 280, heard on channel 80 at 2000000.
    EXPECT_EQ(st->bound_id, 280u);
    EXPECT_EQ(Receiver()->listen.freq_khz, NRFMODEL_Freq(80));
    EXPECT_EQ(Receiver()->listen.crc_seed, NRFMODEL_CrcSeed(2, 1, 2000000));
    // Full travel is 30 for roll and pitch and 200 for yaw, each worth 500 us about 1500: pitch 15
    // gives 1500 + 250 = 1750. Thrust spans 1000 to 2000 us over 0 to 65535, so 16384 gives 1250.
    const struct {
        float roll, pitch, yaw;
        u16 thrust;
        u16 want[4];   // roll, pitch, thrust, yaw
    } rows[] = {
        {-30, -30, -200, 0, {1000, 1000, 1000, 1000}},
        {0, 0, 0, 32768, {1500, 1500, 1500, 1500}},
        {30, 15, 200, 65535, {2000, 1750, 2000, 2000}},
        {90, -45, 1000, 16384, {2000, 1000, 1250, 2000}},   // beyond full: held at the end
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.roll);
        Packet(rpyt(r.roll, r.pitch, r.yaw, r.thrust));
        EXPECT_EQ(st->num_outputs, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(st->pulse_us[i], r.want[i]) << "output " << i + 1;
    }
    Packet(cppm({1100, 1200, 1300, 1400, 2000, 1000}));
    EXPECT_EQ(st->num_outputs, 6);
    // The packet carries yaw before thrust but the outputs put thrust third, so 1300 and 1400
    // change places.
    const u16 want[] = {1100, 1200, 1400, 1300, 2000, 1000};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(st->pulse_us[i], want[i]) << "output " << i + 1;
    EXPECT_EQ(st->lost_frames, 0u);
    // Tuned to another ID it listens there.
    RADIO_RxBindTo(140);
    EXPECT_EQ(Receiver()->listen.freq_khz, NRFMODEL_Freq(40));
    EXPECT_EQ(Receiver()->listen.crc_seed, NRFMODEL_CrcSeed(2, 1, 1000000));
}

// Every sound frame is acknowledged; a data packet's acknowledgement
// carries the battery as "Telemetry" asks, a search packet's nothing.
TEST_F(CflieRxTest, AcknowledgesWithTheBatteryByMode)
{
    RADIO_SetSensor(RADIO_SENSOR_BATT, 3700);
    tester_id = me;
    const int listener = AIR_Attach(&ack_listener);
    AIR_Listen(listener, &Receiver()->listen);
    const struct {
        int mode;
        Bytes sent;
        Bytes head;   // the acknowledgement's payload without the timestamp
    } cases[] = {
        {0, rpyt(0, 0, 0, 0), {}},
        {1, rpyt(0, 0, 0, 0), {0xF3, 0x74, 0x0E}},
        {2, rpyt(0, 0, 0, 0), {0x52, 0}},
        {1, {0xFF}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Set without restarting the receiver, so the new mode must take effect with the next
        // packet.
        Model.proto_opts[0] = (s16)c.mode;
        acks.clear();
        Packet(c.sent);
        // Stops the test here if nothing was heard, since `acks[0]` would not exist.
        ASSERT_EQ(acks.size(), 1u);
        const struct AirFrame& a = acks[0];
        EXPECT_EQ(a.freq_khz, NRFMODEL_Freq(80));
        ASSERT_GE(a.len, c.head.size());
        EXPECT_EQ(Bytes(a.data, a.data + c.head.size()), c.head);
        if (c.mode == 2) {
            // Two head bytes, three of timestamp that go unchecked, and two of battery, low byte
            // first.
            ASSERT_EQ(a.len, 7);
            EXPECT_EQ(a.data[5] | a.data[6] << 8, 3700);
        } else {
            EXPECT_EQ(a.len, c.head.size());
        }
    }
    AIR_StopListening(listener);
}

TEST_F(CflieRxTest, IgnoresBadFrames)
{
    const struct RxState* st = RADIO_RxState();
    // Puts output 1 at 2000 us, away from the 1500 us that a roll of 0 or a 1500 width would give,
    // so a bad frame wrongly taken would show.
    Packet(rpyt(30, 30, 200, 65535));
    ASSERT_EQ(st->pulse_us[0], 2000);
    const float nan = NAN;
    // Each row breaks one rule: 999 lies just under the lowest width, and a count of 1 promises 13
    // bytes where the packet has 11.
    const struct {
        const char* what;
        Bytes p;
        std::function<void(struct AirFrame&)> edit;
    } bad[] = {
        {"a commander packet one byte short", [] { Bytes p = rpyt(0, 0, 0, 0); p.pop_back(); return p; }(), nullptr},
        {"another port", [] { Bytes p = rpyt(0, 0, 0, 0); p[0] = 0x20; return p; }(), nullptr},
        {"roll no number", rpyt(nan, 0, 0, 0), nullptr},
        {"a CPPM width out of range", cppm({1500, 1500, 1500, 999}), nullptr},
        {"a CPPM count beyond the packet", [] { Bytes p = cppm({1500, 1500, 1500, 1500}); p[2] = 1; return p; }(),
         nullptr},
        {"another setpoint type", [] { Bytes p = cppm({1500, 1500, 1500, 1500}); p[1] = 1; return p; }(), nullptr},
        {"a CRC error", rpyt(0, 0, 0, 0), [](struct AirFrame& f) { f.crc_seed ^= 2; }},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        // The counters run on from row to row, so each row is checked against its own starting
        // values.
        const u32 frames = st->frames, ignored = st->ignored;
        Packet(b.p, b.edit);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_EQ(st->frames, frames);
        EXPECT_EQ(st->pulse_us[0], 2000);
    }
}
