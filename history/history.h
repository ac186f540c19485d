#pragma once
// State operations of the Spectrum History diagram and its colour scale.
//
// Lines come from one producer at a time (the measurement loop, the recorder
// or the player); the user-interface thread reads the same bookkeeping for the
// history marker and the configuration panel. Both sides go through the
// operations here, which keep the bookkeeping and the time-stamp ring behind
// one lock.

#include <mutex>
#include <string>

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
// sweep within the run or the section of the record file. The line's time
// stamp is the local time now. Returns 0.
int AddHistoryLine(int sweepNumber);
// The same with the time stamp of a recorded section (its history text,
// "%4d.%2d.%2d_%2d:%2d:%2d_%2d\t"), from the player.
int AddHistoryLineStamped(int sectionNumber, const std::string& stampText);

// Removes every plot of the history graph (lines, marks and the history marker).
void ClearHistoryPlots();

// The line the history slide points at: v = |SG_SLIDE| counts lines from the
// oldest line on display. The answer is clamped to the lines drawn.
struct PickedLine {
    bool valid = false;      // false: nothing drawn yet
    int v = 0;               // the slide value after clamping
    int line = 0;            // y offset of the line in the diagram
    int section = 0;         // its sweep or section number
    std::string text;        // its time stamp as shown
};
PickedLine PickHistoryLine(int v);

// Lines drawn since the diagram was last cleared (curLine), and the number of
// lines of the diagram (numLines), read under the lock.
int HistoryCurLine();
int HistoryNumLines();

// The text of the "Start Time" label: the time stamp of the oldest line on display.
std::string HistoryStartText();

// Lock of the history bookkeeping (curLine, yFrom, yTo, int_GHdl, SpGrHdl, the
// time-stamp ring and its cursors, the colour map). Held only briefly.
std::mutex& HistoryMutex();

// Plot handles of the history marker on SG_GRAPH (-1: none).
extern int markerLine;
extern int markerText;
