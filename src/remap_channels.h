// Re-ordering a model for the channel order of its protocol: moves everything
// that belongs to output channels 1-5 to where the receiver expects it.
#pragma once

#include "common.h"

#define REMAP_CHANNELS 5

// Re-orders Model from the order `oldmap` (five input numbers) to the order
// of the model's protocol; nothing without both lists or when they agree.
void RemapChannelsForProtocol(const u8* oldmap);
