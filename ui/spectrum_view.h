#pragma once
// The spectrum graph: the trace on show, its axes, the two markers and their
// read-outs, and the zoom between the markers.

#include "core/trace_frame.h"

// The span the panel shows: the frequencies in MHz, or in zero span the sweep
// time in ms (what the markers, the zoom and the history marker refer to).
struct ShownSpan {
    bool zeroSpan = false;
    double sweepTimeMs = 0;
    double startMHz = 0, stopMHz = 0, centreMHz = 0, spanMHz = 0;
};
ShownSpan ShownSpanOfPanel();

// Draws a frame in the spectrum graph, replacing the trace before it.
void PlotSpectrum(const core::FramePtr& frame);
// The level axis: the user's range with "User Define", otherwise the 100 dB
// below the reference level.
void SetSpectrumLevelAxis(double referenceLevelDbm);
// The frequency (or time) axis of both graphs.
void SetFrequencyAxes(double from, double to);

// Between runs the spectrum graph's axes show what the panel says: the
// frequency span (or the sweep time in zero span) and the level range.
void ShowPanelSettingsOnGraphs();

// Refreshes the marker read-outs, their units and the sheet titles.
void UpdateMarker();

// Zoom with the mouse on either graph (FS_GRAPH, SG_GRAPH): the wheel zooms
// the frequency (or time) axis about the pointer, a drag selects a range,
// Escape returns to the full span. The other graph follows when the zoom
// applies to both sheets. True when the event was one of these.
bool HandleMouseZoom(int panel, int graph, int event, int eventData1, int eventData2);
// Back to the full span on the graph's sheet (and the other one with it when
// the zoom applies to both), with the Zoom button.
void ZoomToFullSpan(int panel);
