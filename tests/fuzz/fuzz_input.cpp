// The scratch directory of the fuzz targets: made once, filled with a copy of
// the shipped data, removed again when the process ends normally.
#include "fuzz_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/display.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "hal.h"
#include "pages/128x64x1/pages.h"
#include "screen/lcd.h"

namespace {

std::filesystem::path scratch;

void remove_scratch()
{
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(scratch, ec);
}

}  // namespace

void FUZZ_Setup()
{
    if (!scratch.empty())
        return;
    char tmpl[] = "/tmp/korax-fuzz.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        abort();
    }
    scratch = tmpl;
    std::filesystem::copy(SHIPPED_DATA_DIR, scratch, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(scratch);
    atexit(remove_scratch);
    if (!getenv("KORAX_FUZZ_VERBOSE")) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
    }
}

void FUZZ_WriteFile(const char* name, const uint8_t* data, size_t size)
{
    FUZZ_Setup();
    FILE* fh = fopen(name, "wb");
    if (!fh) {
        perror(name);
        abort();
    }
    if (size && fwrite(data, 1, size, fh) != size) {
        perror(name);
        abort();
    }
    fclose(fh);
}

void FUZZ_ShowMainPage()
{
    static int started;
    if (!started) {
        started = 1;
        CONFIG_ReadDisplay();
        LCD_Init();
        Transmitter.splash_delay = 0;
        PAGE_Init();
    }
    while (guiObject_t* dialog = GUI_IsModal())
        DialogClose(dialog, 0);
    PAGE_SetModal(0);
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    GUI_RefreshScreen();
}

void FUZZ_ExpectSameFiles(const char* a, const char* b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::string ta((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
    std::string tb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
    if (ta == tb)
        return;
    fprintf(stderr, "%s and %s differ:\n--- %s\n%s\n--- %s\n%s\n", a, b, a, ta.c_str(), b, tb.c_str());
    abort();
}
