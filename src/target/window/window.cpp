// The emulator window (FLTK 1.3): the display enlarged two times, the panel of
// read-only input and channel fields, the keyboard and mouse as the
// transmitter's controls, and the close question. Owns the FLTK widgets; the
// state they show lives in the `gui` record.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <poll.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "inputs.h"
#include "misc.h"
#include "mixer.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/radio.h"
#include "target/common/emu/voice_spawn.h"
#include "target/emu_korax/emu_state.h"
#include "target/window/window.h"

// Window geometry: the display box at the left edge, vertically centred, and
// the panel to its right.
static const int DISPLAY_W = IMAGE_WIDTH * IMAGE_SCALE;
static const int DISPLAY_H = IMAGE_HEIGHT * IMAGE_SCALE;
static const int PANEL_W = 320;
static const int MIN_WINDOW_H = 416;
static const int INPUT_FIELD_W = 60;
// Wide enough for the longest value, "-100.00%", at the field's text size;
// the last column then ends at the window's right edge.
static const int CHANNEL_FIELD_W = 60;
static const int FIELD_H = 15;
static const int FIELD_TEXT_SIZE = 10;
static const int INPUTS_PER_COLUMN = 15;
static const int CHANNEL_ROWS = 4;
static const int CHANNEL_COLUMN_X[] = {306, 406, 516};
static const int BYTES_PER_PIXEL = 3;
// The idle wait of the main loop.
static const int SLEEP_MS = 100;
// Any bit of priority_ready: the main loop runs a pass.
static const u8 ALL_PRIORITIES = 0xff;
// The panel's labels of the four stick axes, by input number 1..4.
static const char* const STICK_LABELS[] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};
static const int SCREENSHOT_KEY = FL_F + 12;
static const int MAX_SCREENSHOTS = 1000;

static_assert(NUM_ELEMS(CHANNEL_COLUMN_X) * CHANNEL_ROWS == NUM_PANEL_CHANNELS, "channel grid");
// The virtual radio's receiver, below the display where nothing else is: its
// link line, then its first twelve servo pulses in three columns of four.
static const int RX_TOP = 284;
static const int RX_LINE_H = 16;
static const int RX_COLUMN_X[] = {30, 115, 200};
static const int RX_ROWS = 4;
static const int RX_FIELD_W = 50;
#define RX_FIELDS 12

class mywin : public Fl_Window {
public:
    mywin(int w, int h) : Fl_Window(w, h) {}
    // Keys go to the simulated controls, which hold the key table (shared
    // with the headless target).
    int handle(int event) override;
};

class image_box : public Fl_Box {
public:
    image_box(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override;
};

// A read-only panel field. It takes no events at all, so it can never take
// the keyboard from the transmitter's keys.
class panel_field : public Fl_Output {
public:
    panel_field(int x, int y, int w, int h, const char* label) : Fl_Output(x, y, w, h)
    {
        copy_label(label);
        clear_visible_focus();
        textsize(FIELD_TEXT_SIZE);
    }
    int handle(int) override { return 0; }
};

volatile bool WINDOW_trace;

static mywin* main_window;
static image_box* image;
static int image_ypos;
// A key or mouse event came that no main-loop pass has seen yet.
static bool input_pending;
static char run_dir[PATH_MAX];
// Last values shown by the panel, so unchanged fields cost nothing.
static s32 shown_input[NUM_TX_INPUTS];
static s32 shown_channel[NUM_PANEL_CHANNELS];
static u32 start_ms;      // when main began
static u32 before_main_ms; // from the process's start to main
static bool display_drawn;
static bool first_frame_reported;
// The receiver panel, shown while the virtual radio is on.
static struct {
    Fl_Box* link;
    Fl_Box* counters;
    panel_field* pulse[RX_FIELDS];
    s32 shown_pulse[RX_FIELDS];
    bool visible;
    char link_text[64];
    char counter_text[96];
} rx_panel;

static void update_channels(void*);
static void build_rx_panel();
static void update_rx_panel();
static void close_window(Fl_Widget*, void*);
static void show_value(Fl_Output* field, s32* shown, s32 value);
static void save_screenshot();
static u32 process_age_ms();

void TARGET_Args(int argc, char** argv)
{
    start_ms = EMU_NowMs();
    before_main_ms = process_age_ms();
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
            if (chdir(argv[++i]) != 0) {
                fprintf(stderr, "korax-emu: cannot change to %s: %s\n", argv[i], strerror(errno));
                exit(2);
            }
        } else if (strcmp(argv[i], "-t") == 0) {
            WINDOW_trace = true;
        } else {
            fprintf(stderr, "usage: korax-emu [-C DIR] [-t]\n");
            exit(2);
        }
    }
    if (!getcwd(run_dir, sizeof(run_dir)))
        run_dir[0] = 0;
}

void LCD_Init()
{
    Fl::visual(FL_RGB);
    int h = DISPLAY_H > MIN_WINDOW_H ? DISPLAY_H : MIN_WINDOW_H;
    main_window = new mywin(DISPLAY_W + PANEL_W, h);
    image_ypos = (h - DISPLAY_H) / 2;
    image = new image_box(0, image_ypos, DISPLAY_W, DISPLAY_H);
    gui = {};
    for (int i = 0; i < NUM_TX_INPUTS; i++) {
        char label[64];
        if (i < (int)NUM_ELEMS(STICK_LABELS))
            snprintf(label, sizeof(label), "%s", STICK_LABELS[i]);
        else
            INPUT_SourceName(label, i + 1);
        int x = i < INPUTS_PER_COLUMN ? 346 : 486;
        int y = i < INPUTS_PER_COLUMN ? 20 * i + 5 : 20 * i - 295;
        gui.raw[i] = new panel_field(x, y, INPUT_FIELD_W, FIELD_H, label);
        shown_input[i] = INT_MIN;
    }
    for (int i = 0; i < CHANNEL_ROWS; i++) {
        for (int col = 0; col < (int)NUM_ELEMS(CHANNEL_COLUMN_X); col++) {
            int ch = col * CHANNEL_ROWS + i;
            char label[8];
            snprintf(label, sizeof(label), "Ch%d", ch + 1);
            gui.final[ch] = new panel_field(CHANNEL_COLUMN_X[col], 20 * i + 331, CHANNEL_FIELD_W, FIELD_H, label);
            shown_channel[ch] = INT_MIN;
        }
    }
    build_rx_panel();
    main_window->end();
    main_window->show();
    main_window->callback(close_window);
    Fl::add_check(update_channels);
    Fl::wait();
    gui.last_redraw = CLOCK_getms();
    gui.init = 1;
}

int PWR_CheckPowerSwitch()
{
    Fl::check();
    // One press of the power key is one switch-off request.
    int off = gui.powerdown;
    gui.powerdown = 0;
    return off;
}

[[noreturn]] void PWR_Shutdown()
{
    EMU_StopTick();
    SOUND_Stop();
    VOICESPAWN_EndAll();
    if (WINDOW_trace)
        tfp_printf("overruns %u\n", (unsigned)EMU_TickOverruns());
    fflush(nullptr);
    _exit(0);
}

// The idle step: waits at most 0.1 s for window events and handles them.
// The tick's signal cuts any wait short every millisecond; going round
// FLTK's whole wait each time would cost as much again as the tick, so the
// wait is a poll on the display connection, and FLTK handles the events
// once the connection has some. The wait ends when the low-priority tick is
// due or the 0.1 s are over, and after a key or mouse event as soon as the
// main loop may run a pass: a pass only runs once a tick has set a bit of
// priority_ready, and a button let go before any pass saw it would be lost.
void PWR_Sleep()
{
    if (EMU_ButtonsPending())
        input_pending = true;
    u32 start = CLOCK_getms();
    Fl::check();
    struct pollfd pfd = {ConnectionNumber(fl_display), POLLIN, 0};
    for (;;) {
        u8 wake = input_pending ? ALL_PRIORITIES : 1 << LOW_PRIORITY;
        if (priority_ready & wake)
            break;
        int left = SLEEP_MS - (int)(CLOCK_getms() - start);
        if (left <= 0)
            break;
        if (XQLength(fl_display)) {
            Fl::check();
            continue;
        }
        if (EMU_IdlePoll(&pfd, left, &priority_ready, wake) > 0)
            Fl::check();
    }
    if (priority_ready)
        input_pending = false;
}

// Busy waits run on the real clock; the pause instruction only eases the core.
void CLOCK_SpinStep()
{
    __builtin_ia32_pause();
}

void EMU_PumpEvents()
{
    Fl::check();
}

void EMU_DisplayChanged()
{
    display_drawn = true;
    image->redraw();
    Fl::check();
}

int mywin::handle(int event)
{
    switch (event) {
    case FL_KEYDOWN: {
        redraw();
        input_pending = true;
        int key = Fl::event_key();
        if (key == SCREENSHOT_KEY)
            save_screenshot();
        else
            EMU_KeyDown(Fl::event_text(), key, Fl::event_shift() ? 1 : 0);
        if (WINDOW_trace)
            tfp_printf("key %d buttons %x\n", key, (unsigned)gui.buttons);
        return 1;
    }
    case FL_KEYUP:
        input_pending = true;
        EMU_KeyUp(Fl::event_text(), Fl::event_key(), Fl::event_shift() ? 1 : 0);
        if (WINDOW_trace)
            tfp_printf("keyup %d buttons %x\n", Fl::event_key(), (unsigned)gui.buttons);
        return 1;
    case FL_PUSH:
    case FL_DRAG:
        input_pending = true;
        EMU_Touch(Fl::event_x(), Fl::event_y() - image_ypos, 1);
        return 1;
    case FL_RELEASE:
        input_pending = true;
        EMU_Touch(0, 0, 0);
        return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    default:
        return Fl_Window::handle(event);
    }
}

void image_box::draw()
{
    const int row = DISPLAY_W * BYTES_PER_PIXEL;
    for (int y = 0; y < IMAGE_HEIGHT; y++) {
        u8* out = &gui.scaled_img[y * IMAGE_SCALE * row];
        const u8* in = &gui.image[y * IMAGE_WIDTH * BYTES_PER_PIXEL];
        for (int x = 0; x < IMAGE_WIDTH; x++, in += BYTES_PER_PIXEL) {
            for (int k = 0; k < IMAGE_SCALE; k++, out += BYTES_PER_PIXEL)
                memcpy(out, in, BYTES_PER_PIXEL);
        }
        for (int k = 1; k < IMAGE_SCALE; k++)
            memcpy(&gui.scaled_img[(y * IMAGE_SCALE + k) * row], &gui.scaled_img[y * IMAGE_SCALE * row], row);
    }
    fl_draw_image(gui.scaled_img, x(), y(), w(), h(), BYTES_PER_PIXEL, 0);
    if (WINDOW_trace && display_drawn && !first_frame_reported) {
        first_frame_reported = true;
        tfp_printf("first frame %u ms after start (%u ms before main)\n",
            (unsigned)(EMU_NowMs() - start_ms + before_main_ms), (unsigned)before_main_ms);
    }
}

// Check callback: runs after each batch of event handling.
static void update_channels(void*)
{
    for (int i = 0; i < NUM_TX_INPUTS; i++)
        show_value((Fl_Output*)gui.raw[i], &shown_input[i], CHAN_ReadInput(i + 1));
    for (int i = 0; i < NUM_PANEL_CHANNELS; i++)
        show_value((Fl_Output*)gui.final[i], &shown_channel[i], Channels[i]);
    update_rx_panel();
}

static void build_rx_panel()
{
    rx_panel.link = new Fl_Box(0, RX_TOP, DISPLAY_W, RX_LINE_H);
    rx_panel.counters = new Fl_Box(0, RX_TOP + RX_LINE_H, DISPLAY_W, RX_LINE_H);
    Fl_Box* lines[] = {rx_panel.link, rx_panel.counters};
    for (Fl_Box* b : lines) {
        // A flat box clears its old text when it is drawn again.
        b->box(FL_FLAT_BOX);
        b->labelsize(FIELD_TEXT_SIZE);
        b->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        b->hide();
    }
    for (int i = 0; i < RX_FIELDS; i++) {
        char label[8];
        snprintf(label, sizeof(label), "S%d", i + 1);
        int x = RX_COLUMN_X[i / RX_ROWS];
        int y = RX_TOP + 2 * RX_LINE_H + 4 + 20 * (i % RX_ROWS);
        rx_panel.pulse[i] = new panel_field(x, y, RX_FIELD_W, FIELD_H, label);
        rx_panel.pulse[i]->hide();
        rx_panel.shown_pulse[i] = INT_MIN;
    }
}

// The receiver's link state, counters and pulses; fields change only when
// what they show does.
static void update_rx_panel()
{
    const struct RxState* st = RADIO_RxState();
    bool on = RADIO_On();
    if (on != rx_panel.visible) {
        rx_panel.visible = on;
        Fl_Widget* lines[] = {rx_panel.link, rx_panel.counters};
        for (Fl_Widget* w : lines) {
            if (on)
                w->show();
            else
                w->hide();
        }
        for (int i = 0; i < RX_FIELDS; i++) {
            if (on)
                rx_panel.pulse[i]->show();
            else
                rx_panel.pulse[i]->hide();
        }
    }
    if (!on)
        return;
    char text[96];
    if (st)
        snprintf(text, sizeof(text), "Receiver %s: %s, channel %u", RADIO_RxName(), RADIO_LinkName(st->link),
                 st->channel);
    else
        snprintf(text, sizeof(text), "Receiver: none for this protocol");
    if (strcmp(text, rx_panel.link_text) != 0) {
        strcpy(rx_panel.link_text, text);
        rx_panel.link->copy_label(text);
        rx_panel.link->redraw();
        if (WINDOW_trace)
            tfp_printf("%s\n", text);
    }
    if (st)
        snprintf(text, sizeof(text), "frames %u  lost %u  fail-safe %u  ignored %u", st->frames, st->lost_frames,
                 st->failsafe_events, st->ignored);
    else
        text[0] = 0;
    if (strcmp(text, rx_panel.counter_text) != 0) {
        strcpy(rx_panel.counter_text, text);
        rx_panel.counters->copy_label(text);
        rx_panel.counters->redraw();
    }
    for (int i = 0; i < RX_FIELDS; i++) {
        s32 us = st && i < st->num_outputs ? st->pulse_us[i] : 0;
        if (us == rx_panel.shown_pulse[i])
            continue;
        rx_panel.shown_pulse[i] = us;
        char v[16];
        if (us)
            snprintf(v, sizeof(v), "%dus", (int)us);
        else
            snprintf(v, sizeof(v), "-");
        rx_panel.pulse[i]->value(v);
    }
}

static void show_value(Fl_Output* field, s32* shown, s32 value)
{
    if (value == *shown)
        return;
    *shown = value;
    char text[16];
    EMU_PanelText(text, sizeof(text), value);
    if (!field->value() || strcmp(field->value(), text) != 0)
        field->value(text);
}

// The close question: Back (also Escape, and closing the question) returns
// to the transmitter, Save & Exit is the default (Return), Exit leaves
// without saving.
static void close_window(Fl_Widget*, void*)
{
    static const char* const ANSWERS[] = {"back", "save", "exit"};
    static const int CHOICES[] = {EMU_CLOSE_BACK, EMU_CLOSE_SAVE, EMU_CLOSE_EXIT};
    char save_exit[64];
    snprintf(save_exit, sizeof(save_exit), "%s && %s", _tr("Save"), _tr("Exit"));
    int choice = fl_choice(" ", _tr("Back"), save_exit, _tr("Exit"));
    if (choice < 0 || choice > 2)
        choice = 0;
    if (WINDOW_trace)
        tfp_printf("close %s\n", ANSWERS[choice]);
    EMU_Close(CHOICES[choice]);
}

// F12: the display as a PNG in the run directory, under the first free name.
static void save_screenshot()
{
    for (int n = 1; n <= MAX_SCREENSHOTS; n++) {
        char path[PATH_MAX + 32];
        snprintf(path, sizeof(path), "%s/screenshot-%03d.png", run_dir, n);
        struct stat st;
        if (stat(path, &st) == 0)
            continue;
        if (EMU_SavePng(path))
            tfp_printf("Screenshot: %s\n", path);
        else
            tfp_printf("Screenshot failed: %s\n", path);
        return;
    }
}

// How long the process has run, from the kernel's record of its start (in
// clock ticks since boot); for the start-up figure of the trace.
static u32 process_age_ms()
{
    FILE* fh = fopen("/proc/self/stat", "r");
    if (!fh)
        return 0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof(buf) - 1, fh);
    fclose(fh);
    buf[n] = 0;
    // Field 22 counts from the one after the command name, which may hold
    // spaces but ends with the last ')'.
    char* p = strrchr(buf, ')');
    unsigned long long start_ticks = 0;
    for (int field = 2; p && field < 22; field++)
        p = strchr(p + 1, ' ');
    if (!p || sscanf(p + 1, "%llu", &start_ticks) != 1)
        return 0;
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    double age = now.tv_sec + now.tv_nsec / 1e9 - (double)start_ticks / sysconf(_SC_CLK_TCK);
    return age > 0 ? (u32)(age * 1000) : 0;
}
