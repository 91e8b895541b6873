// The backlight dimmer.
#pragma once

void AUTODIMMER_Init();
void AUTODIMMER_Update();
// Wakes the backlight; called on every button press.
void AUTODIMMER_Check();
