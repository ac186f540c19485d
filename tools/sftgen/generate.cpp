#include "tools/sftgen/generate.h"

#include <cmath>
#include <ctime>

namespace sftgen {
namespace {

double PowerSum(double aDbm, double bDbm) {
    return 10.0 * std::log10(std::pow(10.0, aDbm / 10.0) + std::pow(10.0, bDbm / 10.0));
}

// A carrier as the analyzer shows it: the resolution filter's bell around its
// frequency, cut off where it sinks into the noise.
void AddCarrier(std::vector<double>* levels, double centreIndex, double widthPoints, double peakDbm) {
    const int n = static_cast<int>(levels->size());
    const int reach = static_cast<int>(widthPoints * 4) + 1;
    const int from = std::max(0, static_cast<int>(centreIndex) - reach);
    const int to = std::min(n - 1, static_cast<int>(centreIndex) + reach);
    for (int i = from; i <= to; ++i) {
        double d = (i - centreIndex) / widthPoints;
        double level = peakDbm - 10.0 * d * d;   // a Gaussian bell in dB is a parabola
        (*levels)[i] = PowerSum((*levels)[i], level);
    }
}

}  // namespace

void MakeTrace(const Options& o, int k, std::mt19937& random, std::vector<double>* levels) {
    const int n = o.points;
    levels->assign(n, 0.0);
    std::normal_distribution<double> noise(0.0, 1.6);
    const double floor = o.refLevelDbm - 78.0;
    for (int i = 0; i < n; ++i) (*levels)[i] = floor + noise(random);
    const double width = std::max(1.0, n / 160.0);
    // A steady carrier at a quarter of the span.
    AddCarrier(levels, 0.25 * (n - 1), width, o.refLevelDbm - 18.0 + 0.3 * noise(random));
    // A carrier that drifts to and fro between 45 % and 75 % of the span.
    double drift = 0.60 + 0.15 * std::sin(2.0 * M_PI * k / 90.0);
    AddCarrier(levels, drift * (n - 1), width, o.refLevelDbm - 32.0 + 0.5 * noise(random));
    // Bursts: on for 5 sections, off for 9, at 88 % of the span; a weaker one at 10 %.
    if (k % 14 < 5) AddCarrier(levels, 0.88 * (n - 1), width * 1.8, o.refLevelDbm - 26.0);
    if ((k / 3) % 7 == 2) AddCarrier(levels, 0.10 * (n - 1), width, o.refLevelDbm - 45.0);
}

sft::SectionTime SectionTimeOf(const Options& o, int k) {
    tm t{};
    t.tm_year = o.startTime.year - 1900;
    t.tm_mon = o.startTime.month - 1;
    t.tm_mday = o.startTime.day;
    t.tm_hour = o.startTime.hour;
    t.tm_min = o.startTime.minute;
    t.tm_sec = o.startTime.second;
    long long ms = o.startTime.millisecond +
                   static_cast<long long>(std::llround(k * (o.intervalS * 1000.0 + o.sweepTimeMs)));
    t.tm_sec += static_cast<int>(ms / 1000);
    timegm(&t);   // normalises the fields; the time stamps are wall-clock values, no zone applies
    return sft::SectionTimeFromCalendar(t, static_cast<int>(ms % 1000), o.milliseconds);
}

sft::HeaderSettings HeaderOf(const Options& o) {
    sft::HeaderSettings h;
    h.capTime = static_cast<float>(o.intervalS);
    h.type = o.type;
    h.version = "1.0";
    h.day = o.startTime.day;
    h.month = o.startTime.month;
    h.year = o.startTime.year;
    h.mode = o.mode;
    h.startHz = o.startMHz * 1e6;
    h.stopHz = o.stopMHz * 1e6;
    h.centerHz = (o.startMHz + o.stopMHz) / 2 * 1e6;
    h.spanHz = (o.stopMHz - o.startMHz) * 1e6;
    h.refLevelDbm = o.refLevelDbm;
    h.yAxis = 1;
    h.rfAttDb = 10;
    h.rbwHz = 100000;
    h.vbwHz = 300000;
    h.sweepTimeS = sft::SweepTimeToFile(o.sweepTimeMs, o.mode.find("FFT") != std::string::npos);
    h.traceMode = o.traceMode;
    h.detector = o.detector;
    h.points = o.points;
    return h;
}

bool WriteRecording(const std::string& path, const Options& o, std::string* error) {
    sft::Writer writer;
    std::mt19937 random(o.seed);
    std::vector<double> levels;
    bool ok = writer.Create(path) && writer.WriteHeader(HeaderOf(o));
    for (int k = 0; ok && k < o.sections; ++k) {
        MakeTrace(o, k, random, &levels);
        ok = writer.WriteSectionLine(k + 1, SectionTimeOf(o, k)) && writer.WriteSectionValues(levels.data(), o.points);
    }
    if (ok && o.stopDuringSweep) ok = writer.WriteSectionLine(o.sections + 1, SectionTimeOf(o, o.sections));
    if (o.unfinished) {
        writer.Abandon();
    } else if (writer.isOpen()) {
        ok = writer.Finish() && ok;
    }
    if (!ok && error) *error = writer.error();
    return ok;
}

}  // namespace sftgen
