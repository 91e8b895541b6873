// The scratch directory of the fuzz targets: made once, filled with a copy of
// the shipped data, removed again when the process ends normally.
#include "fuzz_input.h"

#include <fcntl.h>
#include <cerrno>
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

// Empty until FUZZ_Setup has made the directory, so it doubles as the made-once flag.
std::filesystem::path scratch;

void remove_scratch()
{
    // Passing an error_code keeps file system errors from being thrown out of an exit handler. The
    // process leaves the directory before deleting it.
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(scratch, ec);
}

// Call this straight after the failing call, since perror reads errno. abort skips the atexit
// handlers, so the scratch directory stays on disk.
[[noreturn]] void fail(const char* name)
{
    perror(name);
    abort();
}

// The whole file `name`, retrying interrupted calls.
std::string read_all(const char* name)
{
    int fd;
    while ((fd = open(name, O_RDONLY | O_CLOEXEC)) < 0)
        if (errno != EINTR)
            fail(name);
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(name);
        if (n == 0)
            break;
        // Appending by count keeps zero bytes in the file's content.
        text.append(buf, (size_t)n);
    }
    close(fd);
    return text;
}

// Writes the whole of data as the file `name`, retrying interrupted calls.
void write_all(const char* name, const uint8_t* data, size_t size)
{
    int fd;
    while ((fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0)
        if (errno != EINTR)
            fail(name);
    // write may take only part of the data: if 4096 of 5000 bytes go out, the next pass writes 904
    // from offset 4096. With size 0 the loop is skipped and the file is left empty.
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(name);
        done += (size_t)n;
    }
    // An interrupted close is accepted, not retried, because Linux has already released the
    // descriptor by then.
    if (close(fd) != 0 && errno != EINTR)
        fail(name);
}

}  // namespace

void FUZZ_Setup()
{
    if (!scratch.empty())
        return;
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/korax-fuzz.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        abort();
    }
    scratch = tmpl;
    // Copied before the working directory changes, so a relative source path still resolves.
    std::filesystem::copy(SHIPPED_DATA_DIR, scratch, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(scratch);
    atexit(remove_scratch);
    if (!getenv("KORAX_FUZZ_VERBOSE")) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            // Only stdout is redirected; perror messages and file differences still reach stderr.
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
    }
}

void FUZZ_WriteFile(const char* name, const uint8_t* data, size_t size)
{
    FUZZ_Setup();
    write_all(name, data, size);
}

void FUZZ_CopyFile(const char* from, const char* to)
{
    // Reads the source completely before the target is truncated. Relative names resolve in the
    // scratch directory only once FUZZ_Setup has run.
    std::string text = read_all(from);
    write_all(to, (const uint8_t*)text.data(), text.size());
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
    // Closes dialogs until none is modal, including those left by an earlier input in this
    // process.
    while (guiObject_t* dialog = GUI_IsModal())
        DialogClose(dialog, 0);
    PAGE_SetModal(0);
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    GUI_RefreshScreen();
}

void FUZZ_ExpectSameFiles(const char* a, const char* b)
{
    std::string ta = read_all(a);
    std::string tb = read_all(b);
    // Compares every byte, so a difference in spacing or line order also counts.
    if (ta == tb)
        return;
    fprintf(stderr, "%s and %s differ:\n--- %s\n%s\n--- %s\n%s\n", a, b, a, ta.c_str(), b, tb.c_str());
    abort();
}
