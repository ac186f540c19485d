#pragma once
// The analyzer as a source of frames: one configured session, read sweep by
// sweep. The model's quirks are decided once, when the source is made.

#include <cstdint>
#include <string>
#include <vector>

#include "core/analyzer_configuration.h"
#include "core/trace_frame.h"

namespace core {

class AnalyzerSource {
public:
    AnalyzerSource(AnalyzerConnection& connection, const SweepSetup& setup, DriverCheck& check);

    // Single sweeps from here on (each read starts one).
    void begin();
    // Continuous sweeping again, as the analyzer is left after a run.
    void end();

    struct Sweep {
        enum class Result { Ok, Failed, Lost } result = Result::Failed;
        FramePtr frame;          // Ok: the trace of this sweep
        ViStatus status = 0;     // Failed, Lost: the driver's status
        std::string failure;     // Failed: what went wrong, for the window
    };
    // Starts a sweep, waits for it and reads its trace. A sweep whose trace
    // cannot be read gives no frame.
    Sweep next(int64_t sweepNumber, const sft::SectionTime& stamp);

    int points() const { return setup_.points; }
    const SweepSetup& setup() const { return setup_; }
    ViSession session() const { return connection_.session(); }

private:
    AnalyzerConnection& connection_;
    SweepSetup setup_;
    DriverCheck& check_;
    bool firstPointRepeatsSecond_ = false;   // ZRN: the first point of its traces is not a level
};

}  // namespace core
