#pragma once
// The frequency, sweep and mode controls of the main panel.

// Derives the missing pair of frequency values from the entry mode and
// updates every frequency display (and the zero-span look).
void UpdateFreq_Input();
