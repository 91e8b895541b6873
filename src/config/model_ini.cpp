// The model file's reader and writer. Every key of a section is one row of the
// section's key table, which says where the value lives in the Model record
// and how it reads and writes; rows whose form is their own (a flag kept with
// another value, a value that spans several keys) name a read and a write
// function, kept side by side. One parse keeps its state in a parse context,
// the INI reader's user pointer.
#include "config/model_ini.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "config/ini.h"
#include "config/model_store.h"
#include "config/voice.h"
#include "datalog.h"
#include "misc.h"
#include "mixer_standard.h"
#include "protocol/interface.h"
#include "telemetry.h"
#include "transmitter.h"

// Turns a model's INI text into a Model record and back. For each key the INI reader calls
// model_handler, which finds the section in SECTIONS and passes the line to that section's reader;
// many readers look the key up in a row table. Writing walks the same tables and leaves out values
// equal to ModelDefaults unless a row says otherwise, so the record must hold those defaults
// before a parse. Order in the text matters: a mixer line's src comes before its other keys, and
// the protocol before its options.
static const char ICON_DIR[] = "modelico/";
// The KEEP limits count characters without the ending null. copy_cut adds room for the null and
// also stops at the field's own size, so the smaller of the two limits wins.
#define MODEL_NAME_KEEP 22
#define VIRT_NAME_KEEP 9
#define DISPLAY_FORMAT_KEEP 15
#define ICON_NAME_KEEP 14
// Size of the scratch buffers handed to the name functions. Those take the pointer without a size,
// so a name and its null have to fit in this many bytes.
#define NAME_BUF 32
// Largest magnitude whose positive and negative forms both fit in an s8.
#define LIST_MAX 127
#define CLIP_FIRST CUSTOM_ALARM_ID
// Highest index read_voice accepts. It is checked before voice_map is read.
#define CLIP_LAST (MAX_VOICEMAP_ENTRIES - 1)

// The index of a name is the value stored in the record, so the order must follow the enum. The
// assert catches a missing name but not two swapped ones, which would change the meaning of files
// already saved.
static const char* const MODEL_TYPE_NAMES[] = {"heli", "plane", "multi"};
static_assert(NUM_ELEMS(MODEL_TYPE_NAMES) == MODELTYPE_LAST, "one name per model type");
// The index here is not the enum value: get_mixer_mode and set_mixer_mode translate between the
// two.
static const char* const MIXER_MODE_NAMES[] = {"Advanced", "Standard"};
// These strings are part of the file format. After a rename, a file with the old text gets the
// "Unknown Tx power" message and the power keeps the value it had before the line.
const char* const RADIO_TX_POWER_VAL[] = {"100uW", "300uW", "1mW", "3mW", "10mW", "30mW", "100mW", "150mW"};
static_assert(NUM_ELEMS(RADIO_TX_POWER_VAL) == TXPOWER_LAST, "one name per power level");
static const char* const TEMPLATE_NAMES[] = {"none", "simple", "expo_dr", "complex", "cyclic1", "cyclic2", "cyclic3"};
static_assert(NUM_ELEMS(TEMPLATE_NAMES) == MIXERTEMPLATE_MAX, "one name per template");
static const char* const MUX_NAMES[] = {"replace", "multiply", "add", "max", "min", "delay", "beep", "voice"};
static_assert(NUM_ELEMS(MUX_NAMES) == MUX_LAST, "one name per combining rule");
// write_curve prints by type and read_curvetype stores the index found, so a new curve type needs
// its name at the same position as in the enum.
static const char* const CURVE_NAMES[] = {"none", "fixed", "min/max", "zero/max", "greater-than-0",
                                          "less-than-0", "absval", "expo", "deadband", "3point",
                                          "5point", "7point", "9point", "11point", "13point"};
static_assert(NUM_ELEMS(CURVE_NAMES) == CURVE_MAX, "one name per curve type");
// Indexed by the mode that PPMin_Mode takes out of the packed byte, so the order must follow the
// PPM_IN_ values.
static const char* const PPMIN_MODE_NAMES[] = {"none", "channel", "stick", "extend"};
static const char* const TIMER_TYPE_NAMES[] = {"stopwatch", "stop-prop", "countdown", "cntdn-prop", "permanent"};
static_assert(NUM_ELEMS(TIMER_TYPE_NAMES) == TIMER_LAST, "one name per timer type");
static const char* const SAFETY_NAMES[] = {"none", "min", "zero", "max"};
static_assert(NUM_ELEMS(SAFETY_NAMES) == SAFE_LAST, "one name per safety value");
// Picked by the voice slot's lowest bit: even slots are the down direction and odd slots the up
// direction of the same knob.
static const char* const AUX_VOICE_SUFFIX[] = {"_DOWN", "_UP"};

// The state of one parse.
struct ModelParse {
    // Belongs to the caller and is changed in place. Lines applied before a bad one stay applied;
    // nothing is rolled back.
    struct Model* model;
    // The mixer line the keys of the current mixer section go to; null when
    // the section opened none. Every section header ends it.
    struct Mixer* mixer;
    // Set by a nonzero automap line. A later automap=0 does not clear it.
    u8 auto_map;
    u8 has_dest; // the open mixer line has read its destination
    u8 dropped;  // a mixer line was dropped at its end
};

// Declared ahead because read_mixer_src has to close the previous line before it opens the next.
static void end_mixer_line(struct ModelParse* p);

// Line results of the section readers; CATCH_ALL reports the line as being
// in an unknown section.
enum { LINE_BAD = 0, LINE_OK = 1, CATCH_ALL = 2 };

// ---- Key tables ----------------------------------------------------------------

// How a row's value is kept and written. A value lives at offset + slot *
// stride in the Model record, where the slot is the section's number less one
// (in a mixer section the mixer line's index).
enum RowKind {
    ROW_INT,      // a signed number of size bytes
    ROW_UINT,     // an unsigned number of size bytes
    ROW_SOURCE,   // a source byte, by its name
    ROW_BUTTON,   // a button byte, by its name
    ROW_TEXT,     // a text of size bytes, cut to `aux` characters
    ROW_FLAG,     // the bit `aux` of a byte, as 0 or 1
    ROW_NAMED,    // one of the `aux` names, in a field of size bytes or through get and set
    ROW_CUSTOM,   // read and written by its own two functions
};
// ROW_ALWAYS: written even when it is the default value (a named value outside
// its names as the first name). ROW_BARE: an unknown name is reported without
// the section.
enum { ROW_ALWAYS = 1, ROW_BARE = 2 };

struct key_row;
// Returns one of the line results. It must not return a negative number: read_rows passes the
// result on, and its callers take a negative for "no such key".
typedef int (*row_reader)(struct ModelParse* p, unsigned slot, const char* section, const char* value);
// Gets the row so that it can print the row's key, and may write further lines of its own, as
// write_curve does.
typedef void (*row_writer)(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot);
typedef int (*row_condition)(const struct Model* m, unsigned slot);

// One key of a section. The meaning of aux follows the kind: a character limit for text, a bit
// mask for a flag, the number of names for a named value. It is one byte, so none of these may
// exceed 255.
struct key_row {
    const char* key;
    u8 kind;
    // Bytes from the start of Model. AT casts to 16 bits, so a field has to begin below 65536.
    u16 offset;
    // 0 for a field that exists once, which makes the slot irrelevant.
    u16 stride;
    // For numbers this must be 1, 2 or 4, since store and load treat sizes other than 1 and 2 as
    // four bytes.
    u8 size;
    u8 aux;
    u8 flags = 0;
    const char* const* names = nullptr;
    // ROW_NAMED: the message for a value that is none of the names, given the
    // section and the value (ROW_BARE: the value alone); "" ignores such a
    // value; null makes its line bad.
    const char* unknown = nullptr;
    // Either of get and set may be null on its own, and the field is then read or stored directly.
    // The protocol row has a set without a get.
    unsigned (*get)(const struct Model* m, unsigned slot) = nullptr;
    void (*set)(struct Model* m, unsigned slot, unsigned v) = nullptr;
    // Written only when this holds (and the value is not the default).
    row_condition when = nullptr;
    // Used by ROW_CUSTOM rows, which need it: read_rows calls it without a null check.
    row_reader read = nullptr;
    // May be null: the key is then accepted when reading and skipped when writing.
    row_writer write = nullptr;
};

// Expands to three arguments: offset, stride and size. For an array, name element 0 and give the
// element size as the stride. Slot 2 of limits[0].max then lies two whole Limit structs after slot
// 0.
#define AT(field, stride) (u16)offsetof(struct Model, field), (u16)(stride), (u8)sizeof(Model.field)
#define LIMIT sizeof(struct Limit)
#define MIX sizeof(struct Mixer)
#define TRIM sizeof(struct Trim)
#define TIMER sizeof(struct Timer)

// Members not listed here keep the defaults given in the struct, so a plain row has no flags,
// condition or functions.
static constexpr struct key_row row(const char* key, u8 kind, u16 offset, u16 stride, u8 size, u8 aux = 0)
{
    return {key, kind, offset, stride, size, aux};
}
// The count goes into aux, where read_rows takes it as the search length and write_rows as the
// bound for printing a name.
static constexpr struct key_row named(const char* key, u16 offset, u16 stride, u8 size, const char* const* names,
                                      unsigned count, const char* unknown)
{
    struct key_row r = row(key, ROW_NAMED, offset, stride, size, (u8)count);
    r.names = names;
    r.unknown = unknown;
    return r;
}
// Offset, stride and size are 0 because read_rows and write_rows branch off to the two functions
// before they work out a field address.
static constexpr struct key_row custom(const char* key, row_reader read, row_writer write)
{
    struct key_row r = row(key, ROW_CUSTOM, 0, 0, 0);
    r.read = read;
    r.write = write;
    return r;
}
// Replaces both the flags and the condition. Nesting two calls would lose what the inner one set,
// so give everything in one call.
static constexpr struct key_row with(struct key_row r, u8 flags, row_condition when = nullptr)
{
    r.flags = flags;
    r.when = when;
    return r;
}
// Works on a copy of the row and hands it back, so it can wrap named() inside a table initialiser.
static constexpr struct key_row through(struct key_row r, unsigned (*get)(const struct Model*, unsigned),
                                        void (*set)(struct Model*, unsigned, unsigned))
{
    r.get = get;
    r.set = set;
    return r;
}

static int read_rows(struct ModelParse* p, unsigned slot, const struct key_row* rows, unsigned count,
                     const char* section, const char* key, const char* value);
static void write_rows(FILE* fh, const struct Model* m, unsigned slot, const struct key_row* rows, unsigned count);
// Takes section, key and value from the calling function, so those names must exist there. The
// table must be a real array, not a pointer, for NUM_ELEMS to count it.
#define READ_ROWS(p, slot, rows) read_rows(p, slot, rows, NUM_ELEMS(rows), section, key, value)
#define WRITE_ROWS(fh, m, slot, rows) write_rows(fh, m, slot, rows, NUM_ELEMS(rows))

static int find_name(const char* const* names, unsigned count, const char* value);
static int find_name_map(const char* const* names, unsigned count, const char* value);
static u8 get_source(const char* section, const char* value);
static u8 get_button(const char* section, const char* value);
static int parse_int_list(const char* value, s8* out, unsigned max);
static void write_int_list(FILE* fh, const char* key, const s8* values, unsigned count);
static void copy_cut(char* dst, size_t size, const char* value, size_t keep);
static const char* source_name(char* name, unsigned src);

// ---- Top of the file -------------------------------------------------------------

static unsigned get_mixer_mode(const struct Model* m, unsigned slot) { return m->mixer_mode == MIXER_ADVANCED ? 0 : 1; }
// Index 0 is "Advanced" and 1 is "Standard". Working by index keeps the names in the file
// independent of the enum's own values.
static void set_mixer_mode(struct Model* m, unsigned slot, unsigned v)
{
    m->mixer_mode = v == 0 ? MIXER_ADVANCED : MIXER_STANDARD;
}

// The icon is a file of the icon folder: a name that would lead out of it
// is refused.
static int read_icon(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    // Checked before anything is stored, so a refused name leaves the previous icon in place.
    if (!plain_file_name(value))
        return LINE_BAD;
    CONFIG_ParseIconName(p->model->icon, value);
    return LINE_OK;
}
static void write_icon(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    if (!m->icon[0])
        return;
    // An icon is stored with its directory; one set without it is written as it is.
    size_t dir = sizeof(ICON_DIR) - 1;
    // With the directory in front, "modelico/heli.bmp" skips its first 9 characters and is written
    // as icon=heli.bmp. CONFIG_ParseIconName puts the directory back when the line is read.
    tfp_fprintf(fh, "%s=%s\n", row->key, strncmp(m->icon, ICON_DIR, dir) == 0 ? m->icon + dir : m->icon);
}

// Lets a template line pass without being counted as bad. Its row has no writer, so the line is
// gone after the next save.
static int read_ignored(struct ModelParse* p, unsigned slot, const char* section, const char* value) { return LINE_OK; }

static int read_automap(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    // Kept in the parse state and not in Model: it reaches the caller through
    // CONFIG_ParseModelFile's auto_map and is not saved.
    if (atoi(value))
        p->auto_map = 1;
    return LINE_OK;
}

// The messages differ on purpose of the rows: an unknown mixermode is passed over silently and
// keeps the current mode, while an unknown type, with a null message, makes its line bad.
static const struct key_row TOP_ROWS[] = {
    with(row("name", ROW_TEXT, AT(name, 0), MODEL_NAME_KEEP), ROW_ALWAYS),
    row("permanent_timer", ROW_UINT, AT(permanent_timer, 0)),
    with(through(named("mixermode", 0, 0, 0, MIXER_MODE_NAMES, NUM_ELEMS(MIXER_MODE_NAMES), ""), get_mixer_mode,
                 set_mixer_mode),
         ROW_ALWAYS),
    custom("icon", read_icon, write_icon),
    named("type", AT(type, 0), MODEL_TYPE_NAMES, MODELTYPE_LAST, nullptr),
    custom("template", read_ignored, nullptr),
    custom("automap", read_automap, nullptr),
};

static int read_top(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int r = READ_ROWS(p, 0, TOP_ROWS);
    // A negative result means no row has this key. CATCH_ALL then makes model_handler print the
    // unknown-section message, here with an empty section name.
    return r >= 0 ? r : CATCH_ALL;
}

// ---- [radio] and [protocol_opts] --------------------------------------------------

static void set_protocol(struct Model* m, unsigned slot, unsigned v)
{
    m->protocol = (enum Protocols)v;
    // Done at once and not after the parse, because a following [protocol_opts] section is matched
    // against the current protocol's options.
    PROTOCOL_Load();
}

// The protocol is compared and written straight from its field but read through set_protocol, so
// reading it also loads it. An unknown protocol or power is reported, keeps the earlier value and
// still counts as a good line.
static const struct key_row RADIO_ROWS[] = {
    with(through(named("protocol", AT(protocol, 0), ProtocolNames, PROTOCOL_COUNT, "Unknown protocol: %s\n"),
                 nullptr, set_protocol),
         ROW_ALWAYS | ROW_BARE),
    row("num_channels", ROW_UINT, AT(num_channels, 0)),
    row("fixed_id", ROW_UINT, AT(fixed_id, 0)),
    with(named("tx_power", AT(tx_power, 0), RADIO_TX_POWER_VAL, TXPOWER_LAST, "Unknown Tx power: %s\n"),
         ROW_ALWAYS | ROW_BARE),
};

static int read_radio(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int r = READ_ROWS(p, 0, RADIO_ROWS);
    // LINE_BAD and CATCH_ALL both end as 0 in model_handler. Reporting here just gives a message
    // that names the key instead of the section.
    if (r >= 0)
        return r;
    tfp_printf("Unknown Radio Key: %s\n", key);
    return LINE_BAD;
}

static void write_radio(FILE* fh, const struct Model* m)
{
    tfp_fprintf(fh, "[%s]\n", "radio");
    WRITE_ROWS(fh, m, 0, RADIO_ROWS);
    tfp_fprintf(fh, "\n");
}

// The option names and values are the current protocol's.
static int read_proto_opts(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    const char* const* opts = PROTOCOL_GetOptions();
    // A protocol without options accepts the section's lines and drops them.
    if (!opts)
        return LINE_OK;
    struct ProtoOption opt;
    // Bounded twice: by the size of proto_opts and by the end of the protocol's own list.
    for (int i = 0; i < NUM_PROTO_OPTS && PROTOCOL_GetOption(opts, i, &opt); i++) {
        if (mapstrcasecmp(opt.name, key) != 0)
            continue;
        if (opt.numeric) {
            // A number outside the option's range keeps the value set before
            // reading, so the protocol never sees it.
            long v = strtol(value, nullptr, 10);
            // Compared as a long, before the cast to s16. Cast first, 70000 would become 4464 and
            // could pass the range check.
            if (v < opt.min || v > opt.max)
                tfp_printf("Bad value %s for %s: using %d\n", value, key, p->model->proto_opts[i]);
            else
                p->model->proto_opts[i] = (s16)v;
            return LINE_OK;
        }
        // The position in the option's value list is what gets stored: its third value is kept as
        // 2.
        int v = find_name_map(opt.values, opt.num_values, value);
        if (v < 0) {
            // A value the option does not have falls back to its first one.
            tfp_printf("Unknown protocol option '%s' for '%s'\n", value, key);
            v = 0;
        }
        p->model->proto_opts[i] = (s16)v;
        return LINE_OK;
    }
    // No option of the current protocol has this name, so the line is bad.
    return LINE_BAD;
}

static void write_proto_opts(FILE* fh, const struct Model* m)
{
    const char* const* opts = PROTOCOL_GetOptions();
    struct ProtoOption opt;
    // Asking for option 0 as well keeps a protocol with an empty list from getting a header with
    // nothing under it.
    if (!opts || !PROTOCOL_GetOption(opts, 0, &opt))
        return;
    tfp_fprintf(fh, "[%s]\n", "protocol_opts");
    for (int i = 0; i < NUM_PROTO_OPTS && PROTOCOL_GetOption(opts, i, &opt); i++) {
        // A named option whose number has no name in the list writes no line, so reading the file
        // leaves that option as it was set before.
        s16 v = m->proto_opts[i];
        if (opt.numeric)
            tfp_fprintf(fh, "%s=%d\n", opt.name, v);
        else if (v >= 0 && v < opt.num_values)
            tfp_fprintf(fh, "%s=%s\n", opt.name, opt.values[v]);
    }
    tfp_fprintf(fh, "\n");
}

// ---- [channelN], [virtchanN] and [mixer] ---------------------------------------------

// "failsafe=off" or a value, which also turns the failsafe on.
static int read_failsafe(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    struct Limit* limit = &p->model->limits[slot];
    // Turning it off clears just the enable bit and leaves the stored value. "failsafe=0" is
    // different: it stores 0 and turns the failsafe on.
    if (!strcasecmp(value, "off")) {
        limit->flags &= (u8)~CH_FAILSAFE_EN;
    } else {
        limit->failsafe = (s8)atoi(value);
        limit->flags |= CH_FAILSAFE_EN;
    }
    return LINE_OK;
}
static void write_failsafe(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    // Decided by the enable bit and not by comparing the value with the default, so an enabled
    // failsafe of 0 is still saved.
    if (m->limits[slot].flags & CH_FAILSAFE_EN)
        tfp_fprintf(fh, "%s=%d\n", row->key, m->limits[slot].failsafe);
}

// The lower limit is kept as a positive percentage and written negative.
static int read_min(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    // "min=-100" stores 100, and write_min negates it again to give back -100.
    p->model->limits[slot].min = (u8)-atoi(value);
    return LINE_OK;
}
static void write_min(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    if (m->limits[slot].min != ModelDefaults.limits[slot].min)
        tfp_fprintf(fh, "%s=%d\n", row->key, -(int)m->limits[slot].min);
}

// The rows step over Limit structs, except template, which steps one byte at a time over its own
// array. "reverse" and "failsafe" share the flags byte, but each changes just its own bit, so
// their order in the file does not matter.
static const struct key_row CHANNEL_ROWS[] = {
    row("reverse", ROW_FLAG, AT(limits[0].flags, LIMIT), CH_REVERSE),
    row("safetysw", ROW_SOURCE, AT(limits[0].safetysw, LIMIT)),
    row("safetyval", ROW_INT, AT(limits[0].safetyval, LIMIT)),
    row("max", ROW_UINT, AT(limits[0].max, LIMIT)),
    row("speed", ROW_UINT, AT(limits[0].speed, LIMIT)),
    row("scalar", ROW_UINT, AT(limits[0].servoscale, LIMIT)),
    row("scalar-", ROW_UINT, AT(limits[0].servoscale_neg, LIMIT)),
    row("subtrim", ROW_INT, AT(limits[0].subtrim, LIMIT)),
    row("display-scale", ROW_INT, AT(limits[0].displayscale, LIMIT)),
    custom("failsafe", read_failsafe, write_failsafe),
    custom("min", read_min, write_min),
    row("display-format", ROW_TEXT, AT(limits[0].displayformat, LIMIT), DISPLAY_FORMAT_KEEP),
    named("template", AT(templates[0], 1), TEMPLATE_NAMES, MIXERTEMPLATE_MAX, "%s: Unknown template: %s\n"),
};

// Templates of virtual channels follow those of the outputs in one array. Starting at
// NUM_OUT_CHANNELS makes slot 0, virtchan1, the entry after the last output.
static const struct key_row VIRTCHAN_ROWS[] = {
    row("name", ROW_TEXT, AT(virtname[0], VIRT_NAME_LEN), VIRT_NAME_KEEP),
    named("template", AT(templates[NUM_OUT_CHANNELS], 1), TEMPLATE_NAMES, MIXERTEMPLATE_MAX,
          "%s: Unknown template: %s\n"),
};

// The keys of a channel or a virtual channel section; any other is reported.
static int read_channel_keys(struct ModelParse* p, int num, const struct key_row* rows, unsigned count,
                             const char* section, const char* key, const char* value)
{
    // model_handler has already held num between 1 and the section's maximum, so num - 1 stays
    // inside the arrays.
    int r = read_rows(p, (unsigned)num - 1, rows, count, section, key, value);
    if (r >= 0)
        return r;
    tfp_printf("%s: Unknown key: %s\n", section, key);
    return LINE_BAD;
}

static int read_channel(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    return read_channel_keys(p, num, CHANNEL_ROWS, NUM_ELEMS(CHANNEL_ROWS), section, key, value);
}

static int read_virtchan(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    return read_channel_keys(p, num, VIRTCHAN_ROWS, NUM_ELEMS(VIRTCHAN_ROWS), section, key, value);
}

// "src" opens a mixer line in the first free slot; the other keys go to it.
static int read_mixer_src(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    struct Model* m = p->model;
    // Has to run before the search: a previous line without a destination is reset to the defaults
    // here, ahead of the scan for a free slot.
    end_mixer_line(p);
    struct Mixer* mix = nullptr;
    // A source of 0 marks a free slot. The lowest one is taken, so lines read into a record
    // without mixers keep the order of the file.
    for (unsigned i = 0; i < NUM_MIXERS && !mix; i++)
        if (m->mixers[i].src == 0)
            mix = &m->mixers[i];
    // p->mixer is still null after end_mixer_line, so read_mixer passes over the remaining keys of
    // this section. The lines count as good and the rest of the model still loads.
    if (!mix) {
        tfp_printf("%s: Only %d mixers are supported\n", section, NUM_MIXERS);
        return LINE_OK;
    }
    u8 src = get_source(section, value);
    // A line without a source would stay a free slot for the next one.
    if (MIXER_SRC(src) == 0)
        return LINE_BAD;
    // The slot may hold leftovers, so it starts from the defaults. The source must be set after
    // the copy, which would otherwise overwrite it.
    memcpy(mix, &ModelDefaults.mixers[0], sizeof(*mix));
    mix->src = src;
    p->mixer = mix;
    // Each line has to name its own destination; the previous line's does not count.
    p->has_dest = 0;
    return LINE_OK;
}
static void write_mixer_src(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    char name[NAME_BUF];
    tfp_fprintf(fh, "%s=%s\n", row->key, source_name(name, m->mixers[slot].src));
}

// A line must go to an output or a virtual channel; one that names anything
// else is dropped.
static int read_mixer_dest(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    struct Mixer* mix = &p->model->mixers[slot];
    u8 dest = get_source(section, value);
    unsigned n = MIXER_SRC(dest);
    // The equality refuses an inverted name such as one with a leading '!', whose flag MIXER_SRC
    // takes off. The range lets outputs and virtual channels through and stops before the PPM
    // inputs.
    if (dest == n && n >= SRC_FIRST_OUTPUT && n < SRC_FIRST_PPM) {
        // Kept as a number from 0: the source SRC_FIRST_OUTPUT + 2 is stored as 2.
        // write_mixer_dest adds the offset back.
        mix->dest = (u8)(n - SRC_FIRST_OUTPUT);
        p->has_dest = 1;
        return LINE_OK;
    }
    tfp_printf("%s: Bad mixer destination: %s\n", section, value);
    // Resetting the slot undoes the keys already read for this line. With p->mixer null, the
    // section's later keys are passed over and end_mixer_line does not count the line as dropped a
    // second time.
    memcpy(mix, &ModelDefaults.mixers[0], sizeof(*mix));
    p->mixer = nullptr;
    return LINE_BAD;
}
static void write_mixer_dest(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    char name[NAME_BUF];
    tfp_fprintf(fh, "%s=%s\n", row->key, source_name(name, m->mixers[slot].dest + SRC_FIRST_OUTPUT));
}

// The row for muxtype has offset and size 0, so the combining rule is reached through this pair
// alone and not through load and store.
static unsigned get_mux(const struct Model* m, unsigned slot) { return MIXER_MUX(&m->mixers[slot]); }
static void set_mux(struct Model* m, unsigned slot, unsigned v) { MIXER_SET_MUX(&m->mixers[slot], v); }

// The curve type; its points and smoothing are written with it, for a curve
// that has a type.
static int read_curvetype(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    int t = find_name(CURVE_NAMES, CURVE_MAX, value);
    // Reported, but the line still counts as good and the curve keeps the type it had.
    if (t < 0)
        tfp_printf("%s: Unknown Curve type: %s\n", section, value);
    else
        CURVE_SET_TYPE(&p->model->mixers[slot].curve, (unsigned)t);
    return LINE_OK;
}
static void write_curve(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    const struct Curve* curve = &m->mixers[slot].curve;
    unsigned type = CURVE_TYPE(curve);
    // The upper bound also protects the CURVE_NAMES lookup below from a type without a name.
    if (type == CURVE_NONE || type >= CURVE_MAX)
        return;
    tfp_fprintf(fh, "%s=%s\n", row->key, CURVE_NAMES[type]);
    unsigned n = CURVE_NumPoints(curve);
    // A curve type without points gets no points line. The clamp keeps the write within the points
    // array.
    if (n > 0)
        write_int_list(fh, "points", curve->points, n < MAX_POINTS ? n : MAX_POINTS);
    if (CURVE_SMOOTHED(curve))
        tfp_fprintf(fh, "%s=%d\n", "smooth", 1);
}
static int read_points(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    // Values beyond MAX_POINTS are dropped, and a shorter list leaves the remaining points as they
    // were. The curve type is not consulted, so points and curvetype may come in either order.
    parse_int_list(value, p->model->mixers[slot].curve.points, MAX_POINTS);
    return LINE_OK;
}
static int read_smooth(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    CURVE_SET_SMOOTHING(&p->model->mixers[slot].curve, atoi(value) != 0);
    return LINE_OK;
}

// "src" must stay the first row: lines are written in table order, and read_mixer ignores keys
// that come before it. "points" and "smooth" have no writer because write_curve writes them along
// with the type.
static const struct key_row MIXER_ROWS[] = {
    custom("src", read_mixer_src, write_mixer_src),
    custom("dest", read_mixer_dest, write_mixer_dest),
    row("switch", ROW_SOURCE, AT(mixers[0].sw, MIX)),
    row("scalar", ROW_INT, AT(mixers[0].scalar, MIX)),
    row("offset", ROW_INT, AT(mixers[0].offset, MIX)),
    row("usetrim", ROW_FLAG, AT(mixers[0].flags, MIX), MIXER_APPLY_TRIM),
    through(named("muxtype", 0, 0, 0, MUX_NAMES, MUX_LAST, "%s: Unknown Mux type: %s\n"), get_mux, set_mux),
    custom("curvetype", read_curvetype, write_curve),
    custom("points", read_points, nullptr),
    custom("smooth", read_smooth, nullptr),
};

static int read_mixer(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    // Keys before a line's "src", or after one that could not open it, have
    // no line to go to.
    if (strcasecmp(key, "src") != 0 && !p->mixer)
        return LINE_OK;
    // The pointer difference gives the line's index. Without an open line the key can just be
    // "src", whose reader ignores the slot, so the 0 is not used.
    unsigned slot = p->mixer ? (unsigned)(p->mixer - p->model->mixers) : 0;
    int r = READ_ROWS(p, slot, MIXER_ROWS);
    if (r >= 0)
        return r;
    tfp_printf("%s: Couldn't parse key: %s\n", section, key);
    return LINE_BAD;
}

// Writes the lines that go to one destination. It sets any to 1 but does not clear it, so the
// caller must start it at 0.
static void write_mixers(FILE* fh, const struct Model* m, unsigned dest, int* any)
{
    // Grouping by destination can renumber the slots on the next read. If slot 0 feeds channel 3
    // and slot 1 feeds channel 1, they come back swapped. The order among lines of one channel is
    // kept.
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        const struct Mixer* mix = &m->mixers[i];
        // Slots without a source are free and are left out, whatever their other fields hold.
        if (MIXER_SRC(mix->src) == 0 || mix->dest != dest)
            continue;
        *any = 1;
        tfp_fprintf(fh, "[%s]\n", "mixer");
        WRITE_ROWS(fh, m, i, MIXER_ROWS);
    }
}

static void write_channel(FILE* fh, const struct Model* m, unsigned ch)
{
    // Compares every byte of the limit, so a change that no row writes still brings the header. An
    // altered failsafe value with the failsafe off gives a section without that key.
    int header = memcmp(&m->limits[ch], &ModelDefaults.limits[ch], sizeof(struct Limit)) != 0 ||
                 m->templates[ch] != ModelDefaults.templates[ch];
    if (header) {
        tfp_fprintf(fh, "[%s%d]\n", "channel", ch + 1);
        WRITE_ROWS(fh, m, ch, CHANNEL_ROWS);
    }
    int any = 0;
    write_mixers(fh, m, ch, &any);
    if (header || any)
        tfp_fprintf(fh, "\n");
}

static void write_virtchan(FILE* fh, const struct Model* m, unsigned vc)
{
    // The header depends on a name or a template being set. Mixer lines need no header of their
    // own channel, because each names its destination.
    if (m->virtname[vc][0] || m->templates[NUM_OUT_CHANNELS + vc] != MIXERTEMPLATE_NONE) {
        tfp_fprintf(fh, "[%s%d]\n", "virtchan", vc + 1);
        WRITE_ROWS(fh, m, vc, VIRTCHAN_ROWS);
    }
    int any = 0;
    // Destinations count on from the outputs: if there were 12 outputs, virtchan1 would be
    // destination 12.
    write_mixers(fh, m, NUM_OUT_CHANNELS + vc, &any);
    if (any)
        tfp_fprintf(fh, "\n");
}

// ---- [ppm-in] -----------------------------------------------------------------------

static int ppmin_mapped(const struct Model* m, unsigned slot)
{
    // Serves both as the condition of the "switch" row and as the test for writing map lines, so
    // the two appear together.
    unsigned mode = PPMin_Mode(m->num_ppmin);
    return mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2;
}

// The mode and the channel count share one byte.
static int read_ppmin_mode(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    struct Model* m = p->model;
    int mode = find_name_map(PPMIN_MODE_NAMES, NUM_ELEMS(PPMIN_MODE_NAMES), value);
    if (mode < 0)
        return CATCH_ALL;
    // The channel count already in the byte is packed back in. That lets "mode" and "num_channels"
    // come in either order without one wiping the other.
    m->num_ppmin = PPMin_Pack(mode, PPMin_NumChannels(m->num_ppmin));
    return LINE_OK;
}
static void write_ppmin_mode(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    tfp_fprintf(fh, "%s=%s\n", row->key, PPMIN_MODE_NAMES[PPMin_Mode(m->num_ppmin)]);
}
static int read_ppmin_channels(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    struct Model* m = p->model;
    m->num_ppmin = PPMin_Pack(PPMin_Mode(m->num_ppmin), atoi(value));
    return LINE_OK;
}
static void write_ppmin_channels(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    tfp_fprintf(fh, "%s=%d\n", row->key, PPMin_NumChannels(m->num_ppmin));
}

// ROW_ALWAYS does not override a condition: write_rows asks ppmin_mapped first, so "switch" is
// written even at its default, but just for the two trainer modes.
static const struct key_row PPMIN_ROWS[] = {
    custom("mode", read_ppmin_mode, write_ppmin_mode),
    custom("num_channels", read_ppmin_channels, write_ppmin_channels),
    with(row("switch", ROW_SOURCE, AT(train_sw, 0)), ROW_ALWAYS, ppmin_mapped),
    with(row("centerpw", ROW_UINT, AT(ppmin_centerpw, 0)), ROW_ALWAYS),
    with(row("deltapw", ROW_UINT, AT(ppmin_deltapw, 0)), ROW_ALWAYS),
};
static const char PPMIN_MAP_KEY[] = "map";

// Besides the rows, map1 ... map8: the channel (trainer mode) or source each
// PPM input stands for.
static int read_ppmin(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    struct Model* m = p->model;
    if (!strncasecmp(key, PPMIN_MAP_KEY, sizeof(PPMIN_MAP_KEY) - 1)) {
        // "map5" gives 5 and is stored at index 4. A key with no number after "map" gives 0 and is
        // refused by the range check.
        int k = atoi(key + sizeof(PPMIN_MAP_KEY) - 1);
        if (k < 1 || k > MAX_PPM_IN_CHANNELS)
            return CATCH_ALL;
        unsigned src = MIXER_SRC(get_source(section, value));
        // The mode must have been read by now, because it decides how the value is kept;
        // write_ppmin puts it ahead of the map lines. In the first trainer mode, SRC_FIRST_OUTPUT
        // + 2 is stored as 2, and a source before the outputs as -1.
        if (PPMin_Mode(m->num_ppmin) == PPM_IN_TRAIN1)
            m->ppm_map[k - 1] = (s8)(src < SRC_FIRST_OUTPUT ? -1 : (int)(src - SRC_FIRST_OUTPUT));
        else
            m->ppm_map[k - 1] = (s8)src;
        return LINE_OK;
    }
    int r = READ_ROWS(p, 0, PPMIN_ROWS);
    return r >= 0 ? r : CATCH_ALL;
}

static void write_ppmin(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    unsigned mode = PPMin_Mode(m->num_ppmin);
    // With the input off the whole section is left out, including pulse widths that were changed.
    if (mode == PPM_IN_OFF)
        return;
    tfp_fprintf(fh, "[%s]\n", "ppm-in");
    WRITE_ROWS(fh, m, 0, PPMIN_ROWS);
    if (ppmin_mapped(m, 0)) {
        for (unsigned k = 0; k < MAX_PPM_IN_CHANNELS; k++) {
            s8 v = m->ppm_map[k];
            if (v == -1)
                continue;
            // The u8 cast recovers sources above 127, which the signed array holds as negatives:
            // 200 is stored as -56 and comes back as 200.
            unsigned src = mode == PPM_IN_TRAIN1 ? (unsigned)(v + SRC_FIRST_OUTPUT) : (unsigned)(u8)v;
            tfp_fprintf(fh, "%s%d=%s\n", PPMIN_MAP_KEY, k + 1, source_name(name, src));
        }
    }
    tfp_fprintf(fh, "\n");
}

// ---- [trimN] ------------------------------------------------------------------------

static int read_trim_src(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    // An unknown name is stored as source 0, and write_trims skips such a trim on the next save.
    p->model->trims[slot].src = get_source(section, value);
    return LINE_OK;
}
// Sticks are written by their stick names.
static void write_trim_src(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    char name[NAME_BUF];
    // Stick names are counted from 0 and sources from 1, so source 1 prints tx_stick_names[0].
    // CONFIG_ParseSource adds the one back.
    u8 src = m->trims[slot].src;
    tfp_fprintf(fh, "%s=%s\n", row->key,
                src >= 1 && src <= NUM_TX_STICK_NAMES ? tx_stick_names[src - 1] : source_name(name, src));
}

// The switch that selects a trim value, by its abbreviated name.
static int read_trim_switch(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    char name[NAME_BUF];
    // Tries the same abbreviated names that write_trim_switch prints, NUM_SOURCES included. The
    // first match wins; without one the switch stays as it was and the line still counts as good.
    for (unsigned i = 0; i <= NUM_SOURCES; i++) {
        if (mapstrcasecmp(INPUT_SourceNameAbbrevSwitchReal(name, i), value) == 0) {
            p->model->trims[slot].sw = (u8)i;
            return LINE_OK;
        }
    }
    tfp_printf("%s: Could not parse Source %s\n", section, value);
    return LINE_OK;
}
static void write_trim_switch(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    char name[NAME_BUF];
    if (m->trims[slot].sw)
        tfp_fprintf(fh, "%s=%s\n", row->key, INPUT_SourceNameAbbrevSwitchReal(name, m->trims[slot].sw));
}

// One value per switch position, all written when any is set.
static int read_trim_value(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    parse_int_list(value, p->model->trims[slot].value, NUM_TRIM_VALUES);
    return LINE_OK;
}
static void write_trim_value(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    const s8* v = m->trims[slot].value;
    for (unsigned k = 0; k < NUM_TRIM_VALUES; k++) {
        // The place in the list is the switch position, so zeros have to be written too. From
        // 0,5,0 the 5 alone would read back as the first position's value.
        if (v[k] != 0) {
            write_int_list(fh, row->key, v, NUM_TRIM_VALUES);
            return;
        }
    }
}

static const struct key_row TRIM_ROWS[] = {
    custom("src", read_trim_src, write_trim_src),
    row("pos", ROW_BUTTON, AT(trims[0].pos, TRIM)),
    row("neg", ROW_BUTTON, AT(trims[0].neg, TRIM)),
    row("step", ROW_UINT, AT(trims[0].step, TRIM)),
    custom("switch", read_trim_switch, write_trim_switch),
    custom("value", read_trim_value, write_trim_value),
};

static int read_trim(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int r = READ_ROWS(p, (unsigned)num - 1, TRIM_ROWS);
    if (r >= 0)
        return r;
    tfp_printf("%s: Unknown trim setting: %s\n", section, key);
    return LINE_BAD;
}

static void write_trims(FILE* fh, const struct Model* m)
{
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        // A trim without a source counts as unused. Its buttons, step and values are not saved
        // either.
        if (m->trims[i].src == 0)
            continue;
        tfp_fprintf(fh, "[%s%d]\n", "trim", i + 1);
        WRITE_ROWS(fh, m, i, TRIM_ROWS);
    }
}

// ---- [swash] ------------------------------------------------------------------------

// The swash types are named by the mixer.
static int read_swash_type(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    // Goes through the names MIXER_SwashType gives, the same ones the writer prints, so there is
    // no second list to keep in step.
    for (int t = 0; t < SWASH_TYPE_LAST; t++) {
        if (!strcasecmp(MIXER_SwashType((enum SwashType)t), value)) {
            p->model->swash_type = (enum SwashType)t;
            return LINE_OK;
        }
    }
    tfp_printf("%s: Unknown swash_type: %s\n", section, value);
    return LINE_OK;
}
static void write_swash_type(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    tfp_fprintf(fh, "%s=%s\n", row->key, MIXER_SwashType(m->swash_type));
}

// The three inversion keys share one byte, each with its own bit. The strides are 0 because a
// model has a single swash section.
static const struct key_row SWASH_ROWS[] = {
    custom("type", read_swash_type, write_swash_type),
    row("ele_inv", ROW_FLAG, AT(swash_invert, 0), SWASH_INV_ELEVATOR),
    row("ail_inv", ROW_FLAG, AT(swash_invert, 0), SWASH_INV_AILERON),
    row("col_inv", ROW_FLAG, AT(swash_invert, 0), SWASH_INV_COLLECTIVE),
    row("ail_mix", ROW_UINT, AT(swashmix[0], 0)),
    row("ele_mix", ROW_UINT, AT(swashmix[1], 0)),
    row("col_mix", ROW_UINT, AT(swashmix[2], 0)),
};
static_assert(NUM_SWASH_MIX == 3, "one key per swash mix");

static int read_swash(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int r = READ_ROWS(p, 0, SWASH_ROWS);
    return r >= 0 ? r : CATCH_ALL;
}

static void write_swash(FILE* fh, const struct Model* m)
{
    // Without a swash type the section is skipped, so changed mixes and inversions are not saved.
    // A type outside the enum is stopped here, before write_swash_type asks for its name.
    if (m->swash_type == SWASH_TYPE_NONE || (unsigned)m->swash_type >= SWASH_TYPE_LAST)
        return;
    tfp_fprintf(fh, "[%s]\n", "swash");
    WRITE_ROWS(fh, m, 0, SWASH_ROWS);
}

// ---- [timerN] -----------------------------------------------------------------------

static int counts_down(const struct Model* m, unsigned slot)
{
    // Condition of the "time" row. It looks at the type in the record, so a start time left over
    // from an earlier countdown is not written for a stopwatch.
    return m->timer[slot].type == TIMER_COUNTDOWN || m->timer[slot].type == TIMER_COUNTDOWN_PROP;
}
static int is_permanent(const struct Model* m, unsigned slot) { return m->timer[slot].type == TIMER_PERMANENT; }

static const struct key_row TIMER_ROWS[] = {
    named("type", AT(timer[0].type, TIMER), TIMER_TYPE_NAMES, TIMER_LAST, "%s: Unknown timer type: %s\n"),
    with(row("src", ROW_SOURCE, AT(timer[0].src, TIMER)), ROW_ALWAYS),
    row("resetsrc", ROW_SOURCE, AT(timer[0].resetsrc, TIMER)),
    with(row("time", ROW_UINT, AT(timer[0].timer, TIMER)), 0, counts_down),
    with(row("val", ROW_UINT, AT(timer[0].val, TIMER)), 0, is_permanent),
};

static int read_timer(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int r = READ_ROWS(p, (unsigned)num - 1, TIMER_ROWS);
    return r >= 0 ? r : CATCH_ALL;
}

static void write_timers(FILE* fh, const struct Model* m)
{
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        // A stopwatch without a source counts as unused. Timers of other types are written even
        // without one.
        if (m->timer[i].src == 0 && m->timer[i].type == TIMER_STOPWATCH)
            continue;
        tfp_fprintf(fh, "[%s%d]\n", "timer", i + 1);
        WRITE_ROWS(fh, m, i, TIMER_ROWS);
    }
}

// ---- [telemalarmN] ------------------------------------------------------------------

static int read_alarm_source(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    char name[NAME_BUF];
    int count = TELEMETRY_GetNumTelemSrc();
    // Sources count from 1 because 0 in telem_alarm marks a slot without an alarm.
    for (int i = 1; i <= count; i++) {
        if (!strcasecmp(TELEMETRY_ShortName(name, i), value)) {
            p->model->telem_alarm[slot] = (u8)i;
            return LINE_OK;
        }
    }
    tfp_printf("%s: Unknown telemetry src: %s\n", section, value);
    return LINE_BAD;
}
static void write_alarm_source(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    char name[NAME_BUF];
    tfp_fprintf(fh, "%s=%s\n", row->key, TELEMETRY_ShortName(name, m->telem_alarm[slot]));
}

// One bit per alarm in telem_flags: the alarm sounds above its value.
static int read_alarm_above(struct ModelParse* p, unsigned slot, const char* section, const char* value)
{
    struct Model* m = p->model;
    // For slot 2 the mask is 4: a nonzero value sets that bit, zero clears it, and the other
    // alarms' bits stay. One byte has room for 8 alarms.
    m->telem_flags = (u8)(atoi(value) ? m->telem_flags | (1 << slot) : m->telem_flags & ~(1 << slot));
    return LINE_OK;
}
static void write_alarm_above(FILE* fh, const struct key_row* row, const struct Model* m, unsigned slot)
{
    if (m->telem_flags & (1 << slot))
        tfp_fprintf(fh, "%s=%d\n", row->key, 1);
}

// The values and thresholds sit in separate arrays and not in a struct per alarm, so each row
// steps by its own element size: four bytes and one byte.
static const struct key_row TELEMALARM_ROWS[] = {
    custom("source", read_alarm_source, write_alarm_source),
    custom("above", read_alarm_above, write_alarm_above),
    with(row("value", ROW_INT, AT(telem_alarm_val[0], sizeof(s32))), ROW_ALWAYS),
    with(row("threshold", ROW_UINT, AT(telem_alarm_th[0], 1)), ROW_ALWAYS),
};

static int read_telemalarm(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int r = READ_ROWS(p, (unsigned)num - 1, TELEMALARM_ROWS);
    return r >= 0 ? r : CATCH_ALL;
}

static void write_telemalarms(FILE* fh, const struct Model* m)
{
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++) {
        // An alarm without a source is skipped along with its value, threshold and direction.
        if (!m->telem_alarm[i])
            continue;
        tfp_fprintf(fh, "[%s%d]\n", "telemalarm", i + 1);
        WRITE_ROWS(fh, m, i, TELEMALARM_ROWS);
    }
}

// ---- [datalog]: one "source" line per logged source -----------------------------------

static int read_datalog(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    // Handled without a row table because "source" may repeat, each line adding one bit. Unknown
    // keys, rates and sources are passed over without a message.
    struct datalog* d = &p->model->datalog;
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
                // Eight sources to a byte: source 11 is bit 3 of byte 1. Reading sets bits but
                // does not clear them, so sources already marked in the record stay marked.
                d->source[i / 8] |= (u8)(1 << (i % 8));
                break;
            }
        }
    }
    return LINE_OK;
}

static void write_datalog(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    const struct datalog* d = &m->datalog;
    // Written even when nothing is logged; just the source lines depend on what is set.
    tfp_fprintf(fh, "[%s]\n", "datalog");
    tfp_fprintf(fh, "%s=%s\n", "switch", source_name(name, d->enable));
    tfp_fprintf(fh, "%s=%s\n", "rate", DATALOG_RateString(d->rate));
    for (int i = 0; i < DLOG_NUM_SOURCES; i++)
        if (d->source[i / 8] & (1 << (i % 8)))
            tfp_fprintf(fh, "%s=%s\n", "source", DATALOG_Source(name, i));
}

// ---- [safety]: the key names the source ("Auto" for all), the value its safety -------

static int read_safety(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    u8 src = 0;
    // For "auto" the test stops early and src stays 0, the entry for all sources. A source's name
    // must give a number from 1 to NUM_SOURCES, which keeps the index within the entries
    // write_safety walks.
    if (strcasecmp(key, "auto") != 0 && (!CONFIG_ParseSource(key, &src) || src == 0 || src > NUM_SOURCES))
        return CATCH_ALL;
    int v = find_name(SAFETY_NAMES, SAFE_LAST, value);
    if (v < 0)
        return CATCH_ALL;
    p->model->safety[src] = (u8)v;
    return LINE_OK;
}

static void write_safety(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    tfp_fprintf(fh, "[%s]\n", "safety");
    for (unsigned i = 0; i <= NUM_SOURCES; i++) {
        u8 v = m->safety[i];
        // "none" is not written, so it relies on the default when read back. A value past the last
        // name is skipped because it could not be printed.
        if (v == SAFE_NONE || v >= SAFE_LAST)
            continue;
        tfp_fprintf(fh, "%s=%s\n", i == 0 ? "Auto" : source_name(name, i), SAFETY_NAMES[v]);
    }
}

// ---- [gui-...]: the main-page layout --------------------------------------------------

static int read_layout(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    // The result goes back to model_handler unchanged, so CONFIG_LayoutLine has to answer with the
    // same line results as the readers here.
    return CONFIG_LayoutLine(p->model, section, key, value);
}

// ---- [voice]: the key names the event, the value the clip ------------------------------

// The voice slot a key names: a switch position, a knob direction, a timer, a
// telemetry alarm or a channel.
static int voice_slot(struct Model* m, const char* key, u16** slot)
{
    char name[NAME_BUF];
    // The name groups are tried in turn and the first match wins. Slot is written just before a
    // return of 1, so the caller may use it in that case alone.
    for (unsigned i = INP_FIRST_SWITCH; i < INP_LAST; i++) {
        if (!strcasecmp(INPUT_SourceNameReal(name, i), key)) {
            *slot = &m->voice.switches[i - INP_FIRST_SWITCH];
            return 1;
        }
    }
    for (unsigned k = 0; k < NUM_AUX_VOICE; k++) {
        // Each knob has two slots: k = 3 gives INP_AUX4 + 1 with "_UP". The suffix is appended in
        // the same buffer, limited to the room left.
        INPUT_SourceNameReal(name, INP_AUX4 + k / 2);
        strlcpy(name + strlen(name), AUX_VOICE_SUFFIX[k % 2], sizeof(name) - strlen(name));
        if (!strcasecmp(name, key)) {
            *slot = &m->voice.aux[k];
            return 1;
        }
    }
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        // Names in the file count from 1, slots from 0.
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

static int read_voice(struct ModelParse* p, const char* section, int num, const char* key, const char* value)
{
    int clip = atoi(value);
    // The range has to be tested before voice_map is indexed. A duration of 0 means the entry has
    // no clip. Either failure leaves the event's earlier clip in place.
    if (clip < CLIP_FIRST || clip > CLIP_LAST || voice_map[clip].duration == 0) {
        tfp_printf("%s: Music %s not found in voice.ini or below ID %d\n", section, value, CLIP_FIRST);
        return LINE_BAD;
    }
    u16* slot;
    if (!voice_slot(p->model, key, &slot)) {
        tfp_printf("%s: unknown source name '%s'\n", section, key);
        return LINE_BAD;
    }
    *slot = (u16)clip;
    return LINE_OK;
}

static void write_voice(FILE* fh, const struct Model* m)
{
    char name[NAME_BUF];
    const struct Voice* v = &m->voice;
    tfp_fprintf(fh, "[%s]\n", "voice");
    // A slot of 0 has no clip and gets no line. Names here and in the loops below must match those
    // voice_slot builds, or the next read would report them as unknown.
    for (unsigned i = 0; i < NUM_SWITCH_INPUTS; i++)
        if (v->switches[i])
            tfp_fprintf(fh, "%s=%d\n", source_name(name, INP_FIRST_SWITCH + i), v->switches[i]);
    for (unsigned k = 0; k < NUM_AUX_VOICE; k++)
        if (v->aux[k])
            tfp_fprintf(fh, "%s%s=%d\n", source_name(name, INP_AUX4 + k / 2), AUX_VOICE_SUFFIX[k % 2], v->aux[k]);
    for (unsigned i = 0; i < NUM_TIMERS; i++)
        if (v->timer[i])
            tfp_fprintf(fh, "timer%d=%d\n", i + 1, v->timer[i]);
    for (unsigned i = 0; i < NUM_TELEM_ALARMS; i++)
        if (v->telemetry[i])
            tfp_fprintf(fh, "telemalarm%d=%d\n", i + 1, v->telemetry[i]);
    for (unsigned i = 0; i < NUM_CHANNELS; i++)
        if (v->mixer[i])
            tfp_fprintf(fh, "%s=%d\n", source_name(name, SRC_FIRST_OUTPUT + i), v->mixer[i]);
}

// ---- The file ---------------------------------------------------------------------

typedef int (*section_reader)(struct ModelParse* p, const char* section, int num, const char* key,
                              const char* value);

// Sections: matched by their whole name, by a prefix, or as a prefix and a
// number 1..max with its two messages.
enum SectionMatch { SEC_EXACT, SEC_PREFIX, SEC_NUMBERED };
// One kind of section. max and the two messages matter for SEC_NUMBERED entries; the others leave
// them 0 and null.
struct section_def {
    const char* name;
    u8 match;
    u8 max;
    // Printed with the section name as its one argument.
    const char* unknown_msg;
    // Printed with the section name and then max, so the format must take a string and a number in
    // that order.
    const char* limit_msg;
    section_reader reader;
};
// The first matching entry is the one used. A prefix entry must therefore not stand ahead of a
// longer name that begins the same way.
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

// Gives one line to the reader of its section and returns 1 when the line was taken or passed
// over, 0 when it is bad. Names are compared without regard to case.
static int model_handler(void* user, const char* section, const char* name, const char* value)
{
    struct ModelParse* p = (struct ModelParse*)user;
    for (const struct section_def& s : SECTIONS) {
        size_t len = strlen(s.name);
        int num = 0;
        // The empty name of the top section depends on the exact match: as a prefix it would match
        // every section and hide the rest of the table.
        if (s.match == SEC_EXACT) {
            if (strcasecmp(section, s.name) != 0)
                continue;
        } else if (strncasecmp(section, s.name, len) != 0) {
            continue;
        }
        if (s.match == SEC_NUMBERED) {
            // "channel12" gives 12. A bare "channel", or one followed by letters, gives 0 and is
            // refused below.
            num = atoi(section + len);
            // Below 1 would name a slot before the array.
            if (num < 1) {
                tfp_printf(s.unknown_msg, section);
                return 0;
            }
            // A number past the maximum is reported but counts as handled, so the extra sections
            // of a larger model do not make their lines bad.
            if (num > s.max) {
                tfp_printf(s.limit_msg, section, s.max);
                return 1;
            }
        }
        int r = s.reader(p, section, num, name, value);
        if (r != CATCH_ALL)
            return r;
        // The search stops here even on CATCH_ALL: no later entry is tried, and the message is the
        // one for a section that matched nothing.
        break;
    }
    tfp_printf("Unknown Section: '%s'\n", section);
    return 0;
}

// Mixer sections all share one name, so only the header tells where one ends.
static void section_start(void* user, const char* section)
{
    // Runs for headers of other sections as well. When no mixer line is open the call changes
    // nothing.
    end_mixer_line((struct ModelParse*)user);
}

// A mixer line ends with its section (or the next "src", or the file). One
// that never read a destination is dropped: left with the default it would
// drive channel 1, and the next save would make that permanent.
static void end_mixer_line(struct ModelParse* p)
{
    if (p->mixer && !p->has_dest) {
        tfp_printf("%s: No mixer destination: the line is dropped\n", "mixer");
        memcpy(p->mixer, &ModelDefaults.mixers[0], sizeof(*p->mixer));
        // Makes CONFIG_ParseModelFile return MODEL_LINE_DROPPED, which tells its caller that the
        // record no longer matches the file.
        p->dropped = 1;
    }
    // Cleared in both cases, so a second call in a row does nothing and later keys cannot reach a
    // closed line.
    p->mixer = nullptr;
}

// Reads the file into m. Keys missing from the file leave their fields alone, so m should hold the
// defaults beforehand. auto_map is set even when the parse fails.
int CONFIG_ParseModelFile(const char* path, struct Model* m, u8* auto_map)
{
    struct ModelParse p = {m, nullptr, 0, 0, 0};
    int result = CONFIG_IniParseSections(path, model_handler, section_start, &p);
    // The last section has no header after it, so a mixer line at the end of the file is closed
    // here.
    end_mixer_line(&p);
    *auto_map = p.auto_map;
    // A failure reported by the INI reader takes precedence; a dropped line shows just when the
    // rest went well.
    return result == 0 && p.dropped ? MODEL_LINE_DROPPED : result;
}

void CONFIG_WriteModelFile(FILE* fh, const struct Model* m)
{
    // These keys belong to no section, so they must come before the first header.
    WRITE_ROWS(fh, m, 0, TOP_ROWS);
    // Must come before the protocol options: reading those needs the protocol to be loaded
    // already.
    write_radio(fh, m);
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
    // The header needs the "gui-" prefix, by which the section table hands these lines to
    // read_layout.
    tfp_fprintf(fh, "[%s]\n", "gui-128x64");
    CONFIG_WriteLayout(fh, m);
    write_voice(fh, m);
}

// ---- Names used elsewhere ----------------------------------------------------------

void CONFIG_ParseIconName(char* name, const char* value)
{
    // Room for 14 characters and the null. A longer file name is cut, its ending included:
    // "my-helicopter.bmp" keeps "my-helicopter.".
    char file[ICON_NAME_KEEP + 1];
    copy_cut(file, sizeof(file), value, ICON_NAME_KEEP);
    tfp_snprintf(name, MODEL_ICON_LEN, "%s%s", ICON_DIR, file);
}

enum ModelType CONFIG_ParseModelType(const char* value)
{
    int t = find_name(MODEL_TYPE_NAMES, NUM_ELEMS(MODEL_TYPE_NAMES), value);
    // An unknown type becomes a heli here, whereas the "type" key of a model file keeps the
    // earlier type and makes the line bad.
    if (t < 0) {
        tfp_printf("Unknown model type: %s\n", value);
        return MODELTYPE_HELI;
    }
    return (enum ModelType)t;
}

// Turns a source name into its number. It tries the source names, then the stick names, then the
// aliases, and returns 1 on the first match. On 0, src is left untouched.
int CONFIG_ParseSource(const char* value, u8* src)
{
    char name[NAME_BUF];
    u8 inv = 0;
    // A leading '!' asks for the inverted source. It is taken off before the name is compared and
    // added to the number as a flag.
    if (value[0] == '!') {
        inv = SRC_INVERT;
        value++;
    }
    // With the stock HOLD and FMOD switches absent, their names mean the
    // extra switches that take their place (the aliases).
    const u32 stock = (1u << INP_HOLD0) | (1u << INP_HOLD1) | (1u << INP_FMOD0) | (1u << INP_FMOD1);
    // All four must be ignored. If just one of them is present, the names keep their stock
    // meaning.
    int stock_absent = (Transmitter.ignore_src & stock) == stock;
    int alias_first = stock_absent && (!strcasecmp(value, "FMODE0") || !strcasecmp(value, "FMODE1") ||
                                       !strcasecmp(value, "HOLD0") || !strcasecmp(value, "HOLD1"));
    // Both searches are skipped for an alias, since the source names are tried first and could
    // match the absent stock switch.
    if (!alias_first) {
        // Starts at 0, so the name of source 0 succeeds with the number 0. Callers that need a
        // real source test for that themselves.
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
    // The alias list has no count; a null name ends it. The call also fills val with the source
    // the alias stands for.
    for (unsigned i = 0; (alias = INPUT_MapSourceName(i, &val)); i++) {
        if (mapstrcasecmp(alias, value) == 0) {
            *src = (u8)(val | inv);
            return 1;
        }
    }
    return 0;
}

// ---- Rows ----------------------------------------------------------------------------

static u8* row_field(struct Model* m, const struct key_row* r, unsigned slot)
{
    // The cast to bytes comes first, otherwise the offset would count whole Model records. With
    // offset 100 and stride 20, slot 2 is byte 140.
    return (u8*)m + r->offset + slot * r->stride;
}
// The read-only twin for the writer, which uses it on both the model and ModelDefaults.
static const u8* row_field(const struct Model* m, const struct key_row* r, unsigned slot)
{
    return (const u8*)m + r->offset + slot * r->stride;
}

// Keeps the low bytes without a range check: 300 in a one-byte field becomes 44. memcpy is used
// for the wider sizes so that the address needs no alignment.
static void store(u8* p, unsigned size, s32 v)
{
    switch (size) {
    case 1: *p = (u8)v; break;
    case 2: { u16 x = (u16)v; memcpy(p, &x, 2); break; }
    default: { u32 x = (u32)v; memcpy(p, &x, 4); break; }
    }
}

// The sign matters for one and two bytes: 0xFF is -1 when signed and 255 otherwise. Four bytes
// come back as the same 32 bits either way.
static s32 load(const u8* p, unsigned size, int is_signed)
{
    switch (size) {
    case 1: return is_signed ? (s32)(s8)*p : (s32)*p;
    case 2: { u16 x; memcpy(&x, p, 2); return is_signed ? (s32)(s16)x : (s32)x; }
    default: { u32 x; memcpy(&x, p, 4); return (s32)x; }
    }
}

// Used for the model and for ModelDefaults, so that both sides of the comparison take the same
// path. Loading is unsigned: a stored 0xFF reads as 255 and fails the check against the number of
// names.
static unsigned named_value(const struct Model* m, const struct key_row* r, unsigned slot)
{
    return r->get ? r->get(m, slot) : (unsigned)load(row_field(m, r, slot), r->size, 0);
}

// The line result of the row for key, or -1 when the table has no such key.
static int read_rows(struct ModelParse* p, unsigned slot, const struct key_row* rows, unsigned count,
                     const char* section, const char* key, const char* value)
{
    for (unsigned i = 0; i < count; i++) {
        const struct key_row* r = &rows[i];
        if (strcasecmp(r->key, key) != 0)
            continue;
        // Returns before the field address is worked out, because custom rows carry no offset.
        if (r->kind == ROW_CUSTOM)
            return r->read(p, slot, section, value);
        u8* field = row_field(p->model, r, slot);
        switch (r->kind) {
        case ROW_INT:
        // Text without digits gives 0 from atoi and is stored as such.
        case ROW_UINT: store(field, r->size, atoi(value)); break;
        case ROW_SOURCE: *field = get_source(section, value); break;
        case ROW_BUTTON: *field = get_button(section, value); break;
        case ROW_TEXT: copy_cut((char*)field, r->size, value, r->aux); break;
        // Changes the row's own bit and keeps the others, as several keys may share the byte.
        case ROW_FLAG: *field = (u8)(atoi(value) ? *field | r->aux : *field & ~r->aux); break;
        case ROW_NAMED: {
            int v = find_name(r->names, r->aux, value);
            if (v < 0) {
                // With a null message the line is bad and the field is untouched. With a message
                // the field is untouched too, but the line counts as good.
                if (!r->unknown)
                    return LINE_BAD;
                if (r->flags & ROW_BARE)
                    tfp_printf(r->unknown, value);
                else if (r->unknown[0])
                    tfp_printf(r->unknown, section, value);
            } else if (r->set) {
                r->set(p->model, slot, (unsigned)v);
            } else {
                store(field, r->size, v);
            }
            break;
        }
        }
        return LINE_OK;
    }
    return -1;
}

// Each row's key, unless its value is the default's (or its condition fails).
static void write_rows(FILE* fh, const struct Model* m, unsigned slot, const struct key_row* rows, unsigned count)
{
    char name[NAME_BUF];
    for (unsigned i = 0; i < count; i++) {
        const struct key_row* r = &rows[i];
        // Asked before everything else, so a failed condition also holds back a ROW_ALWAYS row.
        if (r->when && !r->when(m, slot))
            continue;
        if (r->kind == ROW_CUSTOM) {
            if (r->write)
                r->write(fh, r, m, slot);
            continue;
        }
        int always = r->flags & ROW_ALWAYS;
        const u8* field = row_field(m, r, slot);
        // Taken from the same slot of ModelDefaults, so the default may differ from one channel or
        // trim to the next.
        const u8* def = row_field(&ModelDefaults, r, slot);
        if (r->kind == ROW_NAMED) {
            unsigned v = named_value(m, r, slot);
            // A value outside the names must not index the list. An ordinary row is left out, and
            // a ROW_ALWAYS row falls back to the first name.
            if (v >= r->aux) {
                if (always)
                    tfp_fprintf(fh, "%s=%s\n", r->key, r->names[0]);
            } else if (always || v != named_value(&ModelDefaults, r, slot)) {
                tfp_fprintf(fh, "%s=%s\n", r->key, r->names[v]);
            }
            continue;
        }
        if (r->kind == ROW_TEXT) {
            // Both the comparison and the printing treat the field as a string; copy_cut ends it
            // with a null when it is read.
            if (always || strncmp((const char*)field, (const char*)def, r->size) != 0)
                tfp_fprintf(fh, "%s=%s\n", r->key, (const char*)field);
            continue;
        }
        if (r->kind == ROW_FLAG) {
            // Just this row's bit is compared, so a change to another flag in the same byte does
            // not bring out this key.
            int on = (*field & r->aux) != 0;
            if (always || on != ((*def & r->aux) != 0))
                tfp_fprintf(fh, "%s=%d\n", r->key, on);
            continue;
        }
        // Sources and buttons load as unsigned, which keeps a source with its top bit set a
        // positive number for the name lookup.
        s32 v = load(field, r->size, r->kind == ROW_INT);
        if (!always && v == load(def, r->size, r->kind == ROW_INT))
            continue;
        if (r->kind == ROW_SOURCE)
            tfp_fprintf(fh, "%s=%s\n", r->key, source_name(name, (unsigned)v));
        else if (r->kind == ROW_BUTTON)
            tfp_fprintf(fh, "%s=%s\n", r->key, INPUT_ButtonName((unsigned)v));
        else
            tfp_fprintf(fh, "%s=%d\n", r->key, v);
    }
}

// ---- Helpers -------------------------------------------------------------------------

static const char* source_name(char* name, unsigned src)
{
    return INPUT_SourceNameReal(name, src);
}

// Returns the position of value in names, ignoring case, or -1. Null entries are skipped, so a
// list may have gaps without shifting the numbers after them.
static int find_name(const char* const* names, unsigned count, const char* value)
{
    for (unsigned i = 0; i < count; i++)
        if (names[i] && !strcasecmp(names[i], value))
            return (int)i;
    return -1;
}

// The same search, but with the mapstrcasecmp comparison; it serves protocol options and the PPM
// input mode.
static int find_name_map(const char* const* names, unsigned count, const char* value)
{
    for (unsigned i = 0; i < count; i++)
        if (names[i] && !mapstrcasecmp(names[i], value))
            return (int)i;
    return -1;
}

// Copies at most `keep` characters of value, and never more than dst holds.
static void copy_cut(char* dst, size_t size, const char* value, size_t keep)
{
    // strlcpy's limit counts the null, hence keep + 1: a keep of 22 in a 24-byte field passes 23.
    // When keep is not below the size, the size itself is the limit.
    strlcpy(dst, value, keep < size ? keep + 1 : size);
    // Values are read without blanks at their end: a cut that leaves one
    // drops it too, so the text reads back as it was kept.
    rstrip(dst);
}

// Returns 0 after an unknown name, the same as for source 0, so a caller that cannot accept source
// 0 has to check the result.
static u8 get_source(const char* section, const char* value)
{
    u8 src;
    if (CONFIG_ParseSource(value, &src))
        return src;
    tfp_printf("%s: Could not parse Source %s\n", section, value);
    return 0;
}

// An unknown name is reported and gives 0, the same as a match with the first button.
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
        // Takes one item. "10,-5,,3" gives 10, -5, 0 and 3, while "1-2" gives -12 because the sign
        // may stand anywhere.
        while (*p == '-' || (*p >= '0' && *p <= '9')) {
            if (*p == '-') {
                neg = 1;
            } else {
                // Further digits are dropped once v reaches 1000, so it cannot grow beyond 9999 or
                // overflow on a long run of digits.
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
        // Items past max are still read and counted but not stored; the return value is cut to
        // max.
        if (count < max)
            out[count] = (s8)(neg ? -v : v);
        count++;
        // A blank ends the list too: "5 ,6" gives just 5. A comma at the very end adds no item, as
        // the outer loop stops at the null.
        if (*p != ',')
            break;
        p++;
    }
    return (int)(count < max ? count : max);
}

static void write_int_list(FILE* fh, const char* key, const s8* values, unsigned count)
{
    tfp_fprintf(fh, "%s=", key);
    // The comma goes in front of each item but the first, so the list has no empty item at its end
    // for parse_int_list to meet.
    for (unsigned i = 0; i < count; i++)
        tfp_fprintf(fh, i ? ",%d" : "%d", values[i]);
    tfp_fprintf(fh, "\n");
}
