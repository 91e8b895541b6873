// The headless front end: virtual time, a display in memory, silent sound.
// Deterministic: every interrupt tick runs between two steps of the main thread.
#include <unistd.h>

#include <cstdlib>

#include "hardware.h"
#include "target/common/emu/emu.h"
#include "target/emu_korax/gui.h"
#include "target/sim/sim.h"

static volatile u32 now_ms;
static bool ticking;
// The first tick comes 100 ms after the clock starts.
static u32 first_tick_ms;

u32 EMU_NowMs() { return now_ms; }
void EMU_StartTick()
{
    ticking = true;
    first_tick_ms = now_ms + 100;
}
void EMU_PumpEvents() {}
void EMU_DisplayChanged() {}

void SIM_RunMs(u32 ms)
{
    for (u32 i = 0; i < ms; i++) {
        now_ms = now_ms + 1;
        if (ticking && (s32)(now_ms - first_tick_ms) >= 0)
            ALARMhandler();
    }
}

void CLOCK_SpinStep()
{
    SIM_RunMs(1);
}

int SIM_Pixel(int x, int y)
{
    return gui.image[(y * IMAGE_WIDTH + x) * 3] != 0;
}

void LCD_Init()
{
    gui = {};
    gui.init = 1;
}

int PWR_CheckPowerSwitch() { return gui.powerdown; }
[[noreturn]] void PWR_Shutdown() { _exit(0); }

// Idle step of the main loop: the virtual clock runs until the next
// low-priority tick, at most 100 ms, as the window's event wait would.
void PWR_Sleep()
{
    for (int i = 0; i < 100 && !(priority_ready & (1 << LOW_PRIORITY)); i++)
        SIM_RunMs(1);
}

void SOUND_Init() {}
void SOUND_SetFrequency(unsigned, unsigned) {}
void SOUND_Start(unsigned, next_note_cb_t, u8) {}
void SOUND_StartWithoutVibrating(unsigned msec, next_note_cb_t cb) { SOUND_Start(msec, cb, 0); }
void SOUND_Stop() {}

void TARGET_Args(int, char**) {}
void SIM_SetScript(const char*) {}
