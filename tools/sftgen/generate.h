#pragma once
// Realistic recordings without an analyzer: a noise floor, a steady carrier, a
// carrier that drifts across the span and bursts that come and go, written
// through the same ".sft" writer as the recorder uses.

#include <random>
#include <string>
#include <vector>

#include "record/sft_file.h"

namespace sftgen {

struct Options {
    int points = 501;
    int sections = 120;
    double intervalS = 0.5;          // capture interval stored in the file
    double startMHz = 80.0;
    double stopMHz = 110.0;
    double refLevelDbm = -20.0;
    double sweepTimeMs = 500.0;
    int detector = 0;                // index into sft::kDetectorNames
    int traceMode = 0;               // index into sft::kTraceModeNames
    std::string mode = "SAN";        // the instrument-mode answer ("FFT" for FFT mode)
    std::string type = "Tivarel,SIMULATED-ZRX,000001,1.0";
    unsigned seed = 1;
    bool unfinished = false;         // leave "ENDSTOP;0xFFFFFFFF" (recording interrupted)
    bool stopDuringSweep = false;    // end with a section line without values
    bool milliseconds = true;        // section lines with ":ms"
    sft::SectionTime startTime{2026, 12, 7, 4, 51, 30, 250, true};
};

// The trace of one section (levels in dBm).
void MakeTrace(const Options& options, int sectionIndex, std::mt19937& random, std::vector<double>* levels);
// Time stamp of a section: the start time plus index × (interval + sweep time).
sft::SectionTime SectionTimeOf(const Options& options, int sectionIndex);
sft::HeaderSettings HeaderOf(const Options& options);

// Writes the recording; false with the reason on failure.
bool WriteRecording(const std::string& path, const Options& options, std::string* error);

}  // namespace sftgen
