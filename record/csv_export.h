#pragma once
// Whole-recording export of a ".sft" file as CSV, one row per section, in two
// layouts:
//
// Sweep (the layout rtl_power and hackrf_sweep write, which heat-map scripts
// read), no header row:
//   2026-12-07, 04:51:30.250000, 80000000, 110000000, 60000, 501, -97.5, -98.25, ...
//   date, time, Hz low, Hz high, Hz step, number of samples, then the levels.
//   Hz low is the frequency of the first value, Hz high that of the last one,
//   Hz step the distance between neighbouring values, the number of samples
//   the number of levels that follow. The time carries microseconds, as
//   hackrf_sweep writes it, when the section has milliseconds; wholeSeconds
//   writes "HH:MM:SS" as rtl_power does. In zero span the levels follow each
//   other in time, all at one frequency: Hz low and Hz high are that
//   frequency and Hz step is 0.
//
// Matrix: a header row, then one row per section:
//   Time \ Frequency (Hz), 80000000, 80060000, ...
//   2026-12-07 04:51:30.250, -97.5, -98.25, ...
//   In zero span the header row says "Time \ Sweep time (s)" and holds the
//   time of each value from the start of the sweep.
//
// Levels are written with as many digits as it takes to read back the very
// float the recording holds (and no more). Time stamps are the local
// wall-clock times of the section lines. Fields are separated by ", ".
//
// The export streams: one section at a time, so its memory does not grow with
// the recording. It reports its progress through a callback and stops when a
// cancel flag is set, for a command-line progress bar and a cancellable
// progress dialog alike. No toolkit here.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "record/sft_file.h"

namespace sft {

enum class CsvLayout { Sweep, Matrix };

struct CsvExportOptions {
    CsvLayout layout = CsvLayout::Sweep;
    // Sections to export, by the numbers of their section lines (both ends included).
    int64_t firstSection = 1;
    int64_t lastSection = std::numeric_limits<int64_t>::max();
    // A time window over the section time stamps (both ends included).
    std::optional<SectionTime> from, to;
    bool wholeSeconds = false;
};

struct CsvExportResult {
    int64_t rows = 0;                 // sections written
    int64_t incompleteSections = 0;   // section lines in the range without all their values (not written)
    bool zeroSpan = false;
    bool cancelled = false;
    std::string error;                // why the export failed (empty on success and on cancel)
};

// Writes the sections of an opened reader (first line and header read) to out.
// progress gets bytes of the recording done and its size, at most a few hundred
// times per export. Returns false on failure or cancel (result says which).
bool ExportCsv(Reader* reader, const HeaderSummary& header, FILE* out, const CsvExportOptions& options,
               const FileProgress& progress, const std::atomic<bool>* cancel, CsvExportResult* result);

// Opens sftPath and writes csvPath ("-": standard output). The file appears
// under its name only when it is complete: a failed or cancelled export
// leaves no partial file and an existing file of that name as it was.
bool ExportCsvFile(const std::string& sftPath, const std::string& csvPath, const CsvExportOptions& options,
                   const FileProgress& progress, const std::atomic<bool>* cancel, CsvExportResult* result);

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", optionally with ".fff"
// (milliseconds, up to three digits), as a section time. False when the text
// is not of that form or names no valid date and time.
bool ParseExportTime(const std::string& text, SectionTime* time);

// A section time as one number that sorts like the time (local wall clock).
int64_t TimeKey(const SectionTime& time);

}  // namespace sft
