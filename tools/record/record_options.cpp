/*
 * Turns the tool's argument list into RecordOptions. ParseArguments first sorts the arguments into
 * options with values, flags and two positional names, loads any settings file into the settings,
 * then applies the collected options in their given order, so a later duplicate wins. The unit
 * parsers share SplitNumber, which reads a locale-independent number and a lower-cased unit, and
 * Scaled, which multiplies by the factor of a listed unit. Centre and span become start and stop
 * only after every option is read, and the sweep time and reference level are stored in the form
 * the chosen mode needs.
 */
#include "record_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/settings_file.h"

namespace record_tool {

// The text printed for --help and -h; its exit statuses are the constants of record_options.h.
const char* const kUsage =
    "usage: tivarel-record [options] RESOURCE OUT.sft\n"
    "       tivarel-record --help | --version\n"
    "\n"
    "Records the sweeps of a spectrum analyzer into a .sft file without a window,\n"
    "for a time or until stopped. The file is the one the window's recorder writes.\n"
    "\n"
    "RESOURCE  the analyzer's VISA resource, e.g. TCPIP::10.0.0.5::hislip0::INSTR,\n"
    "          TCPIP::10.0.0.5::INSTR (VXI-11), TCPIP::10.0.0.5::5025::SOCKET\n"
    "OUT.sft   the record file (\".sft\" is added to a name without extension)\n"
    "\n"
    "Recording:\n"
    "  --duration TIME     record for TIME (90, 90s, 15m, 2h, 1d; 0: one sweep);\n"
    "                      without it the recording runs until SIGINT (Ctrl-C),\n"
    "                      SIGTERM or SIGHUP, which end it after the sweep under way\n"
    "  --interval TIME     wait TIME after each sweep (default 0: back to back)\n"
    "  --rotate SPAN|SIZE  a new file after SPAN (1h, 30m) or before the file would\n"
    "                      grow past SIZE (500M, 2G; K, M, G count 1024s); every file\n"
    "                      gets a time-stamped name (OUT_20260807T142501.sft)\n"
    "  --overwrite         replace an existing OUT.sft\n"
    "\n"
    "Analyzer settings (when not given: 80 to 110 MHz, RBW 1 MHz, VBW 3 MHz,\n"
    "-20 dBm, RMS detector, automatic sweep time, analyzer mode, the analyzer's\n"
    "own number of points):\n"
    "  --settings FILE.set the settings of a settings file (the keys of\n"
    "                      defaults.set: frequencies, bandwidths, reference level,\n"
    "                      detector, sweep time, mode; preset and time-out); the\n"
    "                      options below override it\n"
    "  --start FREQ --stop FREQ     frequency range (80M, 95.5MHz, 2.4G, 100k)\n"
    "  --centre FREQ --span FREQ    the same as centre and span (also --center)\n"
    "  --rbw FREQ, --vbw FREQ       resolution and video bandwidth, one of the\n"
    "                               analyzer's (10M, 3M, 1M, 300k, ... 10)\n"
    "  --ref-level DBM      reference level (FFT mode: -20, -15, ... 25)\n"
    "  --detector NAME      auto, autopeak, average, pos, neg, sample, rms, qpeak,\n"
    "                       cispr-rms, cispr-average\n"
    "  --points N           trace points per sweep (2 ... 32001)\n"
    "  --sweep-time TIME    sweep time (50ms, 2s) or auto\n"
    "  --fft | --analyzer   FFT or analyzer mode\n"
    "\n"
    "When the connection is lost the recorder reconnects, waiting 1 s, 2 s, 4 s ...\n"
    "up to 60 s between attempts, and goes on: in the same file (a line of the log\n"
    "marks the gap), or in a new file when rotating. On a terminal a progress line\n"
    "shows the elapsed time, sections, sweeps/s, failed sweeps and the file size;\n"
    "otherwise one line per event is written. Both go to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  the recording time passed, or a signal ended it; every file finished\n"
    "  1  a record file could not be created or written (what was recorded is\n"
    "     finished and kept)\n"
    "  2  wrong arguments or settings file, or OUT.sft exists (see --overwrite)\n"
    "  3  the analyzer could not be reached or configured at the start\n"
    "  4  the connection was lost and the recording time ended before it came back\n";

namespace {

std::string Lower(std::string text) {
    // Each byte goes through unsigned char, so no negative char value reaches std::tolower.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A number at the start of text, locale-independent; *rest gets what follows (trimmed, lower case).
bool SplitNumber(const std::string& text, double* value, std::string* rest) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // Leading spaces are skipped first because std::from_chars accepts none; it also takes no '+'
    // sign and ignores the locale.
    const auto [stop, ec] = std::from_chars(begin, end, *value);
    // Infinity and NaN, which from_chars can read, are refused here.
    if (ec != std::errc() || !std::isfinite(*value)) return false;
    std::string unit(stop, end);
    // Every space in the rest is removed, not only at the ends, so "200 Hz" leaves "hz" and "2 G
    // Hz" leaves "ghz".
    unit.erase(std::remove_if(unit.begin(), unit.end(), [](unsigned char c) { return std::isspace(c); }), unit.end());
    *rest = Lower(unit);
    return true;
}

// A unit suffix in lower case and the factor that takes a value in it to the base unit.
struct Unit {
    const char* name;
    double factor;
};

bool Scaled(const std::string& text, std::initializer_list<Unit> units, double* out) {
    double value = 0;
    std::string unit;
    // Negative numbers fail for every unit; an entry with the empty name lets a bare number stand
    // for the base unit. Example: "95.5MHz" splits into 95.5 and "mhz", giving 95.5 * 1e6 =
    // 95500000.
    if (!SplitNumber(text, &value, &unit) || value < 0) return false;
    for (const Unit& u : units) {
        if (unit == u.name) {
            *out = value * u.factor;
            // A product that overflows to infinity, such as 1e300 with "g", makes the parse fail.
            return std::isfinite(*out);
        }
    }
    // A unit missing from the list, such as "5x", fails.
    return false;
}

// A table value given as a frequency: the index of the entry it names.
int TableIndex(double hz, const double* table, int count) {
    // Entries that are zero or negative are skipped, and a match allows a relative error of 1e-9,
    // so 1e6 read from "1M" or "1000k" finds an entry of exactly 1e6 despite rounding. Returns -1
    // when no entry matches.
    for (int i = 0; i < count; ++i)
        if (table[i] > 0 && std::fabs(table[i] - hz) <= table[i] * 1e-9) return i;
    return -1;
}

std::string TableText(const double* table, int count) {
    // The table is copied so the sort leaves it untouched; the positive entries are listed
    // ascending, e.g. 300000 as "300k" and 1e7 as "10M".
    std::vector<double> values(table, table + count);
    std::sort(values.begin(), values.end());
    std::string text;
    for (double v : values) {
        if (v <= 0) continue;
        char buffer[32];
        if (v >= 1e6) std::snprintf(buffer, sizeof buffer, "%gM", v / 1e6);
        else if (v >= 1e3) std::snprintf(buffer, sizeof buffer, "%gk", v / 1e3);
        else std::snprintf(buffer, sizeof buffer, "%g", v);
        text += (text.empty() ? "" : " ") + std::string(buffer);
    }
    return text;
}

struct DetectorName {
    const char* name;
    int value;
};
// Names accepted by --detector with the value stored in Settings::detector; "auto" is -1.
constexpr DetectorName kDetectors[] = {
    {"auto", -1}, {"autopeak", 0}, {"average", 1}, {"pos", 2},       {"neg", 3},
    {"sample", 4}, {"rms", 5},     {"qpeak", 6},   {"cispr-rms", 7}, {"cispr-average", 8},
};

bool ParseDetector(const std::string& text, int* value) {
    // Names are compared in lower case, so "RMS" is accepted.
    const std::string name = Lower(text);
    for (const DetectorName& d : kDetectors)
        if (name == d.name) {
            *value = d.value;
            return true;
        }
    // The settings file's ring values are accepted too.
    int number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole text must be a number ("5", not "5x") that core::DetectorValueValid accepts.
    if (ec == std::errc() && end == name.data() + name.size() && core::DetectorValueValid(number)) {
        *value = number;
        return true;
    }
    return false;
}

// The options that take a value, and the flags.
bool TakesValue(const std::string& option) {
    // These take a value, either as the next argument or after '=' in the same argument.
    static const char* const kWithValue[] = {
        "--duration", "--interval", "--rotate", "--settings", "--start", "--stop",   "--centre", "--center",
        "--span",     "--rbw",      "--vbw",    "--ref-level", "--detector", "--points", "--sweep-time",
    };
    for (const char* name : kWithValue)
        if (option == name) return true;
    return false;
}

bool IsFlag(const std::string& option) {
    // Flags take no value; "--fft=1" is reported as an unknown option.
    return option == "--fft" || option == "--analyzer" || option == "--overwrite";
}

}  // namespace

bool ParseFrequency(const std::string& text, double* hz) {
    // Hz is the base unit and "m" means mega here, so "100m" is 100 MHz.
    return Scaled(text, {{"", 1.0}, {"hz", 1.0}, {"k", 1e3}, {"khz", 1e3}, {"m", 1e6}, {"mhz", 1e6}, {"g", 1e9},
                         {"ghz", 1e9}},
                  hz);
}

bool ParseSeconds(const std::string& text, double* seconds) {
    // Here "m" means minutes, unlike in ParseFrequency, and "ms" milliseconds; zero is accepted,
    // which --duration uses for a single sweep.
    return Scaled(text, {{"", 1.0}, {"s", 1.0}, {"ms", 1e-3}, {"m", 60.0}, {"min", 60.0}, {"h", 3600.0}, {"d", 86400.0}},
                  seconds);
}

bool ParseRotation(const std::string& text, Rotation* rotation) {
    double value = 0;
    std::string unit;
    // Zero and negative values fail for both kinds.
    if (!SplitNumber(text, &value, &unit) || value <= 0) return false;
    // "m" is minutes and "M" megabytes, as du and split write sizes; every
    // other unit is told apart in any case. A bare number could be either.
    const bool upperM = text.find('M') != std::string::npos;
    struct TimeUnit {
        const char* name;
        double seconds;
    };
    // Time units are tried first; a time below one second fails, e.g. "0.5s".
    for (const TimeUnit& u : {TimeUnit{"s", 1.0}, TimeUnit{"min", 60.0}, TimeUnit{"h", 3600.0}, TimeUnit{"d", 86400.0}})
        if (unit == u.name) {
            rotation->kind = Rotation::Kind::Time;
            rotation->seconds = value * u.seconds;
            return rotation->seconds >= 1.0;
        }
    // A lower-case "m" alone is minutes.
    if (unit == "m" && !upperM) {
        rotation->kind = Rotation::Kind::Time;
        rotation->seconds = value * 60.0;
        return true;
    }
    // A bare number has the empty unit, which matches none of these, so it fails.
    double factor = 0;
    if (unit == "b") factor = 1;
    else if (unit == "k" || unit == "kb" || unit == "kib") factor = 1024.0;
    else if (unit == "m" || unit == "mb" || unit == "mib") factor = 1024.0 * 1024.0;
    else if (unit == "g" || unit == "gb" || unit == "gib") factor = 1024.0 * 1024.0 * 1024.0;
    else return false;
    rotation->kind = Rotation::Kind::Size;
    // Capped at 9e18 to stay inside int64_t before conversion; "2G" gives 2147483648 bytes.
    rotation->bytes = static_cast<int64_t>(std::min(value * factor, 9.0e18));
    // A size below one byte, such as "0.5b", fails.
    return rotation->bytes >= 1;
}

std::string StampedFileName(const std::string& output, const std::tm& local, int counter) {
    const std::filesystem::path path(output);
    char stamp[64];
    // Builds "_YYYYMMDDThhmmss" from the broken-down time, adding 1900 to tm_year and 1 to tm_mon.
    std::snprintf(stamp, sizeof stamp, "_%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The stamp goes between stem and extension and the directory is kept: "data/band.sft" with
    // counter 3 gives "data/band_<stamp>-3.sft".
    std::string name = path.stem().string() + stamp;
    if (counter > 1) name += "-" + std::to_string(counter);
    name += path.extension().string();
    return (path.parent_path() / name).string();
}

ParseOutcome ParseArguments(const std::vector<std::string>& arguments, RecordOptions* options, std::string* error) {
    auto fail = [error](const std::string& text) {
        *error = text;
        return ParseOutcome::Error;
    };
    // Options are only collected in this pass and applied after the settings file is loaded, so
    // --settings counts wherever it stands; of several --settings the last one wins.
    std::vector<std::pair<std::string, std::string>> given;   // option, value
    std::vector<std::string> positional;
    std::string settingsFile;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // --help and --version return at once, but an unknown option earlier in the list has
        // already failed.
        if (argument == "--help" || argument == "-h") return ParseOutcome::Help;
        if (argument == "--version") return ParseOutcome::Version;
        // After "--" every argument is positional, even one starting with '-'.
        if (argument == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // A lone "-" is positional here; it is refused later as OUT.sft.
        if (argument.size() > 1 && argument[0] == '-') {
            std::string option = argument, value;
            const size_t equals = argument.find('=');
            // Only a "--name=value" argument splits at '='; "-x=1" keeps its whole text as the
            // option and is unknown.
            const bool inlineValue = equals != std::string::npos && argument.rfind("--", 0) == 0;
            if (inlineValue) {
                option = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
            if (TakesValue(option)) {
                if (!inlineValue) {
                    // A value-taking option as the last argument has no value.
                    if (i + 1 >= arguments.size()) return fail(option + " needs a value");
                    value = arguments[++i];
                }
                if (option == "--settings") settingsFile = value;
                else given.emplace_back(option, value);
            } else if (IsFlag(option) && !inlineValue) {
                given.emplace_back(option, "");
            } else {
                return fail("unknown option " + argument);
            }
            continue;
        }
        positional.push_back(argument);
    }
    // Exactly two positional arguments are needed, in the order RESOURCE, OUT.sft.
    if (positional.size() != 2) return fail("RESOURCE and OUT.sft are needed");
    options->resource = positional[0];
    options->output = positional[1];

    core::Settings& s = options->settings;
    s.connection = core::kConnectionLan;
    if (!settingsFile.empty()) {
        std::string reason;
        if (!core::LoadSettingsFile(settingsFile, &s, &reason))
            return fail("the settings file " + settingsFile + " cannot be read: " + reason);
    }
    // The recording time and interval are the command line's, never the file's.
    s.hours = 0;
    s.minutes = 0;
    s.seconds = 0;
    s.captureInterval = 0;

    bool centreGiven = false, spanGiven = false, startGiven = false, stopGiven = false;
    double centreHz = 0, spanHz = 0;
    bool refLevelGiven = false;
    double refLevel = 0;
    std::optional<double> sweepSeconds;   // a manual sweep time; its unit depends on the mode
    for (const auto& [option, value] : given) {
        // Every error names the option and the value as given.
        auto bad = [&](const std::string& what) { return fail(option + " " + value + ": " + what); };
        double number = 0;
        if (option == "--duration") {
            if (!ParseSeconds(value, &number)) return bad("not a time (90, 90s, 15m, 2h, 1d)");
            // --duration turns off recording until stopped; the last --duration given wins.
            options->durationS = number;
            options->untilStopped = false;
        } else if (option == "--interval") {
            if (!ParseSeconds(value, &number)) return bad("not a time (0.5, 2s, 1m)");
            options->intervalS = number;
        } else if (option == "--rotate") {
            if (!ParseRotation(value, &options->rotation))
                return bad("not a time (1h, 30m, 90s) or size (500M, 2G) to rotate at");
        } else if (option == "--start" || option == "--stop" || option == "--centre" || option == "--center" ||
                   option == "--span") {
            if (!ParseFrequency(value, &number)) return bad("not a frequency (80M, 95.5MHz, 2.4G, 100k)");
            if (option == "--start") {
                // Start and stop go into the settings in MHz at once; centre and span stay in Hz
                // until every option is read.
                s.startMHz = number / 1e6;
                startGiven = true;
            } else if (option == "--stop") {
                s.stopMHz = number / 1e6;
                stopGiven = true;
            } else if (option == "--span") {
                spanHz = number;
                spanGiven = true;
            } else {
                centreHz = number;
                centreGiven = true;
            }
        } else if (option == "--rbw") {
            if (!ParseFrequency(value, &number)) return bad("not a frequency");
            // The settings keep a bandwidth as a table index, not in Hz; the resolution table has
            // 20 entries, the video table 19.
            const int index = TableIndex(number, g_ResBW, 20);
            if (index < 0) return bad("no such resolution bandwidth; one of " + TableText(g_ResBW, 20));
            s.rbw = index;
        } else if (option == "--vbw") {
            if (!ParseFrequency(value, &number)) return bad("not a frequency");
            const int index = TableIndex(number, g_VidBW, 19);
            if (index < 0) return bad("no such video bandwidth; one of " + TableText(g_VidBW, 19));
            s.vbw = index;
        } else if (option == "--ref-level") {
            double unitless = 0;
            std::string unit;
            // Only "dBm" in any case or no unit is accepted; negative levels pass since this
            // bypasses Scaled.
            if (!SplitNumber(value, &unitless, &unit) || (unit != "" && unit != "dbm")) return bad("not a level in dBm");
            refLevel = unitless;
            refLevelGiven = true;
        } else if (option == "--detector") {
            if (!ParseDetector(value, &s.detector))
                return bad("no such detector; one of auto, autopeak, average, pos, neg, sample, rms, qpeak, "
                           "cispr-rms, cispr-average");
        } else if (option == "--points") {
            int points = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), points);
            // from_chars takes no '+' and the end check refuses trailing text, so "100x" fails;
            // the range is core::kMinTracePoints to core::kMaxTracePoints.
            if (ec != std::errc() || end != value.data() + value.size() || points < core::kMinTracePoints ||
                points > core::kMaxTracePoints)
                return bad("trace points are a whole number from 2 to 32001");
            options->points = points;
        } else if (option == "--sweep-time") {
            // "auto" in any case turns on automatic sweep time; a manual time must be above zero.
            if (Lower(value) == "auto") {
                s.sweepTimeManual = false;
            } else {
                if (!ParseSeconds(value, &number) || number <= 0) return bad("not a sweep time (50ms, 2s) or auto");
                s.sweepTimeManual = true;
                // Only the seconds are kept here; they are converted after the loop, so
                // "--sweep-time 50ms --fft" still gets the FFT unit.
                sweepSeconds = number;
            }
        } else if (option == "--fft") {
            s.fftMode = true;
        } else if (option == "--analyzer") {
            s.fftMode = false;
        } else if (option == "--overwrite") {
            options->overwrite = true;
        }
    }

    // Frequencies: centre and span stand for a start and stop.
    if (centreGiven || spanGiven) {
        // Mixing the two ways of giving the range is refused.
        if (startGiven || stopGiven) return fail("give --start/--stop or --centre/--span, not both");
        // A missing half comes from the start and stop already in the settings: with 80 and 110
        // MHz, --span 10M alone gives centre 95e6 and so 90 to 100 MHz.
        const double centre = centreGiven ? centreHz : (s.startMHz + s.stopMHz) / 2.0 * 1e6;
        const double span = spanGiven ? spanHz : (s.stopMHz - s.startMHz) * 1e6;
        // A start below 0 Hz is refused, e.g. centre 1M with span 3M.
        if (span / 2.0 > centre) return fail("the span reaches below 0 Hz");
        s.startMHz = (centre - span / 2.0) / 1e6;
        s.stopMHz = (centre + span / 2.0) / 1e6;
    }
    // Equal start and stop pass, giving a span of zero.
    if (s.stopMHz < s.startMHz) return fail("the start frequency is above the stop frequency");
    s.centreMHz = (s.startMHz + s.stopMHz) / 2.0;
    s.spanMHz = s.stopMHz - s.startMHz;

    // The sweep time is kept in ms, in µs in FFT mode.
    if (sweepSeconds) s.sweepTime = *sweepSeconds * (s.fftMode ? 1e6 : 1e3);
    if (refLevelGiven) {
        if (s.fftMode) {
            int index = -1;
            // FFT mode takes only an exact value from the 10-entry table and stores the index of
            // the matching entry; analyzer mode keeps the level in dBm as given.
            for (int i = 0; i < 10; ++i)
                if (g_RefLevFFT_dBm[i] == refLevel) index = i;
            if (index < 0) return fail("--ref-level in FFT mode is one of -20, -15, -10, -5, 0, 5, 10, 15, 20, 25 dBm");
            s.refLevelFft = index;
        } else {
            s.refLevelDbm = refLevel;
        }
    }
    // The interval was zeroed above, so it is 0 unless --interval was given.
    s.captureInterval = options->intervalS;

    // The record file: ".sft" is added to a name without extension.
    std::filesystem::path out(options->output);
    // A path ending in a separator has no file name, and "-" is refused as a name.
    if (out.filename().empty() || options->output == "-") return fail("OUT.sft must name a file");
    // "band" becomes "band.sft"; "band.SFT" passes unchanged; "band.txt" fails.
    if (!out.has_extension()) options->output += ".sft";
    else if (Lower(out.extension().string()) != ".sft") return fail("OUT.sft must be a .sft file name");
    return ParseOutcome::Run;
}

}  // namespace record_tool
