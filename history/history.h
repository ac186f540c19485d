#pragma once
// State operations of the Spectrum History diagram and its colour scale.

// Builds the 201-entry colour table from six colours anchored at 0, 40, … 200.
void InitColorMap(const int colors[6], int table[201]);

// Reads the six colours and the range ring of the configuration panel,
// rebuilds the colour table and colour map and draws both colour bars.
// Returns 0 or a negative toolkit error.
int PrintColorBar();

// Picks the colour-range preset for a reference level (dBm) and applies it,
// unless the range ring is on "User Define". Returns 0.
int SetColorRange(double referenceLevel);

// dst[i] = src[i + k] for i = 0 … n − k − 1, upwards (src may equal dst).
// Returns 0, or -1 when n > 1000.
int ShiftInt(const int* src, int n, int k, int* dst);

// Start of a history: clears the diagram and sets its axes and cursors.
// Called by a producer before its first sweep. Returns 0.
int StartHistory();

// Adds one line from row 0 of g_data (g_points levels); sweepNumber is the
// sweep within the run or the section of the record file. Returns 0.
int AddHistoryLine(int sweepNumber);
