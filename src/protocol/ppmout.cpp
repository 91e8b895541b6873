// PPM output on the trainer port: one pulse per channel, each made of a fixed
// low notch and a width that follows the channel, then the rest of the frame.
// Owns the pulse table the port reads; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"

#define PPM_MAX_CHANNELS 16
#define PPM_DEFAULT_CHANNELS 6
// Channel count while the options are unset.
#define PPM_UNSET_CHANNELS 10

static const u16 FIRST_DELAY_US = 1000;
static const u16 FRAME_PERIOD_US = 3000;
// Trainer and PPM-in modes sit in the top two bits of num_ppmin.
static const u8 PPM_IN_CONFIGURED = 64;

enum {
    PPM_CENTER = 0,
    PPM_DELTA,
    PPM_NOTCH,
    PPM_FRAME,
};
static const s16 DEFAULTS[] = {1100, 400, 400, 22500};

// Widths in microseconds; steps of 10 and 50 (100 and 500 for the frame).
static const char* const ppm_opts[] = {
    _tr_noop("Center PW"), "1000", "1800", "3276810", nullptr,
    _tr_noop("Delta PW"), "100", "700", "3276810", nullptr,
    _tr_noop("Notch PW"), "100", "500", "3276810", nullptr,
    _tr_noop("Frame Size"), "10000", "30000", "32768100", nullptr,
    nullptr,
};

// One width per channel, the frame width, then the terminating 0.
static volatile u16 pulses[PPM_MAX_CHANNELS + 2];
static u8 num_channels;

static void apply_defaults();
static int channel_count();
static void ppmout_init();
static u16 ppmout_cb();

const void* PPMOUT_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        ppmout_init();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
        PWM_Stop();
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(channel_count());
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(PPM_DEFAULT_CHANNELS);
    case PROTOCMD_GETOPTIONS:
        apply_defaults();
        return ppm_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

static void apply_defaults()
{
    if (Model.proto_opts[PPM_CENTER])
        return;
    for (unsigned i = 0; i < NUM_ELEMS(DEFAULTS); i++)
        Model.proto_opts[i] = DEFAULTS[i];
}

// As many pulses as fit into the frame after its closing notch.
static int channel_count()
{
    const s16* o = Model.proto_opts;
    int pulse = o[PPM_CENTER] + o[PPM_DELTA] + o[PPM_NOTCH];
    // Options damaged in the file could leave no width to divide by.
    if (!o[PPM_CENTER] || pulse <= 0)
        return PPM_UNSET_CHANNELS;
    int n = (o[PPM_FRAME] - o[PPM_NOTCH]) / pulse;
    return n > PPM_MAX_CHANNELS ? PPM_MAX_CHANNELS : n;
}

static void ppmout_init()
{
    CLOCK_StopTimer();
    if (Model.num_ppmin >= PPM_IN_CONFIGURED) {
        tfp_printf("PPM: the port is the model's PPM input\n");
        return;
    }
    PWM_Initialize();
    num_channels = Model.num_channels > PPM_MAX_CHANNELS ? PPM_MAX_CHANNELS : Model.num_channels;
    apply_defaults();
    CLOCK_StartTimer(FIRST_DELAY_US, ppmout_cb);
}

static u16 ppmout_cb()
{
    const s16* o = Model.proto_opts;
    for (int i = 0; i < num_channels; i++)
        pulses[i] = (u16)(Channels[i] * o[PPM_DELTA] / CHAN_MAX_VALUE + o[PPM_CENTER] + o[PPM_NOTCH]);
    pulses[num_channels] = (u16)o[PPM_FRAME];
    pulses[num_channels + 1] = 0;
    PPM_Enable((unsigned)o[PPM_NOTCH], pulses);
    return FRAME_PERIOD_US;
}
