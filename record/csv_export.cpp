/*
 * Streams a ".sft" recording into CSV text, one row per section, in the sweep or matrix layout.
 * ExportCsvFile opens the recording through Reader, reads its first line and header and summarizes
 * them, then hands the open reader to ExportCsv. Unless the target is "-", the output goes into a
 * temporary file in the target's folder, which is renamed over the target only after the export
 * and the close both succeed. ExportCsv walks the section lines in order, skips those outside the
 * section range and the time window (compared through TimeKey), and collects rows in a buffer that
 * is written out in chunks. Progress and the cancel flag are checked once per section line.
 */
#include "record/csv_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace sft {
namespace {

// 1 << 16 is 65536 bytes; one row may push the buffer past it, so the reserve in ExportCsv leaves
// room for one more row.
constexpr size_t kFlushBytes = 1 << 16;   // the row buffer goes out when it holds this much
constexpr int kProgressSteps = 400;       // progress reports per export, at most

// std::to_chars without a precision writes the shortest text that reads back as the same float; on
// an error nothing is appended.
void AppendFloat(std::string* out, float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, ec == std::errc() ? end : buffer);
}

// Whole numbers without a fraction ("80000000"), others with the digits it
// takes to read the same double back.
void AppendNumber(std::string* out, double value) {
    char buffer[64];
    std::to_chars_result r{};
    // Below 9e15 a whole double is exact and fits a long long, so 80000000.0 prints as "80000000"
    // instead of the shorter "8e+07" that the double overload would choose; NaN and fractions take
    // the double path.
    if (std::fabs(value) < 9e15 && value == std::floor(value)) {
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    } else {
        r = std::to_chars(buffer, buffer + sizeof buffer, value);
    }
    out->append(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

// Always two digits: 7 gives "07", -3 gives "00" and 123 gives "99".
void AppendTwo(std::string* out, int value) {
    value = std::clamp(value, 0, 99);
    out->push_back(static_cast<char>('0' + value / 10));
    out->push_back(static_cast<char>('0' + value % 10));
}

void AppendDate(std::string* out, const SectionTime& t) {
    char buffer[32];
    // The year is clamped to 0..9999 and zero-padded to four digits.
    std::snprintf(buffer, sizeof buffer, "%04d-", std::clamp(t.year, 0, 9999));
    out->append(buffer);
    AppendTwo(out, t.month);
    out->push_back('-');
    AppendTwo(out, t.day);
}

void AppendClock(std::string* out, const SectionTime& t, int fractionDigits) {
    AppendTwo(out, t.hour);
    out->push_back(':');
    AppendTwo(out, t.minute);
    out->push_back(':');
    AppendTwo(out, t.second);
    // Six digits pad the milliseconds with three zeros (250 ms gives ".250000"); any other
    // positive count gives ".250"; zero or less writes no fraction.
    if (fractionDigits > 0) {
        char buffer[16];
        const int ms = std::clamp(t.millisecond, 0, 999);
        if (fractionDigits == 6) std::snprintf(buffer, sizeof buffer, ".%03d000", ms);
        else std::snprintf(buffer, sizeof buffer, ".%03d", ms);
        out->append(buffer);
    }
}

// Both section bounds and both time bounds are inclusive; an unset time bound does not limit.
bool InWindow(const CsvExportOptions& o, const Section& s) {
    if (s.number < o.firstSection || s.number > o.lastSection) return false;
    const int64_t key = TimeKey(s.time);
    if (o.from && key < TimeKey(*o.from)) return false;
    if (o.to && key > TimeKey(*o.to)) return false;
    return true;
}

// On a short write the error is taken from errno and the buffer is kept; an empty buffer writes
// nothing and still succeeds.
bool Flush(std::string* buffer, FILE* out, CsvExportResult* result) {
    if (!buffer->empty() && std::fwrite(buffer->data(), 1, buffer->size(), out) != buffer->size()) {
        result->error = std::string("Cannot write the CSV file: ") + std::strerror(errno);
        return false;
    }
    buffer->clear();
    return true;
}

// A new file next to the target with an unused name; the caller renames it.
int CreateTemporary(const std::string& target, std::string* tempPath) {
    // No slash means the current folder; a slash at position 0 means the root folder "/".
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Each attempt tries a name such as "out/.a.csv.<12 hex digits>.part" built from 48 random
    // bits. O_EXCL makes open fail with EEXIST on a name in use, and only that error leads to
    // another attempt; success or any other error returns at once, with errno from open.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        *tempPath = folder + "/." + base + suffix + ".part";
        // 0666 and the process umask: the permissions a new file would get.
        const int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // After 100 names in use the caller still gets EEXIST in errno.
    errno = EEXIST;
    return -1;
}

}  // namespace

// Mixed radix: each field is clamped below the factor of the next step (month at most 12 against
// 13, day at most 31 against 32, and so on), so keys compare like (year, month, day, hour, minute,
// second, millisecond). A time without milliseconds counts as .000.
int64_t TimeKey(const SectionTime& t) {
    int64_t key = std::clamp(t.year, 0, 99999);
    key = key * 13 + std::clamp(t.month, 0, 12);
    key = key * 32 + std::clamp(t.day, 0, 31);
    key = key * 24 + std::clamp(t.hour, 0, 23);
    key = key * 60 + std::clamp(t.minute, 0, 59);
    key = key * 61 + std::clamp(t.second, 0, 60);
    key = key * 1000 + (t.hasMillisecond ? std::clamp(t.millisecond, 0, 999) : 0);
    return key;
}

bool ParseExportTime(const std::string& text, SectionTime* time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    char separator = 0;
    // %n stores the count of characters read and is not counted among the seven conversions; it is
    // only set when all seven fields were read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour, &minute,
                    &second, &used) != 7 ||
        (separator != ' ' && separator != 'T')) {
        return false;
    }
    int millisecond = 0;
    std::string_view rest(text.c_str() + used);
    if (!rest.empty()) {
        // The rest must be empty or a dot with one to three digits, weighted 100, 10 and 1: ".5"
        // gives 500 ms, ".25" gives 250 and ".123" gives 123; any other trailing text fails.
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 4) return false;
        int scale = 100;
        for (size_t i = 1; i < rest.size(); ++i, scale /= 10) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            millisecond += (rest[i] - '0') * scale;
        }
    }
    // A second of 60 is accepted; days are only checked against 1..31.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
        minute < 0 || second < 0) {
        return false;
    }
    *time = SectionTime{year, month, day, hour, minute, second, millisecond, true};
    return true;
}

bool ExportCsv(Reader* reader, const HeaderSummary& header, FILE* out, const CsvExportOptions& options,
               const FileProgress& progress, const std::atomic<bool>* cancel, CsvExportResult* result) {
    *result = CsvExportResult();
    result->zeroSpan = header.zeroSpan();
    const int points = reader->points();
    std::vector<double> values(static_cast<size_t>(points));
    std::string buffer;
    // The flush threshold plus one row: up to 16 characters per value and 128 for the date, time
    // and sweep columns.
    buffer.reserve(kFlushBytes + static_cast<size_t>(points) * 16 + 128);

    if (options.layout == CsvLayout::Matrix) {
        // The header row carries XOf for each point, in Hz or, in zero span, seconds from the
        // start of the sweep.
        buffer += header.zeroSpan() ? "Time \\ Sweep time (s)" : "Time \\ Frequency (Hz)";
        for (int i = 0; i < points; ++i) {
            buffer += ", ";
            AppendNumber(&buffer, header.XOf(i));
        }
        buffer += '\n';
    }
    // The columns of the sweep layout are the same for every row.
    std::string sweepColumns;
    if (options.layout == CsvLayout::Sweep) {
        // With 80 MHz to 110 MHz over 501 points the step is (110e6 - 80e6) / 500 = 60000 Hz; in
        // zero span or with fewer than two points the step is 0.
        const double low = header.zeroSpan() ? header.centerHz : header.XOf(0);
        const double high = header.zeroSpan() ? header.centerHz : header.XOf(points - 1);
        const double step = header.zeroSpan() || points < 2 ? 0.0 : (header.stopHz - header.startHz) / (points - 1);
        sweepColumns += ", ";
        AppendNumber(&sweepColumns, low);
        sweepColumns += ", ";
        AppendNumber(&sweepColumns, high);
        sweepColumns += ", ";
        AppendNumber(&sweepColumns, step);
        sweepColumns += ", " + std::to_string(points);
    }

    // A range of sections starts with a jump; when the jump finds no section
    // line (beyond the end, a damaged stretch) the export reads from the first
    // section and takes the numbers as they come.
    if (options.firstSection > 1 && !reader->JumpNear(options.firstSection) && !reader->JumpNear(1)) {
        result->error = reader->failure().title + " " + reader->failure().text;
        return false;
    }
    // The size is at least 1, and the step is a 400th of it but at least 1 byte, so a 40 MB
    // recording reports every 100000 bytes.
    const int64_t total = std::max<int64_t>(reader->fileSize(), 1);
    const int64_t progressStep = std::max<int64_t>(total / kProgressSteps, 1);
    int64_t reported = 0;
    Section section;
    while (reader->NextSectionLine(&section)) {
        // A cancel returns false with an empty error and cancelled set; rows already flushed stay
        // in out.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result->cancelled = true;
            return false;
        }
        if (section.number > options.lastSection) break;   // numbers only grow
        if (!InWindow(options, section)) {
            // Sections outside the window still have their values skipped, so the reader arrives
            // at the next section line.
            reader->SkipSectionValues(&section);
        } else if (!reader->ReadSectionValues(&section, values.data())) {
            ++result->incompleteSections;
        } else {
            // A fraction is written only when the section has milliseconds and wholeSeconds is
            // off: six digits in the sweep layout, three in the matrix layout.
            const int fraction = section.time.hasMillisecond && !options.wholeSeconds ? 1 : 0;
            AppendDate(&buffer, section.time);
            if (options.layout == CsvLayout::Sweep) {
                buffer += ", ";
                AppendClock(&buffer, section.time, fraction * 6);
                buffer += sweepColumns;
            } else {
                buffer += ' ';
                AppendClock(&buffer, section.time, fraction * 3);
            }
            for (int i = 0; i < points; ++i) {
                buffer += ", ";
                AppendFloat(&buffer, static_cast<float>(values[static_cast<size_t>(i)]));
            }
            buffer += '\n';
            ++result->rows;
            if (buffer.size() >= kFlushBytes && !Flush(&buffer, out, result)) return false;
        }
        const int64_t done = reader->position();
        // Progress goes out once the reader has advanced progressStep bytes since the last report.
        if (progress && done - reported >= progressStep) {
            reported = done;
            progress(done, total);
        }
    }
    // Any reader failure other than None fails the export, even after rows were written.
    if (reader->failure().kind != Failure::None) {
        result->error = reader->failure().title + " " + reader->failure().text;
        return false;
    }
    if (!Flush(&buffer, out, result)) return false;
    // fflush pushes the stdio buffer out, so write errors show up before success is reported; the
    // last report then says 100%.
    if (std::fflush(out) != 0) {
        result->error = std::string("Cannot write the CSV file: ") + std::strerror(errno);
        return false;
    }
    if (progress) progress(total, total);
    return true;
}

bool ExportCsvFile(const std::string& sftPath, const std::string& csvPath, const CsvExportOptions& options,
                   const FileProgress& progress, const std::atomic<bool>* cancel, CsvExportResult* result) {
    *result = CsvExportResult();
    Reader reader;
    uint32_t count = 0;
    std::vector<HeaderItem> items;
    if (!reader.Open(sftPath) || !reader.ReadFirstLine(&count) || !reader.ReadHeader(&items)) {
        result->error = reader.failure().title + " " + reader.failure().text;
        // An open failure gets a message built from errno instead of the reader's own text.
        if (reader.failure().kind == Failure::CannotOpen) {
            result->error = "Cannot open the recording " + sftPath + ": " + std::strerror(errno);
        }
        return false;
    }
    const HeaderSummary header = SummarizeHeader(items);
    // Standard output is written directly, without a temporary file, so a failed export leaves its
    // partial rows there.
    if (csvPath == "-") return ExportCsv(&reader, header, stdout, options, progress, cancel, result);

    std::string tempPath;
    const int fd = CreateTemporary(csvPath, &tempPath);
    if (fd < 0) {
        result->error = "Cannot create a file next to " + csvPath + ": " + std::strerror(errno);
        return false;
    }
    // On success the FILE takes over the descriptor; on failure the descriptor is closed and the
    // empty temporary file removed.
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        result->error = "Cannot write " + csvPath + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tempPath.c_str());
        return false;
    }
    bool ok = ExportCsv(&reader, header, out, options, progress, cancel, result);
    // A close error counts only when the export itself succeeded, so an earlier error message is
    // kept.
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        result->error = "Cannot write " + csvPath + ": " + std::strerror(errno);
    }
    // The temporary file lies in the target's folder, so rename stays on one file system and
    // replaces any existing file of that name in one step.
    if (ok && ::rename(tempPath.c_str(), csvPath.c_str()) != 0) {
        ok = false;
        result->error = "Cannot store " + csvPath + ": " + std::strerror(errno);
    }
    // Every failure, cancel included, removes the temporary file; the target is untouched.
    if (!ok) ::unlink(tempPath.c_str());
    return ok;
}

}  // namespace sft
