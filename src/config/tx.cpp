// Stand-in until the transmitter settings file lands.
#include "config/tx.h"

#include <cstring>

#include "hardware.h"

struct Transmitter Transmitter;

void CONFIG_LoadTx()
{
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.current_model = 1;
    Transmitter.mode = MODE_2;
    Transmitter.backlight = 5;
    Transmitter.contrast = 5;
    CHAN_SetSwitchCfg("");
    MCU_InitModules();
}
void CONFIG_WriteTx() {}
void CONFIG_SaveTxIfNeeded() {}
