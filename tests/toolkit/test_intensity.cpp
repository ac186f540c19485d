// The level-to-colour rule of intensity plots: no interpolation, the colour
// of the last entry at or below the level, the first entry's colour below the
// map, hiColor above it.
#include "toolkit/model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(IntensityColorMap, LevelTakesTheLastEntryAtOrBelowIt) {
    const ColorMapEntry map[] = {{-120.0, 0x000001}, {-119.5, 0x000002}, {-100.0, 0x000003}, {-20.0, 0x000004}};
    const int hi = 0xABCDEF;
    struct Case {
        double level;
        int color;
    } cases[] = {
        {-500.0, 0x000001},  {-120.0, 0x000001}, {-119.75, 0x000001}, {-119.5, 0x000002},
        {-100.01, 0x000002}, {-100.0, 0x000003}, {-20.0001, 0x000003}, {-20.0, 0x000004},
        {-19.999, hi},       {1e9, hi},          {NAN, 0x000001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tk::ColorForLevel(c.level, map, 4, hi), c.color) << "level " << c.level;
    const ColorMapEntry single[] = {{0.0, 0x112233}};
    EXPECT_EQ(tk::ColorForLevel(-1, single, 1, hi), 0x112233);
    EXPECT_EQ(tk::ColorForLevel(0, single, 1, hi), 0x112233);
    EXPECT_EQ(tk::ColorForLevel(0.5, single, 1, hi), hi);
}

TEST(IntensityColorMap, HistoryMapOfHalfDecibelSteps) {
    // 201 entries from -120 dBm in 0.5 dB steps, as the history diagram uses.
    std::vector<ColorMapEntry> map(201);
    for (int i = 0; i < 201; ++i) map[i] = {-120.0 + 0.5 * i, i};
    const int hi = 0xFF0000;
    EXPECT_EQ(tk::ColorForLevel(-120.0, map.data(), 201, hi), 0);
    EXPECT_EQ(tk::ColorForLevel(-60.2, map.data(), 201, hi), 119);
    EXPECT_EQ(tk::ColorForLevel(-20.0, map.data(), 201, hi), 200);
    EXPECT_EQ(tk::ColorForLevel(-19.9, map.data(), 201, hi), hi);
}

TEST(IntensityColorMap, InterpolationBlendsBetweenEntriesOnlyWhenAsked) {
    const ColorMapEntry map[] = {{0.0, 0x000000}, {10.0, 0xFF0080}};
    EXPECT_EQ(tk::InterpolatedColorForLevel(5.0, map, 2, 0x00FF00), 0x800040);
    EXPECT_EQ(tk::ColorForLevel(5.0, map, 2, 0x00FF00), 0x000000);
    EXPECT_EQ(tk::InterpolatedColorForLevel(-1.0, map, 2, 0x00FF00), 0x000000);
    EXPECT_EQ(tk::InterpolatedColorForLevel(10.0, map, 2, 0x00FF00), 0xFF0080);
    EXPECT_EQ(tk::InterpolatedColorForLevel(10.5, map, 2, 0x00FF00), 0x00FF00);
}

}  // namespace
