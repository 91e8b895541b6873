// A full-screen redraw of a page of 20 labels in two fonts: time, instructions
// and read system calls per redraw (glyphs are read from the font file for
// every character drawn, so reads per character is the figure to watch).
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/display.h"
#include "gui/gui.h"
#include "hal.h"
#include "screen/lcd.h"

namespace {

const int NUM_LABELS = 20;
guiLabel_t labels[NUM_LABELS];
char texts[NUM_LABELS][16];

// Read system calls of this process so far.
long read_calls()
{
    FILE* f = fopen("/proc/self/io", "r");
    long n = -1;
    char line[64];
    while (f && fgets(line, sizeof(line), f)) {
        if (sscanf(line, "syscr: %ld", &n) == 1)
            break;
    }
    if (f)
        fclose(f);
    return n;
}

// A user-space instruction counter, or -1 where the kernel does not allow one.
int open_instruction_counter()
{
    struct perf_event_attr attr;
    memset(&attr, 0, sizeof(attr));
    attr.size = sizeof(attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    return (int)syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
}

void build_page(int* chars)
{
    GUI_RemoveAllObjects();
    *chars = 0;
    for (int i = 0; i < NUM_LABELS; i++) {
        snprintf(texts[i], sizeof(texts[i]), i % 2 ? "Ch%02d +100%%" : "Mix %02d Off", i);
        const struct LabelDesc* style = i % 2 ? &TINY_FONT : &LABEL_FONT;
        GUI_CreateLabelBox(&labels[i], (i % 2) * 64, (i / 2) * 6, 64, 6, style, nullptr, nullptr, texts[i]);
        *chars += strlen(texts[i]);
    }
}

void BM_FullRedraw20Labels(benchmark::State& state)
{
    // The shipped fonts and theme, read only.
    std::string data = __FILE__;
    data = data.substr(0, data.rfind('/')) + "/../data/filesystem/korax";
    if (chdir(data.c_str()) != 0) {
        state.SkipWithError("no shipped data");
        return;
    }
    LCD_Init();
    CONFIG_ReadDisplay();
    int chars;
    build_page(&chars);
    GUI_DrawScreen();
    int counter = open_instruction_counter();
    long long instructions = 0;
    long reads_before = read_calls();
    for (auto _ : state) {
        if (counter >= 0) {
            ioctl(counter, PERF_EVENT_IOC_RESET, 0);
            ioctl(counter, PERF_EVENT_IOC_ENABLE, 0);
        }
        GUI_RedrawAllObjects();
        GUI_RefreshScreen();
        if (counter >= 0) {
            ioctl(counter, PERF_EVENT_IOC_DISABLE, 0);
            long long n = 0;
            if (read(counter, &n, sizeof(n)) == sizeof(n))
                instructions += n;
        }
    }
    // The counter's own read() calls and /proc reads are not redraw reads.
    long reads = read_calls() - reads_before - (counter >= 0 ? (long)state.iterations() : 0) - 1;
    double per_redraw = (double)reads / state.iterations();
    state.counters["chars"] = chars;
    state.counters["reads"] = per_redraw;
    state.counters["reads_per_char"] = per_redraw / chars;
    if (counter >= 0) {
        state.counters["instructions"] = (double)instructions / state.iterations();
        close(counter);
    }
    GUI_RemoveAllObjects();
}
BENCHMARK(BM_FullRedraw20Labels);

}  // namespace

BENCHMARK_MAIN();
