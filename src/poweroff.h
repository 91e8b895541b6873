// The orderly switch-off that the power switch starts.
#pragma once

// Saves what changed, then powers off. Returns only when a save failed and its
// warning is now shown: the next request powers off all the same (or saves,
// if the storage has room again). Called by the main loop, and by a page that
// holds the main loop in a loop of its own.
void POWEROFF_Run();

// Saves the model and the settings when they changed, showing the warning of
// a save that failed. 1 when both are saved (or had nothing to save).
int POWEROFF_SaveChanges();
