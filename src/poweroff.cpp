// The orderly switch-off: saves the model and the settings when they changed,
// plays the shutdown clip and powers off. Owns whether a failed save has been
// shown once.
#include "poweroff.h"

#include "battery.h"
#include "config/filesave.h"
#include "config/model_store.h"
#include "config/tx.h"
#include "extended_audio.h"
#include "hal.h"
#include "music.h"
#include "ui.h"

// Set once a save at power-off failed and the user was shown it.
static u8 save_failure_shown;

void POWEROFF_Run()
{
    // In the battery-critical state the model and settings are already saved.
    if (!(BATTERY_Check() & 1)) {
        PAGE_Test();
        int saved = POWEROFF_SaveChanges();
        // Stays on with the warning, so that nothing is lost unseen; the
        // next press of the power switch powers off all the same (or saves,
        // if the storage has room again).
        if (!saved && !save_failure_shown) {
            save_failure_shown = 1;
            return;
        }
    }
    if (Transmitter.music_shutdown && AUDIO_VoiceAvailable()) {
        MUSIC_Play(MUSIC_SHUTDOWN);
        AUDIO_Drain();
    }
    PWR_Shutdown();
}

int POWEROFF_SaveChanges()
{
    int saved = CONFIG_SaveModelIfNeeded();
    if (!saved)
        PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
    if (!CONFIG_SaveTxIfNeeded()) {
        if (saved)
            PAGE_ShowSaveFailedDialog(CONFIG_SaveFailedPath());
        saved = 0;
    }
    return saved;
}
