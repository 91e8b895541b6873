// The display theme.
#pragma once

void CONFIG_ReadDisplay();
