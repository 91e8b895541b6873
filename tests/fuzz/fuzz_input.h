// What every fuzz target shares: one scratch directory per process, copied
// from the shipped data and made the working directory, in which a target
// writes its input under the name the reader opens.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Makes the scratch directory on the first call; later calls do nothing.
// Console output is dropped unless KORAX_FUZZ_VERBOSE is set.
void FUZZ_Setup();
// Writes the input as `name` (relative to the scratch directory).
void FUZZ_WriteFile(const char* name, const uint8_t* data, size_t size);
