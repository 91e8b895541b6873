// Cost of a full redraw (the background, every object, the frame handed to the
// display) of the main page and of the Mixer list, with the shipped data and
// the current model of the shipped settings, started as the firmware starts.
//
//   redraw_bench                        Google Benchmark timing of both redraws
//   redraw_bench --redraws N PAGE       N full redraws of PAGE ("main" or
//       "mixer") and exits. For exact figures:
//       valgrind --tool=callgrind --toggle-collect='GUI_DrawScreen()' redraw_bench --redraws 20 main
//   (instructions per redraw = the collected total / N)
// Figures are taken in the default build (RelWithDebInfo); `make bench`
// prints them all.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/display.h"
#include "config/language.h"
#include "config/model_store.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "hal.h"
#include "mixer.h"
#include "pages/128x64x1/pages.h"
#include "screen/lcd.h"
#include "target/sim/sim.h"

namespace {

std::string run_dir;

// Starts the firmware's pages on a scratch copy of the shipped data, so that
// nothing the pages write reaches the tracked files.
bool start(const char* page)
{
    char tmpl[] = "/tmp/korax-redraw-bench.XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    std::string dir = tmpl;
    run_dir = run_dir.empty() ? dir : run_dir + " " + dir;
    std::string cmd = std::string(STAGE_SCRIPT) + " " + DATA_DIR + " " + dir;
    if (system(cmd.c_str()) != 0 || chdir((dir + "/filesystem/korax").c_str()) != 0)
        return false;
    CLOCK_Init();
    LCD_Init();
    CONFIG_LoadTx();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(CONFIG_GetCurrentModel());
    CONFIG_ReadLang(Transmitter.language);
    LCD_SetFont(DEFAULT_FONT.font);
    LCD_SetFontColor(DEFAULT_FONT.font_color);
    Transmitter.splash_delay = 0;
    MIXER_Init();
    PAGE_Init();
    if (strcmp(page, "mixer") == 0)
        PAGE_ChangeByID(PAGEID_MIXER, 0);
    else if (strcmp(page, "main") != 0)
        return false;
    // A few user-interface passes, so the page shows what it shows in use.
    for (int i = 0; i < 5; i++) {
        SIM_RunMs(100);
        PAGE_Event();
        GUI_RefreshScreen();
    }
    return true;
}

// The scratch copies go when the program ends (the fonts are read while drawing).
void clean_up()
{
    if (!run_dir.empty() && system(("rm -rf " + run_dir).c_str()) != 0)
        fprintf(stderr, "redraw_bench: cannot remove %s\n", run_dir.c_str());
}

void BM_FullRedraw(benchmark::State& state, const char* page)
{
    if (!start(page)) {
        state.SkipWithError("cannot start the pages");
        return;
    }
    for (auto _ : state)
        GUI_DrawScreen();
}
BENCHMARK_CAPTURE(BM_FullRedraw, main, "main");
BENCHMARK_CAPTURE(BM_FullRedraw, mixer, "mixer");

}  // namespace

int main(int argc, char** argv)
{
    atexit(clean_up);
    if (argc == 4 && strcmp(argv[1], "--redraws") == 0) {
        if (!start(argv[3])) {
            fprintf(stderr, "redraw_bench: cannot show page %s\n", argv[3]);
            return 2;
        }
        long n = atol(argv[2]);
        for (long i = 0; i < n; i++)
            GUI_DrawScreen();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
