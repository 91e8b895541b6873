// The virtual radio's switchboard: on and off, the bus to the chip models, the
// tick of the air, chips and receivers, the model's receiver, the sensor
// values and the `radio` commands of the simulator.
#include "target/common/emu/radio/radio.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.h"
#include "protocol/interface.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/chip.h"

extern const struct RadioChip CYRF6936_MODEL;
extern const struct RadioChip A7105_MODEL;
extern const struct RadioChip CC2500_MODEL;
extern const struct RadioChip NRF24L01_MODEL;
extern const struct RadioRx VAVI_RX;
extern const struct RadioRx DSM_RX;
extern const struct RadioRx FRSKYX_RX;
extern const struct RadioRx FRSKY_RX;
extern const struct RadioRx AFHDS2A_RX;
extern const struct RadioRx FLYSKY_RX;
extern const struct RadioRx NRF24L01_RX;
extern const struct RadioRx WK2X01_RX;
extern const struct RadioRx SFHSS_RX;
extern const struct RadioRx J6PRO_RX;
extern const struct RadioRx HUBSAN_RX;
extern const struct RadioRx CORONA_RX;
extern const struct RadioRx SYMAX_RX;
extern const struct RadioRx NRF24_OWN_BIND_RX;
extern const struct RadioRx BAYANG_RX;
extern const struct RadioRx FRSKY1WAY_RX;
extern const struct RadioRx CG023_RX;
extern const struct RadioRx H8_3D_RX;
extern const struct RadioRx DM002_RX;
extern const struct RadioRx V202_RX;
extern const struct RadioRx SKYARTEC_RX;
extern const struct RadioRx YD717_RX;
extern const struct RadioRx JOYSWAY_RX;
extern const struct RadioRx CFLIE_RX;

// The chip models, one per module at most.
static const struct RadioChip* const CHIPS[] = {
    &CYRF6936_MODEL,
    &A7105_MODEL,
    &CC2500_MODEL,
    &NRF24L01_MODEL,
};
// The receivers; the first that serves the model's protocol is its receiver.
static const struct RadioRx* const RECEIVERS[] = {
    &VAVI_RX,
    &DSM_RX,
    &FRSKYX_RX,
    &FRSKY_RX,
    &AFHDS2A_RX,
    &FLYSKY_RX,
    &NRF24L01_RX,
    &WK2X01_RX,
    &SFHSS_RX,
    &J6PRO_RX,
    &HUBSAN_RX,
    &CORONA_RX,
    &SYMAX_RX,
    &NRF24_OWN_BIND_RX,
    &BAYANG_RX,
    &FRSKY1WAY_RX,
    &CG023_RX,
    &H8_3D_RX,
    &DM002_RX,
    &V202_RX,
    &SKYARTEC_RX,
    &YD717_RX,
    &JOYSWAY_RX,
    &CFLIE_RX,
};
#define NUM_CHIPS (sizeof(CHIPS) / sizeof(CHIPS[0]))
#define NUM_RECEIVERS (sizeof(RECEIVERS) / sizeof(RECEIVERS[0]))
// A station each, and a few for a test's or the fuzz target's own: a receiver
// that found the air full would hear nothing.
static_assert(NUM_CHIPS + NUM_RECEIVERS + 4 <= AIR_MAX_STATIONS, "room on the air for every station");
// `active` when no receiver in the table serves the model's protocol.
static const int NO_RECEIVER = -1;

// In the order of the sensor numbers, because RADIO_SensorNumber() returns the index of the name
// it finds.
static const char* const SENSOR_NAMES[RADIO_SENSOR_COUNT] = {
    "rssi", "rxbatt", "batt", "temp", "rpm", "current", "alt",
};
// Indexed by enum RxLink, so the order must follow it.
static const char* const LINK_NAMES[] = {"unbound", "searching", "linked", "hold", "failsafe"};

static struct {
    u8 on;
    u8 ever_on;
    // The chip whose transaction is open, null between transactions and while the radio is off.
    const struct RadioChip* selected;
    int active;                       // index into RECEIVERS or NO_RECEIVER
    int protocol;                     // the protocol `active` was chosen for
    // Set once a receiver has been powered on. From then on choose_receiver() resumes it, so that
    // the state in `rx` survives a change of model.
    u8 powered[NUM_RECEIVERS];
    struct RxState rx[NUM_RECEIVERS];
} radio = {0, 0, nullptr, -1, -1, {}, {}};
// What the sensors read until a test or the user sets them.
static s32 sensors[RADIO_SENSOR_COUNT] = {-1, 5000, 11100, 25, 0, 0, 0};

static const struct RadioChip* chip_of(int module);
static void choose_receiver();

// Switching on powers all the chips afresh but keeps the receivers' states, so a receiver bound
// earlier is resumed. Setting the state it already has does nothing.
void RADIO_SetOn(int on)
{
    on = !!on;
    if (on == radio.on)
        return;
    if (on) {
        // The air is reset at the first switch-on only, not at later ones.
        if (!radio.ever_on) {
            AIR_Reset();
            radio.ever_on = 1;
        }
        for (const struct RadioChip* c : CHIPS)
            c->power_on();
        radio.active = NO_RECEIVER;
        // Forgets the protocol, so that choose_receiver() below looks for the receiver again even
        // if the model has not changed.
        radio.protocol = -1;
        radio.on = 1;
        choose_receiver();
    } else {
        radio.on = 0;
        // Drops a transaction left open; bytes sent after this are merely echoed.
        radio.selected = nullptr;
    }
}

int RADIO_On() { return radio.on; }

static const struct RadioChip* chip_of(int module)
{
    for (const struct RadioChip* c : CHIPS)
        if (c->module == module)
            return c;
    return nullptr;
}

int RADIO_ChipFitted(int module) { return radio.on && chip_of(module) != nullptr; }

// With the radio off, or for a module with no chip model, nothing is selected, and the transfers
// that follow find no chip.
void RADIO_Select(int module)
{
    radio.selected = radio.on ? chip_of(module) : nullptr;
    if (radio.selected)
        radio.selected->select();
}

// With no chip selected the byte comes straight back.
u8 RADIO_Xfer(u8 byte) { return radio.selected ? radio.selected->xfer(byte) : byte; }

u8 RADIO_Read3wire()
{
    // The entry is optional, and a chip without a three-wire read gives 0.
    return radio.selected && radio.selected->read3wire ? radio.selected->read3wire() : 0;
}

// The chip commits its transaction before the selection is dropped. A second call finds nothing
// selected and does nothing.
void RADIO_Deselect()
{
    if (radio.selected)
        radio.selected->deselect();
    radio.selected = nullptr;
}

// Returns the chip's own check, or 0 when the radio is off or no such chip is modelled.
int RADIO_ResetChip(int module)
{
    const struct RadioChip* c = radio.on ? chip_of(module) : nullptr;
    return c ? c->reset_check() : 0;
}

// The model's receiver follows the model's protocol; a receiver that comes
// back keeps its binding.
static void choose_receiver()
{
    int protocol = Model.protocol;
    // Makes the call cheap enough for every tick; a receiver is powered on or resumed only when
    // the protocol has changed.
    if (protocol == radio.protocol)
        return;
    radio.protocol = protocol;
    // Stays so if the loop finds none. With `protocol` already noted, the table is not searched
    // again until the model changes.
    radio.active = NO_RECEIVER;
    // The first match wins, so the order of the table matters where two receivers serve the same
    // protocol.
    for (unsigned i = 0; i < NUM_RECEIVERS; i++) {
        if (!RECEIVERS[i]->serves(protocol))
            continue;
        // Going from protocol A to B and back to A powers A's receiver on once and resumes it the
        // second time.
        if (!radio.powered[i]) {
            RECEIVERS[i]->power_on(&radio.rx[i]);
            radio.powered[i] = 1;
        } else {
            RECEIVERS[i]->resume(&radio.rx[i]);
        }
        radio.active = (int)i;
        return;
    }
}

// A change of model is taken up first, then the air moves on, then the chips, and last the active
// receiver. Receivers that are not active get no tick.
void RADIO_Tick(u32 now)
{
    if (!radio.on)
        return;
    choose_receiver();
    AIR_Tick(now);
    for (const struct RadioChip* c : CHIPS)
        if (c->tick)
            c->tick(now);
    if (radio.active != NO_RECEIVER)
        RECEIVERS[radio.active]->tick(&radio.rx[radio.active], now);
}

// Null while the radio is off or no receiver serves the protocol, so callers must check it.
const struct RxState* RADIO_RxState()
{
    return radio.on && radio.active != NO_RECEIVER ? &radio.rx[radio.active] : nullptr;
}

const char* RADIO_RxName()
{
    return radio.on && radio.active != NO_RECEIVER ? RECEIVERS[radio.active]->name : nullptr;
}

void RADIO_RxBindTo(u32 id)
{
    // The model may have changed since the last tick, and the binding must go to the receiver that
    // serves it now.
    if (radio.on)
        choose_receiver();
    if (radio.on && radio.active != NO_RECEIVER)
        RECEIVERS[radio.active]->bind_to(&radio.rx[radio.active], id);
}

// Powers the active receiver on anew where choose_receiver() would resume it. `powered` is still
// set, so later returns resume it as usual.
void RADIO_RxUnbind()
{
    if (radio.on)
        choose_receiver();
    if (radio.on && radio.active != NO_RECEIVER)
        RECEIVERS[radio.active]->power_on(&radio.rx[radio.active]);
}

s32 RADIO_Sensor(int sensor)
{
    if (sensor < 0 || sensor >= RADIO_SENSOR_COUNT)
        return 0;
    return sensors[sensor];
}

void RADIO_SetSensor(int sensor, s32 value)
{
    if (sensor < 0 || sensor >= RADIO_SENSOR_COUNT)
        return;
    sensors[sensor] = value;
}

// Ignores case. An unknown or null name gives -1, which the `sensor` command relies on to refuse
// it.
int RADIO_SensorNumber(const char* name)
{
    for (int i = 0; i < RADIO_SENSOR_COUNT; i++)
        if (name && strcasecmp(name, SENSOR_NAMES[i]) == 0)
            return i;
    return -1;
}

const char* RADIO_SensorName(int sensor)
{
    return sensor >= 0 && sensor < RADIO_SENSOR_COUNT ? SENSOR_NAMES[sensor] : "";
}

const char* RADIO_LinkName(enum RxLink link)
{
    // The cast turns a negative value into a very large one, so a single comparison covers both
    // ends.
    return (unsigned)link < sizeof(LINK_NAMES) / sizeof(LINK_NAMES[0]) ? LINK_NAMES[link] : "";
}

// ---- The `radio` commands -------------------------------------------------------

enum RadioOp {
    ROP_ON,
    ROP_OFF,
    ROP_LOSS,
    ROP_JAM,
    ROP_RANGE,
    ROP_SENSOR,
    ROP_BIND,
    ROP_UNBIND,
    ROP_STATUS,
    ROP_STOP,
    ROP_START,
    ROP_TXBIND,
};

// A parsed command. `value` holds a per cent, a frequency in MHz, an in/out flag, a reading or a
// transmitter ID, depending on `op`; `sensor` is -1 except for ROP_SENSOR.
struct RadioCmd {
    enum RadioOp op;
    int sensor;
    long value;
};

static const long MHZ_FIRST = 2400, MHZ_LAST = 2525;
// Bounds every number parse_long() reads, and keeps readings well inside 32 bits.
static const long SENSOR_LIMIT = 100000000;

static int parse_long(const char* s, int base, long* v)
{
    if (!s || !*s)
        return 0;
    char* end;
    long n = strtol(s, &end, base);
    // The whole word must be a number, so 12x fails. On overflow strtol returns the largest or
    // smallest long, which the limit rejects as well.
    if (*end || n > SENSOR_LIMIT || n < -SENSOR_LIMIT)
        return 0;
    *v = n;
    return 1;
}

// Splits `words` into at most four words; their count, or 5 for too many.
static int split(const char* words, char (*w)[32])
{
    int n = 0;
    const char* p = words;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (!*p)
            return n;
        // Reached only when a fifth word begins, so trailing blanks after four words are harmless.
        if (n == 4)
            return 5;
        int len = 0;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            // Each word has room for 31 characters and the closing zero. The rest of a longer one
            // is skipped, not taken as another word.
            if (len < 31)
                w[n][len++] = *p;
            p++;
        }
        w[n][len] = 0;
        n++;
    }
}

// Checks and decodes a command without carrying it out. `why` is set before each test that can
// fail, so on a return of 0 it fits the failure; after success its text means nothing.
static int parse(const char* words, struct RadioCmd* c, const char** why)
{
    char w[4][32];
    int n = split(words, w);
    *why = "radio needs on, off, stop, start, txbind, loss, jam, range, sensor, bind, unbind or status";
    if (n == 0 || n > 4)
        return 0;
    c->sensor = -1;
    c->value = 0;
    const char* op = w[0];
    // Words the command takes after its name, compared with the real number at the end.
    int args = 0;
    if (!strcmp(op, "on")) {
        c->op = ROP_ON;
    } else if (!strcmp(op, "off")) {
        c->op = ROP_OFF;
    } else if (!strcmp(op, "status")) {
        c->op = ROP_STATUS;
    } else if (!strcmp(op, "unbind")) {
        c->op = ROP_UNBIND;
    } else if (!strcmp(op, "stop")) {
        c->op = ROP_STOP;
    } else if (!strcmp(op, "start")) {
        c->op = ROP_START;
    } else if (!strcmp(op, "txbind")) {
        c->op = ROP_TXBIND;
    } else if (!strcmp(op, "loss")) {
        c->op = ROP_LOSS;
        args = 1;
        *why = "radio loss needs a per cent 0 .. 100";
        if (n < 2 || !parse_long(w[1], 10, &c->value) || c->value < 0 || c->value > 100)
            return 0;
    } else if (!strcmp(op, "jam")) {
        c->op = ROP_JAM;
        args = 1;
        *why = "radio jam needs a frequency in MHz (2400 .. 2525) or off";
        if (n < 2)
            return 0;
        // `off` leaves the value at 0, which RADIO_Command() passes on as no jamming.
        if (strcmp(w[1], "off") != 0 &&
            (!parse_long(w[1], 10, &c->value) || c->value < MHZ_FIRST || c->value > MHZ_LAST))
            return 0;
    } else if (!strcmp(op, "range")) {
        c->op = ROP_RANGE;
        args = 1;
        *why = "radio range needs in or out";
        if (n < 2 || (strcmp(w[1], "in") != 0 && strcmp(w[1], "out") != 0))
            return 0;
        c->value = !strcmp(w[1], "in");
    } else if (!strcmp(op, "sensor")) {
        c->op = ROP_SENSOR;
        args = 2;
        *why = "radio sensor needs a name (rssi, rxbatt, batt, temp, rpm, current, alt) and a whole number";
        // The count comes first, because words that were not given leave their buffers unset. The
        // sensor number is stored as part of the test.
        if (n < 3 || (c->sensor = RADIO_SensorNumber(w[1])) < 0 || !parse_long(w[2], 10, &c->value))
            return 0;
    } else if (!strcmp(op, "bind")) {
        c->op = ROP_BIND;
        args = 1;
        *why = "radio bind needs a transmitter ID in hexadecimal";
        char* end;
        unsigned long long id = n < 2 ? 0 : strtoull(w[1], &end, 16);
        // The count must be tested first, as `end` is set only when there is a word to read. The
        // minus sign is refused explicitly because strtoull would accept it and wrap the number
        // round.
        if (n < 2 || !w[1][0] || *end || w[1][0] == '-' || id > 0xFFFFFFFFull)
            return 0;
        c->value = (long)id;
    } else {
        return 0;
    }
    // Catches surplus words: `radio loss 10 20` has n = 3 where args + 1 is 2.
    if (n > args + 1) {
        *why = "too many words after radio";
        return 0;
    }
    return 1;
}

// Uses the same parser as RADIO_Command(), so both accept the same commands. `why` is written only
// on refusal.
int RADIO_CheckCommand(const char* words, char* why, int why_size)
{
    struct RadioCmd c;
    const char* reason;
    if (parse(words, &c, &reason))
        return 1;
    snprintf(why, why_size, "%s", reason);
    return 0;
}

// Returns 0 for a command that does not parse and 1 otherwise, even if there was nothing to
// change.
int RADIO_Command(const char* words, char* out, int out_size)
{
    struct RadioCmd c;
    const char* reason;
    // Only `status` writes text, so the buffer is emptied for all other commands.
    if (out_size > 0)
        out[0] = 0;
    if (!parse(words, &c, &reason))
        return 0;
    switch (c.op) {
    case ROP_ON:
        // A repeated `on` must not restart the running protocol.
        if (!radio.on) {
            RADIO_SetOn(1);
            // The running protocol sets its chip up again on the new bus.
            PROTOCOL_Init(0);
        }
        break;
    case ROP_OFF:
        if (radio.on) {
            RADIO_SetOn(0);
            // The protocol is started again here too, now with no chip answering on the bus.
            PROTOCOL_Init(0);
        }
        break;
    case ROP_LOSS:
        AIR_SetLoss((int)c.value);
        break;
    case ROP_JAM:
        // From MHz to the air's kHz: 2450 becomes 2450000.
        AIR_SetJammed(c.value ? (u32)c.value * 1000u : 0);
        break;
    case ROP_RANGE:
        AIR_SetInRange((int)c.value);
        break;
    case ROP_SENSOR:
        RADIO_SetSensor(c.sensor, (s32)c.value);
        break;
    case ROP_BIND:
        // The cast back to 32 bits restores IDs above 0x7FFFFFFF even where long has only 32 bits.
        RADIO_RxBindTo((u32)c.value);
        break;
    case ROP_UNBIND:
        RADIO_RxUnbind();
        break;
    case ROP_STATUS:
        // Makes the line describe the receiver of the present protocol even before the next tick.
        if (radio.on)
            choose_receiver();
        RADIO_StatusLine(out, out_size);
        break;
    case ROP_STOP:
        // The transmitter stops sending, as when its protocol is stopped.
        PROTOCOL_DeInit();
        break;
    case ROP_START:
        PROTOCOL_Init(0);
        break;
    case ROP_TXBIND:
        // As the model page's Bind.
        PROTOCOL_Bind();
        break;
    }
    return 1;
}

void RADIO_StatusLine(char* out, int out_size)
{
    const struct RxState* st = RADIO_RxState();
    int n;
    if (!radio.on)
        n = snprintf(out, out_size, "radio off");
    else if (!st)
        n = snprintf(out, out_size, "radio on, no receiver for this protocol");
    else
        n = snprintf(out, out_size,
                     "radio %s %s id %06x ch %u frames %u lost %u failsafe %u ignored %u telemetry %u pulses",
                     RADIO_RxName(), RADIO_LinkName(st->link), st->bound ? st->bound_id : 0, st->channel, st->frames,
                     st->lost_frames, st->failsafe_events, st->ignored, st->telemetry_sent);
    if (!st)
        return;
    // snprintf returns the length it wanted, so `n` can pass `out_size` when the text is cut.
    // Testing it on each turn keeps the remaining size positive and the pointer inside the buffer.
    for (int i = 0; i < st->num_outputs && i < RX_MAX_OUTPUTS && n > 0 && n < out_size; i++)
        n += snprintf(out + n, out_size - n, " %u", st->pulse_us[i]);
}
