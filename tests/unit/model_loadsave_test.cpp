// The file list: counting model files, the row texts, and what loading a
// damaged or incomplete model file or a broken template leaves behind.
#include <fstream>
#include <string>

#include "config/model_store.h"
#include "config/tx.h"
#include "page_util.h"
#include "pages/128x64x1/model_page.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the code under test can read it straight away. An existing file is truncated: that is
// how a test replaces the model1.ini made by SetUp. The directory must already exist, and a failed
// open is not reported.
void write_file(const std::string& name, const std::string& text)
{
    std::ofstream(name) << text;
}

class LoadSave : public PageTest {
  protected:
    // The order matters: the directories must exist before the files are copied or written, and
    // model1.ini must be there before it is read as the current model.
    void SetUp() override
    {
        PageTest::SetUp();
        EXPECT_EQ(0, system("mkdir -p models template layout"));
        EXPECT_EQ(0, system("cp " SHIPPED_DATA_DIR "/models/default.ini models/"));
        EXPECT_EQ(0, system("cp " SHIPPED_DATA_DIR "/layout/default.ini layout/"));
        write_file("models/model1.ini", "name=First\n[radio]\nprotocol=None\nnum_channels=4\n");
        Transmitter.current_model = 1;
        screen::Console([] { CONFIG_ReadModel(1); });
        Start();
    }
    // The model page goes on the stack below the list, so that a completed load has a page to
    // return to; several tests check for PAGEID_MODEL afterwards.
    void Open(enum loadSaveType kind)
    {
        PAGE_PushByID(PAGEID_MODEL, 0);
        PAGE_PushByID(PAGEID_LOADSAVE, kind);
        GUI_RefreshScreen();
    }
    // Asks the label's own callback for its text. The index picks a label widget, so it matches
    // the list row only while the list is not scrolled.
    static std::string Row(int relrow)
    {
        guiLabel_t* label = &gui_objs.u.modelload.label[relrow];
        return label->strCallback((guiObject_t*)label, label->cb_data);
    }
    static int Rows() { return pagemem.u.model_page.total_items; }
};

// Files 1, 2, 3 and 5 exist. Counting stops at the missing model4.ini, so model5.ini is left out
// and the total is 3. A model file without a name shows as NONE.
TEST_F(LoadSave, ModelsCountUpToTheFirstGapAndShowTheirNames)
{
    write_file("models/model2.ini", "name=Second\n");
    write_file("models/model3.ini", "[radio]\nprotocol=None\n");
    write_file("models/model5.ini", "name=Fifth\n");
    Model.trims[0].value[0] = 3;   // unsaved change
    Open(LOAD_MODEL);
    EXPECT_EQ(3, Rows());
    EXPECT_EQ("1: First (unsaved)", Row(0));
    EXPECT_EQ("2: Second", Row(1));
    EXPECT_EQ("3: NONE", Row(2));
}

// The files are written in reverse order to show that the list is sorted: aa.ini comes first. The
// title may come from either a template= or a name= line, and the .txt file is not counted. Row 1
// is therefore zz.ini, whose simple template lands on channel 1, index 0, while the model keeps
// its own name.
TEST_F(LoadSave, TemplatesAreListedByNameAndAppliedByFile)
{
    write_file("template/zz.ini", "template=Last one\n[channel1]\ntemplate=simple\n");
    write_file("template/aa.ini", "; comment\nname=First one\n");
    write_file("template/readme.txt", "not a template\n");
    Open(LOAD_TEMPLATE);
    EXPECT_EQ(2, Rows());
    EXPECT_EQ("1: First one", Row(0));
    EXPECT_EQ("2: Last one", Row(1));
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    EXPECT_EQ(MIXERTEMPLATE_SIMPLE, Model.templates[0]);
    EXPECT_STREQ("First", Model.name);
    EXPECT_EQ(PAGEID_MODEL, PAGE_GetID());
}

// A damaged file is reported and loaded as far as it goes: what it lacks
// keeps the defaults, and the transmitter goes on with the new model.
TEST_F(LoadSave, DamagedModelFileLoadsWithDefaultsAndSaysSo)
{
    // Each bad part is of a different kind: unknown protocol, stray control bytes, unknown mixer
    // source, unknown section. The valid max=90 comes before the garbage and must survive, while
    // channel 2, which the file never mentions, keeps 150. The \x02 escape ends at the g only
    // because g is no hex digit.
    write_file("models/model2.ini", "name=Broken\n[radio]\nprotocol=Nonsense\n[channel1]\nmax=90\n\x01\x02garbage\n"
                                    "[mixer]\nsrc=NOSUCH\ndest=Ch1\n[what]\nx=1\n");
    Open(LOAD_MODEL);
    Press(BUT_DOWN);
    std::string console = screen::Console([] { Press(BUT_ENTER); });
    EXPECT_NE(std::string::npos, console.find("Failed to parse Model file: models/model2.ini")) << console;
    EXPECT_EQ(2, CONFIG_GetCurrentModel());
    EXPECT_STREQ("Broken", Model.name);
    EXPECT_EQ(90, Model.limits[0].max);
    EXPECT_EQ(150, Model.limits[1].max);
    EXPECT_EQ(MIXER_ADVANCED, Model.mixer_mode);
    EXPECT_EQ(PAGEID_MODEL, PAGE_GetID());
    Tick(3);
    // And it can be saved and read again.
    EXPECT_EQ(1, CONFIG_WriteModel(2));
    // Reading back what was just written must report no failure, so the damage may not be carried
    // into the saved file.
    std::string again = screen::Console([] { CONFIG_ReadModel(2); });
    EXPECT_EQ(std::string::npos, again.find("Failed")) << again;
    EXPECT_STREQ("Broken", Model.name);
}

TEST_F(LoadSave, ModelFileWithOnlyANameLoadsTheEmptyModel)
{
    write_file("models/model2.ini", "name=Bare\n");
    Open(LOAD_MODEL);
    Press(BUT_DOWN);
    screen::Console([] { Press(BUT_ENTER); });
    EXPECT_STREQ("Bare", Model.name);
    EXPECT_EQ(PROTOCOL_NONE, Model.protocol);
    EXPECT_EQ(0, MIXER_SRC(Model.mixers[0].src));
    EXPECT_EQ(1500, Model.ppmin_centerpw);
}

// A template that fails half-way leaves a model that still saves and loads.
TEST_F(LoadSave, BrokenTemplateLeavesAModelThatSavesAndLoads)
{
    // The header "[mixer" lacks its closing bracket. What precedes it still counts: channel 1 gets
    // the simple template, and the last check expects it even after a save and reload.
    write_file("template/bad.ini", "template=Bad\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
                                   "[mixer\nsrc=ELE\ndest=Ch99\ncurvetype=wobbly\n[channel2]\nreverse=1\n");
    Open(LOAD_TEMPLATE);
    std::string console = screen::Console([] { Press(BUT_ENTER); });
    EXPECT_NE(std::string::npos, console.find("Failed to parse Model file")) << console;
    EXPECT_STREQ("First", Model.name);
    EXPECT_EQ(1, CONFIG_WriteModel(1));
    std::string again = screen::Console([] { CONFIG_ReadModel(1); });
    EXPECT_EQ(std::string::npos, again.find("Failed")) << again;
    EXPECT_STREQ("First", Model.name);
    EXPECT_EQ(MIXERTEMPLATE_SIMPLE, Model.templates[0]);
}

// The unsaved limit of 90 must go into the copy in slot 2, replacing the model named Second, while
// model1.ini stays identical to the text SetUp wrote.
TEST_F(LoadSave, CopyToMakesTheCopyCurrentAndKeepsTheOriginal)
{
    write_file("models/model2.ini", "name=Second\n");
    Model.limits[0].max = 90;
    Open(SAVE_MODEL);
    Press(BUT_DOWN);
    screen::Console([] { Press(BUT_ENTER); });
    EXPECT_EQ(2, CONFIG_GetCurrentModel());
    EXPECT_STREQ("First", Model.name);
    EXPECT_EQ(90, Model.limits[0].max);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    std::ifstream original("models/model1.ini");
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string first((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    EXPECT_EQ("name=First\n[radio]\nprotocol=None\nnum_channels=4\n", first);
}

TEST_F(LoadSave, IconRowZeroIsTheTypesDefaultAndSelectsTheModelsIcon)
{
    // Set before the page opens, because the initial selection is taken from the model's icon.
    snprintf(Model.icon, sizeof(Model.icon), "modelico/glider.bmp");
    Open(LOAD_ICON);
    EXPECT_EQ("Default", Row(0));
    // boat, car, glider: the model's icon is row 3, and the preview shows it.
    guiObject_t* sel = GUI_GetSelected();
    EXPECT_EQ((guiObject_t*)&gui_objs.u.modelload.label[3], sel);
    EXPECT_STREQ("modelico/glider.bmp", pagemem.u.model_page.iconstr);
    // Moving the selection changes only the preview path checked next; Enter then stores it in the
    // model.
    Press(BUT_UP);
    EXPECT_STREQ("modelico/car.bmp", pagemem.u.model_page.iconstr);
    Press(BUT_ENTER);
    EXPECT_STREQ("modelico/car.bmp", Model.icon);
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_ICON);
    // Goes straight to row 0, whatever row the list opened on. Choosing Default stores an empty
    // icon name rather than a path.
    GUI_SetSelected(GUI_ShowScrollableRowCol(&gui_objs.u.modelload.scrollable, 0, 0));
    Press(BUT_ENTER);
    EXPECT_STREQ("", Model.icon);
}

// Layout files first (by their name, else their file name), then the models'
// own layouts; the list starts on default.ini.
TEST_F(LoadSave, LayoutsListFilesThenModelsAndLoadTheChosenOne)
{
    write_file("layout/bars.ini", "name=Bars\n[gui-128x64]\nBattery=90,1\n");
    // SetUp has already read the older model1.ini, so the TxPower element checked at the end can
    // come only from loading this file through the list.
    write_file("models/model1.ini", "name=First\n[gui-128x64]\nTxPower=5,6\n");
    write_file("models/model2.ini", "name=Second\n");
    Open(LOAD_LAYOUT);
    EXPECT_EQ(4, Rows());
    // Two layout files and two models make four rows; the 2 here matches the number of layout
    // files, so model rows start at index 2.
    EXPECT_EQ(2, pagemem.u.model_page.file_state);
    EXPECT_EQ("1: Bars", Row(0));
    EXPECT_EQ("2: default", Row(1));
    EXPECT_EQ("First(M)", Row(2));
    EXPECT_EQ("Second(M)", Row(3));
    EXPECT_EQ((guiObject_t*)&gui_objs.u.modelload.label[1], GUI_GetSelected());
    // From default.ini on row 1, one step down reaches First(M).
    Press(BUT_DOWN);
    Press(BUT_ENTER);
    EXPECT_EQ(ELEM_TXPOWER, ELEM_TYPE(&Model.pagecfg2.elem[0]));
    EXPECT_EQ(5u, ELEM_X(&Model.pagecfg2.elem[0]));
    EXPECT_FALSE(ELEM_USED(&Model.pagecfg2.elem[1]));
}

}  // namespace
