// The simulated controls of the Korax: keyboard to buttons, sticks, knobs and
// switches, and the raw input values they give.
#include <cstring>

#include "config/model.h"
#include "config/tx.h"
#include "hardware.h"
#include "target/common/emu/emu.h"
#include "target/emu_korax/gui.h"

struct Gui gui;

static const u16 keymap[] = {'A', 'Q', 'D', 'E', 'S', 'W', 'F', 'R',
    EMU_KEY_LEFT, EMU_KEY_RIGHT, EMU_KEY_DOWN, EMU_KEY_UP, EMU_KEY_ENTER, EMU_KEY_ESCAPE, 0};

static const int STICK_MAX = 10;
static const int SWITCH_POSITIONS = 6;

static int get_button(int key, int shift)
{
    if (shift && key > 96)
        key -= 32;
    for (int i = 0; keymap[i]; i++)
        if (keymap[i] == key)
            return i;
    return -1;
}

static int lookup(const char* text, int key, int shift)
{
    int b = text && text[0] ? get_button((u8)text[0], shift) : -1;
    return b >= 0 ? b : get_button(key, shift);
}

static void step(int* pos, int delta)
{
    int v = *pos + delta;
    *pos = v < 0 ? 0 : v > STICK_MAX ? STICK_MAX : v;
}

static void toggle(int* counter)
{
    *counter = (*counter + 1) % SWITCH_POSITIONS;
}

void EMU_KeyDown(const char* text, int key, int shift)
{
    int b = lookup(text, key, shift);
    if (b >= 0) {
        gui.buttons |= 1u << b;
        return;
    }
    if ((text && (text[0] == '\\' || text[0] == '\'')) || key == '\\' || key == '\'') {
        gui.powerdown = 1;
        return;
    }
    switch (key) {
    case 'q': step(&gui.elevator, 1); break;
    case 'a': step(&gui.elevator, -1); break;
    case 'w': step(&gui.rudder, 1); break;
    case 's': step(&gui.rudder, -1); break;
    case 'e': step(&gui.throttle, 1); break;
    case 'd': step(&gui.throttle, -1); break;
    case 'r': step(&gui.aileron, 1); break;
    case 'f': step(&gui.aileron, -1); break;
    case 't': step(&gui.aux4, 1); break;
    case 'g': step(&gui.aux4, -1); break;
    case 'y': step(&gui.aux5, 1); break;
    case 'h': step(&gui.aux5, -1); break;
    case 'o': step(&gui.aux2, 1); break;
    case 'l': step(&gui.aux2, -1); break;
    case 'p': step(&gui.aux3, 1); break;
    case ';': step(&gui.aux3, -1); break;
    case 'u': step(&gui.aux6, 1); break;
    case 'j': step(&gui.aux6, -1); break;
    case 'i': step(&gui.aux7, 1); break;
    case 'k': step(&gui.aux7, -1); break;
    case 'z': toggle(&gui.gear); break;
    case 'x': toggle(&gui.rud_dr); break;
    case 'c': toggle(&gui.ele_dr); break;
    case 'v': toggle(&gui.ail_dr); gui.dr = gui.ail_dr; break;
    case 'b': toggle(&gui.mix); break;
    case 'n': toggle(&gui.fmod); break;
    case 'm': toggle(&gui.hold); break;
    case ',': toggle(&gui.trn); break;
    default: break;
    }
}

void EMU_KeyUp(const char* text, int key, int shift)
{
    int b = lookup(text, key, shift);
    if (b >= 0)
        gui.buttons &= ~(1u << b);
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

u32 ScanButtons()
{
    return gui.buttons;
}

void CHAN_Init() {}

static bool ignored(int input)
{
    return Transmitter.ignore_src & (1u << input);
}

static bool set_enabled(u32 bits)
{
    return (Transmitter.ignore_src & bits) == 0;
}

static u32 bits(int from, int to)
{
    u32 b = 0;
    for (int i = from; i <= to; i++)
        b |= 1u << i;
    return b;
}

static s32 stick(int pos)
{
    return pos * 2000 - 10000;
}

static s32 sw2(int counter, int position)
{
    return (counter % 2) == position ? 10000 : -10000;
}

static s32 sw3(int counter, int position)
{
    return (counter % 3) == position ? 10000 : -10000;
}

// An extra switch of the "nostock" layout: three positions when its three-way
// set is enabled, else two when its two-way set is, else absent (0).
struct ExtraSwitch {
    int first_input;
    int positions;
    int* counter;
    u32 three_way_set;
    u32 two_way_set;
};

s32 CHAN_ReadInput(int channel)
{
    // Input numbers of the switches, as the source numbering gives them.
    enum { IN_AUX4 = 5, IN_AUX5 = 6, IN_HOLD0 = 7, IN_FMOD1 = 10, IN_SWA0 = 11 };
    switch (channel) {
    case 1: return stick(gui.aileron);
    case 2: return stick(gui.elevator);
    case 3: return stick(gui.throttle);
    case 4: return stick(gui.rudder);
    case IN_AUX4: return ignored(IN_AUX4) ? 0 : stick(gui.aux4);
    case IN_AUX5: return ignored(IN_AUX4) || ignored(IN_AUX5) ? 0 : stick(gui.aux5);
    default: break;
    }
    bool stock = set_enabled(bits(IN_HOLD0, IN_FMOD1));
    if (stock) {
        switch (channel) {
        case 7: return sw2(gui.gear, 0);
        case 8: return sw2(gui.gear, 1);
        case 9: return sw2(gui.rud_dr, 0);
        case 10: return sw2(gui.rud_dr, 1);
        case 11: case 12: case 13: return sw3(gui.ele_dr, channel - 11);
        case 14: case 15: case 16: return sw3(gui.ail_dr, channel - 14);
        case 27: case 28: return sw2(gui.mix, channel - 27);
        case 29: case 30: return sw2(gui.fmod, channel - 29);
        default: return 0;
        }
    }
    if (channel < IN_SWA0 || channel > NUM_TX_INPUTS)
        return 0;
    const u32 two_way_all = bits(23, 30) | (3u << 11) | (3u << 14) | (3u << 17) | (3u << 20);
    const struct ExtraSwitch extras[] = {
        {11, 3, &gui.gear, bits(11, 13), two_way_all},
        {14, 3, &gui.rud_dr, bits(14, 16), two_way_all & ~(3u << 11)},
        {17, 3, &gui.ele_dr, bits(17, 19), two_way_all & ~(3u << 11) & ~(3u << 14)},
        {20, 3, &gui.ail_dr, bits(20, 22), bits(20, 21) | bits(23, 30)},
        {23, 2, &gui.mix, 0, bits(23, 30)},
        {25, 2, &gui.fmod, 0, bits(25, 30)},
        {27, 2, &gui.hold, 0, bits(27, 30)},
        {29, 2, &gui.trn, 0, bits(29, 30)},
    };
    for (const struct ExtraSwitch& s : extras) {
        int pos = channel - s.first_input;
        if (pos < 0 || pos >= s.positions)
            continue;
        if (s.three_way_set && set_enabled(s.three_way_set))
            return sw3(*s.counter, pos);
        if (pos < 2 && set_enabled(s.two_way_set))
            return sw2(*s.counter, pos);
        return 0;
    }
    return 0;
}

s32 CHAN_ReadRawInput(int channel)
{
    return CHAN_ReadInput(channel);
}

struct SwitchWord {
    const char* word;
    u32 bits;
};

void CHAN_SetSwitchCfg(const char* str)
{
    const u32 two_way = bits(23, 30) | (3u << 20) | (3u << 17) | (3u << 14) | (3u << 11);
    const struct SwitchWord words[] = {
        {"3x1", bits(11, 13)},
        {"3x2", bits(11, 16)},
        {"3x3", bits(11, 19)},
        {"3x4", bits(11, 22)},
        {"2x8", two_way},
        {"2x7", two_way & ~(3u << 11)},
        {"2x6", two_way & ~(3u << 11) & ~(3u << 14)},
        {"2x5", bits(20, 21) | bits(23, 30)},
        {"2x4", bits(23, 30)},
        {"2x3", bits(25, 30)},
        {"2x2", bits(27, 30)},
        {"2x1", bits(29, 30)},
        {"potx2", bits(5, 6)},
        {"potx1", bits(5, 5)},
    };
    for (const struct SwitchWord& w : words) {
        if (strcmp(str, w.word) == 0) {
            Transmitter.ignore_src &= ~w.bits;
            return;
        }
    }
    if (strcmp(str, "nostock") == 0) {
        Transmitter.ignore_src |= bits(7, 10);
        return;
    }
    Transmitter.ignore_src = bits(5, 6) | bits(11, 30);
}

void SPITouch_Calibrate(s32, s32, s32, s32) {}
struct touch SPITouch_GetCoords()
{
    struct touch t = {gui.mousex, gui.mousey, 0, 0};
    return t;
}
int SPITouch_IRQ() { return gui.mouse; }

void CLOCK_ResetWatchdog()
{
    if (gui.init) {
        gui.init = 0;
        set_stick_positions();
    }
}

void EMU_Close(int choice)
{
    if (choice == 0 && !EMU_UsbMode()) {
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
    }
    PWR_Shutdown();
}
