// The mixer engine: every 5 ms turns the inputs, through the model's mixer
// lines, swash mixes, trims and output limits, into the channel outputs.
// Owns the value table `raw`, the results `Channels` and the trim buttons.
#pragma once

#include "common.h"
#include "curves.h"
#include "inputs.h"

#define NUM_MIXERS 104
#define NUM_TRIMS 6
#define NUM_TRIM_VALUES 6   // one value per position of the trim's switch
#define NUM_SWASH_MIX 3     // aileron, elevator, collective
#define NUM_CYCLIC 3
#define CHAN_MAX_VALUE 10000
#define CHAN_MIN_VALUE -10000

enum MuxType {
    MUX_REPLACE = 0,
    MUX_MULTIPLY,
    MUX_ADD,
    MUX_MAX,
    MUX_MIN,
    MUX_DELAY,
    MUX_BEEP,
    MUX_VOICE,
    MUX_LAST,
};

enum TemplateType {
    MIXERTEMPLATE_NONE = 0,
    MIXERTEMPLATE_SIMPLE,
    MIXERTEMPLATE_EXPO_DR,
    MIXERTEMPLATE_COMPLEX,
    MIXERTEMPLATE_CYC1,
    MIXERTEMPLATE_CYC2,
    MIXERTEMPLATE_CYC3,
    MIXERTEMPLATE_MAX,
};

// Mixer line flags: the combining rule in bits 0-3, apply-trim in bit 4.
#define MIXER_MUX_MASK 0x0f
#define MIXER_APPLY_TRIM 0x10
#define MIXER_MUX(m) ((enum MuxType)((m)->flags & MIXER_MUX_MASK))
#define MIXER_SET_MUX(m, mux) ((m)->flags = (u8)(((m)->flags & ~MIXER_MUX_MASK) | ((mux) & MIXER_MUX_MASK)))
#define MIXER_APPLY_TRIM_SET(m) (((m)->flags & MIXER_APPLY_TRIM) != 0)
#define MIXER_SET_APPLY_TRIM(m, on) \
    ((m)->flags = (u8)((on) ? ((m)->flags | MIXER_APPLY_TRIM) : ((m)->flags & ~MIXER_APPLY_TRIM)))

struct Mixer {
    struct Curve curve;
    u8 src;
    u8 dest;      // 0..15 outputs, 16..25 virtual channels
    u8 sw;
    s8 scalar;
    s8 offset;
    u8 flags;
    u8 beep_lock;
    u8 voice_lock;
};

// Limit flags.
#define CH_REVERSE 0x01
#define CH_FAILSAFE_EN 0x02

#define DEFAULT_DISPLAY_FORMAT "%3d%%"
#define DISPLAY_FORMAT_LEN 16

struct Limit {
    u8 flags;
    u8 safetysw;
    s16 safetyval;
    u8 max;
    u8 min;
    u8 servoscale;
    u8 servoscale_neg;
    s8 failsafe;
    u8 speed;
    s16 subtrim;
    s16 displayscale;
    char displayformat[DISPLAY_FORMAT_LEN];
};

// Which stages of the output stage to apply.
enum LimitMask {
    APPLY_REVERSE = 0x01,
    APPLY_LIMITS = 0x02,
    APPLY_SAFETY = 0x04,
    APPLY_SUBTRIM = 0x08,
    APPLY_SCALAR = 0x10,
    APPLY_SPEED = 0x80,
    APPLY_ALL = 0xff,
};

// Trim step encoding: 1..99 tenths of a percent, 100..190 whole percent
// (step - 90), above that the trim acts as a switch.
#define TRIM_ONOFF 191
#define TRIM_TOGGLE 192
#define TRIM_MOMENTARY 193
#define TRIM_3POS 194
#define TRIM_MAX_STEP TRIM_3POS
#define TRIM_SWITCH_TYPE(step) ((step) >= TRIM_ONOFF)

struct Trim {
    u8 src;      // sticks in physical (mode 1) numbering
    u8 pos;      // button that moves the trim up
    u8 neg;      // button that moves it down
    u8 step;
    u8 sw;       // first position of the switch that selects a value
    s8 value[NUM_TRIM_VALUES];
};

enum SwashType {
    SWASH_TYPE_NONE = 0,
    SWASH_TYPE_120,
    SWASH_TYPE_120X,
    SWASH_TYPE_140,
    SWASH_TYPE_90,
    SWASH_TYPE_LAST,
};
#define SWASH_INV_ELEVATOR 0x01
#define SWASH_INV_AILERON 0x02
#define SWASH_INV_COLLECTIVE 0x04

// Trainer input: bits 6-7 of num_ppmin are the mode, bits 0-5 the channel count.
enum PPMInMode {
    PPM_IN_OFF = 0,
    PPM_IN_TRAIN1,   // PPM channels replace output channels
    PPM_IN_TRAIN2,   // PPM channels replace inputs
    PPM_IN_SOURCE,   // PPM channels are sources 57..64
};
#define PPMin_Mode(num_ppmin) ((enum PPMInMode)(((num_ppmin) >> 6) & 0x03))
#define PPMin_NumChannels(num_ppmin) ((num_ppmin) & 0x3f)
#define PPMin_Pack(mode, count) ((u8)((((mode) & 0x03) << 6) | ((count) & 0x3f)))

extern volatile s32 Channels[NUM_OUT_CHANNELS];

// Cycle.
void MIXER_Init();
void MIXER_CalcChannels();
void MIXER_UpdateRawInputs();
// Steps 2 on of the cycle on the value table given, its inputs as they stand:
// the lines, the swash mixes and the sixteen outputs into Channels.
void MIXER_EvalCycle(volatile s32* raw);
void MIXER_EvalMixers(volatile s32* raw);
void MIXER_ApplyMixer(struct Mixer* mixer, volatile s32* raw, const s32* orig_value);
s32 MIXER_CreateCyclicOutput(volatile s32* raw, unsigned cycnum);
s32 MIXER_ApplyLimits(unsigned channel, const struct Limit* limit, volatile s32* raw,
                      volatile s32* channels, unsigned flags);
s32 MIXER_GetChannel(unsigned channel, unsigned flags);
volatile s32* MIXER_GetInputs();
int MIXER_GetCachedInputs(s32* cache, unsigned threshold);
unsigned MIXER_MapChannel(unsigned channel);
s32 MIXER_GetSourceVal(unsigned idx, unsigned opts);
int MIXER_SourceAsBoolean(unsigned src);

// Editing.
struct Mixer* MIXER_GetAllMixers();
struct Trim* MIXER_GetAllTrims();
int MIXER_GetMixers(unsigned ch, struct Mixer* mixers, int count);
int MIXER_SetMixers(const struct Mixer* mixers, int count);
void MIXER_InitMixer(struct Mixer* mixer, unsigned ch);
enum TemplateType MIXER_GetTemplate(unsigned ch);
void MIXER_SetTemplate(unsigned ch, enum TemplateType value);
struct Limit* MIXER_GetLimit(unsigned ch);
void MIXER_SetLimit(unsigned ch, const struct Limit* limit);
void MIXER_SetDefaultLimit(struct Limit* limit);
int MIXER_GetChannelDisplayScale(unsigned ch);
const char* MIXER_GetChannelDisplayFormat(unsigned ch);
const char* MIXER_TemplateName(enum TemplateType t);
const char* MIXER_SwashType(enum SwashType t);

// Trims.
s8* MIXER_GetTrim(unsigned i);
s32 MIXER_GetTrimValue(unsigned i);
int MIXER_SourceHasTrim(unsigned src);
void MIXER_RegisterTrimButtons();
unsigned MIXER_UpdateTrim(u32 buttons, unsigned flags, void* data);
