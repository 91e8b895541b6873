// The Transmitter record: radio-wide settings and the fitted hardware, held in
// the one `Transmitter` (config/tx.cpp), loaded from hardware.ini and tx.ini at
// start-up and written back to tx.ini when it changed.
#pragma once

#include "common.h"

// Plain value types gathered by value in one global record, which other modules read directly with
// no accessor in between. The timer code, for instance, takes the stick mode, the inactivity
// period and the countdown marks from it each time it runs, so a changed setting takes effect on
// the next pass.
enum AudioPlayers {
    AUDIO_NONE = 0,
    AUDIO_AUDIOFX,
    AUDIO_DF_PLAYER,
    AUDIO_LAST,
    AUDIO_DISABLED,
};

enum Mode {
    MODE_1 = 1,
    MODE_2,
    MODE_3,
    MODE_4,
};

struct mcu_pin {
    u32 port;
    u16 pin;
};

struct StickCalibration {
    u16 max;
    u16 min;
    u16 zero;
};

struct TouchCalibration {
    s32 xscale;
    s32 yscale;
    s32 xoffset;
    s32 yoffset;
};

struct AutoDimmer {
    u32 timer;
    u8 backlight_dim_value;
};

// All three are in milliseconds. A zero in either prealert field turns pre-alerts off, and a zero
// timeup_interval silences the repeats past zero; the timer code tests for zero before dividing by
// an interval.
struct CountDownTimerSettings {
    u32 prealert_time;
    u16 prealert_interval;
    u16 timeup_interval;
};

#define NUM_TX_MODULES 5
#define INP_HAS_CALIBRATION 6

struct Transmitter {
    u8 current_model;
    u8 language;
    u8 backlight;
    u8 contrast;
    u8 telem;
    u8 music_shutdown;
    u8 extra_hardware;
    enum AudioPlayers audio_player;
    u8 audio_vol;
    u8 audio_uart5;
    enum Mode mode;
    u16 batt_alarm;
    u16 batt_critical;
    u16 batt_warning_interval;
    u16 telem_alert_interval;
    // Minutes without activity before the alarm: 5 gives 300000 ms, 0 keeps TIMER_Update from
    // running it.
    u8 power_alarm;
    u8 splash_delay;
    u8 volume;
    u8 module_poweramp;
    u8 vibration_state;
    u32 ignore_src;
    u32 ignore_buttons;
    struct mcu_pin module_enable[NUM_TX_MODULES];
    u8 module_config[NUM_TX_MODULES];
    u32 txid;
    struct StickCalibration calibration[INP_HAS_CALIBRATION];
    struct TouchCalibration touch;
    struct AutoDimmer auto_dimmer;
    struct CountDownTimerSettings countdown_timer_settings;
};

extern struct Transmitter Transmitter;
