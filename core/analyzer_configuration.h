#pragma once
// Configuration of the analyzer from the settings at the start of a run: the
// longer sequence of a measurement and the shorter one of a recording.

#include "core/analyzer_connection.h"
#include "core/settings.h"

namespace core {

enum class ConfigurationKind { Measurement, Recording };

// What the configuration set, for the window to show and the sweeps to use.
struct SweepSetup {
    bool ok = false;              // false: the settings were refused (start above stop)
    int rbw = 0, vbw = 0;         // ring values in force (a bandwidth the model lacks falls back to 10 MHz)
    double sweepTime = 0;         // ms (µs in FFT mode): the analyzer's own with an automatic sweep time
    bool fftMode = false;
    bool sweepTimeManual = false;
    bool zeroSpan = false;
    double startHz = 0, stopHz = 0;
    int points = 0;
    double sweepTimeS() const;    // s, whatever the mode
    // The x axis of a trace: start and step in Hz, or in s in zero span.
    double xStart() const { return zeroSpan ? 0.0 : startHz; }
    double xStep() const;
};

SweepSetup ConfigureAnalyzer(AnalyzerConnection& connection, const Settings& settings, ConfigurationKind kind,
                             DriverCheck& check);

}  // namespace core
