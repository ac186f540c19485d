/*
 * Reads and writes the ".sft" record format. A file starts with an "ENDSTOP;0x…" line holding the
 * count of complete sections. A text header of "key;value;unit" lines follows and ends with
 * "Values;n;". Then each section is a "SectionN;date_time" line, n little-endian 32-bit floats and
 * one space. Writer creates the file with a placeholder count, appends and flushes each section,
 * and Finish reopens the file to overwrite the first line with the real count. Reader takes the
 * count from the first line and turns header lines into HeaderItem records through
 * MatchHeaderLine; SummarizeHeader merges them. It then reads sections in order, jumps near a
 * section by estimating its byte offset, or surveys the whole file. Both sides use the
 * locale-independent scanners and formatters defined here.
 */
#include "record/sft_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include <sys/time.h>

namespace sft {

// Indexed by the stored setting; NameOf gives a fallback for any index outside a table.
const char* const kYAxisNames[4] = {"LIN", "LOG", "PCT", "LDB"};
const char* const kTraceModeNames[6] = {"WRIT", "VIEW", "AVER", "MAXH", "MINH", "RMS"};
const char* const kDetectorNames[7] = {"AUTOPEAK", "AVERAGE", "MAXPEAK", "MINPEAK", "SAMPLE", "RMS", "QPEAK"};
const char* const kYUnitNames[8] = {"DBM", "DBMV", "DBUV", "VOLT", "WATT", "DBPW", "DBUA", "A"};
// Month names for the Date line of the header.
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr const char* kFormatErrorTitle = "Error";
constexpr const char* kFormatErrorText = "The selected *.sft file format is not correct!";

template <size_t N>
const char* NameOf(const char* const (&table)[N], int index, const char* fallback) {
    return index >= 0 && index < static_cast<int>(N) ? table[index] : fallback;
}


// Locale-independent integer text. The largest long long needs 20 characters, so 32 bytes are
// always enough; an error would give an empty string.
std::string Decimal(long long value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// Parses a number as "%f" does: leading white space, an optional sign, then
// the longest decimal floating-point text. Independent of the C locale.
bool ScanDouble(std::string_view text, double* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' ||
                               text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    // std::from_chars accepts a leading '-' but not a '+', so a plus sign is skipped here.
    if (i < text.size() && text[i] == '+') ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    double value = 0;
    // The general format takes both fixed and exponent forms, such as "1.5e6" or "1500000".
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // Infinite, not-a-number and out-of-range texts are no usable setting.
    if (result.ec != std::errc() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// Parses an int as "%d" does, clamped to the int range instead of overflowing.
// Returns the number of characters used, 0 when there is no number.
size_t ScanInt(std::string_view text, long long* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t digitsStart = i;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits past the cap are still consumed but no longer added, so a long run of digits
        // stops growing below LLONG_MAX / 10 instead of overflowing. ClampToInt then brings the
        // value into the int range.
        if (value < LLONG_MAX / 100) value = value * 10 + (text[i] - '0');
        ++i;
    }
    // A lone sign with no digits counts as no number and consumes nothing.
    if (i == digitsStart) return 0;
    *out = negative ? -value : value;
    return i;
}

// Saturates instead of wrapping: 5000000000 becomes INT_MAX.
int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Reads "%d.%d.%d_%d.%d.%d:%d" (or without ":%d") into a section time.
SectionTime ParseSectionTime(std::string_view text) {
    SectionTime time;
    // The millisecond field depends only on a ':' being present. Parsing stops at the first
    // missing number or wrong separator, and later fields keep the values SectionTime starts with.
    time.hasMillisecond = text.find(':') != std::string_view::npos;
    int* fields[7] = {&time.year, &time.month, &time.day, &time.hour, &time.minute, &time.second,
                      &time.millisecond};
    // The separators match FormatSectionLine: '.', '.', '_', '.', '.' and, before the
    // milliseconds, ':'.
    const char separators[6] = {'.', '.', '_', '.', '.', ':'};
    const int count = time.hasMillisecond ? 7 : 6;
    size_t pos = 0;
    for (int f = 0; f < count; ++f) {
        long long value = 0;
        size_t used = ScanInt(text.substr(pos), &value);
        if (used == 0) break;
        *fields[f] = ClampToInt(value);
        pos += used;
        if (f + 1 < count) {
            if (pos >= text.size() || text[pos] != separators[f]) break;
            ++pos;
        }
    }
    return time;
}

// Everything after the first ';' of the line. When there is none, *found is false and the result
// is empty.
std::string_view AfterFirstSemicolon(std::string_view line, bool* found) {
    size_t semicolon = line.find(';');
    *found = semicolon != std::string_view::npos;
    return *found ? line.substr(semicolon + 1) : std::string_view();
}

bool Contains(std::string_view line, std::string_view key) { return line.find(key) != std::string_view::npos; }

// A key where the writer puts it: at the start of the line, followed by ";".
bool StartsWithKey(std::string_view line, std::string_view key) {
    // Needs at least one character after the key, and that character must be ';'. "Stop;" matches,
    // but "Stop" alone and "Stopx;" do not, and "Span" does not match "Span Freq;".
    return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ';';
}

// base + count × step, held within [low, high]. Section numbers come from the
// file (up to 18 digits in a damaged one), so the product can leave the range
// of 64 bits; such an offset lies beyond every end and is clamped.
int64_t ClampedOffset(int64_t base, int64_t count, int64_t step, int64_t low, int64_t high) {
    // Example: base 100, count 3 and step 1000 give 3100, then clamped. On overflow the signs of
    // count and step decide: opposite signs mean a far negative offset and give low, otherwise the
    // result is high.
    int64_t product = 0;
    int64_t sum = 0;
    if (__builtin_mul_overflow(count, step, &product) || __builtin_add_overflow(base, product, &sum)) {
        return (count < 0) != (step < 0) ? low : high;
    }
    return std::clamp(sum, low, high);
}

// Offset of a section line starting at text[pos]: "Section", digits, ";".
bool IsSectionLineAt(std::string_view text, size_t pos, long long* number) {
    // For example, "Section12;" yields 12.
    constexpr std::string_view kSection = "Section";
    if (text.substr(pos, kSection.size()) != kSection) return false;
    size_t i = pos + kSection.size();
    size_t digits = i;
    long long value = 0;
    // At most 18 digits are taken, so value stays below 10^18. A 19th digit leaves i on a digit
    // rather than ';', and the line is rejected.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 18) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits || i >= text.size() || text[i] != ';') return false;
    *number = value;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- small helpers

std::string FormatFixed(double value, int decimals) {
    // Fixed notation without the C locale, so the decimal point is always '.'; 12.5 with 6
    // decimals gives "12.500000".
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        // Only a value beyond 1e390 could get here; doubles do not go that far.
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    }
    return std::string(buffer, end);
}

// Local wall-clock time with milliseconds. Microseconds are divided by 1000, which keeps the
// milliseconds within 0..999.
SectionTime LocalSectionTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    return SectionTimeFromCalendar(local, static_cast<int>(now.tv_usec / 1000), true);
}

SectionTime SectionTimeFromCalendar(const std::tm& calendar, int millisecond, bool hasMillisecond) {
    SectionTime time;
    // std::tm counts years from 1900 and months from 0, so both are shifted to calendar numbers.
    time.year = calendar.tm_year + 1900;
    time.month = calendar.tm_mon + 1;
    time.day = calendar.tm_mday;
    time.hour = calendar.tm_hour;
    time.minute = calendar.tm_min;
    time.second = calendar.tm_sec;
    time.millisecond = millisecond;
    time.hasMillisecond = hasMillisecond;
    return time;
}

// Fields are padded to width 2 with spaces rather than zeros and followed by a tab, for history
// lines; FormatReplayTime below uses no padding.
std::string FormatStampText(const SectionTime& t) {
    char buffer[96];
    if (t.hasMillisecond) {
        std::snprintf(buffer, sizeof buffer, "%4d.%2d.%2d_%2d:%2d:%2d_%2d\t", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, t.millisecond);
    } else {
        std::snprintf(buffer, sizeof buffer, "%4d.%2d.%2d_%2d:%2d:%2d\t", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    }
    return buffer;
}

std::string FormatReplayTime(const SectionTime& t) {
    char buffer[96];
    if (t.hasMillisecond) {
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d_%d:%d:%d_%d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, t.millisecond);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d_%d:%d:%d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    }
    return buffer;
}

void SetDateToday(HeaderSettings* settings) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    settings->day = local.tm_mday;
    settings->month = local.tm_mon + 1;
    settings->year = local.tm_year + 1900;
}

// The two functions undo each other: 0.02 s read back outside FFT mode gives 20 again.
double SweepTimeToFile(double sweepTime, bool fftMode) { return fftMode ? sweepTime * 1e-6 : sweepTime * 0.001; }
double SweepTimeFromFile(double seconds, bool fftMode) { return fftMode ? seconds * 1e6 : seconds * 1000.0; }

// Always 19 bytes, because %08X pads the count to eight hex digits. Finish relies on this to
// overwrite the placeholder line in place without moving the header.
std::string FormatFirstLine(uint32_t sectionCount) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "ENDSTOP;0x%08X\n", static_cast<unsigned>(sectionCount));
    return buffer;
}

// Time fields use '.' throughout, with '_' between date and time and ':' before the milliseconds;
// ParseSectionTime reads the same layout.
std::string FormatSectionLine(int section, const SectionTime& t) {
    std::string line = "Section" + Decimal(section) + ";" + Decimal(t.year) + "." + Decimal(t.month) + "." +
                       Decimal(t.day) + "_" + Decimal(t.hour) + "." + Decimal(t.minute) + "." + Decimal(t.second);
    if (t.hasMillisecond) line += ":" + Decimal(t.millisecond);
    line += "\n";
    return line;
}

// A ';' would split the field and a control byte such as a line feed would end the line, so they
// become ',' and ' ' respectively.
std::string HeaderFreeText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ';') c = ',';
        else if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return out;
}

// The first line holds kUnfinishedCount until Finish replaces it. A file that is never finished
// keeps the placeholder, and readers then estimate its count.
std::string FormatHeader(const HeaderSettings& s) {
    auto f6 = [](double v) { return FormatFixed(v, 6); };
    // A value the analyzer did not deliver leaves its whole line out.
    auto text = [](const std::optional<std::string>& v, const char* key, std::string* h) {
        if (v) *h += std::string(key) + ";" + HeaderFreeText(*v) + ";\n";
    };
    auto number = [&](const std::optional<double>& v, const char* key, const char* unit, std::string* h) {
        if (v) *h += std::string(key) + ";" + f6(*v) + ";" + unit + "\n";
    };
    auto name = [](const std::optional<int>& v, const char* key, const char* value, std::string* h) {
        if (v) *h += std::string(key) + ";" + value + ";\n";
    };
    std::string h;
    h += FormatFirstLine(kUnfinishedCount);
    h += "CAPDELAYTIME;" + f6(s.capTime) + "\n";
    h += "Type;" + HeaderFreeText(s.type) + ";\n";
    text(s.version, "Version", &h);
    // Day, month name and the year minus 2000. A month outside 1..12 is written as "Jan".
    h += "Date;" + Decimal(s.day) + "." + NameOf(kMonthNames, s.month - 1, "Jan") + " " + Decimal(s.year - 2000) +
         ";\n";
    text(s.mode, "Mode", &h);
    h += "Center Freq;" + f6(s.centerHz) + ";Hz\n";
    number(s.freqOffsetHz, "Freq Offset", "Hz", &h);
    h += "Span;" + f6(s.spanHz) + ";Hz\n";
    h += "x-Axis;LIN;\n";
    h += "Start;" + f6(s.startHz) + ";Hz\n";
    h += "Stop;" + f6(s.stopHz) + ";Hz\n";
    h += "Ref Level;" + f6(s.refLevelDbm) + ";dBm\n";
    h += "Level Offset;" + f6(s.levelOffsetDb) + ";dB\n";
    h += "Ref Position;100.000000;%\n";
    name(s.yAxis, "y-Axis", NameOf(kYAxisNames, s.yAxis.value_or(0), "UNKNOWN"), &h);
    h += "Level Range;100;%\n";
    number(s.rfAttDb, "Rf Att", "dB", &h);
    number(s.elAttDb, "El Att", "dB", &h);
    h += "RBW;" + f6(s.rbwHz) + ";Hz\n";
    h += "VBW;" + f6(s.vbwHz) + ";Hz\n";
    h += "SWT;" + f6(s.sweepTimeS) + ";s\n";
    name(s.traceMode, "Trace Mode", NameOf(kTraceModeNames, s.traceMode.value_or(0), "UNKNOWN"), &h);
    // A detector outside the table (the analyzer's automatic choice) is stored as
    // its usual meaning, so that the recording stays playable.
    name(s.detector, "Detector", NameOf(kDetectorNames, s.detector.value_or(0), "AUTOPEAK"), &h);
    // The sweep count line appears only when the analyzer delivered one.
    if (s.sweepCount) h += "Sweep Count;" + Decimal(*s.sweepCount) + ";\n";
    h += "Trace 1:;;\n";
    name(s.yUnit, "y-Unit", NameOf(kYUnitNames, s.yUnit.value_or(0), "UNKNOWN"), &h);
    h += "x-Unit;s;\n";
    // The Values line must come last. Reader::ReadHeader stops there and treats the next byte as
    // the start of the first section.
    h += "Values;" + Decimal(s.points) + ";\n";
    return h;
}

// ---------------------------------------------------------------- writer

Writer::~Writer() {
    // Closes without storing the section count; only Finish rewrites the first line.
    if (file_) std::fclose(file_);
}

bool Writer::Fail(const std::string& what) {
    error_ = what;
    return false;
}

// A zero-size write touches nothing and succeeds. A short fwrite sets error_ and returns false.
bool Writer::WriteBytes(const void* data, size_t size, const char* what) {
    if (!file_) return Fail("The record file is not open.");
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        return Fail(std::string("Cannot write the ") + what + " to the record file " + path_ + ": " +
                    std::strerror(errno));
    }
    return true;
}

// "wb+" truncates any existing file. The counters are reset so that one Writer can create several
// files in turn.
bool Writer::Create(const std::string& path) {
    if (file_) std::fclose(file_);
    path_ = path;
    completeSections_ = 0;
    points_ = 0;
    error_.clear();
    file_ = std::fopen(path.c_str(), "wb+");
    if (!file_) return Fail("Cannot create the record file " + path + ": " + std::strerror(errno));
    return true;
}

bool Writer::WriteHeader(const HeaderSettings& settings) {
    // Checked before anything is written, so a refused header leaves the newly created file empty.
    if (settings.points < kMinValues || settings.points > kMaxValues) {
        return Fail("A recording holds 2 to 32001 values per section, not " + Decimal(settings.points) + ".");
    }
    std::string header = FormatHeader(settings);
    if (!WriteBytes(header.data(), header.size(), "header")) return false;
    if (std::fflush(file_) != 0) return Fail("Cannot write the record file " + path_ + ": " + std::strerror(errno));
    // points_ is set only once the header is on disk; until then PrepareValueBlock refuses every
    // section.
    points_ = settings.points;
    return true;
}

bool Writer::WriteSectionLine(int section, const SectionTime& time) {
    std::string line = FormatSectionLine(section, time);
    return WriteBytes(line.data(), line.size(), "section line");
}

namespace {
// A value as the file holds it: the four bytes of a 32-bit float, little-endian.
inline void PutFloat(unsigned char* p, float value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &value, 4);
    } else {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        p[0] = bits & 0xFF;
        p[1] = (bits >> 8) & 0xFF;
        p[2] = (bits >> 16) & 0xFF;
        p[3] = (bits >> 24) & 0xFF;
    }
}
}  // namespace

bool Writer::PrepareValueBlock(int count) {
    if (points_ == 0) return Fail("The record file has no header yet.");
    if (count != points_) {
        return Fail("A section holds " + Decimal(points_) + " values, not " + Decimal(count) + ".");
    }
    // One extra byte holds the space that closes each block, so 1001 points make 4005 bytes.
    block_.resize(static_cast<size_t>(count) * 4 + 1);
    return true;
}

bool Writer::WriteValueBlock() {
    block_.back() = ' ';
    if (!WriteBytes(block_.data(), block_.size(), "values")) return false;
    // Each section goes to the disk as it is made: a full disk shows here, at
    // the section that did not fit, and the count stays that of complete ones.
    if (std::fflush(file_) != 0) return Fail("Cannot write the record file " + path_ + ": " + std::strerror(errno));
    // Counted only after both fwrite and fflush succeed, so the count never includes a partly
    // written section.
    ++completeSections_;
    return true;
}

bool Writer::WriteSectionValues(const float* values, int count) {
    if (!PrepareValueBlock(count)) return false;
    for (int i = 0; i < count; ++i) PutFloat(&block_[static_cast<size_t>(i) * 4], values[i]);
    return WriteValueBlock();
}

// Converted straight into the block: a recording of 32001 points makes no
// copy of its own per section.
bool Writer::WriteSectionValues(const double* values, int count) {
    if (!PrepareValueBlock(count)) return false;
    for (int i = 0; i < count; ++i) PutFloat(&block_[static_cast<size_t>(i) * 4], static_cast<float>(values[i]));
    return WriteValueBlock();
}

// Closes the writing handle, reopens the file with "rb+", which does not truncate, and overwrites
// the first 19 bytes with the count of complete sections. A close error is kept and returned as
// false even when the count is stored. An earlier error_ survives unless storing the count fails.
bool Writer::Finish() {
    if (!file_) return Fail("The record file is not open.");
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    std::string keptError = error_;
    if (!ok) keptError = "Cannot close the record file " + path_ + ": " + std::strerror(errno);
    FILE* update = std::fopen(path_.c_str(), "rb+");
    if (!update) return Fail("Cannot reopen the record file " + path_ + " to store its section count: " +
                             std::strerror(errno));
    std::string first = FormatFirstLine(completeSections_);
    bool written = std::fwrite(first.data(), 1, first.size(), update) == first.size();
    bool closed = std::fclose(update) == 0;
    if (!written || !closed) {
        return Fail("Cannot store the section count in the record file " + path_ + ": " + std::strerror(errno));
    }
    error_ = keptError;
    return ok;
}

// Leaves the first line with its placeholder count.
void Writer::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// ---------------------------------------------------------------- line parsers

int GetValue(std::string_view line, std::string_view key, double* out) {
    // Returns -1 when the key is absent, 0 when there is no readable number after the first ';',
    // and 1 with *out set. The key may stand anywhere in the line, e.g. "Span;1000000.000000;Hz"
    // gives 1e6.
    if (!Contains(line, key)) return -1;
    bool found = false;
    std::string_view rest = AfterFirstSemicolon(line, &found);
    if (!found) return 0;
    double value = 0;
    if (!ScanDouble(rest, &value)) return 0;
    *out = value;
    return 1;
}

// Reads as double and narrows only on success, so *out stays unchanged for -1 and 0.
int GetValue(std::string_view line, std::string_view key, float* out) {
    double value = 0;
    int result = GetValue(line, key, &value);
    if (result == 1) *out = static_cast<float>(value);
    return result;
}

// The first blank-separated word after the first ';' of a line containing "Detector". A ';' is not
// blank, so "Detector;MAXPEAK;" gives "MAXPEAK;".
int GetStr(std::string_view line, std::string_view /*key*/, std::string* out) {
    if (!Contains(line, "Detector")) return -1;
    bool found = false;
    std::string_view rest = AfterFirstSemicolon(line, &found);
    if (!found) return 0;
    size_t begin = 0;
    while (begin < rest.size() && std::isspace(static_cast<unsigned char>(rest[begin]))) ++begin;
    size_t end = begin;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    if (end == begin) return 0;
    *out = std::string(rest.substr(begin, end - begin));
    return 1;
}

// Case-insensitive. A word matches when it contains an entry, tried in table order, so "maxpeak;"
// gives 2. Unknown words give -1, which MatchHeaderLine turns into a format error.
int DetectorFromWord(std::string word) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const struct { const char* word; int value; } kWords[] = {
        {"AUTOPEAK", 0}, {"AVER", 1}, {"POS", 2}, {"MAXPEAK", 2}, {"NEG", 3},
        {"MINPEAK", 3},  {"SAMP", 4}, {"RMS", 5}, {"QPE", 6},
    };
    for (const auto& w : kWords) {
        if (word.find(w.word) != std::string::npos) return w.value;
    }
    return -1;
}

namespace {

// "Values;%d;": a whole number, nothing else up to the next ";" or the end of
// the line. Returns false for "2.5", "2x", "" and the like; the count is
// capped, so that a long row of digits is simply out of range.
bool ParseValuesCount(std::string_view line, long long* count, std::string* shown) {
    bool found = false;
    std::string_view rest = AfterFirstSemicolon(line, &found);
    // Only the text up to the next ';' counts. Trailing CR, spaces and tabs are cut so that a line
    // ending "\r" still parses.
    std::string_view field = rest.substr(0, rest.find(';'));
    while (!field.empty() && (field.back() == '\r' || field.back() == ' ' || field.back() == '\t'))
        field.remove_suffix(1);
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    *shown = field.empty() ? "none" : std::string(field.substr(i));
    if (i == field.size()) return false;
    long long value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        // Capped at 2^40, so any very long number is simply too large for the later range check.
        value = std::min<long long>(value * 10 + (field[i] - '0'), 1LL << 40);
    }
    *count = value;
    return true;
}

}  // namespace

// Appends zero or more items for one header line. Lines without a known key add nothing, and a key
// whose number cannot be read adds nothing either. It returns false, with *message set, only for
// an unreadable Detector or Values line.
bool MatchHeaderLine(std::string_view line, std::vector<HeaderItem>* items, std::string* message) {
    auto addValue = [&](Rule rule, std::string_view key) {
        double v = 0;
        if (GetValue(line, key, &v) == 1) {
            HeaderItem item; item.rule = rule;
            item.value = v;
            items->push_back(item);
        }
    };
    if (StartsWithKey(line, "CAPDELAYTIME")) addValue(Rule::CapDelayTime, "CAPDELAYTIME");
    if (StartsWithKey(line, "Type") || StartsWithKey(line, "TYPE")) {
        HeaderItem item; item.rule = Rule::Type;
        // Skips the five characters of "Type;" or "TYPE;", then cuts trailing line ends and one
        // closing ';'.
        std::string_view text = line.substr(5);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        if (!text.empty() && text.back() == ';') text.remove_suffix(1);
        item.text = std::string(text);
        items->push_back(item);
    }
    // The Mode value must start with 'F', 'S' or 'A'. fft is true when "FFT" appears anywhere in
    // the line.
    if (StartsWithKey(line, "Mode") && line.size() > 5 && (line[5] == 'F' || line[5] == 'S' || line[5] == 'A')) {
        HeaderItem item; item.rule = Rule::Mode;
        item.fft = Contains(line, "FFT");
        items->push_back(item);
    }
    if (StartsWithKey(line, "Center Freq")) addValue(Rule::CenterFreq, "Center Freq");
    if (StartsWithKey(line, "Span")) addValue(Rule::Span, "Span");
    if (StartsWithKey(line, "Start")) addValue(Rule::Start, "Start");
    if (StartsWithKey(line, "Stop")) addValue(Rule::Stop, "Stop");
    if (StartsWithKey(line, "Ref Level")) addValue(Rule::RefLevel, "Ref Level");
    else if (StartsWithKey(line, "Ref.Level")) addValue(Rule::RefLevel, "Ref.Level");
    if (StartsWithKey(line, "RBW")) addValue(Rule::Rbw, "RBW");
    if (StartsWithKey(line, "VBW")) addValue(Rule::Vbw, "VBW");
    if (StartsWithKey(line, "SWT")) addValue(Rule::Swt, "SWT");
    if (StartsWithKey(line, "Detector")) {
        std::string word;
        int detector = GetStr(line, "Detector", &word) == 1 ? DetectorFromWord(word) : -1;
        if (detector < 0) {
            *message = kFormatErrorText;
            return false;
        }
        HeaderItem item; item.rule = Rule::Detector;
        item.detector = detector;
        items->push_back(item);
    }
    if (StartsWithKey(line, "Values")) {
        long long count = 0;
        std::string shown;
        if (!ParseValuesCount(line, &count, &shown) || count < kMinValues || count > kMaxValues) {
            *message = std::string(kFormatErrorText) + "\n The number of values per section (" + shown +
                       ") must be a whole number between 2 and 32001.";
            return false;
        }
        HeaderItem item; item.rule = Rule::Values;
        item.points = static_cast<int>(count);
        // The count is also kept in value, like the numeric items.
        item.value = static_cast<double>(count);
        items->push_back(item);
    }
    return true;
}

// Index to x value. In zero span the axis is time, sweepTimeS × index / (points − 1); otherwise it
// is a linear frequency, so start 1 MHz, stop 2 MHz, 11 points and index 5 give 1.5 MHz.
double HeaderSummary::XOf(int index) const {
    if (points < 2) return zeroSpan() ? 0.0 : startHz;
    if (zeroSpan()) return sweepTimeS * index / (points - 1);
    return startHz + (stopHz - startHz) * index / (points - 1);
}

// Later items overwrite earlier ones. At the end of each header line a span still at 0 is derived
// from start and stop: start 1e6 and stop 3e6 give 2e6.
HeaderSummary SummarizeHeader(const std::vector<HeaderItem>& items) {
    HeaderSummary s;
    for (size_t i = 0; i < items.size(); ++i) {
        const HeaderItem& item = items[i];
        switch (item.rule) {
            case Rule::CapDelayTime: s.capTime = item.value; break;
            case Rule::Type: s.type = item.text; break;
            case Rule::Mode: s.fft = item.fft; break;
            case Rule::CenterFreq: s.centerHz = item.value; break;
            case Rule::Span: s.spanHz = item.value; break;
            case Rule::Start: s.startHz = item.value; break;
            case Rule::Stop: s.stopHz = item.value; break;
            case Rule::RefLevel: s.refLevelDbm = item.value; break;
            case Rule::Rbw: s.rbwHz = item.value; break;
            case Rule::Vbw: s.vbwHz = item.value; break;
            case Rule::Swt: s.sweepTimeS = item.value; break;
            case Rule::Detector: s.detector = item.detector; break;
            case Rule::Values: s.points = item.points; break;
        }
        // Items of one line share the line number set by ReadHeader, so the span check runs once
        // per line rather than once per item.
        const bool lineEnds = i + 1 == items.size() || items[i + 1].line != item.line;
        if (lineEnds && s.spanHz == 0) s.spanHz = s.stopHz - s.startHz;
    }
    return s;
}

std::string NotSftFormatText(int lastSection, uint32_t totalSections) {
    return "File is not according to the sft format!\n The last Section is " + Decimal(lastSection) +
           "\n The total section is " + Decimal(totalSections) + ".";
}

// ---------------------------------------------------------------- reader

Reader::~Reader() { Close(); }

// Resets the file state but keeps points_, the offsets and the failure, which Open and OpenStream
// clear or overwrite.
void Reader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    knownEnd_ = 0;
    atLineStart_ = true;
    headerLines_.clear();
}

bool Reader::SetFailure(Failure::Kind kind, const std::string& title, const std::string& text) {
    failure_.kind = kind;
    failure_.title = title;
    failure_.text = text;
    return false;
}

bool Reader::FailNotSft() {
    return SetFailure(Failure::NotSftFormat, "Warning:", NotSftFormatText(currentSection_, sectionCount_));
}

bool Reader::Open(const std::string& path) {
    Close();
    failure_ = Failure();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        return SetFailure(Failure::CannotOpen, "!Notice:",
                          "This marker jumpto function only be supported in playstream!!\n or can't open the "
                          "playstream file!");
    }
    return true;
}

// Takes over the stream; Close will fclose it.
bool Reader::OpenStream(FILE* stream) {
    Close();
    failure_ = Failure();
    file_ = stream;
    if (!file_) return SetFailure(Failure::CannotOpen, "!Notice:", "The record file cannot be read.");
    return true;
}

// Reads up to kLineBufferSize − 1 bytes without the '\n'. A longer line comes back in pieces, and
// *continued tells the caller that a piece carries on the previous line. Returns false only at end
// of file with nothing read; a last line without '\n' is still returned.
bool Reader::ReadLine(std::string* line, bool* continued) {
    line->clear();
    if (continued) *continued = !atLineStart_;
    int c = 0;
    while (line->size() < kLineBufferSize - 1) {
        c = std::getc(file_);
        if (c == EOF) {
            atLineStart_ = true;
            return !line->empty();
        }
        if (c == '\n') {
            atLineStart_ = true;
            return true;
        }
        line->push_back(static_cast<char>(c));
    }
    // A full buffer: a line feed right after it belongs to this line.
    c = std::getc(file_);
    // When the next byte is a line feed it is consumed, so the next call starts a fresh line.
    atLineStart_ = c == '\n' || c == EOF;
    if (!atLineStart_) std::ungetc(c, file_);
    return true;
}

// A seek is made only to line starts, so the continuation state is reset.
bool Reader::SeekTo(int64_t offset) {
    atLineStart_ = true;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

off_t Reader::position() const { return file_ ? ftello(file_) : 0; }

// Up to eight hex digits after "0x", in either case. Reading stops at the first other character,
// so "0x0000000C" gives 12.
bool Reader::ReadFirstLine(uint32_t* sectionCount) {
    std::string line;
    atLineStart_ = true;
    if (!file_ || !ReadLine(&line)) return SetFailure(Failure::Format, kFormatErrorTitle, kFormatErrorText);
    bool found = false;
    std::string_view rest = AfterFirstSemicolon(line, &found);
    if (!found || rest.size() < 3 || rest[0] != '0' || (rest[1] != 'x' && rest[1] != 'X')) {
        return SetFailure(Failure::Format, kFormatErrorTitle,
                          std::string(kFormatErrorText) + "\n The first line carries no section count.");
    }
    uint32_t count = 0;
    size_t digits = 0;
    for (size_t i = 2; i < rest.size() && digits < 8; ++i, ++digits) {
        char c = rest[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) break;
        count = count * 16 + static_cast<uint32_t>(v);
    }
    if (digits == 0) {
        return SetFailure(Failure::Format, kFormatErrorTitle,
                          std::string(kFormatErrorText) + "\n The first line carries no section count.");
    }
    sectionCount_ = count;
    *sectionCount = count;
    return true;
}

bool Reader::ReadHeader(std::vector<HeaderItem>* items) {
    std::string line;
    std::string message;
    headerLines_.clear();
    for (int lineNumber = 2; lineNumber < kMaxHeaderLines + 2; ++lineNumber) {
        bool continued = false;
        if (!ReadLine(&line, &continued)) break;
        // The rest of a long line is text of that line, never a key.
        if (continued) continue;
        headerLines_.push_back(line);
        size_t before = items->size();
        if (!MatchHeaderLine(line, items, &message)) return SetFailure(Failure::Format, kFormatErrorTitle, message);
        for (size_t i = before; i < items->size(); ++i) (*items)[i].line = lineNumber;
        if (items->size() > before && items->back().rule == Rule::Values) {
            points_ = items->back().points;
            // The first section starts right after the Values line.
            firstSectionOffset_ = ftello(file_);
            seekOffset_ = firstSectionOffset_;
            currentSection_ = 1;
            // The length of the first section line guides the estimated jump.
            std::string sectionLine;
            firstLineBytes_ = kEstimatedSectionLineBytes;
            // One byte is added for the '\n' that ReadLine strips; a file with no section yet
            // keeps the default length.
            if (ReadLine(&sectionLine)) firstLineBytes_ = static_cast<int>(sectionLine.size()) + 1;
            SeekTo(firstSectionOffset_);
            return true;
        }
    }
    return SetFailure(Failure::Format, kFormatErrorTitle,
                      std::string(kFormatErrorText) + "\n The header has no \"Values\" line.");
}

// Restores the position. A failed seek gives 0.
off_t Reader::fileSize() const {
    if (!file_) return 0;
    off_t here = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) != 0) return 0;
    off_t size = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return size < 0 ? 0 : size;
}

// Reads a tail of two value windows plus 64 bytes, e.g. 2 × (4004 + 50) + 64 = 8172 bytes for 1001
// points. It searches this tail backwards for the last valid section line and restores the
// position. Returns 0 when the tail holds none.
int64_t Reader::LastSectionNumber() {
    if (!file_ || points_ <= 0) return 0;
    const off_t here = ftello(file_);
    const off_t size = fileSize();
    const off_t tail = std::min<off_t>(size - firstSectionOffset_, 2 * (4LL * points_ + 50) + 64);
    int64_t last = 0;
    if (tail > 0 && fseeko(file_, size - tail, SEEK_SET) == 0) {
        raw_.resize(static_cast<size_t>(tail));
        const size_t got = std::fread(raw_.data(), 1, raw_.size(), file_);
        std::string_view window(reinterpret_cast<const char*>(raw_.data()), got);
        for (size_t pos = window.rfind("Section"); pos != std::string_view::npos && last == 0;
             pos = pos == 0 ? std::string_view::npos : window.rfind("Section", pos - 1)) {
            long long n = 0;
            if (IsSectionLineAt(window, pos, &n)) last = n;
        }
    }
    fseeko(file_, here, SEEK_SET);
    return last;
}

uint32_t Reader::EffectiveSectionCount() {
    // A stored count other than 0 and the placeholder is used as it is.
    if (sectionCount_ != 0 && sectionCount_ != kUnfinishedCount) return sectionCount_;
    if (points_ <= 0) return 0;
    // An unfinished recording (or one stopped in its first sweep): the number
    // of the last section line in the file, or an estimate from its size.
    const int64_t last = LastSectionNumber();
    if (last > 0) return static_cast<uint32_t>(std::min<int64_t>(last, kUnfinishedCount - 1));
    off_t bytes = fileSize() - firstSectionOffset_;
    if (bytes <= 0) return 0;
    // For example, 1001 points and a 30-byte first line give 4035 bytes per section, so 40350
    // bytes hold an estimated 10 sections.
    int64_t sectionBytes = 4LL * points_ + 1 + firstLineBytes_;
    int64_t estimate = static_cast<int64_t>(bytes) / sectionBytes;
    return static_cast<uint32_t>(std::min<int64_t>(estimate, kUnfinishedCount - 1));
}

// Returns the file offset of the first section line that starts within [from, from + limit). It
// returns -1 when there is none, -2 when the seek fails, and -3 when fewer than 3 bytes remain.
off_t Reader::FindSectionLine(off_t from, off_t limit, int64_t* number) {
    // Read a little more than the window, so that a section line starting
    // near its end can still be checked for its number and semicolon.
    constexpr off_t kLineSlack = 32;
    if (fseeko(file_, from, SEEK_SET) != 0) return -2;
    raw_.resize(static_cast<size_t>(limit + kLineSlack));
    size_t got = std::fread(raw_.data(), 1, raw_.size(), file_);
    if (got < 3) return -3;
    std::string_view window(reinterpret_cast<const char*>(raw_.data()), got);
    size_t searchEnd = std::min<size_t>(got, static_cast<size_t>(limit));
    for (size_t pos = window.find("Section"); pos != std::string_view::npos && pos < searchEnd;
         pos = window.find("Section", pos + 1)) {
        long long n = 0;
        if (IsSectionLineAt(window, pos, &n)) {
            *number = n;
            return from + static_cast<off_t>(pos);
        }
    }
    return -1;
}

// Positions the reader on a section line at most 16 before the wanted section, so that ReadSection
// can read forward to it. It estimates an offset, finds the next section line there, and corrects
// the estimate with the measured average section size, for up to 64 attempts.
bool Reader::JumpNear(int64_t wantedSection) {
    auto seekFailed = [this] { return SetFailure(Failure::SeekFailed, "Error in Section Slide", "code line: 1558"); };
    if (!file_ || points_ == 0) return seekFailed();
    failure_ = Failure();
    jumpReads_ = 0;
    if (wantedSection <= 1) {
        if (!SeekTo(firstSectionOffset_)) return seekFailed();
        currentSection_ = 1;
        return true;
    }
    const int64_t first = firstSectionOffset_;
    const int64_t block = 4LL * points_ + 1;
    // The search window covers one value block plus 50 bytes for a section line.
    const off_t window = 4LL * points_ + 50;
    // A few sections are cheaper to read forward than to search for.
    constexpr int64_t kReadForward = 16;
    constexpr int64_t kMargin = 64;
    // First estimate: every section as long as the first one. Section lines
    // differ by a few bytes (digits of the number and the time), so the
    // estimate can land a little before or after; each further step corrects
    // it with the average section size measured up to the line found there.
    // An estimate lies between the first section and just past the end of the
    // file; one past the end finds no section line and reports the last one
    // there is.
    const int64_t pastEnd = std::max<int64_t>(fileSize(), first) + kMargin + 1;
    auto estimateFor = [&](int64_t base, int64_t sections, int64_t sectionBytes) {
        return std::max(ClampedOffset(base, sections, sectionBytes, first, pastEnd) - kMargin, first);
    };
    // For section 101 with 1001 points and a 30-byte first line, the estimate is first + 100 ×
    // 4035 − 64.
    int64_t estimate = estimateFor(first, wantedSection - 1, block + firstLineBytes_);
    for (int attempt = 0; attempt < 64; ++attempt) {
        seekOffset_ = static_cast<off_t>(estimate);
        int64_t number = 0;
        ++jumpReads_;
        off_t found = FindSectionLine(seekOffset_, window, &number);
        if (found == -2) return seekFailed();
        if (found == -3) {
            // Past the end of the file: the message names the last section there is.
            currentSection_ = static_cast<int>(std::clamp<int64_t>(LastSectionNumber(), 0, INT_MAX));
            return FailNotSft();
        }
        if (found < 0) return FailNotSft();
        bool atOrBefore = number <= wantedSection;
        // A line found within 16 sections before the target is accepted. A line past the target is
        // accepted only when the estimate is already at the first section and cannot move further
        // back.
        if ((atOrBefore && wantedSection - number <= kReadForward) || (!atOrBefore && estimate <= first)) {
            currentSection_ = static_cast<int>(std::min<int64_t>(number, INT_MAX));
            if (!SeekTo(found)) return seekFailed();
            return true;
        }
        // The average is measured up to the line found: section 91 at first + 363600 gives 363600
        // / 90 = 4040 bytes per section. It is never taken below one value block.
        int64_t averageSection = number > 1 ? (found - first) / (number - 1) : block + firstLineBytes_;
        averageSection = std::max<int64_t>(averageSection, block);
        int64_t next = estimateFor(found, wantedSection - number, averageSection);
        if (!atOrBefore) next = std::min<int64_t>(next, found - block);   // always move back when past it
        else next = std::max<int64_t>(next, found + 1);                     // and forward when before it
        estimate = std::max(next, first);
    }
    // After 64 attempts without a match the reader falls back to section 1.
    if (!SeekTo(firstSectionOffset_)) return seekFailed();
    currentSection_ = 1;
    return true;
}

// Reads the next section line from the current position. When the line is not a section line, it
// searches on in 64 KiB windows starting one byte after where that line began.
bool Reader::ReadSectionLine(Section* section, int64_t* number) {
    std::string line;
    while (true) {
        off_t lineStart = ftello(file_);
        if (!ReadLine(&line)) return false;   // end of the file: reading ends quietly
        if (line.size() < 3) return FailNotSft();
        long long n = 0;
        size_t at = line.find("Section");
        if (at == std::string::npos || !IsSectionLineAt(line, at, &n)) {
            // Not a section line: the reader is out of step (a damaged file).
            // Find the next section line instead of reading value bytes as text.
            int64_t ignored = 0;
            off_t found = -1;
            for (off_t from = lineStart + 1; found == -1;) {
                // -1 means this 64 KiB window holds none, so the search moves on. -3 at end of
                // file or -2 ends the search with a format failure.
                found = FindSectionLine(from, 1 << 16, &ignored);
                from += 1 << 16;
            }
            if (found < 0) return FailNotSft();
            SeekTo(found);
            continue;
        }
        // The section number is clamped to int for currentSection_; *number keeps the full value.
        currentSection_ = static_cast<int>(std::min<long long>(n, INT_MAX));
        *number = n;
        section->number = currentSection_;
        bool semicolon = false;
        section->time = ParseSectionTime(AfterFirstSemicolon(line, &semicolon));
        section->hasValues = false;
        return true;
    }
}

// Reads forward, skipping the value block and space of each earlier section. It returns the wanted
// section or, if that one is missing, the next higher one. A short last block still returns true,
// with hasValues false.
bool Reader::ReadSection(int64_t wantedSection, Section* section, double* values) {
    if (!file_ || points_ == 0) return false;
    const size_t blockBytes = static_cast<size_t>(points_) * 4;
    while (true) {
        Section found;
        int64_t number = 0;
        if (!ReadSectionLine(&found, &number)) return false;
        if (number < wantedSection) {
            // blockBytes + 1 covers the values and the space after them.
            if (fseeko(file_, static_cast<off_t>(blockBytes + 1), SEEK_CUR) != 0) return false;
            continue;
        }
        if (number > wantedSection) {
            // Sections missing from the file: show the next one there is.
            std::printf("Error: FromSect less than j\n");
            std::fflush(stdout);
        }
        *section = found;
        ReadSectionValues(section, values);
        return true;
    }
}

bool Reader::NextSectionLine(Section* section) {
    if (!file_ || points_ == 0) return false;
    int64_t number = 0;
    return ReadSectionLine(section, &number);
}

// Builds each float from little-endian bytes whatever the host order. values must hold points_
// doubles.
bool Reader::ReadSectionValues(Section* section, double* values) {
    const size_t blockBytes = static_cast<size_t>(points_) * 4;
    floats_.resize(points_);
    raw_.resize(blockBytes);
    size_t got = std::fread(raw_.data(), 1, blockBytes, file_);
    section->hasValues = got == blockBytes;
    if (section->hasValues) {
        for (int i = 0; i < points_; ++i) {
            const unsigned char* p = &raw_[static_cast<size_t>(i) * 4];
            uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            float f;
            std::memcpy(&f, &bits, 4);
            values[i] = f;
        }
        // Consumed so that the file position rests on the next section line.
        std::getc(file_);   // the space after the values
    }
    return section->hasValues;
}

// A complete block is skipped together with its space. An incomplete one leaves the position at
// the known end, so the next read finds the end of the file.
bool Reader::SkipSectionValues(Section* section) {
    const int64_t blockEnd = static_cast<int64_t>(ftello(file_)) + 4LL * points_;
    // The size is asked again only when a block seems to reach past it (a
    // recording may still grow while it is read).
    if (blockEnd > knownEnd_) knownEnd_ = fileSize();
    section->hasValues = blockEnd <= knownEnd_;
    SeekTo(section->hasValues ? blockEnd + 1 : knownEnd_);
    return section->hasValues;
}

// Walks every section line from the first one and skips the values. It counts section lines and
// breaks in the numbering and records the first and last complete section. Returns true only when
// reading ended at end of file without a recorded failure; cancel makes it return false at the
// next line.
bool Reader::Survey(SectionSurvey* survey, const FileProgress& progress, const std::atomic<bool>* cancel) {
    *survey = SectionSurvey();
    if (!file_ || points_ == 0) return false;
    if (!SeekTo(firstSectionOffset_)) {
        return SetFailure(Failure::SeekFailed, "Error", "The record file cannot be read.");
    }
    failure_ = Failure();
    knownEnd_ = fileSize();
    const int64_t total = knownEnd_;
    // Progress is reported about every 1/200 of the file, e.g. every 5000 bytes for 1000000 bytes.
    const int64_t step = std::max<int64_t>(total / 200, 1);
    int64_t reported = 0;
    int64_t previous = 0;
    Section section;
    while (NextSectionLine(&section)) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return false;
        ++survey->sectionLines;
        const int64_t number = section.number;
        // Each number that is not the previous one plus one counts once, so 1, 2, 5, 6 gives one
        // jump.
        if (survey->sectionLines > 1 && number != previous + 1) ++survey->numberJumps;
        previous = number;
        // An incomplete last block counts as a section line but not as a complete section.
        if (!SkipSectionValues(&section)) continue;
        if (survey->completeSections++ == 0) {
            survey->firstNumber = number;
            survey->firstTime = section.time;
        }
        survey->lastNumber = number;
        survey->lastTime = section.time;
        const int64_t done = ftello(file_);
        if (progress && done - reported >= step) {
            reported = done;
            progress(done, total);
        }
    }
    if (progress) progress(total, total);
    return failure_.kind == Failure::None;
}

}  // namespace sft
