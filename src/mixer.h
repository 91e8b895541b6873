// The mixer engine: turns the model's mixer lines into the channel outputs.
#pragma once

#include "common.h"

#define NUM_OUT_CHANNELS 16

extern volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_Init();
void MIXER_CalcChannels();
