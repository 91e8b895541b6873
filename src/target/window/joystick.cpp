// The USB joystick of the window target on Linux: while the model's protocol
// enables the joystick, a uinput device with one axis per report axis (eight,
// -127..127) and four buttons stands for it on the desktop, so other programs
// (a flight simulator) read the emulator's reports as a joystick. Without a
// writable uinput device the console says so once and the reports go nowhere.
// Owns the device's file descriptor; opened and closed on the main thread,
// written from the tick handler with plain write().
#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "misc.h"
#include "target/common/emu/emu.h"

// The device node; KORAX_UINPUT names another (tests).
static const char DEFAULT_PATH[] = "/dev/uinput";
static const char DEVICE_NAME[] = "Orvane USB joystick";
static const u16 VENDOR_ID = 0x1209;   // pid.codes, the vendor ID of open projects,
static const u16 PRODUCT_ID = 0x0001;  // and its product ID for tests
static const int NUM_AXES = 8;
static const int NUM_BUTTONS = 4;
static const int AXIS_LIMIT = 127;
static const int AXES[NUM_AXES] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE, ABS_RUDDER};
static const int BUTTONS[NUM_BUTTONS] = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP};

static volatile int fd = -1;
static bool told;

static int create_device(int dev);
static int put_event(struct input_event* ev, int n, int type, int code, int value);

void EMU_HidEnable(int on)
{
    if (!on) {
        int dev = fd;
        fd = -1;
        if (dev >= 0) {
            ioctl(dev, UI_DEV_DESTROY);
            close(dev);
        }
        return;
    }
    if (fd >= 0)
        return;
    const char* path = getenv("KORAX_UINPUT");
    if (!path || !path[0])
        path = DEFAULT_PATH;
    int dev = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    int err = dev < 0 ? errno : 0;
    if (dev >= 0 && !create_device(dev)) {
        err = errno;
        close(dev);
        dev = -1;
    }
    if (dev < 0) {
        if (!told)
            tfp_printf("USB joystick: %s is not usable (%s); the reports go nowhere\n", path, strerror(err));
        told = true;
        return;
    }
    tfp_printf("USB joystick: \"%s\" on %s\n", DEVICE_NAME, path);
    fd = dev;
}

// One report: the axes, then the buttons, then the end of the report.
void EMU_HidReport(const s8* report, int size)
{
    int dev = fd;
    if (dev < 0 || size < NUM_AXES + 1)
        return;
    struct input_event ev[NUM_AXES + NUM_BUTTONS + 1];
    int n = 0;
    for (int i = 0; i < NUM_AXES; i++)
        n = put_event(ev, n, EV_ABS, AXES[i], report[i]);
    for (int i = 0; i < NUM_BUTTONS; i++)
        n = put_event(ev, n, EV_KEY, BUTTONS[i], (report[NUM_AXES] >> i) & 1);
    n = put_event(ev, n, EV_SYN, SYN_REPORT, 0);
    // A full queue drops the report; the next one carries the whole state.
    ssize_t w;
    do {
        w = write(dev, ev, sizeof(ev[0]) * n);
    } while (w < 0 && errno == EINTR);
}

static int create_device(int dev)
{
    if (ioctl(dev, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(dev, UI_SET_EVBIT, EV_ABS) < 0 ||
        ioctl(dev, UI_SET_EVBIT, EV_SYN) < 0)
        return 0;
    for (int b : BUTTONS)
        if (ioctl(dev, UI_SET_KEYBIT, b) < 0)
            return 0;
    for (int a : AXES) {
        if (ioctl(dev, UI_SET_ABSBIT, a) < 0)
            return 0;
        struct uinput_abs_setup abs;
        memset(&abs, 0, sizeof(abs));
        abs.code = (u16)a;
        abs.absinfo.minimum = -AXIS_LIMIT;
        abs.absinfo.maximum = AXIS_LIMIT;
        if (ioctl(dev, UI_ABS_SETUP, &abs) < 0)
            return 0;
    }
    struct uinput_setup setup;
    memset(&setup, 0, sizeof(setup));
    setup.id.bustype = BUS_USB;
    setup.id.vendor = VENDOR_ID;
    setup.id.product = PRODUCT_ID;
    strlcpy(setup.name, DEVICE_NAME, sizeof(setup.name));
    return ioctl(dev, UI_DEV_SETUP, &setup) >= 0 && ioctl(dev, UI_DEV_CREATE) >= 0;
}

static int put_event(struct input_event* ev, int n, int type, int code, int value)
{
    memset(&ev[n], 0, sizeof(ev[n]));
    ev[n].type = (u16)type;
    ev[n].code = (u16)code;
    ev[n].value = value;
    return n + 1;
}
