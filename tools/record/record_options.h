#pragma once
// The command line of tivarel-record: the analyzer settings from options or a
// settings file, the recording time, the capture interval and file rotation,
// and the names of rotated files.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/settings.h"

namespace record_tool {

// Exit statuses, as --help lists them.
constexpr int kExitOk = 0;              // the recording time passed, or a signal ended it
constexpr int kExitFile = 1;            // a record file could not be created or written
constexpr int kExitUsage = 2;           // wrong arguments or settings file
constexpr int kExitAnalyzer = 3;        // the analyzer could not be reached or configured at the start
constexpr int kExitConnectionLost = 4;  // the recording time ended while the analyzer was unreachable

struct Rotation {
    enum class Kind { None, Time, Size } kind = Kind::None;
    double seconds = 0;   // Time: a new file after this long
    int64_t bytes = 0;    // Size: files stay below this size
};

struct RecordOptions {
    std::string resource;                // VISA resource descriptor, as given
    std::string output;                  // OUT.sft
    core::Settings settings;             // the analyzer settings in force
    double durationS = 0;                // with untilStopped false
    bool untilStopped = true;
    double intervalS = 0;                // capture interval
    int points = 0;                      // trace points to set; 0: the analyzer's own
    Rotation rotation;
    bool overwrite = false;
};

enum class ParseOutcome { Run, Help, Version, Error };

// Parses the arguments after the program name. A settings file (--settings)
// is applied first, wherever it stands; the options given then override it.
ParseOutcome ParseArguments(const std::vector<std::string>& arguments, RecordOptions* options, std::string* error);

// "95.5M", "95.5MHz", "2.4G", "100k", "1e6", "200 Hz": a frequency in Hz (not negative).
bool ParseFrequency(const std::string& text, double* hz);
// "90", "90s", "15m", "2h", "1d", "250ms": a time in s (not negative).
bool ParseSeconds(const std::string& text, double* seconds);
// "1h", "30m", "90s", "1d" (time) or "500M", "2G", "100K", "4096B" (size; K, M, G count 1024s).
bool ParseRotation(const std::string& text, Rotation* rotation);

// The name of a file that starts at the given local time:
// "band.sft" → "band_20260807T142501.sft"; counter > 1 adds "-2", "-3" ...
std::string StampedFileName(const std::string& output, const std::tm& local, int counter = 1);

extern const char* const kUsage;

}  // namespace record_tool
