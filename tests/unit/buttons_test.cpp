// Button events: press, long press, repeat and release timing, and the
// handler chain with its priorities and press ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buttons.h"
#include "hal.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

namespace {

// Equality leaves out the time, so expected lists can put 0 in the last field. Tests that care
// about timing read it separately.
struct Event {
    int who;
    u32 buttons;
    unsigned flags;
    u32 at;
    bool operator==(const Event& o) const { return who == o.who && buttons == o.buttons && flags == o.flags; }
};

std::vector<Event> events;

// Ties a registered action to the number that identifies it in the event list and to the answer
// its callback gives.
struct Handler {
    int who;
    unsigned consume;
    buttonAction_t action;
};

// The return value steers the handler chain: nonzero ends the walk at this handler, 0 lets the
// next matching one see the event too.
unsigned record(u32 buttons, unsigned flags, void* data)
{
    Handler* h = (Handler*)data;
    events.push_back({h->who, buttons, flags, CLOCK_getms()});
    return h->consume;
}

const u32 UP = CHAN_ButtonMask(BUT_UP);
const u32 DOWN = CHAN_ButtonMask(BUT_DOWN);
const u32 TRIM = CHAN_ButtonMask(BUT_TRIM_LV_POS);

class Buttons : public ::testing::Test {
protected:
    // The chain and the registered list hold pointers into this array, so the handlers must not
    // move. There is no bounds check: a test may call make at most four times.
    Handler slots[4];
    int used = 0;
    std::vector<Handler*> registered;

    // Handlers live in the fixture so that TearDown can unlink them.
    Handler& make(int who, unsigned consume)
    {
        Handler& h = slots[used++];
        h.who = who;
        h.consume = consume;
        return h;
    }

    // The scanner's state outlives a test, so the buttons are released and scanned first. Clearing
    // comes last, to drop whatever that produced.
    void SetUp() override
    {
        gui.buttons = 0;
        run(50);
        events.clear();
    }
    void TearDown() override
    {
        gui.buttons = 0;
        run(50);
        // The slots die with the fixture, and a record left in the chain would dangle. A handler
        // the test has already unregistered may appear here again, which does no harm.
        for (Handler* h : registered)
            BUTTON_UnregisterCallback(&h->action);
        events.clear();
    }
    void add(Handler* h, u32 mask, unsigned flags)
    {
        h->action = {};
        BUTTON_RegisterCallback(&h->action, mask, flags, record, h);
        registered.push_back(h);
    }
    // Runs the event loop's button scan every 10 ms.
    static void run(u32 ms)
    {
        // Time moves on before each scan, so run(10) is exactly one scan, at the time CLOCK_getms
        // then shows.
        for (u32 t = 0; t < ms; t += 10) {
            SIM_RunMs(10);
            BUTTON_Handler();
        }
    }
};

const unsigned ALL = BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS;

TEST_F(Buttons, HoldGivesPressLongPressesAndReleaseWithLongPress)
{
    Handler& h = make(1, 1);
    add(&h, UP, ALL);
    gui.buttons = UP;
    run(10);
    u32 pressed_at = CLOCK_getms();
    // The release is scanned 750 ms after the press, past the third long press at 710 and before a
    // fourth would be due at 810.
    run(740);
    gui.buttons = 0;
    run(10);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], (Event{1, UP, BUTTON_PRESS, 0}));
    const u32 long_at[] = {510, 610, 710};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(events[1 + i], (Event{1, UP, BUTTON_LONGPRESS, 0}));
        EXPECT_EQ(events[1 + i].at - pressed_at, long_at[i]);
    }
    EXPECT_EQ(events[4], (Event{1, UP, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, 0}));
    // Pins the number itself, 64 + 2, which the symbolic check above would not notice changing.
    EXPECT_EQ(events[4].flags, 66u);
}

TEST_F(Buttons, TapGivesPressAndPlainRelease)
{
    Handler& h = make(1, 1);
    add(&h, UP, ALL);
    gui.buttons = UP;
    run(100);
    gui.buttons = 0;
    run(10);
    const std::vector<Event> want = {{1, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_RELEASE, 0}};
    EXPECT_EQ(events, want);
}

// Down pressed while Up is in long press gives no press; its release carries
// the long-press flag and reaches the owner of the press only if it takes Down.
TEST_F(Buttons, SecondButtonDuringLongPressIsNoPress)
{
    const struct {
        u32 mask;
        std::vector<Event> want;
    } cases[] = {
        {UP | DOWN, {{1, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_LONGPRESS, 0},
                     {1, DOWN, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, 0}}},
        {UP, {{1, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_LONGPRESS, 0}}},
    };
    for (const auto& c : cases) {
        Handler& h = make(1, 1);
        add(&h, c.mask, ALL);
        gui.buttons = UP;
        // The first scan, at 10 ms, gives the press, and the last, at 520 ms, is 510 ms later,
        // just when the first long press is due.
        run(520);
        gui.buttons = UP | DOWN;
        run(10);
        gui.buttons = UP;
        run(10);
        // Compared while Up is still held, so neither list has a release of Up.
        EXPECT_EQ(events, c.want) << c.mask;
        gui.buttons = 0;
        run(10);
        // Without this the first case's handler would stay in the chain and record events during
        // the second case.
        BUTTON_UnregisterCallback(&h.action);
        events.clear();
    }
}

TEST_F(Buttons, InterruptStopsLongPressUntilNextPress)
{
    Handler& h = make(1, 1);
    add(&h, UP, ALL);
    gui.buttons = UP;
    run(520);
    BUTTON_InterruptLongPress();
    // Long enough for several repeats, yet the count stays at two: the press and the one long
    // press before the interrupt. The release still carries the long-press flag.
    run(500);
    EXPECT_EQ(events.size(), 2u);
    gui.buttons = 0;
    run(10);
    gui.buttons = UP;
    run(520);
    gui.buttons = 0;
    run(10);
    const std::vector<Event> want = {
        {1, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_LONGPRESS, 0}, {1, UP, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, 0},
        {1, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_LONGPRESS, 0}, {1, UP, BUTTON_RELEASE | BUTTON_HAD_LONGPRESS, 0}};
    EXPECT_EQ(events, want);
}

TEST_F(Buttons, OverlappingRegistrationWarnsAndGetsOnlyUnconsumedEvents)
{
    Handler& first = make(1, 1);
    Handler& second = make(2, 1);
    Handler& priority = make(3, 1);
    add(&priority, UP, ALL | BUTTON_PRIORITY);
    add(&first, TRIM, ALL);
    testing::internal::CaptureStdout();
    add(&second, TRIM | UP, BUTTON_PRESS);
    std::string out = testing::internal::GetCapturedStdout();
    // The text shows the whole mask of the new record, 800 for Up plus 2 for the trim button, and
    // its flags. It is only a warning: the second handler is registered and gets a press below.
    EXPECT_EQ(out, "WARNING: Button 00000802 with flags 1 is already assigned\n");

    // The first consumes: the second never sees the press.
    gui.buttons = TRIM;
    run(10);
    gui.buttons = 0;
    run(10);
    // When the first declines, the walk goes on to the second.
    first.consume = 0;
    gui.buttons = TRIM;
    run(10);
    gui.buttons = 0;
    run(10);
    // The second press reaches both handlers, but its release reaches neither: the second handler
    // consumed the press and is registered for presses only.
    const std::vector<Event> want = {
        {1, TRIM, BUTTON_PRESS, 0}, {1, TRIM, BUTTON_RELEASE, 0},
        {1, TRIM, BUTTON_PRESS, 0}, {2, TRIM, BUTTON_PRESS, 0}};
    EXPECT_EQ(events, want);
}

TEST_F(Buttons, PriorityHandlersComeFirstNewestFirst)
{
    // All three decline the event, so a single press walks the whole chain and shows its order.
    Handler& plain = make(1, 0);
    Handler& older = make(2, 0);
    Handler& newer = make(3, 0);
    add(&plain, UP, ALL);
    add(&older, UP, ALL | BUTTON_PRIORITY);
    add(&newer, UP, ALL | BUTTON_PRIORITY);
    gui.buttons = UP;
    run(10);
    const std::vector<Event> want = {{3, UP, BUTTON_PRESS, 0}, {2, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_PRESS, 0}};
    EXPECT_EQ(events, want);
}

TEST_F(Buttons, RegisteringTwiceKeepsOneRecordAtTheNewPosition)
{
    Handler& a = make(1, 0);
    Handler& b = make(2, 0);
    add(&a, UP, ALL);
    add(&b, UP, ALL);
    testing::internal::CaptureStdout();
    // Calls the function directly because add would zero the record while it is still linked.
    BUTTON_RegisterCallback(&a.action, UP, ALL, record, &a);   // moves a behind b
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "WARNING: Button 00000800 with flags 7 is already assigned\n");
    gui.buttons = UP;
    run(10);
    // Two events, not three, show that the old entry was removed rather than linked twice.
    const std::vector<Event> want = {{2, UP, BUTTON_PRESS, 0}, {1, UP, BUTTON_PRESS, 0}};
    EXPECT_EQ(events, want);
    BUTTON_UnregisterCallback(&a.action);
    BUTTON_UnregisterCallback(&a.action);   // no effect the second time
}

TEST(ButtonNames, Names)
{
    EXPECT_STREQ(INPUT_ButtonName(BUT_NONE), "None");
    EXPECT_STREQ(INPUT_ButtonName(BUT_TRIM_LV_NEG), "TRIMLV-");
    EXPECT_STREQ(INPUT_ButtonName(BUT_TRIM_RH_POS), "TRIMRH+");
    EXPECT_STREQ(INPUT_ButtonName(BUT_EXIT), "Exit");
    // An index at or past the end gives an empty string, not a null pointer, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ(INPUT_ButtonName(BUT_LAST), "");
    EXPECT_STREQ(INPUT_ButtonName(200), "");
}

}  // namespace
