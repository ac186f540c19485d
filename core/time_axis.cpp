/*
 * Turns the time stamps of the displayed lines into y-axis labels. StampSeconds puts every stamp
 * on one scale of seconds. TimeAxisLabels chooses the smallest step from TimeLabelSteps that keeps
 * the labels far enough apart at the lines' mean rate, places one label at each multiple of that
 * step by interpolating between line middles, and LabelText writes each label with the precision
 * the step needs.
 */
#include "core/time_axis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace core {

double StampSeconds(const sft::SectionTime& t) {
    using namespace std::chrono;
    // The civil date is built with std::chrono, so month lengths and leap years come from the
    // library; the count is whole days since 1970-01-01.
    const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} / std::chrono::day{static_cast<unsigned>(t.day)}};
    const double days = static_cast<double>(day.time_since_epoch().count());
    const double ms = t.hasMillisecond ? t.millisecond : 0;
    return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second + ms / 1000.0;
}

const std::vector<double>& TimeLabelSteps() {
    static const std::vector<double> steps = {0.1,   0.2,    0.5,    1,      2,      5,     10,    15,
                                              30,    60,     120,    300,    600,    900,   1800,  3600,
                                              7200,  10800,  21600,  43200,  86400};
    return steps;
}

namespace {

std::string LabelText(double seconds, double step) {
    // The time of day; a label at midnight or past it counts from there.
    double ofDay = std::fmod(seconds, 86400.0);
    if (ofDay < 0) ofDay += 86400.0;
    // Rounds to tenths and wraps 864000, a day in tenths, to 0: 86399.96 s becomes 864000 tenths
    // and shows as 00:00:00.0, not 24:00:00.0.
    const long long tenths = std::llround(ofDay * 10.0) % 864000;
    const int h = static_cast<int>(tenths / 36000), m = static_cast<int>(tenths / 600 % 60),
              s = static_cast<int>(tenths / 10 % 60), d = static_cast<int>(tenths % 10);
    char text[32];
    if (step < 1) std::snprintf(text, sizeof text, "%02d:%02d:%02d.%d", h, m, s, d);
    else if (step < 60) std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
    else std::snprintf(text, sizeof text, "%02d:%02d", h, m);
    return text;
}

}  // namespace

std::vector<TimeLabel> TimeAxisLabels(const std::vector<StampedLine>& lines, double minSpacingLines) {
    std::vector<TimeLabel> labels;
    // The lines in order of their numbers, keeping only times that go on.
    struct Point {
        double y, t;
    };
    std::vector<Point> points;
    std::vector<StampedLine> sorted = lines;
    std::sort(sorted.begin(), sorted.end(), [](const StampedLine& a, const StampedLine& b) { return a.number < b.number; });
    for (const StampedLine& line : sorted) {
        const double t = StampSeconds(line.stamp);
        if (!points.empty() && t < points.back().t) continue;
        points.push_back({static_cast<double>(line.number) + 0.5, t});
    }
    if (points.empty() || !std::isfinite(minSpacingLines)) return labels;
    const double first = points.front().t, last = points.back().t;
    if (!(last > first)) {
        labels.push_back({points.back().y, LabelText(last, 1.0)});
        return labels;
    }
    // The mean rate over the whole span: 100 lines across 50 s give 2 lines per second, and with
    // minSpacingLines 20 the step 5 s gives only 10 lines, so 10 s (20 lines) is chosen.
    const double linesPerSecond = (points.back().y - points.front().y) / (last - first);
    double step = TimeLabelSteps().back();
    for (double candidate : TimeLabelSteps()) {
        if (candidate * linesPerSecond >= minSpacingLines) {
            step = candidate;
            break;
        }
    }
    size_t segment = 0;
    // The small tolerances keep a multiple that falls exactly on first or last from being lost to
    // the rounding of the division.
    for (double k = std::ceil(first / step - 1e-9); k * step <= last + step * 1e-9; k += 1) {
        // Clamping keeps t within the kept points, so the segment search and the interpolation
        // never extrapolate.
        const double t = std::clamp(k * step, first, last);
        while (segment + 1 < points.size() && points[segment + 1].t < t) ++segment;
        double y = points[segment].y;
        if (segment + 1 < points.size() && points[segment + 1].t > points[segment].t) {
            const Point& a = points[segment];
            const Point& b = points[segment + 1];
            y = a.y + (t - a.t) / (b.t - a.t) * (b.y - a.y);
        }
        labels.push_back({y, LabelText(k * step, step)});
        // Stops after 1001 labels.
        if (labels.size() > 1000) break;
    }
    return labels;
}

std::string TimeOfDayText(const sft::SectionTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                  t.hasMillisecond ? t.millisecond : 0);
    return text;
}

}  // namespace core
