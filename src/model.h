// The Model record: the one in-memory copy of the current model that the
// mixer, the protocols, the model file and the pages all work on directly,
// with the enumerations and sizes of every sub-record it holds.
#pragma once

#include "buttons.h"
#include "common.h"
#include "inputs.h"
#include "mixer.h"

#define MODEL_NAME_LEN 24
#define MODEL_ICON_LEN 24
#define VIRT_NAME_LEN 10
#define NUM_PROTO_OPTS 6
#define NUM_TIMERS 4
#define NUM_TELEM_ALARMS 6
#define NUM_LAYOUT_ELEMS 27
#define NUM_QUICKPAGES 4
#define NUM_TOGGLE_ICONS 3
#define NUM_AUX_VOICE (2 * NUM_AUX_KNOBS)   // AUX4 down, AUX4 up, AUX5 down, AUX5 up

enum ModelType {
    MODELTYPE_HELI = 0,
    MODELTYPE_PLANE,
    MODELTYPE_MULTI,
    MODELTYPE_LAST,
};

// Protocol numbering; the protocol table and its names follow this order.
enum Protocols {
    PROTOCOL_NONE = 0,
    PROTOCOL_VAVI,
    PROTOCOL_WK2801,
    PROTOCOL_WK2601,
    PROTOCOL_WK2401,
    PROTOCOL_DSM2,
    PROTOCOL_DSMX,
    PROTOCOL_J6PRO,
    PROTOCOL_FLYSKY,
    PROTOCOL_AFHDS2A,
    PROTOCOL_HUBSAN,
    PROTOCOL_JOYSWAY,
    PROTOCOL_FRSKY2WAY,
    PROTOCOL_FRSKY1WAY,
    PROTOCOL_FRSKYX,
    PROTOCOL_SKYARTEC,
    PROTOCOL_SFHSS,
    PROTOCOL_CORONA,
    PROTOCOL_V202,
    PROTOCOL_SLT,
    PROTOCOL_HiSky,
    PROTOCOL_YD717,
    PROTOCOL_SymaX,
    PROTOCOL_CFlie,
    PROTOCOL_H377,
    PROTOCOL_HM830,
    PROTOCOL_KN,
    PROTOCOL_ESKY150,
    PROTOCOL_ESKY,
    PROTOCOL_BLUEFLY,
    PROTOCOL_CX10,
    PROTOCOL_CG023,
    PROTOCOL_HONTAI,
    PROTOCOL_FY326,
    PROTOCOL_BAYANG,
    PROTOCOL_H8_3D,
    PROTOCOL_MJXQ,
    PROTOCOL_MT99XX,
    PROTOCOL_ASSAN,
    PROTOCOL_FQ777,
    PROTOCOL_INAV,
    PROTOCOL_Q303,
    PROTOCOL_GW008,
    PROTOCOL_DM002,
    PROTOCOL_PPM,
    PROTOCOL_USBHID,
    PROTOCOL_TESTSER,
    PROTOCOL_TESTRF,
    PROTOCOL_COUNT,
};
static_assert(PROTOCOL_COUNT == 48, "protocol numbering");

enum TxPower {
    TXPOWER_100uW = 0,
    TXPOWER_300uW,
    TXPOWER_1mW,
    TXPOWER_3mW,
    TXPOWER_10mW,
    TXPOWER_30mW,
    TXPOWER_100mW,
    TXPOWER_150mW,
    TXPOWER_LAST,
};
// The names of the transmit power steps, as files and pages show them.
extern const char* const RADIO_TX_POWER_VAL[TXPOWER_LAST];

// Start-up safety requirement per source number.
enum Safety {
    SAFE_NONE = 0,
    SAFE_MIN,
    SAFE_ZERO,
    SAFE_MAX,
    SAFE_LAST,
};

enum MixerMode {
    MIXER_ADVANCED = 0x01,
    MIXER_STANDARD = 0x02,
};

// ---- Timers -------------------------------------------------------------------
enum TimerType {
    TIMER_STOPWATCH = 0,
    TIMER_STOPWATCH_PROP,
    TIMER_COUNTDOWN,
    TIMER_COUNTDOWN_PROP,
    TIMER_PERMANENT,
    TIMER_LAST,
};

struct Timer {
    u8 src;        // start switch; 0 = started by the user
    u8 resetsrc;   // reset switch; 0 = none
    u16 timer;     // countdown start value in seconds
    u32 val;       // the permanent timer's accumulated value in ms
    enum TimerType type;
};

// ---- Main-page layout ---------------------------------------------------------
enum ElemType {
    ELEM_SMALLBOX = 0,
    ELEM_BIGBOX,
    ELEM_TOGGLE,
    ELEM_BAR,
    ELEM_VTRIM,
    ELEM_HTRIM,
    ELEM_MODELICO,
    ELEM_BATTERY,
    ELEM_TXPOWER,
    ELEM_LAST,
};

// One display element, 7 bytes: blob packs x (bits 0-8), y (bits 9-17) and the
// type (bits 18-21) little-endian. x = y = 0 marks a free slot and ends the list.
struct elem {
    u8 blob[3];
    u8 src;
    u8 extra[NUM_TOGGLE_ICONS];   // Toggle only: icon index per switch position
};
static_assert(sizeof(struct elem) == 7, "layout element is 7 bytes");

// Box sources, the src byte of a small or big box: 0 none, timers 1-4,
// telemetry values 1-58, then source numbers from the first output channel on
// (byte = source + BOX_SOURCE_SHIFT).
#define BOX_SRC_FIRST_TIMER 1
#define BOX_SRC_FIRST_TELEM (BOX_SRC_FIRST_TIMER + NUM_TIMERS)   // 5
#define NUM_BOX_TELEM 58
#define BOX_SRC_FIRST_CHAN (BOX_SRC_FIRST_TELEM + NUM_BOX_TELEM)   // 63: Ch1
#define BOX_SOURCE_SHIFT (BOX_SRC_FIRST_CHAN - SRC_FIRST_OUTPUT)   // 32
#define BOX_SRC_LAST_CHAN (BOX_SRC_FIRST_CHAN + NUM_CHANNELS - 1)   // 88: the last virtual channel
#define BOX_SRC_LAST (BOX_SRC_FIRST_CHAN + NUM_SOURCES - SRC_FIRST_OUTPUT)   // 96: PPM8, as files may hold
static_assert(BOX_SRC_FIRST_CHAN == 63 && BOX_SOURCE_SHIFT == 32 && BOX_SRC_LAST_CHAN == 88 && BOX_SRC_LAST == 96,
              "box source numbering");
// Bar sources, the src byte of a bar: the source number less BAR_SOURCE_SHIFT
// (output channel 1 is bar source 1).
#define BAR_SOURCE_SHIFT 30

static inline u32 ELEM_Blob(const struct elem* e)
{
    return (u32)e->blob[0] | ((u32)e->blob[1] << 8) | ((u32)e->blob[2] << 16);
}
static inline unsigned ELEM_X(const struct elem* e) { return ELEM_Blob(e) & 0x1ff; }
static inline unsigned ELEM_Y(const struct elem* e) { return (ELEM_Blob(e) >> 9) & 0x1ff; }
static inline unsigned ELEM_TYPE(const struct elem* e) { return (ELEM_Blob(e) >> 18) & 0x0f; }
static inline int ELEM_USED(const struct elem* e) { return ELEM_X(e) != 0 || ELEM_Y(e) != 0; }
static inline void ELEM_SET(struct elem* e, unsigned x, unsigned y, unsigned type)
{
    u32 v = (x & 0x1ff) | ((y & 0x1ff) << 9) | ((type & 0x0f) << 18);
    e->blob[0] = (u8)v;
    e->blob[1] = (u8)(v >> 8);
    e->blob[2] = (u8)(v >> 16);
}

struct PageCfg2 {
    struct elem elem[NUM_LAYOUT_ELEMS];
    u8 quickpage[NUM_QUICKPAGES];   // page ids, 0 = empty
};

// ---- Data logger --------------------------------------------------------------
enum DatalogRate {
    DLOG_RATE_1SEC = 0,
    DLOG_RATE_5SEC,
    DLOG_RATE_10SEC,
    DLOG_RATE_30SEC,
    DLOG_RATE_1MIN,
    DLOG_RATE_LAST,
};
#define DLOG_NUM_SOURCES 130   // timers, telemetry, inputs, channels, PPM, GPS
#define DLOG_SOURCE_BYTES ((DLOG_NUM_SOURCES + 7) / 8)

struct datalog {
    u8 enable;   // logging switch; 0 = never logs
    u8 rate;     // enum DatalogRate
    u8 source[DLOG_SOURCE_BYTES];   // bit i in byte i / 8: source i is logged
};

// ---- Voice clip numbers (0 = none) --------------------------------------------
struct VoiceButton {
    u16 on;
    u16 off;
    u16 music;
};

struct Voice {
    u16 switches[NUM_SWITCH_INPUTS];   // inputs 7..30
    u16 telemetry[NUM_TELEM_ALARMS];
    u16 timer[NUM_TIMERS];
    u16 mixer[NUM_CHANNELS];           // per destination, for the voice rule
    struct VoiceButton buttons[NUM_BUTTONS];
    u16 aux[NUM_AUX_VOICE];            // AUX4 down, AUX4 up, AUX5 down, AUX5 up
};

// ---- The model ----------------------------------------------------------------
struct Model {
    u32 fixed_id;
    enum ModelType type;
    enum Protocols protocol;
    s16 proto_opts[NUM_PROTO_OPTS];
    u8 num_channels;
    u8 num_ppmin;          // PPMin_Mode / PPMin_NumChannels
    u16 ppmin_centerpw;
    u16 ppmin_deltapw;
    u8 train_sw;
    enum TxPower tx_power;
    enum SwashType swash_type;
    u8 swash_invert;
    u8 swashmix[NUM_SWASH_MIX];
    char name[MODEL_NAME_LEN];
    char icon[MODEL_ICON_LEN];
    char virtname[NUM_VIRT_CHANNELS][VIRT_NAME_LEN];
    u8 templates[NUM_CHANNELS];
    u8 safety[NUM_SOURCES + 1];
    u8 telem_alarm[NUM_TELEM_ALARMS];
    s32 telem_alarm_val[NUM_TELEM_ALARMS];
    u8 telem_alarm_th[NUM_TELEM_ALARMS];
    u8 telem_flags;
    enum MixerMode mixer_mode;
    s8 ppm_map[MAX_PPM_IN_CHANNELS];
    u32 permanent_timer;
    struct Trim trims[NUM_TRIMS];
    struct Mixer mixers[NUM_MIXERS];
    struct Limit limits[NUM_OUT_CHANNELS];
    struct Timer timer[NUM_TIMERS];
    struct PageCfg2 pagecfg2;
    struct datalog datalog;
    struct Voice voice;
};

extern struct Model Model;
// What a model holds before its file is read (model.cpp).
extern const struct Model ModelDefaults;
