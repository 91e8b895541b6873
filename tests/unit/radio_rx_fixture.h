// The fixtures the virtual radio's receiver tests share: a tester station of
// the test's own on a clean air, the model on a protocol with its receiver on
// and unbound, the clock stepped a millisecond at a time with the radio ticked
// at each, and frames sent to what the receiver listens for; and, for the
// tests against the firmware's own transmitters, a clean model and
// transmitter with the nRF24L01 module fitted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "config/tx.h"
#include "hal.h"
#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/radio.h"
#include "target/sim/sim.h"

typedef std::vector<u8> Bytes;

// The model's receiver's station: "NAME receiver".
static inline const struct AirStation* rx_station()
{
    const char* name = RADIO_RxName();
    for (int i = 0; name && AIR_Station(i); i++)
        if (strncmp(AIR_Station(i)->name, name, strlen(name)) == 0 && strstr(AIR_Station(i)->name, " receiver"))
            return AIR_Station(i);
    return nullptr;
}

// A frame on `freq` with the family, address and CRC set-up that `l` listens for.
static inline struct AirFrame rx_frame_for(const struct AirListen& l, u32 freq)
{
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = l.family;
    f.freq_khz = freq;
    memcpy(f.addr, l.addr, AIR_MAX_ADDR);
    f.addr_len = l.addr_len;
    f.crc_seed = l.crc_seed;
    return f;
}

class RadioRxFixture : public ::testing::Test {
protected:
    // `tester` goes on the air as the transmitter; `channel_freq` turns a
    // channel number into the frequency of a receiver that listens everywhere.
    RadioRxFixture(struct AirStation& tester, u32 (*channel_freq)(u8) = AIR_CyrfFreq)
        : tester_(tester), channel_freq_(channel_freq)
    {
    }

    int me = -1;

    // A bad frame: what it is, and how it is made from a good one (its bytes,
    // then the frame on the air).
    struct BadFrame {
        const char* what;
        std::function<void(Bytes&)> data;
        std::function<void(struct AirFrame&)> frame;
    };

    void Start(int protocol)
    {
        Model.protocol = (enum Protocols)protocol;
        RADIO_SetOn(1);
        RADIO_RxUnbind();
        AIR_SetLoss(0);
        AIR_SetJammed(0);
        AIR_SetInRange(1);
        me = AIR_Attach(&tester_);
    }
    void TearDown() override { RADIO_SetOn(0); }

    static void Run(u32 ms)
    {
        for (u32 i = 0; i < ms; i++) {
            SIM_SkipMs(1);
            RADIO_Tick(EMU_NowMs());
        }
    }
    static const struct AirStation* Receiver() { return rx_station(); }

    // `f` with `data` in it goes out, changed by `edit` first; then `after` ms
    // pass. The frames are short, so a receiver that retunes on its own clock
    // (a packet it missed) does so between them, not during one.
    void Transmit(struct AirFrame f, const Bytes& data, const std::function<void(struct AirFrame&)>& edit,
                  u32 after)
    {
        f.len = (u8)data.size();
        memcpy(f.data, data.data(), data.size());
        f.power = 7;
        if (edit)
            edit(f);
        AIR_Send(me, &f, 10);
        Run(after);
    }
    // `data` sent as the receiver listens for it, on channel `any_ch` when it
    // listens everywhere; `edit` changes the frame before it goes; then
    // `after` ms pass.
    void Send(const Bytes& data, u8 any_ch, const std::function<void(struct AirFrame&)>& edit = nullptr,
              u32 after = 20)
    {
        const struct AirStation* rx = Receiver();
        ASSERT_NE(rx, nullptr);
        const u32 freq = rx->listen.freq_khz == AIR_ANY_FREQ ? channel_freq_(any_ch) : rx->listen.freq_khz;
        Transmit(rx_frame_for(rx->listen, freq), data, edit, after);
    }

    // Each of `bad`, made from `good`, sent on channel `any_ch` with `after`
    // ms to follow: ignored and counted, no frame taken, output 1 still at
    // `pulse`.
    template <size_t N>
    void ExpectIgnored(const BadFrame (&bad)[N], const Bytes& good, u8 any_ch, u16 pulse, u32 after = 20)
    {
        const struct RxState* st = RADIO_RxState();
        ASSERT_NE(st, nullptr);
        for (const BadFrame& b : bad) {
            SCOPED_TRACE(b.what);
            Bytes p = good;
            if (b.data)
                b.data(p);
            const u32 frames = st->frames, ignored = st->ignored;
            RadioRxFixture::Send(p, any_ch, b.frame, after);
            EXPECT_EQ(st->ignored, ignored + 1);
            EXPECT_EQ(st->frames, frames);
            EXPECT_EQ(st->pulse_us[0], pulse);
        }
    }

private:
    struct AirStation& tester_;
    u32 (*channel_freq_)(u8);
};

// The firmware's transmitter with the nRF24L01 module fitted, a cleared model
// of `num_channels` channels at 10 mW and the virtual radio on; no protocol
// runs until the test starts one.
class NrfTransmitterFixture : public ::testing::Test {
protected:
    explicit NrfTransmitterFixture(u8 num_channels) : num_channels_(num_channels) {}

    void SetUp() override
    {
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.module_enable[NRF24L01].port = 0xBBBBBBBB;
        Model.num_channels = num_channels_;
        Model.tx_power = TXPOWER_10mW;
        CLOCK_Init();
        RADIO_SetOn(1);
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        RADIO_SetOn(0);
    }

private:
    u8 num_channels_;
};
