#pragma once
// The Spectrum History diagram as the window draws it: the lines of the
// history model as coloured strips in SG_GRAPH, the colour bars, the range
// presets, the history marker and the graph's context menu.

#include <array>
#include <cstdint>
#include <string>

#include "core/color_scale.h"
#include "core/history_model.h"
#include "core/trace_frame.h"
#include "toolkit/toolkit.h"

using core::InitColorMap;

// Reads the six colours and the range ring of the configuration panel,
// makes the colour scale, draws both colour bars and recolours the lines on
// display. Returns 0 or a negative toolkit error.
int PrintColorBar();

// Picks the colour-range preset for a reference level (dBm) and applies it,
// unless the range ring is on "User Define". Returns 0.
int SetColorRange(double referenceLevel);

// dst[i] = src[i + k] for i = 0 … n − k − 1, upwards (src may equal dst).
// Returns 0, or -1 (after an error popup) when n > 1000.
int ShiftInt(const int* src, int n, int k, int* dst);

// Start of a history: clears the diagram and sets its axes.
int StartHistory();
// Adds one line: the frame's levels, its time stamp as shown, its sweep or section number.
void AddHistoryLine(const core::FramePtr& frame, const std::string& stampText, int64_t section);
// The same with the frame's own time stamp and number.
void AddHistoryLine(const core::FramePtr& frame);
// Takes the newest line back (the section slide moved during a pause).
void TakeBackHistoryLine();
// Removes every plot of the history graph (lines, marks and the history marker).
void ClearHistoryPlots();
// Draws every line on display anew from its levels (a new colour scale).
void RecolourHistory();
// The time of day of the lines on display along the y axis.
void UpdateHistoryTimeAxis();

// The line the history slide points at: v = |SG_SLIDE| counts lines from the
// oldest line on display, clamped to the lines drawn.
using PickedLine = core::HistoryModel::Picked;
PickedLine PickHistoryLine(int v);
int HistoryCurLine();
int HistoryNumLines();
// The text of the "Start Time" label.
std::string HistoryStartText();

// The colour map the lines are drawn with (201 entries, levels ascending).
const std::array<ColorMapEntry, core::kColorSteps>& HistoryColorMap();

// Marks on the history diagram (" Pause Action ", " Slide Move Action ").
void PlotHistoryMark(double x, double y, const char* text);

// Draws the history marker at the line the slide points at (pulled back to the last line).
void DrawHistoryMarker();
