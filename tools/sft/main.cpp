// tivarel-sft: reads ".sft" recordings on the command line.
//   tivarel-sft info FILE                    header settings and section count
//   tivarel-sft export FILE SECTION OUT.dat  one section as an ASCII trace file
// A faulty file ends the program with status 1 and the reader's message.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "record/sft_file.h"
#include "record/trace_export.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tivarel-sft info FILE\n"
                 "       tivarel-sft export FILE SECTION OUT.dat\n");
    return 2;
}

int Fault(const sft::Reader& reader) {
    const sft::Failure& f = reader.failure();
    std::fprintf(stderr, "tivarel-sft: %s %s\n", f.title.c_str(), f.text.c_str());
    return 1;
}

// The settings of a header, as the window takes them over (frequencies in MHz).
struct Settings {
    double capTime = 0, centerMHz = 0, spanMHz = 0, startMHz = 0, stopMHz = 0, refLevel = 0;
    double rbwHz = 0, vbwHz = 0, sweepTimeS = 0;
    bool fft = false;
    int detector = 0;
    std::string type;
};

Settings Collect(const std::vector<sft::HeaderItem>& items) {
    Settings s;
    for (const auto& item : items) {
        switch (item.rule) {
            case sft::Rule::CapDelayTime: s.capTime = item.value; break;
            case sft::Rule::Type: s.type = item.text; break;
            case sft::Rule::Mode: s.fft = item.fft; break;
            case sft::Rule::CenterFreq: s.centerMHz = item.value * 1e-6; break;
            case sft::Rule::Span: s.spanMHz = item.value * 1e-6; break;
            case sft::Rule::Start: s.startMHz = item.value * 1e-6; break;
            case sft::Rule::Stop: s.stopMHz = item.value * 1e-6; break;
            case sft::Rule::RefLevel: s.refLevel = item.value; break;
            case sft::Rule::Rbw: s.rbwHz = item.value; break;
            case sft::Rule::Vbw: s.vbwHz = item.value; break;
            case sft::Rule::Swt: s.sweepTimeS = item.value; break;
            case sft::Rule::Detector: s.detector = item.detector; break;
            case sft::Rule::Values: break;
        }
        if (s.spanMHz == 0) s.spanMHz = s.stopMHz - s.startMHz;
    }
    return s;
}

bool OpenHeader(sft::Reader* reader, const char* path, uint32_t* count, std::vector<sft::HeaderItem>* items) {
    return reader->Open(path) && reader->ReadFirstLine(count) && reader->ReadHeader(items);
}

int Info(const char* path) {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!OpenHeader(&reader, path, &count, &items)) return Fault(reader);
    Settings s = Collect(items);
    std::printf("File: %s\n", path);
    if (count == sft::kUnfinishedCount) {
        std::printf("Sections: unfinished recording (about %u sections)\n", reader.EffectiveSectionCount());
    } else {
        std::printf("Sections: %u\n", count);
    }
    std::printf("Type: %s\n", s.type.c_str());
    std::printf("Mode: %s\n", s.fft ? "FFT" : "Analyzer");
    std::printf("Capture interval: %s s\n", sft::FormatFixed(s.capTime, 6).c_str());
    std::printf("Center Freq: %s Hz\n", sft::FormatFixed(s.centerMHz * 1e6, 6).c_str());
    std::printf("Span: %s Hz\n", sft::FormatFixed(s.spanMHz * 1e6, 6).c_str());
    std::printf("Start: %s Hz\n", sft::FormatFixed(s.startMHz * 1e6, 6).c_str());
    std::printf("Stop: %s Hz\n", sft::FormatFixed(s.stopMHz * 1e6, 6).c_str());
    std::printf("Ref Level: %s dBm\n", sft::FormatFixed(s.refLevel, 6).c_str());
    std::printf("RBW: %s Hz\n", sft::FormatFixed(s.rbwHz, 6).c_str());
    std::printf("VBW: %s Hz\n", sft::FormatFixed(s.vbwHz, 6).c_str());
    std::printf("SWT: %s s\n", sft::FormatFixed(s.sweepTimeS, 6).c_str());
    std::printf("Detector: %s\n", dat::kDetectorLabels[s.detector]);
    std::printf("Values: %d\n", reader.points());
    return 0;
}

std::string Today() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return buffer;
}

int Export(const char* path, const char* sectionText, const char* output) {
    char* end = nullptr;
    long long wanted = std::strtoll(sectionText, &end, 10);
    if (end == sectionText || *end != '\0' || wanted < 1 || wanted > 0x7FFFFFFF) {
        std::fprintf(stderr, "tivarel-sft: SECTION must be a section number from 1 on\n");
        return 2;
    }
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!OpenHeader(&reader, path, &count, &items)) return Fault(reader);
    Settings s = Collect(items);
    std::vector<double> values(reader.points(), 0.0);
    sft::Section section;
    if (!reader.JumpNear(wanted)) return Fault(reader);
    if (!reader.ReadSection(wanted, &section, values.data())) {
        if (reader.failure().kind != sft::Failure::None) return Fault(reader);
        std::fprintf(stderr, "tivarel-sft: section %lld is not in %s (the last section is %d)\n", wanted, path,
                     reader.currentSection());
        return 1;
    }
    if (section.number != wanted) {
        std::fprintf(stderr, "tivarel-sft: section %lld is missing from %s\n", wanted, path);
        return 1;
    }
    if (!section.hasValues) {
        std::fprintf(stderr, "tivarel-sft: section %lld of %s has no values (the recording stopped during it)\n",
                     wanted, path);
        return 1;
    }
    dat::DataTrace trace;
    trace.date = Today();
    trace.time = sft::FormatStampText(section.time);
    trace.centerMHz = s.centerMHz;
    trace.spanMHz = s.spanMHz;
    trace.startMHz = s.startMHz;
    trace.stopMHz = s.stopMHz;
    trace.refLevelDbm = s.refLevel;
    trace.rbwHz = s.rbwHz;
    trace.vbwHz = s.vbwHz;
    trace.sweepTimeS = s.sweepTimeS;
    trace.detector = dat::kDetectorLabels[s.detector];
    trace.values = values.data();
    trace.count = reader.points();
    trace.points = reader.points();
    std::string error;
    if (!dat::WriteDataTrace(output, trace, &error)) {
        std::fprintf(stderr, "tivarel-sft: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "info") return Info(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "export") return Export(argv[2], argv[3], argv[4]);
    return Usage();
}
