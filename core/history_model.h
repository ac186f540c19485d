#pragma once
// The lines of the Spectrum History diagram, without any drawing: each line
// keeps its frame (the levels and the sweep's own time stamp), the text its
// time stamp is shown with, and its sweep or section number. The history view
// draws from here, so a new colour scale recolours what is on display.
//
// Lines are numbered from 0 since the diagram was last cleared; a line's
// number is its y offset in the diagram.
//   Fill mode: lines 0 … numLines are drawn one above the other; the line
//   after line numLines clears the diagram once it has been drawn.
//   Scroll mode: the numLines newest lines stay; the y window moves up with
//   each new line once the diagram is full.
//
// Owned by the user-interface thread; frames arrive there from the runs.

#include <cstdint>
#include <deque>
#include <string>

#include "core/settings.h"
#include "core/trace_frame.h"

namespace core {

struct HistoryLine {
    int64_t number = 0;       // y offset in the diagram
    FramePtr frame;
    std::string stampText;    // the time stamp as shown
    int64_t section = 0;      // sweep number of a live line, section number of a recorded one
};

// What one added line changed, for the view to follow.
struct HistoryChange {
    int64_t added = 0;             // number of the new line
    int dropped = 0;               // scroll mode: lines dropped from the bottom (oldest first)
    bool clearedAfterDrawing = false;   // fill mode: the diagram was cleared after this line
    bool scrolled = false;         // scroll mode: the y window moved to yFrom … yTo
};

class HistoryModel {
public:
    int numLines() const { return numLines_; }
    // Takes effect with the next line (a lower count drops lines then).
    void setNumLines(int lines);
    bool scrollMode() const { return scrollMode_; }
    void setScrollMode(bool on) { scrollMode_ = on; }

    // Starts an empty diagram (the start of a run).
    void clear();
    HistoryChange add(FramePtr frame, std::string stampText, int64_t section);
    // Takes the newest line back (the section slide moved during a pause), so
    // that the next line is drawn in its place. Only while the diagram is
    // neither empty nor full. Returns the number of the line taken back, or -1.
    int64_t takeBackNewest();

    // Lines drawn since the diagram was last cleared.
    int64_t curLine() const { return curLine_; }
    // The visible y window (scroll mode; fill mode shows 0 … numLines).
    int64_t yFrom() const { return yFrom_; }
    int64_t yTo() const { return yTo_; }
    // Lines on display, oldest first.
    const std::deque<HistoryLine>& lines() const { return lines_; }
    // The time stamp of the oldest line on display (the "Start Time"); while
    // the diagram is empty after clearing, that of the page just cleared.
    const std::string& startText() const { return startText_; }

    // The line v lines above the oldest line on display; v is clamped to the
    // lines drawn. Not valid while nothing is drawn.
    struct Picked {
        bool valid = false;
        int v = 0;               // v after clamping
        int64_t line = 0;        // its number (y offset)
        int64_t section = 0;
        std::string text;
        FramePtr frame;
    };
    Picked pick(int v) const;
    // The line whose strip covers y (a position in the diagram's y units), if any.
    Picked lineAt(double y) const;

private:
    int numLines_ = kDefaultHistoryLines;
    bool scrollMode_ = false;
    int64_t curLine_ = 0;
    int64_t yFrom_ = 0;
    int64_t yTo_ = kDefaultHistoryLines;
    std::deque<HistoryLine> lines_;
    std::string startText_;
};

}  // namespace core
