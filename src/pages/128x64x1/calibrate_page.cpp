// Stick calibration: the sticks and knobs are centred (ENTER takes the centre),
// then moved to their ends (ENTER takes the extremes), then a last screen says
// it is done. The page holds the main loop in a loop of its own meanwhile,
// serving only the buttons and the screen, with the radio stopped. EXIT before
// the end puts the calibration back as it was. Owns the step of the run.
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "poweroff.h"
#include "protocol/interface.h"
#include "transmitter.h"

// Offset binary: reading 0 is the middle of the 16-bit converter range.
#define CONVERTER_MIDDLE 0x8000
#define CONVERTER_MAX 0xFFFF

enum CalibrateState {
    CALIB_CENTRE = 0,   // waiting for centred sticks
    CALIB_EXTREMES,     // sampling the ends
    CALIB_DONE,
    CALIB_ACCEPT,
    CALIB_CANCEL,
};

static struct tx_configure_page* const cp = &pagemem.u.tx_configure_page;
static enum CalibrateState calibrate_state;

static void run(int* power_off);
static void read_inputs(s32* readings);
static void show(const char* text);
static unsigned calibrate_buttons(u32 buttons, unsigned flags, void* data);

u16 CALIB_ConverterValue(s32 reading)
{
    s32 v = reading + CONVERTER_MIDDLE;
    return (u16)(v < 0 ? 0 : v > CONVERTER_MAX ? CONVERTER_MAX : v);
}

void CALIB_Start(struct StickCalibration* cal, const s32* readings)
{
    for (int i = 0; i < INP_HAS_CALIBRATION; i++) {
        cal[i].max = 0;
        cal[i].min = CONVERTER_MAX;
        cal[i].zero = CALIB_ConverterValue(readings[i]);
    }
}

void CALIB_Track(struct StickCalibration* cal, const s32* readings)
{
    for (int i = 0; i < INP_HAS_CALIBRATION; i++) {
        u16 v = CALIB_ConverterValue(readings[i]);
        if (v > cal[i].max)
            cal[i].max = v;
        if (v < cal[i].min)
            cal[i].min = v;
    }
}

void PAGE_CalibInit(int page)
{
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PROTOCOL_DeInit();
    calibrate_state = CALIB_CENTRE;
    memcpy(cp->calibration, Transmitter.calibration, sizeof(cp->calibration));
    show(_tr("Center all \nsticks and knobs\nthen press ENT"));
}

// The run starts on the page's first event, from the main loop rather than
// from inside the button press that opened the page. Leaving the page starts
// the radio that opening it stopped.
void PAGE_CalibEvent()
{
    BUTTON_RegisterCallback(&cp->action, 0xFFFFFFFF, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            calibrate_buttons, nullptr);
    int power_off = 0;
    run(&power_off);
    BUTTON_UnregisterCallback(&cp->action);
    if (calibrate_state == CALIB_CANCEL)
        memcpy(Transmitter.calibration, cp->calibration, sizeof(cp->calibration));
    PAGE_Pop();
    if (power_off)
        POWEROFF_Run();
    else
        PROTOCOL_Init(0); // the model transmits again, once its inputs are safe
}

// Until the run is accepted or cancelled: the buttons every 5 ms tick, the
// screen every 100 ms tick, the extremes on every pass, and in between the
// main loop's idle wait. The power switch ends the run (a run not yet done is
// dropped, as EXIT would drop it) and then powers off the orderly way, which
// saves the settings.
static void run(int* power_off)
{
    s32 readings[INP_HAS_CALIBRATION];
    while (calibrate_state != CALIB_ACCEPT && calibrate_state != CALIB_CANCEL) {
        CLOCK_ResetWatchdog();
        if (PWR_CheckPowerSwitch()) {
            calibrate_state = calibrate_state == CALIB_DONE ? CALIB_ACCEPT : CALIB_CANCEL;
            *power_off = 1;
            break;
        }
        if (priority_ready & (1 << MEDIUM_PRIORITY)) {
            priority_ready &= ~(1 << MEDIUM_PRIORITY);
            BUTTON_Handler();
        }
        if (priority_ready & (1 << LOW_PRIORITY)) {
            priority_ready &= ~((1 << LOW_PRIORITY) | (1 << MEDIUM_PRIORITY));
            GUI_RefreshScreen();
        }
        read_inputs(readings);
        CALIB_Track(Transmitter.calibration, readings);
        PWR_Sleep();
    }
}

static void read_inputs(s32* readings)
{
    for (int i = 0; i < INP_HAS_CALIBRATION; i++)
        readings[i] = CHAN_ReadRawInput(i + 1);
}

// The page's one label; a new one replaces the whole screen (removing every
// object redraws it from a cleared display).
static void show(const char* text)
{
    PAGE_RemoveAllObjects();
    GUI_CreateLabelBox(&gui_objs.u.calibrate.message, 1, 0, 0, 0, &DEFAULT_FONT, nullptr, nullptr, text);
}

// Only releases act; presses and long presses are taken, so nothing else sees
// them while the run lasts.
static unsigned calibrate_buttons(u32 buttons, unsigned flags, void* data)
{
    (void)data;
    if (!(flags & BUTTON_RELEASE))
        return 1;
    int enter = (buttons & CHAN_ButtonMask(BUT_ENTER)) != 0;
    int exit = (buttons & CHAN_ButtonMask(BUT_EXIT)) != 0;
    if (!enter && !exit)
        return 0;
    switch (calibrate_state) {
    case CALIB_CENTRE:
        if (exit) {
            calibrate_state = CALIB_CANCEL;
            break;
        }
        {
            s32 readings[INP_HAS_CALIBRATION];
            read_inputs(readings);
            CALIB_Start(Transmitter.calibration, readings);
        }
        show(_tr("Move sticks and knobs\nto max & min positions\nthen press ENT"));
        calibrate_state = CALIB_EXTREMES;
        break;
    case CALIB_EXTREMES:
        if (exit) {
            calibrate_state = CALIB_CANCEL;
            break;
        }
        for (int i = 0; i < INP_HAS_CALIBRATION; i++) {
            const struct StickCalibration* c = &Transmitter.calibration[i];
            tfp_printf("Input %d: Max: %d Min: %d Zero: %d\n", i + 1, c->max, c->min, c->zero);
        }
        show(_tr("Calibration done.\n \nPress ENT."));
        calibrate_state = CALIB_DONE;
        break;
    default:
        calibrate_state = CALIB_ACCEPT;
        break;
    }
    return 1;
}
