#pragma once
// The ".sft" record file: one definition of the format for the recorder that
// writes it, the player that reads it, the recording generator and the
// command-line companion.
//
// Layout: a first line "ENDSTOP;0x%08X\n" (19 bytes, 0xFFFFFFFF while the
// recording runs), 28 text header lines with the analyzer settings ending with
// "Values;%d;\n", then per captured sweep a section line
// "Section%d;%d.%d.%d_%d.%d.%d:%d\n", the values as 32-bit little-endian floats
// and one space. Frequencies are stored in Hz, times in s, levels in dBm.
//
// A header line is a key at the start of the line, ";", the value and, in most
// lines, ";" and a unit. Two rules keep the header unambiguous:
// - Text that comes from the analyzer (identification, firmware revision, mode
//   answer) is free text: the writer replaces every ";" in it by "," and every
//   control character (line feed, carriage return, tab, NUL, DEL ...) by a
//   space, so that such text can neither end a line nor start a key. Text
//   without those characters is written byte for byte as it came.
// - The reader takes a key only at the start of a header line, the whole key
//   followed by ";" ("Trace Mode;AVER;" is the trace mode, not a "Mode" line).
//   The part of a line beyond the 79 characters the reader reads at a time is
//   never taken for a line of its own.
// A value the analyzer did not deliver (a query that failed or timed out) is
// unknown: its whole line is left out of the header, so that no reader takes
// a made-up value for a measured one. Readers find header lines by their keys,
// so every reader accepts the shorter header; only the lines of values read
// from the analyzer can be missing ("Version", "Mode", "Freq Offset",
// "y-Axis", "Rf Att", "El Att", "Trace Mode", "Detector", "Sweep Count",
// "y-Unit"). A missing "Mode" or "Detector" line leaves the player's mode and
// detector as they were.
//
// No toolkit and no application state here: the reader yields what it found,
// and the window (record/player.cpp) decides what that changes on screen.
// Numbers are written and read independently of the process locale (the Qt
// front end switches the C locale to the user's).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sft {

constexpr int kMinValues = 2;
constexpr int kMaxValues = 32001;
constexpr uint32_t kUnfinishedCount = 0xFFFFFFFFu;
constexpr int kFirstLineBytes = 19;          // "ENDSTOP;0x%08X\n"
constexpr int kLineBufferSize = 80;          // the reader reads lines of at most 79 characters
constexpr int kMaxHeaderLines = 4096;        // a header never needs more; protects against endless text
constexpr int kEstimatedSectionLineBytes = 24;   // lower bound of a section line, for the estimated jump

// Names the writer uses for the index values the analyzer reports.
extern const char* const kYAxisNames[4];       // LIN, LOG, PCT, LDB
extern const char* const kTraceModeNames[6];   // WRIT, VIEW, AVER, MAXH, MINH, RMS
extern const char* const kDetectorNames[7];    // AUTOPEAK … QPEAK
extern const char* const kYUnitNames[8];       // DBM … A
extern const char* const kMonthNames[12];      // Jan … Dec

// Local wall-clock time of a section, as stored in its line.
struct SectionTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool hasMillisecond = true;
};
SectionTime LocalSectionTime();   // now, with milliseconds
// The fields of a broken-down calendar time, with the given milliseconds.
SectionTime SectionTimeFromCalendar(const std::tm& calendar, int millisecond, bool hasMillisecond);
// The time stamp of a history line as the window shows it:
// "%4d.%2d.%2d_%2d:%2d:%2d_%2d\t", or without "_%2d" for a time without milliseconds.
std::string FormatStampText(const SectionTime& time);
// The time stamp shown as the replay time: "%d.%d.%d_%d:%d:%d_%d" (or without "_%d").
std::string FormatReplayTime(const SectionTime& time);

// The sweep time is kept in ms by the window (µs in FFT mode); the file holds s.
double SweepTimeToFile(double sweepTime, bool fftMode);
double SweepTimeFromFile(double seconds, bool fftMode);

// Everything header lines 2 … 29 carry, in the units of the file. The values
// read from the analyzer are optional: std::nullopt means the query failed and
// the value is unknown; its line is then left out (see the layout above).
struct HeaderSettings {
    float capTime = 0.0f;              // s
    std::string type;                  // identification of the analyzer (free text)
    std::optional<std::string> version = std::string();   // firmware revision (free text)
    int day = 1, month = 1, year = 2000;   // date of the recording (month 1 … 12, full year)
    std::optional<std::string> mode = std::string();      // instrument-mode answer (e.g. SAN, FFT; free text)
    double centerHz = 0;
    std::optional<double> freqOffsetHz = 0.0;
    double spanHz = 0, startHz = 0, stopHz = 0;
    double refLevelDbm = 0, levelOffsetDb = 0;
    std::optional<int> yAxis = 1;      // index into kYAxisNames
    std::optional<double> rfAttDb = 0.0, elAttDb = 0.0;
    double rbwHz = 0, vbwHz = 0;
    double sweepTimeS = 0;
    std::optional<int> traceMode = 0;  // index into kTraceModeNames
    std::optional<int> detector = 0;   // index into kDetectorNames
    std::optional<int> sweepCount = 0;
    std::optional<int> yUnit = 0;      // index into kYUnitNames
    int points = 501;                  // values per section
};
// Analyzer text as the header holds it: ";" becomes "," and control characters
// become spaces; anything else is kept byte for byte.
std::string HeaderFreeText(std::string_view text);
void SetDateToday(HeaderSettings* settings);

// The header lines 1 … 29 exactly as the writer puts them into the file.
std::string FormatHeader(const HeaderSettings& settings);
std::string FormatFirstLine(uint32_t sectionCount);
std::string FormatSectionLine(int section, const SectionTime& time);

// Writes a recording. Every call reports failure with a text (error()); after a
// failure the recorder stops writing and still calls Finish, which closes the
// file and rewrites the first line with the sections completed before it.
class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Create(const std::string& path);            // create or truncate, write the placeholder first line
    bool WriteHeader(const HeaderSettings& settings);   // header lines 2 … 29; fixes the values per section
    bool WriteSectionLine(int section, const SectionTime& time);
    // Writes count values (count must equal the header's points) and the closing space;
    // the section counts as complete only when all of it was written.
    bool WriteSectionValues(const double* values, int count);
    bool WriteSectionValues(const float* values, int count);
    // Closes the file and rewrites the 19-byte first line with the number of complete sections.
    bool Finish();
    // Closes without rewriting the first line (leaves "ENDSTOP;0xFFFFFFFF": an interrupted recording).
    void Abandon();

    bool isOpen() const { return file_ != nullptr; }
    uint32_t completeSections() const { return completeSections_; }
    const std::string& error() const { return error_; }

private:
    bool Fail(const std::string& what);
    bool WriteBytes(const void* data, size_t size, const char* what);
    // The value block of a section: sized for count values after the checks,
    // then written with its closing space.
    bool PrepareValueBlock(int count);
    bool WriteValueBlock();

    FILE* file_ = nullptr;
    std::string path_;
    int points_ = 0;
    uint32_t completeSections_ = 0;
    std::string error_;
    std::vector<unsigned char> block_;
};

// ---------------------------------------------------------------- reader

// Reads a float after the first semicolon of the line when the key occurs in it.
// Returns -1 when the key does not occur, 0 when it occurs but the line carries
// no number after its first semicolon (out unchanged), 1 when *out was set.
int GetValue(std::string_view line, std::string_view key, float* out);
// The same with full precision (frequencies in Hz need more than a float's 24 bits).
int GetValue(std::string_view line, std::string_view key, double* out);
// Reads the first white-space-free word after the first semicolon of a line
// that contains "Detector" (the word keeps a semicolon that follows it).
// Returns -1 when "Detector" does not occur, 0 when no word follows, 1 when set.
int GetStr(std::string_view line, std::string_view key, std::string* out);
// The detector value a detector word names (AUTOPEAK 0, AVER 1, POS/MAXPEAK 2,
// NEG/MINPEAK 3, SAMP 4, RMS 5, QPE 6), or -1 when it names none.
int DetectorFromWord(std::string word);

// One header rule that a header line matched, in the order the rules are tested.
enum class Rule {
    CapDelayTime,   // value: capture interval, s
    Type,           // text: identification
    Mode,           // flag: the line names FFT
    CenterFreq,     // value: Hz
    Span,           // value: Hz
    Start,          // value: Hz
    Stop,           // value: Hz
    RefLevel,       // value: dBm
    Rbw,            // value: Hz
    Vbw,            // value: Hz
    Swt,            // value: s
    Detector,       // detector: 0 … 6
    Values,         // points: 2 … 32001
};
struct HeaderItem {
    Rule rule = Rule::Values;
    double value = 0;
    std::string text;
    bool fft = false;
    int detector = 0;
    int points = 0;
    int line = 0;   // header line the item came from (2 = the line after the first)
};
// Tests one header line against every rule in order; appends the matches.
// A key counts only at the start of the line and followed by ";".
// Returns false (with the message) for a detector word that names no detector
// or a "Values" count that is not a whole number from 2 to 32001.
bool MatchHeaderLine(std::string_view line, std::vector<HeaderItem>* items, std::string* message);

// The settings a header carries, as the player takes them over (in the units
// of the file: Hz, s, dBm); later lines override earlier ones, and a span of 0
// becomes stop − start, as in the window.
struct HeaderSummary {
    double capTime = 0, centerHz = 0, spanHz = 0, startHz = 0, stopHz = 0, refLevelDbm = 0;
    double rbwHz = 0, vbwHz = 0, sweepTimeS = 0;
    bool fft = false;
    int detector = 0;
    std::string type;
    int points = 0;
    // Zero span: start equals stop and the x axis is time (0 … sweep time).
    bool zeroSpan() const { return startHz == stopHz; }
    // The x position of value i: its frequency in Hz, or in zero span its time
    // in s from the start of the sweep.
    double XOf(int index) const;
};
HeaderSummary SummarizeHeader(const std::vector<HeaderItem>& items);

// What a walk through all sections found (Reader::Survey).
struct SectionSurvey {
    int64_t sectionLines = 0;        // section lines in the file
    int64_t completeSections = 0;    // sections whose whole value block is in the file
    int64_t firstNumber = 0, lastNumber = 0;    // of the first and last complete section
    SectionTime firstTime, lastTime;
    int64_t numberJumps = 0;         // sections whose number does not follow the previous one by one
};

// Progress of a long walk through a file: bytes done of the file's size.
using FileProgress = std::function<void(int64_t bytesDone, int64_t bytesTotal)>;

// A failure of the reader, with the title and text the window shows.
struct Failure {
    enum Kind {
        None,
        CannotOpen,       // the play thread ends with 0
        Format,           // unknown detector, bad first line, bad count: ends with -1
        NotSftFormat,     // the end of the file or a short section line: reading ends
        SeekFailed,       // the estimated jump failed: ends with -1
    };
    Kind kind = None;
    std::string title;
    std::string text;
};

struct Section {
    int number = 0;
    SectionTime time;
    bool hasValues = false;        // false: the file ends after this section line
};

// Reads a ".sft" file: first line, header, then sections one after the other.
class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Open(const std::string& path);
    bool OpenStream(FILE* stream);   // takes ownership (tests, the fuzz target)
    void Close();

    // The number of complete sections of the first line (kUnfinishedCount while recording).
    bool ReadFirstLine(uint32_t* sectionCount);
    // Reads header lines up to and including "Values", collecting the matched
    // rules in line order (each item carries the number of its header line, so
    // the window can apply them line by line). After it, points() and
    // firstSectionOffset() are known.
    bool ReadHeader(std::vector<HeaderItem>* items);

    // Positions the file at or shortly before the wanted section: an estimated
    // jump from the first section and a search for a section line in a window
    // of one section, refined by the section sizes found, so that a jump into a
    // large recording costs one seek and one small read.
    bool JumpNear(int64_t wantedSection);

    // Reads section lines until the wanted section; sections before it are passed
    // over without reading their values. The values of the wanted section go to
    // values (points() of them) only when its whole block is in the file;
    // otherwise values is left as it was and section->hasValues is false.
    // Returns false at the end of the file (failure() says whether that was a
    // fault). A section whose number lies beyond the wanted one (sections missing
    // from the file) is reported on standard output and taken instead.
    bool ReadSection(int64_t wantedSection, Section* section, double* values);

    // Streaming in file order, for exports and counts: the next section line,
    // whatever its number (damaged stretches are passed over to the next
    // section line). Returns false at the end of the file; failure() says
    // whether that was a fault. Follow it with exactly one of the two calls
    // below, which set section->hasValues and return it.
    bool NextSectionLine(Section* section);
    bool ReadSectionValues(Section* section, double* values);   // values: points() of them
    bool SkipSectionValues(Section* section);

    // Walks every section from the first one and counts what the file holds.
    // Returns false when cancelled or on a read fault; afterwards the file
    // stands at its end (JumpNear(1) goes back to the first section).
    bool Survey(SectionSurvey* survey, const FileProgress& progress = {},
                const std::atomic<bool>* cancel = nullptr);

    // The header lines as read (up to and including "Values"), at most 79
    // characters each; parts beyond that are left out.
    const std::vector<std::string>& headerLines() const { return headerLines_; }
    // The current read position in the file.
    off_t position() const;

    int points() const { return points_; }
    off_t firstSectionOffset() const { return firstSectionOffset_; }
    off_t seekOffset() const { return seekOffset_; }
    uint32_t sectionCount() const { return sectionCount_; }
    off_t fileSize() const;
    // The section count for positions on the section slide: the first line's count,
    // or an estimate from the file size when it announces 0 or an unfinished recording.
    uint32_t EffectiveSectionCount();
    // The number of the last section line in the file (0: none), from a read of its end.
    int64_t LastSectionNumber();
    int currentSection() const { return currentSection_; }
    int jumpReads() const { return jumpReads_; }   // window reads of the last JumpNear
    const Failure& failure() const { return failure_; }

private:
    // Reads one line of at most 79 characters (without its line feed). Returns
    // false at the end of the file when nothing was read. *continued is set
    // when the text read is the rest of a longer line, not the start of one.
    bool ReadLine(std::string* line, bool* continued = nullptr);
    // Reads the next section line, passing over anything that is not one.
    bool ReadSectionLine(Section* section, int64_t* number);
    // Moves the file position to offset (from the start).
    bool SeekTo(int64_t offset);
    bool SetFailure(Failure::Kind kind, const std::string& title, const std::string& text);
    bool FailNotSft();
    // Finds the next section line at or after offset within limit bytes; returns its offset or -1.
    off_t FindSectionLine(off_t from, off_t limit, int64_t* number);

    FILE* file_ = nullptr;
    uint32_t sectionCount_ = 0;
    int points_ = 0;
    off_t firstSectionOffset_ = 0;
    off_t seekOffset_ = 0;
    int currentSection_ = 1;
    int firstLineBytes_ = kEstimatedSectionLineBytes;
    int jumpReads_ = 0;
    bool atLineStart_ = true;      // the next character read starts a line
    int64_t knownEnd_ = 0;         // the file size last seen by SkipSectionValues
    Failure failure_;
    std::vector<std::string> headerLines_;
    std::vector<float> floats_;
    std::vector<unsigned char> raw_;
};

// Message texts of the reader (the window shows them as they are).
std::string NotSftFormatText(int lastSection, uint32_t totalSections);

// Formats a double with the given number of decimals, like "%.*f" in the C locale.
std::string FormatFixed(double value, int decimals);

}  // namespace sft
