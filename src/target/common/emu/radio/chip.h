// The interface a chip model of the virtual radio plugs into.
//
// For chip models: a model is one `struct RadioChip` of function pointers,
// listed in the table of radio.cpp (CHIPS). When the virtual radio is on, the
// hardware layer's bus (PROTOSPI_pin_clear / PROTOSPI_xfer /
// PROTOSPI_read3wire / PROTOSPI_pin_set) goes to the model of the selected
// module instead of echoing, and the chip reset functions (CYRF_Reset, ...)
// call `reset_check`. A model keeps its registers in a record of its own,
// sends with AIR_Send and hears through an AirStation of its own (air.h,
// side AIR_TRANSMITTER), and takes the time from EMU_NowMs(): one virtual
// millisecond is one microsecond of protocol time. Everything runs from the
// tick handler or with it stopped: no allocation, no lock, no waiting.
#pragma once

#include "common.h"

struct RadioChip {
    const char* name;
    int module;               // CYRF6936, A7105, CC2500 or NRF24L01
    // Power-on state: registers at their reset values, FIFOs empty, idle,
    // attached to the air (the air was cleared before).
    void (*power_on)();
    // The firmware's reset of the chip through the bus, as its driver does
    // it on real hardware; 1 when the chip answers as after a reset.
    int (*reset_check)();
    // One chip-select window: select, the bytes in order, deselect. `xfer`
    // takes the byte sent and gives the byte clocked in.
    void (*select)();
    u8 (*xfer)(u8 byte);
    u8 (*read3wire)();        // 3-wire read (A7105); null: reads give 0
    void (*deselect)();
    void (*tick)(u32 now);    // every 1 ms tick; may be null
};
