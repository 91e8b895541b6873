// The data logger on a datalog.bin in a scratch directory: record sizes, the
// bytes of header and data records, resuming a log, reset, a full file, and
// damaged files that must not be written into.
#include <gtest/gtest.h>

#include <cstring>

#include "datalog.h"
#include "hal.h"
#include "inputs.h"
#include "mixer.h"
#include "model.h"
#include "scratch_dir.h"
#include "target/sim/sim.h"
#include "telemetry.h"
#include "timer.h"

// Drives the data logger against a real file and compares the bytes it leaves with logs built by
// hand. A case picks sources into `Model`, seeds `datalog.bin` and initialises the logger through
// `Start`, lets simulated time pass in `Run`, then reads the file back. `Model`, `Telemetry` and
// the mixer's inputs are globals that outlive a case, so `SetUp` clears them. The length of the
// seeded file is the log's capacity: logging fills its zero bytes and does not make it longer.
typedef std::vector<u8> Bytes;

class Datalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Model, 0, sizeof(Model));
        memset((void*)&Telemetry, 0, sizeof(Telemetry));
        raw = MIXER_GetInputs();
        for (int i = 0; i <= NUM_SOURCES; i++)
            raw[i] = 0;
        // Logging is switched on for every case by default; a case that wants it off has to change
        // the switch or its input.
        Model.datalog.enable = INP_HOLD1;
        raw[INP_HOLD1] = CHAN_MAX_VALUE;
    }
    void TearDown() override
    {
        // The next test starts without the file of this one.
        ScratchDir::write("datalog.bin", "");
        DATALOG_Init();
    }
    // Replaces the selection instead of adding to it, so a case can call it again to stand for a
    // different model.
    static void Select(std::initializer_list<int> sources)
    {
        memset(Model.datalog.source, 0, sizeof(Model.datalog.source));
        for (int s : sources)
            DATALOG_ApplyMask(s, 1);
    }
    static Bytes File()
    {
        std::string s = ScratchDir::read("datalog.bin");
        return Bytes(s.begin(), s.end());
    }
    static void Start(const Bytes& contents)
    {
        ScratchDir::write("datalog.bin", std::string(contents.begin(), contents.end()));
        DATALOG_Init();
    }
    // Runs the logger every 100 ms for `ms`.
    static void Run(u32 ms)
    {
        // The clock moves before the update, so the first update comes at 100 ms. A duration that
        // is no multiple of 100 is rounded up to a whole step.
        for (u32 t = 0; t < ms; t += 100) {
            SIM_SkipMs(100);
            DATALOG_Update();
        }
    }
    static Bytes Header(const u8* source, u8 rate = 0)
    {
        // A header is 20 bytes: 3, the mark 0x7E, the rate and 17 bytes of source mask. `source`
        // must therefore point to at least 17 bytes.
        Bytes h = {3, 0x7E, rate};
        h.insert(h.end(), source, source + 17);
        return h;
    }
    ScratchDir dir;
    volatile s32* raw;
};

TEST_F(Datalog, RecordSizesOfSelections)
{
    struct {
        std::vector<int> sources;
        int size;
    } cases[] = {
        {{DLOG_TIMERS, DLOG_GPSLOC}, 2 + 8},
        {{DLOG_TELEMETRY, DLOG_TELEMETRY + 57}, 4},
        {{DLOG_INPUTS, DLOG_CHANNELS + 1, DLOG_PPM + 7}, 3},
        {{DLOG_GPSALT, DLOG_GPSSPEED, DLOG_GPSTIME}, 12},
        {{}, 0},
    };
    for (auto& c : cases) {
        memset(Model.datalog.source, 0, sizeof(Model.datalog.source));
        for (int s : c.sources)
            DATALOG_ApplyMask(s, 1);
        EXPECT_EQ(DATALOG_GetSize(Model.datalog.source), c.size) << c.sources.size();
    }
    // A null mask stands for every source, which gives the largest payload. The sizes here leave
    // out the 0xFF byte that starts a data record.
    EXPECT_EQ(DATALOG_GetSize(nullptr), 208);
    u8 all[17];
    memset(all, 0xFF, sizeof(all));
    // 17 bytes hold 136 bits for 130 sources, so bits 130 to 135 are set here without naming
    // anything.
    EXPECT_EQ(DATALOG_GetSize(all), 208);   // bits past the last source count for nothing
    // The last case left the mask empty, so a size of 0 afterwards shows that neither out-of-range
    // number selected a source.
    DATALOG_ApplyMask(DLOG_LAST, 1);
    DATALOG_ApplyMask(-1, 1);
    EXPECT_EQ(DATALOG_GetSize(Model.datalog.source), 0);
    char name[32];
    EXPECT_STREQ(DATALOG_Source(name, DLOG_GPSLOC), "GPS Coords");
    EXPECT_STREQ(DATALOG_Source(name, DLOG_CHANNELS), "Ch1");
    EXPECT_STREQ(DATALOG_RateString(4), "60 sec");
    EXPECT_STREQ(DATALOG_RateString(5), "");
}

TEST_F(Datalog, HeaderThenDataRecordsWithClampedPercent)
{
    Model.timer[0].type = TIMER_PERMANENT;
    TIMER_SetValue(0, 65500);
    Telemetry.value[1] = 0x12345;
    Telemetry.gps.latitude = -2;
    Telemetry.gps.longitude = 0x01020304;
    // 100 % is 10000, so these are -150 %, 130 %, 55.99 % and -55.99 %. The first two exceed a
    // signed byte and are clamped; the last two are cut towards zero to 55 and -55.
    raw[INP_AILERON] = -15000;
    raw[INP_ELEVATOR] = 13000;
    raw[INP_THROTTLE] = 5599;
    raw[INP_RUDDER] = -5599;
    Select({DLOG_TIMERS, DLOG_TELEMETRY, DLOG_INPUTS, DLOG_INPUTS + 1, DLOG_INPUTS + 2, DLOG_INPUTS + 3,
            DLOG_GPSLOC});
    Model.datalog.rate = DLOG_RATE_5SEC;
    Start(Bytes(100, 0));
    EXPECT_EQ(DATALOG_Remaining(), 100);
    // The first record is written by the update at 100 ms and the second by the one at 5100 ms; a
    // run of 5000 ms would end just before it.
    Run(5100);
    Bytes f = File();
    Bytes expect = Header(Model.datalog.source, DLOG_RATE_5SEC);
    // Timer 1 in seconds; telemetry value 1 in its low 16 bits; inputs in per
    // cent, -150 % as -128 and +130 % as 127; latitude, then longitude.
    Bytes data = {0xFF, 65, 0, 0x45, 0x23, 0x80, 0x7F, 55, (u8)-55,
                  0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};
    expect.insert(expect.end(), data.begin(), data.end());
    // One record at the start and one 5 s later.
    expect.insert(expect.end(), data.begin(), data.end());
    ASSERT_EQ(f.size(), 100u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + expect.size()), expect);
    // The header and two records of 1 + 16 bytes end at 20 + 2 * 17 = 54. A zero there shows that
    // no third record was started.
    EXPECT_EQ(f[expect.size()], 0);
    EXPECT_EQ(DATALOG_Remaining(), 100 - (int)expect.size());
}

TEST_F(Datalog, ResumesAfterTheLastRecordOfEarlierLogs)
{
    Select({DLOG_INPUTS});
    u8 two[17] = {0};
    two[DLOG_TIMERS] = 0x03;   // timers 1 and 2: 4 bytes
    Bytes log;
    // The middle section has a longer record than its neighbours, so the end is found only if the
    // record size is taken afresh from each header.
    for (const u8* src : {Model.datalog.source, two, Model.datalog.source}) {
        Bytes h = Header(src);
        log.insert(log.end(), h.begin(), h.end());
        int size = 1 + DATALOG_GetSize(src);
        for (int r = 0; r < 2; r++) {
            log.push_back(0xFF);
            // The filler 0x11 is neither 0, 3 nor 0xFF, so a scan that lost step could not mistake
            // payload for the start of a record or the end of the log.
            log.insert(log.end(), size - 1, 0x11);
        }
    }
    size_t end = log.size();
    log.resize(200, 0);
    raw[INP_AILERON] = 3000;
    Start(log);
    EXPECT_EQ(DATALOG_Remaining(), 200 - (int)end);
    Run(100);
    Bytes f = File();
    // A new header is expected although the last one in the file names the same selection: a
    // restarted logger does not continue the earlier section.
    Bytes next = Header(Model.datalog.source);
    next.insert(next.end(), {0xFF, 30});
    EXPECT_EQ(Bytes(f.begin(), f.begin() + end), Bytes(log.begin(), log.begin() + end));
    EXPECT_EQ(Bytes(f.begin() + end, f.begin() + end + next.size()), next);
    // A file whose first byte is 0 is an empty log, whatever follows.
    Bytes empty(50, 0x33);
    empty[0] = 0;
    Start(empty);
    EXPECT_EQ(DATALOG_Remaining(), 50);
}

TEST_F(Datalog, ResetStartsANewLogWithAHeaderAfterFourSeconds)
{
    Select({DLOG_INPUTS});
    Start(Bytes(64, 0));
    Run(3000);
    ASSERT_LT(DATALOG_Remaining(), 64);
    DATALOG_Reset();
    // Reset clears the contents but keeps the length, because the length is the room for the new
    // log.
    EXPECT_EQ(File(), Bytes(64, 0));
    EXPECT_EQ(DATALOG_Remaining(), 64);
    // Stops 100 ms short of the four seconds; the next 200 ms cross them, and header and first
    // record then appear together.
    Run(3900);
    EXPECT_EQ(File(), Bytes(64, 0));
    Run(200);
    Bytes f = File();
    Bytes expect = Header(Model.datalog.source);
    expect.insert(expect.end(), {0xFF, 0});
    EXPECT_EQ(Bytes(f.begin(), f.begin() + expect.size()), expect);
}

TEST_F(Datalog, NothingIsLoggedWithoutTheSwitch)
{
    Select({DLOG_INPUTS});
    Model.datalog.enable = 0;
    Start(Bytes(64, 0));
    Run(3000);
    EXPECT_EQ(File(), Bytes(64, 0));
    // The switch is now assigned but its input is at the negative end, which must count as off
    // just like having no switch.
    Model.datalog.enable = INP_HOLD1;
    raw[INP_HOLD1] = -CHAN_MAX_VALUE;
    Run(3000);
    EXPECT_EQ(File(), Bytes(64, 0));
    // Without a file there is nothing to log into, and nothing left.
    unlink("datalog.bin");
    // The switch is turned on again so that the absent file is the only reason left for not
    // logging.
    raw[INP_HOLD1] = CHAN_MAX_VALUE;
    DATALOG_Init();
    Run(2000);
    EXPECT_EQ(DATALOG_Remaining(), 0);
    EXPECT_FALSE(ScratchDir::exists("datalog.bin"));
}

TEST_F(Datalog, AFullFileStopsAtItsLength)
{
    // A header and two records of 1 + 2 bytes fit into 27 bytes, not three.
    Select({DLOG_TIMERS});
    Start(Bytes(28, 0));
    Run(10000);
    EXPECT_EQ(File().size(), 28u);
    // 20 + 3 + 3 = 26 bytes are used. A third record would end at 29, past the 28 available, so
    // the last two bytes stay free.
    EXPECT_EQ(DATALOG_Remaining(), 28 - 26);
    // A header alone does not fit: nothing is written.
    Start(Bytes(22, 0));
    Run(3000);
    // Header and first record together need 23 bytes, one more than there are, and the logger does
    // not leave a header without a record.
    EXPECT_EQ(File(), Bytes(22, 0));
}

TEST_F(Datalog, AModelWithAnotherSelectionGetsItsOwnHeader)
{
    Select({DLOG_INPUTS});
    Start(Bytes(80, 0));
    Run(100);
    // Another model is loaded: no page told the logger.
    Select({DLOG_INPUTS, DLOG_INPUTS + 1});
    Run(1000);
    Bytes f = File();
    Bytes second = Header(Model.datalog.source);
    second.insert(second.end(), {0xFF, 0, 0});
    // The first section takes 20 + 2 = 22 bytes, so the second header starts at offset 22. Its
    // record carries two inputs and is one byte longer.
    EXPECT_EQ(Bytes(f.begin() + 22, f.begin() + 22 + second.size()), second);
}

TEST_F(Datalog, DamagedFilesAreLeftAloneWithOneLine)
{
    Select({DLOG_INPUTS});
    u8 one[17] = {0};
    // Source n is bit n % 8 of byte n / 8. Byte 16 with 0x04 is thus 16 * 8 + 2 = 130, the first
    // number past the last source, 129.
    one[DLOG_INPUTS / 8] = 1 << (DLOG_INPUTS % 8);
    u8 beyond[17] = {0};
    beyond[16] = 0x04;   // source 130
    Bytes good = Header(one);
    good.insert(good.end(), {0xFF, 5});
    struct {
        const char* what;
        Bytes file;
        // Where the bad record starts, not where the damage lies: the wrong mark 0x7D is the
        // second byte of its header, yet the offset is 0.
        int offset;
    } cases[] = {
        {"an unknown record", {0xFF, 0xFF, 0x42, 0, 0}, 2},
        {"a header without its mark", {3, 0x7D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"a header naming unknown sources", Header(beyond), 0},
        {"a cut-short record", Bytes(good.begin(), good.begin() + 10), 0},
        {"a cut-short record", Bytes(good.begin(), good.end() - 1), 20},
    };
    for (auto& c : cases) {
        Bytes file = c.file;
        testing::internal::CaptureStdout();
        Start(file);
        std::string out = testing::internal::GetCapturedStdout();
        std::string line = std::string("Datalog: datalog.bin holds ") + c.what + " at byte " +
                           std::to_string(c.offset) + "; logging is off until a reset\n";
        EXPECT_EQ(out, line + "num data: 130 data size: 208\n");
        EXPECT_EQ(DATALOG_Remaining(), 0) << c.what;
        Run(2000);
        // The switch is on during the run, so an unchanged file shows that the logger itself
        // refuses to write.
        EXPECT_EQ(File(), file) << c.what;
    }
    // A reset makes the file a log again.
    DATALOG_Reset();
    // The file is still the last case's 21 bytes, and after the reset its whole length is free.
    EXPECT_EQ(DATALOG_Remaining(), (int)cases[4].file.size());
}
