// The widget gallery's scenes (see scenes.cpp).
#pragma once

struct GalleryScene {
    const char* name;
    // Creates the scene's objects (and selects one) on the current object list.
    void (*build)();
};

extern const GalleryScene gallery_scenes[];
extern const int gallery_scene_count;
