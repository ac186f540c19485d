#pragma once
// The window's side of the runs: how it shows what a run reports (state,
// messages, the analyzer, frames, progress, the end) and which controls are
// usable in each state.

#include "core/run_controller.h"

namespace ui {

// The observer the run controller reports to.
core::RunObserver& WindowObserver();

// Dims and enables the controls of the main panel as the run state, the
// record-and-play switch, the analyzer mode and the frequency entry mode say.
void ApplyControlStates();

// The record-and-play group back to its state without a run.
void ResetRecordPlayPanel();

}  // namespace ui
