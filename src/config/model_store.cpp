// Model files: the reader (one INI handler for every section of a model or
// template file), the writer, loading by number with the defaults set first,
// templates, icons and save-when-changed. Owns the CRC of the model as last
// loaded or saved and the state of one parse (the mixer line being filled,
// the "automap" flag).
#include "config/model_store.h"

#include <strings.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "config/filesave.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/voice.h"
#include "datalog.h"
#include "extended_audio.h"
#include "hal.h"
#include "misc.h"
#include "mixer_standard.h"
#include "protocol/interface.h"
#include "remap_channels.h"
#include "telemetry.h"
#include "timer.h"
#include "transmitter.h"

static const char DEFAULT_MODEL[] = "models/default.ini";
static const char MODEL_FORMAT[] = "models/model%d.ini";
static const char TEMPLATE_FORMAT[] = "template/%s";
static const char DEFAULT_LAYOUT[] = "layout/default.ini";
static const char ICON_DIR[] = "modelico/";
static const char NO_ICON[] = "media/noicon.bmp";
static const char* const TYPE_ICONS[MODELTYPE_LAST] = {"modelico/heli.bmp", "modelico/plane.bmp",
                                                       "modelico/multi.bmp"};

#define MODEL_NAME_KEEP 22
#define VIRT_NAME_KEEP 9
#define DISPLAY_FORMAT_KEEP 15
#define ICON_NAME_KEEP 14
#define NAME_BUF 32
#define LIST_MAX 127
#define CLIP_FIRST CUSTOM_ALARM_ID
#define CLIP_LAST (MAX_VOICEMAP_ENTRIES - 1)
// Automap: files are written in the order elevator, aileron, throttle,
// rudder, gear.
static const u8 FILE_CHANNEL_ORDER[] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_SWB1};

static const char* const MODEL_TYPE_NAMES[] = {"heli", "plane", "multi"};
static_assert(NUM_ELEMS(MODEL_TYPE_NAMES) == MODELTYPE_LAST, "one name per model type");
static const char* const MIXER_MODE_NAMES[] = {"Advanced", "Standard"};
const char* const RADIO_TX_POWER_VAL[] = {"100uW", "300uW", "1mW", "3mW", "10mW", "30mW", "100mW", "150mW"};
static_assert(NUM_ELEMS(RADIO_TX_POWER_VAL) == TXPOWER_LAST, "one name per power level");
static const char* const TEMPLATE_NAMES[] = {"none", "simple", "expo_dr", "complex", "cyclic1", "cyclic2", "cyclic3"};
static_assert(NUM_ELEMS(TEMPLATE_NAMES) == MIXERTEMPLATE_MAX, "one name per template");
static const char* const MUX_NAMES[] = {"replace", "multiply", "add", "max", "min", "delay", "beep", "voice"};
static_assert(NUM_ELEMS(MUX_NAMES) == MUX_LAST, "one name per combining rule");
static const char* const CURVE_NAMES[] = {"none", "fixed", "min/max", "zero/max", "greater-than-0",
                                          "less-than-0", "absval", "expo", "deadband", "3point",
                                          "5point", "7point", "9point", "11point", "13point"};
static_assert(NUM_ELEMS(CURVE_NAMES) == CURVE_MAX, "one name per curve type");
static const char* const PPMIN_MODE_NAMES[] = {"none", "channel", "stick", "extend"};
static const char* const TIMER_TYPE_NAMES[] = {"stopwatch", "stop-prop", "countdown", "cntdn-prop", "permanent"};
static_assert(NUM_ELEMS(TIMER_TYPE_NAMES) == TIMER_LAST, "one name per timer type");
static const char* const SAFETY_NAMES[] = {"none", "min", "zero", "max"};
static_assert(NUM_ELEMS(SAFETY_NAMES) == SAFE_LAST, "one name per safety value");
static const char* const SWASH_INV_KEYS[] = {"ele_inv", "ail_inv", "col_inv"};
static const char* const SWASH_MIX_KEYS[] = {"ail_mix", "ele_mix", "col_mix"};
static_assert(NUM_ELEMS(SWASH_MIX_KEYS) == NUM_SWASH_MIX, "one key per swash mix");
static const char* const AUX_VOICE_SUFFIX[] = {"_DOWN", "_UP"};

// Key tables: where a key's value lives in a record, its kind and default. A
// key is written only when its value differs from the default.
enum MapKind { MAP_U8, MAP_U16, MAP_U32, MAP_S8, MAP_S16, MAP_SOURCE, MAP_BUTTON };
struct struct_map {
    const char* key;
    u16 offset;
    u8 kind;
    s32 def;
};
#define MAP(rec, key, field, kind, def) {key, (u16)offsetof(struct rec, field), kind, def}

static const struct struct_map TOP_MAP[] = {
    MAP(Model, "permanent_timer", permanent_timer, MAP_U32, 0),
};
static const struct struct_map RADIO_MAP[] = {
    MAP(Model, "num_channels", num_channels, MAP_U8, 0),
    MAP(Model, "fixed_id", fixed_id, MAP_U32, 0),
};
static const struct struct_map LIMIT_MAP[] = {
    MAP(Limit, "safetysw", safetysw, MAP_SOURCE, 0),   MAP(Limit, "safetyval", safetyval, MAP_S16, 0),
    MAP(Limit, "max", max, MAP_U8, 150),               MAP(Limit, "speed", speed, MAP_U8, 0),
    MAP(Limit, "scalar", servoscale, MAP_U8, 100),     MAP(Limit, "scalar-", servoscale_neg, MAP_U8, 0),
    MAP(Limit, "subtrim", subtrim, MAP_S16, 0),        MAP(Limit, "display-scale", displayscale, MAP_S16, 100),
};
static const struct struct_map MIXER_MAP[] = {
    MAP(Mixer, "switch", sw, MAP_SOURCE, 0),
    MAP(Mixer, "scalar", scalar, MAP_S8, 100),
    MAP(Mixer, "offset", offset, MAP_S8, 0),
};
static const struct struct_map PPMIN_MAP[] = {
    MAP(Model, "centerpw", ppmin_centerpw, MAP_U16, 0),
    MAP(Model, "deltapw", ppmin_deltapw, MAP_U16, 0),
};
static const struct struct_map TRIM_MAP[] = {
    MAP(Trim, "pos", pos, MAP_BUTTON, 0),
    MAP(Trim, "neg", neg, MAP_BUTTON, 0),
    MAP(Trim, "step", step, MAP_U8, 1),
};

// Line results of the section readers; CATCH_ALL reports the line as being
// in an unknown section.
enum { LINE_BAD = 0, LINE_OK = 1, CATCH_ALL = 2 };

typedef int (*section_reader)(struct Model* m, const char* section, int num, const char* key, const char* value);

static int read_top(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_radio(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_proto_opts(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_channel(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_mixer(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_virtchan(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_ppmin(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_trim(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_swash(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_timer(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_telemalarm(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_datalog(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_safety(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_layout(struct Model* m, const char* section, int num, const char* key, const char* value);
static int read_voice(struct Model* m, const char* section, int num, const char* key, const char* value);

// Sections: matched by their whole name, by a prefix, or as a prefix and a
// number 1..max with its two messages.
enum SectionMatch { SEC_EXACT, SEC_PREFIX, SEC_NUMBERED };
struct section_def {
    const char* name;
    u8 match;
    u8 max;
    const char* unknown_msg;
    const char* limit_msg;
    section_reader reader;
};
static const struct section_def SECTIONS[] = {
    {"", SEC_EXACT, 0, nullptr, nullptr, read_top},
    {"radio", SEC_EXACT, 0, nullptr, nullptr, read_radio},
    {"protocol_opts", SEC_EXACT, 0, nullptr, nullptr, read_proto_opts},
    {"channel", SEC_NUMBERED, NUM_OUT_CHANNELS, "Unknown Channel: %s\n", "%s: Only %d channels are supported\n",
     read_channel},
    {"mixer", SEC_PREFIX, 0, nullptr, nullptr, read_mixer},
    {"virtchan", SEC_NUMBERED, NUM_VIRT_CHANNELS, "Unknown Virtual Channel: %s\n",
     "%s: Only %d virtual channels are supported\n", read_virtchan},
    {"ppm-in", SEC_EXACT, 0, nullptr, nullptr, read_ppmin},
    {"trim", SEC_NUMBERED, NUM_TRIMS, "Unknown Trim: %s\n", "%s: Only %d trims are supported\n", read_trim},
    {"swash", SEC_EXACT, 0, nullptr, nullptr, read_swash},
    {"timer", SEC_NUMBERED, NUM_TIMERS, "Unknown Timer: %s\n", "%s: Only %d timers are supported\n", read_timer},
    {"telemalarm", SEC_NUMBERED, NUM_TELEM_ALARMS, "Unknown Telem-alarm: %s\n",
     "%s: Only %d telemetry alarms are supported\n", read_telemalarm},
    {"datalog", SEC_EXACT, 0, nullptr, nullptr, read_datalog},
    {"safety", SEC_PREFIX, 0, nullptr, nullptr, read_safety},
    {"gui-", SEC_PREFIX, 0, nullptr, nullptr, read_layout},
    {"voice", SEC_EXACT, 0, nullptr, nullptr, read_voice},
};

static u32 crc32;
static u8 auto_map;
// The mixer line the keys of the current mixer section go to; null when the
// section opened none. Every section header ends it.
static struct Mixer* cur_mixer;

static int model_handler(void* user, const char* section, const char* name, const char* value);
static void section_start(void* user, const char* section);
static void clear_model(int full);
static void model_path(char* path, u8 model_num);
static int parse_model_file(const char* path);
static void write_model(FILE* fh, const struct Model* m);
static void write_mixers(FILE* fh, const struct Model* m, unsigned dest, int* any);
static void write_channel(FILE* fh, const struct Model* m, unsigned ch);
static void write_virtchan(FILE* fh, const struct Model* m, unsigned vc);
static void write_ppmin(FILE* fh, const struct Model* m);
static void write_trims(FILE* fh, const struct Model* m);
static void write_swash(FILE* fh, const struct Model* m);
static void write_timers(FILE* fh, const struct Model* m);
static void write_telemalarms(FILE* fh, const struct Model* m);
static void write_datalog(FILE* fh, const struct Model* m);
static void write_safety(FILE* fh, const struct Model* m);
static void write_voice(FILE* fh, const struct Model* m);
static void write_proto_opts(FILE* fh, const struct Model* m);
static int find_name(const char* const* names, unsigned count, const char* value);
static int find_name_map(const char* const* names, unsigned count, const char* value);
static u8 get_source(const char* section, const char* value);
static u8 get_button(const char* section, const char* value);
static int parse_int_list(const char* value, s8* out, unsigned max);
static int read_map(void* base, const struct struct_map* map, unsigned count, const char* section,
                    const char* key, const char* value);
static void write_map(FILE* fh, const void* base, const struct struct_map* map, unsigned count);
static void default_mixer(struct Mixer* mix);
static int voice_slot(struct Model* m, const char* key, u16** slot);
static int read_template(const char* section, const char* value, u8* slot);
static void copy_cut(char* dst, size_t size, const char* value, size_t keep);

u8 CONFIG_GetCurrentModel()
{
    return Transmitter.current_model;
}

u8 CONFIG_ReadModel(u8 model_num)
{
    crc32 = 0;
    Transmitter.current_model = model_num;
    clear_model(1);
    // The option table is the one of the model's protocol: none until the
    // file names one, not the previous model's.
    PROTOCOL_Load();
    auto_map = 0;
    char path[MODEL_PATH_LEN];
    model_path(path, model_num);
    if (parse_model_file(path) != 0)
        tfp_printf("Failed to parse Model file: %s\n", path);
    if (!ELEM_USED(&Model.pagecfg2.elem[0]))
        CONFIG_ReadLayout(DEFAULT_LAYOUT);
    if (!PROTOCOL_HasPowerAmp(Model.protocol))
        Model.tx_power = TXPOWER_150mW;
    MIXER_SetMixers(nullptr, 0);
    if (auto_map)
        RemapChannelsForProtocol(FILE_CHANNEL_ORDER);
    TIMER_Init();
    MIXER_RegisterTrimButtons();
    crc32 = Crc(&Model, sizeof(Model));
    if (Model.name[0] == 0)
        tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", model_num);
    if (PPMin_Mode(Model.num_ppmin) == PPM_IN_OFF)
        PPMin_Stop();
    else
        PPMin_Start();
    AUDIO_Init();
    STDMIXER_Preset();
    return 1;
}

u8 CONFIG_WriteModel(u8 model_num)
{
    char path[MODEL_PATH_LEN];
    model_path(path, model_num);
    struct SaveFile sf;
    FILE* fh = CONFIG_SaveBegin(&sf, path);
    if (!fh) {
        tfp_printf("Couldn't open file: %s\n", path);
        return 0;
    }
    CONFIG_EnableLanguage(0);
    write_model(fh, &Model);
    CONFIG_EnableLanguage(1);
    return CONFIG_SaveCommit(&sf) ? 1 : 0;
}

u8 CONFIG_IsModelChanged()
{
    return Crc(&Model, sizeof(Model)) != crc32;
}

u8 CONFIG_SaveModelIfNeeded()
{
    u32 crc = Crc(&Model, sizeof(Model));
    if (crc == crc32)
        return 1;
    // Only a save that went through marks the model saved; after a failure
    // the next save tries again.
    if (!CONFIG_WriteModel(CONFIG_GetCurrentModel()))
        return 0;
    crc32 = crc;
    return 1;
}

void CONFIG_ResetModel()
{
    u8 model_num = CONFIG_GetCurrentModel();
    PROTOCOL_DeInit();
    CONFIG_ReadModel(0);
    Transmitter.current_model = model_num;
    tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", model_num);
}

u8 CONFIG_ReadTemplate(const char* filename)
{
    char path[MODEL_PATH_LEN];
    tfp_snprintf(path, sizeof(path), TEMPLATE_FORMAT, filename);
    clear_model(0);
    auto_map = 0;
    int result = parse_model_file(path);
    if (result != 0)
        tfp_printf("Failed to parse Model file: %s\n", path);
    // A damaged template keeps the lines that could be read and is finished
    // like a whole one. The mixer keeps the lines the model will have once
    // saved and loaded again: lines of channels without a template go.
    MIXER_SetMixers(nullptr, 0);
    if (auto_map)
        RemapChannelsForProtocol(FILE_CHANNEL_ORDER);
    MIXER_RegisterTrimButtons();
    STDMIXER_Preset();
    if (Model.mixer_mode == MIXER_STANDARD)
        STDMIXER_SetChannelOrderByProtocol();
    return result == 0;
}

const char* CONFIG_GetIcon(enum ModelType type)
{
    return (unsigned)type < MODELTYPE_LAST ? TYPE_ICONS[type] : TYPE_ICONS[MODELTYPE_HELI];
}

const char* CONFIG_GetCurrentIcon()
{
    if (Model.icon[0])
        return fexists(Model.icon) ? Model.icon : NO_ICON;
    return CONFIG_GetIcon(Model.type);
}

void CONFIG_ParseIconName(char* name, const char* value)
{
    char file[ICON_NAME_KEEP + 1];
    copy_cut(file, sizeof(file), value, ICON_NAME_KEEP);
    tfp_snprintf(name, MODEL_ICON_LEN, "%s%s", ICON_DIR, file);
}

enum ModelType CONFIG_ParseModelType(const char* value)
{
    int t = find_name(MODEL_TYPE_NAMES, NUM_ELEMS(MODEL_TYPE_NAMES), value);
    if (t < 0) {
        tfp_printf("Unknown model type: %s\n", value);
        return MODELTYPE_HELI;
    }
    return (enum ModelType)t;
}

int CONFIG_ParseSource(const char* value, u8* src)
{
    char name[NAME_BUF];
    u8 inv = 0;
    if (value[0] == '!') {
        inv = SRC_INVERT;
        value++;
    }
    // With the stock HOLD and FMOD switches absent, their names mean the
    // extra switches that take their place (the aliases).
    const u32 stock = (1u << INP_HOLD0) | (1u << INP_HOLD1) | (1u << INP_FMOD0) | (1u << INP_FMOD1);
    int stock_absent = (Transmitter.ignore_src & stock) == stock;
    int alias_first = stock_absent && (!strcasecmp(value, "FMODE0") || !strcasecmp(value, "FMODE1") ||
                                       !strcasecmp(value, "HOLD0") || !strcasecmp(value, "HOLD1"));
    if (!alias_first) {
        for (unsigned i = 0; i <= NUM_SOURCES; i++) {
            if (mapstrcasecmp(INPUT_SourceNameReal(name, i), value) == 0) {
                *src = (u8)(i | inv);
                return 1;
            }
        }
        for (unsigned i = 0; i < NUM_TX_STICK_NAMES; i++) {
            if (mapstrcasecmp(tx_stick_names[i], value) == 0) {
                *src = (u8)((i + 1) | inv);
                return 1;
            }
        }
    }
    unsigned val;
    const char* alias;
    for (unsigned i = 0; (alias = INPUT_MapSourceName(i, &val)); i++) {
        if (mapstrcasecmp(alias, value) == 0) {
            *src = (u8)(val | inv);
            return 1;
        }
    }
    return 0;
}

// ---- Reading -------------------------------------------------------------------

static int parse_model_file(const char* path)
{
    cur_mixer = nullptr;
    return CONFIG_IniParseSections(path, model_handler, section_start, &Model);
}

// Mixer sections all share one name, so only the header tells where one ends.
static void section_start(void* user, const char* section)
{
    cur_mixer = nullptr;
}

static int model_handler(void* user, const char* section, const char* name, const char* value)
{
    struct Model* m = (struct Model*)user;
    for (const struct section_def& s : SECTIONS) {
        size_t len = strlen(s.name);
        int num = 0;
        if (s.match == SEC_EXACT) {
            if (strcasecmp(section, s.name) != 0)
                continue;
        } else if (strncasecmp(section, s.name, len) != 0) {
            continue;
        }
        if (s.match == SEC_NUMBERED) {
            num = atoi(section + len);
            // Below 1 would name a slot before the array.
            if (num < 1) {
                tfp_printf(s.unknown_msg, section);
                return 0;
            }
            if (num > s.max) {
                tfp_printf(s.limit_msg, section, s.max);
                return 1;
            }
        }
        int r = s.reader(m, section, num, name, value);
        if (r != CATCH_ALL)
            return r;
        break;
    }
    tfp_printf("Unknown Section: '%s'\n", section);
    return 0;
}

static int read_top(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    if (!strcasecmp(key, "name")) {
        copy_cut(m->name, sizeof(m->name), value, MODEL_NAME_KEEP);
        return LINE_OK;
    }
    if (!strcasecmp(key, "template"))
        return LINE_OK;
    if (!strcasecmp(key, "icon")) {
        CONFIG_ParseIconName(m->icon, value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "type")) {
        int t = find_name(MODEL_TYPE_NAMES, NUM_ELEMS(MODEL_TYPE_NAMES), value);
        if (t < 0)
            return LINE_BAD;
        m->type = (enum ModelType)t;
        return LINE_OK;
    }
    if (!strcasecmp(key, "automap")) {
        if (atoi(value))
            auto_map = 1;
        return LINE_OK;
    }
    if (!strcasecmp(key, "mixermode")) {
        int mode = find_name(MIXER_MODE_NAMES, NUM_ELEMS(MIXER_MODE_NAMES), value);
        if (mode >= 0)
            m->mixer_mode = mode == 0 ? MIXER_ADVANCED : MIXER_STANDARD;
        return LINE_OK;
    }
    if (read_map(m, TOP_MAP, NUM_ELEMS(TOP_MAP), section, key, value))
        return LINE_OK;
    return CATCH_ALL;
}

static int read_radio(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    if (!strcasecmp(key, "protocol")) {
        int p = find_name(ProtocolNames, PROTOCOL_COUNT, value);
        if (p < 0) {
            tfp_printf("Unknown protocol: %s\n", value);
            return LINE_OK;
        }
        m->protocol = (enum Protocols)p;
        PROTOCOL_Load();
        return LINE_OK;
    }
    if (!strcasecmp(key, "tx_power")) {
        int p = find_name(RADIO_TX_POWER_VAL, TXPOWER_LAST, value);
        if (p < 0)
            tfp_printf("Unknown Tx power: %s\n", value);
        else
            m->tx_power = (enum TxPower)p;
        return LINE_OK;
    }
    if (read_map(m, RADIO_MAP, NUM_ELEMS(RADIO_MAP), section, key, value))
        return LINE_OK;
    tfp_printf("Unknown Radio Key: %s\n", key);
    return LINE_BAD;
}

static int read_proto_opts(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    const char* const* opts = PROTOCOL_GetOptions();
    if (!opts)
        return LINE_OK;
    struct ProtoOption opt;
    for (int i = 0; i < NUM_PROTO_OPTS && PROTOCOL_GetOption(opts, i, &opt); i++) {
        if (mapstrcasecmp(opt.name, key) != 0)
            continue;
        if (opt.numeric) {
            // A number outside the option's range keeps the value set before
            // reading, so the protocol never sees it.
            long v = strtol(value, nullptr, 10);
            if (v < opt.min || v > opt.max)
                tfp_printf("Bad value %s for %s: using %d\n", value, key, m->proto_opts[i]);
            else
                m->proto_opts[i] = (s16)v;
            return LINE_OK;
        }
        int v = find_name_map(opt.values, opt.num_values, value);
        if (v < 0) {
            // A value the option does not have falls back to its first one.
            tfp_printf("Unknown protocol option '%s' for '%s'\n", value, key);
            v = 0;
        }
        m->proto_opts[i] = (s16)v;
        return LINE_OK;
    }
    return LINE_BAD;
}

static int read_channel(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    struct Limit* limit = &m->limits[num - 1];
    if (!strcasecmp(key, "reverse")) {
        limit->flags = (u8)(atoi(value) ? limit->flags | CH_REVERSE : limit->flags & ~CH_REVERSE);
        return LINE_OK;
    }
    if (!strcasecmp(key, "failsafe")) {
        if (!strcasecmp(value, "off")) {
            limit->flags &= (u8)~CH_FAILSAFE_EN;
        } else {
            limit->failsafe = (s8)atoi(value);
            limit->flags |= CH_FAILSAFE_EN;
        }
        return LINE_OK;
    }
    if (!strcasecmp(key, "min")) {
        limit->min = (u8)-atoi(value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "display-format")) {
        copy_cut(limit->displayformat, sizeof(limit->displayformat), value, DISPLAY_FORMAT_KEEP);
        return LINE_OK;
    }
    if (!strcasecmp(key, "template"))
        return read_template(section, value, &m->templates[num - 1]);
    if (read_map(limit, LIMIT_MAP, NUM_ELEMS(LIMIT_MAP), section, key, value))
        return LINE_OK;
    tfp_printf("%s: Unknown key: %s\n", section, key);
    return LINE_BAD;
}

static int read_mixer(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    if (!strcasecmp(key, "src")) {
        cur_mixer = nullptr;
        struct Mixer* slot = nullptr;
        for (unsigned i = 0; i < NUM_MIXERS && !slot; i++)
            if (m->mixers[i].src == 0)
                slot = &m->mixers[i];
        if (!slot) {
            tfp_printf("%s: Only %d mixers are supported\n", section, NUM_MIXERS);
            return LINE_OK;
        }
        u8 src = get_source(section, value);
        // A line without a source would stay a free slot for the next one.
        if (MIXER_SRC(src) == 0)
            return LINE_BAD;
        default_mixer(slot);
        slot->src = src;
        cur_mixer = slot;
        return LINE_OK;
    }
    if (!cur_mixer)
        return LINE_OK;
    struct Mixer* mix = cur_mixer;
    if (!strcasecmp(key, "dest")) {
        u8 dest = get_source(section, value);
        unsigned n = MIXER_SRC(dest);
        if (dest == n && n >= SRC_FIRST_OUTPUT && n < SRC_FIRST_PPM) {
            mix->dest = (u8)(n - SRC_FIRST_OUTPUT);
            return LINE_OK;
        }
        // A line must go to an output or a virtual channel: drop it.
        tfp_printf("%s: Bad mixer destination: %s\n", section, value);
        default_mixer(mix);
        cur_mixer = nullptr;
        return LINE_BAD;
    }
    if (!strcasecmp(key, "usetrim")) {
        MIXER_SET_APPLY_TRIM(mix, atoi(value) != 0);
        return LINE_OK;
    }
    if (!strcasecmp(key, "muxtype")) {
        int t = find_name(MUX_NAMES, MUX_LAST, value);
        if (t < 0)
            tfp_printf("%s: Unknown Mux type: %s\n", section, value);
        else
            MIXER_SET_MUX(mix, t);
        return LINE_OK;
    }
    if (!strcasecmp(key, "curvetype")) {
        int t = find_name(CURVE_NAMES, CURVE_MAX, value);
        if (t < 0)
            tfp_printf("%s: Unknown Curve type: %s\n", section, value);
        else
            CURVE_SET_TYPE(&mix->curve, (unsigned)t);
        return LINE_OK;
    }
    if (!strcasecmp(key, "points")) {
        parse_int_list(value, mix->curve.points, MAX_POINTS);
        return LINE_OK;
    }
    if (!strcasecmp(key, "smooth")) {
        CURVE_SET_SMOOTHING(&mix->curve, atoi(value) != 0);
        return LINE_OK;
    }
    if (read_map(mix, MIXER_MAP, NUM_ELEMS(MIXER_MAP), section, key, value))
        return LINE_OK;
    tfp_printf("%s: Couldn't parse key: %s\n", section, key);
    return LINE_BAD;
}

static int read_virtchan(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    if (!strcasecmp(key, "name")) {
        copy_cut(m->virtname[num - 1], sizeof(m->virtname[0]), value, VIRT_NAME_KEEP);
        return LINE_OK;
    }
    if (!strcasecmp(key, "template"))
        return read_template(section, value, &m->templates[NUM_OUT_CHANNELS + num - 1]);
    tfp_printf("%s: Unknown key: %s\n", section, key);
    return LINE_BAD;
}

static int read_ppmin(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    if (!strcasecmp(key, "mode")) {
        int mode = find_name_map(PPMIN_MODE_NAMES, NUM_ELEMS(PPMIN_MODE_NAMES), value);
        if (mode < 0)
            return CATCH_ALL;
        m->num_ppmin = PPMin_Pack(mode, PPMin_NumChannels(m->num_ppmin));
        return LINE_OK;
    }
    if (!strcasecmp(key, "num_channels")) {
        m->num_ppmin = PPMin_Pack(PPMin_Mode(m->num_ppmin), atoi(value));
        return LINE_OK;
    }
    if (!strcasecmp(key, "switch")) {
        m->train_sw = get_source(section, value);
        return LINE_OK;
    }
    if (!strncasecmp(key, "map", 3)) {
        int k = atoi(key + 3);
        if (k < 1 || k > MAX_PPM_IN_CHANNELS)
            return CATCH_ALL;
        unsigned src = MIXER_SRC(get_source(section, value));
        if (PPMin_Mode(m->num_ppmin) == PPM_IN_TRAIN1)
            m->ppm_map[k - 1] = (s8)(src < SRC_FIRST_OUTPUT ? -1 : (int)(src - SRC_FIRST_OUTPUT));
        else
            m->ppm_map[k - 1] = (s8)src;
        return LINE_OK;
    }
    if (read_map(m, PPMIN_MAP, NUM_ELEMS(PPMIN_MAP), section, key, value))
        return LINE_OK;
    return CATCH_ALL;
}

static int read_trim(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    struct Trim* trim = &m->trims[num - 1];
    if (!strcasecmp(key, "src")) {
        trim->src = get_source(section, value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "switch")) {
        char name[NAME_BUF];
        for (unsigned i = 0; i <= NUM_SOURCES; i++) {
            if (mapstrcasecmp(INPUT_SourceNameAbbrevSwitchReal(name, i), value) == 0) {
                trim->sw = (u8)i;
                return LINE_OK;
            }
        }
        tfp_printf("%s: Could not parse Source %s\n", section, value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "value")) {
        parse_int_list(value, trim->value, NUM_TRIM_VALUES);
        return LINE_OK;
    }
    if (read_map(trim, TRIM_MAP, NUM_ELEMS(TRIM_MAP), section, key, value))
        return LINE_OK;
    tfp_printf("%s: Unknown trim setting: %s\n", section, key);
    return LINE_BAD;
}

static int read_swash(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    if (!strcasecmp(key, "type")) {
        for (int t = 0; t < SWASH_TYPE_LAST; t++) {
            if (!strcasecmp(MIXER_SwashType((enum SwashType)t), value)) {
                m->swash_type = (enum SwashType)t;
                return LINE_OK;
            }
        }
        tfp_printf("%s: Unknown swash_type: %s\n", section, value);
        return LINE_OK;
    }
    for (unsigned i = 0; i < NUM_ELEMS(SWASH_INV_KEYS); i++) {
        if (!strcasecmp(key, SWASH_INV_KEYS[i])) {
            if (atoi(value))
                m->swash_invert |= (u8)(1 << i);
            return LINE_OK;
        }
    }
    for (unsigned i = 0; i < NUM_SWASH_MIX; i++) {
        if (!strcasecmp(key, SWASH_MIX_KEYS[i])) {
            m->swashmix[i] = (u8)atoi(value);
            return LINE_OK;
        }
    }
    return CATCH_ALL;
}

static int read_timer(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    struct Timer* t = &m->timer[num - 1];
    if (!strcasecmp(key, "type")) {
        int type = find_name(TIMER_TYPE_NAMES, TIMER_LAST, value);
        if (type < 0)
            tfp_printf("%s: Unknown timer type: %s\n", section, value);
        else
            t->type = (enum TimerType)type;
        return LINE_OK;
    }
    if (!strcasecmp(key, "src")) {
        t->src = get_source(section, value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "resetsrc")) {
        t->resetsrc = get_source(section, value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "time")) {
        t->timer = (u16)atoi(value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "val")) {
        t->val = (u32)atoi(value);
        return LINE_OK;
    }
    return CATCH_ALL;
}

static int read_telemalarm(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    int idx = num - 1;
    if (!strcasecmp(key, "source")) {
        char name[NAME_BUF];
        int count = TELEMETRY_GetNumTelemSrc();
        for (int i = 1; i <= count; i++) {
            if (!strcasecmp(TELEMETRY_ShortName(name, i), value)) {
                m->telem_alarm[idx] = (u8)i;
                return LINE_OK;
            }
        }
        tfp_printf("%s: Unknown telemetry src: %s\n", section, value);
        return LINE_BAD;
    }
    if (!strcasecmp(key, "above")) {
        m->telem_flags = (u8)(atoi(value) ? m->telem_flags | (1 << idx) : m->telem_flags & ~(1 << idx));
        return LINE_OK;
    }
    if (!strcasecmp(key, "value")) {
        m->telem_alarm_val[idx] = atoi(value);
        return LINE_OK;
    }
    if (!strcasecmp(key, "threshold")) {
        m->telem_alarm_th[idx] = (u8)atoi(value);
        return LINE_OK;
    }
    return CATCH_ALL;
}

static int read_datalog(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    struct datalog* d = &m->datalog;
    if (!strcasecmp(key, "switch")) {
        d->enable = get_source(section, value);
    } else if (!strcasecmp(key, "rate")) {
        for (int i = 0; i < DLOG_RATE_LAST; i++)
            if (!mapstrcasecmp(DATALOG_RateString(i), value))
                d->rate = (u8)i;
    } else if (!strcasecmp(key, "source")) {
        char name[NAME_BUF];
        for (int i = 0; i < DLOG_NUM_SOURCES; i++) {
            if (!mapstrcasecmp(DATALOG_Source(name, i), value)) {
                d->source[i / 8] |= (u8)(1 << (i % 8));
                break;
            }
        }
    }
    return LINE_OK;
}

static int read_safety(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    u8 src = 0;
    if (strcasecmp(key, "auto") != 0 && (!CONFIG_ParseSource(key, &src) || src == 0 || src > NUM_SOURCES))
        return CATCH_ALL;
    int v = find_name(SAFETY_NAMES, SAFE_LAST, value);
    if (v < 0)
        return CATCH_ALL;
    m->safety[src] = (u8)v;
    return LINE_OK;
}

static int read_layout(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    return CONFIG_LayoutLine(m, section, key, value);
}

static int read_voice(struct Model* m, const char* section, int num, const char* key, const char* value)
{
    int clip = atoi(value);
    if (clip < CLIP_FIRST || clip > CLIP_LAST || voice_map[clip].duration == 0) {
        tfp_printf("%s: Music %s not found in voice.ini or below ID %d\n", section, value, CLIP_FIRST);
        return LINE_BAD;
    }
    u16* slot;
    if (!voice_slot(m, key, &slot)) {
        tfp_printf("%s: unknown source name '%s'\n", section, key);
        return LINE_BAD;
    }
    *slot = (u16)clip;
    return LINE_OK;
}

// The voice slot a key names: a switch position, a knob direction, a timer, a
// telemetry alarm or a channel.
static int voice_slot(struct Model* m, const char* key, u16** slot)
{
    char name[NAME_BUF];
    for (unsigned i = INP_FIRST_SWITCH; i < INP_LAST; i++) {
        if (!strcasecmp(INPUT_SourceNameReal(name, i), key)) {
            *slot = &m->voice.switches[i - INP_FIRST_SWITCH];
            return 1;
        }
    }
    for (unsigned k = 0; k < NUM_AUX_VOICE; k++) {
        INPUT_SourceNameReal(name, INP_AUX4 + k / 2);
        strlcpy(name + strlen(name), AUX_VOICE_SUFFIX[k % 2], sizeof(name) - strlen(name));
        if (!strcasecmp(name, key)) {
            *slot = &m->voice.aux[k];
            return 1;
        }
    }
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        tfp_snprintf(name, sizeof(name), "timer%d", i + 1);
        if (!strcasecmp(name, key)) {
            *slot = &m->voice.timer[i];
            return 1;
        }
    }
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++) {
        tfp_snprintf(name, sizeof(name), "telemalarm%d", i + 1);
        if (!strcasecmp(name, key)) {
            *slot = &m->voice.telemetry[i];
            return 1;
        }
    }
    for (unsigned i = 0; i < NUM_CHANNELS; i++) {
        if (!strcasecmp(INPUT_SourceNameReal(name, SRC_FIRST_OUTPUT + i), key)) {
            *slot = &m->voice.mixer[i];
            return 1;
        }
    }
    return 0;
}

// ---- Writing -------------------------------------------------------------------

static void write_model(FILE* fh, const struct Model* m)
{
    tfp_fprintf(fh, "%s=%s\n", "name", m->name);
    write_map(fh, m, TOP_MAP, NUM_ELEMS(TOP_MAP));
    tfp_fprintf(fh, "%s=%s\n", "mixermode", STDMIXER_ModeName(m->mixer_mode));
    if (m->icon[0]) {
        // An icon is stored with its directory; one set without it is written as it is.
        size_t dir = sizeof(ICON_DIR) - 1;
        const char* file = strncmp(m->icon, ICON_DIR, dir) == 0 ? m->icon + dir : m->icon;
        tfp_fprintf(fh, "%s=%s\n", "icon", file);
    }
    if (m->type != MODELTYPE_HELI && (unsigned)m->type < MODELTYPE_LAST)
        tfp_fprintf(fh, "%s=%s\n", "type", MODEL_TYPE_NAMES[m->type]);

    tfp_fprintf(fh, "[%s]\n", "radio");
    tfp_fprintf(fh, "%s=%s\n", "protocol",
                (unsigned)m->protocol < PROTOCOL_COUNT ? ProtocolNames[m->protocol] : ProtocolNames[0]);
    write_map(fh, m, RADIO_MAP, NUM_ELEMS(RADIO_MAP));
    tfp_fprintf(fh, "%s=%s\n", "tx_power", RADIO_TX_POWER_VAL[(unsigned)m->tx_power < TXPOWER_LAST ? m->tx_power : 0]);
    tfp_fprintf(fh, "\n");
    write_proto_opts(fh, m);

    for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        write_channel(fh, m, ch);
    for (unsigned vc = 0; vc < NUM_VIRT_CHANNELS; vc++)
        write_virtchan(fh, m, vc);
    write_ppmin(fh, m);
    write_trims(fh, m);
    write_swash(fh, m);
    write_timers(fh, m);
    write_telemalarms(fh, m);
    write_datalog(fh, m);
    write_safety(fh, m);
    tfp_fprintf(fh, "[%s]\n", "gui-128x64");
    CONFIG_WriteLayout(fh, m);
    write_voice(fh, m);
}

static void write_proto_opts(FILE* fh, const struct Model* m)
{
    const char* const* opts = PROTOCOL_GetOptions();
    struct ProtoOption opt;
    if (!opts || !PROTOCOL_GetOption(opts, 0, &opt))
        return;
    tfp_fprintf(fh, "[%s]\n", "protocol_opts");
    for (int i = 0; i < NUM_PROTO_OPTS && PROTOCOL_GetOption(opts, i, &opt); i++) {
        s16 v = m->proto_opts[i];
        if (opt.numeric)
            tfp_fprintf(fh, "%s=%d\n", opt.name, v);
        else if (v >= 0 && v < opt.num_values)
            tfp_fprintf(fh, "%s=%s\n", opt.name, opt.values[v]);
    }
    tfp_fprintf(fh, "\n");
}

static void write_channel(FILE* fh, const struct Model* m, unsigned ch)
{
    const struct Limit* limit = &m->limits[ch];
    struct Limit def;
    memset(&def, 0, sizeof(def));
    MIXER_SetDefaultLimit(&def);
    int header = memcmp(limit, &def, sizeof(def)) != 0 || m->templates[ch] != MIXERTEMPLATE_NONE;
    if (header) {
        tfp_fprintf(fh, "[%s%d]\n", "channel", ch + 1);
        if (limit->flags & CH_REVERSE)
            tfp_fprintf(fh, "%s=%d\n", "reverse", 1);
        write_map(fh, limit, LIMIT_MAP, NUM_ELEMS(LIMIT_MAP));
        if (limit->flags & CH_FAILSAFE_EN)
            tfp_fprintf(fh, "%s=%d\n", "failsafe", limit->failsafe);
        if (limit->min != def.min)
            tfp_fprintf(fh, "%s=%d\n", "min", -(int)limit->min);
        if (strcmp(limit->displayformat, DEFAULT_DISPLAY_FORMAT) != 0)
            tfp_fprintf(fh, "%s=%s\n", "display-format", limit->displayformat);
        if (m->templates[ch] != MIXERTEMPLATE_NONE && m->templates[ch] < MIXERTEMPLATE_MAX)
            tfp_fprintf(fh, "%s=%s\n", "template", TEMPLATE_NAMES[m->templates[ch]]);
    }
    int any = 0;
    write_mixers(fh, m, ch, &any);
    if (header || any)
        tfp_fprintf(fh, "\n");
}

static void write_virtchan(FILE* fh, const struct Model* m, unsigned vc)
{
    u8 tmpl = m->templates[NUM_OUT_CHANNELS + vc];
    if (m->virtname[vc][0] || tmpl != MIXERTEMPLATE_NONE) {
        tfp_fprintf(fh, "[%s%d]\n", "virtchan", vc + 1);
        if (m->virtname[vc][0])
            tfp_fprintf(fh, "%s=%s\n", "name", m->virtname[vc]);
        if (tmpl != MIXERTEMPLATE_NONE && tmpl < MIXERTEMPLATE_MAX)
            tfp_fprintf(fh, "%s=%s\n", "template", TEMPLATE_NAMES[tmpl]);
    }
    int any = 0;
    write_mixers(fh, m, NUM_OUT_CHANNELS + vc, &any);
    if (any)
        tfp_fprintf(fh, "\n");
}

static void write_mixers(FILE* fh, const struct Model* m, unsigned dest, int* any)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        const struct Mixer* mix = &m->mixers[i];
        if (MIXER_SRC(mix->src) == 0 || mix->dest != dest)
            continue;
        *any = 1;
        tfp_fprintf(fh, "[%s]\n", "mixer");
        tfp_fprintf(fh, "%s=%s\n", "src", INPUT_SourceNameReal(name, mix->src));
        tfp_fprintf(fh, "%s=%s\n", "dest", INPUT_SourceNameReal(name, mix->dest + SRC_FIRST_OUTPUT));
        write_map(fh, mix, MIXER_MAP, NUM_ELEMS(MIXER_MAP));
        if (!MIXER_APPLY_TRIM_SET(mix))
            tfp_fprintf(fh, "%s=%d\n", "usetrim", 0);
        if (MIXER_MUX(mix) != MUX_REPLACE && MIXER_MUX(mix) < MUX_LAST)
            tfp_fprintf(fh, "%s=%s\n", "muxtype", MUX_NAMES[MIXER_MUX(mix)]);
        unsigned type = CURVE_TYPE(&mix->curve);
        if (type != CURVE_NONE && type < CURVE_MAX) {
            tfp_fprintf(fh, "%s=%s\n", "curvetype", CURVE_NAMES[type]);
            unsigned n = CURVE_NumPoints(&mix->curve);
            if (n > 0) {
                tfp_fprintf(fh, "%s=", "points");
                for (unsigned p = 0; p < n && p < MAX_POINTS; p++)
                    tfp_fprintf(fh, p ? ",%d" : "%d", mix->curve.points[p]);
                tfp_fprintf(fh, "\n");
            }
            if (CURVE_SMOOTHED(&mix->curve))
                tfp_fprintf(fh, "%s=%d\n", "smooth", 1);
        }
    }
}

static void write_ppmin(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    unsigned mode = PPMin_Mode(m->num_ppmin);
    if (mode == PPM_IN_OFF)
        return;
    tfp_fprintf(fh, "[%s]\n", "ppm-in");
    tfp_fprintf(fh, "%s=%s\n", "mode", PPMIN_MODE_NAMES[mode]);
    tfp_fprintf(fh, "%s=%d\n", "num_channels", PPMin_NumChannels(m->num_ppmin));
    int mapped = mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2;
    if (mapped)
        tfp_fprintf(fh, "%s=%s\n", "switch", INPUT_SourceNameReal(name, m->train_sw));
    write_map(fh, m, PPMIN_MAP, NUM_ELEMS(PPMIN_MAP));
    if (mapped) {
        for (unsigned k = 0; k < MAX_PPM_IN_CHANNELS; k++) {
            s8 v = m->ppm_map[k];
            if (v == -1)
                continue;
            unsigned src = mode == PPM_IN_TRAIN1 ? (unsigned)(v + SRC_FIRST_OUTPUT) : (unsigned)(u8)v;
            tfp_fprintf(fh, "%s%d=%s\n", "map", k + 1, INPUT_SourceNameReal(name, src));
        }
    }
    tfp_fprintf(fh, "\n");
}

static void write_trims(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        const struct Trim* t = &m->trims[i];
        if (t->src == 0)
            continue;
        tfp_fprintf(fh, "[%s%d]\n", "trim", i + 1);
        if (t->src >= 1 && t->src <= NUM_TX_STICK_NAMES)
            tfp_fprintf(fh, "%s=%s\n", "src", tx_stick_names[t->src - 1]);
        else
            tfp_fprintf(fh, "%s=%s\n", "src", INPUT_SourceNameReal(name, t->src));
        write_map(fh, t, TRIM_MAP, NUM_ELEMS(TRIM_MAP));
        if (t->sw)
            tfp_fprintf(fh, "%s=%s\n", "switch", INPUT_SourceNameAbbrevSwitchReal(name, t->sw));
        int any = 0;
        for (unsigned k = 0; k < NUM_TRIM_VALUES; k++)
            any |= t->value[k] != 0;
        if (any)
            tfp_fprintf(fh, "%s=%d,%d,%d,%d,%d,%d\n", "value", t->value[0], t->value[1], t->value[2],
                        t->value[3], t->value[4], t->value[5]);
    }
}

static void write_swash(FILE* fh, const struct Model* m)
{
    if (m->swash_type == SWASH_TYPE_NONE || (unsigned)m->swash_type >= SWASH_TYPE_LAST)
        return;
    tfp_fprintf(fh, "[%s]\n", "swash");
    tfp_fprintf(fh, "%s=%s\n", "type", MIXER_SwashType(m->swash_type));
    for (unsigned i = 0; i < NUM_ELEMS(SWASH_INV_KEYS); i++)
        if (m->swash_invert & (1 << i))
            tfp_fprintf(fh, "%s=1\n", SWASH_INV_KEYS[i]);
    for (unsigned i = 0; i < NUM_SWASH_MIX; i++)
        if (m->swashmix[i] != 60)
            tfp_fprintf(fh, "%s=%d\n", SWASH_MIX_KEYS[i], m->swashmix[i]);
}

static void write_timers(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        const struct Timer* t = &m->timer[i];
        if (t->src == 0 && t->type == TIMER_STOPWATCH)
            continue;
        tfp_fprintf(fh, "[%s%d]\n", "timer", i + 1);
        if (t->type != TIMER_STOPWATCH && (unsigned)t->type < TIMER_LAST)
            tfp_fprintf(fh, "%s=%s\n", "type", TIMER_TYPE_NAMES[t->type]);
        tfp_fprintf(fh, "%s=%s\n", "src", INPUT_SourceNameReal(name, t->src));
        if (t->resetsrc)
            tfp_fprintf(fh, "%s=%s\n", "resetsrc", INPUT_SourceNameReal(name, t->resetsrc));
        if ((t->type == TIMER_COUNTDOWN || t->type == TIMER_COUNTDOWN_PROP) && t->timer)
            tfp_fprintf(fh, "%s=%d\n", "time", t->timer);
        if (t->type == TIMER_PERMANENT && t->val)
            tfp_fprintf(fh, "%s=%d\n", "val", (int)t->val);
    }
}

static void write_telemalarms(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (!m->telem_alarm[i])
            continue;
        tfp_fprintf(fh, "[%s%d]\n", "telemalarm", i + 1);
        tfp_fprintf(fh, "%s=%s\n", "source", TELEMETRY_ShortName(name, m->telem_alarm[i]));
        if (m->telem_flags & (1 << i))
            tfp_fprintf(fh, "%s=%d\n", "above", 1);
        tfp_fprintf(fh, "%s=%d\n", "value", m->telem_alarm_val[i]);
        tfp_fprintf(fh, "%s=%d\n", "threshold", m->telem_alarm_th[i]);
    }
}

static void write_datalog(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    const struct datalog* d = &m->datalog;
    tfp_fprintf(fh, "[%s]\n", "datalog");
    tfp_fprintf(fh, "%s=%s\n", "switch", INPUT_SourceNameReal(name, d->enable));
    tfp_fprintf(fh, "%s=%s\n", "rate", DATALOG_RateString(d->rate));
    for (int i = 0; i < DLOG_NUM_SOURCES; i++)
        if (d->source[i / 8] & (1 << (i % 8)))
            tfp_fprintf(fh, "%s=%s\n", "source", DATALOG_Source(name, i));
}

static void write_safety(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    tfp_fprintf(fh, "[%s]\n", "safety");
    for (unsigned i = 0; i <= NUM_SOURCES; i++) {
        u8 v = m->safety[i];
        if (v == SAFE_NONE || v >= SAFE_LAST)
            continue;
        tfp_fprintf(fh, "%s=%s\n", i == 0 ? "Auto" : INPUT_SourceNameReal(name, i), SAFETY_NAMES[v]);
    }
}

static void write_voice(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    const struct Voice* v = &m->voice;
    tfp_fprintf(fh, "[%s]\n", "voice");
    for (unsigned i = 0; i < NUM_SWITCH_INPUTS; i++)
        if (v->switches[i])
            tfp_fprintf(fh, "%s=%d\n", INPUT_SourceNameReal(name, INP_FIRST_SWITCH + i), v->switches[i]);
    for (unsigned k = 0; k < NUM_AUX_VOICE; k++)
        if (v->aux[k])
            tfp_fprintf(fh, k % 2 ? "%s_UP=%d\n" : "%s_DOWN=%d\n", INPUT_SourceNameReal(name, INP_AUX4 + k / 2),
                        v->aux[k]);
    for (unsigned i = 0; i < NUM_TIMERS; i++)
        if (v->timer[i])
            tfp_fprintf(fh, "timer%d=%d\n", i + 1, v->timer[i]);
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++)
        if (v->telemetry[i])
            tfp_fprintf(fh, "telemalarm%d=%d\n", i + 1, v->telemetry[i]);
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        if (v->mixer[i])
            tfp_fprintf(fh, "%s=%d\n", INPUT_SourceNameReal(name, SRC_FIRST_OUTPUT + i), v->mixer[i]);
}

// ---- Helpers -------------------------------------------------------------------

static void clear_model(int full)
{
    struct Model* m = &Model;
    if (full) {
        memset(m, 0, sizeof(*m));
    } else {
        memset(m->mixers, 0, sizeof(m->mixers));
        memset(m->templates, 0, sizeof(m->templates));
        memset(m->trims, 0, sizeof(m->trims));
        m->swash_type = SWASH_TYPE_NONE;
        m->swash_invert = 0;
    }
    m->mixer_mode = MIXER_ADVANCED;
    for (unsigned i = 0; i < NUM_SWASH_MIX; i++)
        m->swashmix[i] = 60;
    for (unsigned i = 0; i < NUM_MIXERS; i++)
        default_mixer(&m->mixers[i]);
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&m->limits[i]);
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        m->trims[i].step = 1;
    for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        m->ppm_map[i] = -1;
    m->ppmin_centerpw = 1500;
    m->ppmin_deltapw = 400;
}

// A free mixer slot as the loader leaves it.
static void default_mixer(struct Mixer* mix)
{
    memset(mix, 0, sizeof(*mix));
    mix->scalar = 100;
    MIXER_SET_APPLY_TRIM(mix, 1);
}

static void model_path(char* path, u8 model_num)
{
    if (model_num == 0)
        strlcpy(path, DEFAULT_MODEL, MODEL_PATH_LEN);
    else
        tfp_snprintf(path, MODEL_PATH_LEN, MODEL_FORMAT, model_num);
}

static int find_name(const char* const* names, unsigned count, const char* value)
{
    for (unsigned i = 0; i < count; i++)
        if (names[i] && !strcasecmp(names[i], value))
            return (int)i;
    return -1;
}

static int find_name_map(const char* const* names, unsigned count, const char* value)
{
    for (unsigned i = 0; i < count; i++)
        if (names[i] && !mapstrcasecmp(names[i], value))
            return (int)i;
    return -1;
}

static int read_template(const char* section, const char* value, u8* slot)
{
    int t = find_name(TEMPLATE_NAMES, MIXERTEMPLATE_MAX, value);
    if (t < 0)
        tfp_printf("%s: Unknown template: %s\n", section, value);
    else
        *slot = (u8)t;
    return LINE_OK;
}

// Copies at most `keep` characters of value, and never more than dst holds.
static void copy_cut(char* dst, size_t size, const char* value, size_t keep)
{
    strlcpy(dst, value, keep < size ? keep + 1 : size);
    // Values are read without blanks at their end: a cut that leaves one
    // drops it too, so the text reads back as it was kept.
    rstrip(dst);
}

static u8 get_source(const char* section, const char* value)
{
    u8 src;
    if (CONFIG_ParseSource(value, &src))
        return src;
    tfp_printf("%s: Could not parse Source %s\n", section, value);
    return 0;
}

static u8 get_button(const char* section, const char* value)
{
    for (unsigned i = 0; i < BUT_LAST; i++)
        if (!strcasecmp(INPUT_ButtonName(i), value))
            return (u8)i;
    tfp_printf("%s: Could not parse Button %s\n", section, value);
    return 0;
}

// Comma-separated numbers: a '-' anywhere in an item makes it negative, any
// other character ends the list, values are kept within -127..127. The count.
static int parse_int_list(const char* value, s8* out, unsigned max)
{
    unsigned count = 0;
    const char* p = value;
    while (*p) {
        int neg = 0;
        int v = 0;
        int digits = 0;
        while (*p == '-' || (*p >= '0' && *p <= '9')) {
            if (*p == '-') {
                neg = 1;
            } else {
                if (v < 1000)
                    v = v * 10 + (*p - '0');
                digits++;
            }
            p++;
        }
        if (v > LIST_MAX)
            v = LIST_MAX;
        // An empty item between two commas still takes its place, as 0.
        if (!digits && !neg && *p != ',')
            break;
        if (count < max)
            out[count] = (s8)(neg ? -v : v);
        count++;
        if (*p != ',')
            break;
        p++;
    }
    return (int)(count < max ? count : max);
}

// Assigns a key of a key table; 0 when the table has no such key.
static int read_map(void* base, const struct struct_map* map, unsigned count, const char* section,
                    const char* key, const char* value)
{
    for (unsigned i = 0; i < count; i++) {
        if (strcasecmp(map[i].key, key) != 0)
            continue;
        u8* p = (u8*)base + map[i].offset;
        switch (map[i].kind) {
        case MAP_U8: *p = (u8)atoi(value); break;
        case MAP_S8: *(s8*)p = (s8)atoi(value); break;
        case MAP_U16: { u16 v = (u16)atoi(value); memcpy(p, &v, 2); break; }
        case MAP_S16: { s16 v = (s16)atoi(value); memcpy(p, &v, 2); break; }
        case MAP_U32: { u32 v = (u32)atoi(value); memcpy(p, &v, 4); break; }
        case MAP_SOURCE: *p = get_source(section, value); break;
        case MAP_BUTTON: *p = get_button(section, value); break;
        }
        return 1;
    }
    return 0;
}

static void write_map(FILE* fh, const void* base, const struct struct_map* map, unsigned count)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < count; i++) {
        const u8* p = (const u8*)base + map[i].offset;
        s32 v;
        switch (map[i].kind) {
        case MAP_S8: v = *(const s8*)p; break;
        case MAP_U16: { u16 x; memcpy(&x, p, 2); v = x; break; }
        case MAP_S16: { s16 x; memcpy(&x, p, 2); v = x; break; }
        case MAP_U32: { u32 x; memcpy(&x, p, 4); v = (s32)x; break; }
        default: v = *p; break;
        }
        if (v == map[i].def)
            continue;
        if (map[i].kind == MAP_SOURCE)
            tfp_fprintf(fh, "%s=%s\n", map[i].key, INPUT_SourceNameReal(name, (unsigned)v));
        else if (map[i].kind == MAP_BUTTON)
            tfp_fprintf(fh, "%s=%s\n", map[i].key, INPUT_ButtonName((unsigned)v));
        else
            tfp_fprintf(fh, "%s=%d\n", map[i].key, v);
    }
}
