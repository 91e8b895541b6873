// The virtual radio's nRF24L01-family receiver against the firmware's
// members: each member that waits for an answer to its bind packet gets one
// and leaves its open-ended bind, and the receiver then decodes its data
// packets (sticks at the centre, byte 127 or 128) on the hop channels.
// The members whose bind packet carries their whole hop list are followed
// without a lost packet: the receiver listens on one channel, the next hop's.
// FY326 is not among them: its 15-byte answer at 250 kbit/s cannot reach the
// transmitter within the 1500 us it listens after its bind packet.
#include <gtest/gtest.h>

#include <cstring>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/sim/sim.h"

class NrfReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
        Model.num_channels = 12;
        Model.tx_power = TXPOWER_10mW;
        CLOCK_Init();
        RADIO_SetOn(1);
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        RADIO_SetOn(0);
    }
};

TEST_F(NrfReceiver, MembersBindAndTheirPacketsAreDecoded)
{
    struct {
        const char* name;
        int protocol;
        int format;     // option 0
        u32 run_ms;
        int follows;    // tuned to one hop channel once linked
    } cases[] = {
        {"HM830", PROTOCOL_HM830, 0, 100000, 0}, {"ASSAN", PROTOCOL_ASSAN, 0, 100000, 1},
        {"iNAV", PROTOCOL_INAV, 0, 100000, 1},   {"GW008", PROTOCOL_GW008, 0, 100000, 1},
        {"CX10 Blue-A", PROTOCOL_CX10, 1, 200000, 1},
        // Members that bind without waiting for an answer, or in band.
        {"CX10", PROTOCOL_CX10, 0, 100000, 1},   {"Q303", PROTOCOL_Q303, 0, 100000, 1},
        {"MT99XX", PROTOCOL_MT99XX, 0, 100000, 0}, {"FQ777", PROTOCOL_FQ777, 0, 100000, 0},
        {"SLT", PROTOCOL_SLT, 0, 3000000, 0},    {"H377", PROTOCOL_H377, 0, 100000, 0},
        {"ESky", PROTOCOL_ESKY, 0, 4000000, 1},  {"HonTai", PROTOCOL_HONTAI, 0, 100000, 1},
        {"MJXq", PROTOCOL_MJXQ, 0, 100000, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        Model.protocol = (enum Protocols)c.protocol;
        Model.proto_opts[0] = (s16)c.format;
        RADIO_RxUnbind();
        PROTOCOL_Init(0);
        SIM_RunMs(c.run_ms);
        EXPECT_FALSE(PROTOCOL_Binding()) << c.name;
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr) << c.name;
        EXPECT_EQ(st->link, RX_LINKED) << c.name;
        EXPECT_GT(st->frames, 10u) << c.name;
        EXPECT_EQ(st->ignored, 0u) << c.name;
        if (c.follows) {
            EXPECT_EQ(st->lost_frames, 0u) << c.name;
        }
        const struct AirStation* rx = nullptr;
        for (int i = 0; AIR_Station(i); i++)
            if (AIR_Station(i)->side == AIR_RECEIVER)
                rx = AIR_Station(i);
        ASSERT_NE(rx, nullptr) << c.name;
        EXPECT_EQ(rx->listen.freq_khz != AIR_ANY_FREQ, c.follows != 0) << c.name;
        for (int ch = 0; ch < 4; ch++)
            EXPECT_NEAR(st->pulse_us[ch], 1500, 2) << c.name << " channel " << ch + 1;
        PROTOCOL_DeInit();
    }
}
