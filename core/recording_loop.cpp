#include "core/recording_loop.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace core {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSleepSlice = std::chrono::milliseconds(20);

// A driver attribute for the recording's header; a failed read is reported
// and the value is unknown (the header leaves it out, never writes a guess).
std::optional<int> ReadInt32(ViSession vi, DriverCheck& check, const char* repCap, ViAttr attribute) {
    ViInt32 value = 0;
    if (check(vkspecan_GetAttributeViInt32(vi, repCap, attribute, &value)) < 0) return std::nullopt;
    return value;
}

std::optional<double> ReadReal64(ViSession vi, DriverCheck& check, const char* repCap, ViAttr attribute) {
    ViReal64 value = 0;
    if (check(vkspecan_GetAttributeViReal64(vi, repCap, attribute, &value)) < 0) return std::nullopt;
    return value;
}

}  // namespace

sft::HeaderSettings RecordingHeader(AnalyzerConnection& connection, const Settings& settings, const SweepSetup& setup,
                                    DriverCheck& check) {
    const ViSession vi = connection.session();
    const AnalyzerIdentity& id = connection.identity();
    sft::HeaderSettings h;
    h.capTime = static_cast<float>(settings.captureInterval);
    h.type = id.model;
    char driverRevision[256] = {};
    char instrumentRevision[256] = {};
    h.version = std::nullopt;
    if (check(vkspecan_revision_query(vi, driverRevision, instrumentRevision)) >= 0) h.version = instrumentRevision;
    sft::SetDateToday(&h);
    char mode[256] = {};
    h.mode = std::nullopt;
    if (check(vkspecan_GetAttributeViString(vi, "Win0", VKSPECAN_ATTR_GET_INSTR_MODE, sizeof mode, mode)) >= 0)
        h.mode = mode;
    // The range the analyzer was just set to.
    h.startHz = settings.startMHz * 1.0e6;
    h.stopHz = settings.stopMHz * 1.0e6;
    h.centerHz = (settings.startMHz + settings.stopMHz) / 2.0 * 1.0e6;
    h.spanHz = (settings.stopMHz - settings.startMHz) * 1.0e6;
    h.freqOffsetHz = ReadReal64(vi, check, "Win0", VKSPECAN_ATTR_FREQUENCY_OFFSET);
    h.refLevelDbm = settings.refLevelDbm;
    h.levelOffsetDb = settings.levelOffsetDb;
    h.yAxis = ReadInt32(vi, check, "Win0", VKSPECAN_ATTR_VERTICAL_SCALE);
    h.rfAttDb = ReadReal64(vi, check, "Win0", VKSPECAN_ATTR_ATTENUATION);
    // The ZRN has no electronic attenuator: 0 dB.
    if (id.is("ZRN")) h.elAttDb = 0.0;
    else if (const std::optional<int> attenuation = ReadInt32(vi, check, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE))
        h.elAttDb = *attenuation;
    else h.elAttDb = std::nullopt;
    h.rbwHz = g_ResBW[std::clamp(setup.rbw, 0, 19)];
    h.vbwHz = g_VidBW[std::clamp(setup.vbw, 0, 19)];
    h.sweepTimeS = sft::SweepTimeToFile(setup.sweepTime, settings.fftMode);
    h.traceMode = ReadInt32(vi, check, "Win0,TR1", VKSPECAN_ATTR_TRACE_TYPE);
    h.detector = ReadInt32(vi, check, "Win0,TR1", VKSPECAN_ATTR_DETECTOR_TYPE);
    h.sweepCount = ReadInt32(vi, check, "Win0", VKSPECAN_ATTR_NUMBER_OF_SWEEPS);
    h.yUnit = ReadInt32(vi, check, "Win0", VKSPECAN_ATTR_AMPLITUDE_UNITS);
    h.points = setup.points;
    return h;
}

double RecordingInterval(const Settings& settings) {
    return static_cast<int>(static_cast<float>(settings.captureInterval) * 1000.0f) / 1000.0;
}

RecordingLoop::RecordingLoop(double durationS, double intervalS)
    : durationS_(durationS), intervalS_(intervalS), start_(Clock::now()) {}

double RecordingLoop::elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void RecordingLoop::waitInterval(RecordingHost& host) const {
    if (intervalS_ <= 0) return;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalS_));
    while (!host.stopRequested()) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kSleepSlice));
    }
}

RecordingLoop::End RecordingLoop::run(AnalyzerSource& source, SftSink& sink, DriverCheck& check,
                                      RecordingHost& host) {
    const ViSession vi = source.session();
    const auto sweepTime =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(source.setup().sweepTimeS()));
    for (;;) {
        if (!sink.error().empty()) return End::WriteFailed;
        if (sink.completeSections() > 0 && host.newFileDue(sink)) return End::NewFileDue;
        // Sections are numbered on from those the file holds: 1, 2, ... in a
        // new file, and on after a gap in the same file.
        const int section = static_cast<int>(sink.completeSections()) + 1;
        const sft::SectionTime time = sft::LocalSectionTime();
        host.sweepStarted(Clock::now() + sweepTime);
        const AnalyzerSource::Sweep sweep = source.next(section, time);
        host.sweepEnded();
        if (sweep.result == AnalyzerSource::Sweep::Result::Lost) {
            // After a stop that had to abort the analyzer's I/O this stays quiet.
            check.connectionLost(sweep.status);
            return End::ConnectionLost;
        }
        vkspecan_WriteInstrData(vi, "*CLS");
        const bool ok = sweep.result == AnalyzerSource::Sweep::Result::Ok;
        if (host.stopRequested()) {
            // Stopped during the sweep: its section line stays without values.
            if (ok) sink.WriteSectionLine(section, time);
            return End::Stopped;
        }
        if (ok) {
            if (!sink.WriteSection(section, *sweep.frame)) return End::WriteFailed;
            ++counts_.sections;
            counts_.lastFailure.clear();
        } else {
            // A sweep without a trace is never written: the sections stay
            // consecutive and hold only what the analyzer delivered.
            ++counts_.failedSweeps;
            counts_.lastFailure = sweep.failure;
        }
        // The time is taken before the wait: a recording ends after the first
        // section completed past its duration.
        counts_.elapsedS = elapsed();
        if (!host.sweepRecorded(sweep, counts_)) return End::HostEnded;
        waitInterval(host);
        if (host.stopRequested()) return End::Stopped;
        if (counts_.elapsedS > durationS_) return End::Duration;
    }
}

}  // namespace core
