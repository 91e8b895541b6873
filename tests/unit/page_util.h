// Test fixture for pages: the GUI fixture plus the shipped model icons, an
// empty advanced-mode model, no splash delay, the page system started on the
// main page, and a helper that runs one 100 ms user-interface tick.
#pragma once

#include <cstdlib>
#include <cstring>

#include "config/tx.h"
#include "gui_util.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"
#include "target/common/emu/emu.h"

class PageTest : public GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        EXPECT_EQ(0, system("cp -r " SHIPPED_DATA_DIR "/modelico ."));
        memset(&Model, 0, sizeof(Model));
        Model.mixer_mode = MIXER_ADVANCED;
        snprintf(Model.name, sizeof(Model.name), "Test");
        Transmitter.splash_delay = 0;
        Transmitter.batt_alarm = 4000;
        EMU_SetVoltage(5100);
    }
    void TearDown() override
    {
        while (guiObject_t* dialog = GUI_IsModal())
            DialogClose(dialog, 0);
        PAGE_SetModal(0);
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        GuiTest::TearDown();
    }
    // Starts the page system (and so the main page) on the model set up so far.
    void Start()
    {
        PAGE_Init();
        GUI_RefreshScreen();
    }
    // One user-interface tick: 100 ms pass, the page runs and the screen refreshes.
    static void Tick(int n = 1)
    {
        for (int i = 0; i < n; i++) {
            Run(100);
            PAGE_Event();
            GUI_RefreshScreen();
        }
    }
    static void Place(int slot, unsigned type, unsigned x, unsigned y, u8 src = 0)
    {
        ELEM_SET(&Model.pagecfg2.elem[slot], x, y, type);
        Model.pagecfg2.elem[slot].src = src;
    }
};
