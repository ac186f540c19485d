// tivarel-sft: reads ".sft" recordings on the command line.
//   tivarel-sft info [--json] FILE           header settings and what the file holds
//   tivarel-sft export FILE SECTION OUT.dat  one section as an ASCII trace file
//   tivarel-sft export --csv [options] FILE OUT.csv
//                                            every section (or a range) as CSV
//   tivarel-sft export --hold max|min|average [--sections A-B] FILE OUT.dat
//                                            the max/min hold or mean power of the sections
// A faulty file ends the program with status 1 and the reader's message.
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/trace_processing.h"
#include "record/csv_export.h"
#include "record/sft_file.h"
#include "record/trace_export.h"

namespace {

// The three exit statuses the usage text promises; main, Info, WriteTrace and the export paths
// each end with one of them.
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;   // the file cannot be read, or the output cannot be written
constexpr int kExitUsage = 2;

// Printed to standard error by Usage on wrong arguments, and to standard output by main for
// --help.
constexpr const char* kUsage =
    "usage: tivarel-sft info [--json] FILE.sft\n"
    "       tivarel-sft export FILE.sft SECTION OUT.dat\n"
    "       tivarel-sft export --csv [--matrix] [--sections A-B] [--from TIME] [--to TIME]\n"
    "                   [--whole-seconds] FILE.sft OUT.csv\n"
    "       tivarel-sft export --hold max|min|average [--sections A-B] FILE.sft OUT.dat\n"
    "       tivarel-sft --help | --version\n"
    "\n"
    "info      the header settings and what the file holds: the sections counted in\n"
    "          the file (complete ones, with all their values), and whether the\n"
    "          count of the first line agrees; --json prints the same for scripts.\n"
    "export    one section as an ASCII trace (.dat), or with --csv every section as\n"
    "          one CSV row, in the layout rtl_power and hackrf_sweep write:\n"
    "            date, time, Hz low, Hz high, Hz step, samples, dB, dB, ...\n"
    "          --matrix     a header row of frequencies (in zero span: times in s\n"
    "                       from the start of the sweep), then the time stamp and\n"
    "                       the levels of each section\n"
    "          --sections A-B  only sections A to B (also A- or a single A)\n"
    "          --from/--to TIME  only sections stamped from/to TIME (local time of\n"
    "                       the recording, \"YYYY-MM-DD HH:MM:SS[.mmm]\")\n"
    "          --whole-seconds  times without a fraction, as rtl_power writes them\n"
    "          OUT.csv \"-\" writes to standard output.\n"
    "          --hold       one ASCII trace (.dat) made of all sections (or A to B):\n"
    "                       max or min: the highest or lowest level of each point;\n"
    "                       average: the mean power (mW) of each point, in dBm.\n"
    "                       Its \"Time\" line is the time of the last section.\n"
    "\n"
    "Exit status: 0 done, 1 the recording cannot be read or the output cannot be\n"
    "written, 2 wrong arguments.\n";

// Returns the usage status so that a caller can end with "return Usage();".
int Usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Prints the failure the reader kept from its last failed call as one line. It is called only
// after a reader call returned false.
int Fault(const sft::Reader& reader) {
    const sft::Failure& f = reader.failure();
    std::fprintf(stderr, "tivarel-sft: %s %s\n", f.title.c_str(), f.text.c_str());
    return kExitFault;
}

// The three steps run in order, and && stops at the first that fails. That failure stays in the
// reader for Fault. count receives the section count of the first line.
bool OpenHeader(sft::Reader* reader, const std::string& path, uint32_t* count, std::vector<sft::HeaderItem>* items) {
    return reader->Open(path) && reader->ReadFirstLine(count) && reader->ReadHeader(items);
}

// A progress bar on standard error, drawn only on a terminal.
class ProgressBar {
public:
    // Whether to draw is decided once. When standard error is a pipe or a file nothing is drawn,
    // so redirected error output holds only the messages.
    explicit ProgressBar(const char* label) : label_(label), shown_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressBar() { Done(); }
    // An empty FileProgress when nothing is shown, so callers can test it (as ExportHold does) and
    // readers get no calls. The lambda captures this, so the bar must outlive each call; the
    // callers keep it in a block around the reading call.
    sft::FileProgress Callback() {
        if (!shown_) return {};
        return [this](int64_t done, int64_t total) { Draw(done, total); };
    }
    // Ends the bar's line so later messages start on a fresh line. Clearing drawn_ turns the
    // destructor's call into a no-op after an explicit Done.
    void Done() {
        if (shown_ && drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    // The percentage is capped at 100 and is 100 when total is 0. The bar is drawn again only when
    // the percentage changes. For example, done 512 of total 2048 gives 25%, so 25*40/100 = 10
    // hashes and 30 blanks. The leading \r makes each draw overwrite the last.
    void Draw(int64_t done, int64_t total) {
        constexpr int kWidth = 40;
        const int percent = total > 0 ? static_cast<int>(std::min<int64_t>(done * 100 / total, 100)) : 100;
        if (drawn_ && percent == lastPercent_) return;
        lastPercent_ = percent;
        const int filled = percent * kWidth / 100;
        // "%.*s" takes filled characters of the 40-hash string and "%*s" pads with kWidth - filled
        // blanks, so the bar keeps its width.
        std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_, filled, "########################################",
                     kWidth - filled, "", percent);
        std::fflush(stderr);
        drawn_ = true;
    }
    const char* label_;
    bool shown_;
    bool drawn_ = false;
    int lastPercent_ = -1;
};

// ---------------------------------------------------------------- JSON

// A JSON string: quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 (analyzer text in another code page) are taken as Latin-1.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Quote and backslash get a backslash before them.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
            ++i;
            continue;
        }
        // Plain ASCII is copied unchanged.
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // Each continuation byte must lie inside the text and have the form 10xxxxxx, or the lead
        // byte is taken alone. Bytes 0x80 to 0xC1 and 0xF5 to 0xFF get length 0 from the start.
        for (size_t k = 1; length != 0 && k < length; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
        }
        if (length == 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0)) length = 0;   // overlong, surrogate
        } else if (length == 4) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90)) length = 0;   // overlong, > U+10FFFF
        }
        if (length == 0) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
            ++i;
        } else {
            // A valid sequence is copied whole, and i moves past all of its bytes.
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity, so those become null. Otherwise to_chars writes the shortest text
// that reads back as the same double.
std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "null";
}

// ISO form with a "T" between date and time; the milliseconds appear only when the section time
// has them.
std::string IsoTime(const sft::SectionTime& t) {
    char buffer[64];
    if (t.hasMillisecond) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.millisecond);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    }
    return buffer;
}

// The header lines as "key": "value" (the text between the first and the second
// semicolon); a key that occurs twice keeps its first value.
std::string JsonHeaderLines(const std::vector<std::string>& lines) {
    std::string out = "{";
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        const size_t semicolon = line.find(';');
        // A line without a semicolon, or one that starts with one, has no key and is left out.
        if (semicolon == std::string::npos || semicolon == 0) continue;
        std::string key = line.substr(0, semicolon);
        bool repeated = false;
        for (const auto& s : seen) repeated = repeated || s == key;
        if (repeated) continue;
        seen.push_back(key);
        std::string rest = line.substr(semicolon + 1);
        // The value ends at the second semicolon or at the line's end: "RBW;1000;Hz" gives "RBW":
        // "1000".
        std::string value = rest.substr(0, rest.find(';'));
        // seen grows only for keys that are written, so every entry but the first is preceded by a
        // comma.
        if (seen.size() > 1) out += ",";
        out += "\n    " + JsonString(key) + ": " + JsonString(value);
    }
    return out + "\n  }";
}

// ---------------------------------------------------------------- info

int Info(const std::string& path, bool json) {
    // Reads the header, then surveys every section, then prints one of two reports. Any reader
    // failure ends with status 1 before anything is printed.
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!OpenHeader(&reader, path, &count, &items)) return Fault(reader);
    const sft::HeaderSummary s = sft::SummarizeHeader(items);
    sft::SectionSurvey survey;
    {
        // The bar lives in this block, so its destructor ends the progress line before the report
        // is printed.
        ProgressBar bar("counting");
        // With --json no progress is passed, so the bar draws nothing at all.
        if (!reader.Survey(&survey, json ? sft::FileProgress() : bar.Callback())) {
            // The bar's line is ended first, so the failure message starts on its own line.
            bar.Done();
            return Fault(reader);
        }
    }
    // kUnfinishedCount on the first line means the recording never wrote its final count, so no
    // comparison is possible.
    const bool unfinished = count == sft::kUnfinishedCount;
    // The count agrees only when it equals the complete sections; incomplete section lines do not
    // count.
    const bool agrees = !unfinished && static_cast<int64_t>(count) == survey.completeSections;
    // The header's detector number is clamped to 0..6 before it indexes the label table.
    const char* detector = dat::kDetectorLabels[std::clamp(s.detector, 0, 6)];

    if (json) {
        std::string o = "{\n";
        o += "  \"file\": " + JsonString(path) + ",\n";
        o += "  \"header\": " + JsonHeaderLines(reader.headerLines()) + ",\n";
        o += "  \"settings\": {\n";
        o += "    \"type\": " + JsonString(s.type) + ",\n";
        o += "    \"mode\": " + JsonString(s.fft ? "FFT" : "Analyzer") + ",\n";
        o += "    \"captureIntervalS\": " + JsonNumber(s.capTime) + ",\n";
        o += "    \"centerHz\": " + JsonNumber(s.centerHz) + ",\n";
        o += "    \"spanHz\": " + JsonNumber(s.spanHz) + ",\n";
        o += "    \"startHz\": " + JsonNumber(s.startHz) + ",\n";
        o += "    \"stopHz\": " + JsonNumber(s.stopHz) + ",\n";
        o += "    \"refLevelDbm\": " + JsonNumber(s.refLevelDbm) + ",\n";
        o += "    \"rbwHz\": " + JsonNumber(s.rbwHz) + ",\n";
        o += "    \"vbwHz\": " + JsonNumber(s.vbwHz) + ",\n";
        o += "    \"sweepTimeS\": " + JsonNumber(s.sweepTimeS) + ",\n";
        o += "    \"detector\": " + JsonString(detector) + "\n";
        o += "  },\n";
        // The number of values each section holds.
        o += "  \"values\": " + std::to_string(reader.points()) + ",\n";
        o += "  \"zeroSpan\": " + std::string(s.zeroSpan() ? "true" : "false") + ",\n";
        // In zero span every value belongs to the center frequency, so first and last are the
        // center and the step is 0. Otherwise XOf gives the frequency of point 0, of the last
        // point, and the spacing from point 0 to point 1.
        o += "  \"frequencies\": {\"firstHz\": " + JsonNumber(s.zeroSpan() ? s.centerHz : s.XOf(0)) +
             ", \"lastHz\": " + JsonNumber(s.zeroSpan() ? s.centerHz : s.XOf(reader.points() - 1)) +
             ", \"stepHz\": " + JsonNumber(s.zeroSpan() ? 0.0 : s.XOf(1) - s.XOf(0)) + "},\n";
        // null for an unfinished file, so a script can tell "no count" from a count of 0.
        o += "  \"announcedSections\": " + (unfinished ? std::string("null") : std::to_string(count)) + ",\n";
        o += "  \"unfinished\": " + std::string(unfinished ? "true" : "false") + ",\n";
        o += "  \"countedSections\": " + std::to_string(survey.completeSections) + ",\n";
        o += "  \"sectionLines\": " + std::to_string(survey.sectionLines) + ",\n";
        o += "  \"firstLineAgrees\": " + std::string(agrees ? "true" : "false") + ",\n";
        // Both first and last are null when the file holds no complete section.
        auto section = [](int64_t number, const sft::SectionTime& time, bool present) {
            if (!present) return std::string("null");
            return "{\"number\": " + std::to_string(number) + ", \"time\": " + JsonString(IsoTime(time)) + "}";
        };
        o += "  \"firstSection\": " + section(survey.firstNumber, survey.firstTime, survey.completeSections > 0) +
             ",\n";
        o += "  \"lastSection\": " + section(survey.lastNumber, survey.lastTime, survey.completeSections > 0) + "\n";
        o += "}\n";
        std::fputs(o.c_str(), stdout);
        return kExitOk;
    }

    std::printf("File: %s\n", path.c_str());
    std::printf("Sections: %lld\n", static_cast<long long>(survey.completeSections));
    // Only a disagreement is reported: an unfinished file, or a count that differs from the
    // complete sections. Nothing is printed about the first line when they agree.
    if (unfinished) {
        std::printf("First line: no section count (the recording was not finished)\n");
    } else if (!agrees) {
        std::printf("First line: announces %u section%s, but the file holds %lld complete section%s\n", count,
                    count == 1 ? "" : "s", static_cast<long long>(survey.completeSections),
                    survey.completeSections == 1 ? "" : "s");
    }
    // Section lines beyond the complete ones are those whose values were cut off.
    if (survey.sectionLines > survey.completeSections) {
        std::printf("Incomplete sections: %lld (section lines without all their values)\n",
                    static_cast<long long>(survey.sectionLines - survey.completeSections));
    }
    if (survey.completeSections > 0) {
        std::printf("First section: %lld at %s\n", static_cast<long long>(survey.firstNumber),
                    sft::FormatReplayTime(survey.firstTime).c_str());
        std::printf("Last section: %lld at %s\n", static_cast<long long>(survey.lastNumber),
                    sft::FormatReplayTime(survey.lastTime).c_str());
    }
    std::printf("Type: %s\n", s.type.c_str());
    std::printf("Mode: %s\n", s.fft ? "FFT" : "Analyzer");
    std::printf("Capture interval: %s s\n", sft::FormatFixed(s.capTime, 6).c_str());
    std::printf("Center Freq: %s Hz\n", sft::FormatFixed(s.centerHz, 6).c_str());
    std::printf("Span: %s Hz\n", sft::FormatFixed(s.spanHz, 6).c_str());
    std::printf("Start: %s Hz\n", sft::FormatFixed(s.startHz, 6).c_str());
    std::printf("Stop: %s Hz\n", sft::FormatFixed(s.stopHz, 6).c_str());
    std::printf("Ref Level: %s dBm\n", sft::FormatFixed(s.refLevelDbm, 6).c_str());
    std::printf("RBW: %s Hz\n", sft::FormatFixed(s.rbwHz, 6).c_str());
    std::printf("VBW: %s Hz\n", sft::FormatFixed(s.vbwHz, 6).c_str());
    std::printf("SWT: %s s\n", sft::FormatFixed(s.sweepTimeS, 6).c_str());
    std::printf("Detector: %s\n", detector);
    std::printf("Values: %d\n", reader.points());
    if (s.zeroSpan()) std::printf("Zero span: the values follow each other in time over the sweep time\n");
    return kExitOk;
}

// ---------------------------------------------------------------- export

std::string Today() {
    // The date of the export itself, as MM-DD-YYYY in local time. The trace's time, by contrast,
    // comes from the section.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return buffer;
}

// Writes levels of a recording as a trace file, with the recording's settings
// and the time stamp of the section they come from.
int WriteTrace(const std::string& output, const sft::HeaderSummary& s, const sft::SectionTime& time,
               const std::vector<double>& levels) {
    // Fills a trace from the header summary. Frequencies go from Hz to MHz: a center of 2.4e9 Hz
    // becomes 2400.
    dat::DataTrace trace;
    trace.date = Today();
    trace.time = sft::FormatStampText(time);
    trace.centerMHz = s.centerHz * 1e-6;
    trace.spanMHz = s.spanHz * 1e-6;
    trace.startMHz = s.startHz * 1e-6;
    trace.stopMHz = s.stopHz * 1e-6;
    trace.refLevelDbm = s.refLevelDbm;
    trace.rbwHz = s.rbwHz;
    trace.vbwHz = s.vbwHz;
    trace.sweepTimeS = s.sweepTimeS;
    trace.detector = dat::kDetectorLabels[std::clamp(s.detector, 0, 6)];
    // The trace points into levels, which stays alive until WriteDataTrace returns within this
    // call.
    trace.values = levels.data();
    // Count and points are both the number of levels written.
    trace.count = static_cast<int>(levels.size());
    trace.points = static_cast<int>(levels.size());
    std::string error;
    // WriteDataTrace reports its failure through error, which is printed before returning status
    // 1.
    if (!dat::WriteDataTrace(output, trace, &error)) {
        std::fprintf(stderr, "tivarel-sft: %s\n", error.c_str());
        return kExitFault;
    }
    return kExitOk;
}

int ExportSection(const std::string& path, const char* sectionText, const std::string& output) {
    char* end = nullptr;
    long long wanted = std::strtoll(sectionText, &end, 10);
    // The whole argument must be a number from 1 to 0x7FFFFFFF. "12a" fails because end stops at
    // 'a', and "0" is below the range. This is a usage error, status 2.
    if (end == sectionText || *end != '\0' || wanted < 1 || wanted > 0x7FFFFFFF) {
        std::fprintf(stderr, "tivarel-sft: SECTION must be a section number from 1 on\n");
        return kExitUsage;
    }
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!OpenHeader(&reader, path, &count, &items)) return Fault(reader);
    const sft::HeaderSummary s = sft::SummarizeHeader(items);
    // One value per point, filled by ReadSection.
    std::vector<double> values(reader.points(), 0.0);
    sft::Section section;
    // JumpNear moves the reader toward the wanted section, then ReadSection reads it. A false
    // return that leaves a failure ends with Fault.
    if (!reader.JumpNear(wanted)) return Fault(reader);
    if (!reader.ReadSection(wanted, &section, values.data())) {
        // False without a failure means the file ended before the section. The message names the
        // section the reader reached.
        if (reader.failure().kind != sft::Failure::None) return Fault(reader);
        std::fprintf(stderr, "tivarel-sft: section %lld is not in %s (the last section is %d)\n", wanted,
                     path.c_str(), reader.currentSection());
        return kExitFault;
    }
    // A different number coming back means the wanted number does not occur in the file.
    if (section.number != wanted) {
        std::fprintf(stderr, "tivarel-sft: section %lld is missing from %s\n", wanted, path.c_str());
        return kExitFault;
    }
    // The section line is present but its values are not.
    if (!section.hasValues) {
        std::fprintf(stderr, "tivarel-sft: section %lld of %s has no values (the recording stopped during it)\n",
                     wanted, path.c_str());
        return kExitFault;
    }
    return WriteTrace(output, s, section.time, values);
}

// "A-B", "A-" or "A" with section numbers from 1 on.
bool ParseSectionRange(const std::string& text, int64_t* first, int64_t* last) {
    // from_chars must take all of t and give at least 1. "+3", " 3" and "3x" all fail, since
    // from_chars accepts neither a plus sign nor blanks.
    auto number = [](std::string_view t, int64_t* out) {
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *out);
        return ec == std::errc() && end == t.data() + t.size() && *out >= 1;
    };
    const size_t dash = text.find('-');
    // Without a dash it is one section: "7" gives 7 to 7.
    if (dash == std::string::npos) return number(text, first) && number(text, last);
    std::string_view v(text);
    if (!number(v.substr(0, dash), first)) return false;
    // A trailing dash leaves the end open: "5-" gives 5 to the largest int64.
    if (dash + 1 == text.size()) {
        *last = std::numeric_limits<int64_t>::max();
        return true;
    }
    // "9-3" fails because the end is below the start. "-3" fails at once, since the text before
    // the dash is empty.
    return number(v.substr(dash + 1), last) && *last >= *first;
}

// Set by the SIGINT/SIGTERM handler and polled by ExportCsvFile through the pointer it is given.
std::atomic<bool> g_interrupted{false};

// Parsing starts at argv[2], so "--csv" may stand anywhere and is skipped wherever it is.
int ExportCsv(int argc, char** argv, int first) {
    sft::CsvExportOptions options;
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i, so the loop does not see
        // the value as a file name. It gives null when the option is the last argument.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tivarel-sft: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--csv") continue;
        if (arg == "--matrix") {
            options.layout = sft::CsvLayout::Matrix;
        } else if (arg == "--whole-seconds") {
            options.wholeSeconds = true;
        } else if (arg == "--sections") {
            const char* v = value("--sections");
            if (!v) return kExitUsage;
            if (!ParseSectionRange(v, &options.firstSection, &options.lastSection)) {
                std::fprintf(stderr, "tivarel-sft: --sections takes A-B, A- or A (section numbers from 1 on)\n");
                return kExitUsage;
            }
        } else if (arg == "--from" || arg == "--to") {
            const char* v = value(arg.c_str());
            if (!v) return kExitUsage;
            sft::SectionTime time;
            if (!sft::ParseExportTime(v, &time)) {
                std::fprintf(stderr, "tivarel-sft: %s takes a local time \"YYYY-MM-DD HH:MM:SS[.mmm]\", not \"%s\"\n",
                             arg.c_str(), v);
                return kExitUsage;
            }
            (arg == "--from" ? options.from : options.to) = time;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "tivarel-sft: unknown option %s\n", arg.c_str());
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    // Exactly the recording and the output must remain.
    if (files.size() != 2) return Usage();

    // Ctrl-C ends the export without leaving a partial file.
    struct sigaction action {};
    // The handler only stores the flag; the export checks it and stops. The handler is installed
    // only here, so the other commands keep the default reaction to Ctrl-C.
    action.sa_handler = [](int) { g_interrupted.store(true); };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    sft::CsvExportResult result;
    bool ok = false;
    {
        ProgressBar bar("exporting");
        ok = sft::ExportCsvFile(files[0], files[1], options, bar.Callback(), &g_interrupted, &result);
    }
    // Cancellation is checked before ok, so an interrupted export reports the interruption rather
    // than an error text.
    if (result.cancelled) {
        std::fprintf(stderr, "tivarel-sft: export interrupted, nothing written\n");
        return kExitFault;
    }
    if (!ok) {
        std::fprintf(stderr, "tivarel-sft: %s\n", result.error.c_str());
        return kExitFault;
    }
    // These notes go to standard error so that CSV written to standard output stays free of them.
    if (result.zeroSpan) {
        std::fprintf(stderr, "tivarel-sft: zero span: the levels of a row follow each other in time, all at one "
                             "frequency\n");
    }
    if (result.incompleteSections > 0) {
        std::fprintf(stderr, "tivarel-sft: %lld section(s) without all their values left out\n",
                     static_cast<long long>(result.incompleteSections));
    }
    return kExitOk;
}

// ---------------------------------------------------------------- export --hold

int ExportHold(int argc, char** argv, int first) {
    // Without --hold the command is a usage error. A repeated --hold keeps its last value.
    enum class Hold { None, Max, Min, Average } hold = Hold::None;
    // By default every section is used.
    int64_t firstSection = 1, lastSection = std::numeric_limits<int64_t>::max();
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // Both options take the following argument as their value.
        if (arg == "--hold" || arg == "--sections") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tivarel-sft: %s needs a value\n", arg.c_str());
                return kExitUsage;
            }
            const std::string value = argv[++i];
            if (arg == "--sections") {
                if (!ParseSectionRange(value, &firstSection, &lastSection)) {
                    std::fprintf(stderr, "tivarel-sft: --sections takes A-B, A- or A (section numbers from 1 on)\n");
                    return kExitUsage;
                }
            } else if (value == "max") {
                hold = Hold::Max;
            } else if (value == "min") {
                hold = Hold::Min;
            } else if (value == "average") {
                hold = Hold::Average;
            } else {
                std::fprintf(stderr, "tivarel-sft: --hold takes max, min or average, not \"%s\"\n", value.c_str());
                return kExitUsage;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "tivarel-sft: unknown option %s\n", arg.c_str());
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (hold == Hold::None || files.size() != 2) return Usage();

    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!OpenHeader(&reader, files[0], &count, &items)) return Fault(reader);
    const sft::HeaderSummary s = sft::SummarizeHeader(items);
    const int points = reader.points();
    // Jumping is tried only when the range starts after section 1. If the jump toward the start of
    // the range fails, the reader jumps to section 1 instead. Only when both fail does it end with
    // Fault.
    if (firstSection > 1 && !reader.JumpNear(firstSection) && !reader.JumpNear(1)) return Fault(reader);
    // values holds the section just read, result the hold or mean so far, and power is the extra
    // buffer AverageStep works with.
    std::vector<double> values(points), result(points), power(points);
    int64_t used = 0, incomplete = 0;
    sft::Section section, last;
    {
        ProgressBar bar("processing");
        const sft::FileProgress progress = bar.Callback();
        // At least 1, so a progress division never sees 0.
        const int64_t total = std::max<int64_t>(reader.fileSize(), 1);
        while (reader.NextSectionLine(&section)) {
            if (section.number > lastSection) break;   // numbers only grow
            // Sections before the range have their values skipped, not read.
            if (section.number < firstSection) {
                reader.SkipSectionValues(&section);
                continue;
            }
            // A section whose values cannot be read whole is counted as incomplete and left out. A
            // reader failure is checked after the loop.
            if (!reader.ReadSectionValues(&section, values.data())) {
                ++incomplete;
                continue;
            }
            ++used;
            last = section;
            switch (hold) {
                case Hold::Max:
                case Hold::Min:
                    // The first section used becomes the hold. Each later one is combined with it
                    // point by point.
                    if (used == 1) result = values;
                    else if (hold == Hold::Max) core::MaxHoldStep(values.data(), result.data(), points);
                    else core::MinHoldStep(values.data(), result.data(), points);
                    break;
                case Hold::Average:
                    // The mean over every section: each new one weighs 1/n.
                    core::AverageStep(values.data(), power.data(), result.data(), points, 1.0 / static_cast<double>(used));
                    break;
                case Hold::None: break;
            }
            // Progress is the bytes read over the file size.
            if (progress) progress(reader.position(), total);
        }
    }
    // A reader failure takes precedence over any result collected so far.
    if (reader.failure().kind != sft::Failure::None) return Fault(reader);
    // " in that range" is added only when --sections narrowed the range.
    if (used == 0) {
        std::fprintf(stderr, "tivarel-sft: %s holds no complete section%s\n", files[0].c_str(),
                     firstSection > 1 || lastSection != std::numeric_limits<int64_t>::max() ? " in that range" : "");
        return kExitFault;
    }
    // The trace carries the time of the last section used, as the usage text says. The note on
    // incomplete sections follows only after a successful write.
    if (const int written = WriteTrace(files[1], s, last.time, result); written != kExitOk) return written;
    if (incomplete > 0)
        std::fprintf(stderr, "tivarel-sft: %lld section(s) without all their values left out\n",
                     static_cast<long long>(incomplete));
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, -h and --version are recognised only as the sole argument.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tivarel-sft %s\n", TIVAREL_VERSION);
        return kExitOk;
    }
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    // info takes --json either before or after the file name.
    if (command == "info") {
        if (argc == 3) return Info(argv[2], false);
        if (argc == 4 && std::string(argv[2]) == "--json") return Info(argv[3], true);
        if (argc == 4 && std::string(argv[3]) == "--json") return Info(argv[2], true);
        return Usage();
    }
    if (command == "export") {
        // The first --csv or --hold found after "export" picks the parser. That parser reads all
        // arguments again from argv[2].
        for (int i = 2; i < argc; ++i) {
            if (std::string(argv[i]) == "--csv") return ExportCsv(argc, argv, 2);
            if (std::string(argv[i]) == "--hold") return ExportHold(argc, argv, 2);
        }
        // Otherwise export needs exactly FILE SECTION OUT. Any other shape, or an unknown command,
        // ends in the usage text.
        if (argc == 5) return ExportSection(argv[2], argv[3], argv[4]);
    }
    return Usage();
}
