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
// Copies a file; interrupted calls (the fuzzer's timer signals) are retried.
void FUZZ_CopyFile(const char* from, const char* to);
// Stops the process (a finding) when the two files differ: what a reader
// made of a file must come back unchanged when written and read again.
void FUZZ_ExpectSameFiles(const char* a, const char* b);
// Draws the main page of the current model, as the transmitter does after
// loading one (theme and display set up on the first call).
void FUZZ_ShowMainPage();
