#pragma once
// The colour scale of the Spectrum History diagram: a table of 201 colours
// interpolated between six anchors, and the levels they stand for.

#include <array>
#include <vector>

#include "core/settings.h"

namespace core {

constexpr int kColorSteps = 201;

// The colour maps of the history diagram: the six colours of the
// configuration panel ("Color Define", the default), and perceptual maps
// whose lightness rises evenly with the level.
enum class Palette : int { ColorDefine = 0, Viridis, Inferno, Turbo, Grayscale };
constexpr int kPalettes = 5;
inline constexpr const char* kPaletteLabels[kPalettes] = {"Color Define", "Viridis", "Inferno", "Turbo",
                                                          "Grayscale"};
bool PaletteValueValid(int value);
// The 201 colours of a perceptual palette, bottom of the range first.
std::array<int, kColorSteps> PaletteTable(Palette palette);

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
    // The same with a palette: Palette::ColorDefine uses the six colours.
    static ColorScale Make(Palette palette, const std::array<int, kHistoryColorCount>& colors, bool userDefined,
                           double low, double high);
    // The colour of levels above the top of the range: table[0] for the
    // six colours (as the diagram always drew them), the top colour for a
    // perceptual palette, whose bottom colour would read as "no signal".
    int aboveTop = 0;
    // The colour a level is drawn with: the colour of the last stop at or below
    // it, the first stop's colour below the range, table[0] above the top stop.
    int ColorOf(double level) const;
};

// A colour range from the levels on show: from the lowFraction to the
// highFraction quantile (0.05 and 0.995 leave out the noise floor's lowest
// dips and single spikes), widened to at least minSpanDb. Levels that are
// not numbers are left out; with no number at all, false.
struct LevelRange;
bool QuantileRange(const std::vector<const std::vector<double>*>& traces, double lowFraction, double highFraction,
                   double minSpanDb, LevelRange* range);
constexpr double kAutoRangeLow = 0.05;
constexpr double kAutoRangeHigh = 0.995;
constexpr double kAutoRangeMinSpanDb = 10.0;

}  // namespace core
