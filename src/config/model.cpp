// Stand-in until model files land: the built-in default model, one replace
// line per stick channel.
#include "config/model.h"

#include <cstdio>
#include <cstring>

// Serves one built-in model, number 1. Reading it ignores the number asked for and rebuilds the
// global Model from constants, while saving does nothing. The icon lookup works on that same
// record, so it follows whatever Model holds at the time.
u8 CONFIG_GetCurrentModel() { return 1; }
u8 CONFIG_ReadModel(u8)
{
    // Must come first: fields not set below rely on being zero.
    memset(&Model, 0, sizeof(Model));
    Model.mixer_mode = MIXER_ADVANCED;
    for (unsigned i = 0; i < NUM_SWASH_MIX; i++)
        Model.swashmix[i] = 60;
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        Model.mixers[i].scalar = 100;
        MIXER_SET_APPLY_TRIM(&Model.mixers[i], 1);
    }
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&Model.limits[i]);
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        Model.trims[i].step = 1;
    // -1 means unmapped, because 0 is a valid channel index.
    for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        Model.ppm_map[i] = -1;
    Model.ppmin_centerpw = 1500;
    Model.ppmin_deltapw = 400;
    for (unsigned i = 0; i < NUM_STICKS; i++) {
        Model.mixers[i].src = (u8)(INP_AILERON + i);
        Model.mixers[i].dest = (u8)i;
        Model.templates[i] = MIXERTEMPLATE_SIMPLE;
    }
    MIXER_SetMixers(nullptr, 0);
    MIXER_RegisterTrimButtons();
    return 1;
}
u8 CONFIG_SaveModelIfNeeded() { return 0; }
const char* CONFIG_GetCurrentIcon()
{
    static const char* const icons[] = {"modelico/heli.bmp", "modelico/plane.bmp", "modelico/multi.bmp"};
    if (Model.icon[0]) {
        // Opened just to learn whether the file is there.
        FILE* fh = fopen(Model.icon, "rb");
        if (!fh)
            return "media/noicon.bmp";
        fclose(fh);
        return Model.icon;
    }
    return icons[Model.type < MODELTYPE_LAST ? Model.type : MODELTYPE_HELI];
}
