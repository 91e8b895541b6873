// Gyro sense: which channel carries the gyro gain (GEAR, channel 5, or AUX2,
// channel 7) and the gain of each position of the gyro switch. Owns the
// channel shown and the gains in percent.
#include "config/display.h"
#include "config/language.h"
#include "misc.h"
#include "mixer_standard.h"
#include "model.h"
#include "pages/128x64x1/page_objs.h"
#include "pages/128x64x1/pages.h"

// Shows a channel selector and one gain per switch position, read from the mixer lines that
// load_lines finds. PAGE_GyroSenseInit builds the controls only when lines and positions agree in
// number. gain_cb then writes a gain straight into its line, while channel_cb has move_gyro put
// the lines on the other channel and reload the pointers in mp->mixer_ptr.
#define LABEL_W 63
#define CHAN_X 63
#define CHAN_W 55
#define VALUE_X 63
#define VALUE_W 40
#define GAIN_MAX 100
#define GAIN_LONG_STEP 2

static struct mixer_page* const mp = &pagemem.u.mixer_page;
static u8 gyro_output;              // GYROOUTPUT_GEAR or GYROOUTPUT_AUX2
static u8 output[NUM_GYRO_ROWS];    // gains in percent
static char valstr[24];
static char rowlbl[NUM_GYRO_ROWS][16];

static int load_lines();
static const char* channel_cb(guiObject_t* obj, int dir, void* data);
static const char* gain_cb(guiObject_t* obj, int dir, void* data);
static void move_gyro(unsigned to);

void PAGE_GyroSenseInit(int page)
{
    struct stdgyro_obj* o = &gui_objs.u.stdgyro;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr("Gyro sense"));
    int n = load_lines();
    int positions = STDMIX_SwitchPositions(SWITCHFUNC_GYROSENSE);
    // The gains, row labels and widgets are arrays of NUM_GYRO_ROWS, which more lines would
    // overrun in the loop below.
    if (n != positions || n > NUM_GYRO_ROWS) {
        STANDARD_ShowInvalid(&o->msg);
        return;
    }
    u8 lh = Display.metrics.line_height;
    u16 y = Display.metrics.header_height + 1;
    GUI_CreateLabelBox(&o->chanlbl, 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, _tr("Channel"));
    GUI_CreateTextSelectPlate(&o->chan, CHAN_X, y, CHAN_W, lh, &TEXTSEL_FONT, nullptr, channel_cb, nullptr);
    for (int i = 0; i < n; i++) {
        y += Display.metrics.line_space;
        // Maps a scalar of -100..100 to 0..100 percent: -100 gives 0, 0 gives 50, 50 gives 75. Odd
        // scalars round down, 25 to 62, but the line keeps its value until gain_cb sees a change.
        output[i] = (u8)((mp->mixer_ptr[i]->scalar + 100) / 2);
        tfp_snprintf(rowlbl[i], sizeof(rowlbl[i]), "%s %d", _tr("Value"), i);
        GUI_CreateLabelBox(&o->label[i], 0, y, LABEL_W, lh, &LABEL_FONT, nullptr, nullptr, rowlbl[i]);
        GUI_CreateTextSelectPlate(&o->value[i], VALUE_X, y, VALUE_W, lh, &TEXTSEL_FONT, nullptr, gain_cb,
                                  (void*)(intptr_t)i);
    }
    GUI_SetSelected((guiObject_t*)&o->chan);
}

// The gyro lines are AUX2's, or GEAR's when AUX2 has none.
static int load_lines()
{
    gyro_output = mapped_std_channels.aux2;
    int n = STDMIX_GetMixers(mp->mixer_ptr, gyro_output, NUM_STD_MIXER_PTRS);
    if (n == 0) {
        gyro_output = mapped_std_channels.gear;
        n = STDMIX_GetMixers(mp->mixer_ptr, gyro_output, NUM_STD_MIXER_PTRS);
    }
    return n;
}

static const char* channel_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned to = gyro_output;
    // The ends don't wrap: a step up on AUX2 or down on GEAR moves nothing.
    if (dir > 0)
        to = GYROOUTPUT_AUX2;
    else if (dir < 0)
        to = GYROOUTPUT_GEAR;
    if (to != gyro_output)
        move_gyro(to);
    if (gyro_output == GYROOUTPUT_AUX2)
        tfp_snprintf(valstr, sizeof(valstr), "%s/%s7", _tr("AUX2"), _tr("Ch"));
    else
        tfp_snprintf(valstr, sizeof(valstr), "%s/%s5", _tr("GEAR"), _tr("Ch"));
    return valstr;
}

// The lines move whole; the channel left behind gets no template, which
// also drops its copy of them.
static void move_gyro(unsigned to)
{
    // Copies, because the pointers lead into the model's own list, which the move rewrites. The
    // null that STDMIX_GetMixers puts after the last line ends the loop.
    struct Mixer lines[NUM_GYRO_ROWS];
    int n = 0;
    for (; n < NUM_GYRO_ROWS && mp->mixer_ptr[n]; n++) {
        lines[n] = *mp->mixer_ptr[n];
        lines[n].dest = (u8)to;
    }
    unsigned from = to == GYROOUTPUT_AUX2 ? GYROOUTPUT_GEAR : GYROOUTPUT_AUX2;
    // Kept so that both channels get their templates back if MIXER_SetMixers fails.
    enum TemplateType old_to = MIXER_GetTemplate(to), old_from = MIXER_GetTemplate(from);
    MIXER_SetTemplate(to, MIXERTEMPLATE_EXPO_DR);
    MIXER_SetTemplate(from, MIXERTEMPLATE_NONE);
    if (!MIXER_SetMixers(lines, n)) {
        MIXER_SetTemplate(to, old_to);
        MIXER_SetTemplate(from, old_from);
    }
    gyro_output = (u8)to;
    // Gain edits go through mixer_ptr, so it is filled again from the target channel. If that has
    // no lines, as after a failed move, load_lines searches again and corrects gyro_output.
    if (!STDMIX_GetMixers(mp->mixer_ptr, to, NUM_STD_MIXER_PTRS))
        load_lines();
}

static const char* gain_cb(guiObject_t* obj, int dir, void* data)
{
    unsigned i = (unsigned)(intptr_t)data;
    u8 changed = 0;
    output[i] = (u8)GUI_TextSelectHelper(output[i], 0, GAIN_MAX, (s8)dir, 1, GAIN_LONG_STEP, &changed);
    // Reverse of the mapping in PAGE_GyroSenseInit: 75 percent becomes 2 * 75 - 100 = 50.
    if (changed && mp->mixer_ptr[i])
        mp->mixer_ptr[i]->scalar = (s8)(2 * output[i] - 100);
    tfp_snprintf(valstr, sizeof(valstr), "%d%%", output[i]);
    return valstr;
}
