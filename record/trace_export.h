#pragma once
// The ASCII trace file ".dat": a short header with the settings and one line
// per trace point with its frequency in Hz and its level.
//
// The writer needs no toolkit: the window's export (ui/trace_export.h) and
// the command-line tool tivarel-sft both use it.

#include <string>

namespace dat {

struct DataTrace {
    std::string date;            // "Data" line: the day of the export
    std::string time;            // "Time" line: the time stamp of the exported sweep
    double centerMHz = 0, spanMHz = 0, startMHz = 0, stopMHz = 0;
    double refLevelDbm = 0;
    double rbwHz = 0, vbwHz = 0;
    double sweepTimeS = 0;
    std::string detector;        // the detector's label as the window shows it
    const double* values = nullptr;
    int count = 0;               // lines written
    int points = 0;              // points of the sweep; sets the frequency step
};

// Labels of the detector values 0 … 6 (the items of the detector ring).
extern const char* const kDetectorLabels[7];

std::string FormatDataTrace(const DataTrace& trace);
// Writes the file, replacing an existing one. On failure returns false with the reason.
bool WriteDataTrace(const std::string& path, const DataTrace& trace, std::string* error);

}  // namespace dat
