// The simulated controls: the key table, sticks and knobs, switch counters,
// the switch configuration words and the raw input values they give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buttons.h"
#include "config/tx.h"
#include "hal.h"
#include "inputs.h"
#include "target/common/emu/emu.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

static const u32 ALL_INPUTS = 0x7ffffffe; // inputs 1..30

// Types a character as the window delivers it: key-down with its text, key-up
// without text; upper case comes with Shift.
static void type(char ch)
{
    int upper = ch >= 'A' && ch <= 'Z';
    int key = upper ? ch + 32 : (u8)ch;
    char text[2] = {ch, 0};
    EMU_KeyDown(text, key, upper);
    EMU_KeyUp("", key, upper);
}

static void type(const char* s)
{
    for (; *s; s++)
        type(*s);
}

class EmuControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui = {};
        memset(&Transmitter, 0, sizeof(Transmitter));
        Transmitter.mode = MODE_2;
        CHAN_SetSwitchCfg("");
    }
};

TEST_F(EmuControls, UpperCaseLettersAreTrimButtons)
{
    struct {
        char key;
        int button;
    } cases[] = {
        {'A', BUT_TRIM_LV_NEG}, {'Q', BUT_TRIM_LV_POS}, {'D', BUT_TRIM_RV_NEG}, {'E', BUT_TRIM_RV_POS},
        {'S', BUT_TRIM_LH_NEG}, {'W', BUT_TRIM_LH_POS}, {'F', BUT_TRIM_RH_NEG}, {'R', BUT_TRIM_RH_POS},
    };
    for (auto& c : cases) {
        int key = c.key + 32;
        char text[2] = {c.key, 0};
        EMU_KeyDown(text, key, 1);
        EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(c.button)) << c.key;
        EMU_KeyUp("", key, 1);
        EXPECT_EQ(ScanButtons(), 0u) << c.key;
    }
    EXPECT_EQ(gui.elevator + gui.throttle + gui.rudder + gui.aileron, 0);
}

TEST_F(EmuControls, NavigationKeysAreButtons)
{
    // Key codes and texts as the window toolkit gives them; Enter is found by
    // its text on key-down, and its key-up has no text.
    const int FL_ENTER = 0xff0d;
    struct {
        int key;
        const char* text;
        int button;
    } cases[] = {
        {EMU_KEY_LEFT, "", BUT_LEFT}, {EMU_KEY_RIGHT, "", BUT_RIGHT}, {EMU_KEY_DOWN, "", BUT_DOWN},
        {EMU_KEY_UP, "", BUT_UP}, {FL_ENTER, "\r", BUT_ENTER}, {EMU_KEY_ESCAPE, "\033", BUT_EXIT},
    };
    for (auto& c : cases) {
        EMU_KeyDown(c.text, c.key, 0);
        EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(c.button)) << c.key;
        EMU_KeyUp("", c.key, 0);
        EXPECT_EQ(ScanButtons(), 0u) << c.key;
    }
}

TEST_F(EmuControls, CapsLockLetterIsATrimAndItsReleaseLetsGo)
{
    // Caps Lock: the text is upper case, no Shift, and the key-up has neither.
    EMU_KeyDown("A", 'a', 0);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_NEG));
    EXPECT_EQ(gui.elevator, 0);
    EMU_KeyUp("", 'a', 0);
    EXPECT_EQ(ScanButtons(), 0u);
    // Shift let go before the letter; the tap still counts once.
    EMU_KeyDown("Q", 'q', 1);
    EMU_KeyUp("", 'q', 0);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_POS));
    EXPECT_EQ(ScanButtons(), 0u);
}

TEST_F(EmuControls, EveryTapReachesTheScanOnce)
{
    // v: the button goes down, ^: up, 1 / 0: a scan that must report it
    // pressed / released, w: 150 ms pass.
    const char* cases[] = {
        "v^10",       // a tap between two scans
        "v^v^v^101010", // three taps between two scans: three presses
        "v111^00",    // held: pressed at every scan, no repeat
        "v1^v01^0",   // let go and pressed again between two scans
        "v^1v^01^0",  // tapped again while the first tap is reported
        "vv1011^0",   // a key-up the window took for auto-repeat: two taps
        "vwv111^0",   // auto-repeat of a held key: one press
    };
    for (const char* c : cases) {
        gui = {};
        std::string got;
        for (const char* p = c; *p; p++) {
            if (*p == 'v')
                EMU_ButtonDown(BUT_TRIM_LV_POS - 1);
            else if (*p == '^')
                EMU_ButtonUp(BUT_TRIM_LV_POS - 1);
            else if (*p == 'w')
                SIM_SkipMs(150);
            else
                got += ScanButtons() ? '1' : '0';
        }
        std::string want;
        for (const char* p = c; *p; p++)
            if (*p == '0' || *p == '1')
                want += *p;
        EXPECT_EQ(got, want) << c;
    }

    // Activity checks see a waiting tap without taking it from the scan.
    gui = {};
    EMU_ButtonDown(0);
    EMU_ButtonUp(0);
    EXPECT_EQ(ButtonsDown(), 1u);
    EXPECT_EQ(ScanButtons(), 1u);

    // A flood of taps is kept up to a bound, so the backlog stays short.
    gui = {};
    for (int i = 0; i < 1500; i++) {
        EMU_ButtonDown(0);
        EMU_ButtonUp(0);
    }
    int presses = 0;
    u32 last = 0;
    for (int i = 0; i < 4000; i++) {
        u32 now = ScanButtons();
        presses += now && !last;
        last = now;
    }
    EXPECT_EQ(presses, 1000);
}

TEST_F(EmuControls, KeyUpReleasesOnlyWhatItsKeyPressed)
{
    // Key-ups carry the text of the last key-down, whichever key it was.
    const int SHIFT_KEY = 0xffe1;
    EMU_KeyDown("", SHIFT_KEY, 1);
    EMU_KeyDown("A", 'a', 1);
    EMU_KeyDown("Q", 'q', 1);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_NEG) | CHAN_ButtonMask(BUT_TRIM_LV_POS));
    EMU_KeyUp("Q", 'q', 1);
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_NEG));
    EMU_KeyUp("Q", SHIFT_KEY, 1); // the letter is still held
    EXPECT_EQ(ScanButtons(), CHAN_ButtonMask(BUT_TRIM_LV_NEG));
    EMU_KeyUp("Q", 'a', 0);
    EXPECT_EQ(ScanButtons(), 0u);
}

TEST_F(EmuControls, LowerCaseKeysMoveSticksAndKnobs)
{
    struct {
        char up, down;
        int Gui::*field;
    } cases[] = {
        {'q', 'a', &Gui::elevator}, {'w', 's', &Gui::rudder}, {'e', 'd', &Gui::throttle},
        {'r', 'f', &Gui::aileron}, {'t', 'g', &Gui::aux4}, {'y', 'h', &Gui::aux5},
        {'o', 'l', &Gui::aux2}, {'p', ';', &Gui::aux3}, {'u', 'j', &Gui::aux6}, {'i', 'k', &Gui::aux7},
    };
    for (auto& c : cases) {
        gui.*c.field = 5;
        type(c.up);
        EXPECT_EQ(gui.*c.field, 6) << c.up;
        for (int i = 0; i < 20; i++)
            type(c.up);
        EXPECT_EQ(gui.*c.field, 10) << c.up; // held beyond the end of travel
        for (int i = 0; i < 20; i++)
            type(c.down);
        EXPECT_EQ(gui.*c.field, 0) << c.down;
    }
    EXPECT_EQ(ScanButtons(), 0u);
}

TEST_F(EmuControls, SticksReadInTwentyPercentSteps)
{
    gui.aileron = 0;
    gui.elevator = 10;
    gui.throttle = 5;
    gui.rudder = 7;
    EXPECT_EQ(CHAN_ReadInput(INP_AILERON), -10000);
    EXPECT_EQ(CHAN_ReadInput(INP_ELEVATOR), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_THROTTLE), 0);
    EXPECT_EQ(CHAN_ReadInput(INP_RUDDER), 4000);
    EXPECT_EQ(CHAN_ReadRawInput(INP_RUDDER), 4000);
}

TEST_F(EmuControls, SwitchKeysCountModuloSix)
{
    struct {
        char key;
        int Gui::*counter;
    } cases[] = {
        {'z', &Gui::gear}, {'x', &Gui::rud_dr}, {'c', &Gui::ele_dr}, {'v', &Gui::ail_dr},
        {'b', &Gui::mix}, {'n', &Gui::fmod}, {'m', &Gui::hold}, {',', &Gui::trn},
    };
    for (auto& c : cases) {
        for (int i = 1; i <= 6; i++) {
            type(c.key);
            EXPECT_EQ(gui.*c.counter, i % 6) << c.key;
        }
    }
    type('v');
    EXPECT_EQ(gui.dr, gui.ail_dr);
}

TEST_F(EmuControls, TwoAndThreePositionSwitchesFollowTheCounter)
{
    // Stock layout: HOLD (two positions) on z, SW A (three) on c.
    const s32 on = 10000, off = -10000;
    struct {
        s32 hold0, hold1, swa0, swa1, swa2;
    } expected[] = {
        {off, on, off, on, off},  // after 1 press
        {on, off, off, off, on},  // 2
        {off, on, on, off, off},  // 3
        {on, off, off, on, off},  // 4
        {off, on, off, off, on},  // 5
        {on, off, on, off, off},  // 6: back to the start
    };
    EXPECT_EQ(CHAN_ReadInput(INP_HOLD0), on);
    EXPECT_EQ(CHAN_ReadInput(INP_SWA0), on);
    for (auto& e : expected) {
        type("zc");
        EXPECT_EQ(CHAN_ReadInput(INP_HOLD0), e.hold0);
        EXPECT_EQ(CHAN_ReadInput(INP_HOLD1), e.hold1);
        EXPECT_EQ(CHAN_ReadInput(INP_SWA0), e.swa0);
        EXPECT_EQ(CHAN_ReadInput(INP_SWA1), e.swa1);
        EXPECT_EQ(CHAN_ReadInput(INP_SWA2), e.swa2);
    }
}

TEST_F(EmuControls, StockLayoutCounters)
{
    // HOLD gear, FMODE rud_dr, SW A ele_dr, SW B ail_dr, SW G mix, SW H fmod.
    type("xvbn");
    EXPECT_EQ(CHAN_ReadInput(INP_FMOD1), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_SWB1), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_SWG1), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_SWH1), 10000);
    for (int in = INP_SWC0; in <= INP_SWF1; in++)
        EXPECT_EQ(CHAN_ReadInput(in), 0) << in;
}

TEST_F(EmuControls, DefaultConfigurationIgnoresKnobsAndExtraSwitches)
{
    const u32 expected = (1u << INP_AUX4) | (1u << INP_AUX5) | (ALL_INPUTS & ~((1u << INP_SWA0) - 1));
    EXPECT_EQ(Transmitter.ignore_src, expected);
    gui.aux4 = 10;
    EXPECT_EQ(CHAN_ReadInput(INP_AUX4), 0);
    CHAN_SetSwitchCfg("potx1");
    EXPECT_EQ(CHAN_ReadInput(INP_AUX4), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_AUX5), 0);
    CHAN_SetSwitchCfg("potx2");
    gui.aux5 = 0;
    EXPECT_EQ(CHAN_ReadInput(INP_AUX5), -10000);
}

static u32 inputs(int from, int to)
{
    u32 b = 0;
    for (int i = from; i <= to; i++)
        b |= 1u << i;
    return b;
}

TEST_F(EmuControls, SwitchWordsEnableTheirInputs)
{
    const u32 two_way = inputs(11, 12) | inputs(14, 15) | inputs(17, 18) | inputs(20, 21) | inputs(23, 30);
    struct {
        const char* word;
        u32 enabled;
    } cases[] = {
        {"3x1", inputs(11, 13)},
        {"3x2", inputs(11, 16)},
        {"3x3", inputs(11, 19)},
        {"3x4", inputs(11, 22)},
        {"2x8", two_way},
        {"2x7", two_way & ~inputs(11, 12)},
        {"2x6", two_way & ~inputs(11, 15)},
        {"2x5", inputs(20, 21) | inputs(23, 30)},
        {"2x4", inputs(23, 30)},
        {"2x3", inputs(25, 30)},
        {"2x2", inputs(27, 30)},
        {"2x1", inputs(29, 30)},
        {"potx2", inputs(5, 6)},
        {"potx1", inputs(5, 5)},
    };
    const u32 start = Transmitter.ignore_src;
    for (auto& c : cases) {
        Transmitter.ignore_src = start;
        CHAN_SetSwitchCfg(c.word);
        EXPECT_EQ(Transmitter.ignore_src, start & ~c.enabled) << c.word;
    }
    Transmitter.ignore_src = 0;
    CHAN_SetSwitchCfg("nostock");
    EXPECT_EQ(Transmitter.ignore_src, inputs(7, 10));
    // Compared exactly: anything else is the default again.
    for (const char* word : {"3X1", "2x9", "", "potx3"}) {
        Transmitter.ignore_src = 0;
        CHAN_SetSwitchCfg(word);
        EXPECT_EQ(Transmitter.ignore_src, start) << word;
    }
}

TEST_F(EmuControls, NostockSwitchesTakeTheFirstEnabledForm)
{
    CHAN_SetSwitchCfg("nostock");
    CHAN_SetSwitchCfg("2x8");
    CHAN_SetSwitchCfg("3x2");
    // HOLD and FMODE are gone.
    for (int in = INP_HOLD0; in <= INP_FMOD1; in++)
        EXPECT_EQ(CHAN_ReadInput(in), 0) << in;
    // SW A and SW B have three positions, SW C and SW D two, the rest two.
    type("zz");                                // gear 2
    EXPECT_EQ(CHAN_ReadInput(INP_SWA2), 10000);
    type("ccc");                               // ele_dr 3: odd
    EXPECT_EQ(CHAN_ReadInput(INP_SWC1), 10000);
    EXPECT_EQ(CHAN_ReadInput(INP_SWC2), 0);    // no third position
    type(",");                                 // trn 1
    EXPECT_EQ(CHAN_ReadInput(INP_SWH0), -10000);
    EXPECT_EQ(CHAN_ReadInput(INP_SWH1), 10000);
    // Without any word for them the extra switches read 0.
    Transmitter.ignore_src = inputs(7, 10) | inputs(11, 30);
    for (int in = INP_SWA0; in <= INP_SWH1; in++)
        EXPECT_EQ(CHAN_ReadInput(in), 0) << in;
}

// The mixer reads all inputs in one call: the same values as one by one, in
// both layouts and with every switch word, for every switch counter.
TEST_F(EmuControls, ReadingAllInputsAtOnceMatchesReadingEach)
{
    const char* const configs[][3] = {
        {"", "", ""}, {"potx1", "", ""}, {"nostock", "", ""}, {"nostock", "3x4", "2x4"},
        {"nostock", "2x8", "3x2"}, {"nostock", "3x1", "2x1"}, {"2x8", "potx2", ""},
    };
    for (const auto& config : configs) {
        CHAN_SetSwitchCfg("");
        for (const char* word : config)
            if (word[0])
                CHAN_SetSwitchCfg(word);
        for (int n = 0; n < 6 * 6 * 6; n++) {
            gui.aileron = n % 11;
            gui.aux4 = n % 7;
            gui.aux5 = n % 5;
            int* counters[] = {&gui.gear, &gui.rud_dr, &gui.ele_dr, &gui.ail_dr, &gui.mix, &gui.fmod, &gui.hold, &gui.trn};
            for (unsigned i = 0; i < NUM_ELEMS(counters); i++)
                *counters[i] = (n / (1 + (int)i % 3 * 6) + (int)i) % 6;
            s32 all[INP_LAST];
            all[0] = 12345;
            CHAN_ReadInputs(all);
            EXPECT_EQ(all[0], 12345);
            for (int in = 1; in < INP_LAST; in++)
                ASSERT_EQ(all[in], CHAN_ReadInput(in)) << config[0] << " " << config[1] << " input " << in;
        }
    }
}

TEST_F(EmuControls, PowerKeysAndUnmappedKeys)
{
    type("1!@ ");
    EMU_KeyDown("", 0xffbe, 0); // F1
    EXPECT_EQ(gui.powerdown, 0);
    EXPECT_EQ(ScanButtons(), 0u);
    type('\\');
    EXPECT_EQ(gui.powerdown, 1);
    gui.powerdown = 0;
    type('\'');
    EXPECT_EQ(gui.powerdown, 1);
}

TEST_F(EmuControls, StartPositionsByStickMode)
{
    struct {
        enum Mode mode;
        int throttle, elevator;
    } cases[] = {{MODE_1, 0, 5}, {MODE_2, 5, 0}, {MODE_3, 0, 5}, {MODE_4, 5, 0}};
    for (auto& c : cases) {
        gui = {};
        gui.init = 1;
        Transmitter.mode = c.mode;
        EXPECT_EQ(CHAN_ReadInput(INP_RUDDER), -10000); // position 0 until applied
        CLOCK_ResetWatchdog();
        EXPECT_EQ(gui.init, 0);
        EXPECT_EQ(gui.throttle, c.throttle);
        EXPECT_EQ(gui.elevator, c.elevator);
        EXPECT_EQ(gui.rudder, 5);
        EXPECT_EQ(gui.aileron, 5);
        EXPECT_EQ(gui.aux2 + gui.aux3 + gui.aux4 + gui.aux5 + gui.aux6 + gui.aux7, 30);
        gui.throttle = 9;
        CLOCK_ResetWatchdog(); // only once
        EXPECT_EQ(gui.throttle, 9);
    }
}

TEST_F(EmuControls, TouchIsCalibratedAndClamped)
{
    SPITouch_Calibrate(2 * 65536, 65536 / 2, 10, -3);
    EMU_Touch(100, 60, 1);
    EXPECT_EQ(SPITouch_IRQ(), 1);
    EXPECT_EQ(SPITouch_GetCoords().x, 210);
    EXPECT_EQ(SPITouch_GetCoords().y, 27);
    EMU_Touch(1000, -5, 1);
    EXPECT_EQ(SPITouch_GetCoords().x, 255 * 2 + 10);
    EXPECT_EQ(SPITouch_GetCoords().y, (u16)-3);
    EMU_Touch(0, 0, 0);
    EXPECT_EQ(SPITouch_IRQ(), 0);
}

TEST(EmuPanel, ValuesShowAsPercentWithTwoDecimals)
{
    struct {
        s32 value;
        const char* text;
    } cases[] = {{-2500, "-25.00%"}, {10000, "100.00%"}, {0, "  0.00%"}, {-10000, "-100.00%"}, {1, "  0.01%"}};
    for (auto& c : cases) {
        char buf[16];
        EMU_PanelText(buf, sizeof(buf), c.value);
        EXPECT_STREQ(buf, c.text);
    }
}
