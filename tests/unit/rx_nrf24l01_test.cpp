// The virtual radio's nRF24L01-family receiver against the firmware's
// members: each member that waits for an answer to its bind packet gets one
// and leaves its open-ended bind, and the receiver then decodes its data
// packets (sticks at the centre, byte 127 or 128) on the hop channels.
// Every member is followed without a lost packet: the receiver listens on
// one channel, the next hop's, with the hop list from the bind packet or,
// where the bind packet has no room for it, from the ID. Lost packets are
// counted by the member's own slots, so SLT's pause between its frames of
// three packets is no loss, and a fifth of the packets lost on the air is a
// fifth of the slots.
// FY326's bind packet (on its three address bytes) and the answer, which
// starts 130 us after it, both fit into the 1500 us it listens.
#include "mixer.h"
#include "radio_rx_fixture.h"
#include "target/common/emu/radio/nrf24l01_model.h"
#include "telemetry.h"

class NrfReceiver : public NrfTransmitterFixture {
protected:
    NrfReceiver() : NrfTransmitterFixture(12) {}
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
        {"HM830", PROTOCOL_HM830, 0, 100000, 1}, {"ASSAN", PROTOCOL_ASSAN, 0, 100000, 1},
        {"iNAV", PROTOCOL_INAV, 0, 100000, 1},   {"GW008", PROTOCOL_GW008, 0, 100000, 1},
        {"FY326", PROTOCOL_FY326, 0, 100000, 1},
        {"CX10 Blue-A", PROTOCOL_CX10, 1, 200000, 1},
        // Members that bind without waiting for an answer, or in band.
        {"CX10", PROTOCOL_CX10, 0, 100000, 1},   {"Q303", PROTOCOL_Q303, 0, 100000, 1},
        {"MT99XX", PROTOCOL_MT99XX, 0, 100000, 1}, {"FQ777", PROTOCOL_FQ777, 0, 100000, 1},
        {"SLT", PROTOCOL_SLT, 0, 3000000, 1},    {"H377", PROTOCOL_H377, 0, 100000, 1},
        {"ESky", PROTOCOL_ESKY, 0, 4000000, 1},  {"HonTai", PROTOCOL_HONTAI, 0, 100000, 1},
        {"MJXq", PROTOCOL_MJXQ, 0, 100000, 1},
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

TEST_F(NrfReceiver, LostFramesAreCountedByTheMembersSlots)
{
    struct {
        const char* name;
        int protocol;
        u32 run_ms;
    } cases[] = {
        {"SLT", PROTOCOL_SLT, 20000000}, {"H377", PROTOCOL_H377, 2000000}, {"MT99XX", PROTOCOL_MT99XX, 2000000},
        {"HM830", PROTOCOL_HM830, 4000000}, {"iNAV", PROTOCOL_INAV, 4000000},
    };
    for (const auto& c : cases) {
        SetUp();
        Model.protocol = (enum Protocols)c.protocol;
        RADIO_RxUnbind();
        PROTOCOL_Init(0);
        SIM_RunMs(200000);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr) << c.name;
        ASSERT_EQ(st->link, RX_LINKED) << c.name;
        const u32 frames = st->frames, lost = st->lost_frames;
        AIR_SetLoss(20);
        SIM_RunMs(c.run_ms);
        AIR_SetLoss(0);
        EXPECT_EQ(st->link, RX_LINKED) << c.name;
        const double slots = (st->frames - frames) + (st->lost_frames - lost);
        EXPECT_GT(slots, 500) << c.name;
        EXPECT_NEAR((st->lost_frames - lost) / slots, 0.2, 0.05) << c.name;
        EXPECT_EQ(st->failsafe_events, 0u) << c.name;
        PROTOCOL_DeInit();
    }
}

// iNAV's data packets are acknowledged with the receiver's telemetry, which
// lands in the DSM value set while "Telemetry" is "On", and nowhere while it
// is "Off"; the link is followed the same either way.
TEST_F(NrfReceiver, InavAcknowledgementsCarryTheSensorsIntoTheStore)
{
    for (int on : {1, 0}) {
        SetUp();
        memset(&Telemetry, 0, sizeof(Telemetry));
        Model.protocol = PROTOCOL_INAV;
        Model.proto_opts[0] = on ? 0 : 1;
        RADIO_SetSensor(RADIO_SENSOR_RXBATT, 5120);
        RADIO_SetSensor(RADIO_SENSOR_BATT, 12340);
        RADIO_SetSensor(RADIO_SENSOR_RPM, 4321);
        RADIO_SetSensor(RADIO_SENSOR_TEMP, -12);
        RADIO_SetSensor(RADIO_SENSOR_CURRENT, 9840);
        RADIO_SetSensor(RADIO_SENSOR_ALT, -35);
        RADIO_RxUnbind();
        PROTOCOL_Init(0);
        SIM_RunMs(100000);
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->link, RX_LINKED) << on;
        EXPECT_EQ(st->lost_frames, 0u) << on;
        EXPECT_GE(st->telemetry_sent, st->frames - 1) << on;
        const s32 want[][2] = {
            {TELEM_DSM_FLOG_VOLT1, 512}, {TELEM_DSM_FLOG_VOLT2, 1234}, {TELEM_DSM_FLOG_RPM1, 4321},
            {TELEM_DSM_FLOG_TEMP1, -12}, {TELEM_DSM_AMPS1, 984 * 1000 / 19679}, {TELEM_DSM_ALTITUDE, -350},
        };
        for (const auto& w : want)
            EXPECT_EQ(Telemetry.value[w[0]], on ? w[1] : 0) << "value " << w[0] << " telemetry " << on;
        PROTOCOL_DeInit();
    }
    const s32 defaults[RADIO_SENSOR_COUNT] = {-1, 5000, 11100, 25, 0, 0, 0};
    for (int s = 0; s < RADIO_SENSOR_COUNT; s++)
        RADIO_SetSensor(s, defaults[s]);
}

// A stand-in receiver that acknowledges iNAV data packets with a payload of
// its own.
static struct {
    int station;
    struct AirFrame ack;
} fake;

static void fake_heard(const struct AirFrame* f, int crc_ok, u8)
{
    if (!crc_ok)
        return;
    struct AirFrame a = fake.ack;
    a.freq_khz = f->freq_khz;
    AIR_Send(fake.station, &a, NRFMODEL_AirTime(250000, a.addr_len, 1, a.len, 2));
}

static struct AirStation fake_station = {"fake iNAV receiver", AIR_RECEIVER, {}, fake_heard};

// Acknowledgement payloads of another length or without the telemetry mark
// leave the store as it was; a sound one is taken.
TEST_F(NrfReceiver, InavIgnoresUnsoundTelemetryPayloads)
{
    Model.protocol = PROTOCOL_INAV;
    RADIO_RxUnbind();
    PROTOCOL_Init(0);
    SIM_RunMs(100000);
    ASSERT_EQ(RADIO_RxState()->link, RX_LINKED);
    const s32 volt = Telemetry.value[TELEM_DSM_FLOG_VOLT1];
    // The receiver's listen is the transmitter's data address and framing.
    struct AirListen data = {};
    for (int i = 0; AIR_Station(i); i++)
        if (AIR_Station(i)->side == AIR_RECEIVER)
            data = AIR_Station(i)->listen;
    // The receiver goes to another transmitter; the stand-in answers instead.
    RADIO_RxBindTo(0x01020304);
    fake.station = AIR_Attach(&fake_station);
    struct AirListen l = data;
    l.freq_khz = AIR_ANY_FREQ;
    AIR_Listen(fake.station, &l);
    struct {
        const char* what;
        u8 mark;
        u8 len;
        int taken;
    } cases[] = {
        {"another mark", 0x55, 16, 0},
        {"one byte short", 0x54, 15, 0},
        {"one byte long", 0x54, 17, 0},
        {"sound", 0x54, 16, 1},
    };
    for (const auto& c : cases) {
        memset(&fake.ack, 0, sizeof(fake.ack));
        fake.ack.family = AIR_NRF24L01;
        fake.ack.addr_len = data.addr_len;
        memcpy(fake.ack.addr, data.addr, data.addr_len);
        fake.ack.crc_seed = data.crc_seed;
        fake.ack.power = 7;
        fake.ack.len = c.len;
        fake.ack.data[0] = c.mark;
        fake.ack.data[2] = 0x09;   // 7.77 V
        fake.ack.data[3] = 0x03;
        SIM_RunMs(40000);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], c.taken ? 777 : volt) << c.what;
    }
    PROTOCOL_DeInit();
}
