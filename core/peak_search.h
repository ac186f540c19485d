#pragma once
// Peak search on a trace: the highest point, and the next peak left or right
// of a point. No toolkit: the window's "Peak", "Next peak left" and "Next
// peak right" use it on the trace on show.

#include <vector>

namespace core {

// A point is a peak when the trace falls by at least this much on both sides
// of it before it rises above it (and before the trace ends), so that noise
// on a slope or on the top of a signal is not taken for a signal of its own.
constexpr double kPeakExcursionDb = 6.0;

// Index of the highest level (the leftmost of equal ones); -1 when the trace
// holds no number.
int HighestPoint(const std::vector<double>& levels);

enum class PeakDirection { Left, Right };
// Index of the nearest peak strictly left or right of `from` (which may lie
// anywhere, even outside the trace); -1 when there is none on that side.
// A plateau counts once, at its leftmost point.
int NextPeak(const std::vector<double>& levels, int from, PeakDirection direction,
             double excursionDb = kPeakExcursionDb);

// Whether index i is a peak by the rule above.
bool IsPeak(const std::vector<double>& levels, int i, double excursionDb = kPeakExcursionDb);

}  // namespace core
