#pragma once
// Trace analysis on the spectrum sheet: the trace mode (Clear/Write, Max
// Hold, Min Hold, Average) that every frame of a run passes through, the
// processed trace drawn beside the live one, and peak search with marker 1.

#include "core/settings.h"
#include "core/trace_frame.h"

namespace ui {

// A frame of a run (live, being recorded, being played) joins the trace
// mode's hold or average. The spectrum graph then draws it (PlotSpectrum).
void ProcessFrame(const core::FramePtr& frame);
// The processed trace to draw beside the frame on show, or null (Clear/Write,
// or a trace of another axis).
core::FramePtr ProcessedTraceFor(const core::TraceFrame& shown);
// The trace peak search works on: the processed one when a mode is on,
// otherwise the frame on show.
core::FramePtr TraceOnShow();

// The trace mode, its count and the history's palette to and from the settings.
void ReadAnalysisSettings(core::Settings* settings);
void ApplyAnalysisSettings(const core::Settings& settings);

}  // namespace ui
