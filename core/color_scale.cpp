#include "core/color_scale.h"

#include <algorithm>

namespace core {

void InitColorMap(const int colors[6], int table[kColorSteps]) {
    for (int k = 0; k < 5; ++k) {
        const int from = colors[k], to = colors[k + 1];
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
    ColorScale scale;
    InitColorMap(colors.data(), scale.table.data());
    scale.low = low;
    scale.high = high;
    for (int i = 0; i < kColorSteps; ++i) {
        scale.map[i].color = scale.table[i];
        scale.map[i].level = userDefined ? low + i * (high - low) / 200.0 : low + 0.5 * i;
    }
    return scale;
}

int ColorScale::ColorOf(double level) const {
    if (level > map.back().level) return table[0];
    // The last stop at or below the level.
    auto after = std::upper_bound(map.begin(), map.end(), level,
                                  [](double value, const ColorStop& stop) { return value < stop.level; });
    if (after == map.begin()) return map.front().color;
    return std::prev(after)->color;
}

}  // namespace core
