// The "Datalog" page: its rows from the logging switch to the GPS values, the
// On/Off buttons that choose sources, the "Select" row, Reset, and the title
// that counts the bytes left.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "page_util.h"
#include "telemetry.h"

namespace {

std::string ReadLog()
{
    std::ifstream f("datalog.bin", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class DatalogPage : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        memset((void*)&Telemetry, 0, sizeof(Telemetry));   // VAVI: 9 telemetry values
        raw = MIXER_GetInputs();
        raw[INP_HOLD1] = -CHAN_MAX_VALUE;
        std::ofstream("datalog.bin", std::ios::binary) << std::string(200, '\0');
        DATALOG_Init();
    }
    void TearDown() override
    {
        unlink("datalog.bin");
        DATALOG_Init();
        PageTest::TearDown();
    }
    void Open()
    {
        Start();
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_DATALOG, 0);
        GoTo(0);
    }
    static void GoTo(int row)
    {
        GUI_SetSelected(GUI_ShowScrollableRowCol(&gui_objs.u.datalog.scrollable, row, 0));
        GUI_RefreshScreen();
    }
    static int Bit(int src) { return (Model.datalog.source[src / 8] >> (src % 8)) & 1; }
    static int Count()
    {
        int n = 0;
        for (int i = 0; i < DLOG_LAST; i++)
            n += Bit(i);
        return n;
    }
    volatile s32* raw;
};

TEST_F(DatalogPage, TopRows)
{
    Model.datalog.rate = DLOG_RATE_10SEC;
    Model.datalog.enable = INP_HOLD1;
    DATALOG_ApplyMask(DLOG_TIMERS + 1, 1);
    Open();
    screen::ExpectScreen("datalog_top");
}

// Each source row's button toggles its own bit: the timers and the
// protocol's telemetry values, then the inputs from AIL on to the GPS time.
TEST_F(DatalogPage, SourceRowsFollowTheTimersAndTheProtocolsTelemetry)
{
    Open();
    int n = TELEMETRY_GetNumTelemSrc();
    ASSERT_EQ(n, 9);
    struct {
        int row, source;
    } cases[] = {
        {4, DLOG_TIMERS}, {7, DLOG_TIMERS + 3}, {8, DLOG_TELEMETRY}, {n + 7, DLOG_TELEMETRY + n - 1},
        {n + 8, DLOG_INPUTS}, {n + 8 + 30, DLOG_CHANNELS}, {n + 75, DLOG_GPSTIME},
    };
    for (auto& c : cases) {
        GoTo(c.row);
        Press(BUT_ENTER);
        EXPECT_EQ(Bit(c.source), 1) << c.row;
        EXPECT_EQ(Count(), 1) << c.row;
        Press(BUT_ENTER);
        EXPECT_EQ(Count(), 0) << c.row;
    }
    // The list ends with the GPS time.
    GoTo(n + 75);
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    EXPECT_EQ(Count(), 0);
}

TEST_F(DatalogPage, SelectAllAndNoneUnlessLogging)
{
    Open();
    GoTo(3);
    Press(BUT_RIGHT);   // "All"
    Press(BUT_ENTER);
    EXPECT_EQ(Count(), DLOG_LAST);
    // While the logging switch is on the selection stays as it is.
    Model.datalog.enable = INP_HOLD1;
    raw[INP_HOLD1] = CHAN_MAX_VALUE;
    Press(BUT_LEFT);    // "None"
    Press(BUT_ENTER);
    EXPECT_EQ(Count(), DLOG_LAST);
    GoTo(4);
    Press(BUT_ENTER);
    EXPECT_EQ(Bit(DLOG_TIMERS), 1);
    raw[INP_HOLD1] = -CHAN_MAX_VALUE;
    Press(BUT_ENTER);
    EXPECT_EQ(Bit(DLOG_TIMERS), 0);
    GoTo(3);
    Press(BUT_ENTER);
    EXPECT_EQ(Count(), 0);
}

TEST_F(DatalogPage, ResetAndTheCountOfBytesLeft)
{
    Model.datalog.enable = INP_HOLD1;
    raw[INP_HOLD1] = CHAN_MAX_VALUE;
    DATALOG_ApplyMask(DLOG_TIMERS, 1);
    Open();
    EXPECT_EQ(pagemem.u.datalog_page.remaining, 200);
    // One header and one record: the title follows within 5 s.
    DATALOG_Update();
    ASSERT_EQ(DATALOG_Remaining(), 200 - 23);
    Tick(40);
    EXPECT_EQ(pagemem.u.datalog_page.remaining, 200);
    Tick(20);
    EXPECT_EQ(pagemem.u.datalog_page.remaining, 177);
    screen::ExpectScreen("datalog_left");
    GoTo(1);
    Press(BUT_ENTER);
    EXPECT_EQ(DATALOG_Remaining(), 200);
    EXPECT_EQ(pagemem.u.datalog_page.remaining, 200);
    EXPECT_EQ(ReadLog(), std::string(200, '\0'));
}

TEST_F(DatalogPage, TheSwitchIsAnySourceOrAMovedInput)
{
    Open();
    Press(BUT_RIGHT);
    EXPECT_EQ(Model.datalog.enable, INP_AILERON);
    Press(BUT_LEFT);
    EXPECT_EQ(Model.datalog.enable, 0);
}

}  // namespace
