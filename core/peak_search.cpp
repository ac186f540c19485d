#include "core/peak_search.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Walks from the top at i towards step (−1 or +1): true when the trace falls
// to top − excursion before it rises above the top or ends.
bool FallsBy(const std::vector<double>& levels, int i, int step, double excursionDb) {
    const double top = levels[i];
    const int n = static_cast<int>(levels.size());
    for (int k = i + step; k >= 0 && k < n; k += step) {
        const double level = levels[k];
        if (std::isnan(level)) continue;
        if (level > top) return false;
        if (level <= top - excursionDb) return true;
    }
    return false;
}

}  // namespace

int HighestPoint(const std::vector<double>& levels) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
        if (std::isnan(levels[i])) continue;
        if (best < 0 || levels[i] > levels[best]) best = i;
    }
    return best;
}

bool IsPeak(const std::vector<double>& levels, int i, double excursionDb) {
    if (i < 0 || i >= static_cast<int>(levels.size()) || std::isnan(levels[i])) return false;
    // The leftmost point of a plateau stands for it: a point level with the
    // one before it is not a peak of its own.
    if (i > 0 && levels[i - 1] == levels[i]) return false;
    // On the right, the plateau's own points (level with the top) are passed over.
    return FallsBy(levels, i, -1, excursionDb) && FallsBy(levels, i, +1, excursionDb);
}

int NextPeak(const std::vector<double>& levels, int from, PeakDirection direction, double excursionDb) {
    const int n = static_cast<int>(levels.size());
    if (direction == PeakDirection::Left) {
        for (int i = std::min(from, n) - 1; i >= 0; --i)
            if (IsPeak(levels, i, excursionDb)) return i;
    } else {
        for (int i = std::max(from, -1) + 1; i < n; ++i)
            if (IsPeak(levels, i, excursionDb)) return i;
    }
    return -1;
}

}  // namespace core
