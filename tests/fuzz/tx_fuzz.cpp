// Fuzz target of the transmitter settings: the input is tx.ini, loaded (with
// the shipped hardware file and voice table) and written back.
#include "config/tx.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_WriteFile("tx.ini", data, size);
    CONFIG_LoadTx();
    CONFIG_WriteTx();
    return 0;
}
