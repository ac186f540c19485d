/*
 * Sends the run's settings to the analyzer through the driver and collects what it ended up using
 * in a SweepSetup. ConfigureAnalyzer performs the steps in a fixed order: reference level,
 * detector, filter type, bandwidths, frequency range, then sweep time and time-outs, and finally
 * the reference oscillator. A Measurement adds error clearing, level offset, initiate and
 * oscillator steps that a Recording skips. Every driver status passes through the caller's
 * DriverCheck, which reports failures without stopping the sequence. The frequency and sweep-time
 * helpers then turn the stored values into a trace's x axis.
 */
#include "core/analyzer_configuration.h"

#include <algorithm>

namespace core {

namespace {

constexpr double kHz = 1.0e6;
constexpr double kInitiateTimeoutMs = 15000;
constexpr double kLongSweepMs = 1500;
constexpr double kNoticeSweepMs = 10000;
constexpr ViInt32 kDefaultTimeoutMs = 5000;
constexpr int kRbwFilterPulseAbove = 17;   // EMI bandwidths from this index on
constexpr int kRbwFilterNormalBelow = 12;

// Bandwidth entries that only some models have; every other index is valid everywhere.
bool ResolutionBandwidthValid(const AnalyzerIdentity& id, int index) {
    // Indexes 13 to 16 depend on the model family. Any other index is accepted only in 0..19, so
    // an out-of-range ring value such as 25 is refused and later reset to 0 before it indexes
    // g_ResBW.
    switch (index) {
    case 13: return id.isAny({"ZRV", "ZRW"});
    case 14:
    case 15: return id.isAny({"ZRY"});
    case 16: return id.isAny({"ZRV", "ZRW", "ZRY"});
    default: return index >= 0 && index < 20;
    }
}

bool VideoBandwidthValid(const AnalyzerIdentity& id, int index) {
    // Same scheme as the resolution bandwidth, with 15 to 18 depending on the model and everything
    // else limited to 0..18, the range safe for indexing g_VidBW.
    switch (index) {
    case 15:
    case 17: return id.isAny({"ZRY"});
    case 16: return id.isAny({"ZRV", "ZRW"});
    case 18: return id.isAny({"ZRV", "ZRW", "ZRY"});
    default: return index >= 0 && index < 19;
    }
}

// Sweep time, time-outs and the notice of a long sweep.
void ConfigureSweepTime(AnalyzerConnection& connection, const Settings& settings, SweepSetup& setup,
                        DriverCheck& check) {
    const ViSession vi = connection.session();
    // Zero span always forces a manual sweep time, even when the settings ask for automatic.
    setup.sweepTimeManual = settings.sweepTimeManual || settings.zeroSpan();
    setup.sweepTime = settings.sweepTime;
    if (setup.sweepTimeManual) {
        // The driver takes seconds; 0.001 scales the settings' value before it is sent.
        check(vkspecan_SetAttributeViReal64(vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.001 * setup.sweepTime));
    } else {
        check(vkspecan_SetAttributeViBoolean(vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME_AUTO, VI_TRUE));
        double seconds = 0;
        // On a failed read, setup.sweepTime keeps the settings' value. Otherwise an automatic 2.5
        // s sweep becomes 2500 ms, or 2,500,000 in FFT mode.
        if (check(vkspecan_GetAttributeViReal64(vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, &seconds)) >= 0)
            setup.sweepTime = settings.fftMode ? seconds * 1.0e6 : seconds * 1000.0;
    }
    // Brings the FFT mode's µs down to ms so the thresholds below compare like with like.
    const double sweepMs = settings.fftMode ? setup.sweepTime / 1000.0 : setup.sweepTime;

    // The time-outs follow the sweep time, manual or automatic: a sweep must
    // never outlast the wait for it.
    if (settings.infiniteTimeout) {
        check(vkspecan_SetIOTimeout(vi, VKSPECAN_TIMEOUT_INFINITE));
        check(vkspecan_SetOPCTimeout(vi, VKSPECAN_TIMEOUT_INFINITE));
        connection.infiniteTimeoutSet = true;
    } else {
        // The default is restored only when this connection had been set to infinite, so a finite
        // run does not reset time-outs on every call.
        if (connection.infiniteTimeoutSet) {
            check(vkspecan_SetIOTimeout(vi, kDefaultTimeoutMs));
            check(vkspecan_SetOPCTimeout(vi, kDefaultTimeoutMs));
            connection.infiniteTimeoutSet = false;
        }
        // A sweep of 2500 ms gets an OPC time-out of 3000 ms, a 20% margin. Sweeps up to 1500 ms
        // leave the OPC time-out as it is.
        if (sweepMs > kLongSweepMs) check(vkspecan_SetOPCTimeout(vi, static_cast<ViInt32>(1.2 * sweepMs)));
    }
    if (sweepMs > kNoticeSweepMs)
        check.reporter().message("Notice:", "The sweep time is higher than 10 seconds, Please wait!!");
}

}  // namespace

// sweepTime holds µs in FFT mode and ms otherwise; each is scaled to seconds.
double SweepSetup::sweepTimeS() const { return fftMode ? sweepTime / 1.0e6 : sweepTime / 1000.0; }

double SweepSetup::xStep() const {
    // Points span points-1 intervals. A single-point trace divides by 1 instead of 0.
    const int steps = points > 1 ? points - 1 : 1;
    // For 80 to 110 MHz over 1001 points the step is 30e6 / 1000 = 30 kHz. In zero span the sweep
    // time is spread over the same intervals.
    return zeroSpan ? sweepTimeS() / steps : (stopHz - startHz) / steps;
}

SweepSetup ConfigureAnalyzer(AnalyzerConnection& connection, const Settings& settings, ConfigurationKind kind,
                             DriverCheck& check) {
    const bool measurement = kind == ConfigurationKind::Measurement;
    const ViSession vi = connection.session();
    const AnalyzerIdentity& id = connection.identity();
    SweepSetup setup;
    setup.points = id.points;
    setup.fftMode = settings.fftMode;
    setup.rbw = settings.rbw;
    setup.vbw = settings.vbw;

    // 1: reference level (the colour range follows it in the window).
    if (settings.fftMode)
        check(vkspecan_ConfigureReferenceLevel(vi, 1, g_RefLevFFT_Volt[std::clamp(settings.refLevelFft, 0, 9)]));
    else
        check(vkspecan_ConfigureReferenceLevel(vi, 1, settings.refLevelDbm));

    // 2: detector (-1 is the automatic detector).
    const bool autoDetector = settings.detector == -1;
    // The automatic detector passes 0 as the detector value, since the driver ignores it when
    // automatic is on.
    check(vkspecan_ConfigureTraceDetector(vi, 1, 1, autoDetector ? VI_TRUE : VI_FALSE,
                                          autoDetector ? 0 : settings.detector));

    if (measurement) {
        check(vkspecan_WriteInstrData(vi, "*CLS"));                                                     // 3
        check(vkspecan_SetAttributeViReal64(vi, "Win0", VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET,            // 4
                                            settings.levelOffsetDb));
        check(vkspecan_ConfigureReferenceLevelOffset(vi, 1, settings.levelOffsetDb));                    // 6
    }

    // 7: the EMI receivers choose the filter type by the bandwidth.
    if (id.isAny({"ZRJ", "TOXA", "TOXE", "TOXR"})) {
        // Uses the ring value from the settings, before the fallback below. Indexes 12..17 leave
        // the filter type as the analyzer already has it.
        if (setup.rbw > kRbwFilterPulseAbove)
            check(vkspecan_SetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE,
                                               VKSPECAN_RBW_FILTER_PULSE));
        else if (setup.rbw < kRbwFilterNormalBelow)
            check(vkspecan_SetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE,
                                               VKSPECAN_RBW_FILTER_NORMAL));
    }

    // 8: a bandwidth the model does not have falls back to 10 MHz.
    if (!ResolutionBandwidthValid(id, setup.rbw)) setup.rbw = 0;
    if (!VideoBandwidthValid(id, setup.vbw)) setup.vbw = 0;

    // 9, 10: bandwidths.
    check(vkspecan_SetAttributeViReal64(vi, "Win0", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH, g_ResBW[setup.rbw]));
    // After the fallback both indexes are within the table ranges checked above.
    check(vkspecan_SetAttributeViReal64(vi, "Win0", VKSPECAN_ATTR_VIDEO_BANDWIDTH, g_VidBW[setup.vbw]));
    if (measurement) check(vkspecan_WriteInstrData(vi, "*WAI"));

    if (measurement) check(vkspecan_Initiate(vi, 1, static_cast<ViUInt32>(kInitiateTimeoutMs)));  // 12

    // 13: frequency range or zero span.
    const double start = settings.startMHz, stop = settings.stopMHz;
    // The steps up to here have already been sent. Returning with ok still false tells the caller
    // that the run must not go on.
    if (stop < start) {
        check.reporter().message("Warning:", "The Start freq is higher than Stop one.\n Please Change it!!");
        return setup;
    }
    setup.startHz = start * kHz;
    setup.stopHz = stop * kHz;
    // Equal start and stop select zero span, sent as a centre frequency with span 0.
    setup.zeroSpan = stop == start;
    if (setup.zeroSpan)
        check(vkspecan_ConfigureFrequencyCenterSpan(vi, 1, start * kHz, 0.0));
    else
        check(vkspecan_ConfigureFrequencyStartStop(vi, 1, start * kHz, stop * kHz));

    // Must follow the frequency step, since an automatic sweep time is read back from the analyzer
    // after the span is set.
    ConfigureSweepTime(connection, settings, setup, check);  // 15

    if (measurement && !id.is("ZRN"))  // 17
        check(vkspecan_SetAttributeViInt32(vi, "", VKSPECAN_ATTR_ROSC_SOURCE,
                                           settings.oscReference ? VKSPECAN_ROSC_EXTERNAL : VKSPECAN_ROSC_INTERNAL));
    // ok reflects only the start/stop rule. Driver failures along the way were reported through
    // check but do not clear it.
    setup.ok = true;
    return setup;
}

}  // namespace core
