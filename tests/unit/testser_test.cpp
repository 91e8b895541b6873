// Serial port test on the emulated clock: the settings and bytes the port is
// given, read back from the port record, and bytes fed to its receive handler.
// Also the PPM port's guard shared with the PPM output.
#include <gtest/gtest.h>

#include <cstring>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"

class TestSer : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.audio_player = AUDIO_AUDIOFX;
        Model.protocol = PROTOCOL_TESTSER;
        CLOCK_Init();
    }
    void TearDown() override { PROTOCOL_DeInit(); }
};

static std::string Body(const std::string& line)
{
    return line.substr(line.find(' ') + 1);
}

static std::vector<std::string> Bodies(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (auto& l : lines)
        out.push_back(Body(l));
    return out;
}

TEST_F(TestSer, SendHWithTheChosenSettings)
{
    // "Send H", 1000000 baud, seven bits, odd parity, 1.5 stop bits, half duplex.
    const s16 opts[] = {1, 2, 1, 2, 1, 1};
    memcpy(Model.proto_opts, opts, sizeof(opts));
    SpiRecord rec;
    PROTOCOL_Init(0);
    SIM_RunMs(10000 + 4000);
    std::string h20 = "UART";
    for (int i = 0; i < 20; i++)
        h20 += " 48";
    EXPECT_EQ(Bodies(rec.StopLines()), (std::vector<std::string>{"UART-RATE 1000000", "UART-FORMAT 1 2 1",
                                                                 "UART-DUPLEX 1", h20, h20}));
    // The voice module shared the port and is off for the run.
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DISABLED);
}

TEST_F(TestSer, ChangedOptionsApplyAtTheNextSend)
{
    Model.proto_opts[0] = 1;
    PROTOCOL_Init(0);
    SIM_RunMs(10000);
    SpiRecord rec;
    Model.proto_opts[1] = 1;  // 9600
    Model.proto_opts[3] = 1;  // even parity
    SIM_RunMs(4000);
    auto lines = Bodies(rec.StopLines());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "UART-RATE 9600");
    EXPECT_EQ(lines[1], "UART-FORMAT 0 1 0");
    EXPECT_EQ(lines[2].substr(0, 7), "UART 48");
}

TEST_F(TestSer, LoopbackSendsBackWhatArrivedUpToABufferFull)
{
    Transmitter.audio_uart5 = 1;
    PROTOCOL_Init(0);
    SIM_RunMs(9000);
    SpiRecord rec;
    for (int b : {0x01, 0x7F, 0xFE})
        EXPECT_EQ(EMU_UartReceive((u8)b), 1);
    SIM_RunMs(1000);
    for (int i = 0; i < 70; i++)
        EMU_UartReceive((u8)i);
    SIM_RunMs(4000 + 4000);
    auto lines = Bodies(rec.StopLines());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "UART 01 7f fe");
    // 64 of the 70 bytes fit; an empty buffer sends nothing.
    char last[8];
    snprintf(last, sizeof(last), " %02x", 63);
    EXPECT_EQ(lines[1].size(), 4u + 64 * 3);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), last);
    // The voice module has a port of its own.
    EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX);
    // A stopped port hands received bytes to nobody.
    PROTOCOL_DeInit();
    EXPECT_EQ(EMU_UartReceive(1), 0);
}

TEST_F(TestSer, OptionsOutOfRangeCountAsTheFirstEntry)
{
    const s16 opts[] = {7, 9, -1, 3, 40, 2};
    memcpy(Model.proto_opts, opts, sizeof(opts));
    SpiRecord rec;
    PROTOCOL_Init(0);
    auto lines = Bodies(rec.StopLines());
    EXPECT_EQ(lines, (std::vector<std::string>{"UART-RATE 115200", "UART-FORMAT 0 0 0", "UART-DUPLEX 0"}));
}

// The trainer port is an input while the model's PPM-in mode is set: neither
// protocol that drives it starts, and the voice module keeps the serial port.
TEST_F(TestSer, PortProtocolsDoNotStartOnAPpmInput)
{
    for (int proto : {PROTOCOL_PPM, PROTOCOL_TESTSER}) {
        Model.protocol = (enum Protocols)proto;
        Model.num_ppmin = PPMin_Pack(PPM_IN_TRAIN1, 8);
        SpiRecord rec;
        testing::internal::CaptureStdout();
        PROTOCOL_Init(0);
        SIM_RunMs(20000);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(rec.StopLines().empty()) << proto;
        EXPECT_NE(out.find("the port is the model's PPM input"), std::string::npos) << out;
        EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX);
        EXPECT_EQ(EMU_UartReceive(1), 0);
    }
}
