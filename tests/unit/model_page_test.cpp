// The model setup page's own rules: PPM input mapping, protocol changes with
// their power and channel count, the model type and the mixer GUI, and the
// name keyboard's confirm and cancel.
#include <cstring>
#include <string>

#include "config/model_store.h"
#include "mixer_standard.h"
#include "page_util.h"
#include "pages/128x64x1/model_page.h"
#include "protocol/interface.h"

namespace {

enum { FILE_ROW, NAME, ICON, TYPE, TXPOWER, PPMIN, PROTOCOL, FIXEDID, CHANNELS, MIXERGUI };

class ModelSetup : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        EXPECT_EQ(0, system("mkdir -p models"));
        Transmitter.current_model = 1;
        Model.num_channels = 16;
        for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
            Model.ppm_map[i] = -1;
        Start();
        PAGE_PushByID(PAGEID_MENU, 0);
        PAGE_PushByID(PAGEID_MODEL, 0);
        GUI_RefreshScreen();
    }
    // The value-column object of a row (the protocol row: its selector).
    static guiTextSelect_t* Row(int row)
    {
        guiObject_t* obj = GUI_ShowScrollableRowCol(&gui_objs.u.modelpage.scrollable, row, 0);
        return (guiTextSelect_t*)obj;
    }
    static std::string Step(int row, int dir)
    {
        guiTextSelect_t* sel = Row(row);
        return sel->ValueCB((guiObject_t*)sel, dir, sel->cb_data);
    }
};

TEST_F(ModelSetup, PpmInChannelAndStickModesMapTheirInputs)
{
    Model.num_ppmin = PPMin_Pack(PPM_IN_OFF, 6);
    EXPECT_EQ("Channel", Step(PPMIN, 1));
    EXPECT_EQ(PPM_IN_TRAIN1, PPMin_Mode(Model.num_ppmin));
    EXPECT_EQ(6, PPMin_NumChannels(Model.num_ppmin));
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        EXPECT_EQ(i, Model.ppm_map[i]);
    EXPECT_EQ("Stick", Step(PPMIN, 1));
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        EXPECT_EQ(i < NUM_STICKS ? INP_AILERON + i : -1, Model.ppm_map[i]);
    Model.num_channels = 3;
    Step(PPMIN, -1);
    EXPECT_EQ(2, Model.ppm_map[2]);
    EXPECT_EQ(-1, Model.ppm_map[3]);
    Step(PPMIN, -1);
    EXPECT_EQ(PPM_IN_OFF, PPMin_Mode(Model.num_ppmin));
    EXPECT_EQ(6, PPMin_NumChannels(Model.num_ppmin));
}

// Without an amplifier the power is fixed; with one, the last power chosen
// on this page comes back.
TEST_F(ModelSetup, ProtocolChangeSetsChannelsOptionsAndPower)
{
    Transmitter.module_enable[CYRF6936].port = 1;
    Model.proto_opts[0] = 1;
    Model.protocol = PROTOCOL_NONE;
    Model.tx_power = TXPOWER_1mW;
    PAGE_ChangeByID(PAGEID_MODEL, 0);
    EXPECT_EQ("Default", Step(TXPOWER, 1));
    EXPECT_EQ("VAVI", Step(PROTOCOL, 1));
    EXPECT_EQ(PROTOCOL_VAVI, Model.protocol);
    EXPECT_EQ(8, Model.num_channels);
    EXPECT_EQ(TXPOWER_150mW, Model.tx_power);
    EXPECT_EQ(0, Model.proto_opts[0]);
    EXPECT_EQ("Default", Step(TXPOWER, 0));

    Transmitter.module_poweramp = 1 << CYRF6936;
    EXPECT_EQ("100mW", Step(TXPOWER, -1));
    Step(PROTOCOL, -1);
    EXPECT_EQ(TXPOWER_150mW, Model.tx_power);
    Step(PROTOCOL, 1);
    EXPECT_EQ(TXPOWER_100mW, Model.tx_power);
    // A protocol whose module is missing is marked.
    Transmitter.module_enable[CYRF6936].port = 0;
    EXPECT_EQ("*VAVI", Step(PROTOCOL, 0));
    PROTOCOL_DeInit();
}

TEST_F(ModelSetup, PlaneOrMultiForcesTheAdvancedMixer)
{
    Model.type = MODELTYPE_HELI;
    Model.mixer_mode = MIXER_STANDARD;
    EXPECT_EQ("Plane", Step(TYPE, 1));
    EXPECT_EQ(MIXER_ADVANCED, Model.mixer_mode);
    // Only a helicopter offers the standard GUI, and only for a model of its shape.
    EXPECT_EQ("Advanced", Step(MIXERGUI, 1));
    Step(TYPE, -1);
    EXPECT_EQ("Advanced", Step(MIXERGUI, 1));
    EXPECT_TRUE(PAGE_DialogVisible());
}

// A helicopter of another shape is offered a reset: Cancel keeps the model,
// Ok replaces its lines and limits with the standard helicopter's.
TEST_F(ModelSetup, StandardGuiRefusedOffersTheStandardReset)
{
    EXPECT_EQ(0, system("cp -r " SHIPPED_DATA_DIR "/template ."));
    Model.type = MODELTYPE_HELI;
    Model.mixers[0] = {};
    Model.mixers[0].src = INP_AILERON;
    Model.mixers[0].dest = 5;
    Model.mixers[0].scalar = 77;
    Model.limits[5].max = 33;
    EXPECT_EQ("Advanced", Step(MIXERGUI, 1));
    ASSERT_TRUE(PAGE_DialogVisible());
    DialogClose(GUI_IsModal(), 0);
    EXPECT_EQ(MIXER_ADVANCED, Model.mixer_mode);
    EXPECT_EQ(77, Model.mixers[0].scalar);

    Step(MIXERGUI, 1);
    ASSERT_TRUE(PAGE_DialogVisible());
    DialogClose(GUI_IsModal(), 1);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(MIXER_STANDARD, Model.mixer_mode);
    // Without a protocol the order is E, A, T: the aileron servo mix on Ch2.
    EXPECT_EQ(MIXERTEMPLATE_CYC2, Model.templates[0]);
    EXPECT_EQ(MIXERTEMPLATE_CYC1, Model.templates[1]);
    EXPECT_NE(33, Model.limits[5].max);
    EXPECT_EQ("Standard", Step(MIXERGUI, 0));
}

// The shipped standard helicopter saved in the advanced mode goes back to the
// standard GUI without a question and with every line as it was, whatever
// model was loaded before.
TEST_F(ModelSetup, StandardGuiTakesAHelicopterOfTheStandardShape)
{
    EXPECT_EQ(0, system("sed 's/^mixermode=Standard$/mixermode=Advanced/' " SHIPPED_DATA_DIR
                        "/models/model12.ini > models/model12.ini"));
    CONFIG_ReadModel(12);
    ASSERT_EQ(MIXER_ADVANCED, Model.mixer_mode);
    struct Model before = Model;
    EXPECT_EQ("Standard", Step(MIXERGUI, 1));
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(0, memcmp(before.mixers, Model.mixers, sizeof(Model.mixers)));
    EXPECT_EQ(0, memcmp(before.limits, Model.limits, sizeof(Model.limits)));
    EXPECT_EQ(0, mapped_std_channels.throttle);   // DSMX: throttle on Ch1
}

TEST_F(ModelSetup, NameKeyboardKeepsTheNameWhenCancelled)
{
    guiObject_t* name = GUI_ShowScrollableRowCol(&gui_objs.u.modelpage.scrollable, NAME, 0);
    GUI_SetSelected(name);
    Press(BUT_ENTER);
    ASSERT_TRUE(PAGE_GetModal());
    Press(BUT_RIGHT);   // w
    Press(BUT_ENTER);
    Press(BUT_EXIT);
    EXPECT_STREQ("Test", Model.name);
    EXPECT_FALSE(PAGE_GetModal());
    EXPECT_EQ(PAGEID_MODEL, PAGE_GetID());

    name = GUI_ShowScrollableRowCol(&gui_objs.u.modelpage.scrollable, NAME, 0);
    GUI_SetSelected(name);
    Press(BUT_ENTER);
    Press(BUT_RIGHT);
    Press(BUT_ENTER);
    // DONE: the last row, at the remembered column (space), one key right.
    Press(BUT_DOWN);
    Press(BUT_DOWN);
    Press(BUT_DOWN);
    Press(BUT_RIGHT);
    Press(BUT_ENTER);
    EXPECT_STREQ("Testw", Model.name);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ((guiObject_t*)Row(NAME), GUI_GetSelected());
}

// Confirming the keyboard without typing keeps a stored ID whole, however
// many digits it has.
TEST_F(ModelSetup, FixedIdKeyboardKeepsALongIdConfirmedUnchanged)
{
    Model.fixed_id = 4000000000u;
    PAGE_ChangeByID(PAGEID_MODEL, 0);
    GUI_SetSelected(GUI_ShowScrollableRowCol(&gui_objs.u.modelpage.scrollable, FIXEDID, 0));
    Press(BUT_ENTER);
    ASSERT_TRUE(PAGE_GetModal());
    Press(BUT_RIGHT);  // DONE: below the third key
    Press(BUT_RIGHT);
    Press(BUT_DOWN);
    Press(BUT_DOWN);
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    bool closed = !PAGE_GetModal();
    if (!closed)
        Press(BUT_EXIT);
    EXPECT_TRUE(closed);
    EXPECT_EQ(4000000000u, Model.fixed_id);
}

}  // namespace
