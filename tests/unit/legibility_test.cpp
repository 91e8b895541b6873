// Every built page and every scene of the widget gallery, drawn headless and
// checked through the drawing trace: no character's ink touches or crosses a
// frame of its own box, inverted text stays inside its filled box, and the
// selected object is wholly on the display after every move of the selection.
#include "config/model_store.h"
#include "gallery/scenes.h"
#include "legibility.h"
#include "page_util.h"
#include "protocol/interface.h"
#include "telemetry.h"

namespace {

class Legibility : public PageTest {
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        EXPECT_EQ(0, system("cp -r " SHIPPED_DATA_DIR "/template " SHIPPED_DATA_DIR "/layout ."));
    }
    void TearDown() override
    {
        Leave();
        PageTest::TearDown();
    }
    // Closes whatever a walk left open (dialogs, the keyboard, a modal page).
    static void Leave()
    {
        while (guiObject_t* modal = GUI_IsModal()) {
            if (modal->Type == Dialog)
                DialogClose(modal, 0);
            else
                GUI_RemoveObj(modal);
        }
        PAGE_SetModal(0);
    }
    // The calibration page holds the main loop from its first tick until ENTER
    // or EXIT is let go: its screen is checked before, and a latched tap of
    // EXIT then ends the run there, which leaves the calibration as it was.
    static void Tick()
    {
        if (PAGE_GetID() == PAGEID_CALIB) {
            GUI_RefreshScreen();
            std::string f = legibility::CheckScreen();
            if (!f.empty())
                calibration_faults() += "calibration page:\n" + f;
            gui.taps[BUT_EXIT - 1]++;
        }
        PageTest::Tick();
    }
    static std::string& calibration_faults()
    {
        static std::string faults;
        return faults;
    }
    // Opens a page the way its menu does: from the main page, pushed.
    static void Open(enum PageID id)
    {
        Leave();
        for (int i = 0; i < PAGE_STACK_DEPTH; i++)
            PAGE_Pop();
        PAGE_PushByID(id, 0);
        Tick();
    }
    // Checks the screen, then walks the selection with DOWN until it comes
    // back round (or stops moving), checking after every step. Returns the
    // number of steps to come back round.
    static int Walk(const std::string& where, std::string* faults)
    {
        std::string f = legibility::CheckScreen();
        guiObject_t* first = GUI_GetSelected();
        int step = 0;
        for (; step < 60; step++) {
            guiObject_t* before = GUI_GetSelected();
            Press(BUT_DOWN);
            Tick();
            f += legibility::CheckScreen();
            guiObject_t* now = GUI_GetSelected();
            if (now == first || now == before)
                break;
        }
        if (!f.empty())
            *faults += where + ":\n" + f;
        return step + 1;
    }
    // Walks the page, then every page or dialog that ENTER opens on each of
    // its objects, and `depth` - 1 levels further.
    static void Explore(enum PageID id, const std::vector<int>& path, int depth, std::string* faults)
    {
        std::string where = std::string("page ") + std::to_string(id);
        Open(id);
        for (int downs : path) {
            for (int i = 0; i < downs; i++)
                Press(BUT_DOWN);
            Press(BUT_ENTER);
            Tick();
            where += " > " + std::to_string(downs);
        }
        int page = PAGE_GetCurrentID();
        guiObject_t* modal = GUI_IsModal();
        int steps = Walk(where, faults);
        if (depth == 0)
            return;
        for (int k = 0; k < steps; k++) {
            std::vector<int> next = path;
            next.push_back(k);
            Open(id);
            // Only follow ENTERs that lead somewhere new.
            for (size_t i = 0; i < path.size(); i++) {
                for (int j = 0; j < path[i]; j++)
                    Press(BUT_DOWN);
                Press(BUT_ENTER);
                Tick();
            }
            for (int j = 0; j < k; j++)
                Press(BUT_DOWN);
            Press(BUT_ENTER);
            Tick();
            if (PAGE_GetCurrentID() != page || GUI_IsModal() != modal)
                Explore(id, next, depth - 1, faults);
        }
    }
};

// Pages that only open from another page, with that page's context: they are
// reached from the mixer list below, the way a pilot reaches them.
bool NeedsContext(int id)
{
    return id == PAGEID_MIXTEMPL || id == PAGEID_EDITCURVE || id == PAGEID_REORDER;
}

TEST_F(Legibility, EveryPageOfEveryModelKind)
{
    for (const char* tmpl : {"heli.ini", "plane.ini", "multi.ini"}) {
        ASSERT_TRUE(CONFIG_ReadTemplate(tmpl)) << tmpl;
        Model.mixer_mode = MIXER_ADVANCED;
        Start();
        std::string faults;
        // ENTER on the USB page waits for the real button while the host has
        // the drive, so that page is only looked at.
        for (int id = 0; id < PAGEID_LAST; id++)
            if (!NeedsContext(id))
                Explore((enum PageID)id, {}, id == PAGEID_MIXER ? 2 : id == PAGEID_USB ? 0 : 1, &faults);
        EXPECT_EQ("", faults + calibration_faults()) << tmpl;
    }
}

// One element of every kind, on the main page and in its layout editor.
TEST_F(Legibility, EveryMainPageElement)
{
    Model.type = MODELTYPE_HELI;
    Place(0, ELEM_VTRIM, 1, 12, 1);
    Place(1, ELEM_VTRIM, 123, 12, 2);
    Place(2, ELEM_MODELICO, 8, 12);
    Place(3, ELEM_HTRIM, 8, 59, 3);
    Place(4, ELEM_HTRIM, 70, 59, 4);
    Place(5, ELEM_BIGBOX, 66, 12, 1);
    Place(6, ELEM_SMALLBOX, 66, 27, BOX_SRC_FIRST_CHAN + 2);
    Place(7, ELEM_TOGGLE, 66, 38, INP_HOLD0);
    Place(8, ELEM_BAR, 114, 27, 1);
    Place(9, ELEM_BATTERY, 8, 50);
    Place(10, ELEM_TXPOWER, 92, 50);
    Start();
    std::string faults;
    Explore(PAGEID_MAIN, {}, 0, &faults);
    Explore(PAGEID_LAYOUT, {}, 0, &faults);
    EXPECT_EQ("", faults);
}

// The telemetry pages with telemetry on, for each telemetry type: the table
// and its GPS page with every value in its widest form, the alarm list with
// the longest hold-and-threshold texts, and the range test while it runs.
TEST_F(Legibility, TelemetryPagesOfEveryType)
{
    Transmitter.module_enable[CYRF6936].port = 0xAAAAAAAA;
    Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;
    Transmitter.module_poweramp = 1 << CYRF6936;
    Start();
    std::string faults;
    for (enum Protocols p : {PROTOCOL_VAVI, PROTOCOL_DSMX, PROTOCOL_FRSKYX}) {
        Model.protocol = p;
        Model.proto_opts[0] = p == PROTOCOL_DSMX;   // DSM's "Telemetry" is "Off", "On"
        PROTOCOL_Load();
        for (int id = 1; id < TELEM_NUM_VALUES; id++) {
            Telemetry.value[id] = TELEMETRY_GetMinValue(id) < 0 ? TELEMETRY_GetMinValue(id) : TELEMETRY_GetMaxValue(id);
            TELEMETRY_SetUpdated(id);
        }
        Telemetry.gps = {-(s32)(179 * GPS_MAS_PER_DEGREE + 1), -(s32)(179 * GPS_MAS_PER_DEGREE + 1), -123456789,
                         999999, 0xFFFFFFFF, 3599, 99};
        for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
            int n = TELEMETRY_GetNumTelemSrc();
            Model.telem_alarm[i] = (u8)(n - i);
            Model.telem_alarm_val[i] = TELEMETRY_GetMinValue(n - i);
            Model.telem_alarm_th[i] = 9;
            Model.telem_flags = 0x15;
        }
        std::string f;
        Explore(PAGEID_TELEMMON, {}, 0, &f);
        EXPECT_TRUE(gui_objs.u.telemtest.scrollable.row_cb) << p;
        Press(BUT_RIGHT);
        Tick();
        f += legibility::CheckScreen();
        Press(BUT_LEFT);
        Explore(PAGEID_TELEMCFG, {}, 0, &f);
        EXPECT_TRUE(gui_objs.u.telemcfg.scrollable.row_cb) << p;
        if (!f.empty())
            faults += "protocol " + std::to_string(p) + ":\n" + f;
    }
    Model.protocol = PROTOCOL_VAVI;
    Model.tx_power = TXPOWER_150mW;
    PROTOCOL_Load();
    Open(PAGEID_RANGE);
    Press(BUT_ENTER);
    Tick();
    EXPECT_EQ(TXPOWER_100uW, Model.tx_power);
    faults += legibility::CheckScreen();
    Leave();
    Model.protocol = PROTOCOL_NONE;
    PROTOCOL_Load();
    EXPECT_EQ("", faults);
}

TEST_F(Legibility, EveryGalleryScene)
{
    for (int n = 0; n < gallery_scene_count; n++) {
        GUI_RemoveAllObjects();
        gallery_scenes[n].build();
        GUI_DrawScreen();
        EXPECT_EQ("", legibility::CheckScreen()) << "scene " << gallery_scenes[n].name;
    }
    GUI_RemoveAllObjects();
}

}  // namespace
