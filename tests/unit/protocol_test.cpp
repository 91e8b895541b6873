// The protocol framework: option lists, the safety check, bind timing, stick
// movement, loading, starting and the module probe.
#include "protocol/interface.h"

#include <gtest/gtest.h>

#include <cstring>

#include "config/tx.h"
#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "pages/128x64x1/pages.h"
#include "target/common/emu/emu.h"
#include "target/sim/sim.h"
#include "telemetry.h"

// Drives the protocol layer through its public calls on the emulated clock and checks what comes
// back. Each test fills in Model and Transmitter, writes mixer inputs directly through raw, then
// loads, starts or binds a protocol and reads proto_state, PROTO_Cmds and the query functions. All
// of that state is global and outlives a test, so SetUp stops the protocol and zeroes the
// structures, and TearDown stops it again. Time moves when a test calls SIM_RunMs, and dialogs
// open or close when it calls PROTOCOL_CheckDialogs.
class Protocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the memsets, so a protocol still running is stopped while the model it was
        // started from is intact.
        PROTOCOL_DeInit();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        // A nonzero port marks a module as fitted. CYRF6936 is the one module given a port here,
        // so VAVI can start and Flysky can't.
        Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
        Transmitter.module_enable[CYRF6936].pin = 0x1000;
        Model.num_channels = 8;
        // Points at the live mixer inputs: a value written here is seen by the next protocol call
        // without a mixer run.
        raw = MIXER_GetInputs();
        for (int i = 0; i <= NUM_SOURCES; i++)
            raw[i] = 0;
        // The missing-chip flag belongs to the emulator, so the memsets above don't reset it.
        EMU_SetChipMissing(CYRF6936, 0);
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        EMU_SetChipMissing(CYRF6936, 0);
    }
    // Output channel `ch` (0-based) reads `value` through the safety stage.
    void SetChannel(int ch, s32 value) { raw[SRC_FIRST_OUTPUT + ch] = value; }
    volatile s32* raw;
};

TEST_F(Protocol, TableNamesModulesAndChannelOrders)
{
    EXPECT_STREQ(ProtocolNames[PROTOCOL_NONE], "None");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_VAVI], "VAVI");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_AFHDS2A], "AFHDS-2A");
    EXPECT_STREQ(ProtocolNames[PROTOCOL_TESTRF], "TESTRF");
    EXPECT_STREQ(MODULE_NAME[NRF24L01], "NRF24l01");
    // The ranges join up and cover protocol numbers 0 to 47, with TX_MODULE_LAST standing for no
    // module. A protocol inserted in the table shifts the numbers after it, and these bounds must
    // move too.
    const struct {
        int first, last, module;
    } ranges[] = {{0, 0, TX_MODULE_LAST}, {1, 7, CYRF6936}, {8, 11, A7105}, {12, 17, CC2500},
                  {18, 43, NRF24L01}, {44, 47, TX_MODULE_LAST}};
    for (auto r : ranges)
        for (int p = r.first; p <= r.last; p++)
            EXPECT_EQ(get_module(p), r.module) << p;
    // Numbers just outside either end of the table give the no-module answer.
    EXPECT_EQ(get_module(-1), TX_MODULE_LAST);
    EXPECT_EQ(get_module(PROTOCOL_COUNT), TX_MODULE_LAST);

    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_VAVI][0], INP_ELEVATOR);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_DSMX][0], INP_THROTTLE);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_KN][0], INP_THROTTLE);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_J6PRO][0], INP_AILERON);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_ESKY][0], INP_AILERON);
    // Protocols without a channel order have a null map, so a map must be checked before it is
    // indexed.
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_PPM], nullptr);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_NONE], nullptr);
    EXPECT_EQ(ProtocolChannelMap[PROTOCOL_VAVI][4], INP_SWB1);
}

TEST_F(Protocol, OptionListForms)
{
    // A null ends each group and a second one ends the list. The third number of a numeric group
    // packs both steps, the large one in the upper 16 bits: 655361 is 10 * 65536 + 1, so small 1
    // and large 10; 32768100 is 500 * 65536 + 100.
    static const char* const opts[] = {
        "Telemetry", "On", "Off", nullptr,
        "Freq", "-300", "300", nullptr,
        "Steps", "0", "1000", "655361", nullptr,
        "Big", "0", "60000", "32768100", nullptr,
        "Mid", "10", "500", "3276810", nullptr,
        "ZeroStep", "0", "100", "0", nullptr,
        nullptr,
    };
    // For a list of texts, min and max are the first and last index, so On/Off gives 0 and 1. The
    // count takes in every string after the name, so a numeric group with a step word has 3.
    struct {
        int idx;
        const char* name;
        int numeric;
        s32 min, max;
        int small, large;
        int count;
    } cases[] = {
        {0, "Telemetry", 0, 0, 1, 1, 1, 2},
        {1, "Freq", 1, -300, 300, 1, 1, 2},
        {2, "Steps", 1, 0, 1000, 1, 10, 3},
        {3, "Big", 1, 0, 60000, 100, 500, 3},
        {4, "Mid", 1, 10, 500, 10, 50, 3},
        // A zero step word makes the group a list of its three texts.
        {5, "ZeroStep", 0, 0, 2, 1, 1, 3},
    };
    for (auto c : cases) {
        struct ProtoOption o;
        ASSERT_EQ(PROTOCOL_GetOption(opts, c.idx, &o), 1) << c.idx;
        EXPECT_STREQ(o.name, c.name);
        EXPECT_EQ(o.numeric, c.numeric) << c.name;
        EXPECT_EQ(o.min, c.min) << c.name;
        EXPECT_EQ(o.max, c.max) << c.name;
        EXPECT_EQ(o.step_small, c.small) << c.name;
        EXPECT_EQ(o.step_large, c.large) << c.name;
        EXPECT_EQ(o.num_values, c.count) << c.name;
    }
    struct ProtoOption o;
    // Index 6 is one past the last group. The 0 returned here is how a caller finds the end of a
    // list.
    EXPECT_EQ(PROTOCOL_GetOption(opts, 6, &o), 0);
    // A null list has to be accepted because PROTOCOL_GetOptions returns null for a protocol that
    // has none.
    EXPECT_EQ(PROTOCOL_GetOption(nullptr, 0, &o), 0);

    // Two numbers that are both zero are list values.
    static const char* const zeros[] = {"Z", "0", "0", nullptr, nullptr};
    ASSERT_EQ(PROTOCOL_GetOption(zeros, 0, &o), 1);
    EXPECT_EQ(o.numeric, 0);
    // A step word above 0xFFFF with zero low bits: small step 1.
    static const char* const high[] = {"H", "0", "9", "327680", nullptr, nullptr};
    // 327680 is 5 * 65536 with nothing in the lower half, so the large step is 5 and the small
    // step falls back to 1 instead of 0.
    ASSERT_EQ(PROTOCOL_GetOption(high, 0, &o), 1);
    EXPECT_EQ(o.step_small, 1);
    EXPECT_EQ(o.step_large, 5);
}

TEST_F(Protocol, SafetyMask)
{
    Model.protocol = PROTOCOL_NONE;
    // The cases sit on both sides of each limit: SAFE_MIN accepts -99 per cent and below,
    // SAFE_ZERO accepts -1 to 1, SAFE_MAX accepts 99 and above, and SAFE_NONE accepts anything
    // tried here.
    struct {
        int entry;
        u8 mode;
        s32 value;   // per cent
        int unsafe;
    } cases[] = {
        {0, SAFE_MIN, -98, 1}, {0, SAFE_MIN, -99, 0}, {0, SAFE_MIN, -100, 0}, {0, SAFE_MIN, 0, 1},
        {0, SAFE_ZERO, -2, 1}, {0, SAFE_ZERO, -1, 0}, {0, SAFE_ZERO, 0, 0}, {0, SAFE_ZERO, 1, 0},
        {0, SAFE_ZERO, 2, 1},  {0, SAFE_MAX, 98, 1},  {0, SAFE_MAX, 99, 0},  {0, SAFE_NONE, 0, 0},
        {INP_THROTTLE, SAFE_MIN, -100, 0}, {INP_THROTTLE, SAFE_MIN, 50, 1},
        {SRC_FIRST_OUTPUT + 5, SAFE_MAX, 100, 0}, {SRC_FIRST_OUTPUT + 5, SAFE_MAX, 10, 1},
    };
    for (auto c : cases) {
        memset(Model.safety, 0, sizeof(Model.safety));
        for (int i = 0; i <= NUM_SOURCES; i++)
            raw[i] = 0;
        Model.safety[c.entry] = c.mode;
        // Mixer values are hundredths of a per cent, so -98 becomes -9800.
        s32 v = c.value * 100;
        // Entry 0 stands for the throttle's output channel and not for raw[0]. With no channel
        // order that is the third channel, index 2.
        if (c.entry == 0)
            SetChannel(2, v);   // the throttle output without a channel order
        else
            raw[c.entry] = v;
        // The result has one bit per entry, so the shift must be done in 64 bits.
        EXPECT_EQ(PROTOCOL_CheckSafe(), c.unsafe ? 1ULL << c.entry : 0ULL)
            << "entry " << c.entry << " mode " << (int)c.mode << " value " << c.value;
    }
}

TEST_F(Protocol, SafetyFollowsTheChannelOrderAndWrapsEntry64)
{
    // DSM2's order puts the throttle on channel 1.
    Model.protocol = PROTOCOL_DSM2;
    Model.safety[0] = SAFE_MIN;
    SetChannel(0, -10000);
    // Channel 3 at 50 per cent would be unsafe if the default order were used, so the 0 below
    // shows that DSM2's own order was followed.
    SetChannel(2, 5000);
    EXPECT_EQ(PROTOCOL_CheckSafe(), 0ULL);
    SetChannel(0, 0);
    EXPECT_EQ(PROTOCOL_CheckSafe(), 1ULL);

    // Several unsafe entries; entry 64 (PPM8) reports in bit 0.
    memset(Model.safety, 0, sizeof(Model.safety));
    Model.safety[INP_RUDDER] = SAFE_ZERO;
    // NUM_SOURCES is entry 64, and 64 modulo 64 is 0. It shares its bit with the throttle entry,
    // so the mask alone can't tell the two apart.
    Model.safety[NUM_SOURCES] = SAFE_MAX;
    raw[INP_RUDDER] = 5000;
    raw[NUM_SOURCES] = 0;
    EXPECT_EQ(PROTOCOL_CheckSafe(), (1ULL << INP_RUDDER) | 1ULL);
}

TEST_F(Protocol, StartWaitsForSafetyUnlessForced)
{
    Model.protocol = PROTOCOL_VAVI;
    // A fixed ID keeps the protocol from binding by itself at the start, so the binding seen
    // further down comes from PROTOCOL_Bind.
    Model.fixed_id = 1234;
    Model.safety[0] = SAFE_MIN;
    // A centred throttle breaks SAFE_MIN, which holds the start back.
    SetChannel(2, 0);
    PROTOCOL_Init(0);
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED);
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());
    // Loading is finished while the start waits: the command function is set, but STARTED is
    // missing from the state.
    EXPECT_EQ(PROTO_Cmds, VAVI_Cmds);
    // Binding while waiting does nothing.
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    // The argument 1 skips the safety check, with the throttle still at centre.
    PROTOCOL_Init(1);
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);
    EXPECT_FALSE(PROTOCOL_WaitingForSafe());
    PROTOCOL_Bind();
    EXPECT_TRUE(proto_state & PROTO_STATE_BINDING);
    EXPECT_GT(PROTOCOL_Binding(), 11000u);

    PROTOCOL_DeInit();
    EXPECT_EQ(proto_state, 0);
}

TEST_F(Protocol, UnknownUnbuiltAndModulelessProtocolsStartNothing)
{
    // Numbers past the table stay within the enumeration's range of values.
    // Flysky has no module here.
    const int protocols[] = {PROTOCOL_COUNT, 63, PROTOCOL_FLYSKY, PROTOCOL_NONE};
    for (int p : protocols) {
        Model.protocol = (enum Protocols)p;
        PROTOCOL_Init(0);
        // No command function is installed, yet the state below reads loaded and started. STARTED
        // therefore means that the start went through, not that a protocol is running.
        EXPECT_EQ(PROTO_Cmds, nullptr) << p;
        EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED) << p;
        EXPECT_EQ(PROTOCOL_NumChannels(), 16) << p;
        EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 16) << p;
        EXPECT_EQ(PROTOCOL_CurrentID(), 0u) << p;
        EXPECT_EQ(PROTOCOL_GetOptions(), nullptr) << p;
        EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED) << p;
        EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_VAVI) << p;
        EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1) << p;
        // The channel order comes from the table, built or not.
        EXPECT_EQ(PROTOCOL_MapChannel(INP_THROTTLE, 99), p == PROTOCOL_FLYSKY ? 32 : 99) << p;
        // Nothing is checked after these two calls; they have to return normally with PROTO_Cmds
        // null.
        PROTOCOL_Bind();
        PROTOCOL_SetOptions();
    }
    EXPECT_FALSE(PROTOCOL_HasModule(PROTOCOL_FLYSKY));
    EXPECT_TRUE(PROTOCOL_HasModule(PROTOCOL_VAVI));
    EXPECT_TRUE(PROTOCOL_HasModule(PROTOCOL_PPM));
    // A number outside the table needs no module, so none is reported as absent, just as for PPM.
    EXPECT_TRUE(PROTOCOL_HasModule(200));
}

TEST_F(Protocol, QueriesOfALoadedProtocol)
{
    Model.protocol = PROTOCOL_VAVI;
    PROTOCOL_Load();
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 8);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    Model.fixed_id = 77;
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
    EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_VAVI);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    // The option holds an index into its value list: 0 is "On", as the cleared model has it, and 1
    // is "Off".
    Model.proto_opts[PROTOOPTS_TELEMETRY] = 1;
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_OFF);
    struct ProtoOption o;
    ASSERT_EQ(PROTOCOL_GetOption(PROTOCOL_GetOptions(), 0, &o), 1);
    EXPECT_STREQ(o.name, "Telemetry");
    EXPECT_STREQ(o.values[0], "On");

    // The result is 30 plus the input's place in the protocol's channel map: elevator is at 0 and
    // gives 30, INP_SWB1 is at 4 and gives 34. An input missing from the map returns the second
    // argument.
    EXPECT_EQ(PROTOCOL_MapChannel(INP_ELEVATOR, 99), 30);
    EXPECT_EQ(PROTOCOL_MapChannel(INP_AILERON, 99), 31);
    EXPECT_EQ(PROTOCOL_MapChannel(INP_THROTTLE, 99), 32);
    EXPECT_EQ(PROTOCOL_MapChannel(INP_SWB1, 99), 34);
    EXPECT_EQ(PROTOCOL_MapChannel(INP_AUX4, 99), 99);

    // One bit per module number. PPM uses no module, so no bit can give it a power amplifier.
    Transmitter.module_poweramp = 1 << CYRF6936;
    EXPECT_TRUE(PROTOCOL_HasPowerAmp(PROTOCOL_VAVI));
    EXPECT_FALSE(PROTOCOL_HasPowerAmp(PROTOCOL_FLYSKY));
    EXPECT_FALSE(PROTOCOL_HasPowerAmp(PROTOCOL_PPM));
}

TEST_F(Protocol, LoadingATelemetryProtocolClearsTheStore)
{
    // The fixture doesn't clear Telemetry, so these values stay until a load wipes them.
    Telemetry.value[TELEM_VAVI_VOLT1] = 55;
    Telemetry.gps.altitude = 9;
    Telemetry.capabilities = 2;
    Model.protocol = PROTOCOL_NONE;
    PROTOCOL_Load();
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT1], 55);
    Model.protocol = PROTOCOL_VAVI;
    PROTOCOL_Load();
    EXPECT_EQ(Telemetry.value[TELEM_VAVI_VOLT1], 0);
    EXPECT_EQ(Telemetry.gps.altitude, 0);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_VAVI);
}

TEST_F(Protocol, BindingTimeRules)
{
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // All ones means a bind without a time limit: the value doesn't count down, however long the
    // clock runs.
    PROTOCOL_SetBindState(0xFFFFFFFF);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    SIM_RunMs(100000);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    PROTOCOL_SetBindState(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    PROTOCOL_SetBindState(1000);
    EXPECT_EQ(PROTOCOL_Binding(), 1000u);
    SIM_RunMs(600);
    EXPECT_EQ(PROTOCOL_Binding(), 400u);
    SIM_RunMs(399);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    // Run out: 1, never 0, until the protocol ends the bind.
    SIM_RunMs(1);
    // At 1000 ms the remainder would be 0, but 0 means not binding. The count stops at 1 so that
    // callers still see a bind in progress.
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    SIM_RunMs(5000);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    PROTOCOL_SetBindState(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Protocol, SticksMoved)
{
    // The two offsets are added as absolute values and must exceed 3000: 2000 + 1000 is not a
    // movement, 2000 + 1001 is. Neither stick has a limit of its own.
    struct {
        s32 ele, ail;
        int moved;
    } cases[] = {
        {2000, 1000, 0}, {2000, 1001, 1}, {-3000, 0, 0}, {0, -3001, 1}, {-1500, 1500, 0}, {1501, -1500, 1},
    };
    for (auto c : cases) {
        raw[INP_ELEVATOR] = 1000;
        raw[INP_AILERON] = -2000;
        // The argument 1 stores the present positions as the reference, and 0 compares with them.
        // Starting off centre shows that the distance is measured from the reference.
        EXPECT_EQ(PROTOCOL_SticksMoved(1), 0);
        EXPECT_EQ(PROTOCOL_SticksMoved(0), 0);
        raw[INP_ELEVATOR] = 1000 + c.ele;
        raw[INP_AILERON] = -2000 + c.ail;
        EXPECT_EQ(PROTOCOL_SticksMoved(0), c.moved) << c.ele << " " << c.ail;
    }
    // Starting a bind captures the start positions.
    raw[INP_ELEVATOR] = 8000;
    PROTOCOL_SetBindState(500);
    EXPECT_EQ(PROTOCOL_SticksMoved(0), 0);
    PROTOCOL_SetBindState(0);
}

TEST_F(Protocol, BindDialogOpensAndClosesWithTheBind)
{
    Model.protocol = PROTOCOL_VAVI;
    PROTOCOL_Init(0);   // automatic ID: the protocol binds at once
    ASSERT_TRUE(proto_state & PROTO_STATE_BINDING);
    // The dialog follows the bind state at this call, not when the bind starts or ends, so the
    // call is repeated after the bind is stopped below.
    PROTOCOL_CheckDialogs();
    EXPECT_TRUE(proto_state & PROTO_STATE_BIND_DIALOG);
    PROTOCOL_SetBindState(0);
    PROTOCOL_CheckDialogs();
    EXPECT_FALSE(proto_state & PROTO_STATE_BIND_DIALOG);
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);
}

TEST_F(Protocol, ModuleProbe)
{
    Model.protocol = PROTOCOL_VAVI;
    // With a fixed ID no bind starts, so the exact state values below carry no binding bit.
    Model.fixed_id = 5;
    // Every fitted chip answers: the model's protocol starts.
    PROTOCOL_InitModules();
    EXPECT_EQ(Model.protocol, PROTOCOL_VAVI);
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0xBBBBBBBBu);

    // A silent chip: the module is reported and disabled, the start waits
    // for the dialog.
    PROTOCOL_DeInit();
    EMU_SetChipMissing(CYRF6936, 1);
    PROTOCOL_InitModules();
    EXPECT_EQ(Model.protocol, PROTOCOL_VAVI);
    EXPECT_EQ(proto_state, PROTO_STATE_MODULE_DIALOG);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0u);
    EXPECT_EQ(PROTO_Cmds, nullptr);
    // While the module dialog is pending, a start request changes nothing.
    PROTOCOL_Init(0);
    EXPECT_EQ(proto_state, PROTO_STATE_MODULE_DIALOG);
    // The user closes the dialog: the protocol starts, without its module.
    ASSERT_TRUE(PAGE_DialogVisible());
    // Closing the dialog doesn't start the protocol by itself; the PROTOCOL_CheckDialogs call
    // after it notices and does.
    DialogClose(GUI_IsModal(), 1);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);
    EXPECT_EQ(PROTO_Cmds, nullptr);

    // With FORCE_MODULES the silent module stays enabled.
    PROTOCOL_DeInit();
    // The probe above set the port to 0, so the module has to be fitted again.
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    Transmitter.extra_hardware = FORCE_MODULES;
    PROTOCOL_InitModules();
    EXPECT_EQ(proto_state, PROTO_STATE_MODULE_DIALOG);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0xBBBBBBBBu);
    // The command function is already set here although the start still waits, unlike the case
    // above where the module was disabled.
    EXPECT_EQ(PROTO_Cmds, VAVI_Cmds);
    EMU_SetChipMissing(CYRF6936, 0);
    DialogClose(GUI_IsModal(), 1);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);

    // Modules without any built protocol count as present.
    PROTOCOL_DeInit();
    Transmitter.module_enable[A7105].port = 0xAAAAAAAA;
    Transmitter.module_enable[CC2500].port = 0xAAAAAAAA;
    PROTOCOL_InitModules();
    // A state without the dialog bit shows that the probe reported neither module as silent.
    EXPECT_EQ(proto_state, PROTO_STATE_LOADED | PROTO_STATE_STARTED);
    EXPECT_NE(Transmitter.module_enable[A7105].port, 0u);
}
