// The protocol framework: the table of selectable protocols, the commands every
// protocol answers, and the functions through which the firmware starts, stops,
// binds and queries the radio. Each protocol module exports one command function.
#pragma once

#include <cstdint>

#include "common.h"
#include "model.h"

// Commands of a protocol's command function. A result is an integer or a
// pointer carried in the same word (PROTO_RESULT / PROTO_INT convert).
enum ProtoCmds {
    PROTOCMD_INIT = 0,
    PROTOCMD_DEINIT,
    PROTOCMD_BIND,
    PROTOCMD_CHECK_AUTOBIND,
    PROTOCMD_NUMCHAN,
    PROTOCMD_DEFAULT_NUMCHAN,
    PROTOCMD_CURRENT_ID,
    PROTOCMD_GETOPTIONS,
    PROTOCMD_SETOPTIONS,
    PROTOCMD_TELEMETRYSTATE,
    PROTOCMD_TELEMETRYTYPE,
    PROTOCMD_RESET,
};

typedef const void* (*proto_cmds_t)(enum ProtoCmds cmd);
#define PROTO_RESULT(x) ((const void*)(intptr_t)(x))
#define PROTO_INT(p) ((int)(intptr_t)(p))

// Transceiver modules, in the order of Transmitter.module_enable.
enum {
    CYRF6936 = 0,
    A7105,
    CC2500,
    NRF24L01,
    MULTIMOD,
    TX_MODULE_LAST,
};

enum PinConfigState {
    CSN_PIN = 0,
    ENABLED_PIN,
    DISABLED_PIN,
    RESET_PIN,
};

// Transmit/receive state of every chip driver.
enum TXRX_State {
    TXRX_OFF = 0,
    TX_EN,
    RX_EN,
};

enum {
    PROTO_TELEM_UNSUPPORTED = -1,
    PROTO_TELEM_OFF = 0,
    PROTO_TELEM_ON = 1,
};

#define PROTO_STATE_LOADED 0x01
#define PROTO_STATE_STARTED 0x02
#define PROTO_STATE_BINDING 0x04
#define PROTO_STATE_BIND_DIALOG 0x08
#define PROTO_STATE_MODULE_DIALOG 0x10

// Transmitter.extra_hardware: keep modules that fail detection.
#define FORCE_MODULES 2

#define PROTO_MAX_CHANNELS 16
#define PROTO_MAP_LEN 5
#define BIND_UNLIMITED 0xFFFFFFFFu

// Option slot 0 of the protocols that have a telemetry switch.
#define PROTOOPTS_TELEMETRY 0

extern const char* const ProtocolNames[PROTOCOL_COUNT];
extern const u8* const ProtocolChannelMap[PROTOCOL_COUNT];
extern const char* const MODULE_NAME[TX_MODULE_LAST];

// The current protocol's command function (null: none, unknown or no module)
// and the framework's state flags.
extern proto_cmds_t PROTO_Cmds;
extern u8 proto_state;

// One option group of a protocol's option list, decoded.
struct ProtoOption {
    const char* name;
    const char* const* values;   // the value texts
    u8 num_values;
    u8 numeric;                  // 1: the stored value is the number itself
    s32 min, max;                // numeric range, or 0 .. num_values - 1
    u16 step_small, step_large;
};

// Lifecycle.
void PROTOCOL_Init(u8 force);
void PROTOCOL_DeInit();
void PROTOCOL_Load();
void PROTOCOL_Bind();
void PROTOCOL_InitModules();
void PROTOCOL_CheckDialogs();

// Binding and safety.
int PROTOCOL_AutoBindEnabled();
void PROTOCOL_SetBindState(u32 msec);
u32 PROTOCOL_Binding();
int PROTOCOL_SticksMoved(int init);
int PROTOCOL_WaitingForSafe();
u64 PROTOCOL_CheckSafe();

// Queries of the current protocol.
int PROTOCOL_MapChannel(int input, int default_ch);
int PROTOCOL_NumChannels();
int PROTOCOL_DefaultNumChannels();
u32 PROTOCOL_CurrentID();
const char* const* PROTOCOL_GetOptions();
void PROTOCOL_SetOptions();
int PROTOCOL_GetTelemetryState();
int PROTOCOL_GetTelemetryType();
int PROTOCOL_GetOption(const char* const* opts, int idx, struct ProtoOption* opt);

// Modules.
int get_module(int protocol);
int PROTOCOL_HasModule(int protocol);
int PROTOCOL_HasPowerAmp(int protocol);
int PROTOCOL_SetSwitch(int module);
void PROTO_CS_HI(int module);
void PROTO_CS_LO(int module);

// The protocols' command functions.
const void* VAVI_Cmds(enum ProtoCmds cmd);
const void* DSM2_Cmds(enum ProtoCmds cmd);
const void* FRSKY2WAY_Cmds(enum ProtoCmds cmd);
const void* FRSKY1WAY_Cmds(enum ProtoCmds cmd);
const void* FRSKYX_Cmds(enum ProtoCmds cmd);
const void* PPMOUT_Cmds(enum ProtoCmds cmd);
const void* USBHID_Cmds(enum ProtoCmds cmd);
const void* TESTSER_Cmds(enum ProtoCmds cmd);
const void* TESTRF_Cmds(enum ProtoCmds cmd);
const void* FLYSKY_Cmds(enum ProtoCmds cmd);
const void* AFHDS2A_Cmds(enum ProtoCmds cmd);
const void* HUBSAN_Cmds(enum ProtoCmds cmd);
const void* WK2x01_Cmds(enum ProtoCmds cmd);
const void* J6PRO_Cmds(enum ProtoCmds cmd);
const void* JOYSWAY_Cmds(enum ProtoCmds cmd);
const void* SKYARTEC_Cmds(enum ProtoCmds cmd);
const void* SFHSS_Cmds(enum ProtoCmds cmd);
const void* Corona_Cmds(enum ProtoCmds cmd);
const void* V202_Cmds(enum ProtoCmds cmd);
const void* YD717_Cmds(enum ProtoCmds cmd);
const void* SYMAX_Cmds(enum ProtoCmds cmd);
const void* CG023_Cmds(enum ProtoCmds cmd);
const void* Bayang_Cmds(enum ProtoCmds cmd);
const void* H8_3D_Cmds(enum ProtoCmds cmd);
const void* DM002_Cmds(enum ProtoCmds cmd);
const void* SLT_Cmds(enum ProtoCmds cmd);
const void* HiSky_Cmds(enum ProtoCmds cmd);
const void* CFlie_Cmds(enum ProtoCmds cmd);
const void* H377_Cmds(enum ProtoCmds cmd);
const void* HM830_Cmds(enum ProtoCmds cmd);
const void* KN_Cmds(enum ProtoCmds cmd);
const void* ESKY150_Cmds(enum ProtoCmds cmd);
const void* ESKY_Cmds(enum ProtoCmds cmd);
const void* BlueFly_Cmds(enum ProtoCmds cmd);
const void* CX10_Cmds(enum ProtoCmds cmd);
const void* HonTai_Cmds(enum ProtoCmds cmd);
const void* FY326_Cmds(enum ProtoCmds cmd);
const void* MJXq_Cmds(enum ProtoCmds cmd);
const void* MT99XX_Cmds(enum ProtoCmds cmd);
const void* ASSAN_Cmds(enum ProtoCmds cmd);
const void* FQ777_Cmds(enum ProtoCmds cmd);
const void* INAV_Cmds(enum ProtoCmds cmd);
const void* Q303_Cmds(enum ProtoCmds cmd);
const void* GW008_Cmds(enum ProtoCmds cmd);
