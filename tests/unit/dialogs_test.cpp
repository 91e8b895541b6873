// The page dialogs: the safety check one unsafe entry at a time and the
// protocol start it leads to, the binding dialog's text and end, the
// missing-module text and the one-dialog-at-a-time rule.
#include <string>

#include "mixer.h"
#include "page_util.h"
#include "protocol/interface.h"

namespace {

class Dialogs : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
            MIXER_SetDefaultLimit(&Model.limits[i]);
        Model.protocol = PROTOCOL_VAVI;
        Model.fixed_id = 5;
        raw = MIXER_GetInputs();
        for (int i = 0; i <= NUM_SOURCES; i++)
            raw[i] = 0;
        Start();
    }
    void TearDown() override
    {
        PROTOCOL_DeInit();
        PageTest::TearDown();
    }
    // The text the open dialog shows.
    static std::string Text()
    {
        guiDialog_t* d = (guiDialog_t*)GUI_IsModal();
        if (!d)
            return "(none)";
        return d->string_cb ? d->string_cb((guiObject_t*)d, d->cbData) : (const char*)d->cbData;
    }
    static void Ok()
    {
        Press(BUT_ENTER);
        GUI_RefreshScreen();
    }
    volatile s32* raw;
};

TEST_F(Dialogs, SafetyShowsTheThrottleEntryAndStartsOnceSafe)
{
    Model.safety[0] = SAFE_ZERO;
    raw[SRC_FIRST_OUTPUT + 2] = CHAN_MIN_VALUE;
    PROTOCOL_Init(0);
    ASSERT_FALSE(proto_state & PROTO_STATE_STARTED);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ("Ch3 is -100%,\nsafe value = 0%", Text());
    GUI_RefreshScreen();
    screen::ExpectScreen("dialog_safety");
    // The stick moves to safety: the dialog closes and the protocol starts.
    raw[SRC_FIRST_OUTPUT + 2] = 0;
    PROTOCOL_CheckDialogs();
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_TRUE(proto_state & PROTO_STATE_STARTED);
}

TEST_F(Dialogs, SafetyAcceptsOneEntryPerOk)
{
    Model.safety[0] = SAFE_ZERO;
    raw[SRC_FIRST_OUTPUT + 2] = CHAN_MIN_VALUE;
    Model.safety[INP_AILERON] = SAFE_MAX;
    PROTOCOL_Init(0);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ("Ch3 is -100%,\nsafe value = 0%", Text());
    Ok();
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_FALSE(proto_state & PROTO_STATE_STARTED);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ("AIL is 0%,\nsafe value = 100%", Text());
    Ok();
    EXPECT_TRUE(proto_state & PROTO_STATE_STARTED);
    // Accepted entries are checked again at the next start.
    PROTOCOL_DeInit();
    PROTOCOL_Init(0);
    EXPECT_FALSE(proto_state & PROTO_STATE_STARTED);
}

// A PPM input is checked as read, and shown so.
TEST_F(Dialogs, SafetyShowsAPpmInputAsRead)
{
    Model.safety[SRC_FIRST_PPM] = SAFE_MIN;
    raw[SRC_FIRST_PPM] = CHAN_MAX_VALUE;
    PROTOCOL_Init(0);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ("PPM1 is 100%,\nsafe value = -100%", Text());
}

TEST_F(Dialogs, BindingTextWithAndWithoutSecondsLine)
{
    snprintf(Model.name, sizeof(Model.name), "Helicopter One");
    PROTOCOL_Init(0);
    PROTOCOL_SetBindState(4500);
    PAGE_ShowBindingDialog(0);
    EXPECT_EQ("Binding Helicopte...\nPress ENT to stop\n4 seconds left", Text());
    GUI_RefreshScreen();
    screen::ExpectScreen("dialog_binding");
    PROTOCOL_SetBindState(BIND_UNLIMITED);
    PAGE_ShowBindingDialog(1);
    EXPECT_EQ("Binding Helicopte...\nPress ENT to stop", Text());
    // Ok ends the bind, and the framework does not open the dialog again.
    Ok();
    EXPECT_EQ(0u, PROTOCOL_Binding());
    PAGE_ShowBindingDialog(1);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(Dialogs, MissingModuleText)
{
    struct Case {
        const char* missing[5];
        const char* text;
    };
    const Case cases[] = {
        {{"CYRF6936", nullptr, nullptr, nullptr, nullptr}, "Missing Modules:\n CYRF6936"},
        {{nullptr, "A7105", "CC2500", "NRF24L01", nullptr}, "Missing Modules:\n A7105 ..."},
        {{"CYRF6936", nullptr, nullptr, nullptr, "Module switch"}, "Missing Modules:\nModule switch"},
    };
    for (const Case& c : cases) {
        PAGE_ShowModuleDialog((const char**)c.missing);
        EXPECT_EQ(c.text, Text());
        if (&c == &cases[1]) {
            GUI_RefreshScreen();
            screen::ExpectScreen("dialog_modules");
        }
        Ok();
        EXPECT_FALSE(PAGE_DialogVisible());
    }
}

TEST_F(Dialogs, OneDialogAtATime)
{
    PAGE_ShowLowBattDialog();
    EXPECT_EQ("Battery too low,\ncan't save!", Text());
    GUI_RefreshScreen();
    screen::ExpectScreen("dialog_lowbatt");
    const char* missing[5] = {"CYRF6936"};
    PAGE_ShowModuleDialog(missing);
    PAGE_ShowWarning(nullptr, "other");
    EXPECT_EQ("Battery too low,\ncan't save!", Text());
    // Page changes wait for the dialog.
    PAGE_PushByID(PAGEID_MENU, 0);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
    Ok();
    EXPECT_FALSE(PAGE_DialogVisible());
}

}  // namespace
