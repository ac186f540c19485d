// The settings object against real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ini.h"
#include "tests/settings/test_files.h"

namespace fs = std::filesystem;
using test_files::ReadAll;
using test_files::WriteAll;

namespace {

// A fresh folder for one test, removed with all it holds when the object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        path_ = test_files::MakeTempFolder("tivarel-ini").string();
    }
    // The owner's rights are added back first, so a test that made a file read-only still has it
    // removed; the error_code forms keep a failed cleanup from throwing out of the destructor.
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return fs::path(path_) / name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Lets std::unique_ptr hand the settings object back through Ini_Dispose, so each test's objects
// are released even when an ASSERT returns early.
struct IniDeleter {
    void operator()(IniObject* ini) const { Ini_Dispose(ini); }
};
using Ini = std::unique_ptr<IniObject, IniDeleter>;

// The size is passed along with the data, so a NUL inside the text reaches the reader. The object
// is returned even when reading reports an error, so a test can look at what was loaded.
Ini ReadText(const std::string& text) {
    Ini ini(Ini_New(0));
    EXPECT_EQ(Ini_ReadFromBuffer(ini.get(), text.data(), text.size()), 0);
    return ini;
}

}  // namespace

TEST(IniReader, NamesIgnoreCaseAndSurroundingBlanks) {
    // Two headers that differ only in case and blanks still make two sections, but a lookup finds
    // the first one and, within it, the first PrimAdd: 20, not 7 or 9.
    Ini ini = ReadText("[ conn setup ]\r\nPrimAdd=20\r\n  primadd  = 7\r\n[Conn Setup]\r\nPrimAdd = 9\r\n");
    int pad = -1;
    EXPECT_EQ(Ini_GetInt(ini.get(), "Conn Setup", "PrimAdd", &pad), 1);
    EXPECT_EQ(pad, 20) << "the first occurrence of a tag and of a section wins";
    EXPECT_EQ(Ini_GetInt(ini.get(), "  CONN SETUP", "primADD ", &pad), 1);
    EXPECT_EQ(Ini_NumberOfSections(ini.get()), 2);
}

TEST(IniReader, LineRules) {
    // Every kind of line end, leading blanks, a header with trailing junk (not a
    // header: its items go to the previous section), lines without "=", empty
    // tags and values, an item before the first section.
    std::string text = std::string("early = 1\n[A]\r\nx = 1\ry = 2\n\rz = 3") + '\0' + "w = 4\r\n" +
                       "\t  v = 5\n[B] junk\nu = 6\nno equals sign\n = 7\nt =   \n[ C ]  \t\ns=8";
    // Six items land in A: the NUL ends the line with z, so w starts a new line; the tab-indented
    // v counts; "[B] junk" is no header, so u stays in A. The line without "=", the empty tag, the
    // empty value of t and "early", which comes before any section, are all dropped. "[ C ]" with
    // trailing blanks and a tab is a header.
    Ini ini = ReadText(text);
    int v = 0;
    for (const char* tag : {"x", "y", "z", "w", "v", "u"}) EXPECT_EQ(Ini_GetInt(ini.get(), "A", tag, &v), 1) << tag;
    EXPECT_EQ(Ini_NumberOfItems(ini.get(), "A"), 6);
    EXPECT_FALSE(Ini_SectionExists(ini.get(), "B"));
    EXPECT_FALSE(Ini_ItemExists(ini.get(), "A", "t"));
    EXPECT_FALSE(Ini_ItemExists(ini.get(), "A", "early"));
    EXPECT_EQ(Ini_GetInt(ini.get(), "C", "s", &v), 1);
    EXPECT_EQ(v, 8);
    // A pair CR LF CR LF is two line ends, so nothing is merged there.
    Ini pairs = ReadText("[P]\r\n\r\na=1\r\n\r\nb=2\n\r\n\rc=3");
    EXPECT_EQ(Ini_NumberOfItems(pairs.get(), "P"), 3);
}

TEST(IniReader, OnlyThe255FirstCharactersOfALineCount) {
    std::string longValue(10000, '7');
    Ini ini = ReadText("[S]\nlong = " + longValue + "\nnext = 5\n");
    std::string raw;
    ASSERT_EQ(Ini_GetRawString(ini.get(), "S", "long", &raw), 1);
    // Only 255 characters of the line are kept. Without the 7 characters of "long = ", 248 of the
    // 10000 sevens remain.
    EXPECT_EQ(raw.size(), 255u - std::string("long = ").size());
    int next = 0;
    EXPECT_EQ(Ini_GetInt(ini.get(), "S", "next", &next), 1) << "the skipped rest must not swallow the next line";
    EXPECT_EQ(next, 5);
}

TEST(IniReader, BadInputLoadsWhatItCan) {
    std::string binary;
    // Byte i is (i * 7919) & 0xff. The multiplier is odd, so every 256 bytes run through all byte
    // values, NUL, CR and LF among them.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
    const std::string cases[] = {
        "[S]\nbin = " + binary + "\ngood = 1\n",
        "[S]\nquote = \"unbalanced\ngood = 1\n",
        "[S]\nescape = \"bad \\x4 \\\"\ngood = 1\n",
        "[S\n[S]\ngood = 1\n[T",
        "[S]\ngood = 1\n[T]\nx = \"",   // truncated
    };
    // The cases are a binary value, an unclosed quote, broken escapes, unclosed headers and a
    // cut-off last line. In each, the line "good = 1" in S must still load. The two string reads
    // ignore their results; they only have to return.
    for (const auto& text : cases) {
        Ini ini = ReadText(text);
        int good = 0;
        EXPECT_EQ(Ini_GetInt(ini.get(), "S", "good", &good), 1) << text.substr(0, 40);
        EXPECT_EQ(good, 1);
        std::string s;
        Ini_GetStringCopy(ini.get(), "S", "escape", &s);
        Ini_GetStringCopy(ini.get(), "S", "quote", &s);
    }
}

// A result of 1 means the value was read, 0 means the item is absent or blank, and -5021 means the
// text is not an int. On 0 and -5021 the target keeps its -1. The smallest int is written as
// -2147483647 - 1 because the literal 2147483648 does not fit an int. Quotes around a number are
// accepted, but "\"   \"" counts as no value.
TEST(IniGetters, IntegerValues) {
    struct Case {
        const char* value;
        int result;
        int stored;
    } cases[] = {
        {"12", 1, 12},          {"  12  ", 1, 12},       {"\"12\"", 1, 12},  {"-2147483648", 1, -2147483647 - 1},
        {"+5", 1, 5},           {"12abc", -5021, -1},    {"1.5", -5021, -1}, {"2147483648", -5021, -1},
        {"0x10", -5021, -1},    {"\"   \"", 0, -1},      {"-", -5021, -1},
    };
    for (const auto& c : cases) {
        Ini ini = ReadText(std::string("[S]\nk = ") + c.value + "\n");
        int v = -1;
        EXPECT_EQ(Ini_GetInt(ini.get(), "S", "k", &v), c.result) << c.value;
        EXPECT_EQ(v, c.stored) << c.value;
    }
    // A missing tag and a missing section both return 0 and leave the target unchanged.
    Ini ini = ReadText("[S]\n");
    int v = -1;
    EXPECT_EQ(Ini_GetInt(ini.get(), "S", "missing", &v), 0);
    EXPECT_EQ(Ini_GetInt(ini.get(), "Nope", "k", &v), 0);
    EXPECT_EQ(v, -1);
}

// Infinity is accepted in any case and with either sign. nan, a decimal comma, a double sign and
// trailing junk give -5023 and leave the -1 in place.
TEST(IniGetters, DoubleValues) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* value;
        int result;
        double stored;
    } cases[] = {
        {"80", 1, 80.0},      {" -20.5 ", 1, -20.5},  {"1e3", 1, 1000.0},  {"+0.25", 1, 0.25},
        {"inf", 1, inf},      {"INF", 1, inf},        {"+Inf", 1, inf},    {"-inf", 1, -inf},
        {"12abc", -5023, -1}, {"nan", -5023, -1},     {"0,5", -5023, -1},  {"+-1", -5023, -1},
        {"abc", -5023, -1},
    };
    for (const auto& c : cases) {
        Ini ini = ReadText(std::string("[S]\nk = ") + c.value + "\n");
        double v = -1;
        EXPECT_EQ(Ini_GetDouble(ini.get(), "S", "k", &v), c.result) << c.value;
        EXPECT_EQ(v, c.stored) << c.value;
    }
}

TEST(IniWriter, NumbersAndLayout) {
    Ini ini(Ini_New(0));
    Ini_PutInt(ini.get(), "First", "Int", -42);
    Ini_PutDouble(ini.get(), "First", "Eighty", 80.0);
    Ini_PutDouble(ini.get(), "First", "Half", 0.5);
    Ini_PutDouble(ini.get(), "First", "Minus", -20.0);
    Ini_PutDouble(ini.get(), "First", "Float", static_cast<double>(0.1f));
    Ini_PutString(ini.get(), "Second", "Text", "abc");
    // The later put finds "First"/"Int" regardless of case. It replaces the value in place but
    // keeps the first spelling and position. That is why the expected text shows "Int = 7" first
    // under [First].
    Ini_PutInt(ini.get(), "first", "int", 7);   // replaces, names compared without case
    // Each line ends in CR LF, and a blank line follows each section. Strings are quoted. Doubles
    // are written without needless digits: 80.0 becomes 80. The float 0.1f, widened to double,
    // shows 16 significant digits: 0.1000000014901161.
    EXPECT_EQ(Ini_WriteToString(ini.get()),
              "[First]\r\nInt = 7\r\nEighty = 80\r\nHalf = 0.5\r\nMinus = -20\r\n"
              "Float = 0.1000000014901161\r\n\r\n[Second]\r\nText = \"abc\"\r\n\r\n");
}

TEST(IniWriter, StringsAreEscapedAndComeBackUnchanged) {
    const std::string text = std::string("a\"b\\c\td\ne\rf") + '\x01' + '\x7f' + "\xc3\xa9 end";
    // Quote, backslash, tab, LF and CR become backslash-letter pairs. The control bytes 0x01 and
    // 0x7f become \x with two hex digits. The two UTF-8 bytes of the accented letter pass through
    // unchanged.
    EXPECT_EQ(Ini_EscapeString(text), "a\\\"b\\\\c\\td\\ne\\rf\\x01\\x7f\xc3\xa9 end");
    Ini ini(Ini_New(0));
    Ini_PutString(ini.get(), "S", "IP Address", "10.0.0.1\"x");
    Ini_PutString(ini.get(), "S", "Text", text);
    std::string written = Ini_WriteToString(ini.get());
    EXPECT_NE(written.find("IP Address = \"10.0.0.1\\\"x\"\r\n"), std::string::npos) << written;
    Ini back = ReadText(written);
    std::string value = "stale";
    EXPECT_EQ(Ini_GetStringCopy(back.get(), "S", "IP Address", &value), 1);
    EXPECT_EQ(value, "10.0.0.1\"x");
    EXPECT_EQ(Ini_GetStringCopy(back.get(), "S", "Text", &value), 1);
    EXPECT_EQ(value, text);
    EXPECT_EQ(Ini_GetStringCopy(back.get(), "S", "missing", &value), 0);
    EXPECT_EQ(value, "") << "the target is cleared first";

    // Escapes a hand-edited file may hold.
    EXPECT_EQ(Ini_UnescapeString("\\q\\x41\\x4g\\x\\"), "qAx4gx");
    // A decoded NUL ends the string, so "cd" is lost.
    EXPECT_EQ(Ini_UnescapeString("ab\\x00cd"), "ab");
}

TEST(IniWriter, LongValuesAreWrittenInPiecesAndJoinedOnReading) {
    std::string value;
    for (int i = 0; i < 200; ++i) value += static_cast<char>('A' + i % 26);
    Ini ini(Ini_New(0));
    Ini_PutString(ini.get(), "Conn Setup", "Type and Version", value);
    Ini_PutInt(ini.get(), "Conn Setup", "After", 1);
    std::string written = Ini_WriteToString(ini.get());
    // A 200-character value becomes three numbered items of at most 80 characters each: 80, 80 and
    // 40. Each piece is quoted on its own.
    EXPECT_EQ(written, "[Conn Setup]\r\n"
                       "Type and Version Line0001 = \"" + value.substr(0, 80) + "\"\r\n"
                       "Type and Version Line0002 = \"" + value.substr(80, 80) + "\"\r\n"
                       "Type and Version Line0003 = \"" + value.substr(160) + "\"\r\n"
                       "After = 1\r\n\r\n");
    Ini back = ReadText(written);
    std::string read;
    EXPECT_EQ(Ini_GetStringCopy(back.get(), "Conn Setup", "Type and Version", &read), 1);
    EXPECT_EQ(read, value);
    // On reading, the numbered pieces join back into one item, so the section holds two items, and
    // writing it again gives the same text.
    EXPECT_EQ(Ini_NumberOfItems(back.get(), "Conn Setup"), 2);
    EXPECT_EQ(Ini_WriteToString(back.get()), written);

    // An escape cut in two by the split still comes back whole.
    std::string quotes(79, 'x');
    // Escaped, each quote takes two characters. The 80th character is then the backslash before
    // the first quote, and that quote starts the second piece.
    quotes += "\"\"\"";
    Ini_PutString(ini.get(), "Conn Setup", "Type and Version", quotes);
    Ini again = ReadText(Ini_WriteToString(ini.get()));
    EXPECT_EQ(Ini_GetStringCopy(again.get(), "Conn Setup", "Type and Version", &read), 1);
    EXPECT_EQ(read, quotes);
}

TEST(IniWriter, CommentsAreKeptInFrontOfWhatFollowsThem) {
    const std::string text = "; top\r\n[A]\r\n  ; about x\r\nx = 1\r\n\r\n[B]\r\ny = \"t\"\r\n; last\r\n";
    Ini ini = ReadText(text);
    // The indented comment comes back unindented in front of x. The trailing "; last" follows the
    // blank line that closes B. Each comment stays with what comes after it.
    EXPECT_EQ(Ini_WriteToString(ini.get()),
              "; top\r\n[A]\r\n; about x\r\nx = 1\r\n\r\n[B]\r\ny = \"t\"\r\n\r\n; last\r\n");
}

TEST(IniFile, WriteReplacesTheTargetThroughATemporaryFile) {
    TempFolder dir;
    const fs::path target = dir / "defaults.set";
    WriteAll(target, "old");
    // The "ini$$0.CVI" name is taken, and the write must not overwrite it or leave its own
    // temporary behind.
    WriteAll(dir / "ini$$0.CVI", "someone else's");
    Ini ini(Ini_New(0));
    Ini_PutInt(ini.get(), "S", "k", 1);
    ASSERT_EQ(Ini_WriteToFile(ini.get(), target.string()), 0);
    EXPECT_EQ(ReadAll(target), "[S]\r\nk = 1\r\n\r\n");
    EXPECT_EQ(ReadAll(dir / "ini$$0.CVI"), "someone else's") << "an existing temporary name is not reused";
    EXPECT_FALSE(fs::exists(dir / "ini$$1.CVI")) << "the temporary file became the target";

    Ini back(Ini_New(0));
    ASSERT_EQ(Ini_ReadFromFile(back.get(), target.string()), 0);
    int k = 0;
    EXPECT_EQ(Ini_GetInt(back.get(), "S", "k", &k), 1);
    // A missing file is reported as INI_ERR_OPEN_FAILED. A folder only has to give some negative
    // code.
    EXPECT_EQ(Ini_ReadFromFile(back.get(), (dir / "missing.set").string()), INI_ERR_OPEN_FAILED);
    EXPECT_LT(Ini_ReadFromFile(back.get(), dir.path()), 0) << "a folder is not a settings file";
}

TEST(IniFile, FailedWritesLeaveTheOldFileIntact) {
    TempFolder dir;
    const fs::path target = dir / "keep.set";
    const std::string old = "[Old]\r\nk = 1\r\n\r\n";
    Ini ini(Ini_New(0));
    Ini_PutString(ini.get(), "New", "Big", std::string(20000, 'z'));

    // A read-only target is refused before anything is touched.
    WriteAll(target, old);
    // Write rights are removed for everyone. They are given back to the owner once this step is
    // done, so the next step can write and the folder can be removed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Ini_WriteToFile(ini.get(), target.string()), INI_ERR_READ_ONLY);
    EXPECT_EQ(ReadAll(target), old);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);

    // The disk runs out in the middle of the write (file size limit).
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the test process. The 20000-character value does not fit in 4096 bytes.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    int result = Ini_WriteToFile(ini.get(), target.string());
    // The limit and the handler are put back before any EXPECT, so a failed expectation cannot
    // leave them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(result, INI_ERR_WRITE_FAILED);
    EXPECT_EQ(ReadAll(target), old);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "keep.set") << "temporary file left behind";

    // A folder that does not exist.
    EXPECT_LT(Ini_WriteToFile(ini.get(), (dir / "no/such/dir.set").string()), 0);
}

namespace {

// Temporaries of the target in the folder: ".<name>~..." files.
std::vector<std::string> TemporariesOf(const TempFolder& dir, const std::string& target) {
    // Matches on the name's start only, so a temporary of another target, such as
    // ".other.set~...", is not counted.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("." + target + "~", 0) == 0) names.push_back(name);
    }
    return names;
}

// The buffer starts zeroed and gethostname gets one byte less than its size, so the name is always
// NUL-terminated, even if it is cut.
std::string HostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

}  // namespace

TEST(IniFile, WritersKilledDuringASaveNeverBlockTheNextOne) {
    TempFolder dir;
    const fs::path target = dir / "defaults.set";
    WriteAll(target, "old");
    Ini big(Ini_New(0));
    Ini_PutString(big.get(), "S", "Big", std::string(20000, 'z'));

    // Twelve writers die in the middle of their save: past the file-size limit
    // the system ends a process with SIGXFSZ, as kill -9 would, and each
    // leaves its temporary file behind. They are reaped only at the end: until
    // then each counts as a process that still exists, so that the next writer
    // does not clean up after it yet.
    constexpr int kKilledWriters = 12;
    std::vector<pid_t> writers;
    for (int i = 0; i < kKilledWriters; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Inside the child: no core files, a 4096-byte size limit and the default action for
            // SIGXFSZ, so the oversized save ends the child partway through.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            rlimit small{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &small);
            signal(SIGXFSZ, SIG_DFL);
            Ini_WriteToFile(big.get(), target.string());
            _exit(0);   // not reached
        }
        writers.push_back(child);
        siginfo_t info{};
        // WNOWAIT reads the child's status but leaves it unreaped.
        ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
        ASSERT_TRUE(info.si_code == CLD_KILLED && info.si_status == SIGXFSZ) << "writer " << i << " was not killed";
    }
    for (pid_t writer : writers) waitpid(writer, nullptr, 0);
    ASSERT_EQ(TemporariesOf(dir, "defaults.set").size(), static_cast<size_t>(kKilledWriters));
    EXPECT_EQ(ReadAll(target), "old") << "a killed writer leaves the old file";

    // Files that are not stale leftovers of this target: a running writer's
    // (this process), another host's, another target's, an old version's
    // temporary that may still be in use (new) and one that cannot be (old).
    const std::string host = HostName();
    // Uses this process's own pid, which is alive, so a writer must treat the file as in use.
    const std::string mine = ".defaults.set~" + std::to_string(getpid()) + "@" + host + ".0123456789ab";
    const std::string otherHost = ".defaults.set~1@elsewhere.example.0123456789ab";
    // A child that is started and reaped at once gives a pid of a process that no longer exists.
    // It is used only in another target's name, so this target's save must leave that file alone.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string otherTarget = ".other.set~" + std::to_string(gone) + "@" + host + ".0123456789ab";
    for (const std::string& name : {mine, otherHost, otherTarget, std::string("ini$$4.CVI")}) WriteAll(dir / name, "x");
    WriteAll(dir / "ini$$3.CVI", "left by an earlier version");
    // Sets the access and modification times of the earlier version's temporary two hours (7200 s)
    // back. ini$$4.CVI keeps its fresh time and is expected to remain.
    const timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimes((dir / "ini$$3.CVI").c_str(), old), 0);

    Ini ini(Ini_New(0));
    Ini_PutInt(ini.get(), "S", "k", 1);
    std::string reason = "stale";
    // On success the reason, set to "stale" beforehand, must come back empty.
    ASSERT_EQ(Ini_WriteToFile(ini.get(), target.string(), &reason), 0) << reason;
    EXPECT_EQ(reason, "");
    EXPECT_EQ(ReadAll(target), "[S]\r\nk = 1\r\n\r\n");

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {mine, otherHost, otherTarget, "defaults.set", "ini$$4.CVI"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "the killed writers' temporaries and the old version's leftover are gone, "
                                 "the save left none of its own";
}

TEST(IniFile, FailuresComeWithTheSystemsReason) {
    TempFolder dir;
    Ini ini(Ini_New(0));
    Ini_PutInt(ini.get(), "S", "k", 1);
    std::string reason;
    EXPECT_EQ(Ini_WriteToFile(ini.get(), (dir / "no/such/dir.set").string(), &reason), INI_ERR_OPEN_FAILED);
    // The message names the folder the temporary would go in and ends with the system's text for
    // the error.
    EXPECT_EQ(reason, "cannot create a temporary file in " + (dir / "no/such").string() + ": No such file or directory");
    EXPECT_EQ(Ini_WriteToFile(ini.get(), dir.path(), &reason), INI_ERR_OPEN_FAILED);
    // A folder given as the target is refused with INI_ERR_OPEN_FAILED and its own message,
    // without the system's text.
    EXPECT_EQ(reason, dir.path() + " is a folder");
}
