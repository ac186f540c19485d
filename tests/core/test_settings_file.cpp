// The settings file's value checks: what a hand-edited file may hold, and
// what becomes of it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/settings_file.h"

namespace {

// Applies the settings file text over a copy of base and returns that copy. A key the text lacks,
// or a value the loader refuses, leaves the copy's own value, so the checks below compare against
// a default Settings.
core::Settings Load(const std::string& text, core::Settings base = {}) {
    IniText ini = Ini_New(0);
    Ini_ReadFromBuffer(ini, text.data(), text.size());
    // base is a by-value parameter, so only the copy is changed and the caller's Settings stay as
    // they were.
    core::ApplySettingsFrom(ini, &base);
    Ini_Dispose(ini);
    return base;
}

}  // namespace

// Each case loads one key over default settings. Refused values show up as the default, held
// values as a bound (NumberLine 5 gives 20, 100000 gives 250), and a NaN or infinite level as a
// fixed value (80.0 MHz, -20 dBm). Text too long is cut to 27 characters, and a capture interval
// comes back at float precision.
TEST(SettingsFile, ValuesThePanelsCannotShowAreRefused) {
    // Load starts from its own default-constructed Settings; the lambdas compare against this
    // equally default-constructed base by reference.
    const core::Settings base;
    struct Case { const char* text; std::function<bool(const core::Settings&)> holds; const char* why; };
    const Case cases[] = {
        {"[Freq Mode]\nRBW = 19\n", [](auto& s) { return s.rbw == 19; }, "the last RBW"},
        {"[Freq Mode]\nRBW = 20\n", [&](auto& s) { return s.rbw == base.rbw; }, "past the RBW table"},
        {"[Freq Mode]\nVBW = 19\n", [&](auto& s) { return s.vbw == base.vbw; }, "past the VBW ring"},
        {"[Freq Mode]\nDetector = -1\n", [](auto& s) { return s.detector == -1; }, "auto detector"},
        {"[Freq Mode]\nDetector = 9\n", [&](auto& s) { return s.detector == base.detector; }, "no such detector"},
        {"[Conn Setup]\nConnVal = 3\n", [&](auto& s) { return s.connection == base.connection; }, "no such connection"},
        {"[Freq Mode]\nContinuous Mode(1->OFF, 2->ON) = 0\n", [&](auto& s) { return s.measMode == base.measMode; },
         "a switch has two values"},
        {"[Freq Mode]\nSweep Manual = 2\n", [&](auto& s) { return !s.sweepTimeManual; }, "a flag is 0 or 1"},
        {"[Freq Mode]\nStart Freq(MHz) = nan\n", [](auto& s) { return s.startMHz == 80.0; }, "not a number"},
        {"[Freq Mode]\nRef Level = -inf\n", [](auto& s) { return s.refLevelDbm == -20.0; }, "not finite"},
        {"[SpectrumHistoryConf]\nNumberLine = 5\n", [](auto& s) { return s.numLines == 20; }, "held to 20 … 250"},
        {"[SpectrumHistoryConf]\nNumberLine = 100000\n", [](auto& s) { return s.numLines == 250; }, "held to 20 … 250"},
        {"[SpectrumHistoryConf]\nDynamicRange = 14\n", [](auto& s) { return s.rangeIndex == 3 && s.userMin == -120; },
         "an unknown range is the default preset"},
        {"[SpectrumHistoryConf]\nDynamicRange = 13\nDyn_Min = -90\nDyn_Max = -30\n",
         [](auto& s) { return s.rangeIndex == 13 && s.userMin == -90 && s.userMax == -30; }, "the user's range"},
        {"[SpectrumHistoryConf]\nDynamicRange = 13\nDyn_Min = -30\nDyn_Max = -30\n",
         [](auto& s) { return s.rangeIndex == 13 && s.userMin == -120 && s.userMax == -20; },
         "a user range without height is refused"},
        {"[SpectrumHistoryConf]\nColor0 = 16777216\n", [](auto& s) { return s.colors[0] == 0; }, "colours are 24 bits"},
        {"[Conn Setup]\nIP Address = \"123456789012345678901234567890\"\n",
         [](auto& s) { return s.address == "123456789012345678901234567"; }, "27 characters at most"},
        {"[Record&Play]\nCapture Interval time (s) = 0.1\n",
         [](auto& s) { return s.captureInterval == static_cast<double>(0.1f); }, "kept as a float"},
    };
    // A failing case prints the file text and the reason alongside it.
    for (const Case& c : cases) EXPECT_TRUE(c.holds(Load(c.text))) << c.text << " (" << c.why << ")";
}

// Writes a Settings to INI text, reads it back, and expects each chosen field to be equal exactly,
// not just near. The address holds embedded quotes, so quoting must survive the round trip.
TEST(SettingsFile, WhatIsSavedLoadsBackTheSame) {
    core::Settings s;
    s.connection = core::kConnectionLan;
    s.address = "10.0.0.\"7\"";
    s.startMHz = 100.5;
    s.stopMHz = 200.25;
    s.rbw = 5;
    s.detector = -1;
    // With the user-defined range, userMin and userMax are kept only if the range has height
    // (-90.5 below -10.25), as the refusing case above requires.
    s.rangeIndex = core::kUserDefineRange;
    s.userMin = -90.5;
    s.userMax = -10.25;
    s.colors[3] = 0x123456;
    // 0.25 is exact in a float, so the float storage of the interval still returns it unchanged.
    s.captureInterval = 0.25;
    IniText ini = Ini_New(0);
    core::PutSettings(ini, s, {"ZRV", "12-13-2026"});
    const std::string text = Ini_WriteToString(ini);
    // The text is already an owned std::string, so the INI can be disposed before it is parsed
    // again.
    Ini_Dispose(ini);
    const core::Settings back = Load(text);
    EXPECT_EQ(back.address, s.address);
    EXPECT_EQ(back.startMHz, s.startMHz);
    EXPECT_EQ(back.stopMHz, s.stopMHz);
    EXPECT_EQ(back.rbw, s.rbw);
    EXPECT_EQ(back.detector, s.detector);
    EXPECT_EQ(back.userMin, s.userMin);
    EXPECT_EQ(back.userMax, s.userMax);
    // Compares the whole colour array, so the untouched entries must round-trip too.
    EXPECT_EQ(back.colors, s.colors);
    EXPECT_EQ(back.captureInterval, s.captureInterval);
}
