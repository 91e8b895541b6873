// The standard mixer mode for collective-pitch helicopters: the map from
// flight functions to mixer destinations and from function switches to the
// transmitter's switches, the check that a model has the shape the standard
// pages need, the adaptation to a protocol's channel order and the rewrite of
// the switch-dependent mixer lines. The mixer engine itself knows no modes.
#pragma once

#include "common.h"

// The function switches, indexes of MappedSimpleChannels.switches.
enum FunctionSwitch {
    SWITCHFUNC_FLYMODE = 0,
    SWITCHFUNC_HOLD,
    SWITCHFUNC_GYROSENSE,
    SWITCHFUNC_DREXP_AIL,
    SWITCHFUNC_DREXP_ELE,
    SWITCHFUNC_DREXP_RUD,
    SWITCHFUNC_LAST,
};

// The two output channels (destinations) the gyro gain may go to.
enum GyroOutput {
    GYROOUTPUT_GEAR = 4,   // channel 5
    GYROOUTPUT_AUX2 = 6,   // channel 7
};

// Destinations are mixer destination numbers (0-15 outputs, 16-25 virtual
// channels); switches are source bytes naming a position of the switch.
struct MappedSimpleChannels {
    u8 aile;          // the aileron function (a cyclic input)
    u8 elev;          // the elevator function (a cyclic input)
    u8 throttle;      // the throttle's output channel
    u8 rudd;          // the rudder's output channel
    u8 pitch;         // the collective pitch (a cyclic input)
    u8 gear;          // gyro output on channel 5
    u8 aux2;          // gyro output on channel 7
    u8 actual_aile;   // output channel of the aileron servo mix (cyclic 1)
    u8 actual_elev;   // output channel of the elevator servo mix (cyclic 2)
    u8 switches[SWITCHFUNC_LAST];
};

// The map of the standard-mode model in use; all 0 until one is loaded.
extern struct MappedSimpleChannels mapped_std_channels;

// "Advanced" for the advanced mode, "Standard" for anything else (translated).
const char* STDMIXER_ModeName(int mode);

// After a model or template load. In the standard mode: fills the map, reads
// the switches from the model's lines and rewrites the switch-dependent
// lines. A standard-mode model without the standard shape is left as it is
// and opened in the advanced mode instead; the next STDMIXER_TakeRefusal
// reports it.
void STDMIXER_Preset();
// The same after a template load, without the refusal: a template is fitted
// to the switches of this transmitter (a group gets one line per position the
// switch has here), as the user asked for it in place of the model's lines.
void STDMIXER_PresetTemplate();

// 1 when the model has the shape the standard pages show. Fills the map's
// destinations for the model's protocol and reads its switches first (its
// mixer lines are not changed); a model that fails is named on the console.
unsigned STDMIXER_ValidateTraditionModel();

// Adapts the model to the channel order of its protocol: the throttle lines,
// its hold safety switch and the timers' start source follow the throttle
// channel; the aileron and elevator servos take the cyclic templates.
void STDMIXER_SetChannelOrderByProtocol();

// Reads `switches` from the model's switched lines.
void STDMIXER_InitSwitches();

// Rewrites the switch-dependent lines of every function from `switches`.
void STDMIXER_SaveSwitches();

// The rewrite for one destination: one line per position of the function's
// switch; with thold_sw (the first position of the hold switch) a hold line
// set last is kept after them, switched by thold_sw inverted.
void save_switch(unsigned dest, enum FunctionSwitch switch_type, unsigned thold_sw);

// The positions of the switch a source byte names a position of (2 or 3;
// 1 for none), fitted or not: the number of lines of a function it switches.
int STDMIXER_NumSwitchPos(unsigned sw);

// 1 once after a load refused a standard-mode model (it was opened in the
// advanced mode); the pages then offer the reset for the standard mixer.
unsigned STDMIXER_TakeRefusal();
