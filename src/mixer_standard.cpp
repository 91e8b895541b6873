// The standard mixer mode. A standard-mode model has a fixed shape: each
// flight function on a known destination, and each position of the flight-mode
// and rate switches one replace line, the first without a switch and line i
// switched by position i, so that later lines replace earlier ones. Owns the
// function map `mapped_std_channels` and the refusal of a model loaded in the
// standard mode without that shape.
#include "mixer_standard.h"

#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "timer.h"

struct MappedSimpleChannels mapped_std_channels;

// Fixed destinations of the standard shape.
#define STD_AILE 16    // virtual channel 1
#define STD_ELEV 17    // virtual channel 2
#define STD_PITCH 18   // virtual channel 3
#define STD_RUDD 3     // channel 4
#define STD_UNUSED_DEST 25   // virtual channel 10 must stay free
// Output channels 1-3 carry throttle, aileron and elevator in some order.
#define ORDER_POSITIONS 3
#define NUM_CYCLIC_OUTPUTS 3
// A function has at most one line per position of a three-position switch,
// the pitch one more for throttle hold.
#define MAX_SWITCH_POS 3
#define MAX_GROUP_LINES (MAX_SWITCH_POS + 1)

// The order of the channels when the protocol has none.
static const u8 EATRG[PROTO_MAP_LEN] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_SWB1};
// The switches of a new standard-mode model, by function switch.
static const u8 preset_switches[SWITCHFUNC_LAST] = {INP_FMOD0, INP_SWB0, INP_SWC0, INP_SWD0, INP_SWD0, INP_FMOD0};

static u8 refused;

static const u8* channel_order();
static void preset_map();
static unsigned check_shape();
static int count_lines(unsigned dest);
static int switch_positions(enum FunctionSwitch type);
static int group_fails(unsigned dest, int lines, int positions, int hold);

const char* STDMIXER_ModeName(int mode)
{
    return _tr(mode == MIXER_ADVANCED ? "Advanced" : "Standard");
}

void STDMIXER_Preset()
{
    if (Model.mixer_mode == MIXER_ADVANCED)
        return;
    preset_map();
    // A model that does not fit is kept as it is: rewriting its lines to the
    // shape would throw away what the standard pages cannot show.
    if (!check_shape()) {
        Model.mixer_mode = MIXER_ADVANCED;
        refused = 1;
        tfp_printf("Standard mixer: the model is opened in the advanced mode\n");
        return;
    }
    STDMIXER_SaveSwitches();
}

void STDMIXER_PresetTemplate()
{
    if (Model.mixer_mode == MIXER_ADVANCED)
        return;
    preset_map();
    STDMIXER_SaveSwitches();
}

// The map is filled for this model before counting, so the answer depends on
// the model alone and not on which model was loaded before.
unsigned STDMIXER_ValidateTraditionModel()
{
    preset_map();
    return check_shape();
}

void STDMIXER_SetChannelOrderByProtocol()
{
    CLOCK_ResetWatchdog();
    struct MappedSimpleChannels* map = &mapped_std_channels;
    const u8* order = channel_order();
    u8 safetysw = 0;
    s16 safetyval = 0;
    // Every channel order holds throttle, aileron and elevator on outputs 1-3.
    unsigned servo[ORDER_POSITIONS] = {map->throttle, map->actual_aile, map->actual_elev};
    for (unsigned i = 0; i < ORDER_POSITIONS; i++) {
        if (Model.limits[i].safetysw) {
            safetysw = Model.limits[i].safetysw;
            safetyval = Model.limits[i].safetyval;
        }
        if (order[i] == INP_THROTTLE)
            servo[0] = i;
        else if (order[i] == INP_AILERON)
            servo[1] = i;
        else if (order[i] == INP_ELEVATOR)
            servo[2] = i;
    }
    map->throttle = (u8)servo[0];
    map->actual_aile = (u8)servo[1];
    map->actual_elev = (u8)servo[2];
    Model.limits[map->throttle].safetysw = safetysw;
    Model.limits[map->throttle].safetyval = safetyval;
    Model.limits[map->actual_aile].safetysw = 0;
    Model.limits[map->actual_aile].safetyval = 0;
    Model.limits[map->actual_elev].safetysw = 0;
    Model.limits[map->actual_elev].safetyval = 0;
    Model.templates[map->throttle] = MIXERTEMPLATE_COMPLEX;
    Model.templates[map->actual_aile] = MIXERTEMPLATE_CYC1;
    Model.templates[map->actual_elev] = MIXERTEMPLATE_CYC2;
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        struct Mixer* m = &Model.mixers[i];
        if (!MIXER_SRC(m->src))
            continue;
        if (m->dest == STD_UNUSED_DEST)
            m->src = 0;
        else if (MIXER_MUX(m) == MUX_REPLACE && m->src == INP_THROTTLE && m->dest < NUM_OUT_CHANNELS)
            m->dest = map->throttle;
    }
    Model.templates[STD_UNUSED_DEST] = MIXERTEMPLATE_NONE;
    map->aile = STD_AILE;
    map->elev = STD_ELEV;
    // Closes the gaps of removed lines and regroups the moved ones; lines left
    // on a channel that now carries a servo mix go, as at the next load.
    MIXER_SetMixers(nullptr, 0);
    // A timer that a switch starts counts while the throttle is up; the
    // inversion the user chose stays.
    for (unsigned t = 0; t < NUM_TIMERS; t++) {
        if (Model.timer[t].src)
            Model.timer[t].src = (u8)((Model.timer[t].src & SRC_INVERT) | (map->throttle + SRC_FIRST_OUTPUT));
        TIMER_Reset((u8)t);
    }
    CLOCK_ResetWatchdog();
}

void STDMIXER_InitSwitches()
{
    struct MappedSimpleChannels* map = &mapped_std_channels;
    if (Model.limits[map->throttle].safetysw)
        map->switches[SWITCHFUNC_HOLD] = (u8)MIXER_SRC(Model.limits[map->throttle].safetysw);
    enum { FOUND_GYRO = 1, FOUND_RUDD = 2, FOUND_AILE = 4, FOUND_ELEV = 8, FOUND_FLYMODE = 16, FOUND_ALL = 31 };
    unsigned found = 0;
    for (unsigned i = 0; i < NUM_MIXERS && found != FOUND_ALL; i++) {
        const struct Mixer* m = &Model.mixers[i];
        if (!MIXER_SRC(m->src) || MIXER_MUX(m) != MUX_REPLACE || !m->sw)
            continue;
        if (!(found & FOUND_GYRO) && (m->dest == map->gear || m->dest == map->aux2)) {
            map->switches[SWITCHFUNC_GYROSENSE] = m->sw;
            found |= FOUND_GYRO;
        } else if (!(found & FOUND_RUDD) && m->dest == map->rudd) {
            map->switches[SWITCHFUNC_DREXP_RUD] = m->sw;
            found |= FOUND_RUDD;
        } else if (!(found & FOUND_AILE) && m->dest == map->aile) {
            map->switches[SWITCHFUNC_DREXP_AIL] = m->sw;
            found |= FOUND_AILE;
        } else if (!(found & FOUND_ELEV) && m->dest == map->elev) {
            map->switches[SWITCHFUNC_DREXP_ELE] = m->sw;
            found |= FOUND_ELEV;
        } else if (!(found & FOUND_FLYMODE) && m->dest == STD_PITCH && !MIXER_SRC_IS_INV(m->sw)) {
            // An inverted switch marks the hold line, never a flight mode.
            map->switches[SWITCHFUNC_FLYMODE] = m->sw;
            found |= FOUND_FLYMODE;
        }
    }
}

void STDMIXER_SaveSwitches()
{
    const struct MappedSimpleChannels* map = &mapped_std_channels;
    save_switch(map->gear, SWITCHFUNC_GYROSENSE, 0);
    save_switch(map->aux2, SWITCHFUNC_GYROSENSE, 0);
    save_switch(map->aile, SWITCHFUNC_DREXP_AIL, 0);
    save_switch(map->elev, SWITCHFUNC_DREXP_ELE, 0);
    save_switch(map->rudd, SWITCHFUNC_DREXP_RUD, 0);
    save_switch(map->throttle, SWITCHFUNC_FLYMODE, 0);
    save_switch(map->pitch, SWITCHFUNC_FLYMODE, INPUT_GetFirstSwitch(MIXER_SRC(map->switches[SWITCHFUNC_HOLD])));
}

// The hold line is told apart by its inverted switch: flight-mode lines are
// always switched by a position itself, the hold line by the hold switch's
// first position inverted. So a third flight-mode line is never taken for it,
// and it is still found after the hold switch was assigned anew.
void save_switch(unsigned dest, enum FunctionSwitch switch_type, unsigned thold_sw)
{
    struct Mixer lines[MAX_GROUP_LINES];
    int count = MIXER_GetMixers(dest, lines, MAX_GROUP_LINES);
    if (!count)
        return;
    unsigned sw = INPUT_GetFirstSwitch(MIXER_SRC(mapped_std_channels.switches[switch_type]));
    int n = switch_positions(switch_type);
    struct Mixer hold;
    int has_hold = thold_sw && count >= 2 && MIXER_SRC_IS_INV(lines[count - 1].sw);
    if (has_hold)
        hold = lines[--count];
    lines[0].sw = 0;
    for (int i = 1; i < n; i++) {
        if (i >= count)
            lines[i] = lines[i - 1];
        lines[i].sw = (u8)(sw + (unsigned)i);
    }
    count = n;
    if (has_hold) {
        lines[count] = hold;
        lines[count++].sw = (u8)(MIXER_SRC(thold_sw) | SRC_INVERT);
    }
    MIXER_SetMixers(lines, count);
}

// Counted by the switch's own positions, fitted or not: a model keeps its
// lines on a transmitter whose hardware file lacks some switches, and a line
// of a position that is not fitted is simply never switched on.
int STDMIXER_NumSwitchPos(unsigned sw)
{
    unsigned first = INPUT_GetFirstSwitch(MIXER_SRC(sw));
    if (first < INP_FIRST_SWITCH || first >= INP_LAST)
        return 1;
    int n = 1;
    while (first + (unsigned)n < INP_LAST && INPUT_SwitchPos(first + (unsigned)n) == n && n < MAX_SWITCH_POS)
        n++;
    return n;
}

unsigned STDMIXER_TakeRefusal()
{
    unsigned r = refused;
    refused = 0;
    return r;
}

// ---- Helpers -------------------------------------------------------------------

static const u8* channel_order()
{
    const u8* order = (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    return order ? order : EATRG;
}

// The destinations for the model's protocol, the preset switches, and the
// switches the model's lines use.
static void preset_map()
{
    struct MappedSimpleChannels* map = &mapped_std_channels;
    map->pitch = STD_PITCH;
    map->rudd = STD_RUDD;
    map->gear = GYROOUTPUT_GEAR;
    map->aux2 = GYROOUTPUT_AUX2;
    memcpy(map->switches, preset_switches, sizeof(map->switches));
    const u8* order = channel_order();
    for (unsigned i = 0; i < ORDER_POSITIONS; i++) {
        if (order[i] == INP_THROTTLE)
            map->throttle = (u8)i;
        else if (order[i] == INP_AILERON)
            map->actual_aile = (u8)i;
        else if (order[i] == INP_ELEVATOR)
            map->actual_elev = (u8)i;
    }
    map->aile = STD_AILE;
    map->elev = STD_ELEV;
    STDMIXER_InitSwitches();
}

// 1 when every function has one line per position of its switch (the pitch
// one more for hold), virtual channel 10 none, and three outputs carry the
// servo mixes; otherwise the first fault is named on the console. Lines of
// every rule count: the rewrite of a function takes all its lines, so a line
// of another rule there would be switched anew or dropped.
static unsigned check_shape()
{
    const struct MappedSimpleChannels* map = &mapped_std_channels;
    if (count_lines(STD_UNUSED_DEST)) {
        tfp_printf("Standard mixer: Virt10 must have no lines\n");
        return 0;
    }
    int flymode = switch_positions(SWITCHFUNC_FLYMODE);
    if (group_fails(map->throttle, count_lines(map->throttle), flymode, 0) ||
        group_fails(map->pitch, count_lines(map->pitch), flymode, 1) ||
        group_fails(map->aile, count_lines(map->aile), switch_positions(SWITCHFUNC_DREXP_AIL), 0) ||
        group_fails(map->elev, count_lines(map->elev), switch_positions(SWITCHFUNC_DREXP_ELE), 0) ||
        group_fails(map->rudd, count_lines(map->rudd), switch_positions(SWITCHFUNC_DREXP_RUD), 0))
        return 0;
    // The gyro is on channel 5 or 7; a channel without lines is not it.
    int gyro = switch_positions(SWITCHFUNC_GYROSENSE);
    int gear = count_lines(map->gear);
    int aux2 = count_lines(map->aux2);
    if ((gear && group_fails(map->gear, gear, gyro, 0)) || (aux2 && group_fails(map->aux2, aux2, gyro, 0)) ||
        (!gear && !aux2 && group_fails(map->gear, 0, gyro, 0)))
        return 0;
    int cyclic = 0;
    for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        if (Model.templates[ch] >= MIXERTEMPLATE_CYC1 && Model.templates[ch] <= MIXERTEMPLATE_CYC3)
            cyclic++;
    if (cyclic != NUM_CYCLIC_OUTPUTS) {
        tfp_printf("Standard mixer: %d channels have a servo mix instead of %d\n", cyclic, NUM_CYCLIC_OUTPUTS);
        return 0;
    }
    return 1;
}

// Lines with a source into dest.
static int count_lines(unsigned dest)
{
    int n = 0;
    for (unsigned i = 0; i < NUM_MIXERS; i++)
        if (MIXER_SRC(Model.mixers[i].src) && Model.mixers[i].dest == dest)
            n++;
    return n;
}

// Positions of the function's switch.
static int switch_positions(enum FunctionSwitch type)
{
    return STDMIXER_NumSwitchPos(mapped_std_channels.switches[type]);
}

// 1 (and a console line) when a destination's line count is not one per
// switch position, with hold also one more.
static int group_fails(unsigned dest, int lines, int positions, int hold)
{
    if (lines == positions || (hold && lines == positions + 1))
        return 0;
    char name[SOURCE_NAME_LEN];
    INPUT_SourceNameReal(name, dest + SRC_FIRST_OUTPUT);
    if (hold)
        tfp_printf("Standard mixer: %s needs %d or %d lines, has %d\n", name, positions, positions + 1, lines);
    else
        tfp_printf("Standard mixer: %s needs %d lines, has %d\n", name, positions, lines);
    return 1;
}
