// The backlight dimmer.
#pragma once

void AUTODIMMER_Init();
void AUTODIMMER_Update();
