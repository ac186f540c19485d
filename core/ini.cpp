/*
 * Keeps INI text in memory as sections of tagged items, reads it from a buffer or a file, and
 * writes it back by replacing the file in one step. Reading cuts the bytes into lines with
 * LineSplitter and hands each line to IniObject::ReadLine. ReadLine attaches preceding comment
 * lines to the next section or item and joins numbered "Line" pieces back into one value. Writing
 * serialises through Ini_WriteToString, which splits long values the same way and sorts only when
 * autoSort is set. The Put and Get functions find names trimmed and without regard to ASCII case,
 * store strings escaped and quoted, and parse numbers without the process locale.
 */
#include "core/ini.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLineLength = 255;      // characters of a line that count when reading
constexpr std::size_t kMaxValuePieceLength = 80; // longer values are written as "Line0001"… pieces
constexpr std::size_t kWriteBufferSize = 16384;
constexpr int kTempNameAttempts = 100;          // random names tried before giving up
constexpr std::size_t kMaxHostNameLength = 64;
// Twelve hex digits carry the 48 random bits of a temporary name.
constexpr int kSuffixDigits = 12;
constexpr time_t kLegacyTempAgeSeconds = 3600;   // "ini$$N.CVI" older than this is a leftover
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPieceSuffix = " Line";
constexpr char kSectionStart = '[';
constexpr char kSectionEnd = ']';
constexpr char kValueSeparator = '=';
constexpr char kCommentStart = ';';

struct IniItem {
    std::string tag;
    std::string value;               // as stored: escaped for strings, without the quotes
    bool quoted = false;
    std::vector<std::string> comments;
    int lastPieceNumber = 0;         // while reading: number of the last "Line" piece joined, 0 for a plain item
};

struct IniSection {
    std::string name;
    std::vector<std::string> comments;
    std::vector<IniItem> items;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are case-folded, and other bytes must match exactly; " span " and "Span" are
// equal.
bool NamesEqual(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Splits "Tag Line0003" into "Tag" and 3. Returns false for a plain tag.
bool SplitPieceTag(std::string_view tag, std::string_view* base, int* number) {
    std::size_t digits = 0;
    while (digits < tag.size() && tag[tag.size() - 1 - digits] >= '0' && tag[tag.size() - 1 - digits] <= '9')
        ++digits;
    // More than nine digits are refused so that the number fits in an int. "Tag Line0003" has four
    // digits, the suffix " Line", the base "Tag" and the number 3.
    if (digits == 0 || digits > 9 || tag.size() < digits + kPieceSuffix.size()) return false;
    std::string_view suffix = tag.substr(tag.size() - digits - kPieceSuffix.size(), kPieceSuffix.size());
    // NamesEqual trims blanks, so the leading blank is checked on its own: "TagLine0003" stays a
    // plain tag.
    if (!NamesEqual(suffix, "line") || suffix.front() != ' ') return false;
    std::string_view rest = Trim(tag.substr(0, tag.size() - digits - kPieceSuffix.size()));
    if (rest.empty()) return false;
    int n = 0;
    std::from_chars(tag.data() + tag.size() - digits, tag.data() + tag.size(), n);
    *base = rest;
    *number = n;
    return true;
}

}  // namespace

struct IniObject {
    bool autoSort = false;
    std::vector<IniSection> sections;
    std::vector<std::string> pendingComments;   // read but not yet followed by a section or item
    // Points into sections; it is reset by PutItem when PutItem adds a section, and by each read
    // at its start and end.
    IniSection* readingSection = nullptr;         // section the reader adds items to

    IniSection* FindSection(std::string_view name) {
        for (auto& s : sections)
            if (NamesEqual(s.name, name)) return &s;
        return nullptr;
    }
    IniItem* FindItem(std::string_view section, std::string_view tag) {
        IniSection* s = FindSection(section);
        if (!s) return nullptr;
        for (auto& item : s->items)
            if (NamesEqual(item.tag, tag)) return &item;
        return nullptr;
    }
    IniItem& PutItem(const std::string& section, const std::string& tag) {
        IniSection* s = FindSection(section);
        if (!s) {
            sections.push_back(IniSection{section, {}, {}});
            s = &sections.back();
            readingSection = nullptr;   // the vector may have moved
        }
        for (auto& item : s->items)
            if (NamesEqual(item.tag, tag)) return item;
        s->items.push_back(IniItem{tag, {}, false, {}, 0});
        return s->items.back();
    }

    void ReadLine(std::string_view line);
};

void IniObject::ReadLine(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // Blank lines are dropped, and pending comments stay for the next section or item.
    if (line.empty()) return;

    if (line.front() == kCommentStart) {
        pendingComments.emplace_back(line);
        return;
    }

    if (line.front() == kSectionStart) {
        // The last ']' closes the name, so "[a]b]" names "a]b". Anything but blanks after it drops
        // the whole line, and its comments stay pending.
        std::size_t close = line.rfind(kSectionEnd);
        if (close == std::string_view::npos || !Trim(line.substr(close + 1)).empty()) return;
        // A section is added even when one of that name exists, and the pending comments go with
        // it.
        sections.push_back(IniSection{std::string(Trim(line.substr(1, close - 1))), std::move(pendingComments), {}});
        pendingComments.clear();
        readingSection = &sections.back();
        return;
    }

    std::size_t separator = line.find(kValueSeparator);
    // Lines without '=' are dropped, and so are items before the first section header of this
    // read.
    if (separator == std::string_view::npos || readingSection == nullptr) return;
    std::string_view tag = Trim(line.substr(0, separator));
    std::string_view value = Trim(line.substr(separator + 1));
    // An item with an empty value is not kept at all: "Tag =" leaves the tag unknown.
    if (tag.empty() || value.empty()) return;
    // Only the outer quotes are removed; escapes inside stay as they are for Ini_UnescapeString.
    bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) value = value.substr(1, value.size() - 2);

    std::string_view base;
    int pieceNumber = 0;
    if (SplitPieceTag(tag, &base, &pieceNumber)) {
        auto& items = readingSection->items;
        // "Path Line0001 = ab" followed by "Path Line0002 = cd" gives one item Path with the value
        // "abcd"; a piece out of turn does not join. Comments before a joined piece move to the
        // item.
        if (!items.empty() && items.back().lastPieceNumber > 0 && pieceNumber == items.back().lastPieceNumber + 1 &&
            NamesEqual(items.back().tag, base)) {
            IniItem& joined = items.back();
            joined.value.append(value);
            joined.lastPieceNumber = pieceNumber;
            for (auto& c : pendingComments) joined.comments.push_back(std::move(c));
            pendingComments.clear();
            return;
        }
        // Piece 1 starts an item under the base tag with lastPieceNumber 1, which the next piece
        // can join.
        if (pieceNumber == 1) {
            tag = base;   // first piece of a long value
        } else {
            pieceNumber = 0;   // a stray piece keeps its full tag
        }
    }
    readingSection->items.push_back(
        IniItem{std::string(tag), std::string(value), quoted, std::move(pendingComments), pieceNumber});
    pendingComments.clear();
}

namespace {

// Cuts a byte stream into lines: a line ends at LF, CR or NUL, and a CR LF or
// LF CR pair is one line end. Characters after the first 255 of a line are
// dropped. Works chunk by chunk so that a file of any size is read with a
// bounded buffer.
class LineSplitter {
public:
    explicit LineSplitter(IniObject& ini) : ini_(ini) { line_.reserve(kMaxLineLength); }

    void Feed(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            char c = data[i];
            if (c == '\n' || c == '\r') {
                // "\r\n" and "\n\r" each end one line. "\r\n\r\n" ends two, the second empty,
                // which ReadLine ignores.
                if ((previousEnd_ == '\r' && c == '\n') || (previousEnd_ == '\n' && c == '\r')) {
                    previousEnd_ = 0;   // second half of a pair
                    continue;
                }
                EndLine();
                previousEnd_ = c;
            } else if (c == '\0') {
                // A NUL ends the line too, but it does not pair with a CR or LF that follows it.
                EndLine();
                previousEnd_ = 0;
            } else {
                previousEnd_ = 0;
                // Characters beyond the 255th are skipped, but a line end after them is still
                // seen.
                if (line_.size() < kMaxLineLength) line_.push_back(c);
            }
        }
    }
    // Passes on a last line that has no line end; an empty one is ignored by ReadLine.
    void Finish() { EndLine(); }

private:
    void EndLine() {
        ini_.ReadLine(line_);
        line_.clear();
    }
    IniObject& ini_;
    std::string line_;
    char previousEnd_ = 0;
};

void AppendCommentLines(std::string& out, const std::vector<std::string>& comments) {
    for (const auto& c : comments) {
        out += c;
        out += kLineEnd;
    }
}

void AppendItem(std::string& out, const IniItem& item) {
    AppendCommentLines(out, item.comments);
    auto appendValue = [&](std::string_view piece) {
        if (item.quoted) out += '"';
        out += piece;
        if (item.quoted) out += '"';
        out += kLineEnd;
    };
    if (item.value.size() <= kMaxValuePieceLength) {
        out += item.tag;
        out += " = ";
        appendValue(item.value);
        return;
    }
    // A 200-character value becomes "Tag Line0001 = " with 80 characters, Line0002 with 80 and
    // Line0003 with 40. Each piece is quoted by itself when the item is quoted, and ReadLine joins
    // the pieces back.
    int number = 1;
    for (std::size_t pos = 0; pos < item.value.size(); pos += kMaxValuePieceLength, ++number) {
        char suffix[32];
        // %04d pads the piece number to four digits, which SplitPieceTag reads back since it
        // accepts up to nine.
        std::snprintf(suffix, sizeof suffix, "%s%04d = ", kPieceSuffix.data(), number);
        out += item.tag;
        out += suffix;
        appendValue(std::string_view(item.value).substr(pos, kMaxValuePieceLength));
    }
}

// The sort key of autoSort: trimmed and ASCII-case-folded, the same way names are looked up.
bool NameLess(const std::string& a, const std::string& b) {
    std::string_view x = Trim(a), y = Trim(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [](char p, char q) { return LowerAscii(p) < LowerAscii(q); });
}

// "a.ini" gives ".", "/a.ini" gives "/" and "x/y/a.ini" gives "x/y".
std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The host name as it may stand in a file name.
std::string HostNameForFiles() {
    char host[256] = {};
    // The buffer is zeroed and one byte is kept back, so the name ends with a NUL even when
    // gethostname cuts it off.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    std::string out;
    for (const char* c = host; *c && out.size() < kMaxHostNameLength; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '-' || *c == '.';
        // Anything but ASCII letters, digits, '-' and '.' becomes '_', and at most 64 characters
        // are kept.
        out += plain ? *c : '_';
    }
    return out;
}

// ".<target name>~", the start of every temporary name of that target.
std::string TemporaryPrefix(const std::string& path) { return "." + BaseNameOf(path) + "~"; }

// Reads "<pid>@<host>.<12 hex digits>" after the prefix.
bool ParseTemporaryName(std::string_view rest, long* pid, std::string_view* host) {
    const std::size_t at = rest.find('@');
    const std::size_t dot = rest.rfind('.');
    if (at == std::string_view::npos || at == 0 || dot == std::string_view::npos || dot <= at + 1 ||
        rest.size() - dot - 1 != kSuffixDigits) {
        return false;
    }
    // Only lowercase hex digits are accepted, as CreateTemporary writes them.
    for (char c : rest.substr(dot + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    long value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + at, value);
    // The pid must be a positive decimal that fits in an int, so the cast in ProcessIsGone keeps
    // its value.
    if (ec != std::errc() || end != rest.data() + at || value <= 0 || value > std::numeric_limits<int>::max())
        return false;
    *pid = value;
    *host = rest.substr(at + 1, dot - at - 1);
    return true;
}

// Signal 0 only probes the process. ESRCH means no process has that pid, while a refusal such as
// EPERM counts as still running.
bool ProcessIsGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool IsLegacyTemporary(std::string_view name) {
    return name.size() == 10 && name.substr(0, 5) == "ini$$" && name[5] >= '0' && name[5] <= '9' &&
           name.substr(6) == ".CVI";
}

// Removes the temporaries of this target that writers left behind when they
// were killed: those of processes of this host that no longer run, and old
// ones of earlier versions. Failures to remove are no reason to fail the save.
void RemoveStaleTemporaries(const std::string& directory, const std::string& path) {
    DIR* folder = ::opendir(directory.c_str());
    if (!folder) return;
    const std::string prefix = TemporaryPrefix(path);
    const std::string host = HostNameForFiles();
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        const std::string full = directory + "/" + std::string(name);
        if (name.substr(0, prefix.size()) == prefix) {
            long pid = 0;
            std::string_view writerHost;
            // Pids are compared only for this host, since a process number from another host says
            // nothing here.
            if (ParseTemporaryName(name.substr(prefix.size()), &pid, &writerHost) && writerHost == host &&
                ProcessIsGone(pid)) {
                ::unlink(full.c_str());
            }
        } else if (IsLegacyTemporary(name)) {
            struct stat info {};
            // lstat does not follow a link of that name; only a regular file older than an hour is
            // removed.
            if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                now - info.st_mtime > kLegacyTempAgeSeconds) {
                ::unlink(full.c_str());
            }
        }
    }
    ::closedir(folder);
}

// Creates a new temporary file for the target with a name nobody uses.
int CreateTemporary(const std::string& directory, const std::string& path, mode_t mode, std::string* tempPath) {
    // One generator per thread, seeded once, so writers on different threads do not share its
    // state.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string start = directory + "/" + TemporaryPrefix(path) + std::to_string(::getpid()) + "@" +
                              HostNameForFiles() + ".";
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char suffix[kSuffixDigits + 1];
        // 48 random bits, written as 12 lowercase hex digits.
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        *tempPath = start + suffix;
        const int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // O_EXCL makes creation fail on an existing name, so a file already there is never opened.
        // Any error but EEXIST ends the search at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // After 100 taken names errno is set to EEXIST, which Ini_WriteToFile reports as
    // INI_ERR_NO_TEMP_NAME.
    errno = EEXIST;
    return -1;
}

// A file counts as writable only when the system allows writing and it is not
// marked read-only (no write permission bit at all): root may write anything,
// but a file the user protected stays protected.
bool IsWritable(const std::string& path, const struct stat& info) {
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::string Ini_ErrorText(int code) {
    switch (code) {
        case INI_OK: return "no error";
        case INI_FOUND: return "found";
        case INI_ERR_OUT_OF_MEMORY: return "out of memory";
        case INI_ERR_OPEN_FAILED: return "the file could not be opened or created";
        case INI_ERR_READ_FAILED: return "the file could not be read";
        case INI_ERR_WRITE_FAILED: return "the file could not be written";
        case INI_ERR_NO_TEMP_NAME: return "no free name for a temporary file in the target folder";
        case INI_ERR_READ_ONLY: return "the file is read-only";
        case INI_ERR_BAD_ARGUMENT: return "invalid argument";
        case INI_ERR_INVALID_INTEGER: return "the value is not a valid integer";
        case INI_ERR_INVALID_DOUBLE: return "the value is not a valid floating-point number";
        default: return "unknown error " + std::to_string(code);
    }
}

int StrICmpWithoutSurrWhiteSpace(const std::string& a, const std::string& b) {
    std::string_view x = Trim(a), y = Trim(b);
    std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Returns the difference of the first differing folded bytes, so "abc" against " ABd "
        // gives -1. When one is a prefix of the other, the shorter comes first.
        int d = static_cast<unsigned char>(LowerAscii(x[i])) - static_cast<unsigned char>(LowerAscii(y[i]));
        if (d != 0) return d;
    }
    return (x.size() < y.size()) ? -1 : (x.size() > y.size() ? 1 : 0);
}

IniText Ini_New(int autoSort) {
    // With nothrow, a failed allocation returns a null IniText instead of throwing.
    auto* ini = new (std::nothrow) IniObject;
    if (ini) ini->autoSort = autoSort != 0;
    return ini;
}

void Ini_Dispose(IniText ini) { delete ini; }

int Ini_ReadFromBuffer(IniText ini, const char* data, std::size_t size) {
    // Reading adds to what the object already holds: new sections are appended, not merged with
    // sections of the same name.
    if (!ini || (!data && size > 0)) return INI_ERR_BAD_ARGUMENT;
    try {
        // Items before the first section header of this buffer must not land in a section of an
        // earlier read.
        ini->readingSection = nullptr;
        LineSplitter splitter(*ini);
        splitter.Feed(data, size);
        splitter.Finish();
        ini->readingSection = nullptr;
    } catch (const std::bad_alloc&) {
        // The read stopped part way, so the pointer is dropped and later reads start without a
        // current section.
        ini->readingSection = nullptr;
        return INI_ERR_OUT_OF_MEMORY;
    }
    return INI_OK;
}

int Ini_ReadFromFile(IniText ini, const std::string& path) {
    if (!ini || path.empty()) return INI_ERR_BAD_ARGUMENT;
    // The unique_ptr closes the file on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return INI_ERR_OPEN_FAILED;
    try {
        ini->readingSection = nullptr;
        LineSplitter splitter(*ini);
        std::vector<char> chunk(65536);
        std::size_t got;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) splitter.Feed(chunk.data(), got);
        // On a read error the last unfinished line is not passed on, while the lines read before
        // it stay in the object.
        if (std::ferror(file.get())) {
            ini->readingSection = nullptr;
            return INI_ERR_READ_FAILED;
        }
        splitter.Finish();
        ini->readingSection = nullptr;
    } catch (const std::bad_alloc&) {
        ini->readingSection = nullptr;
        return INI_ERR_OUT_OF_MEMORY;
    }
    return INI_OK;
}

std::string Ini_WriteToString(IniText ini) {
    std::string out;
    if (!ini) return out;
    std::vector<const IniSection*> sections;
    for (const auto& s : ini->sections) sections.push_back(&s);
    // stable_sort keeps sections and items of equal names in their stored order.
    if (ini->autoSort)
        std::stable_sort(sections.begin(), sections.end(),
                         [](const IniSection* a, const IniSection* b) { return NameLess(a->name, b->name); });
    for (const IniSection* s : sections) {
        AppendCommentLines(out, s->comments);
        out += kSectionStart;
        out += s->name;
        out += kSectionEnd;
        out += kLineEnd;
        std::vector<const IniItem*> items;
        for (const auto& item : s->items) items.push_back(&item);
        if (ini->autoSort)
            std::stable_sort(items.begin(), items.end(),
                             [](const IniItem* a, const IniItem* b) { return NameLess(a->tag, b->tag); });
        for (const IniItem* item : items) AppendItem(out, *item);
        // A blank line follows each section.
        out += kLineEnd;
    }
    AppendCommentLines(out, ini->pendingComments);   // comments after the last item
    return out;
}

int Ini_WriteToFile(IniText ini, const std::string& path, std::string* reason) {
    // fail fills reason with the message and, when error is not 0, the system's text for it, then
    // returns code.
    auto fail = [&](int code, const std::string& what, int error) {
        if (reason) *reason = what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
        return code;
    };
    if (!ini || path.empty()) return fail(INI_ERR_BAD_ARGUMENT, "no settings object or no file name", 0);

    struct stat targetInfo {};
    // A failing stat is taken as a missing target, and the write then creates a new file.
    bool targetExists = ::stat(path.c_str(), &targetInfo) == 0;
    if (targetExists) {
        if (S_ISDIR(targetInfo.st_mode)) return fail(INI_ERR_OPEN_FAILED, path + " is a folder", 0);
        if (!IsWritable(path, targetInfo)) return fail(INI_ERR_READ_ONLY, path + " is read-only", 0);
    }

    std::string text;
    try {
        text = Ini_WriteToString(ini);
    } catch (const std::bad_alloc&) {
        return fail(INI_ERR_OUT_OF_MEMORY, "out of memory", 0);
    }

    // The replacement keeps the permissions of the file it replaces.
    mode_t mode = targetExists ? (targetInfo.st_mode & 07777) : 0666;
    std::string directory = DirectoryOf(path);
    // Removing leftovers before creating the new temporary keeps files of killed writers from
    // piling up.
    RemoveStaleTemporaries(directory, path);
    std::string tempPath;
    int fd = CreateTemporary(directory, path, mode, &tempPath);
    if (fd < 0) {
        const int error = errno;
        return fail(error == EEXIST ? INI_ERR_NO_TEMP_NAME : INI_ERR_OPEN_FAILED,
                    "cannot create a temporary file in " + directory, error);
    }
    if (targetExists) ::fchmod(fd, mode);   // the process umask must not loosen or tighten it

    // fdopen takes over fd; once it succeeds, only fclose closes the descriptor.
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return fail(INI_ERR_OPEN_FAILED, "cannot write " + tempPath, error);
    }
    std::setvbuf(file, nullptr, _IOFBF, kWriteBufferSize);
    int error = 0;
    // step keeps the errno of the first step that failed, or EIO when that step left errno at 0.
    auto step = [&](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    errno = 0;
    // Each later step still runs after a failure, so the file is always closed before the
    // temporary is removed.
    bool ok = step(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    ok = step(std::fflush(file) == 0) && ok;
    ok = step(::fsync(::fileno(file)) == 0) && ok;   // the new file is complete on disk before it replaces the old one
    ok = step(std::fclose(file) == 0) && ok;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return fail(INI_ERR_WRITE_FAILED, "cannot write " + path, error);
    }
    // rename() replaces the target in one step: there is no moment without a
    // complete settings file, and a failed rename leaves the old one alone.
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(tempPath.c_str());
        return fail(INI_ERR_WRITE_FAILED, "cannot replace " + path, error);
    }
    // The new name itself reaches the disk with the folder.
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail a save whose rename has already
    // succeeded.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (reason) reason->clear();
    return INI_OK;
}

int Ini_PutInt(IniText ini, const std::string& section, const std::string& tag, int value) {
    if (!ini) return INI_ERR_BAD_ARGUMENT;
    IniItem& item = ini->PutItem(section, tag);
    // Putting replaces the value of an existing tag in place, or adds the section and the tag at
    // the end.
    item.value = std::to_string(value);
    item.quoted = false;
    return INI_OK;
}

int Ini_PutDouble(IniText ini, const std::string& section, const std::string& tag, double value) {
    if (!ini) return INI_ERR_BAD_ARGUMENT;
    // to_chars with precision 16 is "%.16g" in the C locale, whatever locale the
    // window library installed.
    char text[64];
    // 16 significant digits: 0.1 is written as "0.1" and -120 as "-120".
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    IniItem& item = ini->PutItem(section, tag);
    item.value.assign(text, result.ptr);
    item.quoted = false;
    return INI_OK;
}

int Ini_PutString(IniText ini, const std::string& section, const std::string& tag, const std::string& value) {
    if (!ini) return INI_ERR_BAD_ARGUMENT;
    IniItem& item = ini->PutItem(section, tag);
    // Stored escaped and written between quotes; Ini_GetStringCopy undoes the escaping.
    item.value = Ini_EscapeString(value);
    item.quoted = true;
    return INI_OK;
}

int Ini_GetInt(IniText ini, const std::string& section, const std::string& tag, int* value) {
    if (!ini || !value) return INI_ERR_BAD_ARGUMENT;
    const IniItem* item = ini->FindItem(section, tag);
    // A missing item or an empty value returns 0, neither INI_FOUND nor an error, and leaves
    // *value alone.
    if (!item) return 0;
    std::string_view text = Trim(item->value);
    if (text.empty()) return 0;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only an optional sign and decimal digits pass: "12.5", "1e3" and "0x10" are refused.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return INI_ERR_INVALID_INTEGER;
    long long magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + (c - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" still fits, while "+2147483648" is
        // refused just below. Checking inside the loop also stops a long digit string before
        // magnitude can overflow.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return INI_ERR_INVALID_INTEGER;
    }
    long long result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max()) return INI_ERR_INVALID_INTEGER;
    *value = static_cast<int>(result);
    return INI_FOUND;
}

int Ini_GetDouble(IniText ini, const std::string& section, const std::string& tag, double* value) {
    if (!ini || !value) return INI_ERR_BAD_ARGUMENT;
    const IniItem* item = ini->FindItem(section, tag);
    if (!item) return 0;
    std::string_view text = Trim(item->value);
    if (text.empty()) return 0;
    // "inf" is matched trimmed and without regard to case: "INF", "+Inf" and "-inf" are read as
    // infinities.
    if (NamesEqual(text, "inf") || NamesEqual(text, "+inf")) {
        *value = std::numeric_limits<double>::infinity();
        return INI_FOUND;
    }
    if (NamesEqual(text, "-inf")) {
        *value = -std::numeric_limits<double>::infinity();
        return INI_FOUND;
    }
    std::string_view number = text;
    // from_chars accepts no leading '+', so one is removed here; "++1" and "+-1" stay invalid.
    if (number.front() == '+') {
        number.remove_prefix(1);
        if (number.empty() || number.front() == '+' || number.front() == '-') return INI_ERR_INVALID_DOUBLE;
    }
    double parsed = 0.0;
    // from_chars does not depend on the process locale (a comma locale would
    // otherwise misread "0.5").
    auto result = std::from_chars(number.data(), number.data() + number.size(), parsed, std::chars_format::general);
    // The whole text must be a number: "1.5 dB" is refused, and so is "nan".
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() || std::isnan(parsed))
        return INI_ERR_INVALID_DOUBLE;
    *value = parsed;
    return INI_FOUND;
}

int Ini_GetStringCopy(IniText ini, const std::string& section, const std::string& tag, std::string* value) {
    if (!ini || !value) return INI_ERR_BAD_ARGUMENT;
    // The output is emptied first, so a missing item leaves an empty string.
    value->clear();
    std::string raw;
    if (Ini_GetRawString(ini, section, tag, &raw) != INI_FOUND) return 0;
    *value = Ini_UnescapeString(raw);
    return INI_FOUND;
}

int Ini_GetRawString(IniText ini, const std::string& section, const std::string& tag, std::string* value) {
    if (!ini || !value) return INI_ERR_BAD_ARGUMENT;
    const IniItem* item = ini->FindItem(section, tag);
    if (!item) return 0;
    *value = item->value;
    return INI_FOUND;
}

// Sections of the same name read from a file are counted separately.
int Ini_NumberOfSections(IniText ini) { return ini ? static_cast<int>(ini->sections.size()) : 0; }

int Ini_NumberOfItems(IniText ini, const std::string& section) {
    if (!ini) return 0;
    const IniSection* s = ini->FindSection(section);
    return s ? static_cast<int>(s->items.size()) : 0;
}

bool Ini_SectionExists(IniText ini, const std::string& section) { return ini && ini->FindSection(section); }

bool Ini_ItemExists(IniText ini, const std::string& section, const std::string& tag) {
    return ini && ini->FindItem(section, tag);
}

std::string Ini_EscapeString(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control bytes and DEL become "\x" and two lowercase hex digits: byte 0x1B
                // is written as "\x1b".
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += ch;   // bytes of multi-byte characters are copied as they are
                }
        }
    }
    return out;
}

namespace {
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string Ini_UnescapeString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) break;   // a lone backslash at the end stands for nothing
        char next = text[i];
        switch (next) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // "\x41" gives 'A'. "\x4" at the end of the text gives "x4", with the backslash
                // dropped.
                int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    out += 'x';   // not exactly two hex digits: the backslash only quotes the x
                    break;
                }
                char decoded = static_cast<char>(high * 16 + low);
                i += 2;
                if (decoded == '\0') return out;   // a NUL ends the text, as it ends a C string
                out += decoded;
                break;
            }
            // Any other escaped character stands for itself: "\"" gives a quote, "\\" a backslash
            // and "\q" just "q".
            default: out += next; break;
        }
    }
    return out;
}
