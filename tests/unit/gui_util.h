// Test fixture for GUI objects: the shipped theme and fonts in a scratch
// directory, an empty object list, the framework's button handler, and
// button presses through the real button dispatcher.
#pragma once

#include <cstring>

#include "buttons.h"
#include "config/display.h"
#include "gui/gui.h"
#include "screen/lcd.h"
#include "screen_util.h"
#include "target/emu_korax/emu_state.h"

class GuiTest : public testing::Test {
  protected:
    void SetUp() override
    {
        LCD_SetFont(0);
        memset(FontNames, 0, sizeof(FontNames));
        CONFIG_ReadDisplay();
        LCD_Init();
        gui.buttons = 0;
        Run(50);
        GUI_RemoveAllObjects();
        GUI_SelectionNotify(nullptr);
        GUI_HandleButtons(1);
        GUI_RefreshScreen();
    }
    void TearDown() override
    {
        gui.buttons = 0;
        Run(50);
        GUI_RemoveAllObjects();
        GUI_HandleButtons(0);
        GUI_HandleModalButtons(0);
        LCD_SetFont(0);
    }
    // The event loop's button scan every 10 ms.
    static void Run(u32 ms)
    {
        for (u32 t = 0; t < ms; t += 10) {
            SIM_RunMs(10);
            BUTTON_Handler();
        }
    }
    // A short press and release.
    static void Press(int button)
    {
        gui.buttons = CHAN_ButtonMask(button);
        Run(20);
        gui.buttons = 0;
        Run(20);
    }
    // Held for `ms`, then released.
    static void Hold(int button, u32 ms)
    {
        gui.buttons = CHAN_ButtonMask(button);
        Run(ms);
        gui.buttons = 0;
        Run(20);
    }
    screen::ScratchDir dir;
};
