// The buzzer on the sound card through PortAudio: a 44100 Hz stereo float
// stream whose callback plays the tone table and asks the music player for
// the next note. Owns the stream; the tone itself lives in the tone generator.
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hal.h"
#include "misc.h"
#include "target/common/emu/tone.h"

static const unsigned long FRAMES_PER_BUFFER = 64;
static const int CHANNELS = 2;

static struct {
    PaStreamParameters outputParameters;
    PaStream* stream;
    int enable; // sound available
} paData;

static int stream_cb(const void* input, void* output, unsigned long frames,
    const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags, void* user);
static void disable(const char* message);
static int quiet_stderr();
static void restore_stderr(int saved);

void SOUND_Init()
{
    memset(&paData, 0, sizeof(paData));
    tone = {};
    // Probing the host's sound systems makes their libraries print screens
    // of diagnostics on standard error (every ALSA device that is not
    // there, a JACK server that is not running); the one line below says
    // all a user needs.
    int saved_stderr = quiet_stderr();
    PaError init = Pa_Initialize();
    PaDeviceIndex dev = init == paNoError ? Pa_GetDefaultOutputDevice() : paNoDevice;
    const PaDeviceInfo* info = dev == paNoDevice ? nullptr : Pa_GetDeviceInfo(dev);
    restore_stderr(saved_stderr);
    if (init != paNoError) {
        disable("Sound initialization failed.  Disabling sound\n");
        return;
    }
    if (!info) {
        disable("Error: No default output device.\n");
        return;
    }
    paData.outputParameters.device = dev;
    paData.outputParameters.channelCount = CHANNELS;
    paData.outputParameters.sampleFormat = paFloat32;
    paData.outputParameters.suggestedLatency = info->defaultLowOutputLatency;
    paData.outputParameters.hostApiSpecificStreamInfo = nullptr;
    paData.enable = 1;
}

void SOUND_SetFrequency(unsigned freq, unsigned volume)
{
    TONE_SetFrequency(freq, volume);
}

void SOUND_Start(unsigned msec, next_note_cb_t next_note_cb, u8)
{
    if (!paData.enable)
        return;
    SOUND_Stop();
    TONE_Start(msec);
    PaError err = Pa_OpenStream(&paData.stream, nullptr, &paData.outputParameters, TONE_SAMPLE_RATE,
        FRAMES_PER_BUFFER, paClipOff, stream_cb, (void*)next_note_cb);
    if (err == paNoError)
        err = Pa_StartStream(paData.stream);
    if (err != paNoError) {
        if (paData.stream)
            Pa_CloseStream(paData.stream);
        paData.stream = nullptr;
        disable("Sound Failed.  Disabling\n");
    }
}

void SOUND_StartWithoutVibrating(unsigned msec, next_note_cb_t next_note_cb)
{
    SOUND_Start(msec, next_note_cb, 0);
}

// A stream that ended by itself is closed here too, before the next opens.
void SOUND_Stop()
{
    if (!paData.enable || !paData.stream)
        return;
    Pa_AbortStream(paData.stream);
    Pa_CloseStream(paData.stream);
    paData.stream = nullptr;
}

// Runs on the audio library's thread.
static int stream_cb(const void*, void* output, unsigned long frames,
    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
{
    next_note_cb_t cb = (next_note_cb_t)user;
    return TONE_Fill((float*)output, frames, cb) ? paContinue : paComplete;
}

static void disable(const char* message)
{
    tfp_printf("%s", message);
    paData.enable = 0;
    Pa_Terminate();
}

// Points standard error at /dev/null; returns the descriptor to restore it
// from (-1 if it could not be kept, and then nothing was changed).
static int quiet_stderr()
{
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    if (saved < 0)
        return -1;
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) {
        close(saved);
        return -1;
    }
    dup2(null_fd, STDERR_FILENO);
    close(null_fd);
    return saved;
}

static void restore_stderr(int saved)
{
    if (saved < 0)
        return;
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}
