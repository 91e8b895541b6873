// The headless front end: virtual time, the display in memory, the buzzer on
// virtual time and the radio bus recorder. Deterministic: every interrupt tick
// runs between two steps of the main thread, and nothing waits on the wall.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "config/hardware_ini.h"
#include "hal.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/tone.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

// The first tick comes this long after the clock starts.
static const u32 FIRST_TICK_MS = 100;
// The longest idle step of the main loop, as the window's event wait.
static const int SLEEP_MS = 100;
// Bus record line buffer; a longer window is written in pieces of one line.
static const int SPI_LINE_SIZE = 1024;

// Any bit of priority_ready: the main loop runs a pass.
static const u8 ALL_PRIORITIES = 0xff;

static volatile u32 now_ms;
static bool ticking;
static u32 first_tick_ms;
// A script command moved a control and the main loop has had no pass since.
static bool input_pending;

static struct {
    bool enable;
    bool playing;
    next_note_cb_t cb;
    u32 ms;        // milliseconds played of the current tune
    unsigned freq; // the tone last set
    unsigned volume;
} sound;

static struct {
    int fd;
    bool open; // inside a chip-select window
    char line[SPI_LINE_SIZE];
    int len;
    int error; // errno of the first write that failed, else 0
} spi = {-1, false, {}, 0, 0};

static void sound_step();
static void spi_put(const char* s);
static void spi_put_number(u32 n);
static void spi_flush(bool end_line);

u32 EMU_NowMs() { return now_ms; }

int EMU_StartTick()
{
    ticking = true;
    first_tick_ms = now_ms + FIRST_TICK_MS;
    return 1;
}

void EMU_PumpEvents() {}
void EMU_DisplayChanged() {}

// One millisecond of virtual time: the interrupt tick once it runs, then the buzzer.
static inline void run_one_ms()
{
    u32 now = now_ms + 1;
    now_ms = now;
    if (ticking && (s32)(now - first_tick_ms) >= 0)
        ALARMhandler();
    if (sound.playing)
        sound_step();
}

void SIM_RunMs(u32 ms)
{
    for (u32 i = 0; i < ms; i++)
        run_one_ms();
}

void SIM_SkipMs(u32 ms)
{
    now_ms = now_ms + ms;
}

void CLOCK_SpinStep()
{
    SIM_RunMs(1);
}

int SIM_Pixel(int x, int y)
{
    if (x < 0 || x >= IMAGE_WIDTH || y < 0 || y >= IMAGE_HEIGHT)
        return 0;
    return gui.image[(y * IMAGE_WIDTH + x) * 3] != 0;
}

void LCD_Init()
{
    gui = {};
    gui.init = 1;
    SCRIPT_WindowBuilt();
}

// Like the window's, the power check is a point where events are handled: the
// script's due commands run (busy waits for a button rely on it).
int PWR_CheckPowerSwitch()
{
    SCRIPT_RunDue();
    // One press of the power key is one switch-off request.
    int off = gui.powerdown;
    gui.powerdown = 0;
    return off;
}

[[noreturn]] void PWR_Shutdown()
{
    SCRIPT_Exit(0);
}

// Idle step of the main loop: the script's due commands run. Else, or when
// one moved a control, virtual time runs until the next low-priority tick,
// the script's next command or 100 ms, whichever comes first. After a control
// moved the main loop needs a pass before the next command can undo it (a
// button let go again unseen), so then any tick that lets the main loop run
// ends the wait, as the window's event wait does after an event.
void PWR_Sleep()
{
    if (EMU_ButtonsPending())
        input_pending = true;
    if (SCRIPT_RunDue())
        input_pending = true;
    u8 wake = input_pending ? ALL_PRIORITIES : 1 << LOW_PRIORITY;
    if (!(input_pending && priority_ready)) {
        for (int i = 0; i < SLEEP_MS; i++) {
            run_one_ms();
            if ((priority_ready & wake) || SCRIPT_Due())
                break;
        }
    }
    if (priority_ready)
        input_pending = false;
}

// ---- Buzzer on virtual time ----------------------------------------------------

void SOUND_Init()
{
    sound = {};
    tone = {};
    sound.enable = true;
}

void SOUND_SetFrequency(unsigned freq, unsigned volume)
{
    sound.freq = freq;
    sound.volume = freq ? volume : 0;
    TONE_SetFrequency(freq, volume);
}

void SOUND_Start(unsigned msec, next_note_cb_t next_note_cb, u8)
{
    if (!sound.enable)
        return;
    SOUND_Stop();
    TONE_Start(msec);
    sound.cb = next_note_cb;
    sound.ms = 0;
    sound.playing = true;
}

void SOUND_StartWithoutVibrating(unsigned msec, next_note_cb_t next_note_cb)
{
    SOUND_Start(msec, next_note_cb, 0);
}

void SOUND_Stop()
{
    sound.playing = false;
}

int SIM_SoundPlaying() { return sound.playing; }
unsigned SIM_SoundFrequency() { return sound.freq; }
unsigned SIM_SoundVolume() { return sound.volume; }

// ---- Radio bus recorder ---------------------------------------------------------

int SIM_SpiOn(const char* path)
{
    SIM_SpiOff();
    spi.error = 0;
    spi.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return spi.fd >= 0;
}

int SIM_SpiOff()
{
    if (spi.fd < 0)
        return !spi.error;
    if (spi.open)
        spi_flush(true);
    if (close(spi.fd) != 0 && !spi.error)
        spi.error = errno;
    spi.fd = -1;
    spi.open = false;
    if (spi.error)
        errno = spi.error;
    return !spi.error;
}

int SIM_SpiFailed()
{
    if (spi.error)
        errno = spi.error;
    return spi.error != 0;
}

void EMU_SpiSelect(int module)
{
    if (spi.fd < 0)
        return;
    if (spi.open)
        spi_flush(true);
    spi.open = true;
    spi_put_number(now_ms);
    spi_put(" ");
    const char* name = CONFIG_ModuleName(module);
    spi_put(name ? name : "?");
}

void EMU_SpiByte(u8 byte)
{
    if (spi.fd < 0 || !spi.open)
        return;
    static const char hex[] = "0123456789abcdef";
    char s[4] = {' ', hex[byte >> 4], hex[byte & 15], 0};
    spi_put(s);
}

void EMU_SpiDeselect(int)
{
    if (spi.fd < 0 || !spi.open)
        return;
    spi_flush(true);
    spi.open = false;
}

// The other outputs go into the same record, one line per output.
void EMU_PortOutput(const char* port, const u32* values, int count, int hex)
{
    if (spi.fd < 0)
        return;
    if (spi.open)
        spi_flush(true);
    spi.open = false;
    spi_put_number(now_ms);
    spi_put(" ");
    spi_put(port);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < count; i++) {
        spi_put(" ");
        if (hex) {
            char s[3] = {digits[(values[i] >> 4) & 15], digits[values[i] & 15], 0};
            spi_put(s);
        } else {
            spi_put_number(values[i]);
        }
    }
    spi_flush(true);
}

void EMU_HidEnable(int) {}

void EMU_HidReport(const s8* report, int size)
{
    u32 values[UINT8_MAX];
    int n = size < (int)NUM_ELEMS(values) ? size : (int)NUM_ELEMS(values);
    for (int i = 0; i < n; i++)
        values[i] = (u8)report[i];
    EMU_PortOutput("USBHID", values, n, 1);
}

// One millisecond of the tune: the samples the sound card would have played
// in it (44 or 45), so notes end on the same sample as on the card.
static void sound_step()
{
    if (!sound.playing)
        return;
    u32 before = (u64)sound.ms * TONE_SAMPLE_RATE / 1000;
    sound.ms++;
    u32 after = (u64)sound.ms * TONE_SAMPLE_RATE / 1000;
    if (!TONE_Fill(nullptr, after - before, sound.cb))
        sound.playing = false;
}

// The recorder runs from the tick handler: it formats by hand into a fixed
// buffer and writes with plain write().
static void spi_put(const char* s)
{
    for (; *s; s++) {
        if (spi.len == SPI_LINE_SIZE)
            spi_flush(false);
        spi.line[spi.len++] = *s;
    }
}

static void spi_put_number(u32 n)
{
    char digits[11];
    int i = sizeof(digits) - 1;
    digits[i] = 0;
    do {
        digits[--i] = '0' + n % 10;
        n /= 10;
    } while (n);
    spi_put(&digits[i]);
}

static void spi_write()
{
    for (int done = 0; done < spi.len;) {
        ssize_t w = write(spi.fd, spi.line + done, spi.len - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // Reported by the script at its next step: printing is not
            // allowed here.
            if (!spi.error)
                spi.error = w < 0 ? errno : ENOSPC;
            break;
        }
        done += w;
    }
    spi.len = 0;
}

static void spi_flush(bool end_line)
{
    if (end_line && spi.len == SPI_LINE_SIZE)
        spi_write();
    if (end_line)
        spi.line[spi.len++] = '\n';
    spi_write();
}
