// The widget gallery: puts every scene of scenes.cpp on the headless display
// and writes one screenshot per scene, for tests and for review by eye.
// A developer tool; not a page of the firmware.
//
// Usage: korax-gallery [-C DIR] [SCENE...]
//   Runs in DIR (which holds media/), writes SCENE.pbm and SCENE.png there for
//   every scene named, or for all scenes. -l lists the scene names.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "config/display.h"
#include "gallery/scenes.h"
#include "gui/gui.h"
#include "hal.h"
#include "screen/lcd.h"
#include "target/common/emu/emu.h"

namespace {

int show(const GalleryScene& s)
{
    GUI_RemoveAllObjects();
    LCD_Clear(0);
    s.build();
    GUI_DrawScreen();
    char path[64];
    snprintf(path, sizeof(path), "%s.pbm", s.name);
    int ok = EMU_SavePbm(path);
    snprintf(path, sizeof(path), "%s.png", s.name);
    ok &= EMU_SavePng(path);
    GUI_RemoveAllObjects();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "-C") == 0) {
        if (chdir(argv[i + 1]) != 0) {
            fprintf(stderr, "korax-gallery: cannot enter %s\n", argv[i + 1]);
            return 2;
        }
        i += 2;
    }
    if (i < argc && strcmp(argv[i], "-l") == 0) {
        for (int n = 0; n < gallery_scene_count; n++)
            printf("%s\n", gallery_scenes[n].name);
        return 0;
    }
    LCD_Init();
    CONFIG_ReadDisplay();
    int failed = 0;
    for (int n = 0; n < gallery_scene_count; n++) {
        const GalleryScene& s = gallery_scenes[n];
        int wanted = i >= argc;
        for (int a = i; a < argc; a++)
            wanted |= strcmp(argv[a], s.name) == 0;
        if (wanted && !show(s)) {
            fprintf(stderr, "korax-gallery: cannot write %s\n", s.name);
            failed = 1;
        }
    }
    return failed;
}
