// Input sources: names of every source number, switch geometry, the stepping
// helpers of the source selectors and the once-per-loop change detector.
// Owns the detector's memory of the last analog readings and switch states.
#include "inputs.h"

#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "music.h"
#include "transmitter.h"
#include "ui.h"

// The shift makes readings fit the s8 memory: 10000 becomes 78.
#define COARSE_SHIFT 7           // analog readings are compared in units of 128
#define COARSE_THRESHOLD 35      // movement beyond this many units is reported
#define AUX_ANNOUNCE_MS 1000     // a knob is announced once it has been still this long
// Reported to the GUI in place of the reading when a switch turns on.
#define SWITCH_VALUE 10000

// Base name and position of every input 1..30 (entry 0 unused).
struct InputInfo {
    const char* name;
    s8 pos;   // -1 for sticks and knobs
};

// Indexed by source number, so the order must match the INP_ constants. The positions of one
// switch must be neighbours with the same name, rising from 0, because the switch helpers count
// and subtract along the table.
static const struct InputInfo input_info[INP_LAST] = {
    {_tr_noop("None"), -1},
    {"AIL", -1}, {"ELE", -1}, {"THR", -1}, {"RUD", -1}, {"AUX4", -1}, {"AUX5", -1},
    {"HOLD", 0}, {"HOLD", 1}, {"FMODE", 0}, {"FMODE", 1},
    {"SW A", 0}, {"SW A", 1}, {"SW A", 2},
    {"SW B", 0}, {"SW B", 1}, {"SW B", 2},
    {"SW C", 0}, {"SW C", 1}, {"SW C", 2},
    {"SW D", 0}, {"SW D", 1}, {"SW D", 2},
    {"SW E", 0}, {"SW E", 1}, {"SW F", 0}, {"SW F", 1},
    {"SW G", 0}, {"SW G", 1}, {"SW H", 0}, {"SW H", 1},
};

const char* const tx_stick_names[NUM_TX_STICK_NAMES] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};

struct SourceAlias {
    const char* name;
    u8 src;
};

// Names without a position stand for position 1 of their switch, as GEAR and GEAR1 both give
// INP_SWB1. Several names may share a source.
static const struct SourceAlias source_aliases[] = {
    {"DR", INP_SWD1}, {"RUD DR", INP_SWD1}, {"ELE_DR", INP_SWD1}, {"AIL_DR", INP_SWD1},
    {"GEAR", INP_SWB1}, {"DR0", INP_SWD0}, {"DR1", INP_SWD1}, {"RUD DR0", INP_SWD0},
    {"RUD DR1", INP_SWD1}, {"ELE DR0", INP_SWD0}, {"ELE DR1", INP_SWD1}, {"AIL DR0", INP_SWD0},
    {"AIL DR1", INP_SWD1}, {"HOLD0", INP_SWD0}, {"HOLD1", INP_SWD1}, {"FMODE0", INP_SWA0},
    {"FMODE1", INP_SWA1}, {"FMODE2", INP_SWA2}, {"MIX0", INP_SWC0}, {"MIX1", INP_SWC1},
    {"MIX2", INP_SWC2}, {"GEAR0", INP_SWB0}, {"GEAR1", INP_SWB1},
};

// Change-detector state.
static s8 last_analogs[NUM_ANALOG_INPUTS + 1];
// One bit per switch position, counted from INP_FIRST_SWITCH, set while that position is on.
static u32 last_switches;
static u8 aux_up;
// The knob awaiting its announcement: 0 for none, 1 for AUX4, 2 for AUX5.
static u8 aux_changed;
static u32 aux_time[NUM_AUX_KNOBS];

static const char* source_name(char* str, unsigned src, int with_pos, int user_names);
static int is_absent(unsigned src);
static unsigned step_source(unsigned num, int dir);

const char* INPUT_SourceName(char* str, unsigned src) { return source_name(str, src, 1, 1); }
const char* INPUT_SourceNameReal(char* str, unsigned src) { return source_name(str, src, 1, 0); }
const char* INPUT_SourceNameAbbrevSwitch(char* str, unsigned src) { return source_name(str, src, 0, 1); }
const char* INPUT_SourceNameAbbrevSwitchReal(char* str, unsigned src) { return source_name(str, src, 0, 0); }

// Gives -1 for sources that are not switch positions, including those beyond the table. The invert
// flag is ignored.
int INPUT_SwitchPos(unsigned src)
{
    src = MIXER_SRC(src);
    return src < INP_LAST ? input_info[src].pos : -1;
}

// The result is the highest present position plus one: 3 for a full SW A, whichever of its
// positions is passed, and 2 if its last position is marked absent.
int INPUT_NumSwitchPos(unsigned src)
{
    src = MIXER_SRC(src);
    int last = INPUT_SwitchPos(src);
    if (last < 0)
        return 0;
    for (unsigned i = src + 1; i < INP_LAST && !strcmp(input_info[i].name, input_info[src].name); i++)
        if (!is_absent(i))
            last = input_info[i].pos;
    return last + 1;
}

// The subtraction works on the number as passed, so an invert flag survives.
unsigned INPUT_GetFirstSwitch(unsigned sw)
{
    int pos = INPUT_SwitchPos(sw);
    return pos > 0 ? sw - (unsigned)pos : sw;
}

// The invert flag is taken from the old source and that of new_source is dropped. Only the numbers
// are compared for the change report.
unsigned INPUT_SelectInput(unsigned src, unsigned new_source, u8* changed)
{
    if (changed)
        *changed = MIXER_SRC(src) != MIXER_SRC(new_source);
    return MIXER_SRC(new_source) | (src & SRC_INVERT);
}

// At either end of the list the step gives the same number and reports no change.
unsigned INPUT_SelectSource(unsigned src, int dir, u8* changed)
{
    unsigned num = MIXER_SRC(src);
    unsigned result = step_source(num, dir);
    if (changed)
        *changed = result != num;
    return result | (src & SRC_INVERT);
}

unsigned INPUT_SelectAbbrevSource(unsigned src, int dir)
{
    return INPUT_GetAbbrevSource(src, step_source(MIXER_SRC(src), dir), dir);
}

// Moves a stepped source to the first position of a switch, so that a selector shows each switch
// once. Going up from SW A0, the step gives A1, and 1 - 1 + 3 positions leads to SW B0. Going down
// from B0, it gives A2, which becomes A0.
unsigned INPUT_GetAbbrevSource(unsigned origval, unsigned newval, int dir)
{
    // No step was made, or it reached None: there is no switch to skip.
    if (newval == origval || newval == 0)
        return newval;
    if (dir == 0)
        dir = -1;   // as when stepping: no direction counts as downwards
    while (newval > 0 && newval <= NUM_SOURCES) {
        int pos = INPUT_SwitchPos(newval);
        if (pos > 0)
            newval = dir < 0 ? newval - (unsigned)pos
                             : newval - (unsigned)pos + (unsigned)INPUT_NumSwitchPos(newval);
        if (!is_absent(newval))
            break;
        newval = (unsigned)((int)newval + dir);
    }
    return newval > NUM_SOURCES ? NUM_SOURCES : newval;
}

// Callers can count idx up from 0 until null comes back, in which case val is left untouched.
const char* INPUT_MapSourceName(unsigned idx, unsigned* val)
{
    if (idx >= NUM_ELEMS(source_aliases))
        return nullptr;
    *val = source_aliases[idx].src;
    return source_aliases[idx].name;
}

// Reports at most one source per call, 0 for none. The GUI is told first, then a switch plays its
// clip at once, while a knob waits until it has been still.
unsigned INPUT_CheckChanges()
{
    unsigned changed = 0;
    s32 value = 0;
    for (unsigned i = 1; i < INP_LAST; i++) {
        s32 reading = CHAN_ReadInput((int)i);
        if (i <= NUM_ANALOG_INPUTS) {
            s8 coarse = (s8)(reading >> COARSE_SHIFT);
            int diff = coarse - last_analogs[i];
            // The remembered reading moves only when a change is reported. Slow movement therefore
            // adds up until it passes the threshold, and a second control moved in the same pass
            // is still found by the next call.
            if (!changed && (diff > COARSE_THRESHOLD || diff < -COARSE_THRESHOLD)) {
                changed = MIXER_MapChannel(i);
                value = reading;
                aux_up = coarse > last_analogs[i];
                last_analogs[i] = coarse;
            }
            continue;
        }
        u32 bit = 1u << (i - INP_FIRST_SWITCH);
        int on = reading > 0;
        // Only turning on is reported, so moving SW A from 0 to 2 reports position 2 and not the
        // loss of 0.
        if (!changed && on && !(last_switches & bit)) {
            changed = i;
            value = SWITCH_VALUE;
        }
        // Recorded even if another source was reported in this pass, so a simultaneous switch is
        // not reported later.
        last_switches = on ? (last_switches | bit) : (last_switches & ~bit);
    }
    u32 now = CLOCK_getms();
    if (changed) {
        GUI_HandleInput((int)changed, value);
        if (changed == INP_AUX4 || changed == INP_AUX5) {
            // Each reported movement restarts the wait, so turning a knob on and on is announced
            // once at the end.
            aux_time[changed - INP_AUX4] = now;
            aux_changed = (u8)(changed - INP_AUX4 + 1);
            return changed;
        }
        // Sticks have numbers below the switches and no clip. Clip 0 means that none is assigned.
        if (changed >= INP_FIRST_SWITCH) {
            u16 clip = Model.voice.switches[changed - INP_FIRST_SWITCH];
            if (clip)
                MUSIC_Play(clip);
        }
    }
    // The unsigned difference stays right when the millisecond counter wraps.
    if (aux_changed && now - aux_time[aux_changed - 1] >= AUX_ANNOUNCE_MS) {
        // Two clips per knob, down then up: AUX5 turned up uses entry 2 * 1 + 1 = 3. The value
        // spoken is read now, after the movement, and 10000 / 100 gives 100 percent.
        u16 clip = Model.voice.aux[2 * (aux_changed - 1) + (aux_up ? 1 : 0)];
        if (clip)
            MUSIC_PlayValue(clip, CHAN_ReadInput(aux_changed + INP_AUX4 - 1) / 100, VOICE_UNIT_PERCENT, 0);
        // Cleared without a clip too, which ends the wait in either case.
        aux_changed = 0;
    }
    return changed;
}

// str must hold SOURCE_NAME_LEN characters. An inverted source gets a leading "!", except None,
// and a number beyond the last source gives an empty string.
static const char* source_name(char* str, unsigned src, int with_pos, int user_names)
{
    unsigned num = MIXER_SRC(src);
    const char* inv = MIXER_SRC_IS_INV(src) ? "!" : "";
    str[0] = '\0';
    if (num == 0) {
        tfp_snprintf(str, SOURCE_NAME_LEN, "%s", _tr("None"));
    } else if (num < INP_LAST) {
        // Position 2 of SW A, inverted, reads "!SW A2", or "!SW A" without positions.
        if (with_pos && input_info[num].pos >= 0)
            tfp_snprintf(str, SOURCE_NAME_LEN, "%s%s%d", inv, _tr(input_info[num].name), input_info[num].pos);
        else
            tfp_snprintf(str, SOURCE_NAME_LEN, "%s%s", inv, _tr(input_info[num].name));
    } else if (num < SRC_FIRST_VIRT) {
        tfp_snprintf(str, SOURCE_NAME_LEN, "%s%s%d", inv, _tr("Ch"), num - SRC_FIRST_OUTPUT + 1);
    } else if (num < SRC_FIRST_PPM) {
        const char* user = Model.virtname[num - SRC_FIRST_VIRT];
        if (user_names && user[0]) {
            // The stored name need not be terminated: it may fill its field.
            char name[VIRT_NAME_LEN + 1];
            memcpy(name, user, VIRT_NAME_LEN);
            name[VIRT_NAME_LEN] = '\0';
            tfp_snprintf(str, SOURCE_NAME_LEN, "%s%s", inv, name);
        }
        else
            tfp_snprintf(str, SOURCE_NAME_LEN, "%s%s%d", inv, _tr("Virt"), num - SRC_FIRST_VIRT + 1);
    } else if (num <= NUM_SOURCES) {
        tfp_snprintf(str, SOURCE_NAME_LEN, "%s%s%d", inv, _tr("PPM"), num - SRC_FIRST_PPM + 1);
    } else {
        str[0] = '\0';
    }
    return str;
}

static int is_absent(unsigned src)
{
    // The range test comes first because ignore_src has bits for physical inputs alone, and a
    // larger source number would shift too far.
    return src >= 1 && src < INP_LAST && (Transmitter.ignore_src & (1u << src));
}

// One step of a source selector over 0..64, then on past absent inputs in the
// same direction (no direction steps downwards).
static unsigned step_source(unsigned num, int dir)
{
    // Limited before the narrowing, since a dir of 256 would turn into 0 as an s8. Both step sizes
    // are 1, so 2 moves no further than 1.
    s8 d = (s8)(dir > 1 ? 2 : dir < -1 ? -2 : dir);
    s32 v = GUI_TextSelectHelper((s32)num, 0, NUM_SOURCES, d, 1, 1, nullptr);
    // Set after the first call, so that without a direction a present source keeps its number and
    // just an absent one moves down.
    if (d == 0)
        d = -1;
    // The loop ends because None and the sources above the physical inputs are not absent, and one
    // of them lies in either direction.
    while (is_absent((unsigned)v))
        v = GUI_TextSelectHelper(v, 0, NUM_SOURCES, d, 1, 1, nullptr);
    return (unsigned)v;
}
