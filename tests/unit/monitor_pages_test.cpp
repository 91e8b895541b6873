// The monitor pages driven headless: which values the channel monitor shows
// and how they follow the mixer; the telemetry monitor's rule for values not
// received lately and for values in alarm; the alarm editor's source steps,
// threshold steps and limits, hold time and direction; the range test's power;
// and where an alarm report takes the user.
#include <string>

#include "mixer.h"
#include "music.h"
#include "page_util.h"
#include "protocol/interface.h"
#include "telemetry.h"

namespace {

std::string Text(guiLabel_t* label)
{
    if (!label->strCallback)
        return label->cb_data ? (const char*)label->cb_data : "(no text)";
    return label->strCallback((guiObject_t*)label, label->cb_data);
}

std::string Step(guiTextSelect_t* sel, int dir)
{
    return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data);
}

void PressSelect(guiTextSelect_t* sel)
{
    sel->SelectCB((guiObject_t*)sel, sel->cb_data);
}

class MonitorPages : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        Transmitter.module_enable[CYRF6936].port = 0xAAAAAAAA;
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
        Transmitter.module_poweramp = 1 << CYRF6936;
        Transmitter.telem_alert_interval = 10;
        Start();
    }
    void TearDown() override
    {
        PageTest::TearDown();
        Load(PROTOCOL_NONE);
    }
    // The protocol's telemetry tables without starting its radio.
    static void Load(enum Protocols p)
    {
        Model.protocol = p;
        // Option 0 of DSM is "Telemetry", whose second value is "On"; VAVI's
        // and FrSky X's first is "On".
        Model.proto_opts[0] = p == PROTOCOL_DSM2 || p == PROTOCOL_DSMX;
        PROTOCOL_Load();
    }
    static void Receive(int id, s32 value)
    {
        Telemetry.value[id] = value;
        TELEMETRY_SetUpdated(id);
    }
    // The alarm check as the main loop runs it, for `ms` of time.
    static void Alarms(int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            Run(100);
            TELEMETRY_Alarm();
        }
    }
};

TEST_F(MonitorPages, ChannelMonitorShowsChannelsWithTemplatesAndFollowsThem)
{
    Model.templates[0] = Model.templates[1] = Model.templates[4] = MIXERTEMPLATE_SIMPLE;
    Model.templates[NUM_OUT_CHANNELS + 2] = MIXERTEMPLATE_SIMPLE;   // Virt3
    PAGE_PushByID(PAGEID_CHANMON, 0);
    struct chantest_obj* o = &gui_objs.u.chantest;
    ASSERT_EQ(4, pagemem.u.chantest_page.num_bars);
    EXPECT_EQ(2, o->scrollable.item_count);
    EXPECT_STREQ("Ch1", (const char*)o->name[0].cb_data);
    EXPECT_STREQ("Ch2", (const char*)o->name[1].cb_data);
    EXPECT_STREQ("Ch5", (const char*)o->name[2].cb_data);
    EXPECT_STREQ("Virt3", (const char*)o->name[3].cb_data);
    // Outputs show the final value, virtual channels the mixer's value.
    Channels[4] = -4567;
    MIXER_GetInputs()[SRC_FIRST_VIRT + 2] = 12345;
    PAGE_ChantestEvent();
    EXPECT_EQ("-45", Text(&o->value[2]));
    EXPECT_EQ("123", Text(&o->value[3]));
    EXPECT_EQ(123, o->bar[3].CallBack(o->bar[3].cb_data));
    Channels[4] = 0;
    MIXER_GetInputs()[SRC_FIRST_VIRT + 2] = 0;
}

TEST_F(MonitorPages, ChannelMonitorRawInputsListPpmFirstAndSkipAbsentInputs)
{
    u32 ignore = Transmitter.ignore_src;
    Transmitter.ignore_src = (1u << INP_AUX4) | (1u << INP_AUX5);
    Model.num_ppmin = PPMin_Pack(PPM_IN_SOURCE, 3);
    PAGE_PushByID(PAGEID_CHANMON, 0);
    Press(BUT_RIGHT);
    struct chantest_page* cp = &pagemem.u.chantest_page;
    EXPECT_EQ(MONITOR_RAWINPUT, cp->type);
    ASSERT_EQ(3 + NUM_TX_INPUTS - 2, cp->num_bars);
    EXPECT_EQ(SRC_FIRST_PPM, cp->src[0]);
    EXPECT_EQ(SRC_FIRST_PPM + 2, cp->src[2]);
    EXPECT_EQ(INP_AILERON, cp->src[3]);
    for (int i = 0; i < cp->num_bars; i++)
        EXPECT_TRUE(cp->src[i] != INP_AUX4 && cp->src[i] != INP_AUX5) << i;
    // LEFT goes back, RIGHT again stays; both stay on the page.
    Press(BUT_LEFT);
    EXPECT_EQ(MONITOR_MIXEROUTPUT, cp->type);
    Press(BUT_LEFT);
    EXPECT_EQ(MONITOR_MIXEROUTPUT, cp->type);
    EXPECT_EQ(PAGEID_CHANMON, PAGE_GetID());
    Transmitter.ignore_src = ignore;
}

// Every input and all eight PPM inputs: more values than the page's first
// thirty slots.
TEST_F(MonitorPages, ChannelMonitorHoldsEveryInputAndPpmInput)
{
    u32 ignore = Transmitter.ignore_src;
    Transmitter.ignore_src = 0;
    Model.num_ppmin = PPMin_Pack(PPM_IN_SOURCE, MAX_PPM_IN_CHANNELS);
    PAGE_PushByID(PAGEID_CHANMON, 0);
    Press(BUT_RIGHT);
    EXPECT_EQ(NUM_CHANTEST_BARS, pagemem.u.chantest_page.num_bars);
    EXPECT_EQ(INP_LAST - 1, pagemem.u.chantest_page.src[NUM_CHANTEST_BARS - 1]);
    Transmitter.ignore_src = ignore;
}

TEST_F(MonitorPages, MixerListOpensTheChannelMonitorOnAHeldLeft)
{
    Model.num_channels = 4;
    PAGE_PushByID(PAGEID_MIXER, 0);
    Hold(BUT_LEFT, 800);
    EXPECT_EQ(PAGEID_CHANMON, PAGE_GetID());
    Press(BUT_EXIT);
    EXPECT_EQ(PAGEID_MIXER, PAGE_GetID());
}

// VAVI basic table, row 0: index, Temp1, Volt1, RPM1.
TEST_F(MonitorPages, TelemetryValueNotReceivedIsInvertedAndOneInAlarmBlinksUntilMuted)
{
    Load(PROTOCOL_VAVI);
    Receive(TELEM_VAVI_VOLT1, 123);
    Receive(TELEM_VAVI_TEMP1, 45);
    PAGE_PushByID(PAGEID_TELEMMON, 0);
    guiLabel_t* temp1 = &gui_objs.u.telemtest.box[1];
    guiLabel_t* volt1 = &gui_objs.u.telemtest.box[2];
    guiLabel_t* rpm1 = &gui_objs.u.telemtest.box[3];
    Tick();
    EXPECT_EQ("25C", Text(temp1));
    EXPECT_EQ("12.3V", Text(volt1));
    EXPECT_EQ(LABEL_SQUAREBOX, volt1->desc.style);
    EXPECT_EQ(LABEL_INVERTED, rpm1->desc.style);

    // Volt1 above 10.0 V: in alarm, it is inverted one tick in four.
    Model.telem_alarm[0] = TELEM_VAVI_VOLT1;
    Model.telem_alarm_val[0] = 100;
    Alarms(1000);
    ASSERT_TRUE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
    int inverted = 0;
    for (int i = 0; i < 8; i++) {
        Tick();
        inverted += volt1->desc.style == LABEL_INVERTED;
        EXPECT_EQ(LABEL_SQUAREBOX, temp1->desc.style);
    }
    EXPECT_EQ(2, inverted);
    // ENTER mutes it: no more blinking, and the page stays.
    Press(BUT_ENTER);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
    for (int i = 0; i < 4; i++) {
        Tick();
        EXPECT_EQ(LABEL_SQUAREBOX, volt1->desc.style);
    }
    EXPECT_EQ(PAGEID_TELEMMON, PAGE_GetID());
    Model.telem_alarm[0] = 0;

    // Nothing arrives for two of the store's 5-second windows: stale.
    Alarms(10000);
    Tick();
    EXPECT_EQ(LABEL_INVERTED, temp1->desc.style);
    Receive(TELEM_VAVI_TEMP1, 50);
    Tick();
    EXPECT_EQ(LABEL_SQUAREBOX, temp1->desc.style);
    EXPECT_EQ("30C", Text(temp1));
}

TEST_F(MonitorPages, TelemetryOffShowsOnlyTheStateText)
{
    Load(PROTOCOL_NONE);
    PAGE_PushByID(PAGEID_TELEMMON, 0);
    EXPECT_STREQ("Telemetry\nis not supported", (const char*)gui_objs.u.telemtest.msg.cb_data);
    EXPECT_EQ(nullptr, gui_objs.u.telemtest.scrollable.row_cb);
    Press(BUT_RIGHT);
    Tick();
    EXPECT_EQ(nullptr, gui_objs.u.telemtest.scrollable.row_cb);
    EXPECT_EQ(PAGEID_TELEMMON, PAGE_GetID());
    PAGE_PushByID(PAGEID_TELEMCFG, 0);
    EXPECT_EQ(nullptr, gui_objs.u.telemcfg.scrollable.row_cb);
}

// RIGHT shows the GPS page of every type, LEFT the type's own table again.
TEST_F(MonitorPages, TelemetryPagesOfEachType)
{
    struct Case {
        enum Protocols protocol;
        const char* first_value;   // the first value entry of the basic table
    } cases[] = {
        {PROTOCOL_VAVI, "0C"},
        {PROTOCOL_DSMX, "0"},
        {PROTOCOL_FRSKYX, "0d"},
    };
    for (const Case& c : cases) {
        Load(c.protocol);
        PAGE_ChangeByID(PAGEID_TELEMMON, 0);
        guiLabel_t* boxes = gui_objs.u.telemtest.box;
        EXPECT_EQ(c.first_value, Text(&boxes[1])) << c.protocol;
        Press(BUT_RIGHT);
        EXPECT_EQ("Latitude:", Text(&boxes[0])) << c.protocol;
        EXPECT_EQ("N   0\xC2\xB0 00' 00.000\"", Text(&boxes[1])) << c.protocol;
        Press(BUT_LEFT);
        EXPECT_EQ(c.first_value, Text(&boxes[1])) << c.protocol;
    }
}

TEST_F(MonitorPages, AlarmSourceSkipsValuesThatCannotAlarm)
{
    struct Case {
        enum Protocols protocol;
        u8 from;
        int dir;
        u8 to;
    } cases[] = {
        {PROTOCOL_VAVI, 0, -1, 0},
        {PROTOCOL_VAVI, 0, 1, TELEM_VAVI_VOLT1},
        {PROTOCOL_VAVI, TELEM_VAVI_RPM2, 1, TELEM_VAVI_RPM2},
        {PROTOCOL_DSMX, TELEM_DSM_GFORCE_ZMIN, 1, TELEM_DSM_JETCAT_THROTTLE},   // past the status text
        {PROTOCOL_DSMX, TELEM_DSM_JETCAT_RPM + 1, 1, TELEM_DSM_RXPCAP_AMPS},    // past the off condition
        {PROTOCOL_DSMX, TELEM_DSM_RXPCAP_AMPS, -1, TELEM_DSM_JETCAT_TEMPEGT},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_DISCHARGE, 1, TELEM_FRSKY_DISCHARGE},
    };
    for (const Case& c : cases) {
        Load(c.protocol);
        Model.telem_alarm[1] = c.from;
        PAGE_ChangeByID(PAGEID_TELEMCFG, 0);
        Step(&gui_objs.u.telemcfg.name[1], c.dir);
        EXPECT_EQ(c.to, Model.telem_alarm[1]) << c.protocol << " " << int(c.from) << " " << c.dir;
    }
}

TEST_F(MonitorPages, AlarmThresholdStepsAndLimits)
{
    struct Case {
        enum Protocols protocol;
        u8 id;
        s32 from;
        int dir;
        s32 to;
    } cases[] = {
        // RSSI, 0..60000: 1 up to 1000, 10 up to 10000, then 100.
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 999, 1, 1000},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 1000, 1, 1010},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 1000, -1, 999},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 1000, 2, 1100},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 10000, 1, 10100},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 10000, -1, 9990},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 20000, -2, 19000},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 60000, 1, 60000},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_RSSI, 0, -1, 0},
        // LRSSI, -200..-10: single steps below zero, the top holds.
        {PROTOCOL_FRSKYX, TELEM_FRSKY_LRSSI, -11, 2, -10},
        {PROTOCOL_FRSKYX, TELEM_FRSKY_LRSSI, -200, -1, -200},
        // Volt1, 0..1326: 10 above 1000, held at the top.
        {PROTOCOL_FRSKYX, TELEM_FRSKY_VOLT1, 1320, 1, 1326},
        // RPM from 120: steps of 50, not below the minimum.
        {PROTOCOL_VAVI, TELEM_VAVI_RPM1, 120, 1, 150},
        {PROTOCOL_VAVI, TELEM_VAVI_RPM1, 150, 2, 650},
        {PROTOCOL_VAVI, TELEM_VAVI_RPM1, 150, -1, 120},
        // A temperature down to -20 C.
        {PROTOCOL_VAVI, TELEM_VAVI_TEMP1, -19, -2, -20},
    };
    for (const Case& c : cases) {
        Load(c.protocol);
        Model.telem_alarm[0] = c.id;
        Model.telem_alarm_val[0] = c.from;
        PAGE_ChangeByID(PAGEID_TELEMCFG, 0);
        Step(&gui_objs.u.telemcfg.value[0], c.dir);
        EXPECT_EQ(c.to, Model.telem_alarm_val[0]) << int(c.id) << " " << c.from << " " << c.dir;
    }
}

TEST_F(MonitorPages, AlarmHoldTimeDirectionAndNewSource)
{
    Load(PROTOCOL_VAVI);
    Model.telem_alarm[2] = TELEM_VAVI_VOLT1;
    Model.telem_alarm_val[2] = 123;
    PAGE_PushByID(PAGEID_TELEMCFG, 0);
    struct telemcfg_obj* o = &gui_objs.u.telemcfg;
    EXPECT_EQ("----", Step(&o->value[0], 0));
    EXPECT_EQ("12.3V", Step(&o->value[2], 0));
    for (int i = 0; i < 5; i++)
        PressSelect(&o->value[2]);
    EXPECT_EQ("5s@12.3V", Step(&o->value[2], 0));
    Model.telem_alarm_th[2] = 9;
    PressSelect(&o->value[2]);
    EXPECT_EQ(0, Model.telem_alarm_th[2]);

    // LEFT chooses "<=", RIGHT ">"; a change clears the alarm's state.
    Receive(TELEM_VAVI_VOLT1, 200);
    Alarms(1000);
    ASSERT_TRUE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
    EXPECT_EQ(">", Step(&o->gtlt[2], 1));
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
    EXPECT_EQ("<=", Step(&o->gtlt[2], -1));
    EXPECT_EQ(1 << 2, Model.telem_flags);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_VAVI_VOLT1));
    EXPECT_EQ(">", Step(&o->gtlt[2], 1));
    EXPECT_EQ(0, Model.telem_flags);

    // A new value takes a threshold inside its own range.
    Model.telem_alarm[2] = TELEM_VAVI_TEMP4;
    Model.telem_alarm_val[2] = 999;
    EXPECT_EQ("RPM1", Step(&o->name[2], 1));
    EXPECT_EQ(999, Model.telem_alarm_val[2]);
    Model.telem_alarm_val[2] = 0;
    EXPECT_EQ("RPM2", Step(&o->name[2], 1));
    EXPECT_EQ(120, Model.telem_alarm_val[2]);
}

TEST_F(MonitorPages, RangeTestLowersThePowerUntilStoppedOrLeft)
{
    Load(PROTOCOL_VAVI);
    Model.tx_power = TXPOWER_30mW;
    PAGE_PushByID(PAGEID_RANGE, 0);
    const char* label = (const char*)gui_objs.u.range.label.cb_data;
    EXPECT_STREQ("Press ENT to start test.", label);
    Press(BUT_ENTER);
    EXPECT_EQ(TXPOWER_100uW, Model.tx_power);
    EXPECT_STREQ("Power reduced to 100uW\nfrom 30mW\nPress ENT to stop test.", label);
    Press(BUT_ENTER);
    EXPECT_EQ(TXPOWER_30mW, Model.tx_power);
    Press(BUT_ENTER);
    EXPECT_EQ(TXPOWER_100uW, Model.tx_power);
    // Power-off while testing: the model is saved with its own power.
    PAGE_Test();
    EXPECT_EQ(TXPOWER_30mW, Model.tx_power);
    Press(BUT_ENTER);
    Press(BUT_EXIT);
    EXPECT_EQ(TXPOWER_30mW, Model.tx_power);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(MonitorPages, RangeTestNeedsAPowerAmplifierAndPowerToLower)
{
    struct Case {
        enum Protocols protocol;
        enum TxPower power;
    } cases[] = {
        {PROTOCOL_FRSKYX, TXPOWER_30mW},   // the CC2500 has no amplifier here
        {PROTOCOL_VAVI, TXPOWER_100uW},
    };
    for (const Case& c : cases) {
        Load(c.protocol);
        Model.tx_power = c.power;
        PAGE_ChangeByID(PAGEID_RANGE, 0);
        EXPECT_STREQ("No range test possible.", (const char*)gui_objs.u.range.label.cb_data);
        Press(BUT_ENTER);
        EXPECT_EQ(c.power, Model.tx_power);
        EXPECT_EQ(0, pagemem.u.range_page.testing);
    }
}

TEST_F(MonitorPages, AlarmReportLeavesOtherPagesButNotTheTelemetryPages)
{
    Load(PROTOCOL_VAVI);
    PAGE_PushByID(PAGEID_MENU, 0);
    PAGE_PushByID(PAGEID_MODELMNU, 0);
    PAGE_PushByID(PAGEID_MIXER, 0);
    PAGE_ShowTelemetryAlarm();
    EXPECT_EQ(PAGEID_MODELMNU, PAGE_GetID());
    for (enum PageID id : {PAGEID_TELEMCFG, PAGEID_TELEMMON}) {
        PAGE_PushByID(id, 0);
        PAGE_ShowTelemetryAlarm();
        EXPECT_EQ(id, PAGE_GetID());
        PAGE_Pop();
    }
}

}  // namespace
