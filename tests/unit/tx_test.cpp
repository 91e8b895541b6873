// The transmitter settings file: defaults, reading hand-made files, the exact
// written form, save-when-changed and the whole-or-nothing save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/filesave.h"
#include "config/tx.h"
#include "misc.h"
#include "mixer.h"
#include "scratch_dir.h"

namespace {

// Compared byte for byte with the written file, so key order, the indented calibration lines and
// the spelling of each word are part of the expectation. The plain keys must stand before the
// first section header, because a key after a header belongs to that section.
const char DEFAULT_TX[] =
    "current_model=1\nlanguage=0\nmusic_shutdown=0\nmode=2\nbrightness=5\ncontrast=5\nvolume=10\n"
    "audio_vol=10\nvibration=0\npower_alarm=0\nbatt_alarm=4100\nbatt_critical=3900\n"
    "batt_warning_interval=30\nsplash_delay=35\n"
    "[calibrate1]\n  max=0\n  min=0\n  zero=0\n[calibrate2]\n  max=0\n  min=0\n  zero=0\n"
    "[calibrate3]\n  max=0\n  min=0\n  zero=0\n[calibrate4]\n  max=0\n  min=0\n  zero=0\n"
    "[calibrate5]\n  max=0\n  min=0\n  zero=0\n[calibrate6]\n  max=0\n  min=0\n  zero=0\n"
    "[autodimmer]\ntimer=20000\ndimvalue=0\n"
    "[countdowntimersettings]\nprealerttime=30000\nprealertinterval=10000\ntimeupinterval=10000\n"
    "[telemetry]\ntemp=celcius\nlength=meters\nalertinterval=15\n";

// Works on the global Transmitter record and on real files named by relative paths. Tests write
// tx.ini by hand, load it, then look at the record, the console text or the file that a save
// leaves behind.
class TxTest : public ::testing::Test {
protected:
    // As a member it is constructed before SetUp runs, so the voice table already has a directory
    // to be copied into.
    ScratchDir dir;
    // Loading the settings also reads the voice table.
    void SetUp() override { ScratchDir::copy_shipped("media/voice.ini"); }
    // Loads with console output captured; returns it.
    std::string load()
    {
        // Google Test allows one stdout capture at a time, so a test must not call load() or
        // save() while it holds a capture of its own.
        testing::internal::CaptureStdout();
        CONFIG_LoadTx();
        return testing::internal::GetCapturedStdout();
    }
    // Goes through the changed-or-not check. Tests that need a file written even from an unchanged
    // record call CONFIG_WriteTx directly.
    std::string save()
    {
        testing::internal::CaptureStdout();
        CONFIG_SaveTxIfNeeded();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(TxTest, DefaultsWrittenAndReadBack)
{
    // There is no tx.ini yet: a missing file must give the defaults without any console message.
    EXPECT_EQ(load(), "");
    EXPECT_EQ(Transmitter.current_model, 1);
    EXPECT_EQ(Transmitter.mode, MODE_2);
    EXPECT_EQ(Transmitter.batt_alarm, 4100);
    EXPECT_EQ(Transmitter.auto_dimmer.timer, 20000u);
    EXPECT_EQ(Transmitter.countdown_timer_settings.timeup_interval, 10000);
    EXPECT_EQ(Transmitter.volume, 10);
    EXPECT_EQ(Transmitter.splash_delay, 35);
    struct Transmitter before = Transmitter;

    testing::internal::CaptureStdout();
    EXPECT_EQ(CONFIG_WriteTx(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ScratchDir::read("tx.ini"), DEFAULT_TX);
    EXPECT_FALSE(ScratchDir::exists("tx.tmp"));

    EXPECT_EQ(load(), "");
    // memcmp takes in the whole record, including fields not checked above, so reading the written
    // file back must reproduce every byte.
    EXPECT_EQ(memcmp(&before, &Transmitter, sizeof(Transmitter)), 0);
}

TEST_F(TxTest, HandMadeFiles)
{
    // The cases share one Transmitter and run in order, so they also show that each load starts
    // from the defaults: batt_alarm is 12000 in the third case and must be 4100 again in the next.
    // The checks are plain function pointers, so their lambdas can capture nothing and read the
    // global record.
    struct Case {
        const char* file;
        const char* console;
        void (*check)();
    } cases[] = {
        {"[telemetry]\ntemp=farenheit\n", "", [] {
             EXPECT_EQ(Transmitter.telem, 0x80);
             EXPECT_EQ(Transmitter.batt_alarm, 4100);
         }},
        {"[Telemetry]\nLength = feet\nlength=meters\nalertinterval=3\n", "", [] {
             // Section and key names match in any letter case, and spaces around the equals sign
             // are dropped.
             EXPECT_EQ(Transmitter.telem, 0x40); // meters never clears the bit
             EXPECT_EQ(Transmitter.telem_alert_interval, 3);
         }},
        {"MODE=1\nsplash_delay=0\nbatt_alarm=12000\n", "", [] {
             // Zero is a real value for splash_delay, unlike for current_model or alertinterval,
             // where it is refused.
             EXPECT_EQ(Transmitter.mode, MODE_1);
             EXPECT_EQ(Transmitter.splash_delay, 0);
             EXPECT_EQ(Transmitter.batt_alarm, 12000);
         }},
        // Out of range or no number: the default, never the value cut to
        // the field's width.
        {"current_model=\ncurrent_model=0\ncurrent_model=-1\ncurrent_model=256\nmode=9\n"
         "brightness=300\nbatt_alarm=70000\nvolume=abc\n",
         "Bad value  for current_model: using 1\nBad value 0 for current_model: using 1\n"
         "Bad value -1 for current_model: using 1\nBad value 256 for current_model: using 1\n"
         "Bad value 9 for mode: using 2\nBad value 300 for brightness: using 5\n"
         "Bad value 70000 for batt_alarm: using 4100\nBad value abc for volume: using 10\n",
         [] {
             // Cut to 8 bits, 256 would become 0 and 300 would become 44; cut to 16 bits, 70000
             // would become 4464. All of them must give the default instead.
             EXPECT_EQ(Transmitter.current_model, 1);
             EXPECT_EQ(Transmitter.mode, MODE_2);
             EXPECT_EQ(Transmitter.backlight, 5);
             EXPECT_EQ(Transmitter.batt_alarm, 4100);
             EXPECT_EQ(Transmitter.volume, 10);
         }},
        {"volume=3\nvolume=99999999999999999999\n[autodimmer]\ntimer=4294967296\n[calibrate1]\nmax=65536\n"
         "[telemetry]\nalertinterval=0\n",
         "Bad value 99999999999999999999 for volume: using 10\nBad value 4294967296 for timer: using 20000\n"
         "Bad value 65536 for max: using 0\nBad value 0 for alertinterval: using 15\n",
         [] {
             // The bad second line puts volume back to its default 10; the valid 3 read before it
             // is not kept.
             EXPECT_EQ(Transmitter.volume, 10);
             // 4294967296 is 2^32, which would wrap to 0 in 32 bits and so look like a dimmer that
             // is off.
             EXPECT_EQ(Transmitter.auto_dimmer.timer, 20000u);
             // 65536 cut to 16 bits would also be 0, so here only the console text proves that the
             // value was refused.
             EXPECT_EQ(Transmitter.calibration[0].max, 0);
             EXPECT_EQ(Transmitter.telem_alert_interval, 15);
         }},
        // A critical level at or above the warning level would count a full
        // battery as critical and stop every save.
        {"batt_critical=6000\n", "Bad value 6000 for batt_critical: not below batt_alarm 4100, using 3900\n",
         [] { EXPECT_EQ(Transmitter.batt_critical, 3900); }},
        {"batt_alarm=3500\n", "Bad value 3900 for batt_critical: not below batt_alarm 3500, using 3400\n",
         [] { EXPECT_EQ(Transmitter.batt_critical, 3400); }},
        {"[calibrate2]\nmax=4000\nMIN=100\nzero=2048\n[calibrate6]\nmax=7\n", "", [] {
             // Sections count from 1 and the array from 0: calibrate2 fills entry 1 and calibrate6
             // the last entry, 5.
             EXPECT_EQ(Transmitter.calibration[1].max, 4000);
             EXPECT_EQ(Transmitter.calibration[1].min, 100);
             EXPECT_EQ(Transmitter.calibration[1].zero, 2048);
             EXPECT_EQ(Transmitter.calibration[5].max, 7);
         }},
        {"[calibrate0]\nmax=1\n[calibrate7]\nmax=1\n[calibrate]\nmax=1\n[calibrate-1]\nmax=1\n",
         "calibrate0: Unknown Calibration\ncalibrate7: Only 6 calibrations are supported\n"
         "Unknown values section: calibrate key: max\ncalibrate-1: Unknown Calibration\n",
         [] {
             // Numbers outside 1 to 6 must be turned away before they become an index; calibrate0
             // would otherwise write to entry -1.
             for (auto& c : Transmitter.calibration)
                 EXPECT_EQ(c.max, 0);
         }},
        {"foo=1\n[autodimmer]\ntimer=5000\ndimvalue=3\nbar=2\n[countdowntimersettings]\nprealerttime=1\n"
         "[other]\nx=1\n",
         "Unknown values section:  key: foo\nUnknown values section: autodimmer key: bar\n"
         "Unknown values section: other key: x\n",
         [] {
             // An unknown key is reported and skipped, and the keys after it still load. A key
             // before any section is reported with an empty section name, hence the double space
             // in that message.
             EXPECT_EQ(Transmitter.auto_dimmer.timer, 5000u);
             EXPECT_EQ(Transmitter.auto_dimmer.backlight_dim_value, 3);
             EXPECT_EQ(Transmitter.countdown_timer_settings.prealert_time, 1u);
         }},
    };
    for (const Case& c : cases) {
        ScratchDir::write("tx.ini", c.file);
        EXPECT_EQ(load(), c.console) << c.file;
        c.check();
    }
}

TEST_F(TxTest, StickModeTakesEffect)
{
    // Mode 1 reads the elevator from its own axis; mode 2 swaps it with the
    // throttle.
    ScratchDir::write("tx.ini", "mode=1\n");
    // Nothing but the load happens between writing the file and asking the mixer, so loading
    // itself must apply the mode. Going from 1 to 2 shows that a later load replaces the earlier
    // mapping.
    load();
    EXPECT_EQ(MIXER_MapChannel(INP_ELEVATOR), (unsigned)INP_ELEVATOR);
    ScratchDir::write("tx.ini", "mode=2\n");
    load();
    EXPECT_EQ(MIXER_MapChannel(INP_ELEVATOR), (unsigned)INP_THROTTLE);
}

TEST_F(TxTest, WriteBackKeepsHandEdits)
{
    // A file with a single key is written back in full: the edited value stays and all other lines
    // show their defaults.
    ScratchDir::write("tx.ini", "[telemetry]\ntemp=farenheit\n");
    load();
    ASSERT_EQ(CONFIG_WriteTx(), 1);
    std::string want = DEFAULT_TX;
    want.replace(want.find("temp=celcius"), strlen("temp=celcius"), "temp=farenheit");
    EXPECT_EQ(ScratchDir::read("tx.ini"), want);
}

TEST_F(TxTest, SavedOnlyWhenChanged)
{
    // An unchanged record leaves the file as it is, even in a form the
    // writer would not produce.
    ScratchDir::write("tx.ini", "mode=2\n");
    load();
    EXPECT_EQ(save(), "");
    EXPECT_EQ(ScratchDir::read("tx.ini"), "mode=2\n");
    // Nor do values the reader had to replace by their defaults.
    ScratchDir::write("tx.ini", "current_model=0\nbatt_critical=9000\n");
    load();
    // The comparison must use the record as it stood after the bad values were replaced; otherwise
    // just loading such a file would make the next save overwrite it.
    EXPECT_EQ(save(), "");
    EXPECT_EQ(ScratchDir::read("tx.ini"), "current_model=0\nbatt_critical=9000\n");

    Transmitter.volume = 3;
    save();
    std::string saved = ScratchDir::read("tx.ini");
    EXPECT_NE(saved.find("volume=3\n"), std::string::npos);
    // Saving again without a change writes nothing.
    ScratchDir::write("tx.ini", "marker\n");
    // Any write would replace the marker text, so finding it intact proves that the save above
    // also renewed the record used for comparison.
    save();
    EXPECT_EQ(ScratchDir::read("tx.ini"), "marker\n");
}

TEST_F(TxTest, FailedSaveKeepsOldFileAndStaysUnsaved)
{
    ScratchDir::write("tx.ini", "mode=2\n");
    load();
    Transmitter.contrast = 9;
    // Makes one save fail; the retry below succeeds without a reset.
    CONFIG_SaveFailNext(1);
    EXPECT_EQ(save(), "Couldn't save tx.ini: the previous file is kept\n");
    EXPECT_EQ(ScratchDir::read("tx.ini"), "mode=2\n");
    EXPECT_FALSE(ScratchDir::exists("tx.tmp"));
    // Still unsaved: the next save tries again without a further change.
    save();
    EXPECT_NE(ScratchDir::read("tx.ini").find("contrast=9\n"), std::string::npos);

    // The temporary file cannot be created: a directory stands in its way.
    Transmitter.contrast = 4;
    std::filesystem::create_directory("tx.tmp");
    EXPECT_EQ(save(), "Couldn't open tx.ini\n");
    EXPECT_NE(ScratchDir::read("tx.ini").find("contrast=9\n"), std::string::npos);
    // The directory must go before the retry, which needs that name for its temporary file.
    std::filesystem::remove("tx.tmp");
    save();
    EXPECT_NE(ScratchDir::read("tx.ini").find("contrast=4\n"), std::string::npos);
}

TEST_F(TxTest, DamagedFilesLoadWhatTheyCan)
{
    std::string junk = ScratchDir::junk(5000, 99);
    // The explicit length 16 keeps the NUL inside the string, where a plain literal would end at
    // it. The value must end there too, giving 7. The 100000-character line must not swallow the
    // line after it, and the file stops inside an unclosed section header.
    ScratchDir::write("tx.ini", junk + "\nvolume=4\n" + std::string(100000, 'v') + "\n" +
                                    std::string("contrast=7\0junk\n", 16) + "[calibrate3");
    load();
    EXPECT_EQ(Transmitter.volume, 4);
    EXPECT_EQ(Transmitter.contrast, 7);
    // The damaged tx.ini is still in place, so this load meets junk in both files.
    ScratchDir::write("hardware.ini", junk);
    load();
    EXPECT_EQ(Transmitter.mode, MODE_2);
}

} // namespace
