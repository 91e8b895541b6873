// Reader of the voice clip table media/voice.ini. Owns voice_map, indexed by
// clip number, and voice_map_entries, the next free custom slot.
#include "config/voice.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "config/ini.h"
#include "misc.h"
#include "transmitter.h"

static const char VOICE_FILE[] = "media/voice.ini";
static const char SECTION_GLOBAL[] = "global";
static const char SECTION_CUSTOM[] = "custom";
// Only this much of a value is looked at.
static const unsigned MAX_VALUE_LEN = 99;
#define NUM_GLOBAL_CLIPS CUSTOM_ALARM_ID
// Clip files are named by a four-digit number.
static const int MAX_FILE_ID = 9999;

struct VoiceMap voice_map[MAX_VOICEMAP_ENTRIES];
u16 voice_map_entries;

static int voice_line(void* user, const char* section, const char* name, const char* value);
static int global_clip_number(const char* key);
static void parse_value(struct VoiceMap* entry, const char* value);

int CONFIG_VoiceParse()
{
    memset(voice_map, 0, sizeof(voice_map));
    voice_map_entries = CUSTOM_ALARM_ID;
    int result = CONFIG_IniParse(VOICE_FILE, voice_line, nullptr);
    if (result == 0)
        return 1;
    tfp_printf("Failed to parse voice.ini\n");
    // Without a file no clip can play. A damaged file keeps the clips it
    // defines and the player: those still speak, the rest fall back to tunes.
    if (result < 0)
        Transmitter.audio_player = AUDIO_NONE;
    return 0;
}

static int voice_line(void*, const char* section, const char* name, const char* value)
{
    if (strcasecmp(section, SECTION_GLOBAL) == 0) {
        int n = global_clip_number(name);
        if (n >= 0) {
            voice_map[n].id = (u16)n;
            parse_value(&voice_map[n], value);
            return 1;
        }
    } else if (strcasecmp(section, SECTION_CUSTOM) == 0) {
        int id = atoi(name);
        if (id >= 0 && id <= MAX_FILE_ID) {
            if (voice_map_entries >= MAX_VOICEMAP_ENTRIES) {
                tfp_printf("Voice: no room for custom clip %s\n", name);
                return 0;
            }
            struct VoiceMap* entry = &voice_map[voice_map_entries++];
            entry->id = (u16)id;
            parse_value(entry, value);
            return 1;
        }
    }
    tfp_printf("Unknown entry in voice.ini: %s\n", value);
    return 0;
}

// A global key is the plain decimal text of 0..199: "7" counts, "007" and "+7" do not.
static int global_clip_number(const char* key)
{
    size_t len = strlen(key);
    if (len == 0 || len > 3 || (len > 1 && key[0] == '0'))
        return -1;
    int n = 0;
    for (size_t i = 0; i < len; i++) {
        if (key[i] < '0' || key[i] > '9')
            return -1;
        n = n * 10 + (key[i] - '0');
    }
    return n < NUM_GLOBAL_CLIPS ? n : -1;
}

// "label,duration[,...]": the label before the first comma, the length in ms after it.
static void parse_value(struct VoiceMap* entry, const char* value)
{
    char text[MAX_VALUE_LEN + 1];
    strlcpy(text, value, sizeof(text));
    char* comma = strchr(text, ',');
    long duration = 0;
    if (comma) {
        *comma = 0;
        char* end = strchr(comma + 1, ',');
        if (end)
            *end = 0;
        duration = atol(comma + 1);
    }
    strlcpy(entry->label, text, sizeof(entry->label));
    if (duration < 0)
        duration = 0;
    entry->duration = duration > 0xffff ? 0xffff : (u16)duration;
}
