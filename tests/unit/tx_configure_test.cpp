// The transmitter settings pages' own rules: the calibration arithmetic, the
// limits and texts of the configure list's values, the dimmer target that is
// locked while the dimmer is off, and the language list's names.
#include <string>

#include "config/language.h"
#include "page_util.h"
#include "scratch_dir.h"
#include "telemetry.h"

namespace {

// ---- Calibration arithmetic -----------------------------------------------------

TEST(Calibration, ConverterValuesOrderLikeTheReadings)
{
    const struct {
        s32 reading;
        u16 value;
    } cases[] = {
        {0, 0x8000},       {-10000, 22768}, {10000, 42768}, {-1, 0x7FFF},
        {-40000, 0},       {40000, 0xFFFF}, {-32768, 0},    {32767, 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, CALIB_ConverterValue(c.reading)) << c.reading;
}

// A run starts without extremes and with the centre where the inputs stand;
// every reading afterwards can only widen the extremes, never move the centre.
TEST(Calibration, StartThenTrackWidensExtremesAroundTheCentre)
{
    struct StickCalibration cal[INP_HAS_CALIBRATION];
    for (auto& c : cal)
        c = {100, 50, 75};   // an earlier calibration, dropped by the start
    const s32 centre[INP_HAS_CALIBRATION] = {0, -10000, 200, 0, 0, 0};
    CALIB_Start(cal, centre);
    for (int i = 0; i < INP_HAS_CALIBRATION; i++) {
        EXPECT_EQ(0, cal[i].max);
        EXPECT_EQ(0xFFFF, cal[i].min);
        EXPECT_EQ(CALIB_ConverterValue(centre[i]), cal[i].zero);
    }
    const s32 sweep[][INP_HAS_CALIBRATION] = {
        {0, -10000, 200, 0, 0, 0},
        {10000, -4000, -10000, 0, 0, 0},
        {-10000, 6000, 10000, 0, 0, 0},
        {2000, 0, 0, 0, 0, 0},
    };
    for (const auto& r : sweep)
        CALIB_Track(cal, r);
    const s32 max[] = {10000, 6000, 10000, 0, 0, 0};
    const s32 min[] = {-10000, -10000, -10000, 0, 0, 0};
    for (int i = 0; i < INP_HAS_CALIBRATION; i++) {
        EXPECT_EQ(CALIB_ConverterValue(max[i]), cal[i].max) << i;
        EXPECT_EQ(CALIB_ConverterValue(min[i]), cal[i].min) << i;
        EXPECT_EQ(CALIB_ConverterValue(centre[i]), cal[i].zero) << i;
    }
}

// ---- The configure list -----------------------------------------------------------

enum {
    LANGUAGE, MODE, CALIBRATE, BUZZ, AUDIO, VIBRATION, PWRON, BATT, ALARM_INTVL, PWRDN, CONTRAST, DIMMER_TIME,
    DIMMER_TARGET, PREALERT_TIME, PREALERT_INTVL, TIMEUP_INTVL, TEMPERATURE, LENGTH, TELEM_INTVL,
};

class TxConfigure : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        saved = Transmitter;
        CONFIG_LoadTx();   // the defaults: no tx.ini here
        Start();
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_TXCFG, 0);
        GUI_RefreshScreen();
    }
    void TearDown() override
    {
        PageTest::TearDown();
        Transmitter = saved;
    }
    static guiTextSelect_t* Row(int row)
    {
        guiScrollable_t* list = &gui_objs.u.txconfig.scrollable;
        GUI_ShowScrollableRowCol(list, row, 0);
        return (guiTextSelect_t*)GUI_GetScrollableObj(list, row, 0);
    }
    static std::string Step(int row, int dir)
    {
        guiTextSelect_t* sel = Row(row);
        return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data);
    }
    struct Transmitter saved;
};

// Each value's short and long steps, its ends and its text; values kept in
// milliseconds move in whole seconds.
TEST_F(TxConfigure, ValuesStepStopAtTheirEndsAndShowTheirUnits)
{
    struct Case {
        int row;
        int dir;
        int times;
        const char* text;
    };
    const Case cases[] = {
        {MODE, 1, 5, "Mode 4"},          {MODE, -1, 5, "Mode 1"},
        {BUZZ, -1, 10, "Off"},           {BUZZ, 1, 3, "3"},
        {AUDIO, -2, 1, "5"},             {AUDIO, 2, 3, "10"},
        {PWRON, 2, 20, "60mn"},          {PWRON, -1, 1, "59mn"},         {PWRON, -2, 20, "Off"},
        {BATT, -2, 3, " 3.30V"},         {BATT, -1, 1, " 3.30V"},        {BATT, 1, 1, " 3.31V"},
        {BATT, 2, 30, "12.00V"},         {BATT, 1, 1, "12.00V"},
        {ALARM_INTVL, 1, 1, "00:35"},    {ALARM_INTVL, 2, 5, "01:00"},   {ALARM_INTVL, -2, 5, "Off"},
        {DIMMER_TIME, 2, 20, "02:00"},   {DIMMER_TIME, -1, 1, "01:55"},
        {PREALERT_TIME, 2, 100, "30:00"}, {PREALERT_TIME, -1, 1, "29:55"},
        {PREALERT_INTVL, 2, 20, "60"},   {PREALERT_INTVL, -1, 60, "Off"},
        {TIMEUP_INTVL, -1, 1, "9"},
        {TEMPERATURE, 1, 1, "Fahren"},   {LENGTH, 1, 2, "Foot"},
        {TELEM_INTVL, -2, 5, "1"},       {TELEM_INTVL, 2, 60, "255"},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.times; i++)
            text = Step(c.row, c.dir);
        EXPECT_EQ(c.text, text) << "row " << c.row << " dir " << c.dir;
    }
    EXPECT_EQ(MODE_1, Transmitter.mode);
    EXPECT_EQ(3, Transmitter.volume);
    EXPECT_EQ(12000, Transmitter.batt_alarm);
    EXPECT_EQ(0, Transmitter.batt_warning_interval);
    EXPECT_EQ(115000u, Transmitter.auto_dimmer.timer);
    EXPECT_EQ(1795000u, Transmitter.countdown_timer_settings.prealert_time);
    EXPECT_EQ(0, Transmitter.countdown_timer_settings.prealert_interval);
    EXPECT_EQ(9000, Transmitter.countdown_timer_settings.timeup_interval);
    EXPECT_EQ(TELEMUNIT_FAREN | TELEMUNIT_FEET, Transmitter.telem);
    EXPECT_EQ(255, Transmitter.telem_alert_interval);
}

// The contrast sets the backlight with it; the AudioFX player has no volume.
TEST_F(TxConfigure, ContrastDrivesTheBacklightAndAudioFxHasNoVolume)
{
    Step(CONTRAST, 1);
    EXPECT_EQ("7", Step(CONTRAST, 1));
    EXPECT_EQ(7, Transmitter.contrast);
    EXPECT_EQ(7, Transmitter.backlight);
    Transmitter.audio_player = AUDIO_AUDIOFX;
    u8 vol = Transmitter.audio_vol;
    EXPECT_EQ("----", Step(AUDIO, -1));
    EXPECT_EQ(vol, Transmitter.audio_vol);
}

// "Dimmer target" can be changed only while "Dimmer time" is not Off, and it
// is locked or freed at once when the time changes under it.
TEST_F(TxConfigure, DimmerOffLocksItsTarget)
{
    EXPECT_TRUE(GUI_IsTextSelectEnabled((guiObject_t*)Row(DIMMER_TARGET)));
    EXPECT_EQ("1", Step(DIMMER_TARGET, 1));
    EXPECT_EQ("00:10", Step(DIMMER_TIME, -2));
    EXPECT_EQ("Off", Step(DIMMER_TIME, -2));
    EXPECT_EQ(0u, Transmitter.auto_dimmer.timer);
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)Row(DIMMER_TARGET)));
    EXPECT_EQ("1", Step(DIMMER_TARGET, 1));
    EXPECT_EQ(1, Transmitter.auto_dimmer.backlight_dim_value);
    // Built again with the dimmer off, the row starts locked.
    PAGE_ChangeByID(PAGEID_TXCFG, 0);
    EXPECT_FALSE(GUI_IsTextSelectEnabled((guiObject_t*)Row(DIMMER_TARGET)));
    EXPECT_EQ("00:05", Step(DIMMER_TIME, 1));
    EXPECT_TRUE(GUI_IsTextSelectEnabled((guiObject_t*)Row(DIMMER_TARGET)));
}

// ---- The language list ------------------------------------------------------------

class LanguageList : public PageTest {
  protected:
    void TearDown() override
    {
        CONFIG_ReadLang(0);
        PageTest::TearDown();
    }
    static std::string RowText(int row)
    {
        guiObject_t* obj = GUI_ShowScrollableRowCol(&gui_objs.u.language.scrollable, row, 0);
        if (!obj)
            return "(none)";
        guiLabel_t* label = (guiLabel_t*)obj;
        return label->strCallback(obj, label->cb_data);
    }
};

// Names come from the first lines, in the order of the file names whatever
// order they were made in; a first line that is empty, starts with ':' or
// cannot be read gives "Unknown", a byte-order mark and the line end are not
// part of the name, and a name too long for the row is shortened.
TEST_F(LanguageList, RowsNameEachFileInNameOrder)
{
    ScratchDir::write("language/lang_zz.txt", "\xEF\xBB\xBFZulu\r\n:Save\nZ\n");
    ScratchDir::write("language/LANG_b.txt", ":Save\nB\n");
    ScratchDir::write("language/readme.txt", "Not a language\n");
    ScratchDir::write("language/lang_a.txt", "");
    ScratchDir::write("language/lang_m.txt", "Ein sehr langer Name einer Sprache, die es nicht gibt\n");
    ScratchDir::write("language/lang_x.txt", "Xhosa");
    EXPECT_EQ(5u, CONFIG_CountLanguages());
    Transmitter.language = 5;
    Start();
    PAGE_PushByID(PAGEID_LANGUAGE, 0);
    GUI_RefreshScreen();
    // The current language is the selected row.
    EXPECT_EQ(GUI_GetSelected(), GUI_GetScrollableObj(&gui_objs.u.language.scrollable, 5, 0));
    const char* names[] = {"English", "Unknown", "Unknown", "Ein sehr langer Name ein..", "Xhosa", "Zulu"};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(names[i], RowText(i)) << i;
    EXPECT_EQ(6, gui_objs.u.language.scrollable.item_count);
    // ENTER loads the row's file and goes back.
    PAGE_ChangeByID(PAGEID_LANGUAGE, 0);
    Press(BUT_ENTER);
    EXPECT_EQ(5, Transmitter.language);
    EXPECT_STREQ("Z", _tr("Save"));
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

}   // namespace
