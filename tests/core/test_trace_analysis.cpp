// Trace modes, peak search, the history's time axis and its palettes, in the
// core without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/color_scale.h"
#include "core/peak_search.h"
#include "core/time_axis.h"
#include "core/trace_processing.h"

namespace {

std::shared_ptr<core::TraceFrame> Frame(std::vector<double> levels, double startHz = 80e6, double stepHz = 1e6) {
    auto frame = std::make_shared<core::TraceFrame>();
    frame->levels = std::move(levels);
    frame->xStart = startHz;
    frame->xStep = stepHz;
    return frame;
}

double Mw(double dBm) { return std::pow(10.0, dBm / 10.0); }
double Dbm(double mW) { return 10.0 * std::log10(mW); }

}  // namespace

// Max and min hold are exact; the average is the mean power of the sweeps,
// shown in dBm, to within the conversions' 1e-12 dB.
TEST(TraceProcessor, AFixedSequenceGivesExactMaxMinAndPowerAverage) {
    const std::vector<std::vector<double>> sweeps = {
        {-50.0, -10.0, 0.0, -80.5},
        {-40.0, -20.0, 10.0, -80.25},
        {-60.0, -15.0, -10.0, -79.0},
    };
    struct Case {
        core::TraceMode mode;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {core::TraceMode::MaxHold, {-40.0, -10.0, 10.0, -79.0}},
        {core::TraceMode::MinHold, {-60.0, -20.0, -10.0, -80.5}},
        {core::TraceMode::Average,
         {Dbm((Mw(-50) + Mw(-40) + Mw(-60)) / 3), Dbm((Mw(-10) + Mw(-20) + Mw(-15)) / 3), Dbm((1.0 + 10.0 + 0.1) / 3),
          Dbm((Mw(-80.5) + Mw(-80.25) + Mw(-79)) / 3)}},
    };
    for (const Case& c : cases) {
        core::TraceProcessor processor;
        processor.setMode(c.mode);
        core::FramePtr out;
        for (size_t k = 0; k < sweeps.size(); ++k) {
            auto frame = Frame(sweeps[k]);
            frame->sweepNumber = static_cast<int64_t>(k);
            out = processor.add(frame);
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(processor.sweeps(), 3);
        EXPECT_EQ(out->sweepNumber, 2) << "the processed trace carries the newest frame's number";
        ASSERT_EQ(out->levels.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            if (c.mode == core::TraceMode::Average) EXPECT_NEAR(out->levels[i], c.expected[i], 1e-12) << i;
            else EXPECT_EQ(out->levels[i], c.expected[i]) << i;
        }
    }
    // 0 dBm and 10 dBm average to 5.5 mW, not to 5 dBm.
    core::TraceProcessor average;
    average.setMode(core::TraceMode::Average);
    average.add(Frame({0.0}));
    EXPECT_NEAR(average.add(Frame({10.0}))->levels[0], 7.403626894942439, 1e-12);
}

TEST(TraceProcessor, AverageBecomesMovingAfterItsCountAndRestartsWhenTheAxisChanges) {
    core::TraceProcessor processor;
    processor.setMode(core::TraceMode::Average);
    processor.setAverages(2);
    processor.add(Frame({0.0, 0.0}));
    processor.add(Frame({0.0, 0.0}));
    // Past the count each sweep weighs 1/2: (1 mW + 10 mW) / 2.
    auto out = processor.add(Frame({10.0, 10.0}));
    EXPECT_NEAR(out->levels[0], Dbm(5.5), 1e-12);
    EXPECT_EQ(processor.sweeps(), 3);

    // Another span, step or number of points starts anew.
    for (auto frame : {Frame({-30.0, -30.0}, 90e6), Frame({-30.0, -30.0}, 80e6, 2e6), Frame({-30.0, -30.0, -30.0})}) {
        processor.add(Frame({10.0, 10.0}));
        out = processor.add(frame);
        EXPECT_EQ(processor.sweeps(), 1);
        EXPECT_NEAR(out->levels[0], -30.0, 1e-12);
    }
    // So do a new mode, a new count and reset().
    processor.setAverages(5000);
    EXPECT_EQ(processor.averages(), core::kMaxAverages);
    EXPECT_EQ(processor.sweeps(), 0);
    processor.setAverages(1);
    EXPECT_EQ(processor.averages(), core::kMinAverages);
    processor.add(Frame({1.0}));
    processor.reset();
    EXPECT_FALSE(processor.processed());
    EXPECT_NEAR(processor.add(Frame({-7.0}))->levels[0], -7.0, 1e-12);
    EXPECT_EQ(processor.sweeps(), 1);
    processor.setMode(core::TraceMode::ClearWrite);
    EXPECT_FALSE(processor.add(Frame({-7.0})));
}

TEST(TraceProcessor, LevelsThatAreNoNumbersOrOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    core::TraceProcessor hold;
    hold.setMode(core::TraceMode::MaxHold);
    hold.add(Frame({nan, -50.0}));
    auto out = hold.add(Frame({-60.0, nan}));
    EXPECT_EQ(out->levels[0], -60.0) << "a held NaN takes the first number";
    EXPECT_EQ(out->levels[1], -50.0) << "a NaN never replaces a held level";

    core::TraceProcessor average;
    average.setMode(core::TraceMode::Average);
    out = average.add(Frame({nan, inf, -inf, 2000.0}));
    EXPECT_NEAR(out->levels[0], -core::kLevelLimitDbm, 1e-9);
    EXPECT_NEAR(out->levels[1], core::kLevelLimitDbm, 1e-9);
    EXPECT_NEAR(out->levels[2], -core::kLevelLimitDbm, 1e-9);
    EXPECT_NEAR(out->levels[3], core::kLevelLimitDbm, 1e-9);
    for (double level : out->levels) EXPECT_TRUE(std::isfinite(level));
}

// The written-out conversions against libm over the whole range.
TEST(TraceProcessor, ConversionsAgreeWithTheLibrary) {
    double worstPower = 0, worstLevel = 0;
    for (double dBm = -1000.0; dBm <= 1000.0; dBm += 0.0731) {
        const double mW = core::DbmToMw(dBm);
        worstPower = std::max(worstPower, std::fabs(mW / std::pow(10.0, dBm / 10.0) - 1.0));
        worstLevel = std::max(worstLevel, std::fabs(core::MwToDbm(std::pow(10.0, dBm / 10.0)) - dBm));
    }
    EXPECT_LT(worstPower, 1e-13);
    EXPECT_LT(worstLevel, 1e-12);
}

// Peaks: 10 dB above a floor of -80 at points 3, 10 and 16 (-50, -30, -45);
// a 4 dB bump at 7 does not stand out by 6 dB; a shoulder at 12 rises to
// the peak at 10 without falling 6 dB first.
TEST(PeakSearch, HighestAndNextPeaksByTheSixDecibelRule) {
    std::vector<double> t(20, -80.0);
    t[3] = -50.0;
    t[7] = -76.0;
    t[10] = -30.0;
    t[11] = -34.0;
    t[12] = -33.0;
    t[16] = -45.0;
    t[17] = -45.0;   // a plateau: counted once, at 16
    EXPECT_EQ(core::HighestPoint(t), 10);
    using core::PeakDirection;
    EXPECT_EQ(core::NextPeak(t, 10, PeakDirection::Right), 16);
    EXPECT_EQ(core::NextPeak(t, 16, PeakDirection::Right), -1);
    EXPECT_EQ(core::NextPeak(t, 10, PeakDirection::Left), 3);
    EXPECT_EQ(core::NextPeak(t, 3, PeakDirection::Left), -1);
    EXPECT_EQ(core::NextPeak(t, 3, PeakDirection::Right), 10) << "the bump at 7 is passed over";
    EXPECT_EQ(core::NextPeak(t, 7, PeakDirection::Right, 3.0), 10);
    EXPECT_EQ(core::NextPeak(t, 5, PeakDirection::Right, 3.0), 7) << "with a 3 dB rule the bump counts";
    EXPECT_FALSE(core::IsPeak(t, 12)) << "a shoulder of a higher peak";
    EXPECT_FALSE(core::IsPeak(t, 17));
    // Exactly 6 dB counts; a peak at the edge falls on one side only.
    std::vector<double> edge = {-40.0, -46.0, -60.0, -54.0, -60.0};
    EXPECT_TRUE(core::IsPeak(std::vector<double>{-60, -54, -60}, 1));
    EXPECT_FALSE(core::IsPeak(edge, 0));
    EXPECT_EQ(core::NextPeak(edge, 100, PeakDirection::Left), 3);
    EXPECT_EQ(core::HighestPoint({}), -1);
    EXPECT_EQ(core::HighestPoint({std::numeric_limits<double>::quiet_NaN(), -3.0}), 1);
}

TEST(TimeAxis, LabelsAtWholeTimesBetweenTheLines) {
    // 100 lines, 0.502 s apart from 04:51:30.250 (as tivarel-sftgen writes
    // them with its default interval and sweep time): 49.7 s in all.
    std::vector<core::StampedLine> lines;
    const double start = 4 * 3600 + 51 * 60 + 30.25;
    for (int n = 0; n < 100; ++n) {
        const double t = start + n * 0.502;
        sft::SectionTime stamp{2026, 12, 7, 0, 0, 0, 0, true};
        const long long ms = std::llround(t * 1000);
        stamp.hour = static_cast<int>(ms / 3600000);
        stamp.minute = static_cast<int>(ms / 60000 % 60);
        stamp.second = static_cast<int>(ms / 1000 % 60);
        stamp.millisecond = static_cast<int>(ms % 1000);
        lines.push_back({n, stamp});
    }
    // 1.99 lines a second; 15 lines apart at least: every 10 s (5 s are 9.96 lines).
    auto labels = core::TimeAxisLabels(lines, 15.0);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].text, "04:51:40");
    EXPECT_EQ(labels[3].text, "04:52:10");
    // 04:51:40 is 9.75 s after the first line: 19.42 lines on, from its middle.
    EXPECT_NEAR(labels[0].y, 0.5 + 9.75 / 0.502, 1e-6);
    // 1.5 lines apart: every second.
    labels = core::TimeAxisLabels(lines, 1.5);
    ASSERT_EQ(labels.size(), 49u);
    EXPECT_EQ(labels[0].text, "04:51:31");
    // 40 lines apart: every 30 s (15 s are 29.9 lines), one of them within the span.
    labels = core::TimeAxisLabels(lines, 40.0);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "04:52:00");
    // One line: one label on it.
    labels = core::TimeAxisLabels({lines[7]}, 15.0);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].y, 7.5);
    EXPECT_TRUE(core::TimeAxisLabels({}, 15.0).empty());
}

TEST(TimeAxis, SpacingsAcrossMidnightAndInTenths) {
    std::vector<core::StampedLine> lines = {
        {0, {2026, 12, 31, 23, 40, 0, 0, true}},
        {1, {2027, 1, 1, 0, 20, 0, 0, true}},
    };
    auto labels = core::TimeAxisLabels(lines, 0.3);   // every 15 minutes, shown without seconds
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.front().text, "23:45");
    EXPECT_EQ(labels.back().text, "00:15");
    lines = {{0, {2026, 1, 1, 12, 0, 0, 0, true}}, {10, {2026, 1, 1, 12, 0, 1, 0, true}}};
    labels = core::TimeAxisLabels(lines, 1.0);
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[1].text, "12:00:00.1");
    EXPECT_EQ(core::TimeOfDayText({2026, 1, 1, 7, 5, 3, 42, true}), "07:05:03.042");
}

TEST(Palettes, TablesRunFromDarkToLightAndTheSixColoursStayAsTheyWere) {
    const std::array<int, 6> colors = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0099FF, 0x0033FF, 0x9900CC};
    const core::ColorScale classic = core::ColorScale::Make(core::Palette::ColorDefine, colors, false, -120, -20);
    const core::ColorScale before = core::ColorScale::Make(colors, false, -120, -20);
    EXPECT_EQ(classic.table, before.table);
    EXPECT_EQ(classic.ColorOf(-10.0), 0xFF0000) << "above the range: the bottom colour, as before";
    auto luminance = [](int c) { return 0.2126 * (c >> 16) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF); };
    for (auto palette : {core::Palette::Viridis, core::Palette::Inferno, core::Palette::Grayscale}) {
        const auto table = core::PaletteTable(palette);
        for (int i = 1; i < core::kColorSteps; ++i)
            EXPECT_GE(luminance(table[i]) + 1.5, luminance(table[i - 1])) << static_cast<int>(palette) << " at " << i;
        const core::ColorScale scale = core::ColorScale::Make(palette, colors, false, -120, -20);
        EXPECT_EQ(scale.ColorOf(-10.0), table[200]) << "above the range: the top colour";
    }
    EXPECT_EQ(core::PaletteTable(core::Palette::Viridis)[0], 0x440154);
    EXPECT_EQ(core::PaletteTable(core::Palette::Viridis)[200], 0xFDE725);
    EXPECT_EQ(core::PaletteTable(core::Palette::Turbo)[100], 0xA4FC3C);
    EXPECT_EQ(core::PaletteTable(core::Palette::Grayscale)[200], 0xFFFFFF);
}

TEST(Palettes, AutoRangeFromTheQuantilesOfTheLevelsOnShow) {
    // 1000 levels -100 … -0.1 dBm in 0.1 dB steps, and NaNs that do not count.
    std::vector<double> a, b;
    for (int i = 0; i < 1000; ++i) (i % 2 ? a : b).push_back(-100.0 + 0.1 * i);
    a.push_back(std::numeric_limits<double>::quiet_NaN());
    core::LevelRange range;
    ASSERT_TRUE(core::QuantileRange({&a, &b}, 0.05, 0.995, 10.0, &range));
    EXPECT_NEAR(range.low, -95.0, 0.11);
    EXPECT_NEAR(range.high, -0.6, 0.11);
    // All at one level: widened about it.
    std::vector<double> flat(50, -70.0);
    ASSERT_TRUE(core::QuantileRange({&flat}, 0.05, 0.995, 10.0, &range));
    EXPECT_EQ(range.low, -75.0);
    EXPECT_EQ(range.high, -65.0);
    std::vector<double> none = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(core::QuantileRange({&none}, 0.05, 0.995, 10.0, &range));
}
