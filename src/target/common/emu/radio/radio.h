// The emulator's virtual radio: chip models on the radio bus, the air between
// them and the virtual receiver of the current model's protocol, with faults
// and sensor values a test or the user sets. Off by default: the bus then
// echoes what it sends, as without any chip.
//
// For chip models and receivers: add a model to CHIPS and a receiver to
// RECEIVERS in radio.cpp (interfaces in chip.h and receiver.h); sensor values
// for telemetry come from RADIO_Sensor. The firmware asks PROTOSPI_ChipAnswers
// (hal.h) whether a chip answers, so its recorded stand-ins for telemetry run
// only while the radio is off.
#pragma once

#include "common.h"
#include "target/common/emu/radio/receiver.h"

// Sensor values the receivers send back as telemetry, in the units named.
enum RadioSensor {
    RADIO_SENSOR_RSSI,     // signal level in per cent; -1 (default): measured
    RADIO_SENSOR_RXBATT,   // receiver supply, mV
    RADIO_SENSOR_BATT,     // flight battery, mV
    RADIO_SENSOR_TEMP,     // temperature, degrees Celsius
    RADIO_SENSOR_RPM,      // motor speed, revolutions per minute
    RADIO_SENSOR_CURRENT,  // current, mA
    RADIO_SENSOR_ALT,      // altitude, m
    RADIO_SENSOR_COUNT,
};

// Switches the radio on (chips at power-on, receivers as they were left, a
// clear air) or off. A running protocol is started again, so it sets its
// chip up on the bus it now has.
void RADIO_SetOn(int on);
int RADIO_On();

// The bus while on; the module numbers of the protocol framework.
void RADIO_Select(int module);
u8 RADIO_Xfer(u8 byte);
u8 RADIO_Read3wire();
void RADIO_Deselect();
// The reset check of the chip of `module` through its model: 1 when it answers.
int RADIO_ResetChip(int module);
// 1 when the radio is on and a model of `module`'s chip is fitted.
int RADIO_ChipFitted(int module);

// Every 1 ms tick, before the protocol's callback.
void RADIO_Tick(u32 now);

// The model's receiver: its state and name, null when no receiver serves the
// current protocol.
const struct RxState* RADIO_RxState();
const char* RADIO_RxName();
// Binds the model's receiver to another transmitter's `id`, or (unbind)
// puts it back to its factory state.
void RADIO_RxBindTo(u32 id);
void RADIO_RxUnbind();

s32 RADIO_Sensor(int sensor);
void RADIO_SetSensor(int sensor, s32 value);
// Name to number ("rssi", "rxbatt", "batt", "temp", "rpm", "current",
// "alt"); -1 for none of them.
int RADIO_SensorNumber(const char* name);
const char* RADIO_SensorName(int sensor);

// The text of a link state: "unbound", "searching", "linked", "hold",
// "failsafe".
const char* RADIO_LinkName(enum RxLink link);

// One `radio ...` command (the words after "radio"): "on", "off", "stop"
// and "start" (the transmitter's protocol stopped and started again),
// "txbind" (the transmitter binds, as from the model page),
// "loss PERCENT", "jam MHZ" or "jam off", "range in" or "range out",
// "sensor NAME VALUE", "bind ID" (hexadecimal), "unbind", "status".
// RADIO_CheckCommand only checks it: 1 when it is well formed, else 0 with
// the reason in `why`. RADIO_Command runs it and writes what it prints
// (status) into `out`; 1 on success.
int RADIO_CheckCommand(const char* words, char* why, int why_size);
int RADIO_Command(const char* words, char* out, int out_size);
// The status line: receiver, link, ID, channel of the last frame, counters
// and every output's pulse.
void RADIO_StatusLine(char* out, int out_size);
