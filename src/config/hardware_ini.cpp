// The reader of hardware.ini: extra switches, voice player, transmitter id and
// the radio modules' enable pins, power amplifiers and configuration bytes.
// Holds no state of its own; everything goes into the Transmitter record.
#include "config/hardware_ini.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "config/ini.h"
#include "hal.h"
#include "transmitter.h"

static const char HARDWARE_FILE[] = "hardware.ini";
static const char SECTION_MODULES[] = "modules";
// A module key is a six-letter word, one separator, then the module's name.
static const unsigned MODULE_KEY_WORD = 6;
static const unsigned MODULE_KEY_NAME = 7;

static_assert(TX_MODULE_LAST == NUM_TX_MODULES, "one name per module slot of the Transmitter record");

// The voice players the "voice" key names.
static const struct {
    const char* name;
    enum AudioPlayers player;
} VOICE_PLAYERS[] = {
    {"audiofx", AUDIO_AUDIOFX},
    {"dfplayer", AUDIO_DF_PLAYER},
};

static int hardware_handler(void* user, const char* section, const char* name, const char* value);
static int module_line(struct Transmitter* t, const char* name, const char* value);

int CONFIG_LoadHardware()
{
    return CONFIG_IniParse(HARDWARE_FILE, hardware_handler, &Transmitter);
}

int get_module_index(const char* str)
{
    for (int i = 0; i < TX_MODULE_LAST; i++)
        if (strcasecmp(str, MODULE_NAME[i]) == 0)
            return i;
    return -1;
}

const char* CONFIG_ModuleName(int module)
{
    return (module >= 0 && module < TX_MODULE_LAST) ? MODULE_NAME[module] : nullptr;
}

static int hardware_handler(void* user, const char* section, const char* name, const char* value)
{
    struct Transmitter* t = (struct Transmitter*)user;
    if (section[0] == 0) {
        if (strcasecmp(name, "extra-switches") == 0) {
            CHAN_SetSwitchCfg(value);
        } else if (strcasecmp(name, "voice") == 0) {
            t->audio_player = AUDIO_NONE;
            for (unsigned i = 0; i < NUM_ELEMS(VOICE_PLAYERS); i++)
                if (strcasecmp(value, VOICE_PLAYERS[i].name) == 0)
                    t->audio_player = VOICE_PLAYERS[i].player;
        } else if (strcasecmp(name, "voice-uart5") == 0) {
            if (atoi(value))
                t->audio_uart5 = 1;
        } else if (strcasecmp(name, "txid") == 0) {
            t->txid = (u32)strtoul(value, nullptr, 16);
        } else if (strcasecmp(name, "virtual-radio") == 0) {
            PROTOSPI_SetVirtualRadio(atoi(value) != 0);
        }
        return 1;
    }
    if (strcasecmp(section, SECTION_MODULES) == 0)
        return module_line(t, name, value);
    return 0;
}

static int module_line(struct Transmitter* t, const char* name, const char* value)
{
    if (strcasecmp(name, "force") == 0) {
        if (atoi(value))
            t->extra_hardware |= FORCE_MODULES;
        return 1;
    }
    // Too short a key has no module name to look at.
    if (strlen(name) <= MODULE_KEY_NAME)
        return 0;
    int m = get_module_index(name + MODULE_KEY_NAME);
    if (m < 0)
        return 0;
    if (strncasecmp(name, "enable", MODULE_KEY_WORD) == 0)
        return MCU_SetPin(&t->module_enable[m], value) ? 1 : 0;
    if (strncasecmp(name, "has_pa", MODULE_KEY_WORD) == 0) {
        if (atoi(value))
            t->module_poweramp |= (u8)(1 << m);
        else
            t->module_poweramp &= (u8)~(1 << m);
        return 1;
    }
    if (strncasecmp(name, "config", MODULE_KEY_WORD) == 0) {
        t->module_config[m] = (u8)strtoul(value, nullptr, 16);
        return 1;
    }
    return 0;
}
