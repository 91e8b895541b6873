// The defaults of the Model record: what a model holds before its file is
// read. Loading copies them, the model file's writer leaves out every value
// that equals them, and the mixer's limit reset takes its values from them.
#include "model.h"

static constexpr struct Model model_defaults()
{
    struct Model m{};
    m.mixer_mode = MIXER_ADVANCED;
    for (unsigned i = 0; i < NUM_SWASH_MIX; i++)
        m.swashmix[i] = 60;
    for (unsigned i = 0; i < NUM_MIXERS; i++) {
        m.mixers[i].scalar = 100;
        MIXER_SET_APPLY_TRIM(&m.mixers[i], 1);
    }
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++) {
        struct Limit* l = &m.limits[i];
        l->max = 150;
        l->min = 150;
        l->servoscale = 100;
        l->displayscale = 100;
        const char format[] = DEFAULT_DISPLAY_FORMAT;
        for (unsigned c = 0; c < sizeof(format); c++)
            l->displayformat[c] = format[c];
    }
    for (unsigned i = 0; i < NUM_TRIMS; i++)
        m.trims[i].step = 1;
    for (unsigned i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        m.ppm_map[i] = -1;
    m.ppmin_centerpw = 1500;
    m.ppmin_deltapw = 400;
    return m;
}

constinit const struct Model ModelDefaults = model_defaults();
