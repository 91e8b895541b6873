// The protocol framework: binds the model's protocol from the protocol table,
// starts it once the safety check passes, supervises the bind, safety and
// missing-module dialogs, and probes the fitted transceiver modules at start-up.
// Owns PROTO_Cmds, proto_state, the bind deadline and the stick start positions.
#include <cstring>

#include "hal.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "music.h"
#include "protocol/interface.h"
#include "telemetry.h"
#include "transmitter.h"
#include "ui.h"

// Stick travel (sum of elevator and aileron changes) that counts as moved.
static const s32 STICKS_MOVED_THRESHOLD = 3000;
// Busy-loop iterations that let a chip select routed through the module switch settle.
static const int SWITCH_SETTLE_LOOPS = 20;
// Safety limits in percent.
static const s32 SAFE_MIN_LIMIT = -98;
// PROTOCOL_CheckSafe divides by 100 and truncates toward zero before it compares, so a SAFE_MAX
// source passes from 9900 up: 9899 becomes 98 and still counts as unsafe.
static const s32 SAFE_MAX_LIMIT = 98;
static const s32 SAFE_ZERO_BAND = 1;
// Source number of output channel 1 minus one: PROTOCOL_MapChannel's base.
static const int MAP_CHANNEL_BASE = SRC_FIRST_OUTPUT - 1;
// The throttle's output channel (3) when the protocol has no channel order.
static const int DEFAULT_THROTTLE_CH = MAP_CHANNEL_BASE + 2;

// The position in the array is the output channel, the value the stick that drives it.
// PROTOCOL_MapChannel finds the throttle at position 2 here and at position 0 in TAERG.
static const u8 EATRG[PROTO_MAP_LEN] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_SWB1};
static const u8 TAERG[PROTO_MAP_LEN] = {INP_THROTTLE, INP_AILERON, INP_ELEVATOR, INP_RUDDER, INP_SWB1};
static const u8 AETRG[PROTO_MAP_LEN] = {INP_AILERON, INP_ELEVATOR, INP_THROTTLE, INP_RUDDER, INP_SWB1};
#define NO_MAP nullptr
#define NO_CMDS nullptr

const char* const ProtocolNames[PROTOCOL_COUNT] = {
#define PROTODEF(proto, module, map, cmds, name) name,
#include "protocol/protocols.h"
#undef PROTODEF
};

// An entry may be null. PROTOCOL_MapChannel then answers with its caller's default channel.
const u8* const ProtocolChannelMap[PROTOCOL_COUNT] = {
#define PROTODEF(proto, module, map, cmds, name) map,
#include "protocol/protocols.h"
#undef PROTODEF
};

const char* const MODULE_NAME[TX_MODULE_LAST] = {"CYRF6936", "A7105", "CC2500", "NRF24l01", "MultiMod"};

static const proto_cmds_t proto_cmds[PROTOCOL_COUNT] = {
#define PROTODEF(proto, module, map, cmds, name) cmds,
#include "protocol/protocols.h"
#undef PROTODEF
};

// TX_MODULE_LAST in this column stands for a protocol that needs no module; PROTOCOL_HasModule
// answers 1 for it.
static const u8 proto_module[PROTOCOL_COUNT] = {
#define PROTODEF(proto, module, map, cmds, name) module,
#include "protocol/protocols.h"
#undef PROTODEF
};

// Every row must sit at its enumerator's index.
static constexpr int proto_order[] = {
#define PROTODEF(proto, module, map, cmds, name) proto,
#include "protocol/protocols.h"
#undef PROTODEF
};
// Runs at compile time. The loop catches swapped rows, and the count catches rows left out at the
// end, which would leave the tables above with null or zero entries.
static constexpr bool table_in_order()
{
    for (int i = 0; i < (int)NUM_ELEMS(proto_order); i++)
        if (proto_order[i] != i)
            return false;
    return NUM_ELEMS(proto_order) == PROTOCOL_COUNT;
}
static_assert(table_in_order(), "protocol table rows follow enum Protocols");

// Null when the model's protocol has no handler, has an invalid number or needs a module whose
// port is 0. Callers test it or go through command(), which supplies a fallback.
proto_cmds_t PROTO_Cmds;
u8 proto_state;

// Absolute clock time in milliseconds at which binding ends, or BIND_UNLIMITED. It counts only
// while PROTO_STATE_BINDING is set.
static u32 bind_time;
static s32 ele_start;
static s32 ail_start;
// The missing-module list handed to the dialog; it must outlive the call.
static const char* missing_modules[TX_MODULE_LAST];

static int command(enum ProtoCmds cmd, int fallback);
static void state_set(u8 bits);
static void state_clear(u8 bits);
static int protocol_valid(int protocol);
static int option_number(const char* text);
static void settle_switch(int module);

// With force 0 the start is held back by an open module dialog or an unsafe control. In the unsafe
// case the protocol stays loaded but not started, which is the state PROTOCOL_WaitingForSafe
// reports. A nonzero force skips both checks.
void PROTOCOL_Init(u8 force)
{
    if (!force && (proto_state & PROTO_STATE_MODULE_DIALOG))
        return;
    // Must come before PROTOCOL_Load, which replaces PROTO_Cmds: the old handler has to receive
    // its own DEINIT.
    PROTOCOL_DeInit();
    PROTOCOL_Load();
    proto_state = PROTO_STATE_LOADED;
    if (!force && PROTOCOL_CheckSafe())
        return;
    state_set(PROTO_STATE_STARTED);
    if (PROTO_Cmds)
        PROTO_Cmds(PROTOCMD_INIT);
    else
        CLOCK_StopTimer();
}

void PROTOCOL_DeInit()
{
    // The timer stops first so that the protocol callback does not run while its handler shuts
    // down. Handlers that PROTOCOL_InitModules merely probed never got the loaded bit and receive
    // no DEINIT.
    CLOCK_StopTimer();
    if (PROTO_Cmds && (proto_state & PROTO_STATE_LOADED))
        PROTO_Cmds(PROTOCMD_DEINIT);
    proto_state = 0;
}

void PROTOCOL_Load()
{
    if (!PROTOCOL_HasModule(Model.protocol)) {
        PROTO_Cmds = nullptr;
        tfp_printf("Module is not defined!\n");
        return;
    }
    // The handler is set before the telemetry queries below, because they are answered by the new
    // PROTO_Cmds. Without a handler the state falls back to unsupported and Telemetry keeps its
    // contents.
    PROTO_Cmds = protocol_valid(Model.protocol) ? proto_cmds[Model.protocol] : nullptr;
    PROTOCOL_SetSwitch(get_module(Model.protocol));
    if (PROTOCOL_GetTelemetryState() != PROTO_TELEM_UNSUPPORTED) {
        memset((void*)&Telemetry, 0, sizeof(Telemetry));
        TELEMETRY_SetType(PROTOCOL_GetTelemetryType());
    }
}

void PROTOCOL_Bind()
{
    if (!(proto_state & PROTO_STATE_LOADED))
        PROTOCOL_Init(0);
    // PROTOCOL_Init may have stopped at the safety check; the bind request is then dropped, not
    // queued.
    if (!(proto_state & PROTO_STATE_STARTED))
        return;
    if (PROTO_Cmds)
        PROTO_Cmds(PROTOCMD_BIND);
}

int PROTOCOL_AutoBindEnabled()
{
    if (!PROTO_Cmds)
        return 1;
    return command(PROTOCMD_CHECK_AUTOBIND, 1) & 0xFF;
}

// Zero ends binding. Any other value sets a deadline, so 3000 at clock 5000 gives 8000, and
// records the present stick positions as the reference for PROTOCOL_SticksMoved.
void PROTOCOL_SetBindState(u32 msec)
{
    if (!msec) {
        state_clear(PROTO_STATE_BINDING);
        return;
    }
    if (msec == BIND_UNLIMITED) {
        bind_time = BIND_UNLIMITED;
    } else {
        bind_time = CLOCK_getms() + msec;
        // The unlimited marker must not come out of the addition.
        if (bind_time == BIND_UNLIMITED)
            bind_time--;
    }
    state_set(PROTO_STATE_BINDING);
    PROTOCOL_SticksMoved(1);
}

u32 PROTOCOL_Binding()
{
    if (!(proto_state & PROTO_STATE_BINDING))
        return 0;
    if (bind_time == BIND_UNLIMITED)
        return BIND_UNLIMITED;
    // The signed difference survives a wrap of the clock: deadline 0x10 at clock 0xFFFFFFF0 leaves
    // 32 ms. Past the deadline the answer stays 1, not 0, until PROTOCOL_SetBindState(0) clears
    // the bit. Times of 2^31 ms or more would read as already past.
    s32 left = (s32)(bind_time - CLOCK_getms());
    return left > 0 ? (u32)left : 1;
}

int PROTOCOL_SticksMoved(int init)
{
    volatile s32* raw = MIXER_GetInputs();
    s32 ele = raw[INP_ELEVATOR];
    s32 ail = raw[INP_AILERON];
    if (init) {
        ele_start = ele;
        ail_start = ail;
        return 0;
    }
    s32 d_ele = ele - ele_start;
    s32 d_ail = ail - ail_start;
    // Both axes add up whatever their direction: +2000 on elevator and -1500 on aileron give 3500,
    // which counts as moved. Exactly 3000 does not.
    s32 moved = (d_ele < 0 ? -d_ele : d_ele) + (d_ail < 0 ? -d_ail : d_ail);
    return moved > STICKS_MOVED_THRESHOLD;
}

int PROTOCOL_WaitingForSafe()
{
    return (proto_state & (PROTO_STATE_LOADED | PROTO_STATE_STARTED)) == PROTO_STATE_LOADED;
}

// Returns 0 when no source breaks its safety rule, otherwise a mask of the offending sources. Slot
// 0 is checked as the throttle, at whichever output channel the protocol puts it.
u64 PROTOCOL_CheckSafe()
{
    volatile s32* raw = MIXER_GetInputs();
    u64 unsafe = 0;
    for (int i = 0; i <= NUM_SOURCES; i++) {
        int mode = Model.safety[i];
        if (mode == SAFE_NONE || mode >= SAFE_LAST)
            continue;
        s32 value;
        // Subtracting the base turns the mapped channel back into a zero-based index: 0 for a
        // TAERG protocol, 2 when there is no map. The last branch builds the same kind of index
        // from the source number.
        if (i == 0)
            value = MIXER_GetChannel(PROTOCOL_MapChannel(INP_THROTTLE, DEFAULT_THROTTLE_CH) - MAP_CHANNEL_BASE,
                                     APPLY_SAFETY);
        else if (i < SRC_FIRST_OUTPUT || i >= SRC_FIRST_PPM)
            value = raw[i];
        else
            value = MIXER_GetChannel(i - SRC_FIRST_OUTPUT, APPLY_SAFETY);
        // Truncation sets the exact borders: for SAFE_MIN -9900 becomes -99 and passes while -9899
        // becomes -98 and fails; SAFE_ZERO accepts -199 to 199.
        value /= 100;
        bool bad = (mode == SAFE_MIN && value >= SAFE_MIN_LIMIT) ||
                   (mode == SAFE_ZERO && (value < -SAFE_ZERO_BAND || value > SAFE_ZERO_BAND)) ||
                   (mode == SAFE_MAX && value <= SAFE_MAX_LIMIT);
        if (bad)
            unsafe |= 1ULL << (i % 64);
    }
    return unsafe;
}

int PROTOCOL_MapChannel(int input, int default_ch)
{
    const u8* map = protocol_valid(Model.protocol) ? ProtocolChannelMap[Model.protocol] : nullptr;
    if (map)
        for (int p = 0; p < PROTO_MAP_LEN; p++)
            if (map[p] == input)
                return MAP_CHANNEL_BASE + p;
    return default_ch;
}

int PROTOCOL_NumChannels()
{
    // Without a handler the answer is the maximum. Only the upper end is limited; a smaller count
    // from the handler passes unchanged.
    int n = command(PROTOCMD_NUMCHAN, PROTO_MAX_CHANNELS);
    return n > PROTO_MAX_CHANNELS ? PROTO_MAX_CHANNELS : n;
}

int PROTOCOL_DefaultNumChannels()
{
    int n = command(PROTOCMD_DEFAULT_NUMCHAN, PROTO_MAX_CHANNELS);
    return n > PROTO_MAX_CHANNELS ? PROTO_MAX_CHANNELS : n;
}

u32 PROTOCOL_CurrentID()
{
    // The handler returns its number inside a pointer, so it is converted back through uintptr_t
    // before being cut to 32 bits.
    return PROTO_Cmds ? (u32)(uintptr_t)PROTO_Cmds(PROTOCMD_CURRENT_ID) : 0;
}

const char* const* PROTOCOL_GetOptions()
{
    return PROTO_Cmds ? (const char* const*)PROTO_Cmds(PROTOCMD_GETOPTIONS) : nullptr;
}

void PROTOCOL_SetOptions()
{
    if (PROTO_Cmds)
        PROTO_Cmds(PROTOCMD_SETOPTIONS);
}

int PROTOCOL_GetTelemetryState()
{
    return command(PROTOCMD_TELEMETRYSTATE, PROTO_TELEM_UNSUPPORTED);
}

int PROTOCOL_GetTelemetryType()
{
    return command(PROTOCMD_TELEMETRYTYPE, TELEM_VAVI);
}

// Walks a flat list in which each option is a name, its values and a null, with one more null
// closing the list. Returns 0 and leaves opt untouched when the list is null or idx is out of
// range or past the last option.
int PROTOCOL_GetOption(const char* const* opts, int idx, struct ProtoOption* opt)
{
    if (!opts || idx < 0 || idx >= NUM_PROTO_OPTS)
        return 0;
    const char* const* p = opts;
    for (int i = 0; *p; i++) {
        const char* name = *p++;
        const char* const* values = p;
        int n = 0;
        while (*p) {
            p++;
            n++;
        }
        p++;
        // The skip comes after the values and their null have been passed, so p already stands on
        // the next name or on the closing null.
        if (i < idx)
            continue;
        opt->name = name;
        opt->values = values;
        opt->num_values = (u8)n;
        s32 lo = n >= 2 ? option_number(values[0]) : 0;
        s32 hi = n >= 2 ? option_number(values[1]) : 0;
        // A third value packs two steps, the small one in the low 16 bits and the large one above:
        // 655361 is 10 * 65536 + 1, giving steps 1 and 10. A plain 5 gives 5 for both.
        u32 step = n == 3 ? (u32)option_number(values[2]) : 0;
        opt->numeric = (lo || hi) && (n == 2 || (n == 3 && step));
        if (opt->numeric) {
            u16 small = (u16)(step & 0xFFFF);
            if (!small)
                small = 1;
            opt->min = lo;
            opt->max = hi;
            opt->step_small = small;
            opt->step_large = step > 0xFFFF ? (u16)(step >> 16) : small;
            if (!opt->step_large)
                opt->step_large = 1;
        } else {
            opt->min = 0;
            // A text option is chosen by index, so three texts give the range 0 to 2.
            opt->max = n ? n - 1 : 0;
            opt->step_small = opt->step_large = 1;
        }
        return 1;
    }
    return 0;
}

// The result can be TX_MODULE_LAST, one past the module tables, so callers must test for it before
// indexing with it or shifting by it.
int get_module(int protocol)
{
    return protocol_valid(protocol) ? proto_module[protocol] : (int)TX_MODULE_LAST;
}

int PROTOCOL_HasModule(int protocol)
{
    int m = get_module(protocol);
    return m == TX_MODULE_LAST || Transmitter.module_enable[m].port != 0;
}

int PROTOCOL_HasPowerAmp(int protocol)
{
    int m = get_module(protocol);
    return m != TX_MODULE_LAST && (Transmitter.module_poweramp & (1 << m));
}

int PROTOCOL_SetSwitch(int module)
{
    if (!Transmitter.module_enable[MULTIMOD].port)
        return 0;
    unsigned csn = (unsigned)SPI_ProtoGetPinConfig(module, CSN_PIN);
    // The exclusive-or inverts the low four bits of the pin setting, so 0x02 becomes 0x0D.
    // PROTOCOL_InitModules takes a zero result as a missing switch module.
    return SPI_ConfigSwitch(0x0F, csn ^ 0x0F);
}

void PROTO_CS_HI(int module)
{
    PROTOSPI_pin_set(module);
    settle_switch(module);
}

void PROTO_CS_LO(int module)
{
    PROTOSPI_pin_clear(module);
    settle_switch(module);
}

// Probes each module that has a port by sending RESET to the protocols that use it. A positive
// answer means present, a negative one missing, and zero settles nothing, so the next protocol is
// tried.
void PROTOCOL_InitModules()
{
    for (int m = 0; m < TX_MODULE_LAST; m++)
        missing_modules[m] = nullptr;
    int found_missing = 0;
    PROTOCOL_SetSwitch(TX_MODULE_LAST);
    enum Protocols orig = Model.protocol;
    for (int m = CYRF6936; m <= NRF24L01; m++) {
        if (!Transmitter.module_enable[m].port)
            continue;
        for (int p = PROTOCOL_NONE + 1; p < PROTOCOL_COUNT; p++) {
            if (get_module(p) != m)
                continue;
            // PROTOCOL_Load reads the protocol from the model, so the model is changed for the
            // probe and restored after the loops, before anything loads or starts its own
            // protocol.
            Model.protocol = (enum Protocols)p;
            PROTOCOL_Load();
            if (!PROTO_Cmds)
                continue;
            int res = PROTO_INT(PROTO_Cmds(PROTOCMD_RESET));
            if (res == 0)
                continue;
            if (res < 0) {
                missing_modules[m] = MODULE_NAME[m];
                found_missing = 1;
                // With the port at 0, PROTOCOL_HasModule fails and PROTOCOL_Load refuses protocols
                // for this module. FORCE_MODULES keeps the port, though the module is still
                // reported.
                if (!(Transmitter.extra_hardware & FORCE_MODULES))
                    Transmitter.module_enable[m].port = 0;
            }
            break;
        }
    }
    if (Transmitter.module_enable[MULTIMOD].port && !PROTOCOL_SetSwitch(TX_MODULE_LAST)) {
        missing_modules[MULTIMOD] = MODULE_NAME[MULTIMOD];
        found_missing = 1;
    }
    Model.protocol = orig;
    if (found_missing) {
        // Queries made while the dialog is up answer for the model's own
        // protocol, not for the last one probed.
        PROTOCOL_Load();
        // While this bit is set, PROTOCOL_Init(0) returns at once; the start is left to
        // PROTOCOL_CheckDialogs after the dialog closes.
        state_set(PROTO_STATE_MODULE_DIALOG);
        PAGE_ShowModuleDialog(missing_modules);
    } else {
        PROTOCOL_Init(0);
    }
}

// Meant to be called repeatedly. Each pass serves one dialog at most, in the order missing
// modules, safety, binding.
void PROTOCOL_CheckDialogs()
{
    if (proto_state & PROTO_STATE_MODULE_DIALOG) {
        if (!PAGE_DialogVisible()) {
            // The bit has to go before the call below, which would otherwise return without
            // starting anything.
            state_clear(PROTO_STATE_MODULE_DIALOG);
            PROTOCOL_Init(0);
        }
        return;
    }
    if (PROTOCOL_WaitingForSafe()) {
        PAGE_ShowSafetyDialog();
        return;
    }
    if (PROTOCOL_Binding()) {
        // The argument is 0 on the first pass of a bind and nonzero once the dialog has been
        // shown, because the bit is set only afterwards.
        PAGE_ShowBindingDialog(proto_state & PROTO_STATE_BIND_DIALOG);
        state_set(PROTO_STATE_BIND_DIALOG);
        return;
    }
    if (proto_state & PROTO_STATE_BIND_DIALOG) {
        PAGE_CloseBindingDialog();
        MUSIC_Play(MUSIC_DONE_BINDING);
        state_clear(PROTO_STATE_BIND_DIALOG);
    }
}

static int command(enum ProtoCmds cmd, int fallback)
{
    // The fallback covers a missing handler only. A handler that does not know the command gives
    // its own default answer, which is returned as it is.
    return PROTO_Cmds ? PROTO_INT(PROTO_Cmds(cmd)) : fallback;
}

// The protocol callback sets and clears the binding bit while the main loop
// changes the dialog bits: both sides update proto_state in one instruction so
// neither loses the other's change.
static void state_set(u8 bits)
{
    __atomic_fetch_or(&proto_state, bits, __ATOMIC_RELAXED);
}

static void state_clear(u8 bits)
{
    __atomic_fetch_and(&proto_state, (u8)~bits, __ATOMIC_RELAXED);
}

static int protocol_valid(int protocol)
{
    return protocol >= 0 && protocol < PROTOCOL_COUNT;
}

static int option_number(const char* text)
{
    return text ? exact_atoi(text) : 0;
}

static void settle_switch(int module)
{
    // The wait applies only with a switch module fitted and a port of 0xFFFFFFFF. The range test
    // comes before the table lookup, and the volatile counter keeps the compiler from dropping the
    // empty loop.
    if (!Transmitter.module_enable[MULTIMOD].port || module < 0 || module >= TX_MODULE_LAST ||
        Transmitter.module_enable[module].port != 0xFFFFFFFF)
        return;
    for (volatile int i = 0; i < SWITCH_SETTLE_LOOPS; i++) {
    }
}
