// The simulated controls of the Korax: the keyboard as buttons, sticks, knobs,
// switches and power key, and the raw input values they give. Owns the `gui`
// record shared with the frame buffer and both front ends.
#include <cstring>

#include "buttons.h"
#include "hal.h"
#include "poweroff.h"
#include "target/common/emu/emu.h"
#include "target/emu_korax/emu_state.h"
#include "ui.h"

static const int STICK_MAX = 10;
static const int SWITCH_POSITIONS = 6;
static const s32 FULL_SCALE = 10000;
// Keys whose key-down pressed a button, so that their key-up releases it even
// when Shift or Caps Lock changed in between.
static const int MAX_HELD_KEYS = 16;
// Presses of one button waiting for a scan; more (a key held on auto-repeat
// while the main loop is stalled) are dropped, so the backlog stays short.
static const u16 MAX_TAPS = 1000;
// A second key-down of a held button this soon is a tap whose key-up the
// window toolkit took for auto-repeat (a release and a press with the same
// time stamp), not auto-repeat itself, which starts far later.
static const u32 MERGED_TAP_MS = 100;

// Input numbers (bit n of an input set stands for input n).
enum {
    IN_AILERON = 1,
    IN_ELEVATOR,
    IN_THROTTLE,
    IN_RUDDER,
    IN_AUX4,
    IN_AUX5,
    IN_HOLD0,
    IN_SWA0 = 11,
};
#define INPUT_BITS(from, to) ((u32)((2ull << (to)) - (1ull << (from))))
#define TWO_WAY_SWA (INPUT_BITS(11, 12))
#define TWO_WAY_SWB (INPUT_BITS(14, 15))
#define TWO_WAY_SWC (INPUT_BITS(17, 18))
#define TWO_WAY_SWD (INPUT_BITS(20, 21))
#define SWE_TO_SWH (INPUT_BITS(23, 30))

// Key table: entry i is the key of button bit i (upper-case letters are
// trims), ending with 0.
static const u16 keymap[] = {'A', 'Q', 'D', 'E', 'S', 'W', 'F', 'R',
    EMU_KEY_LEFT, EMU_KEY_RIGHT, EMU_KEY_DOWN, EMU_KEY_UP, EMU_KEY_ENTER, EMU_KEY_ESCAPE, 0};
static_assert(NUM_ELEMS(keymap) == NUM_BUTTONS + 1, "one key per button");

// Lower-case control keys: a step of a stick or knob (+1 or -1), or the next
// position of a switch counter (step 0).
struct ControlKey {
    char key;
    int Gui::*field;
    int step;
};
static const struct ControlKey CONTROL_KEYS[] = {
    {'q', &Gui::elevator, 1}, {'a', &Gui::elevator, -1},
    {'w', &Gui::rudder, 1}, {'s', &Gui::rudder, -1},
    {'e', &Gui::throttle, 1}, {'d', &Gui::throttle, -1},
    {'r', &Gui::aileron, 1}, {'f', &Gui::aileron, -1},
    {'t', &Gui::aux4, 1}, {'g', &Gui::aux4, -1},
    {'y', &Gui::aux5, 1}, {'h', &Gui::aux5, -1},
    {'o', &Gui::aux2, 1}, {'l', &Gui::aux2, -1},
    {'p', &Gui::aux3, 1}, {';', &Gui::aux3, -1},
    {'u', &Gui::aux6, 1}, {'j', &Gui::aux6, -1},
    {'i', &Gui::aux7, 1}, {'k', &Gui::aux7, -1},
    {'z', &Gui::gear, 0}, {'x', &Gui::rud_dr, 0}, {'c', &Gui::ele_dr, 0},
    {'v', &Gui::ail_dr, 0}, {'b', &Gui::mix, 0}, {'n', &Gui::fmod, 0},
    {'m', &Gui::hold, 0}, {',', &Gui::trn, 0},
};

// The switch configuration words of the hardware file and the inputs each
// one enables.
struct SwitchWord {
    const char* word;
    u32 inputs;
};
static constexpr struct SwitchWord SWITCH_WORDS[] = {
    {"3x1", INPUT_BITS(11, 13)},
    {"3x2", INPUT_BITS(11, 16)},
    {"3x3", INPUT_BITS(11, 19)},
    {"3x4", INPUT_BITS(11, 22)},
    {"2x8", TWO_WAY_SWA | TWO_WAY_SWB | TWO_WAY_SWC | TWO_WAY_SWD | SWE_TO_SWH},
    {"2x7", TWO_WAY_SWB | TWO_WAY_SWC | TWO_WAY_SWD | SWE_TO_SWH},
    {"2x6", TWO_WAY_SWC | TWO_WAY_SWD | SWE_TO_SWH},
    {"2x5", TWO_WAY_SWD | SWE_TO_SWH},
    {"2x4", SWE_TO_SWH},
    {"2x3", INPUT_BITS(25, 30)},
    {"2x2", INPUT_BITS(27, 30)},
    {"2x1", INPUT_BITS(29, 30)},
    {"potx2", INPUT_BITS(IN_AUX4, IN_AUX5)},
    {"potx1", INPUT_BITS(IN_AUX4, IN_AUX4)},
};
// "nostock" ignores the stock HOLD and FMOD inputs; any other word leaves
// only the sticks, HOLD and FMOD.
static const char NOSTOCK[] = "nostock";
static const u32 STOCK_INPUTS = INPUT_BITS(7, 10);
static const u32 DEFAULT_IGNORED = INPUT_BITS(IN_AUX4, IN_AUX5) | INPUT_BITS(11, 30);

// The switches of the stock layout, by their first input.
struct StockSwitch {
    int first_input;
    int Gui::*counter;
    int positions;
};
static constexpr struct StockSwitch STOCK_SWITCHES[] = {
    {7, &Gui::gear, 2},     // HOLD
    {9, &Gui::rud_dr, 2},   // FMODE
    {11, &Gui::ele_dr, 3},  // SW A
    {14, &Gui::ail_dr, 3},  // SW B
    {27, &Gui::mix, 2},     // SW G
    {29, &Gui::fmod, 2},    // SW H
};

// A switch of the "nostock" layout: three positions when the inputs of its
// three-way word are enabled, else two when those of its two-way word are,
// else absent (0).
struct ExtraSwitch {
    int first_input;
    int Gui::*counter;
    const char* three_way; // null: a two-position switch
    const char* two_way;
};
static constexpr struct ExtraSwitch EXTRA_SWITCHES[] = {
    {11, &Gui::gear, "3x1", "2x8"},
    {14, &Gui::rud_dr, "3x2", "2x7"},
    {17, &Gui::ele_dr, "3x3", "2x6"},
    {20, &Gui::ail_dr, "3x4", "2x5"},
    {23, &Gui::mix, nullptr, "2x4"},
    {25, &Gui::fmod, nullptr, "2x3"},
    {27, &Gui::hold, nullptr, "2x2"},
    {29, &Gui::trn, nullptr, "2x1"},
};

// The inputs a configuration word enables (none for an unknown word).
static constexpr u32 word_inputs(const char* word)
{
    for (const struct SwitchWord& w : SWITCH_WORDS) {
        unsigned i = 0;
        while (w.word[i] && w.word[i] == word[i])
            i++;
        if (w.word[i] == word[i])
            return w.inputs;
    }
    return ~0u;
}

// The switch each input number reads in either layout, looked up once here
// so that reading an input takes no search: the counter (null: no switch
// there), the position, and for the stock layout the number of positions,
// for the "nostock" layout the inputs that make the switch three-way (0: a
// two-position switch) or two-way.
struct InputSwitch {
    int Gui::*stock = nullptr;
    u8 stock_positions = 0;
    u8 stock_pos = 0;
    int Gui::*extra = nullptr;
    u8 extra_pos = 0;
    u32 three_way = 0;
    u32 two_way = 0;
};
struct InputSwitches {
    InputSwitch in[INP_LAST];
    constexpr InputSwitches() : in()
    {
        for (int channel = 1; channel < INP_LAST; channel++) {
            InputSwitch& e = in[channel];
            for (const struct StockSwitch& sw : STOCK_SWITCHES) {
                int pos = channel - sw.first_input;
                if (pos >= 0 && pos < sw.positions && !e.stock) {
                    e.stock = sw.counter;
                    e.stock_positions = (u8)sw.positions;
                    e.stock_pos = (u8)pos;
                }
            }
            for (const struct ExtraSwitch& sw : EXTRA_SWITCHES) {
                int pos = channel - sw.first_input;
                if (pos < 0 || pos >= (sw.three_way ? 3 : 2) || e.extra)
                    continue;
                e.extra = sw.counter;
                e.extra_pos = (u8)pos;
                e.three_way = sw.three_way ? word_inputs(sw.three_way) : 0;
                e.two_way = word_inputs(sw.two_way);
            }
        }
    }
};
static constexpr InputSwitches input_switches;

struct HeldKey {
    int key;
    int button;
};

struct Gui gui;
static struct HeldKey held[MAX_HELD_KEYS];
static struct TouchCalibration calibration;
// Set by the first main-loop pass: from then on the settings and the model
// in memory are the loaded ones and may be saved. (The USB mode never gets
// there.)
static bool main_loop_running;

static int get_button(int key, int shift);
static int lookup(const char* text, int key, int shift);
static void remember_key(int key, int button);
static int forget_key(int key);
static s32 stick(int pos);
static s32 switch_value(int counter, int positions, int position);
static bool set_enabled(u32 inputs);

void EMU_KeyDown(const char* text, int key, int shift)
{
    int b = lookup(text, key, shift);
    if (b >= 0) {
        EMU_ButtonDown(b);
        remember_key(key, b);
        return;
    }
    if ((text && (text[0] == '\\' || text[0] == '\'')) || key == '\\' || key == '\'') {
        gui.powerdown = 1;
        return;
    }
    for (const struct ControlKey& c : CONTROL_KEYS) {
        if (c.key != key)
            continue;
        int& v = gui.*c.field;
        if (c.step == 0)
            v = (v + 1) % SWITCH_POSITIONS;
        else
            v = v + c.step < 0 ? 0 : v + c.step > STICK_MAX ? STICK_MAX : v + c.step;
        gui.dr = gui.ail_dr;
        return;
    }
}

// A key-up releases the button its key-down pressed. The window toolkit hands
// a key-up the text of the last key-down, whichever key that was, so looking
// the text up again could let go of another key's button (and a trim would
// stick); only keys that pressed nothing are looked up, by their key code.
void EMU_KeyUp(const char*, int key, int shift)
{
    int b = forget_key(key);
    if (b < 0)
        b = get_button(key, shift);
    if (b >= 0)
        EMU_ButtonUp(b);
}

void EMU_ButtonDown(int button)
{
    u32 bit = 1u << button;
    u32 now = CLOCK_getms();
    if ((gui.buttons & bit) && now - gui.down_ms[button] >= MERGED_TAP_MS)
        return;
    gui.buttons |= bit;
    gui.down_ms[button] = now;
    if (gui.taps[button] < MAX_TAPS)
        gui.taps[button]++;
}

void EMU_ButtonUp(int button)
{
    gui.buttons &= ~(1u << button);
}

void EMU_Touch(int x, int y, int pressed)
{
    const int w = IMAGE_WIDTH * IMAGE_SCALE;
    const int h = IMAGE_HEIGHT * IMAGE_SCALE;
    x = x < 0 ? 0 : x > w - 1 ? w - 1 : x;
    y = y < 0 ? 0 : y > h - 1 ? h - 1 : y;
    gui.mouse = pressed;
    if (!pressed)
        return;
    gui.mousex = (u16)((s64)x * calibration.xscale / 65536 + calibration.xoffset);
    gui.mousey = (u16)((s64)y * calibration.yscale / 65536 + calibration.yoffset);
}

void set_stick_positions()
{
    gui.throttle = gui.rudder = gui.elevator = gui.aileron = STICK_MAX / 2;
    if (Transmitter.mode == MODE_1 || Transmitter.mode == MODE_3)
        gui.throttle = 0;
    else
        gui.elevator = 0;
    gui.aux2 = gui.aux3 = gui.aux4 = gui.aux5 = gui.aux6 = gui.aux7 = STICK_MAX / 2;
}

void CLOCK_ResetWatchdog()
{
    main_loop_running = true;
    if (gui.init) {
        gui.init = 0;
        set_stick_positions();
    }
}

// A button with latched presses reports one press per two scans (down, then
// up before the next press), whatever it does meanwhile; once they are all
// reported it reports whether it is held.
u32 ScanButtons()
{
    for (int b = 0; b < NUM_BUTTONS; b++) {
        u32 bit = 1u << b;
        if (!gui.taps[b]) {
            gui.scanned = (gui.scanned & ~bit) | (gui.buttons & bit);
        } else if (gui.scanned & bit) {
            gui.scanned &= ~bit;
        } else {
            gui.scanned |= bit;
            gui.taps[b]--;
        }
    }
    return gui.scanned;
}

int EMU_ButtonsPending()
{
    for (int b = 0; b < NUM_BUTTONS; b++)
        if (gui.taps[b])
            return 1;
    return gui.scanned != gui.buttons;
}

u32 ButtonsDown()
{
    u32 tapped = 0;
    for (int b = 0; b < NUM_BUTTONS; b++)
        if (gui.taps[b])
            tapped |= 1u << b;
    return gui.buttons | gui.scanned | tapped;
}

void CHAN_Init() {}

s32 CHAN_ReadInput(int channel)
{
    switch (channel) {
    case IN_AILERON: return stick(gui.aileron);
    case IN_ELEVATOR: return stick(gui.elevator);
    case IN_THROTTLE: return stick(gui.throttle);
    case IN_RUDDER: return stick(gui.rudder);
    case IN_AUX4: return set_enabled(INPUT_BITS(IN_AUX4, IN_AUX4)) ? stick(gui.aux4) : 0;
    case IN_AUX5: return set_enabled(INPUT_BITS(IN_AUX4, IN_AUX5)) ? stick(gui.aux5) : 0;
    default: break;
    }
    if (channel < 1 || channel >= INP_LAST)
        return 0;
    const InputSwitch& e = input_switches.in[channel];
    if (set_enabled(STOCK_INPUTS))
        return e.stock ? switch_value(gui.*e.stock, e.stock_positions, e.stock_pos) : 0;
    if (!e.extra)
        return 0;
    if (e.three_way && set_enabled(e.three_way))
        return switch_value(gui.*e.extra, 3, e.extra_pos);
    if (e.extra_pos < 2 && set_enabled(e.two_way))
        return switch_value(gui.*e.extra, 2, e.extra_pos);
    return 0;
}

void CHAN_ReadInputs(volatile s32* values)
{
    values[IN_AILERON] = stick(gui.aileron);
    values[IN_ELEVATOR] = stick(gui.elevator);
    values[IN_THROTTLE] = stick(gui.throttle);
    values[IN_RUDDER] = stick(gui.rudder);
    values[IN_AUX4] = set_enabled(INPUT_BITS(IN_AUX4, IN_AUX4)) ? stick(gui.aux4) : 0;
    values[IN_AUX5] = set_enabled(INPUT_BITS(IN_AUX4, IN_AUX5)) ? stick(gui.aux5) : 0;
    // Switch by switch: each counter is read once for all its positions.
#pragma GCC unroll 32
    for (int i = IN_HOLD0; i < INP_LAST; i++)
        values[i] = 0;
    if (set_enabled(STOCK_INPUTS)) {
        // Unrolled, each switch's input numbers and position count are constants.
#pragma GCC unroll 6
        for (const struct StockSwitch& sw : STOCK_SWITCHES) {
            int at = gui.*sw.counter % sw.positions;
#pragma GCC unroll 3
            for (int pos = 0; pos < sw.positions; pos++)
                values[sw.first_input + pos] = pos == at ? FULL_SCALE : -FULL_SCALE;
        }
        return;
    }
    for (const struct ExtraSwitch& sw : EXTRA_SWITCHES) {
        const InputSwitch& e = input_switches.in[sw.first_input];
        int positions = e.three_way && set_enabled(e.three_way) ? 3 : set_enabled(e.two_way) ? 2 : 0;
        int at = positions ? gui.*sw.counter % positions : 0;
        for (int pos = 0; pos < positions; pos++)
            values[sw.first_input + pos] = pos == at ? FULL_SCALE : -FULL_SCALE;
    }
}

s32 CHAN_ReadRawInput(int channel)
{
    return CHAN_ReadInput(channel);
}

void CHAN_SetSwitchCfg(const char* str)
{
    for (const struct SwitchWord& w : SWITCH_WORDS) {
        if (strcmp(str, w.word) == 0) {
            Transmitter.ignore_src &= ~w.inputs;
            return;
        }
    }
    if (strcmp(str, NOSTOCK) == 0)
        Transmitter.ignore_src |= STOCK_INPUTS;
    else
        Transmitter.ignore_src = DEFAULT_IGNORED;
}

void SPITouch_Calibrate(s32 xscale, s32 yscale, s32 xoff, s32 yoff)
{
    calibration = {xscale, yscale, xoff, yoff};
}

struct touch SPITouch_GetCoords()
{
    struct touch t = {gui.mousex, gui.mousey, 0, 0};
    return t;
}

int SPITouch_IRQ()
{
    return gui.mouse;
}

void EMU_Close(int choice)
{
    if (choice == EMU_CLOSE_BACK)
        return;
    if (choice == EMU_CLOSE_SAVE && main_loop_running && !POWEROFF_SaveChanges()) {
        GUI_RefreshScreen();
        return;
    }
    PWR_Shutdown();
}

static int get_button(int key, int shift)
{
    if (shift && key > 96)
        key -= 32;
    for (int i = 0; keymap[i]; i++)
        if (keymap[i] == key)
            return i;
    return -1;
}

// The button of a key event: by the first character of its text, else by its
// key code.
static int lookup(const char* text, int key, int shift)
{
    int b = text && text[0] ? get_button((u8)text[0], shift) : -1;
    return b >= 0 ? b : get_button(key, shift);
}

static void remember_key(int key, int button)
{
    struct HeldKey* free_slot = nullptr;
    for (struct HeldKey& h : held) {
        if (h.key == key) {
            h.button = button;
            return;
        }
        if (!h.key && !free_slot)
            free_slot = &h;
    }
    if (free_slot)
        *free_slot = {key, button};
}

// The button the key pressed, or -1; the key is no longer held.
static int forget_key(int key)
{
    for (struct HeldKey& h : held) {
        if (key && h.key == key) {
            int b = h.button;
            h = {0, 0};
            return b;
        }
    }
    return -1;
}

static s32 stick(int pos)
{
    return pos * 2 * FULL_SCALE / STICK_MAX - FULL_SCALE;
}

// A switch position from its counter: the counter's parity for two positions,
// its value modulo 3 for three.
static s32 switch_value(int counter, int positions, int position)
{
    return counter % positions == position ? FULL_SCALE : -FULL_SCALE;
}

static bool set_enabled(u32 inputs)
{
    return (Transmitter.ignore_src & inputs) == 0;
}
