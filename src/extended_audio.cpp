// The voice queue: clips wait in a list of 20 that fills from the front and is
// emptied as a whole once everything in it has played. Owns the queue and the
// time at which the clip now playing ends; the player itself is the hardware
// layer's (VOICE_Play).
#include "extended_audio.h"

#include "config/hardware_ini.h"
#include "config/voice.h"
#include "hal.h"
#include "misc.h"
#include "model.h"
#include "music.h"
#include "transmitter.h"

// The player's scale factor for full volume, divided into ten steps.
static const u32 VOLUME_SCALE_FULL = 32786;
static const u32 VOLUME_STEPS = 10;
// The serial port of the voice module.
static const u32 VOICE_UART_BPS = 9600;
// A player still running this long after its clip should have ended is stopped.
static const u32 PLAYER_GRACE_MS = 3000;

static u16 audio_queue[AUDIO_QUEUE_LENGTH];
static volatile u8 num_audio;
static volatile u8 next_audio;
static u32 audio_queue_time;

static int ppm_port_in_use();
static void empty_queue();

void AUDIO_Init()
{
    // A protocol that needed the shared serial port switched the player off;
    // the next model gets it back from the hardware file.
    if (Transmitter.audio_player == AUDIO_DISABLED)
        CONFIG_LoadHardware();
    tfp_printf("Voice: Initializing UART for extended-audio\n");
    if (Transmitter.audio_uart5) {
        tfp_printf("Voice: UART5 already initialized\n");
        return;
    }
    if (ppm_port_in_use()) {
        tfp_printf("Voice: Cannot initialize UART for extended-audio, PPM in use\n");
        UART_SetDataRate(0);
    } else {
        tfp_printf("Voice: Setting up UART for extended-audio\n");
        UART_SetDataRate(VOICE_UART_BPS);
    }
    AUDIO_SetVolume();
}

int AUDIO_VoiceAvailable()
{
    if (!Transmitter.audio_uart5 && ppm_port_in_use()) {
        tfp_printf("Voice: PPM port in use\n");
        empty_queue();
        return 0;
    }
    if (Transmitter.audio_player != AUDIO_NONE && Transmitter.audio_player != AUDIO_DISABLED
        && Transmitter.audio_vol != 0)
        return 1;
    empty_queue();
    return 0;
}

int AUDIO_AddQueue(u16 music)
{
    if (num_audio == AUDIO_QUEUE_LENGTH) {
        tfp_printf("Voice: Queue full, cannot add new mp3 #%d\n", music);
        return 0;
    }
    if (music >= MAX_VOICEMAP_ENTRIES || voice_map[music].duration == 0) {
        tfp_printf("Voice: mp3 length is zero\n");
        return 0;
    }
    if (!VOICE_ClipAvailable(voice_map[music].id))
        return 0;
    audio_queue[num_audio] = music;
    num_audio = num_audio + 1;
    return 1;
}

void AUDIO_CheckQueue()
{
    VOICE_Poll();
    u32 now = CLOCK_getms();
    if (next_audio < num_audio) {
        if ((s32)(now - audio_queue_time) > 0) {
            u16 music = audio_queue[next_audio];
            AUDIO_Play(music);
            audio_queue_time = CLOCK_getms() + voice_map[music].duration;
            next_audio = next_audio + 1;
        }
    } else if (num_audio && (s32)(now - audio_queue_time) > 0) {
        tfp_printf("Voice: Queue finished, resetting.\n");
        empty_queue();
        AUDIO_SetVolume();
    }
}

int AUDIO_Play(u16 music)
{
    if (music == MUSIC_KEY_PRESSING || music == MUSIC_MAXLEN) {
        tfp_printf("Voice: beep only\n");
        return 0;
    }
    if (music >= MAX_VOICEMAP_ENTRIES)
        return 0;
    const struct VoiceMap* clip = &voice_map[music];
    tfp_printf("Voice: Playing mp3 #%d (%s)\n", clip->id, clip->label);
    u16 scale = (u16)(Transmitter.audio_vol * VOLUME_SCALE_FULL / VOLUME_STEPS);
    return VOICE_Play(clip->id, scale, clip->duration + PLAYER_GRACE_MS);
}

void AUDIO_SetVolume()
{
    if (Transmitter.audio_uart5 || (PPMin_Mode(Model.num_ppmin) == PPM_IN_OFF && Model.protocol != PROTOCOL_PPM))
        tfp_printf("Voice: Setting external audio volume to %d\n", Transmitter.audio_vol);
    else
        tfp_printf("Voice: PPM port in use, cannot set volume\n");
}

void AUDIO_HoldQueue(u32 until_ms)
{
    audio_queue_time = until_ms;
    num_audio = 1;
    next_audio = 1;
}

void AUDIO_Drain()
{
    while (next_audio < num_audio || (s32)(CLOCK_getms() - audio_queue_time) < 0) {
        AUDIO_CheckQueue();
        CLOCK_SpinStep();
    }
}
int AUDIO_Pending() { return num_audio - next_audio; }
int AUDIO_QueueLength() { return num_audio; }
u16 AUDIO_QueueEntry(int i) { return i >= 0 && i < num_audio ? audio_queue[i] : 0; }

// The voice module shares its serial port with PPM input and output.
static int ppm_port_in_use()
{
    return PPMin_Mode(Model.num_ppmin) != PPM_IN_OFF || Model.protocol == PROTOCOL_PPM;
}

static void empty_queue()
{
    num_audio = 0;
    next_audio = 0;
}
