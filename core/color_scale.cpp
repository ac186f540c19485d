/*
 * Builds the 201-entry colour tables of the history diagram and pairs each entry with a level, so
 * that ColorOf can find a level's colour by binary search. A table is blended either from a fixed
 * anchor list or from the six user colours. Make fills table, map and aboveTop together, and map
 * stays ascending under both of its level formulas while high is not below low. QuantileRange
 * derives a low and high for Make from the levels on show.
 */
#include "core/color_scale.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Anchors spaced evenly over the map, the colours between them blended
// linearly per channel: viridis and inferno at tenths (matplotlib's maps,
// CC0), turbo at sixteenths (Google's map, Apache-2.0).
constexpr int kViridis[] = {0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
                            0x1F9E89, 0x35B779, 0x6DCD59, 0xB4DE2C, 0xFDE725};
constexpr int kInferno[] = {0x000004, 0x1B0C42, 0x4B0C6B, 0x781C6D, 0xA52C60,
                            0xCF4446, 0xED6925, 0xFB9A06, 0xF7D03C, 0xFCFFA4};
constexpr int kTurbo[] = {0x30123B, 0x4040A2, 0x466BE3, 0x4294FF, 0x28BCEB, 0x18DDC2, 0x32F298, 0x6DFE62, 0xA4FC3C,
                          0xCBED34, 0xECD13A, 0xFDAE35, 0xFB8122, 0xEC530F, 0xD23105, 0xAC1701, 0x7A0403};
constexpr int kGrayscale[] = {0x000000, 0xFFFFFF};

// Spreads N anchors over the 201 steps. With ten anchors, step 100 lands at position 4.5, half way
// between anchors 4 and 5. Step 200 is held to k = N-2 with t = 1, so the last entry is exactly
// the last anchor.
template <size_t N>
std::array<int, kColorSteps> Blend(const int (&anchors)[N]) {
    std::array<int, kColorSteps> table{};
    for (int i = 0; i < kColorSteps; ++i) {
        const double position = static_cast<double>(i) * (N - 1) / (kColorSteps - 1);
        const size_t k = std::min(static_cast<size_t>(position), N - 2);
        const double t = position - static_cast<double>(k);
        auto channel = [&](int shift) {
            const int a = (anchors[k] >> shift) & 0xFF, b = (anchors[k + 1] >> shift) & 0xFF;
            // lround rounds each channel to the nearest value, unlike InitColorMap, which
            // truncates.
            return static_cast<int>(std::lround(a + t * (b - a))) << shift;
        };
        table[i] = channel(16) | channel(8) | channel(0);
    }
    return table;
}

}  // namespace

bool PaletteValueValid(int value) { return value >= 0 && value < kPalettes; }

std::array<int, kColorSteps> PaletteTable(Palette palette) {
    switch (palette) {
        case Palette::Viridis: return Blend(kViridis);
        case Palette::Inferno: return Blend(kInferno);
        case Palette::Turbo: return Blend(kTurbo);
        case Palette::Grayscale: return Blend(kGrayscale);
        case Palette::ColorDefine: break;
    }
    // Palette::ColorDefine, and any value outside the enumeration, falls back to the grey ramp;
    // Make asks PaletteTable only for the other palettes.
    return Blend(kGrayscale);
}

void InitColorMap(const int colors[6], int table[kColorSteps]) {
    for (int k = 0; k < 5; ++k) {
        const int from = colors[k], to = colors[k + 1];
        // Forty steps per anchor pair: running a channel from 0 to 255, step 20 has t = 0.5 and
        // gives 127. The five pairs fill entries 0 … 199, and entry 200 takes the sixth colour
        // alone.
        for (int i = 0; i < 40; ++i) {
            const double t = i / 40.0;
            auto channel = [&](int shift) {
                const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
                return static_cast<int>(a + t * (b - a));   // truncation toward zero
            };
            table[40 * k + i] = (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    table[200] = colors[5] & 0xFFFFFF;
}

ColorScale ColorScale::Make(const std::array<int, kHistoryColorCount>& colors, bool userDefined, double low,
                            double high) {
    return Make(Palette::ColorDefine, colors, userDefined, low, high);
}

ColorScale ColorScale::Make(Palette palette, const std::array<int, kHistoryColorCount>& colors, bool userDefined,
                            double low, double high) {
    ColorScale scale;
    if (palette == Palette::ColorDefine) {
        InitColorMap(colors.data(), scale.table.data());
        scale.aboveTop = scale.table[0];
    } else {
        scale.table = PaletteTable(palette);
        scale.aboveTop = scale.table[kColorSteps - 1];
    }
    scale.low = low;
    scale.high = high;
    for (int i = 0; i < kColorSteps; ++i) {
        scale.map[i].color = scale.table[i];
        // A preset starting at -120 dBm ends its stops at -20 dBm; a user range of -100 to -60 dBm
        // gets 0.2 dB steps.
        scale.map[i].level = userDefined ? low + i * (high - low) / 200.0 : low + 0.5 * i;
    }
    return scale;
}

int ColorScale::ColorOf(double level) const {
    // Only levels strictly above the top stop take aboveTop; a level equal to it gets the top
    // stop's colour.
    if (level > map.back().level) return aboveTop;
    // The last stop at or below the level.
    auto after = std::upper_bound(map.begin(), map.end(), level,
                                  [](double value, const ColorStop& stop) { return value < stop.level; });
    // A level below the first stop has no stop at or below it, so it gets the bottom colour.
    if (after == map.begin()) return map.front().color;
    return std::prev(after)->color;
}

}  // namespace core

namespace core {

bool QuantileRange(const std::vector<const std::vector<double>*>& traces, double lowFraction, double highFraction,
                   double minSpanDb, LevelRange* range) {
    // At most about a million levels take part: a full diagram of long
    // traces is sampled evenly, which moves a quantile by far less than the
    // colour steps.
    constexpr size_t kMaxSamples = 1u << 20;
    size_t total = 0;
    for (const auto* trace : traces)
        if (trace) total += trace->size();
    // The stride counts levels over all traces together, skipped non-numbers included: 3,000,000
    // levels give a stride of 2 and about 1,500,000 samples.
    const size_t stride = std::max<size_t>(1, total / kMaxSamples);
    std::vector<double> samples;
    samples.reserve(std::min(total, kMaxSamples + traces.size()));
    size_t index = 0;
    for (const auto* trace : traces) {
        if (!trace) continue;
        for (double level : *trace) {
            if (index++ % stride != 0 || !std::isfinite(level)) continue;
            samples.push_back(level);
        }
    }
    if (samples.empty()) return false;
    auto quantile = [&](double fraction) {
        // The index is truncated: with 1001 samples, a fraction of 0.05 takes sample 50.
        // nth_element reorders the samples, but each call places its own element correctly
        // whatever order the call before left.
        const size_t k = static_cast<size_t>(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(samples.size() - 1));
        std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
        return samples[k];
    };
    double low = quantile(lowFraction), high = quantile(highFraction);
    // A range narrower than minSpanDb is widened around its middle: -90 … -85 with 10 dB becomes
    // -92.5 … -82.5.
    if (high - low < minSpanDb) {
        const double middle = (low + high) / 2;
        low = middle - minSpanDb / 2;
        high = middle + minSpanDb / 2;
    }
    range->low = low;
    range->high = high;
    return true;
}

}  // namespace core
