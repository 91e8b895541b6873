// USB joystick: a report of eight signed axes (channels 1-8) and four buttons
// (channels 9-12), handed to the USB layer whenever it has delivered the
// previous one. Owns the report buffer; runs in the protocol timer.
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"

#define USBHID_MAX_CHANNELS 12
#define USBHID_DEFAULT_CHANNELS 6
#define USBHID_AXES 8
#define USBHID_BUTTONS 4
#define USBHID_REPORT_LEN (USBHID_AXES + 1)

static const u16 FIRST_DELAY_US = 1000;
// The host polls the joystick at 20 Hz: one report every 50 ms. Radio timing
// in this build runs 1000 times slower than written (the protocol timer counts
// its microseconds as milliseconds); a joystick that moved every 50 s could
// not be flown, so the report period is given in the timer's own units.
static const u16 REPORT_PERIOD = 50;
// An axis is the channel in whole per cent, limited to a signed byte.
static const s32 AXIS_UNIT = CHAN_MAX_VALUE / 100;
static const s32 AXIS_LIMIT = 127;

static s8 packet[USBHID_REPORT_LEN];
static u8 num_channels;

static void usbhid_init();
static void build_report();
static u16 usbhid_cb();

const void* USBHID_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        usbhid_init();
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
        HID_Disable();
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(USBHID_MAX_CHANNELS);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(USBHID_DEFAULT_CHANNELS);
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_RESULT(0);
    }
}

static void usbhid_init()
{
    CLOCK_StopTimer();
    num_channels = Model.num_channels;
    PrevXferComplete = 1;
    HID_Enable();
    CLOCK_StartTimer(FIRST_DELAY_US, usbhid_cb);
}

static void build_report()
{
    for (int i = 0; i < USBHID_AXES; i++) {
        s32 v = i < num_channels ? Channels[i] / AXIS_UNIT : 0;
        packet[i] = (s8)(v > AXIS_LIMIT ? AXIS_LIMIT : v < -AXIS_LIMIT ? -AXIS_LIMIT : v);
    }
    // Like the axes, a button reads only a channel the model has.
    u8 buttons = 0;
    for (int i = 0; i < USBHID_BUTTONS; i++)
        if (USBHID_AXES + i < num_channels && Channels[USBHID_AXES + i] / AXIS_UNIT > 0)
            buttons |= 1 << i;
    packet[USBHID_AXES] = (s8)buttons;
}

static u16 usbhid_cb()
{
    if (PrevXferComplete) {
        build_report();
        HID_Write(packet, USBHID_REPORT_LEN);
    }
    return REPORT_PERIOD;
}
