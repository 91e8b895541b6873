// Main-page layout lines: elements and quick pages read from model and layout
// files, the element limit and the lines that are ignored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/model_store.h"
#include "config/tx.h"
#include "pages/128x64x1/pages.h"
#include "scratch_dir.h"

namespace {

// Feeds layout and model text files to the config code and checks what ends up in the global
// Model.pagecfg2 and on the console. A test writes an ini file below the scratch folder, reads it
// through capture, which returns everything printed, and then looks at the result with elem.
// Because Model is global and shared by all reads, the tests rely on each layout read starting
// from a cleared layout. The last tests go the other way as well, writing a layout out and reading
// it back, and run over the shipped layout files.
class LayoutTest : public ::testing::Test {
protected:
    // As a fixture member it is constructed before SetUp runs and destroyed after the test body,
    // so the files copied below exist for the whole test.
    ScratchDir dir;
    void SetUp() override
    {
        for (const char* d : {"models", "layout", "media"})
            ScratchDir::copy_shipped(d);
        // Captured only to keep loading messages out of the test output; the returned text is
        // dropped.
        capture([] { CONFIG_LoadTx(); });
    }
    template <typename F>
    static std::string capture(F f)
    {
        // GoogleTest allows a single stdout capture at a time, so f must not call capture or read
        // itself. A failing EXPECT inside f is still recorded, but its text lands in the captured
        // string.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    // Reads layout lines into a cleared layout; returns the console.
    static std::string read(const std::string& lines)
    {
        ScratchDir::write("layout/test.ini", lines);
        return capture([] { CONFIG_ReadLayout("layout/test.ini"); });
    }
    // Points into the live Model, so the contents change with the next read.
    static const struct elem* elem(int i) { return &Model.pagecfg2.elem[i]; }
};

TEST_F(LayoutTest, ElementLines)
{
    // One line per case, read into a fresh layout, so the result is expected in element 0. For
    // ignored lines only type matters and the other columns are fillers. The table fixes that
    // keywords are matched without regard to case, that a toggle needs three numbers before its
    // source, and that coordinates keep their low 9 bits: 600 becomes 88 and -1 becomes 511.
    struct Case {
        const char* line;
        int type;   // -1: the line is ignored
        unsigned x, y;
        u8 src;
        u8 extra0;
    } cases[] = {
        {"Small-box=10,20,Timer2", ELEM_SMALLBOX, 10, 20, 2, 0},
        {"big-BOX=1,2,Ch1", ELEM_BIGBOX, 1, 2, 63, 0},
        {"Small-box=1,2,AIL", ELEM_SMALLBOX, 1, 2, 0, 0},
        {"Small-box=1,2,3,Ch1", -1, 0, 0, 0, 0},
        {"Toggle=5,6,1,2,3,SW B", ELEM_TOGGLE, 5, 6, INP_SWB0, 1},
        {"Toggle=5,6,1,2,SW B", -1, 0, 0, 0, 0},
        {"Bargraph=7,8,Ch16", ELEM_BAR, 7, 8, 16, 0},
        {"Bargraph=7,8,ELE", -1, 0, 0, 0, 0},
        {"Bargraph=7,8,None", ELEM_BAR, 7, 8, 0, 0},
        {"V-trim=3,4,5", ELEM_VTRIM, 3, 4, 5, 0},
        {"h-TRIM=3,4,6", ELEM_HTRIM, 3, 4, 6, 0},
        {"Model=9,9", ELEM_MODELICO, 9, 9, 0, 0},
        {"Battery=600,-1", ELEM_BATTERY, 600 & 0x1ff, 0x1ff, 0, 0},
        {"Spaceship=1,1", -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string console = read(std::string("[gui-128x64]\n") + c.line + "\n");
        // Ignored lines are dropped silently, so the console must be empty for them too.
        EXPECT_EQ(console, "") << c.line;
        if (c.type < 0) {
            // The preceding case may have filled element 0, so this also shows that the read
            // cleared it.
            EXPECT_FALSE(ELEM_USED(elem(0))) << c.line;
            continue;
        }
        ASSERT_TRUE(ELEM_USED(elem(0))) << c.line;
        EXPECT_EQ(ELEM_TYPE(elem(0)), (unsigned)c.type) << c.line;
        EXPECT_EQ(ELEM_X(elem(0)), c.x) << c.line;
        EXPECT_EQ(ELEM_Y(elem(0)), c.y) << c.line;
        EXPECT_EQ(elem(0)->src, c.src) << c.line;
        EXPECT_EQ(elem(0)->extra[0], c.extra0) << c.line;
    }
}

TEST_F(LayoutTest, MessagesAndLimits)
{
    // A blank after the comma is enough to make the coordinates unreadable, as is a missing second
    // number.
    EXPECT_EQ(read("[gui-128x64]\nBattery=1, 2\nModel=5\n"),
              "Could not parse coordinates from Battery=1, 2\nCould not parse coordinates from Model=5\n");
    std::string many = "[gui-128x64]\n";
    // Writes 28 lines for 27 places, with x counting from 1. The last place must hold x = 27,
    // which shows that the surplus line was dropped and did not overwrite it.
    for (int i = 0; i < NUM_LAYOUT_ELEMS + 1; i++)
        many += "Battery=" + std::to_string(i + 1) + ",1\n";
    EXPECT_EQ(read(many), "No free element available (max = 27)\n");
    EXPECT_EQ(ELEM_X(elem(NUM_LAYOUT_ELEMS - 1)), (unsigned)NUM_LAYOUT_ELEMS);

    // quickpage2 is stored at index 1, as the names count from 1. Number 5 and a missing number
    // both give the limit message, and reading carries on after every bad line.
    EXPECT_EQ(read("[other]\nquickpage2=Mixer\nBattery=1,1\nquickpage5=Mixer\nquickpage1=Nowhere\nquickpage=x\n"),
              "other: Only 4 quickpages are supported\nother: Unknown page 'Nowhere' for quickpage1\n"
              "other: Only 4 quickpages are supported\n");
    EXPECT_EQ(Model.pagecfg2.quickpage[1], PAGEID_MIXER);
    EXPECT_FALSE(ELEM_USED(elem(0)));   // elements only in gui-128x64

    EXPECT_EQ(capture([] { EXPECT_EQ(CONFIG_ReadLayout("layout/none.ini"), 0); }),
              "Failed to parse Layout file: layout/none.ini\n");
}

TEST_F(LayoutTest, ModelWithoutElementsGetsTheDefaultLayout)
{
    // A quick page alone does not count as a layout: with no element line in the model, the
    // default layout is read in.
    ScratchDir::write("models/model90.ini", "name=x\n[gui-128x64]\nquickpage1=Mixer\n");
    capture([] { CONFIG_ReadModel(90); });
    EXPECT_TRUE(ELEM_USED(elem(0)));
    EXPECT_EQ(ELEM_TYPE(elem(0)), (unsigned)ELEM_BATTERY);
    // Reading the default layout clears the quick pages the model set.
    EXPECT_EQ(Model.pagecfg2.quickpage[0], 0);

    // One element of its own is enough to keep the default out, so element 1 must stay unused.
    ScratchDir::write("models/model90.ini", "name=x\n[gui-128x64]\nModel=3,3\n");
    capture([] { CONFIG_ReadModel(90); });
    EXPECT_EQ(ELEM_TYPE(elem(0)), (unsigned)ELEM_MODELICO);
    EXPECT_FALSE(ELEM_USED(elem(1)));
    EXPECT_EQ(Model.pagecfg2.quickpage[0], 0);
}

// Elements without a source, among them one whose row in the config list was
// left on "Delete" when the model was saved, read back as the same elements.
TEST_F(LayoutTest, ElementsWithoutSourceReadBack)
{
    // The test fills Model directly instead of reading a file, so whatever the global held before
    // must go, or it would be written out too.
    memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
    const struct {
        unsigned type;
        u8 src;
    } written[] = {
        {ELEM_BAR, 0}, {ELEM_BAR, ELEM_SRC_DELETE}, {ELEM_TOGGLE, ELEM_SRC_DELETE},
        {ELEM_VTRIM, ELEM_SRC_DELETE}, {ELEM_SMALLBOX, ELEM_SRC_DELETE}, {ELEM_BAR, 26},
    };
    for (unsigned i = 0; i < sizeof(written) / sizeof(written[0]); i++) {
        // x = 10 + i marks each element with its position, so a lost or swapped line shows up when
        // reading back; the fourth one, for example, must return with x = 13.
        ELEM_SET(&Model.pagecfg2.elem[i], 10 + i, 20, written[i].type);
        Model.pagecfg2.elem[i].src = written[i].src;
    }
    FILE* fh = fopen("layout/written.ini", "w");
    ASSERT_TRUE(fh);
    fputs("[gui-128x64]\n", fh);
    CONFIG_WriteLayout(fh, &Model);
    // Closing flushes the buffered text; the read below opens the file anew and needs all of it.
    fclose(fh);
    EXPECT_EQ(capture([] { CONFIG_ReadLayout("layout/written.ini"); }), "");
    for (unsigned i = 0; i < sizeof(written) / sizeof(written[0]); i++) {
        ASSERT_TRUE(ELEM_USED(elem(i))) << i;
        EXPECT_EQ(ELEM_TYPE(elem(i)), written[i].type) << i;
        EXPECT_EQ(ELEM_X(elem(i)), 10 + i) << i;
        // ELEM_SRC_DELETE comes back as 0, meaning no source, while the real source 26 must
        // survive unchanged.
        EXPECT_EQ(elem(i)->src, written[i].src == ELEM_SRC_DELETE ? 0 : written[i].src) << i;
    }
}

TEST_F(LayoutTest, ShippedLayoutsReadCleanly)
{
    // Every shipped layout, also those added later.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator("layout")) {
        std::string f = "layout/" + e.path().filename().string();
        EXPECT_EQ(capture([&f] { EXPECT_EQ(CONFIG_ReadLayout(f.c_str()), 1); }), "") << f;
        EXPECT_TRUE(ELEM_USED(elem(0))) << f;
        count++;
    }
    // Without a lower bound an empty folder would pass, since the loop would check nothing.
    EXPECT_GE(count, 3);
}

} // namespace
