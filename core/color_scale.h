#pragma once
// The colour scale of the Spectrum History diagram: a table of 201 colours
// interpolated between six anchors, and the levels they stand for.

#include <array>

#include "core/settings.h"

namespace core {

constexpr int kColorSteps = 201;

// Builds the 201-entry colour table from six colours anchored at 0, 40, … 200:
// each channel runs linearly between two anchors and is truncated toward zero.
void InitColorMap(const int colors[6], int table[kColorSteps]);

struct ColorStop {
    double level = 0;   // dBm: the colour holds from this level up to the next stop
    int color = 0;      // 0xRRGGBB
};

struct ColorScale {
    std::array<int, kColorSteps> table{};        // entry 0 = bottom of the range; also the colour above the top
    std::array<ColorStop, kColorSteps> map{};    // levels ascending
    double low = -120.0, high = -20.0;           // dBm, the range in force

    // The table from six anchor colours and the stops over the range: 0.5 dB
    // steps from the bottom for a preset (their ranges are 100 dB), the range
    // cut in 200 equal steps for "User Define".
    static ColorScale Make(const std::array<int, kHistoryColorCount>& colors, bool userDefined, double low,
                           double high);
    // The colour a level is drawn with: the colour of the last stop at or below
    // it, the first stop's colour below the range, table[0] above the top stop.
    int ColorOf(double level) const;
};

}  // namespace core
