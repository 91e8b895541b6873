// Sound events: every sound the transmitter makes goes through MUSIC_Play or
// MUSIC_PlayValue. Tunes come from media/sound.ini and are fed note by note to
// the buzzer; voice clips go to the voice queue (extended_audio.h).
#pragma once

#include "common.h"

enum Music {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN,
    MUSIC_VOLUME,
    MUSIC_ALARM1,
    MUSIC_ALARM2,
    MUSIC_ALARM3,
    MUSIC_ALARM4,
    MUSIC_BATT_ALARM,
    MUSIC_DONE_BINDING,
    MUSIC_TIMER_WARNING,
    MUSIC_KEY_PRESSING,
    MUSIC_SAVING,
    MUSIC_MAXLEN,
    MUSIC_TELEMALARM1,
    MUSIC_TELEMALARM2,
    MUSIC_TELEMALARM3,
    MUSIC_TELEMALARM4,
    MUSIC_TELEMALARM5,
    MUSIC_TELEMALARM6,
    MUSIC_INACTIVITY_ALARM,
    MUSIC_TOTAL,
};

// Where an event plays, as the sound file's "device" key names it.
enum AudioDevices {
    AUDDEV_UNDEF = 0,
    AUDDEV_ALL,
    AUDDEV_BUZZER,
    AUDDEV_EXTAUDIO,
    AUDDEV_LAST,
};

// Units spoken after a value by MUSIC_PlayValue; unit u is voice clip 130 + u.
enum VoiceUnit {
    VOICE_UNIT_NONE = 0,
    VOICE_UNIT_MINUS,
    VOICE_UNIT_TEMP,
    VOICE_UNIT_VOLT,
    VOICE_UNIT_RPM,
    VOICE_UNIT_AMPS,
    VOICE_UNIT_ALTITUDE,
    VOICE_UNIT_GFORCE,
    VOICE_UNIT_KMH,
    VOICE_UNIT_MPS,
    VOICE_UNIT_MPH,
    VOICE_UNIT_KNOTS,
    VOICE_UNIT_METERS,
    VOICE_UNIT_CELSIUS,
    VOICE_UNIT_FAHRENHEIT,
    VOICE_UNIT_PERCENT,
    VOICE_UNIT_WATT,
    VOICE_UNIT_DB,
    VOICE_UNIT_SECONDS,
    VOICE_UNIT_MINUTES,
    VOICE_UNIT_HOURS,
    VOICE_UNIT_TIME,   // a duration in seconds, spoken as hours, minutes and seconds
    VOICE_UNIT_TOTAL,
};

#define MAX_NOTES 100
#define NUM_NOTE_NAMES 64

struct NoteMap {
    char str[4];
    u16 note;   // Hz; 0 is a rest
};

// One note of the tune: an index into note_map and a length in 10 ms units.
struct NoteEntry {
    u8 note;
    u8 duration;
};

extern const struct NoteMap note_map[NUM_NOTE_NAMES];

// Plays an event (0-19) as its tune and/or voice clip, or queues the voice clip
// of a number above 20. Called from the tick handler, the request is carried
// out by the main loop's next pass (MUSIC_RunPending).
void MUSIC_Play(u16 music);
// An event or clip followed by a spoken value carrying `prec` decimal places.
void MUSIC_PlayValue(u16 music, s32 value, u8 unit, u8 prec);
// `count` beeps of the named note, `duration` ms each, `interval` ms apart.
void MUSIC_Beep(const char* note, u16 duration, u16 interval, u8 count);
// Loads an event's tune from the sound file: 0 on success, 1 on failure.
u16 MUSIC_GetSound(u16 music);
u16 MUSIC_GetTimerAlarm(u16 music);
u16 MUSIC_GetTelemetryAlarm(u16 music);
// The buzzer's request for the next note: its length in ms, 0 at the end.
u16 next_note_cb();
// Carries out the sound requests made from the tick handler; run by every
// main-loop pass.
void MUSIC_RunPending();
