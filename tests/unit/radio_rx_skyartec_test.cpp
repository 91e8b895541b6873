// The virtual radio's Skyartec receiver on its own, on the transmitter's
// clock of twelve 3000 us slots: the bind packet of the first slot binds it
// to the ID and its data channel, the pulse widths of the data packets, the
// bind slots kept apart from lost data slots, and bad frames ignored and
// counted with the link left as it was.
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/cc2500_model.h"

static const u32 ID = 0x32C6CA2C;
static const u8 DATA_CH = 0x32, BIND_CH = 125;
static const u32 SLOT = 3000;

static void ignore_frame(const struct AirFrame*, int, u8) {}
static struct AirStation tester = {"tester", AIR_TRANSMITTER, {}, ignore_frame};

static void close_packet(Bytes& p)
{
    u8 sum = 0;
    for (size_t i = 1; i + 1 < p.size(); i++)
        sum ^= p[i];
    p.back() = sum;
}

static Bytes bind_packet(u32 id = ID)
{
    Bytes p = {11, 0x7D, (u8)(id >> 24), (u8)(id >> 16), (u8)(id >> 8), (u8)id, (u8)(id >> 24), 7, 0, 0, 0, 0};
    close_packet(p);
    return p;
}

static Bytes data_packet(const u16 (&pulses)[7])
{
    Bytes p = {19, 0x7D, (u8)(ID >> 8), (u8)ID};
    for (u16 v : pulses) {
        p.push_back((u8)(v >> 8));
        p.push_back((u8)v);
    }
    p.push_back(0);
    p.push_back(0);
    close_packet(p);
    return p;
}

class SkyartecRx : public RadioRxFixture {
protected:
    SkyartecRx() : RadioRxFixture(tester) {}

    const struct RxState* st = nullptr;
    u32 cycle_start = 0;
    int slot = 0; // the slot of the last send, counted from cycle_start

    void SetUp() override
    {
        Start(PROTOCOL_SKYARTEC);
        st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
    }

    // `data` on channel `ch` now, as the transmitter's chip sends it.
    void Send(const Bytes& data, u8 ch, const std::function<void(struct AirFrame&)>& edit = nullptr)
    {
        struct AirFrame f;
        memset(&f, 0, sizeof(f));
        f.family = AIR_CC2500;
        f.freq_khz = CC2500MODEL_Freq(0x5D93B1, ch, 0x22, 0xF8);
        f.addr[0] = 0xD3;
        f.addr[1] = 0x91;
        f.addr_len = 2;
        f.crc_seed = CC2500MODEL_CrcSeed(1, CC2500MODEL_Rate(0x2D, 0x20));
        Transmit(f, data, edit, 20);
    }
    // The first slot of a cycle: the bind packet.
    void Bind()
    {
        cycle_start = EMU_NowMs();
        slot = 0;
        Send(bind_packet(), BIND_CH);
    }
    // Waits for the next data slot; the bind packet goes out in a first
    // slot on the way.
    void NextDataSlot()
    {
        slot += 2;
        if (slot % 12 == 0) {
            Run(cycle_start + slot * SLOT - EMU_NowMs());
            Send(bind_packet(), BIND_CH);
            slot += 2;
        }
        Run(cycle_start + slot * SLOT - EMU_NowMs());
    }
    // `data` in the next data slot.
    void SendInSlot(const Bytes& data, const std::function<void(struct AirFrame&)>& edit = nullptr)
    {
        NextDataSlot();
        Send(data, DATA_CH, edit);
    }
};

// Bound from the bind packet to the ID and the data channel of its high
// byte; the seven values of a data packet are the pulse widths, in whichever
// place they are.
TEST_F(SkyartecRx, BindsAndTakesThePulseWidths)
{
    Bind();
    ASSERT_TRUE(st->bound);
    EXPECT_EQ(st->bound_id, ID);
    EXPECT_EQ(st->num_outputs, 7);
    EXPECT_EQ(st->link, RX_SEARCHING);
    const u16 table[7] = {1000, 1500, 2000, 1250, 1999, 1001, 1750};
    for (int shift = 0; shift < 7; shift++) {
        u16 pulses[7];
        for (int ch = 0; ch < 7; ch++)
            pulses[ch] = table[(ch + shift) % 7];
        SendInSlot(data_packet(pulses));
        EXPECT_EQ(st->channel, DATA_CH);
        for (int ch = 0; ch < 7; ch++)
            EXPECT_EQ(st->pulse_us[ch], pulses[ch]) << "output " << ch + 1 << " shift " << shift;
    }
    EXPECT_EQ(st->link, RX_LINKED);
    EXPECT_EQ(st->ignored, 0u);
}

// Over three cycles the bind slots count no loss; a data packet that does
// not come counts one lost slot, and the one after finds the link again.
TEST_F(SkyartecRx, KeepsTheCycleAndCountsLostSlots)
{
    const u16 centre[7] = {1500, 1500, 1500, 1500, 1500, 1500, 1500};
    Bind();
    for (int i = 0; i < 15; i++)
        SendInSlot(data_packet(centre));
    EXPECT_EQ(st->frames, 18u); // three bind packets, fifteen data packets
    EXPECT_EQ(st->lost_frames, 0u);
    slot += 2; // a data slot without its packet
    SendInSlot(data_packet(centre));
    EXPECT_EQ(st->lost_frames, 1u);
    EXPECT_EQ(st->link, RX_LINKED);
    // A bind slot without its bind packet is lost as well.
    while ((slot + 2) % 12 != 0)
        SendInSlot(data_packet(centre));
    slot += 2;
    SendInSlot(data_packet(centre));
    EXPECT_EQ(st->lost_frames, 2u);
    EXPECT_EQ(st->ignored, 0u);
}

TEST_F(SkyartecRx, IgnoresBadFrames)
{
    const BadFrame binds[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"a wrong check byte", [](Bytes& p) { p[11] ^= 1; }, nullptr},
        {"a wrong length byte", [](Bytes& p) { p[0] = 12; }, nullptr},
        {"a wrong mark", [](Bytes& p) { p[1] = 0x7E, close_packet(p); }, nullptr},
        {"a data channel that is not the ID's", [](Bytes& p) { p[6] = 0x33, close_packet(p); }, nullptr},
        {"six channels", [](Bytes& p) { p[7] = 6, close_packet(p); }, nullptr},
        {"another CRC set-up", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 1; }},
    };
    for (const BadFrame& b : binds) {
        SCOPED_TRACE(b.what);
        Bytes p = bind_packet();
        if (b.data)
            b.data(p);
        u32 ignored = st->ignored;
        Send(p, BIND_CH, b.frame);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_FALSE(st->bound);
    }
    const u16 low[7] = {1000, 1000, 1000, 1000, 1000, 1000, 1000};
    const u16 high[7] = {2000, 2000, 2000, 2000, 2000, 2000, 2000};
    Bind();
    SendInSlot(data_packet(low));
    ASSERT_EQ(st->pulse_us[0], 1000);
    const BadFrame bad[] = {
        {"one byte short", [](Bytes& p) { p.pop_back(); }, nullptr},
        {"one byte long", [](Bytes& p) { p.push_back(0); }, nullptr},
        {"empty", [](Bytes& p) { p.clear(); }, nullptr},
        {"a full air frame", [](Bytes& p) { p.resize(AIR_MAX_PAYLOAD, 0x55); }, nullptr},
        {"a wrong check byte", [](Bytes& p) { p[19] ^= 0x40; }, nullptr},
        {"another ID", [](Bytes& p) { p[3] ^= 1, close_packet(p); }, nullptr},
        {"a wrong length byte", [](Bytes& p) { p[0] = 11; }, nullptr},
        {"another CRC set-up", nullptr, [](struct AirFrame& f) { f.crc_seed ^= 1; }},
        {"no CRC", nullptr, [](struct AirFrame& f) { f.crc_seed = AIR_NO_CRC; }},
    };
    for (const BadFrame& b : bad) {
        SCOPED_TRACE(b.what);
        Bytes p = data_packet(high);
        if (b.data)
            b.data(p);
        NextDataSlot();
        u32 frames = st->frames, ignored = st->ignored;
        Send(p, DATA_CH, b.frame);
        EXPECT_EQ(st->ignored, ignored + 1);
        EXPECT_EQ(st->frames, frames);
        EXPECT_EQ(st->pulse_us[0], 1000);
    }
    // Another transmitter's bind packet in the bind slot.
    while ((slot + 2) % 12 != 0)
        SendInSlot(data_packet(low));
    u32 ignored = st->ignored;
    slot += 2;
    Run(cycle_start + slot * SLOT - EMU_NowMs());
    Send(bind_packet(0x4455AA11), BIND_CH);
    EXPECT_EQ(st->ignored, ignored + 1);
    EXPECT_EQ(st->bound_id, ID);
    SendInSlot(data_packet(high));
    EXPECT_EQ(st->pulse_us[0], 2000);
}
