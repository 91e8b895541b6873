// RF test on the emulated clock: the packets each transceiver is given, read
// back from the bus record, and an absent module that must stay silent.
#include <gtest/gtest.h>

#include <cstring>

#include "hal.h"
#include "model.h"
#include "protocol/interface.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"
#include "transmitter.h"

// Runs the RF test protocol on the emulated clock and checks what reaches the transceivers.
// Options fills the model's protocol options, PROTOCOL_Init starts the sending, SIM_RunMs lets
// time pass, and an SpiRecord collects the bus windows in between. Payloads picks the packets out
// of such a record and Has looks for one exact window, such as a channel setting. SetUp stops the
// protocol before it clears the globals and gives the modules ports, so Options must be called
// after it and before PROTOCOL_Init.
class TestRf : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        EMU_SetSpiReply(nullptr);
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        for (int m = CYRF6936; m <= NRF24L01; m++)
            Transmitter.module_enable[m].port = 0xBBBBBBBB;
        Model.protocol = PROTOCOL_TESTRF;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
    static void Options(s16 radio, s16 power, s16 channel, s16 rate)
    {
        const s16 o[] = {radio, power, channel, rate};
        memcpy(Model.proto_opts, o, sizeof(o));
    }
};

// The payload of each packet window: the bytes after the window's `prefix`.
static std::vector<Bytes> Payloads(const std::vector<SpiWindow>& w, const Bytes& prefix, std::vector<u32>* ms)
{
    std::vector<Bytes> out;
    for (auto& x : w) {
        // The exact length keeps out register accesses that begin with the same bytes. It is also
        // tested first so that std::equal cannot read past a short window.
        if (x.bytes.size() != prefix.size() + 16 || !std::equal(prefix.begin(), prefix.end(), x.bytes.begin()))
            continue;
        out.push_back(Bytes(x.bytes.begin() + prefix.size(), x.bytes.end()));
        ms->push_back(x.ms);
    }
    return out;
}

static bool Has(const std::vector<SpiWindow>& w, const std::string& module, const Bytes& bytes)
{
    for (auto& x : w)
        if (x.module == module && x.bytes == bytes)
            return true;
    return false;
}

TEST_F(TestRf, EachRadioSendsCountedPacketsOnItsChannel)
{
    struct {
        int radio;
        const char* module;
        Bytes prefix;    // what precedes the 16 bytes in a packet window
        Bytes channel;   // the window that sets RF channel 33
    } cases[] = {
        {CYRF6936, "CYRF6936", {0xA0}, {0x80, 33}},
        {A7105, "A7105", {0xE0, 0x05}, {0x0F, 33}},
        {CC2500, "CC2500", {0x7F}, {0x0A, 33}},
        {NRF24L01, "NRF24l01", {0xA0}, {0x25, 33}},
    };
    for (auto& c : cases) {
        Options((s16)c.radio, 5, 33, 10);
        SpiRecord rec;
        testing::internal::CaptureStdout();
        PROTOCOL_Init(0);
        // The first packet comes after 20000 ms and a rate of 10 spaces the rest 10000 ms apart,
        // so packets fall at 20, 30, 40 and 50 s: four, numbered 0 to 3 in their first byte.
        SIM_RunMs(20000 + 3 * 10000);
        std::string out = testing::internal::GetCapturedStdout();
        auto w = rec.Stop();
        EXPECT_NE(out.find("TestRF: Proto: " + std::to_string(c.radio) + "\n"), std::string::npos) << out;
        std::vector<u32> ms;
        auto p = Payloads(w, c.prefix, &ms);
        ASSERT_EQ(p.size(), 4u) << c.module;
        for (int i = 0; i < 4; i++) {
            Bytes expect(16, 0);
            expect[0] = (u8)i;
            EXPECT_EQ(p[i], expect) << c.module << " " << i;
        }
        EXPECT_EQ(ms[1] - ms[0], 10000u) << c.module;
        EXPECT_TRUE(Has(w, c.module, c.channel)) << c.module;
        PROTOCOL_DeInit();
    }
}

TEST_F(TestRf, OptionsOutsideTheirRangesTakeTheNearestEnd)
{
    // A new model's zeros: channel 1 and a packet every 5 ms.
    Options(CC2500, 0, 0, 0);
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(20000 + 5000);
    auto w = rec.Stop();
    std::vector<u32> ms;
    EXPECT_EQ(Payloads(w, {0x7F}, &ms).size(), 2u);
    EXPECT_TRUE(Has(w, "CC2500", {0x0A, 1}));
    // Radio 9 becomes the NRF24L01, channel 200 becomes 85, and rate 99 becomes 50, which puts the
    // second packet 50000 ms after the first.
    Options(9, 0, 200, 99);
    SpiRecord rec2;
    PROTOCOL_Init(0);
    SIM_RunMs(20000 + 50000);
    w = rec2.Stop();
    ms.clear();
    EXPECT_EQ(Payloads(w, {0xA0}, &ms).size(), 2u);
    // The packet prefix 0xA0 is shared with the CYRF6936, so this window is what proves which
    // radio was chosen.
    EXPECT_TRUE(Has(w, "NRF24l01", {0x25, 85}));
}

TEST_F(TestRf, AnAbsentModuleSendsNothing)
{
    Options(CC2500, 5, 33, 10);
    Transmitter.module_enable[CC2500].port = 0;
    SpiRecord rec;
    testing::internal::CaptureStdout();
    PROTOCOL_Init(0);
    // Only the resets of the modules that are present; no timer runs.
    auto init = rec.Stop();
    for (auto& x : init)
        EXPECT_EQ(x.module, "NRF24l01");
    SpiRecord after;
    // Three times the 20000 ms after which a present module would send its first packet.
    SIM_RunMs(60000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(after.Stop().empty());
    EXPECT_EQ(out, "TestRF: no CC2500 module\n");
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 6);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
}
