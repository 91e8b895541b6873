// Stand-in until the mixer engine lands: outputs stay at zero.
#include "mixer.h"

#include "model.h"

struct Model Model;
volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_Init() {}
void MIXER_CalcChannels() {}
