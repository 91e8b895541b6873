// The voice clip table read from media/voice.ini: clip numbers 0-199 from the
// "global" section by a fixed meaning, 200-399 the "custom" clips in file order.
#pragma once

#include "common.h"

#define MAX_VOICEMAP_ENTRIES 400
#define CUSTOM_ALARM_ID 200      // first custom clip number
#define VOICE_LABEL_LEN 26

// Fixed global clip numbers the number speaker relies on.
#define VOICE_NUMBER_BASE 20     // clip 20 + n says n, for n = 0..100
#define VOICE_HUNDRED_BASE 99    // offset: clip 20 + 99 + h says h hundred (h = 1..9)
#define VOICE_THOUSAND 129
#define VOICE_DEC_SEP 130
#define VOICE_UNIT_BASE 130      // clip 130 + unit
#define VOICE_MINUS 131

struct VoiceMap {
    u16 id;         // number of the clip's file
    u16 duration;   // ms; 0 = no such clip
    char label[VOICE_LABEL_LEN];
};

extern struct VoiceMap voice_map[MAX_VOICEMAP_ENTRIES];
extern u16 voice_map_entries;

// Reads media/voice.ini into voice_map; 1 when every line was good.
int CONFIG_VoiceParse();
