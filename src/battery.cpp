// The battery watcher: compares the supply voltage with the warning and
// critical levels of the transmitter settings, with 200 mV of hysteresis.
// Owns the state bits and the time of the next announcement.
#include "battery.h"

#include "config/model_store.h"
#include "config/tx.h"
#include "hal.h"
#include "music.h"
#include "ui.h"

static const unsigned HYSTERESIS_MV = 200;
static const u32 MS_PER_SECOND = 1000;
// Announced in volts with two decimals: mV / 10.
static const unsigned MV_PER_CENTIVOLT = 10;

static u8 warned;
static u32 next_battery_warning;

u8 BATTERY_Check()
{
    unsigned v = PWR_ReadVoltage();
    u32 now = CLOCK_getms();
    if (v < Transmitter.batt_alarm && !(warned & BATTERY_WARNING)) {
        warned |= BATTERY_WARNING;
        next_battery_warning = now;
    } else if (v > Transmitter.batt_alarm + HYSTERESIS_MV) {
        warned &= ~BATTERY_WARNING;
    }
    if ((warned & BATTERY_WARNING) && (s32)(now - next_battery_warning) >= 0) {
        MUSIC_PlayValue(MUSIC_BATT_ALARM, (s32)(v / MV_PER_CENTIVOLT), VOICE_UNIT_VOLT, 2);
        next_battery_warning = now + Transmitter.batt_warning_interval * MS_PER_SECOND;
    }
    if (v < Transmitter.batt_critical && !(warned & BATTERY_CRITICAL)) {
        // Save while it still can, then protect the flash: a brown-out in the
        // middle of a later write would corrupt it.
        PAGE_Test();
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
        SPI_FlashBlockWriteEnable(0);
        warned |= BATTERY_CRITICAL;
        PAGE_ShowLowBattDialog();
    } else if (v > Transmitter.batt_critical + HYSTERESIS_MV) {
        warned &= ~BATTERY_CRITICAL;
        SPI_FlashBlockWriteEnable(1);
    }
    return warned;
}
