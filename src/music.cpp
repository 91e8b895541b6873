// Sound events and tunes: reads an event's tune from media/sound.ini, decides
// between buzzer and voice clip, feeds the buzzer note by note and composes
// spoken values from clips. Owns the tune in play, the tune being loaded and
// the requests that the tick handler hands to the main loop.
#include "music.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "config/ini.h"
#include "config/voice.h"
#include "extended_audio.h"
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "transmitter.h"

static const char SOUND_FILE[] = "media/sound.ini";
// Note lengths are kept in units of this many ms, in one byte.
static const unsigned NOTE_UNIT_MS = 10;
static const unsigned MAX_NOTE_UNITS = 255;
// A beep and its rest are two notes of the tune.
static const u8 MAX_BEEPS = MAX_NOTES / 2;
// Requests from the tick handler waiting for the main loop.
#define NUM_REQUESTS 8
// Entries of one spoken number: sign, thousands, hundreds, rest, point, decimals.
#define MAX_SPOKEN_CLIPS 24
// Tune lines that are not notes.
static const char KEY_DEVICE[] = "device";
static const char KEY_VIBRATE[] = "vibrate";
static const char KEY_VOLUME[] = "volume";

// Equal temperament from 220 Hz: entry n is 220 * 2^((n - 1) / 12) Hz.
const struct NoteMap note_map[NUM_NOTE_NAMES] = {
    {"xx", 0}, {"a", 220}, {"ax", 233}, {"b", 247}, {"c0", 262}, {"cx0", 277},
    {"d0", 294}, {"dx0", 311}, {"e0", 330}, {"f0", 349}, {"fx0", 370}, {"g0", 392},
    {"gx0", 415}, {"a0", 440}, {"ax0", 466}, {"b0", 494}, {"c1", 523}, {"cx1", 554},
    {"d1", 587}, {"dx1", 622}, {"e1", 659}, {"f1", 698}, {"fx1", 740}, {"g1", 784},
    {"gx1", 831}, {"a1", 880}, {"ax1", 932}, {"b1", 988}, {"c2", 1047}, {"cx2", 1109},
    {"d2", 1175}, {"dx2", 1245}, {"e2", 1319}, {"f2", 1397}, {"fx2", 1480}, {"g2", 1568},
    {"gx2", 1661}, {"a2", 1760}, {"ax2", 1865}, {"b2", 1976}, {"c3", 2093}, {"cx3", 2217},
    {"d3", 2349}, {"dx3", 2489}, {"e3", 2637}, {"f3", 2794}, {"fx3", 2960}, {"g3", 3136},
    {"gx3", 3322}, {"a3", 3520}, {"ax3", 3729}, {"b3", 3951}, {"c4", 4186}, {"cx4", 4435},
    {"d4", 4699}, {"dx4", 4978}, {"e4", 5274}, {"f4", 5588}, {"fx4", 5920}, {"g4", 6272},
    {"gx4", 6645}, {"a4", 7040}, {"ax4", 7459}, {"b4", 7902},
};

// Sections of the sound file, by event number.
static const char* const sections[MUSIC_TOTAL] = {
    "startup", "shutdown", "volume", "alarm1", "alarm2", "alarm3", "alarm4",
    "batt_alarm", "done_binding", "timer_warning", "key_pressing", "saving",
    "max_len", "telem_alarm1", "telem_alarm2", "telem_alarm3", "telem_alarm4",
    "telem_alarm5", "telem_alarm6", "inactivity_alarm",
};

// Values of the "device" key, by AudioDevices number.
static const char* const audio_devices[AUDDEV_LAST] = {nullptr, "all", "buzzer", "voice"};

struct Tune {
    struct NoteEntry notes[MAX_NOTES];
    u8 num_notes;
    volatile u8 next_note;   // the note to hand out next; 1 while the first sounds
    u8 volume;               // per cent
};

enum RequestKind {
    REQUEST_PLAY,
    REQUEST_PLAY_VALUE,
    REQUEST_BEEP,
};

struct Request {
    enum RequestKind kind;
    u16 music;
    s32 value;
    u8 unit;
    u8 prec;
    u8 note;   // note_map index of a beep
    u16 duration;
    u16 interval;
    u8 count;
};

// The tune in play: the sound layer's thread reads it through next_note_cb.
// It is replaced only after SOUND_Stop, so a tune is never read half-loaded.
static struct Tune tune;
// The tune read from the sound file for the event being started.
static struct Tune loading;
static u8 playback_device;
static u8 vibrate;

// Written by the tick handler, read by the main loop: one producer, one
// consumer, and the handler never runs at the same time as the main thread.
static struct Request requests[NUM_REQUESTS];
static volatile u8 request_head;
static volatile u8 request_tail;

static int sound_line(void* user, const char* section, const char* name, const char* value);
static int note_index(const char* name);
static void add_note(struct Tune* t, u8 note, unsigned ms);
static void start_tune();
static int post_request(const struct Request* req);
static void run_or_defer(const struct Request* req);
static u16 assigned_clip(u16 music, u16 first, u16 last, const u16* clips);
static void run_request(const struct Request* req);
static void play(u16 music);
static void play_value(u16 music, s32 value, u8 unit, u8 prec);
static int compose_number(u32 value, u8 prec, u16* clips);
static int compose_integer(u32 value, u16* clips, int n);
static void beep(u8 note, u16 duration, u16 interval, u8 count);

void MUSIC_Play(u16 music)
{
    struct Request req = {};
    req.kind = REQUEST_PLAY;
    req.music = music;
    run_or_defer(&req);
}

void MUSIC_PlayValue(u16 music, s32 value, u8 unit, u8 prec)
{
    struct Request req = {};
    req.kind = REQUEST_PLAY_VALUE;
    req.music = music;
    req.value = value;
    req.unit = unit;
    req.prec = prec;
    run_or_defer(&req);
}

void MUSIC_Beep(const char* note, u16 duration, u16 interval, u8 count)
{
    struct Request req = {};
    req.kind = REQUEST_BEEP;
    req.note = (u8)note_index(note);
    req.duration = duration;
    req.interval = interval;
    req.count = count;
    run_or_defer(&req);
}

u16 MUSIC_GetSound(u16 music)
{
    loading.num_notes = 0;
    loading.next_note = 1;
    loading.volume = (u8)(Transmitter.volume * 10);
    if (music >= MUSIC_TOTAL) {
        tfp_printf("ERROR: Music %d can not be found in sound.ini", music);
        return 1;
    }
    int result = CONFIG_IniParse(SOUND_FILE, sound_line, (void*)sections[music]);
    if (result == 0)
        return 0;
    tfp_printf("ERROR: Could not read %s\n", SOUND_FILE);
    // A damaged file still plays the notes that could be read.
    return result < 0 || loading.num_notes == 0;
}

u16 MUSIC_GetTimerAlarm(u16 music)
{
    return assigned_clip(music, MUSIC_ALARM1, MUSIC_ALARM4, Model.voice.timer);
}

u16 MUSIC_GetTelemetryAlarm(u16 music)
{
    return assigned_clip(music, MUSIC_TELEMALARM1, MUSIC_TELEMALARM6, Model.voice.telemetry);
}

u16 next_note_cb()
{
    u8 i = tune.next_note;
    if (i >= tune.num_notes)
        return 0;
    SOUND_SetFrequency(note_map[tune.notes[i].note].note, tune.volume);
    tune.next_note = i + 1;
    return tune.notes[i].duration * NOTE_UNIT_MS;
}

void MUSIC_RunPending()
{
    while (request_tail != request_head) {
        // The record is read after its slot was published and before the
        // slot is handed back to the tick.
        std::atomic_signal_fence(std::memory_order_acquire);
        struct Request req = requests[request_tail];
        std::atomic_signal_fence(std::memory_order_release);
        request_tail = (u8)((request_tail + 1) % NUM_REQUESTS);
        run_request(&req);
    }
}

// Lines of the requested section build the tune; all other lines are accepted
// unread. A key that names no note is a rest.
static int sound_line(void* user, const char* section, const char* name, const char* value)
{
    if (strcasecmp(section, (const char*)user) != 0)
        return 1;
    if (strcasecmp(name, KEY_DEVICE) == 0) {
        for (int i = AUDDEV_ALL; i < AUDDEV_LAST; i++)
            if (strcasecmp(value, audio_devices[i]) == 0)
                playback_device = (u8)i;
        return 1;
    }
    if (strcasecmp(name, KEY_VIBRATE) == 0) {
        if (strcasecmp(value, "off") == 0)
            vibrate = 0;
        return 1;
    }
    if (strcasecmp(name, KEY_VOLUME) == 0) {
        u8 v = (u8)atoi(value);
        if (v > 100)
            v = 100;
        loading.volume = (u8)(v * Transmitter.volume / 10);
        return 1;
    }
    int ms = atoi(value);
    add_note(&loading, (u8)note_index(name), ms > 0 ? (unsigned)ms : 0);
    return 1;
}

static int note_index(const char* name)
{
    for (int i = 1; i < NUM_NOTE_NAMES; i++)
        if (strcasecmp(name, note_map[i].str) == 0)
            return i;
    return 0;
}

// Notes shorter than one unit are left out: a zero length would end the tune.
static void add_note(struct Tune* t, u8 note, unsigned ms)
{
    unsigned units = ms / NOTE_UNIT_MS;
    if (units == 0 || t->num_notes >= MAX_NOTES)
        return;
    t->notes[t->num_notes].note = note;
    t->notes[t->num_notes].duration = (u8)(units > MAX_NOTE_UNITS ? MAX_NOTE_UNITS : units);
    t->num_notes++;
}

static void start_tune()
{
    if (loading.num_notes == 0)
        return;
    SOUND_Stop();
    tune = loading;
    tune.next_note = 1;
    SOUND_SetFrequency(note_map[tune.notes[0].note].note, tune.volume);
    SOUND_Start(tune.notes[0].duration * NOTE_UNIT_MS, next_note_cb, vibrate);
}

// The voice clip the model assigns to event music of first..last (clips[0]
// for first), or music itself when it has none.
static u16 assigned_clip(u16 music, u16 first, u16 last, const u16* clips)
{
    if (music >= first && music <= last && clips[music - first])
        return clips[music - first];
    return music;
}

// In the tick handler a request waits for the main loop; elsewhere it runs now.
static void run_or_defer(const struct Request* req)
{
    if (CLOCK_InInterrupt())
        post_request(req);
    else
        run_request(req);
}

static void run_request(const struct Request* req)
{
    switch (req->kind) {
    case REQUEST_PLAY:
        play(req->music);
        break;
    case REQUEST_PLAY_VALUE:
        play_value(req->music, req->value, req->unit, req->prec);
        break;
    case REQUEST_BEEP:
        beep(req->note, req->duration, req->interval, req->count);
        break;
    }
}

// A sound event: its voice clip, its tune, or both, as the sound file says.
static void play(u16 music)
{
    if (music > MUSIC_TOTAL) {
        if (AUDIO_VoiceAvailable())
            AUDIO_AddQueue(music);
        return;
    }
    playback_device = AUDDEV_UNDEF;
    vibrate = 1;
    if (MUSIC_GetSound(music))
        return;
    if (playback_device != AUDDEV_BUZZER && AUDIO_VoiceAvailable() && AUDIO_AddQueue(music)
        && (playback_device == AUDDEV_EXTAUDIO || playback_device == AUDDEV_UNDEF))
        return;   // the voice replaces the tune
    start_tune();
}

static int post_request(const struct Request* req)
{
    u8 next = (u8)((request_head + 1) % NUM_REQUESTS);
    if (next == request_tail)
        return 0;
    requests[request_head] = *req;
    // The record is complete before the main loop can see its slot.
    std::atomic_signal_fence(std::memory_order_release);
    request_head = next;
    return 1;
}

static void beep(u8 note, u16 duration, u16 interval, u8 count)
{
    vibrate = 1;
    loading.num_notes = 0;
    loading.next_note = 1;
    loading.volume = (u8)(Transmitter.volume * 10);
    if (count > MAX_BEEPS)
        count = MAX_BEEPS;
    for (u8 i = 0; i < count; i++) {
        add_note(&loading, note, duration);
        add_note(&loading, 0, interval);
    }
    start_tune();
}

static void play_value(u16 music, s32 value, u8 unit, u8 prec)
{
    if (!AUDIO_VoiceAvailable() || !AUDIO_AddQueue(music)) {
        if (music < MUSIC_TOTAL)
            MUSIC_Play(music);
        return;
    }
    u16 clips[MAX_SPOKEN_CLIPS];
    int n = 0;
    if (unit == VOICE_UNIT_TIME) {
        // Hours, minutes and seconds, each followed by its unit; nothing for 0 s.
        static const u32 PARTS[] = {3600, 60, 1};
        static const u8 UNITS[] = {VOICE_UNIT_HOURS, VOICE_UNIT_MINUTES, VOICE_UNIT_SECONDS};
        static_assert(NUM_ELEMS(PARTS) == NUM_ELEMS(UNITS), "one unit per part");
        u32 rest = value > 0 ? (u32)value : 0;
        for (unsigned i = 0; i < NUM_ELEMS(PARTS); i++) {
            if (rest >= PARTS[i] && rest > 0) {
                n = compose_integer(rest / PARTS[i], clips, n);
                clips[n++] = VOICE_UNIT_BASE + UNITS[i];
                rest %= PARTS[i];
            }
        }
    } else {
        u32 magnitude = (u32)value;
        if (value < 0) {
            clips[n++] = VOICE_MINUS;
            magnitude = 0u - magnitude;
        }
        n += compose_number(magnitude, prec, clips + n);
        if (unit != VOICE_UNIT_NONE && unit < VOICE_UNIT_TIME)
            clips[n++] = VOICE_UNIT_BASE + unit;
    }
    for (int i = 0; i < n; i++)
        AUDIO_AddQueue(clips[i]);
}

// A number with `prec` decimals as clips, most significant first: the integer
// part, then the point and each decimal digit.
static int compose_number(u32 value, u8 prec, u16* clips)
{
    // Decimal digits come out last digit first; more than nine cannot be in a u32.
    u16 decimals[10];
    int d = 0;
    for (u8 i = 0; i < prec && d < (int)NUM_ELEMS(decimals); i++) {
        decimals[d++] = (u16)(VOICE_NUMBER_BASE + value % 10);
        value /= 10;
    }
    int n = compose_integer(value, clips, 0);
    if (prec)
        clips[n++] = VOICE_DEC_SEP;
    while (d > 0)
        clips[n++] = decimals[--d];
    return n;
}

// A whole number: "n" up to 100, "h hundred" and the rest (spoken even when
// 0) up to 999, and a thousands part before the word thousand. A thousands
// part above 100 is spoken the same way, so no clip number past the fixed
// global ones is ever used.
static int compose_integer(u32 value, u16* clips, int n)
{
    if (value == 0) {
        clips[n++] = VOICE_NUMBER_BASE;
        return n;
    }
    if (value > 999) {
        n = compose_integer(value / 1000, clips, n);
        clips[n++] = VOICE_THOUSAND;
        value %= 1000;
        if (value == 0)
            return n;
    }
    if (value > 100) {
        clips[n++] = (u16)(VOICE_NUMBER_BASE + VOICE_HUNDRED_BASE + value / 100);
        clips[n++] = (u16)(VOICE_NUMBER_BASE + value % 100);
    } else {
        clips[n++] = (u16)(VOICE_NUMBER_BASE + value);
    }
    return n;
}
