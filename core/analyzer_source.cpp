/*
 * Reads sweeps from an open analyzer session and wraps each trace in a TraceFrame with its x axis,
 * time stamp and sweep number. begin and end bracket the reads by switching the acquisition
 * setting to VI_FALSE and back to VI_TRUE. next does not report failures through the DriverCheck.
 * It returns the status, kind and text in the Sweep for the caller to handle.
 */
#include "core/analyzer_source.h"

#include <algorithm>
#include <memory>

namespace core {

namespace {
constexpr ViUInt32 kTraceMaxTimeMs = 5000;
}

AnalyzerSource::AnalyzerSource(AnalyzerConnection& connection, const SweepSetup& setup, DriverCheck& check)
    : connection_(connection), setup_(setup), check_(check) {
    // Clamping keeps the requested read size within the limits that TraceFrame users expect.
    setup_.points = std::clamp(setup_.points, kMinTracePoints, kMaxTracePoints);
    firstPointRepeatsSecond_ = connection.identity().is("ZRN");
}

void AnalyzerSource::begin() { check_(vkspecan_ConfigureAcquisition(connection_.session(), 1, VI_FALSE, 1)); }

void AnalyzerSource::end() {
    // A lost session is not called again, since the call would only fail.
    if (!check_.lost()) check_(vkspecan_ConfigureAcquisition(connection_.session(), 1, VI_TRUE, 1));
}

AnalyzerSource::Sweep AnalyzerSource::next(int64_t sweepNumber, const sft::SectionTime& stamp) {
    Sweep sweep;
    const int points = setup_.points;
    // The trace is read straight into the frame it becomes.
    auto frame = std::make_shared<TraceFrame>();
    frame->levels.resize(points);
    ViInt32 actual = 0;
    const ViStatus status =
        vkspecan_ReadYTrace(connection_.session(), 1, 1, kTraceMaxTimeMs, points, &actual, frame->levels.data());
    if (status < 0) {
        sweep.status = status;
        // A lost connection is distinguished from an ordinary failure so the caller can end the
        // run rather than retry. In both cases no frame is returned.
        sweep.result = IsConnectionLost(status) ? Sweep::Result::Lost : Sweep::Result::Failed;
        char text[1024] = {};
        vkspecan_error_message(connection_.session(), status, text);
        sweep.failure = text;
        return sweep;
    }
    if (actual != points) {
        sweep.failure = "The analyzer delivered " + std::to_string(actual) + " of " + std::to_string(points) +
                        " trace points.";
        // A short read returns a failure text with no frame, leaving result at Sweep's default
        // value.
        return sweep;
    }
    // For ZRN, the first level is replaced with the second; this needs at least two points.
    if (firstPointRepeatsSecond_ && points > 1) frame->levels[0] = frame->levels[1];
    frame->xStart = setup_.xStart();
    frame->xStep = setup_.xStep();
    frame->xUnit = setup_.zeroSpan ? XUnit::Seconds : XUnit::Hertz;
    frame->stamp = stamp;
    frame->sweepNumber = sweepNumber;
    frame->origin = FrameOrigin::Analyzer;
    sweep.frame = std::move(frame);
    sweep.result = Sweep::Result::Ok;
    return sweep;
}

}  // namespace core
