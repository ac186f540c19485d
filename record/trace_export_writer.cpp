/*
 * Builds the text of an ASCII ".dat" trace file and writes it to disk. FormatDataTrace assembles
 * the whole file in memory: a header of settings, then one "frequency;level;" line per value.
 * Every number goes through sft::FormatFixed, so the process locale cannot change the decimal
 * separator. WriteDataTrace then writes that text with a single fwrite.
 */
#include "record/trace_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/sft_file.h"

namespace dat {

const char* const kDetectorLabels[7] = {"Auto Peak", "Average", "PositivePeak", "NegativePeak",
                                        "Sample",    "RMS",     "Quasi Peak"};

std::string FormatDataTrace(const DataTrace& t) {
    auto f6 = [](double v) { return sft::FormatFixed(v, 6); };
    std::string out;
    // Reserves about 400 bytes for the header and about 32 bytes per value line.
    out.reserve(400 + static_cast<size_t>(t.count > 0 ? t.count : 0) * 32);
    out += "Data;" + t.date + ";\n";
    out += "Time;" + t.time + ";\n";
    out += "Center Freq;" + f6(t.centerMHz * 1000000.0) + ";Hz\n";
    out += "Span;" + f6(t.spanMHz * 1000000.0) + ";Hz\n";
    out += "Start;" + f6(t.startMHz * 1000000.0) + ";Hz\n";
    out += "Stop;" + f6(t.stopMHz * 1000000.0) + ";Hz\n";
    out += "Ref Level;" + f6(t.refLevelDbm) + ";dBm\n";
    out += "RBW;" + f6(t.rbwHz) + ";Hz\n";
    out += "VBW;" + f6(t.vbwHz) + ";Hz\n";
    out += "SWT;" + f6(t.sweepTimeS) + ";s\n";
    out += "Detector;" + t.detector + ";\n";
    out += "Values;" + std::to_string(t.count) + ";\n";
    // A single-point sweep has no step; every line then carries the start.
    const double step = t.points > 1 ? t.spanMHz / (t.points - 1) : 0.0;
    // The frequency of line i is start + i·span/(points−1) in MHz, written as whole Hz. For
    // example, a span of 30 MHz over 501 points steps 60 kHz per line. A null values pointer
    // writes the header alone.
    for (int i = 0; i < t.count && t.values; ++i) {
        out += sft::FormatFixed((t.startMHz + i * step) * 1000000.0, 0);
        out += ';';
        out += f6(t.values[i]);
        out += ";\n";
    }
    return out;
}

bool WriteDataTrace(const std::string& path, const DataTrace& trace, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        if (error) *error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = FormatDataTrace(trace);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is taken right after the write, so the message names the write's error rather than one
    // fclose may set. A failing fclose also fails the call, because buffered data is only flushed
    // there.
    int savedErrno = errno;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok && error) *error = "Cannot write " + path + ": " + std::strerror(savedErrno ? savedErrno : errno);
    return ok;
}

}  // namespace dat
