#pragma once
// The time of day along the Spectrum History's y axis: where the labels go
// and what they say, from the time stamps of the lines on display (the
// sweeps' own, or a recording's). No toolkit.

#include <cstdint>
#include <string>
#include <vector>

#include "record/sft_file.h"

namespace core {

struct TimeLabel {
    double y = 0;         // position on the diagram's y axis (lines count from 0)
    std::string text;     // "HH:MM:SS", "HH:MM" or "HH:MM:SS.s" as the spacing needs
};

struct StampedLine {
    int64_t number = 0;   // the line's y offset
    sft::SectionTime stamp;
};

// Seconds since 1970-01-01 of a local time stamp read as UTC (only
// differences and the time of day are used).
double StampSeconds(const sft::SectionTime& stamp);

// The spacings a label step may take, in seconds: 0.1 s up to a day.
const std::vector<double>& TimeLabelSteps();

// Labels at whole multiples of the smallest time step that keeps them at
// least minSpacingLines apart (at the lines' mean rate); each stands where
// its time falls between the middles of the two lines around it. Lines whose
// time goes backwards (a clock set back) are passed over. One line, or lines
// all of one time, give one label on the newest line.
std::vector<TimeLabel> TimeAxisLabels(const std::vector<StampedLine>& lines, double minSpacingLines);

// "HH:MM:SS.mmm" of a stamp (the hover read-out).
std::string TimeOfDayText(const sft::SectionTime& stamp);

}  // namespace core
