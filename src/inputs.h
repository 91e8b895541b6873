// Source numbers and names of every signal a model can use.
#pragma once

#include "common.h"

#define NUM_TX_INPUTS 30

const char* INPUT_SourceName(char* str, unsigned src);
void INPUT_CheckChanges();
