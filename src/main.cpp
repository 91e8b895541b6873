// The firmware's entry point: hardware bring-up, the fixed start-up sequence
// and the main loop that runs user-interface and housekeeping work.
#include "autodimmer.h"
#include "battery.h"
#include "buttons.h"
#include "config/display.h"
#include "config/filesave.h"
#include "config/language.h"
#include "config/model_store.h"
#include "config/tx.h"
#include "datalog.h"
#include "extended_audio.h"
#include "hal.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "music.h"
#include "poweroff.h"
#include "protocol/interface.h"
#include "screen/lcd.h"
#include "telemetry.h"
#include "timer.h"
#include "ui.h"

// How long the voice queue stays busy after start-up, so the start-up clip and
// tune do not overlap with the first queued voice.
static const u32 STARTUP_VOICE_HOLD_MS = 1500;

static void TOUCH_Handler() {}

static void Init()
{
    PWR_Init();
    CLOCK_Init();
    UART_Initialize();
    tfp_printf("Start\n");
    Initialize_ButtonMatrix();
    SPIFlash_Init();
    LCD_Init();
    CHAN_Init();
    SPITouch_Init();
    SOUND_Init();
    BACKLIGHT_Init();
    BACKLIGHT_Brightness(1);
    AUTODIMMER_Init();
    SPI_FlashBlockWriteEnable(1);
    PPMin_TIM_Init();
}

static void EventLoop()
{
    CLOCK_ResetWatchdog();
    priority_ready &= ~(1 << MEDIUM_PRIORITY);
    if (PWR_CheckPowerSwitch())
        POWEROFF_Run();
    BUTTON_Handler();
    TOUCH_Handler();
    INPUT_CheckChanges();
    MUSIC_RunPending();
    if (priority_ready & (1 << LOW_PRIORITY)) {
        priority_ready &= ~(1 << LOW_PRIORITY);
        PAGE_Event();
        PROTOCOL_CheckDialogs();
        TIMER_Update();
        TELEMETRY_Alarm();
        BATTERY_Check();
        AUTODIMMER_Update();
        DATALOG_Update();
        AUDIO_CheckQueue();
        GUI_RefreshScreen();
    }
}

int main(int argc, char** argv)
{
    TARGET_Args(argc, argv);
    Init();
    if (PWR_CheckPowerSwitch())
        PWR_Shutdown();
    LCD_Clear(0);
    if ((ScanButtons() & CHAN_ButtonMask(BUT_ENTER)) || !FS_Mount(nullptr, "")) {
        LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
        USB_Connect();
    }
    // A save cut short leaves its temporary file; the file it was to replace
    // is whole.
    CONFIG_RemoveLeftovers("");
    CONFIG_RemoveLeftovers("models");
    CONFIG_LoadTx();
    SPI_ProtoInit();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(CONFIG_GetCurrentModel());
    CONFIG_ReadLang(Transmitter.language);
    BACKLIGHT_Brightness(Transmitter.backlight);
    LCD_Contrast(Transmitter.contrast);
    LCD_SetFont(DEFAULT_FONT.font);
    LCD_SetFontColor(DEFAULT_FONT.font_color);
    GUI_HandleButtons(1);
    MIXER_Init();
    PAGE_Init();
    CLOCK_StartWatchdog();
    DATALOG_Init();

    priority_ready = 0;
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    while (!(priority_ready & (1 << LOW_PRIORITY)))
        CLOCK_SpinStep();

    PROTOCOL_InitModules();
    GUI_DrawScreen();
    AUDIO_HoldQueue(CLOCK_getms() + STARTUP_VOICE_HOLD_MS);
    AUDIO_SetVolume();
    MUSIC_Play(MUSIC_STARTUP);

    for (;;) {
        if (priority_ready)
            EventLoop();
        PWR_Sleep();
    }
}
