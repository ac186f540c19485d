#include "core/trace_processing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

namespace core {

namespace {

// The conversions between dBm and mW run once per point and sweep: at 32001
// points the libm exp and log take about ten times the time a sweep may
// cost. These are written out as plain arithmetic on the bits of a double,
// which the compiler turns into vector code, with a polynomial accurate to
// about 1e-14 (tests/core/test_trace_processing.cpp checks them against libm).
constexpr double kRoundingShift = 0x1.8p52;          // adding it rounds to an integer in the low bits
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLog2E = 1.44269504088896340736;
constexpr double kDbToLog2 = 0.33219280948873623479;  // log2(10) / 10
constexpr double kLog2ToDb = 3.01029995663981195214;  // 10 / log2(10)
constexpr double kSqrtHalf = 0.70710678118654752440;

// 2^t for |t| ≤ 3400 (1000 dBm): 2^n · e^(f·ln 2) with n = round(t), |f| ≤ 1/2.
inline double Exp2(double t) {
    const double shifted = t + kRoundingShift;
    const double n = shifted - kRoundingShift;
    const double y = (t - n) * kLn2;
    double p = 1.0 / 39916800.0;
    p = p * y + 1.0 / 3628800.0;
    p = p * y + 1.0 / 362880.0;
    p = p * y + 1.0 / 40320.0;
    p = p * y + 1.0 / 5040.0;
    p = p * y + 1.0 / 720.0;
    p = p * y + 1.0 / 120.0;
    p = p * y + 1.0 / 24.0;
    p = p * y + 1.0 / 6.0;
    p = p * y + 0.5;
    p = p * y + 1.0;
    p = p * y + 1.0;
    // Unsigned arithmetic throughout: vector units of the AVX2 generation
    // shift 64-bit lanes only logically.
    const uint64_t exponent = std::bit_cast<uint64_t>(shifted) - std::bit_cast<uint64_t>(kRoundingShift);
    return std::bit_cast<double>(std::bit_cast<uint64_t>(p) + (exponent << 52));
}

// log2(x) for a normal positive x: x = m · 2^e with m in [√½, √2), and
// ln m = 2 atanh(s), s = (m − 1)/(m + 1), |s| ≤ 0.172.
inline double Log2(double x) {
    constexpr uint64_t kBias = uint64_t{1023} << 52;   // keeps the difference positive for any normal x
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint64_t biased = (bits - std::bit_cast<uint64_t>(kSqrtHalf) + kBias) >> 52;
    const uint64_t e = biased - 1023;   // two's complement: may stand for a negative exponent
    const double m = std::bit_cast<double>(bits - (e << 52));
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 17;
    p = p * s2 + 1.0 / 15;
    p = p * s2 + 1.0 / 13;
    p = p * s2 + 1.0 / 11;
    p = p * s2 + 1.0 / 9;
    p = p * s2 + 1.0 / 7;
    p = p * s2 + 1.0 / 5;
    p = p * s2 + 1.0 / 3;
    p = p * s2 + 1.0;
    const double exponent = std::bit_cast<double>(std::bit_cast<uint64_t>(kRoundingShift) + e) - kRoundingShift;
    return exponent + 2.0 * kLog2E * s * p;
}

inline double Limited(double level) {
    // NaN fails the first comparison and takes the lower limit. Two plain
    // selects, so that the loops around stay free of branches.
    const double low = level > -kLevelLimitDbm ? level : -kLevelLimitDbm;
    return low < kLevelLimitDbm ? low : kLevelLimitDbm;
}

}  // namespace

bool TraceModeValueValid(int value) { return value >= 0 && value < kTraceModes; }

double DbmToMw(double dBm) { return Exp2(Limited(dBm) * kDbToLog2); }
double MwToDbm(double mW) { return Log2(mW) * kLog2ToDb; }

// The steps are compiled twice, for the processors of the last ten years
// (AVX2, FMA) and for any x86-64; the loader picks one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define TIVAREL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TIVAREL_VECTOR_CLONES
#endif

TIVAREL_VECTOR_CLONES
void MaxHoldStep(const double* __restrict levels, double* __restrict held, int n) {
    for (int i = 0; i < n; ++i) {
        const double level = levels[i];
        const double old = held[i];
        held[i] = level > old || old != old ? level : old;
    }
}

TIVAREL_VECTOR_CLONES
void MinHoldStep(const double* __restrict levels, double* __restrict held, int n) {
    for (int i = 0; i < n; ++i) {
        const double level = levels[i];
        const double old = held[i];
        held[i] = level < old || old != old ? level : old;
    }
}

TIVAREL_VECTOR_CLONES
void AverageStep(const double* __restrict levels, double* __restrict powerMw, double* __restrict outDbm, int n,
                 double weight) {
    for (int i = 0; i < n; ++i) {
        const double power = Exp2(Limited(levels[i]) * kDbToLog2);
        const double average = powerMw[i] + (power - powerMw[i]) * weight;
        powerMw[i] = average;
        outDbm[i] = Log2(average) * kLog2ToDb;
    }
}

void TraceProcessor::setMode(TraceMode mode) {
    mode_ = mode;
    reset();
}

void TraceProcessor::setAverages(int count) {
    averages_ = std::clamp(count, kMinAverages, kMaxAverages);
    reset();
}

void TraceProcessor::reset() {
    sweeps_ = 0;
    state_.clear();
    processed_.reset();
}

bool TraceProcessor::sameAxis(const TraceFrame& frame) const {
    return frame.points() == points_ && frame.xStart == xStart_ && frame.xStep == xStep_ && frame.xUnit == xUnit_;
}

FramePtr TraceProcessor::add(const FramePtr& frame) {
    if (mode_ == TraceMode::ClearWrite || !frame || frame->points() <= 0) return nullptr;
    const TraceFrame& in = *frame;
    if (sweeps_ > 0 && !sameAxis(in)) reset();
    if (sweeps_ == 0) {
        points_ = in.points();
        xStart_ = in.xStart;
        xStep_ = in.xStep;
        xUnit_ = in.xUnit;
        state_.assign(in.levels.size(), 0.0);
    }
    ++sweeps_;
    auto out = std::make_shared<TraceFrame>(in);   // the axis, stamp and number of this frame
    const int n = in.points();
    switch (mode_) {
        case TraceMode::MaxHold:
        case TraceMode::MinHold:
            if (sweeps_ == 1) std::copy(in.levels.begin(), in.levels.end(), state_.begin());
            else if (mode_ == TraceMode::MaxHold) MaxHoldStep(in.levels.data(), state_.data(), n);
            else MinHoldStep(in.levels.data(), state_.data(), n);
            out->levels = state_;
            break;
        case TraceMode::Average: {
            const double weight = 1.0 / static_cast<double>(std::min<int64_t>(sweeps_, averages_));
            AverageStep(in.levels.data(), state_.data(), out->levels.data(), n, weight);
            break;
        }
        case TraceMode::ClearWrite: break;
    }
    processed_ = std::move(out);
    return processed_;
}

}  // namespace core
