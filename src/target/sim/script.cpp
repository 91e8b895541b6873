// The korax-sim command line and its script: one command a line, read whole
// and checked before the firmware starts, then run on virtual time from the
// main loop's idle steps. Owns the parsed script and the running position.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buttons.h"
#include "hal.h"
#include "mixer.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/radio.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

// A press holds its button this long unless the script says otherwise, and
// every press and release is followed by this much more time.
static const int PRESS_MS = 100;
static const int AFTER_PRESS_MS = 100;
// Time after each key event of `key TEXT`.
static const int KEY_MS = 20;
// `power` gives up when the firmware has not powered off in this time.
static const u32 POWER_OFF_LIMIT_MS = 600000;
// A bad line, or a command that failed (a file it could not write).
static const int EXIT_BAD_SCRIPT = 2;
// Bad input and a command that fails at run time both give status 2; the message on standard error
// tells them apart.
static const int EXIT_FAILED = 2;

enum Op {
    OP_WAIT,
    OP_PRESS,
    OP_HOLD,
    OP_RELEASE,
    OP_KEY,
    OP_SCREENSHOT,
    OP_CHANNELS,
    OP_INPUTS,
    OP_POWER,
    OP_CLOSE,
    OP_SPI_ON,
    OP_SPI_OFF,
    OP_RADIO,
};

// One parsed script line. parse_line fills it, run_stage acts on it, and the line number is kept
// so that a failure at run time can still name its place in the script.
struct Command {
    enum Op op;
    int line;
    // Counted from 1, with 0 for no button; run_stage subtracts 1 because EMU_ButtonDown and
    // EMU_ButtonUp take the bit number.
    int button;       // button number for press, hold, release
    u32 ms;           // wait and press times; close: the answer
    std::string text; // key text, file name
};

struct ButtonName {
    const char* name;
    int button;
};
static const struct ButtonName BUTTON_NAMES[] = {
    {"LEFT", BUT_LEFT}, {"RIGHT", BUT_RIGHT}, {"UP", BUT_UP}, {"DOWN", BUT_DOWN},
    {"ENTER", BUT_ENTER}, {"EXIT", BUT_EXIT},
    {"TRIM_LV_NEG", BUT_TRIM_LV_NEG}, {"TRIM_LV_POS", BUT_TRIM_LV_POS},
    {"TRIM_RV_NEG", BUT_TRIM_RV_NEG}, {"TRIM_RV_POS", BUT_TRIM_RV_POS},
    {"TRIM_LH_NEG", BUT_TRIM_LH_NEG}, {"TRIM_LH_POS", BUT_TRIM_LH_POS},
    {"TRIM_RH_NEG", BUT_TRIM_RH_NEG}, {"TRIM_RH_POS", BUT_TRIM_RH_POS},
};
// Compares only the number of entries, so a button added without a name here stops the build.
static_assert(NUM_ELEMS(BUTTON_NAMES) == NUM_BUTTONS, "every button has a script name");

static std::vector<struct Command> script;
static bool have_script;
static size_t pc;        // the command running
// Number of run_stage calls made so far for script[pc]; back to 0 when the command reports that it
// is done.
static int stage;        // how far the running command has got
static u32 resume_at;    // virtual time at which the running command goes on
static std::string start_dir;
// An index into script, so that a write error noticed much later is reported with the right line;
// SIZE_MAX means that no record is running.
static size_t spi_command = SIZE_MAX; // the `spi on` of the running record

[[noreturn]] static void usage();
[[noreturn]] static void bad_line(int line, const char* fmt, ...);
[[noreturn]] static void failed(const struct Command& c, const char* fmt, ...);
static void load_script(FILE* fh);
static void parse_line(char* text, int line);
static int run_stage(const struct Command& c, int st, int* moved);
static std::string out_path(const std::string& name);
static int print_line(const char* fmt, ...);
static void check_record();
static void end_record();

// The order matters: the directory changes first, so a relative script path is looked up in DIR.
// Without a script name, or with "-", the script comes from standard input.
void TARGET_Args(int argc, char** argv)
{
    const char* dir = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-C") == 0 && i + 1 < argc)
            dir = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1])
            usage();
        else if (!file)
            file = argv[i];
        else
            usage();
    }
    if (dir && chdir(dir) != 0) {
        fprintf(stderr, "korax-sim: cannot change to %s: %s\n", dir, strerror(errno));
        exit(EXIT_BAD_SCRIPT);
    }
    // Taken after the change of directory, so output names resolve against DIR. If getcwd fails,
    // start_dir stays empty and out_path leaves the names as they are.
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)))
        start_dir = cwd;
    FILE* fh = stdin;
    if (file && strcmp(file, "-") != 0 && !(fh = fopen(file, "r"))) {
        fprintf(stderr, "korax-sim: cannot read %s: %s\n", file, strerror(errno));
        exit(EXIT_BAD_SCRIPT);
    }
    load_script(fh);
    if (fh != stdin)
        fclose(fh);
    // Set last: until the whole script has parsed, SCRIPT_Due reports nothing to run.
    have_script = true;
}

int SCRIPT_Due()
{
    // The signed difference keeps the comparison right when the 32-bit clock wraps: with resume_at
    // 0xfffffff6 and the clock at 5 the difference is 15, so the command is due.
    return have_script && (s32)(CLOCK_getms() - resume_at) >= 0;
}

// Runs stages until one asks for time that has not passed yet. A wait of 0 leaves the command due,
// so its next stage runs in the same call. The result tells PWR_Sleep that a control moved and the
// main loop needs a pass.
int SCRIPT_RunDue()
{
    int moved = 0;
    check_record();
    while (SCRIPT_Due()) {
        // The end of the script ends the run, so an empty script exits with status 0 on the first
        // call.
        if (pc >= script.size())
            SCRIPT_Exit(0);
        int wait = run_stage(script[pc], stage++, &moved);
        if (wait < 0) {
            pc++;
            stage = 0;
        } else {
            // Counted from now, not from the old resume_at, so a step that ran late moves all
            // later ones back.
            resume_at = CLOCK_getms() + wait;
        }
    }
    return moved;
}

// Called from LCD_Init once gui has been cleared; pressing earlier would lose the buttons. Only
// the unbroken run of hold and release commands at the script's current position is taken, with no
// time passing, so the firmware can start with buttons already down.
void SCRIPT_WindowBuilt()
{
    int moved;
    while (have_script && pc < script.size() && (script[pc].op == OP_HOLD || script[pc].op == OP_RELEASE))
        run_stage(script[pc++], 0, &moved);
}

// Runs stage `st` of a command; returns the milliseconds until its next stage,
// or -1 when it is done. Sets *moved when a control changed.
static int run_stage(const struct Command& c, int st, int* moved)
{
    switch (c.op) {
    case OP_WAIT:
        // The cast cannot turn negative, which would mean done, because parse_ms refuses values
        // above INT_MAX.
        return st == 0 ? (int)c.ms : -1;
    case OP_PRESS:
        *moved = 1;
        // "press ENTER 250" goes down at stage 0, up 250 ms later at stage 1, and is done after
        // another 100 ms at stage 2: 350 ms in all.
        if (st == 0) {
            EMU_ButtonDown(c.button - 1);
            return c.ms;
        }
        if (st == 1) {
            EMU_ButtonUp(c.button - 1);
            return AFTER_PRESS_MS;
        }
        return -1;
    case OP_HOLD:
        EMU_ButtonDown(c.button - 1);
        *moved = 1;
        return -1;
    case OP_RELEASE:
        EMU_ButtonUp(c.button - 1);
        *moved = 1;
        return -1;
    case OP_KEY: {
        // Stage 2i is the key-down of character i, stage 2i + 1 its key-up,
        // as the window gets them: key-up carries no text.
        size_t i = st / 2;
        // For "ab", stages 0 to 3 send the four events and stage 4 gives i = 2, which ends the
        // command after 80 ms.
        if (i >= c.text.size())
            return -1;
        char ch = c.text[i];
        int upper = ch >= 'A' && ch <= 'Z';
        // A capital is sent as the lower-case key code with shift set: 'A' (65) becomes 97. Other
        // characters keep their own code without shift, and the cast keeps bytes above 127 from
        // becoming negative codes.
        int key = upper ? ch + 32 : (u8)ch;
        char text[2] = {ch, 0};
        if (st % 2 == 0)
            EMU_KeyDown(text, key, upper);
        else
            EMU_KeyUp("", key, upper);
        *moved = 1;
        return KEY_MS;
    }
    case OP_SCREENSHOT: {
        std::string path = out_path(c.text);
        size_t n = path.size();
        // Case does not matter, and every other ending gives a PNG. The length test keeps n - 4
        // from going below zero on short names.
        int is_pbm = n >= 4 && strcasecmp(path.c_str() + n - 4, ".pbm") == 0;
        // Cleared so that a failure that sets no errno prints "write error" and not the text of
        // some older error.
        errno = 0;
        if (!(is_pbm ? EMU_SavePbm(path.c_str()) : EMU_SavePng(path.c_str())))
            failed(c, "cannot write %s: %s", path.c_str(), errno ? strerror(errno) : "write error");
        return -1;
    }
    case OP_CHANNELS: {
        std::string s = "channels";
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            s += " " + std::to_string(Channels[i]);
        if (!print_line("%s\n", s.c_str()))
            failed(c, "cannot write the output: %s", strerror(errno));
        return -1;
    }
    case OP_INPUTS: {
        std::string s = "inputs";
        for (int i = 1; i <= NUM_TX_INPUTS; i++)
            s += " " + std::to_string(CHAN_ReadInput(i));
        if (!print_line("%s\n", s.c_str()))
            failed(c, "cannot write the output: %s", strerror(errno));
        return -1;
    }
    case OP_POWER:
        // Key-down and key-up go out together, then the script waits up to ten minutes of virtual
        // time. A successful switch-off never comes back here: PWR_Shutdown leaves through
        // SCRIPT_Exit.
        if (st == 0) {
            EMU_KeyDown("'", '\'', 0);
            EMU_KeyUp("", '\'', 0);
            *moved = 1;
            return POWER_OFF_LIMIT_MS;
        }
        // failed() does not return, so control cannot run on into OP_CLOSE.
        failed(c, "the firmware did not power off within %u ms", POWER_OFF_LIMIT_MS);
    case OP_CLOSE:
        // If EMU_Close returns, as for "back" or a failed save, the script goes on with its next
        // command.
        EMU_Close((int)c.ms);
        *moved = 1;
        return -1;
    case OP_SPI_ON:
        // The old record is closed while spi_command still points at its own line, so an error in
        // it is not blamed on this command.
        end_record();
        spi_command = pc;
        if (!SIM_SpiOn(out_path(c.text).c_str()))
            failed(c, "cannot write %s: %s", c.text.c_str(), strerror(errno));
        return -1;
    case OP_SPI_OFF:
        // Without a running record this does nothing, so a stray "spi off" is no error.
        end_record();
        return -1;
    case OP_RADIO: {
        char out[512];
        RADIO_Command(c.text.c_str(), out, sizeof(out));
        if (out[0] && !print_line("%s\n", out))
            failed(c, "cannot write the output: %s", strerror(errno));
        return -1;
    }
    }
    return -1;
}

// parse_line cuts up the buffer in place and getline reuses it, so whatever a command keeps must
// be copied into its std::string.
static void load_script(FILE* fh)
{
    char* buf = nullptr;
    size_t cap = 0;
    int line = 0;
    while (getline(&buf, &cap, fh) >= 0)
        parse_line(buf, ++line);
    free(buf);
}

static bool parse_ms(const char* s, u32* ms)
{
    if (!s || !*s)
        return false;
    char* end;
    errno = 0;
    unsigned long v = strtoul(s, &end, 10);
    // strtoul would accept "-1" and wrap it to a huge value, hence the sign test. *end refuses
    // "10x", errno catches overflow, and the INT_MAX limit suits run_stage's int result and the
    // signed comparison in SCRIPT_Due.
    if (*end || errno || s[0] == '-' || s[0] == '+' || v > INT_MAX)
        return false;
    *ms = (u32)v;
    return true;
}

// A missing name also gives 0, so the caller reports it as an unknown button.
static int button_number(const char* name)
{
    for (const struct ButtonName& b : BUTTON_NAMES)
        if (name && strcmp(name, b.name) == 0)
            return b.button;
    return 0;
}

static void parse_line(char* text, int line)
{
    // The cut comes before any parsing, so '#' starts a comment even inside a key text or a file
    // name.
    char* hash = strchr(text, '#');
    if (hash)
        *hash = 0;
    const char* sep = " \t\r\n";
    char* rest = nullptr;
    char* word = strtok_r(text, sep, &rest);
    if (!word)
        return;
    // OP_WAIT is the default that the wait branch relies on: it sets only ms.
    struct Command c = {OP_WAIT, line, 0, 0, ""};
    if (strcmp(word, "key") == 0) {
        // The key text is the rest of the line, without the spaces around it.
        std::string t = rest ? rest : "";
        size_t first = t.find_first_not_of(sep);
        size_t last = t.find_last_not_of(sep);
        if (first == std::string::npos)
            bad_line(line, "key needs a text");
        c.op = OP_KEY;
        // Only the outer blanks go: "key  a b " types "a b", with the space between.
        c.text = t.substr(first, last - first + 1);
        script.push_back(c);
        return;
    }
    if (strcmp(word, "radio") == 0) {
        // The radio module reads the rest of the line itself.
        std::string t = rest ? rest : "";
        char why[160];
        // Checked at load time, so a mistake in a radio line stops the run before the firmware
        // starts.
        if (!RADIO_CheckCommand(t.c_str(), why, sizeof(why)))
            bad_line(line, "%s", why);
        c.op = OP_RADIO;
        c.text = t;
        script.push_back(c);
        return;
    }
    char* args[3] = {};
    int nargs = 0;
    char* a;
    while ((a = strtok_r(nullptr, sep, &rest))) {
        if (nargs == 2)
            bad_line(line, "too many arguments to %s", word);
        args[nargs++] = a;
    }
    // Each branch sets how many arguments it used, and the check at the end refuses the rest:
    // "hold LEFT 50" allows one and reports '50'.
    int max_args = 0;
    if (strcmp(word, "wait") == 0) {
        if (!parse_ms(args[0], &c.ms))
            bad_line(line, "wait needs a time in milliseconds");
        max_args = 1;
    } else if (strcmp(word, "press") == 0 || strcmp(word, "hold") == 0 || strcmp(word, "release") == 0) {
        c.op = word[0] == 'p' ? OP_PRESS : word[0] == 'h' ? OP_HOLD : OP_RELEASE;
        if (!(c.button = button_number(args[0])))
            bad_line(line, "unknown button '%s'", args[0] ? args[0] : "");
        c.ms = PRESS_MS;
        max_args = 1;
        if (c.op == OP_PRESS && args[1]) {
            if (!parse_ms(args[1], &c.ms))
                bad_line(line, "press needs a time in milliseconds");
            max_args = 2;
        }
    } else if (strcmp(word, "screenshot") == 0) {
        c.op = OP_SCREENSHOT;
        if (!args[0])
            bad_line(line, "screenshot needs a file name");
        c.text = args[0];
        max_args = 1;
    } else if (strcmp(word, "channels") == 0) {
        c.op = OP_CHANNELS;
    } else if (strcmp(word, "inputs") == 0) {
        c.op = OP_INPUTS;
    } else if (strcmp(word, "power") == 0) {
        c.op = OP_POWER;
    } else if (strcmp(word, "close") == 0) {
        c.op = OP_CLOSE;
        if (args[0] && strcmp(args[0], "save") == 0)
            c.ms = EMU_CLOSE_SAVE;
        else if (args[0] && strcmp(args[0], "exit") == 0)
            c.ms = EMU_CLOSE_EXIT;
        else if (args[0] && strcmp(args[0], "back") == 0)
            c.ms = EMU_CLOSE_BACK;
        else
            bad_line(line, "close needs save, exit or back");
        max_args = 1;
    } else if (strcmp(word, "spi") == 0) {
        // "spi on" without a file name fails this test and the next, and so ends in the usage
        // message below.
        if (args[0] && strcmp(args[0], "on") == 0 && args[1]) {
            c.op = OP_SPI_ON;
            c.text = args[1];
            max_args = 2;
        } else if (args[0] && strcmp(args[0], "off") == 0) {
            c.op = OP_SPI_OFF;
            max_args = 1;
        } else {
            bad_line(line, "spi needs 'on FILE' or 'off'");
        }
    } else {
        bad_line(line, "unknown command '%s'", word);
    }
    if (nargs > max_args)
        bad_line(line, "unexpected argument '%s'", args[max_args]);
    script.push_back(c);
}

static std::string out_path(const std::string& name)
{
    if (name.empty() || name[0] == '/' || start_dir.empty())
        return name;
    return start_dir + "/" + name;
}

// 0 when standard output takes not all of it.
static int print_line(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had; the limit keeps the loop inside
    // buf, and longer text is cut to 511 bytes.
    if (n > (int)sizeof(buf) - 1)
        n = sizeof(buf) - 1;
    // write may take only part of the text, so each round goes on from what is done; an
    // interrupted call is tried again.
    for (int done = 0; n > 0 && done < n;) {
        ssize_t w = write(1, buf + done, n - done);
        if (w <= 0 && errno != EINTR)
            return 0;
        if (w > 0)
            done += w;
    }
    return 1;
}

// The shared way out for the end of the script and PWR_Shutdown. Closing the record first writes
// its last line, and an error found there exits with EXIT_FAILED in place of the given status.
void SCRIPT_Exit(int status)
{
    end_record();
    exit(status);
}

static void end_record()
{
    // The index is copied before it is cleared, because the message below still needs the line and
    // file name of the record.
    size_t on = spi_command;
    spi_command = SIZE_MAX;
    if (!SIM_SpiOff() && on != SIZE_MAX)
        failed(script[on], "cannot write %s: %s", script[on].text.c_str(), strerror(errno));
}

// A write of the bus record failed in the tick handler: the run stops with
// the line of the `spi on` that started the record.
static void check_record()
{
    // SIM_SpiFailed puts the saved error of the first failed write back into errno, so strerror
    // names that cause and not a later one.
    if (spi_command != SIZE_MAX && SIM_SpiFailed())
        failed(script[spi_command], "cannot write %s: %s", script[spi_command].text.c_str(), strerror(errno));
}

static void usage()
{
    fprintf(stderr, "usage: korax-sim [-C DIR] [SCRIPT]\n");
    exit(EXIT_BAD_SCRIPT);
}

// Callers depend on this not returning: parse_line goes on after each check as if the input were
// good.
static void bad_line(int line, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "korax-sim: line %d: ", line);
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\n");
    va_end(ap);
    exit(EXIT_BAD_SCRIPT);
}

// Names the script line of the command, so a failure at run time reads like a parse error.
static void failed(const struct Command& c, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "korax-sim: line %d: ", c.line);
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\n");
    va_end(ap);
    exit(EXIT_FAILED);
}
