// Model timers: the four timers of the model run from their start and reset
// switches, announce minutes, the last seconds before zero and the time past
// zero. Owns the running flags, values and accounting times of the timers and
// the inactivity alarm's deadline.
#include "timer.h"

#include <cstdlib>

#include "config/language.h"
#include "config/voice.h"
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "music.h"
#include "protocol/interface.h"
#include "transmitter.h"

static const s32 MS_PER_SECOND = 1000;
static const s32 MS_PER_MINUTE = 60000;
static const s32 MS_PER_HOUR = 3600000;
// The permanent timer shows at most 99:59:59.899; it then starts again at 0.
static const s32 PERMANENT_MAX_MS = 359999899;
// A proportional timer runs at |value| / 100 per cent of real time, at most 100.
static const s32 RATE_DIVISOR = 100;
static const s32 MAX_RATE = 100;
// Lead before a pre-alert mark, so that the announced second is still ahead.
static const s32 PREALERT_LEAD_MS = 1000;
// Inactivity: stick movement that counts as activity, and the repeat time.
static const s32 STICK_ACTIVE = 999;
static const s32 STICK_FULL = 1000;
static const u32 INACTIVITY_REPEAT_MS = 10000;

// Minute marks of the count-up announcement: for a value above `above` the
// next mark is `step` after the one before (the first row that applies).
struct MarkStep {
    s32 above;   // for values above this
    s32 step;
};
static const struct MarkStep MARK_STEPS[] = {
    {599999, 5 * MS_PER_MINUTE},
    {359999, 2 * MS_PER_MINUTE},
    {59999, MS_PER_MINUTE},
};

static u8 timer_state[NUM_TIMERS];
static s32 timer_val[NUM_TIMERS];
static u32 last_time[NUM_TIMERS];
static u32 power_deadline;   // 0 = not set
static s32 power_throttle;

static int is_prop(u8 i);
static int is_countdown(u8 i);
static s32 source_value(u8 src);
static u16 duration(u16 clip);
static void announce_minutes(u8 i, s32 v, s32 delta);
static void countdown_checks(u8 i, s32 v, s32 delta);
static int crossed(s32 before, s32 after, s32 target);

void TIMER_Init()
{
    for (u8 i = 0; i < NUM_TIMERS; i++)
        TIMER_Reset(i);
    power_deadline = 0;
    power_throttle = 0;
}

void TIMER_Reset(u8 i)
{
    if (i >= NUM_TIMERS)
        return;
    if (is_prop(i)) {
        timer_state[i] = 1;
        last_time[i] = CLOCK_getms();
    } else {
        timer_state[i] = 0;
    }
    switch (Model.timer[i].type) {
    case TIMER_COUNTDOWN:
    case TIMER_COUNTDOWN_PROP:
        timer_val[i] = Model.timer[i].timer * MS_PER_SECOND;
        break;
    case TIMER_PERMANENT:
        timer_val[i] = (s32)Model.timer[i].val;
        break;
    default:
        timer_val[i] = 0;
        break;
    }
}

void TIMER_StartStop(u8 i)
{
    if (i >= NUM_TIMERS || is_prop(i))
        return;
    timer_state[i] = !timer_state[i];
    if (timer_state[i])
        last_time[i] = CLOCK_getms();
}

s32 TIMER_GetValue(u8 i)
{
    return i < NUM_TIMERS ? timer_val[i] : 0;
}

void TIMER_SetValue(u8 i, s32 value)
{
    if (i < NUM_TIMERS && Model.timer[i].type == TIMER_PERMANENT)
        timer_val[i] = value;
}

const char* TIMER_Name(char* str, u8 i)
{
    tfp_sprintf(str, "%s%d", _tr("Timer"), i + 1);
    return str;
}

const char* TIMER_SetString(char* str, s32 ms)
{
    const char* sign = ms < 0 ? "-" : "";
    s64 abs_ms = ms < 0 ? -(s64)ms : ms;
    s32 h = (s32)(abs_ms / MS_PER_HOUR);
    s32 sec = (s32)(abs_ms / MS_PER_SECOND) - h * 3600;
    if (h)
        tfp_sprintf(str, "%s%02d:%02d:%02d", sign, h, sec / 60, sec % 60);
    else
        tfp_sprintf(str, "%s%02d:%02d", sign, sec / 60, sec % 60);
    return str;
}

void TIMER_Update()
{
    // While the protocol waits for safe inputs the timers stand still; the
    // time is accounted once the wait is over.
    if (PROTOCOL_WaitingForSafe())
        return;
    if (Transmitter.power_alarm)
        TIMER_Power();
    u32 now = CLOCK_getms();
    for (u8 i = 0; i < NUM_TIMERS; i++) {
        const struct Timer* t = &Model.timer[i];
        s32 rate = 0;
        if (t->src) {
            if (is_prop(i)) {
                rate = abs(source_value(t->src)) / RATE_DIVISOR;
                if (rate > MAX_RATE)
                    rate = MAX_RATE;
            } else {
                u8 on = (u8)MIXER_SourceAsBoolean(t->src);
                if (on && !timer_state[i])
                    last_time[i] = now;
                timer_state[i] = on;
            }
        }
        if (timer_state[i]) {
            s32 delta = (s32)(now - last_time[i]);
            if (is_prop(i))
                delta = rate * delta / 100;
            s32 v = timer_val[i];
            if (t->type == TIMER_PERMANENT) {
                v += delta;
                if (v > PERMANENT_MAX_MS)
                    v = 0;
                Model.timer[i].val = (u32)v;
            } else if (is_countdown(i)) {
                countdown_checks(i, v, delta);
                v -= delta;
            } else {
                v += delta;
                announce_minutes(i, v, delta);
            }
            timer_val[i] = v;
            last_time[i] = now;
        }
        if (t->resetsrc && MIXER_SourceAsBoolean(t->resetsrc))
            TIMER_Reset(i);
    }
}

void TIMER_Power()
{
    u32 now = CLOCK_getms();
    u32 period = Transmitter.power_alarm * (u32)MS_PER_MINUTE;
    int throttle_input = (Transmitter.mode == MODE_2 || Transmitter.mode == MODE_4) ? 2 : 3;
    int other_input = throttle_input == 2 ? 3 : 2;
    if (!power_deadline)
        power_deadline = now + period;
    s32 throttle = abs(CHAN_ReadInput(throttle_input));
    int active = abs(CHAN_ReadInput(other_input)) > STICK_ACTIVE || abs(CHAN_ReadInput(1)) >= STICK_FULL
                 || abs(CHAN_ReadInput(4)) >= STICK_FULL || abs(throttle - power_throttle) > STICK_ACTIVE
                 || ButtonsDown() != 0;
    if (active) {
        power_deadline = now + period;
    } else if ((s32)(now - power_deadline) > 0) {
        MUSIC_Play(MUSIC_INACTIVITY_ALARM);
        power_deadline = now + INACTIVITY_REPEAT_MS;
    }
    power_throttle = throttle;
}

static int is_prop(u8 i)
{
    return Model.timer[i].type == TIMER_STOPWATCH_PROP || Model.timer[i].type == TIMER_COUNTDOWN_PROP;
}

static int is_countdown(u8 i)
{
    return Model.timer[i].type == TIMER_COUNTDOWN || Model.timer[i].type == TIMER_COUNTDOWN_PROP;
}

static s32 source_value(u8 src)
{
    s32 v = MIXER_GetSourceVal(MIXER_SRC(src), APPLY_SAFETY);
    return MIXER_SRC_IS_INV(src) ? -v : v;
}

static u16 duration(u16 clip)
{
    return clip < MAX_VOICEMAP_ENTRIES ? voice_map[clip].duration : 0;
}

// Each announcement starts when its mark, less the clip's length, is crossed
// in this step, so that the clip ends on the mark it announces.
static int crossed(s32 before, s32 after, s32 target)
{
    return before > target && after <= target;
}

// Count-up timers announce at 1..7, 9, 11 minutes and every 5 minutes after.
// The next mark never lies below the value, so only a clip with a length in
// the voice table brings a mark within reach.
static void announce_minutes(u8 i, s32 v, s32 delta)
{
    s32 mark = MS_PER_MINUTE;
    while (v / (mark + 1) != 0) {
        for (const struct MarkStep& s : MARK_STEPS)
            if (v > s.above) {
                mark += s.step;
                break;
            }
    }
    u16 clip = MUSIC_GetTimerAlarm(MUSIC_ALARM1 + i);
    s32 target = mark - duration(MUSIC_ALARM1 + i);
    if (crossed(v, v - delta, target))
        MUSIC_PlayValue(clip, (v + duration(clip)) / MS_PER_SECOND, VOICE_UNIT_TIME, 0);
}

// v is the value before this step takes `delta` off it.
static void countdown_checks(u8 i, s32 v, s32 delta)
{
    const struct CountDownTimerSettings* cs = &Transmitter.countdown_timer_settings;
    s32 pt = (s32)cs->prealert_time;
    s32 pi = cs->prealert_interval;
    s32 ti = cs->timeup_interval;
    u16 clip = MUSIC_GetTimerAlarm(MUSIC_ALARM1 + i);
    if (pt && pi && v > pi && v < pt + PREALERT_LEAD_MS) {
        s32 lead = duration(MUSIC_TIMER_WARNING) + PREALERT_LEAD_MS;
        if (crossed(v, v - delta, (v / pi) * pi + lead))
            MUSIC_PlayValue(MUSIC_TIMER_WARNING, (v - lead) / MS_PER_SECOND, VOICE_UNIT_TIME, 0);
    }
    if (v < 0 && ti) {
        if (crossed(v, v - delta, ((v - ti) / ti) * ti + duration(MUSIC_ALARM1 + i)))
            MUSIC_PlayValue(clip, 1 - (v - duration(clip)) / MS_PER_SECOND, VOICE_UNIT_TIME, 0);
    }
    if (v >= 0 && v < delta)
        MUSIC_Play(clip);
}
