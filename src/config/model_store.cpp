// Model files: loading a model by number with the defaults set first, the
// empty model, templates, icons and save-when-changed. Owns the CRC of the
// model as last loaded or saved. The file format itself is model_ini's.
#include "config/model_store.h"

#include <cstring>

#include "config/filesave.h"
#include "config/model_ini.h"
#include "extended_audio.h"
#include "hal.h"
#include "misc.h"
#include "mixer_standard.h"
#include "protocol/interface.h"
#include "remap_channels.h"
#include "timer.h"
#include "transmitter.h"

static const char DEFAULT_MODEL[] = "models/default.ini";
static const char MODEL_FORMAT[] = "models/model%d.ini";
static const char TEMPLATE_FORMAT[] = "template/%s";
static const char DEFAULT_LAYOUT[] = "layout/default.ini";
static const char NO_ICON[] = "media/noicon.bmp";
static const char BAK_EXT[] = ".bak";
#define COPY_CHUNK 256
static const char* const TYPE_ICONS[MODELTYPE_LAST] = {"modelico/heli.bmp", "modelico/plane.bmp",
                                                       "modelico/multi.bmp"};
// Automap: files are written in the order elevator, aileron, throttle,
// rudder, gear.
static const u8 FILE_CHANNEL_ORDER[] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_SWB1};

static u32 crc32;
// The model whose file loaded with errors and has not been overwritten since
// (0: none): its first save keeps the file as it was beside it.
static u8 damaged_model;

static void clear_model(int full);
static int keep_original(const char* path);
static void copy_file(FILE* fh, const void* data);
static void model_path(char* path, u8 model_num);
static void write_model(FILE* fh, const void* data);

u8 CONFIG_GetCurrentModel()
{
    return Transmitter.current_model;
}

u8 CONFIG_ReadModel(u8 model_num)
{
    crc32 = 0;
    Transmitter.current_model = model_num;
    clear_model(1);
    // The option table is the one of the model's protocol: none until the
    // file names one, not the previous model's.
    PROTOCOL_Load();
    u8 auto_map;
    char path[MODEL_PATH_LEN];
    model_path(path, model_num);
    int result = CONFIG_ParseModelFile(path, &Model, &auto_map);
    if (result != 0)
        tfp_printf("Failed to parse Model file: %s\n", path);
    damaged_model = result > 0 ? model_num : 0;
    if (!ELEM_USED(&Model.pagecfg2.elem[0]))
        CONFIG_ReadLayout(DEFAULT_LAYOUT);
    if (!PROTOCOL_HasPowerAmp(Model.protocol))
        Model.tx_power = TXPOWER_150mW;
    MIXER_SetMixers(nullptr, 0);
    if (auto_map)
        RemapChannelsForProtocol(FILE_CHANNEL_ORDER);
    TIMER_Init();
    MIXER_RegisterTrimButtons();
    if (Model.name[0] == 0)
        tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", model_num);
    if (PPMin_Mode(Model.num_ppmin) == PPM_IN_OFF)
        PPMin_Stop();
    else
        PPMin_Start();
    AUDIO_Init();
    STDMIXER_Preset();
    // Taken after every default is set: a model counts as changed only by
    // what the user changes, so a file is never rewritten unasked.
    crc32 = Crc(&Model, sizeof(Model));
    return 1;
}

u8 CONFIG_WriteModel(u8 model_num)
{
    char path[MODEL_PATH_LEN];
    model_path(path, model_num);
    if (model_num == damaged_model && model_num != 0 && !keep_original(path))
        return 0;
    if (!CONFIG_SaveFile(path, "Couldn't open file: %s\n", write_model, &Model))
        return 0;
    if (model_num == damaged_model)
        damaged_model = 0;
    return 1;
}

// Copies the file that loaded with errors to NAME.bak before it is first
// overwritten, so that what could not be read is not lost; 1 on success.
static int keep_original(const char* path)
{
    char bak[MODEL_PATH_LEN + sizeof(BAK_EXT)];
    tfp_snprintf(bak, sizeof(bak), "%s%s", path, BAK_EXT);
    FILE* in = FS_Open(path, "rb");
    if (!in)
        return 1; // gone meanwhile: nothing to keep
    int ok = CONFIG_SaveFile(bak, "Couldn't open file: %s\n", copy_file, in);
    fclose(in);
    if (ok)
        tfp_printf("%s loaded with errors: kept as it was in %s\n", path, bak);
    return ok;
}

static void copy_file(FILE* fh, const void* data)
{
    FILE* in = (FILE*)data;
    char buf[COPY_CHUNK];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
        fwrite(buf, 1, n, fh);
}

u8 CONFIG_IsModelChanged()
{
    return Crc(&Model, sizeof(Model)) != crc32;
}

u8 CONFIG_SaveModelIfNeeded()
{
    u32 crc = Crc(&Model, sizeof(Model));
    if (crc == crc32)
        return 1;
    // Only a save that went through marks the model saved; after a failure
    // the next save tries again.
    if (!CONFIG_WriteModel(CONFIG_GetCurrentModel()))
        return 0;
    crc32 = crc;
    return 1;
}

void CONFIG_ResetModel()
{
    u8 model_num = CONFIG_GetCurrentModel();
    PROTOCOL_DeInit();
    CONFIG_ReadModel(0);
    Transmitter.current_model = model_num;
    tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", model_num);
}

u8 CONFIG_ReadTemplate(const char* filename)
{
    char path[MODEL_PATH_LEN];
    tfp_snprintf(path, sizeof(path), TEMPLATE_FORMAT, filename);
    clear_model(0);
    u8 auto_map;
    int result = CONFIG_ParseModelFile(path, &Model, &auto_map);
    if (result != 0)
        tfp_printf("Failed to parse Model file: %s\n", path);
    // A damaged template keeps the lines that could be read and is finished
    // like a whole one. The mixer keeps the lines the model will have once
    // saved and loaded again: lines of channels without a template go.
    MIXER_SetMixers(nullptr, 0);
    if (auto_map)
        RemapChannelsForProtocol(FILE_CHANNEL_ORDER);
    MIXER_RegisterTrimButtons();
    STDMIXER_PresetTemplate();
    if (Model.mixer_mode == MIXER_STANDARD)
        STDMIXER_SetChannelOrderByProtocol();
    return result == 0;
}

const char* CONFIG_GetIcon(enum ModelType type)
{
    return (unsigned)type < MODELTYPE_LAST ? TYPE_ICONS[type] : TYPE_ICONS[MODELTYPE_HELI];
}

const char* CONFIG_GetCurrentIcon()
{
    if (Model.icon[0])
        return fexists(Model.icon) ? Model.icon : NO_ICON;
    return CONFIG_GetIcon(Model.type);
}

// ---- Helpers -------------------------------------------------------------------

// The defaults before a file is read: all of them for a model; for a template
// its mixer lines, templates, trims, swash, PPM input and the limits' ranges,
// scales and display format, so a template keeps the model's other settings.
static void clear_model(int full)
{
    struct Model* m = &Model;
    const struct Model* def = &ModelDefaults;
    if (full) {
        memcpy(m, def, sizeof(*m));
        return;
    }
    memcpy(m->mixers, def->mixers, sizeof(m->mixers));
    memcpy(m->templates, def->templates, sizeof(m->templates));
    memcpy(m->trims, def->trims, sizeof(m->trims));
    memcpy(m->ppm_map, def->ppm_map, sizeof(m->ppm_map));
    memcpy(m->swashmix, def->swashmix, sizeof(m->swashmix));
    m->swash_type = def->swash_type;
    m->swash_invert = def->swash_invert;
    m->mixer_mode = def->mixer_mode;
    m->ppmin_centerpw = def->ppmin_centerpw;
    m->ppmin_deltapw = def->ppmin_deltapw;
    for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
        MIXER_SetDefaultLimit(&m->limits[i]);
}

static void model_path(char* path, u8 model_num)
{
    if (model_num == 0)
        strlcpy(path, DEFAULT_MODEL, MODEL_PATH_LEN);
    else
        tfp_snprintf(path, MODEL_PATH_LEN, MODEL_FORMAT, model_num);
}

static void write_model(FILE* fh, const void* data)
{
    CONFIG_WriteModelFile(fh, (const struct Model*)data);
}
