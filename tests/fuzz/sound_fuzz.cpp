// Fuzz target of the tune file: the input is media/sound.ini; every event's
// tune is loaded and played to its end.
#include "fuzz_input.h"
#include "music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("media/sound.ini", data, size);
    for (u16 music = 0; music < MUSIC_TOTAL; music++) {
        MUSIC_Play(music);
        for (int n = 0; n <= MAX_NOTES && next_note_cb(); n++) {
        }
    }
    return 0;
}
