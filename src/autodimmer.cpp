// The backlight dimmer. Owns the time of the last press (or of the dimming)
// and whether the backlight is dimmed; the levels and the time are settings.
#include "autodimmer.h"

#include "hal.h"
#include "transmitter.h"

static u32 last_time;
static enum AutoDimmerState auto_dimmer_state;

void AUTODIMMER_Init()
{
    last_time = CLOCK_getms();
    auto_dimmer_state = AUTODIMMER_STOP;
}

void AUTODIMMER_Check()
{
    last_time = CLOCK_getms();
    if (!Transmitter.auto_dimmer.timer)
        return;
    if (Transmitter.backlight > Transmitter.auto_dimmer.backlight_dim_value && auto_dimmer_state == AUTODIMMER_START) {
        BACKLIGHT_Brightness(Transmitter.backlight);
        auto_dimmer_state = AUTODIMMER_STOP;
    }
}

void AUTODIMMER_Update()
{
    const struct AutoDimmer* d = &Transmitter.auto_dimmer;
    if (!d->timer || d->backlight_dim_value >= Transmitter.backlight || auto_dimmer_state == AUTODIMMER_START)
        return;
    u32 now = CLOCK_getms();
    if (now - last_time >= d->timer) {
        last_time = now;
        BACKLIGHT_Brightness(d->backlight_dim_value);
        auto_dimmer_state = AUTODIMMER_START;
    }
}
