#pragma once
// One sweep as it travels from its source (the analyzer, a recording) to its
// sinks (the spectrum graph, the history diagram, a record file, an export).
// A frame is made once by its source and never changed afterwards; it is
// shared between threads as a pointer to const.

#include <cstdint>
#include <memory>
#include <vector>

#include "record/sft_file.h"

namespace core {

// The unit of a frame's x axis: frequency, or time in zero span.
enum class XUnit { Hertz, Seconds };

enum class FrameOrigin { Analyzer, File };

struct TraceFrame {
    std::vector<double> levels;     // dBm, one per trace point
    double xStart = 0;              // Hz (s in zero span) of the first point
    double xStep = 0;               // Hz (s) between two points
    XUnit xUnit = XUnit::Hertz;
    sft::SectionTime stamp;         // local time of the sweep (a recording's own time stamp)
    int64_t sweepNumber = 0;        // sweep of the run (0 first), or the section of a recording
    FrameOrigin origin = FrameOrigin::Analyzer;
    // A recorded section line without values: the levels repeat the section before it.
    bool repeatsPrevious = false;

    int points() const { return static_cast<int>(levels.size()); }
    bool zeroSpan() const { return xUnit == XUnit::Seconds; }
    // The axis in the window's units: MHz, or ms in zero span.
    double xStartShown() const { return zeroSpan() ? xStart * 1.0e3 : xStart / 1.0e6; }
    double xStepShown() const { return zeroSpan() ? xStep * 1.0e3 : xStep / 1.0e6; }
};

using FramePtr = std::shared_ptr<const TraceFrame>;

}  // namespace core
