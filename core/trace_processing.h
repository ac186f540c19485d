#pragma once
// Trace modes of the spectrum graph: each frame that reaches the window (a
// live sweep, a sweep being recorded, a section being played) passes through
// one TraceProcessor, which keeps a held or averaged trace beside it.
//
//   Clear/Write  the frame as it is (no processed trace)
//   Max Hold     the highest level each point has had
//   Min Hold     the lowest level each point has had
//   Average      the average power (mW) of the sweeps, shown in dBm: the mean
//                of the first N sweeps, then a moving average in which each
//                new sweep counts 1/N (as an analyzer's trace average does),
//                so the cost and the memory stay those of one trace
//
// The hold and the average restart by themselves when the x axis of the
// frames changes (start, step, unit or number of points), and on reset(),
// on a new mode and on a new count.
//
// No toolkit: the window and tivarel-sft use it alike. Owned by one thread.

#include <cstdint>
#include <vector>

#include "core/trace_frame.h"

namespace core {

enum class TraceMode : int { ClearWrite = 0, MaxHold = 1, MinHold = 2, Average = 3 };
constexpr int kTraceModes = 4;
inline constexpr const char* kTraceModeLabels[kTraceModes] = {"Clear/Write", "Max Hold", "Min Hold", "Average"};
constexpr int kMinAverages = 2;
constexpr int kMaxAverages = 1000;
constexpr int kDefaultAverages = 10;

bool TraceModeValueValid(int value);

// Levels an average takes part in are held to ±kLevelLimitDbm: a level
// that is not a number counts as the lower limit (no power at all).
constexpr double kLevelLimitDbm = 1000.0;

class TraceProcessor {
public:
    TraceMode mode() const { return mode_; }
    int averages() const { return averages_; }
    // Both restart the processed trace; the count is held to 2 … 1000.
    void setMode(TraceMode mode);
    void setAverages(int count);
    void reset();

    // Takes the next frame. Returns the processed trace (x axis, time stamp
    // and number of this frame), or null in Clear/Write and for a frame
    // without levels.
    FramePtr add(const FramePtr& frame);
    // The processed trace as last returned (null when there is none).
    const FramePtr& processed() const { return processed_; }
    // Sweeps in the processed trace since it last restarted.
    int64_t sweeps() const { return sweeps_; }

private:
    bool sameAxis(const TraceFrame& frame) const;

    TraceMode mode_ = TraceMode::ClearWrite;
    int averages_ = kDefaultAverages;
    int64_t sweeps_ = 0;
    // The axis of the frames the trace is made of.
    int points_ = 0;
    double xStart_ = 0, xStep_ = 0;
    XUnit xUnit_ = XUnit::Hertz;
    std::vector<double> state_;   // held levels (dBm), or the average power (mW)
    FramePtr processed_;
};

// One step of each mode over n points, for the processor, the benchmark and
// the whole-recording export. Hold steps skip levels that are not numbers;
// held may start as a copy of the first trace.
void MaxHoldStep(const double* levels, double* held, int n);
void MinHoldStep(const double* levels, double* held, int n);
// power[i] += (mW(levels[i]) - power[i]) · weight; outDbm[i] = dBm(power[i]).
// weight 1 starts the average with this trace.
void AverageStep(const double* levels, double* powerMw, double* outDbm, int n, double weight);

// The conversions the average uses (accurate to about 1e-13 dB over ±1000 dBm).
double DbmToMw(double dBm);
double MwToDbm(double mW);

}  // namespace core
