// WK2801, WK2601 and WK2401 on the emulated clock: IDs, bind rules, packets
// and hops checked byte for byte in the bus record.
#include <gtest/gtest.h>

#include <cstring>

#include "cyrf_record.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Indexes into Model.proto_opts. They must keep the order of the protocol's own option list, where
// index 2 is "COL Limit".
enum { OPT_CHANMODE = 0, OPT_COLINV, OPT_COLLIMIT };
// Emulated time from PROTOCOL_Init() to the first packet.
static const u32 FIRST_MS = 2800;

class Wk2x01 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops whatever an earlier test left running before the model and transmitter data are
        // cleared under it.
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_WK2801;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0x123456;
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 0;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    // `n` packets after a start: a send and a hop step each.
    std::vector<SpiWindow> Run(int n)
    {
        // Recording starts before the protocol does, so the register writes of its initialisation
        // are in the record too.
        SpiRecord rec;
        PROTOCOL_Init(0);
        SIM_SkipMs(FIRST_MS - 1);
        SIM_RunMs(1);
        // The first packet has gone out above, so 2n - 1 steps remain: odd ones hop after 1600,
        // even ones send after 1200. Together they make the packet period of 2800, with one
        // emulated millisecond standing for each microsecond. For n = 2 the steps are hop, send,
        // hop.
        for (int i = 1; i < 2 * n; i++) {
            SIM_SkipMs((i & 1 ? 1600 : 1200) - 1);
            SIM_RunMs(1);
        }
        return rec.Stop();
    }
    // The twelve-bit slot i of a data packet.
    static u16 Slot(const Bytes& p, int i)
    {
        // Byte i holds the low eight bits. Two slots share one byte from 8 on for their top four
        // bits, the even slot in the low nibble and the odd one in the high nibble. Slots 0 and 1
        // at 0xC00 and 0x400 give bytes 0 and 1 as zero and byte 8 as 0x4C.
        u8 nibble = i & 1 ? p[8 + i / 2] >> 4 : p[8 + i / 2] & 0x0F;
        return (u16)(p[i] | (nibble << 8));
    }
};

TEST_F(Wk2x01, IdAndBindRules)
{
    // The WK2801 binds on its own only without a fixed ID; the other two do so in either case. The
    // WK2401 differs from the others in the lowest ID bit, 0x08D057 against 0x08D056.
    struct {
        int protocol;
        u32 fixed_id;
        u32 id;
        bool binds;
    } cases[] = {
        {PROTOCOL_WK2801, 0x123456, 0x08D056, false},
        {PROTOCOL_WK2801, 0x12345678, 0x015978, false},
        // Without a fixed ID: the hops 4, 8, 12 XOR the (zero) manufacturer ID.
        {PROTOCOL_WK2801, 0, 0x04080C, true},
        {PROTOCOL_WK2601, 0x123456, 0x08D056, true},
        {PROTOCOL_WK2401, 0x123456, 0x08D057, true},
        {PROTOCOL_WK2401, 0, 0x04080D, true},
    };
    for (auto& c : cases) {
        Model.protocol = (enum Protocols)c.protocol;
        Model.fixed_id = c.fixed_id;
        // The answer to this query must agree with what the protocol does when it is started
        // below.
        EXPECT_EQ(PROTO_INT(WK2x01_Cmds(PROTOCMD_CHECK_AUTOBIND)), c.binds ? 1 : 0) << c.protocol;
        testing::internal::CaptureStdout();
        // Two packets are enough to see one bind packet and the data packet that follows it.
        auto p = cyrf_packets(Run(2));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Radio Channels: 04 08 0c\n");
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(PROTOCOL_CurrentID(), c.id) << c.protocol;
        EXPECT_EQ(PROTOCOL_Binding() != 0, c.binds) << c.protocol;
        // The ID closes every packet; while binding every other one is a bind
        // packet naming the ID and the hops.
        for (auto& pkt : p)
            EXPECT_EQ(Bytes(pkt.data.begin() + 13, pkt.data.end()),
                      (Bytes{(u8)c.id, (u8)(c.id >> 8), (u8)(c.id >> 16)}));
        // The top bit of byte 12 marks a bind packet. The first packet carries it when binding,
        // the second does not.
        EXPECT_EQ(p[0].data[12] & 0x80, c.binds ? 0x80 : 0x00) << c.protocol;
        EXPECT_EQ(p[1].data[12] & 0x80, 0x00);
        if (c.binds) {
            EXPECT_EQ(Bytes(p[0].data.begin(), p[0].data.begin() + 6),
                      (Bytes{(u8)c.id, (u8)(c.id >> 8), (u8)(c.id >> 16), 4, 8, 12}));
        }
        // The next case changes the model and has to begin with a fresh start.
        PROTOCOL_DeInit();
    }
}

TEST_F(Wk2x01, BindRequestOnlyForWk2801WithAFixedId)
{
    PROTOCOL_Init(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    PROTOCOL_Bind();
    // The value is the remaining bind time in milliseconds, still whole because no time has
    // passed.
    EXPECT_EQ(PROTOCOL_Binding(), 8344u);
    PROTOCOL_DeInit();
    // Already binding from the start: the request changes nothing.
    Model.protocol = PROTOCOL_WK2601;
    PROTOCOL_Init(0);
    SIM_RunMs(1000);
    PROTOCOL_Bind();
    // 7344 ms are left. Had the request restarted the bind, the full 8344 would show here.
    EXPECT_EQ(PROTOCOL_Binding(), 8344u - 1000);
}

TEST_F(Wk2x01, BindEndsWithItsDialog)
{
    Model.fixed_id = 0;
    // One packet more than the bind phase holds, so the record also shows the first packet after
    // it.
    auto p = cyrf_packets(Run(2981));
    ASSERT_EQ(p.size(), 2981u);
    int bind = 0;
    for (auto& pkt : p)
        bind += (pkt.data[12] & 0x80) != 0;
    // Half of the 2980 packets, since bind and data packets alternate.
    EXPECT_EQ(bind, 1490);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Index 2980 is even, which would be a bind packet's turn, so a data packet here shows that
    // binding is over.
    EXPECT_EQ(p[2980].data[12] & 0x80, 0);
    // 2980 packets of 2800 us: the 8344 ms of the dialog.
    EXPECT_EQ(p[2979].ms - p[0].ms, 2979u * 2800);
}

TEST_F(Wk2x01, DataSlotsAndHops)
{
    Model.num_channels = 6;
    // 10000 is 100 %. 5000 gives 0x800 + 0x200 = 0xA00, while 30000 would give 0x1400 and is
    // limited to 0xFFF. The last two are set to full on purpose: with six channels in the model
    // they must not reach the packet.
    const s32 values[8] = {10000, -10000, 30000, -30000, 5000, 0, 10000, 10000};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    auto w = Run(4);
    auto p = cyrf_packets(w);
    ASSERT_EQ(p.size(), 4u);
    // 0x800 +- 0x400 at +-100 %, limited to 0..0xFFF; channels beyond the
    // model's six at centre.
    const u16 slots[8] = {0xC00, 0x400, 0xFFF, 0x000, 0xA00, 0x800, 0x800, 0x800};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Slot(p[0].data, i), slots[i]) << i;
    // The high nibble tells the transmitter type, the low one counts packets, so the fourth packet
    // reads 0x13.
    EXPECT_EQ(p[0].data[12], 0x10);   // WK2801, packet 0
    EXPECT_EQ(p[3].data[12], 0x13);
    // A hop after every packet, with the power in the transmit configuration.
    std::vector<u8> channels;
    for (auto& pkt : p)
        channels.push_back(pkt.channel);
    // Three hops repeat in order, so the fourth packet is back on the first channel.
    EXPECT_EQ(channels, (std::vector<u8>{4, 8, 12, 4}));
    auto tx_cfg = cyrf_writes(w, CYRF_03_TX_CFG);
    ASSERT_GE(tx_cfg.size(), 3u);
    EXPECT_EQ(tx_cfg.back(), 0x28 | TXPOWER_10mW);
    for (size_t i = 1; i < p.size(); i++)
        EXPECT_EQ(p[i].ms - p[i - 1].ms, 2800u);
}

TEST_F(Wk2x01, Wk2401SendsFourChannels)
{
    Model.protocol = PROTOCOL_WK2401;
    Model.num_channels = 8;
    for (int i = 0; i < 8; i++)
        Channels[i] = 10000;
    auto p = cyrf_packets(Run(2));
    ASSERT_EQ(p.size(), 2u);
    // The model asks for eight channels, but this type carries four; the rest stay at centre
    // although their inputs are at 100 %.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Slot(p[1].data, i), i < 4 ? 0xC00 : 0x800) << i;
    EXPECT_EQ(p[1].data[12] >> 4, 0x04);
}

TEST_F(Wk2x01, Wk2601ChannelModes)
{
    Model.protocol = PROTOCOL_WK2601;
    Model.num_channels = 7;
    // 60 % is an offset of 614 (0x266) from centre. A limit of 50 halves it to 307 (0x133), giving
    // 0x933, or 0x6CD when inverted. A limit of -100 keeps the size but turns the sign: 0x800 -
    // 0x266 = 0x59A.
    Channels[5] = 6000;
    // Just 1 %, yet as a switch it must give the full 0xC00. Sent in proportion it would read
    // 0x80A, so the 0x800 of the other modes shows that the channel is left out.
    Channels[6] = 100;
    struct {
        const char* name;
        s16 mode, inverted, limit;
        u16 slot5, slot6;
    } cases[] = {
        {"5+1: channel 6 as a switch", 0, 0, 0, 0xC00, 0x800},
        {"Heli: collective within 50 %", 1, 0, 50, 0x933, 0x800},
        {"Heli: inverted", 1, 1, 50, 0x6CD, 0x800},
        {"Heli: limit -100", 1, 0, -100, 0x59A, 0x800},
        {"6+1: channel 7 as the switch", 2, 0, 0, 0xA66, 0xC00},
    };
    for (auto& c : cases) {
        Model.proto_opts[OPT_CHANMODE] = c.mode;
        Model.proto_opts[OPT_COLINV] = c.inverted;
        Model.proto_opts[OPT_COLLIMIT] = c.limit;
        auto p = cyrf_packets(Run(2));
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(Slot(p[1].data, 5), c.slot5) << c.name;
        EXPECT_EQ(Slot(p[1].data, 6), c.slot6) << c.name;
        EXPECT_EQ(Slot(p[1].data, 7), 0x800) << c.name;
        PROTOCOL_DeInit();
    }
}

TEST_F(Wk2x01, CommandAnswers)
{
    struct {
        int protocol;
        int max, def;
        bool options;
    } cases[] = {
        {PROTOCOL_WK2801, 8, 8, false},
        {PROTOCOL_WK2601, 7, 6, true},
        {PROTOCOL_WK2401, 4, 4, false},
    };
    for (auto& c : cases) {
        // One command function serves all three types and answers according to the model's
        // protocol.
        Model.protocol = (enum Protocols)c.protocol;
        EXPECT_EQ(PROTO_INT(WK2x01_Cmds(PROTOCMD_NUMCHAN)), c.max);
        EXPECT_EQ(PROTO_INT(WK2x01_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), c.def);
        EXPECT_EQ(WK2x01_Cmds(PROTOCMD_GETOPTIONS) != nullptr, c.options);
        EXPECT_EQ(PROTO_INT(WK2x01_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_UNSUPPORTED);
        EXPECT_EQ(PROTO_INT(WK2x01_Cmds(PROTOCMD_DEINIT)), 0);
        EXPECT_EQ(PROTO_INT(WK2x01_Cmds(PROTOCMD_RESET)), 0);
    }
    struct ProtoOption opt;
    Model.protocol = PROTOCOL_WK2601;
    const char* const* opts = (const char* const*)WK2x01_Cmds(PROTOCMD_GETOPTIONS);
    // Index 2 is the collective limit. Its range includes negative values because the sign
    // reverses the direction.
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 2, &opt));
    EXPECT_STREQ(opt.name, "COL Limit");
    EXPECT_EQ(opt.min, -100);
    EXPECT_EQ(opt.max, 100);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &opt));
    // Three choices, matching the channel modes 0 to 2 tried in the test above.
    EXPECT_EQ(opt.num_values, 3);
}
