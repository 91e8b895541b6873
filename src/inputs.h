// Source numbers: every signal a model can use (sticks, knobs, switch positions,
// output and virtual channels, trainer inputs), their names, the page helpers
// that step through them, stick-mode mapping and the input change detector.
#pragma once

#include "common.h"

// Transmitter inputs 1..30; numbers above INP_LAST - 1 have no enumerator.
enum Input {
    INP_NONE = 0,
    INP_AILERON,
    INP_ELEVATOR,
    INP_THROTTLE,
    INP_RUDDER,
    INP_AUX4,
    INP_AUX5,
    INP_HOLD0,
    INP_HOLD1,
    INP_FMOD0,
    INP_FMOD1,
    INP_SWA0,
    INP_SWA1,
    INP_SWA2,
    INP_SWB0,
    INP_SWB1,
    INP_SWB2,
    INP_SWC0,
    INP_SWC1,
    INP_SWC2,
    INP_SWD0,
    INP_SWD1,
    INP_SWD2,
    INP_SWE0,
    INP_SWE1,
    INP_SWF0,
    INP_SWF1,
    INP_SWG0,
    INP_SWG1,
    INP_SWH0,
    INP_SWH1,
    INP_LAST,
};

#define NUM_TX_INPUTS (INP_LAST - 1)     // inputs 1..30
#define NUM_STICKS 4                     // inputs 1..4
#define NUM_AUX_KNOBS 2                  // inputs 5, 6
#define NUM_ANALOG_INPUTS (NUM_STICKS + NUM_AUX_KNOBS)
#define INP_FIRST_SWITCH INP_HOLD0
#define NUM_SWITCH_INPUTS (INP_LAST - INP_FIRST_SWITCH)   // 24 switch positions

#define NUM_OUT_CHANNELS 16
#define NUM_VIRT_CHANNELS 10
#define NUM_CHANNELS (NUM_OUT_CHANNELS + NUM_VIRT_CHANNELS)   // mixer destinations
#define MAX_PPM_IN_CHANNELS 8

// Ranges of the source number space.
#define SRC_FIRST_OUTPUT INP_LAST                                  // 31: Ch1
#define SRC_FIRST_VIRT (SRC_FIRST_OUTPUT + NUM_OUT_CHANNELS)       // 47: Virt1
#define SRC_FIRST_PPM (SRC_FIRST_VIRT + NUM_VIRT_CHANNELS)         // 57: PPM1
#define NUM_SOURCES (SRC_FIRST_PPM + MAX_PPM_IN_CHANNELS - 1)      // 64: highest number
static_assert(NUM_SOURCES == 64, "source numbers run 0..64");

// Bit 7 of a source byte inverts the source.
#define SRC_INVERT 0x80
#define MIXER_SRC(x) ((unsigned)(x) & 0x7f)
#define MIXER_SRC_IS_INV(x) (((unsigned)(x) & SRC_INVERT) != 0)
#define MIXER_SET_SRC_INV(x, inv) ((x) = (u8)((inv) ? ((x) | SRC_INVERT) : ((x) & ~SRC_INVERT)))

// Buffer size that holds every name the name functions produce.
#define SOURCE_NAME_LEN 20

// Source names. "Real" forms are for files (no user names for virtual
// channels); "AbbrevSwitch" forms leave out the switch position digit.
const char* INPUT_SourceName(char* str, unsigned src);
const char* INPUT_SourceNameReal(char* str, unsigned src);
const char* INPUT_SourceNameAbbrevSwitch(char* str, unsigned src);
const char* INPUT_SourceNameAbbrevSwitchReal(char* str, unsigned src);

// Switch geometry.
int INPUT_SwitchPos(unsigned src);
int INPUT_NumSwitchPos(unsigned src);
unsigned INPUT_GetFirstSwitch(unsigned sw);

// Selection helpers for the pages; results stay within 0..NUM_SOURCES.
unsigned INPUT_SelectInput(unsigned src, unsigned new_source, u8* changed);
unsigned INPUT_SelectSource(unsigned src, int dir, u8* changed);
unsigned INPUT_SelectAbbrevSource(unsigned src, int dir);
unsigned INPUT_GetAbbrevSource(unsigned origval, unsigned newval, int dir);

// Alternative names accepted by the model reader.
#define NUM_TX_STICK_NAMES 4
extern const char* const tx_stick_names[NUM_TX_STICK_NAMES];
const char* INPUT_MapSourceName(unsigned idx, unsigned* val);

// Once per event-loop pass: reports the first moved input to the GUI and plays
// the per-switch and per-knob voice clips. Returns the reported source (0 none).
unsigned INPUT_CheckChanges();
