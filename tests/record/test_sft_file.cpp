// The ".sft" record file: what the writer puts into the file, byte for byte,
// and what the reader makes of good, odd and damaged files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "record/csv_export.h"
#include "record/sft_file.h"
#include "tests/record/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file is truncated and written in binary mode, bytes as given.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Built from the byte range, so zero bytes stay in the string.
std::string Floats(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Settings of the two-sweep example recording.
sft::HeaderSettings ExampleSettings() {
    sft::HeaderSettings h;
    h.capTime = 1.0f;
    h.type = "Tivarel,ZRX,1";
    h.version = "2.1";
    h.day = 7;
    h.month = 12;
    h.year = 2026;
    h.mode = "SAN";
    h.centerHz = 95e6;
    h.spanHz = 30e6;
    h.startHz = 80e6;
    h.stopHz = 110e6;
    h.refLevelDbm = -20;
    h.yAxis = 1;
    h.rfAttDb = 10;
    h.rbwHz = 100000;
    h.vbwHz = 300000;
    h.sweepTimeS = 0.5;
    h.points = 3;
    return h;
}

const char* const kExampleHeader =
    "CAPDELAYTIME;1.000000\n"
    "Type;Tivarel,ZRX,1;\n"
    "Version;2.1;\n"
    "Date;7.Dec 26;\n"
    "Mode;SAN;\n"
    "Center Freq;95000000.000000;Hz\n"
    "Freq Offset;0.000000;Hz\n"
    "Span;30000000.000000;Hz\n"
    "x-Axis;LIN;\n"
    "Start;80000000.000000;Hz\n"
    "Stop;110000000.000000;Hz\n"
    "Ref Level;-20.000000;dBm\n"
    "Level Offset;0.000000;dB\n"
    "Ref Position;100.000000;%\n"
    "y-Axis;LOG;\n"
    "Level Range;100;%\n"
    "Rf Att;10.000000;dB\n"
    "El Att;0.000000;dB\n"
    "RBW;100000.000000;Hz\n"
    "VBW;300000.000000;Hz\n"
    "SWT;0.500000;s\n"
    "Trace Mode;WRIT;\n"
    "Detector;AUTOPEAK;\n"
    "Sweep Count;0;\n"
    "Trace 1:;;\n"
    "y-Unit;DBM;\n"
    "x-Unit;s;\n"
    "Values;3;\n";

// Two sections, each a "SectionN;" line with its file time stamp, three 4-byte floats and a
// closing space; these bytes must equal the writer's output for the values in the byte-for-byte
// test.
std::string ExampleBody() {
    return std::string("Section1;2026.12.7_4.51.30:250\n") + Floats({0x00, 0x00, 0x48, 0xC2, 0x00, 0x00, 0x7A, 0xC2, 0x00, 0x00, 0x41, 0xC2}) +
           " " + "Section2;2026.12.7_4.51.31:312\n" +
           Floats({0x00, 0x00, 0x4F, 0xC2, 0x00, 0x00, 0x70, 0xC2, 0x00, 0x00, 0x3E, 0xC2}) + " ";
}

// The reader with what it has read; ok is true only when all three opening steps succeeded.
struct Opened {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    bool ok = false;
};

void OpenAll(const std::string& path, Opened* o) {
    // The && chain stops at the first failing step, so failure() tells about that step.
    o->ok = o->reader.Open(path) && o->reader.ReadFirstLine(&o->count) && o->reader.ReadHeader(&o->items);
}

// Pointers into items; they stay valid only while the vector is unchanged.
std::vector<const sft::HeaderItem*> ItemsOf(const std::vector<sft::HeaderItem>& items, sft::Rule rule) {
    std::vector<const sft::HeaderItem*> out;
    for (const auto& item : items)
        if (item.rule == rule) out.push_back(&item);
    return out;
}

// The bytes of a float as the format stores it (IEEE 754, little-endian),
// made here rather than by the writer under test.
std::string FloatBytes(float value) {
    uint32_t bits = 0;
    // memcpy reads the float's bits without breaking aliasing rules.
    std::memcpy(&bits, &value, 4);
    std::string bytes(4, '\0');
    // Least significant byte first.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// The example header with another number of values.
std::string HeaderWith(int points) {
    std::string header = kExampleHeader;
    // 9 is the length of "Values;3;".
    header.replace(header.find("Values;3;"), 9, "Values;" + std::to_string(points) + ";");
    return header;
}

std::string FirstLine(uint32_t count) {
    char line[32];
    std::snprintf(line, sizeof line, "ENDSTOP;0x%08X\n", count);
    return line;
}

// One section: its line with the given time stamp text, the values, a space.
std::string LiteralSection(long long number, const std::string& stamp, const std::vector<float>& values) {
    std::string bytes = "Section" + std::to_string(number) + ";" + stamp + "\n";
    for (float v : values) bytes += FloatBytes(v);
    return bytes + " ";
}

// Value i of section n is n + i / 1000.
std::vector<float> NumberedValues(long long n, int points) {
    std::vector<float> values(points);
    // For example section 3, value 6 is 3.006, stored as a float.
    for (int i = 0; i < points; ++i) values[i] = static_cast<float>(n + i / 1000.0);
    return values;
}

// A recording whose values encode the section number, written byte by byte.
void WriteNumbered(const std::string& path, int points, const std::vector<int>& numbers, int year = 2026,
                   bool finish = true) {
    // An unfinished recording announces kUnfinishedCount instead of the number of sections.
    std::string bytes = FirstLine(finish ? static_cast<uint32_t>(numbers.size()) : sft::kUnfinishedCount) +
                        HeaderWith(points);
    // Every section gets the same stamp; a short year such as 9 makes each section line shorter.
    const std::string stamp = std::to_string(year) + ".1.2_3.4.5:6";
    for (int n : numbers) bytes += LiteralSection(n, stamp, NumberedValues(n, points));
    WriteAll(path, bytes);
}

}  // namespace

TEST(SftWriter, WorkedExampleByteForByte) {
    TempDir dir;
    const std::string path = dir.File("example.sft");
    sft::Writer w;
    ASSERT_TRUE(w.Create(path));
    ASSERT_TRUE(w.WriteHeader(ExampleSettings()));
    const double first[3] = {-50.0, -62.5, -48.25};
    const double second[3] = {-51.75, -60.0, -47.5};
    // Time fields in order: year, month, day, hour, minute, second, millisecond, and whether
    // milliseconds are present.
    ASSERT_TRUE(w.WriteSectionLine(1, {2026, 12, 7, 4, 51, 30, 250, true}));
    ASSERT_TRUE(w.WriteSectionValues(first, 3));
    ASSERT_TRUE(w.WriteSectionLine(2, {2026, 12, 7, 4, 51, 31, 312, true}));
    ASSERT_TRUE(w.WriteSectionValues(second, 3));

    // While recording the first line announces an unfinished recording.
    EXPECT_EQ(ReadAll(path), std::string("ENDSTOP;0xFFFFFFFF\n") + kExampleHeader + ExampleBody());
    // Finish writes the number of complete sections into the first line.
    ASSERT_TRUE(w.Finish());
    EXPECT_EQ(w.completeSections(), 2u);
    const std::string bytes = ReadAll(path);
    // The counted first line is the same 19 bytes as the unfinished one, so the header and body
    // start where they did before.
    EXPECT_EQ(bytes, std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody());
    EXPECT_EQ(bytes.find('\n'), 18u);   // the first line has 19 bytes
}

TEST(SftWriter, DateLineNamesTheMonth) {
    struct Case { int day, month, year; const char* line; };
    // A day has no leading zero, the month is a three-letter name, and the year keeps its last two
    // digits.
    for (const Case& c : {Case{1, 1, 2011, "Date;1.Jan 11;\n"}, Case{31, 12, 2026, "Date;31.Dec 26;\n"},
                          Case{3, 3, 2011, "Date;3.Mar 11;\n"}}) {
        sft::HeaderSettings h = ExampleSettings();
        h.day = c.day;
        h.month = c.month;
        h.year = c.year;
        EXPECT_NE(sft::FormatHeader(h).find(c.line), std::string::npos) << c.line;
    }
}

TEST(SftWriter, SectionLineAndNamesOutsideTheTables) {
    // Fields are written with no padding.
    EXPECT_EQ(sft::FormatSectionLine(12, {2011, 3, 3, 9, 5, 7, 40, true}), "Section12;2011.3.3_9.5.7:40\n");
    sft::HeaderSettings h = ExampleSettings();
    // Each of these values is outside its name table.
    h.yAxis = 9;
    h.traceMode = -1;
    h.detector = 7;
    h.yUnit = 8;
    h.type = "two\nlines";
    std::string header = sft::FormatHeader(h);
    EXPECT_NE(header.find("y-Axis;UNKNOWN;\n"), std::string::npos);
    EXPECT_NE(header.find("Trace Mode;UNKNOWN;\n"), std::string::npos);
    // A detector outside the table is written as AUTOPEAK, not UNKNOWN.
    EXPECT_NE(header.find("Detector;AUTOPEAK;\n"), std::string::npos);
    // A newline in the text becomes a space.
    EXPECT_NE(header.find("Type;two lines;\n"), std::string::npos);
    // 29 lines, the first line and 28 header lines, as in the example: no line is dropped or
    // added.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 29);
}

TEST(SftWriter, AnalyzerTextCannotFormAKeyOrALine) {
    sft::HeaderSettings h = ExampleSettings();
    // Semicolons become commas and each of "\r" and "\n" becomes a space, so the text cannot start
    // a key or a line.
    h.type = "Evil;Values;2;\r\nStart;0;Hz";
    // Tab, DEL and NUL each become a space; semicolons become commas; bytes of 0x80 and above are
    // kept.
    h.version = std::string("2.41 Values;3;\t\x7f") + '\0' + "\xc3\xa9";
    // A trailing semicolon is turned into a comma too.
    h.mode = "SAN;";
    std::string expected = std::string("ENDSTOP;0xFFFFFFFF\n") + kExampleHeader;
    auto replace = [&](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    replace("Type;Tivarel,ZRX,1;\n", "Type;Evil,Values,2,  Start,0,Hz;\n");
    replace("Version;2.1;\n", "Version;2.41 Values,3,   \xc3\xa9;\n");
    replace("Mode;SAN;\n", "Mode;SAN,;\n");
    EXPECT_EQ(sft::FormatHeader(h), expected);

    // Read back, the recording keeps its own count and frequencies.
    TempDir dir;
    const std::string path = dir.File("forged.sft");
    WriteAll(path, expected + ExampleBody());
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok) << o.reader.failure().text;
    // The forged "Values;2;" inside Type does not change the number of values.
    EXPECT_EQ(o.reader.points(), 3);
    EXPECT_EQ(ItemsOf(o.items, sft::Rule::Type)[0]->text, "Evil,Values,2,  Start,0,Hz");
    // Only the real Start line is taken, not the "Start" inside the Type text.
    EXPECT_EQ(ItemsOf(o.items, sft::Rule::Start).size(), 1u);
    EXPECT_EQ(ItemsOf(o.items, sft::Rule::Start)[0]->value, 80e6);
    // Values is still the 29th line.
    EXPECT_EQ(ItemsOf(o.items, sft::Rule::Values)[0]->line, 29);
}

TEST(SftWriter, ValuesNeverReadFromTheAnalyzerLeaveTheirLinesOut) {
    // Every value the analyzer did not deliver.
    sft::HeaderSettings h = ExampleSettings();
    // Each reset marks a value the analyzer never delivered, and its line is left out.
    h.version.reset();
    h.mode.reset();
    h.freqOffsetHz.reset();
    h.yAxis.reset();
    h.rfAttDb.reset();
    h.elAttDb.reset();
    h.traceMode.reset();
    h.detector.reset();
    h.sweepCount.reset();
    h.yUnit.reset();
    const std::string shortHeader =
        "CAPDELAYTIME;1.000000\n"
        "Type;Tivarel,ZRX,1;\n"
        "Date;7.Dec 26;\n"
        "Center Freq;95000000.000000;Hz\n"
        "Span;30000000.000000;Hz\n"
        "x-Axis;LIN;\n"
        "Start;80000000.000000;Hz\n"
        "Stop;110000000.000000;Hz\n"
        "Ref Level;-20.000000;dBm\n"
        "Level Offset;0.000000;dB\n"
        "Ref Position;100.000000;%\n"
        "Level Range;100;%\n"
        "RBW;100000.000000;Hz\n"
        "VBW;300000.000000;Hz\n"
        "SWT;0.500000;s\n"
        "Trace 1:;;\n"
        "x-Unit;s;\n"
        "Values;3;\n";
    EXPECT_EQ(sft::FormatHeader(h), "ENDSTOP;0xFFFFFFFF\n" + shortHeader);

    // One failed query: only the attenuation line is missing, no "Rf Att;0.000000;dB".
    sft::HeaderSettings one = ExampleSettings();
    one.rfAttDb.reset();
    std::string expected = std::string("ENDSTOP;0xFFFFFFFF\n") + kExampleHeader;
    // 20 is the length of "Rf Att;10.000000;dB\n".
    expected.erase(expected.find("Rf Att;10.000000;dB\n"), 20);
    EXPECT_EQ(sft::FormatHeader(one), expected);

    // The reader takes the shorter header: what is there, and the sections.
    TempDir dir;
    const std::string path = dir.File("unknown.sft");
    // The shorter header with the example's two sections.
    WriteAll(path, "ENDSTOP;0x00000002\n" + shortHeader + ExampleBody());
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok) << o.reader.failure().text;
    using R = sft::Rule;
    std::vector<R> rules;
    for (const auto& item : o.items) rules.push_back(item.rule);
    // Only lines with a known rule become items; Date, x-Axis, Level Offset and the like give
    // none.
    EXPECT_EQ(rules, (std::vector<R>{R::CapDelayTime, R::Type, R::CenterFreq, R::Span, R::Start, R::Stop,
                                     R::RefLevel, R::Rbw, R::Vbw, R::Swt, R::Values}));
    double values[3];
    sft::Section s;
    // Read straight on from the end of the header, without a jump first.
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values));
    // The middle value of the example's second section.
    EXPECT_EQ(values[1], -60.0);
}

TEST(SftWriter, FullDiskStopsTheRecordingWithAValidFirstLine) {
    TempDir dir;
    const std::string path = dir.File("full.sft");
    // A file-size limit stands in for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    sft::Writer w;
    ASSERT_TRUE(w.Create(path));
    ASSERT_TRUE(w.WriteHeader(ExampleSettings()));
    // The limit is set only after the header is written, so the header itself is never cut.
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const double values[3] = {-1, -2, -3};
    int written = 0;
    bool ok = true;
    // Writes until the first failure, at most 99 sections.
    for (int n = 1; ok && n < 100; ++n) {
        ok = w.WriteSectionLine(n, {2026, 1, 1, 0, 0, 0, 0, true}) && w.WriteSectionValues(values, 3);
        if (ok) ++written;
    }
    // The limit is lifted before Finish so it can rewrite the first line.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(ok);
    EXPECT_NE(w.error().find("Cannot write"), std::string::npos) << w.error();
    EXPECT_TRUE(w.Finish()) << w.error();
    // Only sections written in full are counted.
    EXPECT_EQ(static_cast<int>(w.completeSections()), written);

    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(static_cast<int>(o.count), written);
    double read[3];
    sft::Section s;
    int shown = 0;
    // ReadSection runs until it returns false; only sections with values count.
    for (int n = 1; o.reader.ReadSection(n, &s, read); ++n) shown += s.hasValues;
    EXPECT_EQ(shown, written);
    // Reaching the end of the file is not a failure.
    EXPECT_EQ(o.reader.failure().kind, sft::Failure::None);
}

TEST(SftWriter, KilledDuringARecordingLeavesAPlayableFile) {
    TempDir dir;
    const std::string path = dir.File("killed.sft");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child writes sections without end until it is killed.
    if (child == 0) {
        // The recorder's writing steps, without end; each complete section is
        // announced through the pipe.
        close(pipeFds[0]);
        sft::Writer w;
        if (!w.Create(path) || !w.WriteHeader(ExampleSettings())) _exit(1);
        const double values[3] = {-50.0, -62.5, -48.25};
        for (int n = 1;; ++n) {
            // Seconds taken modulo 60 stay a valid time.
            if (!w.WriteSectionLine(n, {2026, 12, 7, 4, 51, n % 60, 0, true}) || !w.WriteSectionValues(values, 3))
                _exit(1);
            // The byte is sent only after the section's values are written.
            if (write(pipeFds[1], "s", 1) != 1) _exit(1);
        }
    }
    close(pipeFds[1]);
    char byte = 0;
    // Each read blocks until the child has announced one more complete section.
    for (int k = 0; k < 25; ++k) ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
    // SIGKILL leaves no chance to run Finish, so the first line keeps the unfinished count.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok) << o.reader.failure().text;
    EXPECT_EQ(o.count, sft::kUnfinishedCount);
    sft::SectionSurvey survey;
    // The survey counts what is actually in the file.
    ASSERT_TRUE(o.reader.Survey(&survey));
    EXPECT_GE(survey.completeSections, 25);
    EXPECT_LE(survey.sectionLines - survey.completeSections, 1) << "at most the section being written is cut";
    // After the survey the reader is sent back to the first section.
    ASSERT_TRUE(o.reader.JumpNear(1));
    double values[3];
    sft::Section s;
    for (int n = 1; n <= survey.completeSections; ++n) {
        ASSERT_TRUE(o.reader.ReadSection(n, &s, values)) << n;
        ASSERT_TRUE(s.hasValues) << n;
        EXPECT_EQ(values[1], -62.5);
    }
}

TEST(SftReader, ReadsTheWorkedExample) {
    TempDir dir;
    const std::string path = dir.File("example.sft");
    WriteAll(path, std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody());
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok) << o.reader.failure().text;
    EXPECT_EQ(o.count, 2u);
    EXPECT_EQ(o.reader.points(), 3);

    std::vector<sft::Rule> rules;
    for (const auto& item : o.items) rules.push_back(item.rule);
    using R = sft::Rule;
    // Version, Freq Offset, x-Axis and other lines with no rule give no item.
    EXPECT_EQ(rules, (std::vector<R>{R::CapDelayTime, R::Type, R::Mode, R::CenterFreq, R::Span, R::Start, R::Stop,
                                     R::RefLevel, R::Rbw, R::Vbw, R::Swt, R::Detector, R::Values}));
    EXPECT_EQ(ItemsOf(o.items, R::Type)[0]->text, "Tivarel,ZRX,1");
    // SAN is not FFT mode.
    EXPECT_FALSE(ItemsOf(o.items, R::Mode)[0]->fft);
    EXPECT_EQ(ItemsOf(o.items, R::CenterFreq)[0]->value, 95e6);
    EXPECT_EQ(ItemsOf(o.items, R::Rbw)[0]->value, 100000.0);
    EXPECT_EQ(ItemsOf(o.items, R::Swt)[0]->value, 0.5);
    // AUTOPEAK maps to detector 0.
    EXPECT_EQ(ItemsOf(o.items, R::Detector)[0]->detector, 0);
    EXPECT_EQ(ItemsOf(o.items, R::Values)[0]->line, 29);

    double values[3] = {};
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(1, &s, values));
    EXPECT_EQ(s.number, 1);
    // The replay text puts ':' between hour, minute and second and '_' before the milliseconds.
    EXPECT_EQ(sft::FormatReplayTime(s.time), "2026.12.7_4:51:30_250");
    EXPECT_EQ(values[0], -50.0);
    EXPECT_EQ(values[1], -62.5);
    EXPECT_EQ(values[2], -48.25);
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values));
    EXPECT_EQ(values[2], -47.5);
    // No section 3: false, with no failure.
    EXPECT_FALSE(o.reader.ReadSection(3, &s, values));
    EXPECT_EQ(o.reader.failure().kind, sft::Failure::None);
}

TEST(SftReader, HeaderRuleVariants) {
    struct Case {
        const char* line;
        sft::Rule rule;
        double value;
        const char* text;
        int detector;
    };
    using R = sft::Rule;
    // Alternative key spellings and detector names with the rule and value each gives.
    const Case cases[] = {
        {"Ref.Level;-35.500000;dBm", R::RefLevel, -35.5, "", 0},
        {"Ref Level;10.000000;dBm", R::RefLevel, 10, "", 0},
        {"TYPE;Analyzer X;", R::Type, 0, "Analyzer X", 0},
        {"Detector;MAXPEAK;", R::Detector, 0, "", 2},
        {"Detector;MINPEAK;", R::Detector, 0, "", 3},
        {"Detector;POS;", R::Detector, 0, "", 2},
        {"Detector;average;", R::Detector, 0, "", 1},
        {"Detector;QPEAK;", R::Detector, 0, "", 6},
        {"RBW;123456.000000;Hz", R::Rbw, 123456, "", 0},
        {"Values;32001;", R::Values, 32001, "", 0},
        {"Values;2;", R::Values, 2, "", 0},
    };
    for (const Case& c : cases) {
        std::vector<sft::HeaderItem> items;
        std::string message;
        ASSERT_TRUE(sft::MatchHeaderLine(c.line, &items, &message)) << c.line;
        ASSERT_EQ(items.size(), 1u) << c.line;
        EXPECT_EQ(items[0].rule, c.rule) << c.line;
        // Only the field that the rule fills is compared.
        if (c.rule == R::Type) EXPECT_EQ(items[0].text, c.text);
        else if (c.rule == R::Detector) EXPECT_EQ(items[0].detector, c.detector) << c.line;
        else EXPECT_EQ(items[0].value, c.value) << c.line;
    }
}

TEST(SftReader, KeysCountOnlyAtTheStartOfAHeaderLine) {
    using R = sft::Rule;
    struct Case {
        const char* line;
        std::vector<R> rules;
    };
    // A key counts only at the very start of the line followed at once by ';'; other lines are
    // accepted but give no item.
    const Case cases[] = {
        {"Mode;FFT;", {R::Mode}},
        {"Trace Mode;AVER;", {}},            // the trace mode, not the analyzer's mode
        {"Trace Mode;WRIT;", {}},
        {"Span;5;Hz", {R::Span}},
        {"xSpan;5;Hz", {}},
        {" Span;5;Hz", {}},
        {"Span 5;Hz", {}},                   // the whole key, then ";"
        {"Version;2.41 Values;3;", {}},      // a forged key inside a value
        {"Type;Start;1;Hz", {R::Type}},
        {"Ref Level;-10;dBm", {R::RefLevel}},
        {"Ref.Level;-10;dBm", {R::RefLevel}},
        {"Detector x;PEAKY;", {}},
    };
    for (const Case& c : cases) {
        std::vector<sft::HeaderItem> items;
        std::string message;
        // Each of these lines is accepted, with or without an item.
        ASSERT_TRUE(sft::MatchHeaderLine(c.line, &items, &message)) << c.line;
        std::vector<R> rules;
        for (const auto& item : items) rules.push_back(item.rule);
        EXPECT_EQ(rules, c.rules) << c.line;
    }
}

TEST(SftReader, TheRestOfALongLineIsNeverALine) {
    TempDir dir;
    const std::string path = dir.File("long lines.sft");
    // The reader reads 79 characters at a time: the rest of the Type line
    // would read "Values;2;", and a line of exactly 79 characters is followed
    // by a real line.
    const std::string longType = "Type;" + std::string(74, 'x') + "Values;2;\n";
    // 12 + 67 = 79 characters and the newline make 80 bytes.
    const std::string exact79 = "Freq Offset;" + std::string(67, '0') + "\n";
    ASSERT_EQ(exact79.size(), 80u);
    // The Trace Mode line gives no item, as in the key test.
    WriteAll(path, FirstLine(2) + "CAPDELAYTIME;1.000000\n" + longType + exact79 + "Span;7;Hz\n" +
                       "Trace Mode;AVER;\nValues;3;\n" + ExampleBody());
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok) << o.reader.failure().text;
    EXPECT_EQ(o.reader.points(), 3);
    using R = sft::Rule;
    std::vector<R> rules;
    for (const auto& item : o.items) rules.push_back(item.rule);
    // The Values item comes from "Values;3;", not from the tail of the Type line.
    EXPECT_EQ(rules, (std::vector<R>{R::CapDelayTime, R::Type, R::Span, R::Values}));
    // The Type text is what the first 79 characters hold after "Type;".
    EXPECT_EQ(ItemsOf(o.items, R::Type)[0]->text, std::string(74, 'x'));
    EXPECT_EQ(ItemsOf(o.items, R::Span)[0]->value, 7);
    // Six header lines: each long line counts once, with its rest.
    EXPECT_EQ(o.reader.headerLines().size(), 6u);
    double values[3];
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values));
    // The first value of the example's second section.
    EXPECT_EQ(values[0], -51.75);
}

TEST(SftReader, ValuesIsAWholeNumberFrom2To32001) {
    // A trailing ';' may be missing, spaces around the number and a trailing "\r" are allowed.
    for (auto [line, points] : {std::pair{"Values;3;", 3}, {"Values;3", 3}, {"Values; 32001 ;", 32001},
                                {"Values;2;\r", 2}}) {
        std::vector<sft::HeaderItem> items;
        std::string message;
        ASSERT_TRUE(sft::MatchHeaderLine(line, &items, &message)) << line;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].points, points) << line;
    }
    // Fractions, signs, exponents, hex, overflowing digits and blanks are all refused.
    for (const char* line : {"Values;2.5;", "Values;2x;", "Values;3.0;", "Values;+3;", "Values;1e3;",
                             "Values;99999999999999999999999;", "Values;0x10;", "Values; ;"}) {
        std::vector<sft::HeaderItem> items;
        std::string message;
        EXPECT_FALSE(sft::MatchHeaderLine(line, &items, &message)) << line;
        EXPECT_NE(message.find("must be a whole number between 2 and 32001"), std::string::npos) << message;
    }
    std::vector<sft::HeaderItem> items;
    std::string message;
    ASSERT_FALSE(sft::MatchHeaderLine("Values;2.5;", &items, &message));
    EXPECT_EQ(message, "The selected *.sft file format is not correct!\n The number of values per section (2.5) "
                       "must be a whole number between 2 and 32001.");
}

TEST(SftReader, RefusedHeaderLines) {
    // Each refused line fails with the format message.
    for (const char* line : {"Detector;PEAKY;", "Detector;", "Values;1;", "Values;32002;", "Values;-5;",
                             "Values;nan;", "Values;;"}) {
        std::vector<sft::HeaderItem> items;
        std::string message;
        EXPECT_FALSE(sft::MatchHeaderLine(line, &items, &message)) << line;
        EXPECT_NE(message.find("The selected *.sft file format is not correct!"), std::string::npos) << line;
    }
    std::vector<sft::HeaderItem> items;
    std::string message;
    // Lines that hold a key but no value after a semicolon are skipped.
    for (const char* line : {"Center Freq 95 MHz", "Span;;Hz", "SWT;inf;s", "Start;abc;Hz", "Version;1;"}) {
        EXPECT_TRUE(sft::MatchHeaderLine(line, &items, &message)) << line;
    }
    EXPECT_TRUE(items.empty());
}

TEST(SftReader, LineParsers) {
    float f = 7;
    // -1: the key is not in the line.
    EXPECT_EQ(sft::GetValue("Span;30000000.000000;Hz", "RBW", &f), -1);
    // 0: the key is found but has no semicolon after it, and f is left unchanged.
    EXPECT_EQ(sft::GetValue("Span 30", "Span", &f), 0);
    EXPECT_EQ(f, 7);
    // The value follows the first semicolon of the line, not the key.
    EXPECT_EQ(sft::GetValue("CAPDELAYTIME;0.250000", "DELAY", &f), 1);
    EXPECT_EQ(f, 0.25f);
    std::string word;
    EXPECT_EQ(sft::GetStr("Detector;AUTOPEAK;", "ignored", &word), 1);
    // The word is the rest of the line after the first semicolon, trailing ';' included.
    EXPECT_EQ(word, "AUTOPEAK;");
    EXPECT_EQ(sft::GetStr("Detektor;AUTOPEAK;", "Detektor", &word), -1);
}

TEST(SftReader, SweepTimeUnitsAgreeBothWays) {
    // Outside FFT mode the window holds milliseconds and the file holds seconds: 500 ms is 0.5 s.
    EXPECT_DOUBLE_EQ(sft::SweepTimeToFile(500.0, false), 0.5);
    EXPECT_DOUBLE_EQ(sft::SweepTimeFromFile(0.5, false), 500.0);
    // In FFT mode the window holds microseconds: 250 µs is 0.00025 s.
    EXPECT_DOUBLE_EQ(sft::SweepTimeToFile(250.0, true), 0.00025);
    EXPECT_DOUBLE_EQ(sft::SweepTimeFromFile(sft::SweepTimeToFile(250.0, true), true), 250.0);
}

TEST(SftReader, InterruptedRecordingIsAccepted) {
    TempDir dir;
    const std::string path = dir.File("interrupted.sft");
    std::vector<int> numbers;
    for (int n = 1; n <= 40; ++n) numbers.push_back(n);
    // 40 sections of 5 points, with the unfinished count in the first line.
    WriteNumbered(path, 5, numbers, 2026, false);
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.count, sft::kUnfinishedCount);
    // The slide works from the last section line in the file.
    EXPECT_EQ(o.reader.EffectiveSectionCount(), 40u);
    std::vector<double> values(5);
    sft::Section s;
    int n = 0;
    while (o.reader.ReadSection(n + 1, &s, values.data())) ++n;
    EXPECT_EQ(n, 40);
}

TEST(SftReader, RecordingStoppedDuringASweep) {
    TempDir dir;
    const std::string path = dir.File("stopped.sft");
    // A final section line with no values after it.
    WriteAll(path, std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody() +
                       "Section3;2026.12.7_4.51.32:374\n");
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    // The count is the first line's, not the number of section lines.
    EXPECT_EQ(o.count, 2u);
    double values[3] = {};
    sft::Section s;
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(o.reader.ReadSection(n, &s, values));
        EXPECT_TRUE(s.hasValues);
    }
    // The third line is still returned, marked as having no values.
    ASSERT_TRUE(o.reader.ReadSection(3, &s, values));
    EXPECT_EQ(s.number, 3);
    EXPECT_FALSE(s.hasValues);
    EXPECT_EQ(sft::FormatReplayTime(s.time), "2026.12.7_4:51:32_374");
    // The line's time with the previous values.
    EXPECT_EQ(values[0], -51.75);
    EXPECT_EQ(values[2], -47.5);
    EXPECT_FALSE(o.reader.ReadSection(4, &s, values));
    EXPECT_EQ(o.reader.failure().kind, sft::Failure::None);
}

TEST(SftReader, SectionLinesWithoutMilliseconds) {
    TempDir dir;
    const std::string path = dir.File("noms.sft");
    // Stamps with no ":ms" part.
    WriteAll(path, FirstLine(2) + kExampleHeader + LiteralSection(1, "2026.12.7_4.51.30", {-1, -2, -3}) +
                       LiteralSection(2, "2026.12.7_4.51.31", {-4, -5, -6}));
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    double values[3] = {};
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values));
    EXPECT_FALSE(s.time.hasMillisecond);
    EXPECT_EQ(values[1], -5);
    EXPECT_EQ(sft::FormatReplayTime(s.time), "2026.12.7_4:51:31");
    // The history text pads day and hour to two places with a space and ends with a tab.
    EXPECT_EQ(sft::FormatStampText(s.time), "2026.12. 7_ 4:51:31\t");
}

TEST(SftReader, JumpLandsOnTheWantedSection) {
    TempDir dir;
    // Normal section lines, and short ones (year 9) for which the first estimate overshoots.
    for (int year : {2026, 9}) {
        // The same path is written again for each year.
        const std::string path = dir.File("numbered.sft");
        std::vector<int> numbers;
        for (int n = 1; n <= 3000; ++n) numbers.push_back(n);
        // 3000 sections of 7 points.
        WriteNumbered(path, 7, numbers, year);
        for (int wanted : {1, 2, 17, 1500, 2999, 3000}) {
            Opened o;
            OpenAll(path, &o);
            ASSERT_TRUE(o.ok);
            ASSERT_TRUE(o.reader.JumpNear(wanted)) << o.reader.failure().text;
            // At most three reads to land on the section.
            EXPECT_LE(o.reader.jumpReads(), 3) << wanted;
            std::vector<double> values(7);
            sft::Section s;
            ASSERT_TRUE(o.reader.ReadSection(wanted, &s, values.data())) << wanted;
            EXPECT_EQ(s.number, wanted);
            // The first value holds the section number itself, so a wrong landing shows here.
            EXPECT_DOUBLE_EQ(values[0], wanted) << "year " << year;
            // 1e-3 allows for float rounding of values near 3000.
            EXPECT_NEAR(values[6], wanted + 0.006, 1e-3);
        }
    }
}

TEST(SftReader, JumpBeyondTheEndWarns) {
    TempDir dir;
    const std::string path = dir.File("short.sft");
    WriteNumbered(path, 7, {1, 2, 3});
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    // 5000 is beyond the three sections.
    EXPECT_FALSE(o.reader.JumpNear(5000));
    EXPECT_EQ(o.reader.failure().kind, sft::Failure::NotSftFormat);
    EXPECT_EQ(o.reader.failure().title, "Warning:");
    EXPECT_NE(o.reader.failure().text.find("File is not according to the sft format!\n The last Section is "),
              std::string::npos);
    EXPECT_EQ(o.reader.failure().text,
              "File is not according to the sft format!\n The last Section is 3\n The total section is 3.");
}

TEST(SftReader, MissingSectionsAreNotReadAsText) {
    TempDir dir;
    const std::string path = dir.File("gap.sft");
    // Section 3 is missing.
    WriteNumbered(path, 40, {1, 2, 4, 5});
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    std::vector<double> values(40);
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values.data()));
    // The reader prints a message on stdout when it passes the wanted number.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(o.reader.ReadSection(3, &s, values.data()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: FromSect less than j\n");
    // Asked for section 3, the reader gives section 4 and its values rather than reading values as
    // text.
    EXPECT_EQ(s.number, 4);
    EXPECT_DOUBLE_EQ(values[0], 4);
    ASSERT_TRUE(o.reader.ReadSection(5, &s, values.data()));
    EXPECT_DOUBLE_EQ(values[0], 5);
}

TEST(SftReader, DamagedFilesGiveMessages) {
    TempDir dir;
    const std::string good = std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody();
    struct Case {
        const char* name;
        std::string bytes;
        sft::Failure::Kind kind;
    };
    const Case cases[] = {
        {"empty", "", sft::Failure::Format},
        {"no semicolon in the first line", "ENDSTOP 2\n" + std::string(kExampleHeader), sft::Failure::Format},
        {"no count", "ENDSTOP;zz\n" + std::string(kExampleHeader), sft::Failure::Format},
        {"header without Values", good.substr(0, good.find("Values;")), sft::Failure::Format},
        {"unknown detector", std::string("ENDSTOP;0x1\nDetector;WHATEVER;\nValues;3;\n"), sft::Failure::Format},
        {"too many values", std::string("ENDSTOP;0x1\nValues;40000;\n"), sft::Failure::Format},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("damaged.sft");
        WriteAll(path, c.bytes);
        Opened o;
        OpenAll(path, &o);
        EXPECT_FALSE(o.ok) << c.name;
        EXPECT_EQ(o.reader.failure().kind, c.kind) << c.name;
        EXPECT_FALSE(o.reader.failure().text.empty()) << c.name;
    }
    sft::Reader reader;
    EXPECT_FALSE(reader.Open(dir.File("missing.sft")));
    EXPECT_EQ(reader.failure().title, "!Notice:");
}

TEST(SftReader, ResynchronisesAfterADamagedSectionLine) {
    TempDir dir;
    const std::string path = dir.File("junk.sft");
    std::string bytes = std::string("ENDSTOP;0x00000002\n") + kExampleHeader;
    std::string body = ExampleBody();
    // A damaged first section line; the second section must still be found.
    body.replace(0, 8, "Sxctio#1");
    WriteAll(path, bytes + body);
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    double values[3] = {};
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(1, &s, values));
    // Reading on, the reader finds the second section.
    EXPECT_EQ(s.number, 2);
    EXPECT_EQ(values[0], -51.75);
}

TEST(SftReader, LongestTraces) {
    TempDir dir;
    const std::string path = dir.File("long.sft");
    WriteNumbered(path, sft::kMaxValues, {1, 2, 3});
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.reader.points(), 32001);
    ASSERT_TRUE(o.reader.JumpNear(3));
    std::vector<double> values(32001);
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(3, &s, values.data()));
    // The last value of section 3 is 3 + 32000 / 1000 = 35.
    EXPECT_NEAR(values[32000], 3 + 32.0, 1e-3);
}

TEST(SftReader, HugeSectionNumbersAreClampedNotOverflowed) {
    TempDir dir;
    const std::string path = dir.File("huge.sft");
    // A damaged section number of 18 digits between ordinary ones.
    WriteAll(path, FirstLine(3) + HeaderWith(7) + LiteralSection(1, "2026.1.2_3.4.5:6", NumberedValues(1, 7)) +
                       LiteralSection(999999999999999999LL, "2026.1.2_3.4.5:6", NumberedValues(2, 7)) +
                       LiteralSection(3, "2026.1.2_3.4.5:6", NumberedValues(3, 7)));
    // Targets from the middle up to INT64_MAX; none may overflow the jump arithmetic.
    for (int64_t wanted : {int64_t{2}, int64_t{3}, int64_t{1} << 40, int64_t{1} << 62, INT64_MAX}) {
        Opened o;
        OpenAll(path, &o);
        ASSERT_TRUE(o.ok);
        std::vector<double> values(7, 0.0);
        sft::Section s;
        if (o.reader.JumpNear(wanted)) {
            // Wherever it lands, what follows is read as sections.
            ASSERT_TRUE(o.reader.ReadSection(wanted, &s, values.data())) << wanted;
            EXPECT_TRUE(s.hasValues) << wanted;
        } else {
            EXPECT_EQ(o.reader.failure().kind, sft::Failure::NotSftFormat) << wanted;
        }
    }
    // Far beyond the end: the message names the last section there is.
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    // The message names 3 as the last section, not the huge damaged number.
    EXPECT_FALSE(o.reader.JumpNear(INT64_MAX));
    EXPECT_EQ(o.reader.failure().text,
              "File is not according to the sft format!\n The last Section is 3\n The total section is 3.");
}

TEST(SftReader, SurveyCountsWhatTheFileHolds) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        int64_t lines, complete, first, last, jumps;
    };
    std::vector<int> twenty;
    for (int n = 1; n <= 20; ++n) twenty.push_back(n);
    const std::string full = dir.File("full.sft");
    // 20 sections of 501 points, each more than 2004 bytes of values.
    WriteNumbered(full, 501, twenty);
    const std::string fullBytes = ReadAll(full);
    // Sections 1, 2, 4 and 5: one jump in the numbering.
    std::string gap = FirstLine(4) + HeaderWith(3);
    for (int n : {1, 2, 4, 5}) gap += LiteralSection(n, "2026.1.2_3.4.5:6", {1, 2, 3});
    std::string damaged = std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody();
    // The first section line is damaged; only section 2 remains.
    damaged.replace(damaged.find("Section1;"), 8, "Sxctio#1");
    // Expected section lines, complete sections, first and last number, and jumps in the
    // numbering.
    const Case cases[] = {
        {"whole", fullBytes, 20, 20, 1, 20, 0},
        // Cut to a tenth: the first line still announces 20.
        {"cut to a tenth", fullBytes.substr(0, fullBytes.size() / 10), 2, 1, 1, 1, 0},
        {"stopped during a sweep",
         std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody() + "Section3;2026.12.7_4.51.32:374\n", 3,
         2, 1, 2, 0},
        {"missing section", gap, 4, 4, 1, 5, 1},
        {"damaged section line", damaged, 1, 1, 2, 2, 0},
        {"header only", std::string("ENDSTOP;0x00000000\n") + kExampleHeader, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("survey.sft");
        WriteAll(path, c.bytes);
        Opened o;
        OpenAll(path, &o);
        ASSERT_TRUE(o.ok) << c.name;
        sft::SectionSurvey survey;
        std::vector<int64_t> progress;
        // The callback gets the bytes done and the total.
        EXPECT_TRUE(o.reader.Survey(&survey, [&](int64_t done, int64_t) { progress.push_back(done); })) << c.name;
        EXPECT_EQ(survey.sectionLines, c.lines) << c.name;
        EXPECT_EQ(survey.completeSections, c.complete) << c.name;
        EXPECT_EQ(survey.firstNumber, c.first) << c.name;
        EXPECT_EQ(survey.lastNumber, c.last) << c.name;
        EXPECT_EQ(survey.numberJumps, c.jumps) << c.name;
        // Progress never goes backwards.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << c.name;
        ASSERT_FALSE(progress.empty());
        // The last report equals the whole file size.
        EXPECT_EQ(progress.back(), static_cast<int64_t>(c.bytes.size())) << c.name;
        // The reader can go back to the first section afterwards.
        if (c.complete > 0) {
            // The survey moved through the file, so the reader jumps back first.
            ASSERT_TRUE(o.reader.JumpNear(1));
            std::vector<double> values(o.reader.points());
            sft::Section s;
            ASSERT_TRUE(o.reader.ReadSection(c.first, &s, values.data())) << c.name;
            EXPECT_EQ(s.number, c.first);
        }
    }
    Opened o;
    OpenAll(full, &o);
    ASSERT_TRUE(o.ok);
    sft::SectionSurvey survey;
    // Before any survey the time fields are all zero.
    EXPECT_EQ(sft::FormatReplayTime(survey.firstTime), "0.0.0_0:0:0_0");
    ASSERT_TRUE(o.reader.Survey(&survey));
    EXPECT_EQ(sft::FormatReplayTime(survey.lastTime), "2026.1.2_3:4:5_6");
    std::atomic<bool> cancel{true};
    // A cancel flag already set makes the survey return false.
    EXPECT_FALSE(o.reader.Survey(&survey, {}, &cancel));
}

// ---------------------------------------------------------------- CSV export

namespace {

struct Exported {
    bool ok = false;
    std::string text;
    sft::CsvExportResult result;
};

// The folder is removed when this returns; the output text has been read by then.
Exported ExportBytes(const std::string& sftBytes, const sft::CsvExportOptions& options) {
    TempDir dir;
    WriteAll(dir.File("in.sft"), sftBytes);
    Exported e;
    // No progress callback and no cancel flag.
    e.ok = sft::ExportCsvFile(dir.File("in.sft"), dir.File("out.csv"), options, {}, nullptr, &e.result);
    e.text = ReadAll(dir.File("out.csv"));
    return e;
}

}  // namespace

TEST(SftCsvExport, TheWorkedExampleInBothLayouts) {
    const std::string example = std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody();
    struct Case {
        const char* name;
        sft::CsvLayout layout;
        bool wholeSeconds;
        const char* expected;
    };
    // Sweep rows: date, time, start, stop, step (30 MHz over 2 gaps, 15 MHz), number of values,
    // then the values; the matrix heads each column with start plus i times the step.
    const Case cases[] = {
        {"sweep", sft::CsvLayout::Sweep, false,
         "2026-12-07, 04:51:30.250000, 80000000, 110000000, 15000000, 3, -50, -62.5, -48.25\n"
         "2026-12-07, 04:51:31.312000, 80000000, 110000000, 15000000, 3, -51.75, -60, -47.5\n"},
        {"sweep, whole seconds", sft::CsvLayout::Sweep, true,
         "2026-12-07, 04:51:30, 80000000, 110000000, 15000000, 3, -50, -62.5, -48.25\n"
         "2026-12-07, 04:51:31, 80000000, 110000000, 15000000, 3, -51.75, -60, -47.5\n"},
        {"matrix", sft::CsvLayout::Matrix, false,
         "Time \\ Frequency (Hz), 80000000, 95000000, 110000000\n"
         "2026-12-07 04:51:30.250, -50, -62.5, -48.25\n"
         "2026-12-07 04:51:31.312, -51.75, -60, -47.5\n"},
    };
    for (const Case& c : cases) {
        sft::CsvExportOptions options;
        options.layout = c.layout;
        options.wholeSeconds = c.wholeSeconds;
        Exported e = ExportBytes(example, options);
        ASSERT_TRUE(e.ok) << c.name << ": " << e.result.error;
        EXPECT_EQ(e.text, c.expected) << c.name;
        EXPECT_EQ(e.result.rows, 2);
        EXPECT_FALSE(e.result.zeroSpan);
    }
}

TEST(SftCsvExport, ZeroSpanColumnsAreTimes) {
    std::string header = kExampleHeader;
    // 21, 21 and 20 are the lengths of the replaced texts.
    header.replace(header.find("Start;80000000.000000"), 21, "Start;95000000.000000");
    header.replace(header.find("Stop;110000000.000000"), 21, "Stop;95000000.000000");
    header.replace(header.find("Span;30000000.000000"), 20, "Span;0.000000");
    const std::string bytes = "ENDSTOP;0x00000002\n" + header + ExampleBody();
    sft::CsvExportOptions matrix;
    matrix.layout = sft::CsvLayout::Matrix;
    Exported m = ExportBytes(bytes, matrix);
    ASSERT_TRUE(m.ok) << m.result.error;
    // Start equal to stop with a span of 0 is zero span.
    EXPECT_TRUE(m.result.zeroSpan);
    // Columns become sweep times: 0.5 s over 2 gaps gives 0, 0.25 and 0.5.
    EXPECT_EQ(m.text.substr(0, m.text.find('\n')), "Time \\ Sweep time (s), 0, 0.25, 0.5");
    Exported s = ExportBytes(bytes, sft::CsvExportOptions());
    ASSERT_TRUE(s.ok) << s.result.error;
    // In the sweep layout the step is 0.
    EXPECT_EQ(s.text.substr(0, s.text.find('\n')),
              "2026-12-07, 04:51:30.250000, 95000000, 95000000, 0, 3, -50, -62.5, -48.25");
}

TEST(SftCsvExport, SectionRangesAndTimeWindows) {
    std::string bytes = FirstLine(6) + HeaderWith(2);
    for (int n = 1; n <= 6; ++n) {
        // Section n is stamped at second 30 + n and has the values n and 0.5.
        bytes += LiteralSection(n, "2026.12.7_4.51." + std::to_string(30 + n) + ":0", {static_cast<float>(n), 0.5f});
    }
    // The two levels at the end of each row.
    auto levelsOf = [](const std::string& text) {
        std::vector<std::string> rows;
        std::stringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            // The fields are split at ", "; when next reaches the end of the line, at passes it
            // and the loop ends.
            for (size_t at = 0, next; at <= line.size(); at = next + 2) {
                next = std::min(line.find(", ", at), line.size());
                fields.push_back(line.substr(at, next - at));
            }
            rows.push_back(fields[fields.size() - 2] + ", " + fields.back());
        }
        return rows;
    };
    struct Case {
        const char* name;
        int64_t first, last;
        const char *from, *to;
        std::vector<std::string> rows;   // the two levels of each row
    };
    // Range ends and time limits are both inclusive: from second 35 gives sections 5 and 6, to
    // second 32 gives 1 and 2.
    const Case cases[] = {
        {"all", 1, INT64_MAX, nullptr, nullptr, {"1, 0.5", "2, 0.5", "3, 0.5", "4, 0.5", "5, 0.5", "6, 0.5"}},
        {"2-4", 2, 4, nullptr, nullptr, {"2, 0.5", "3, 0.5", "4, 0.5"}},
        {"5-", 5, INT64_MAX, nullptr, nullptr, {"5, 0.5", "6, 0.5"}},
        {"beyond the end", 9, INT64_MAX, nullptr, nullptr, {}},
        {"from", 1, INT64_MAX, "2026-12-07 04:51:35", nullptr, {"5, 0.5", "6, 0.5"}},
        {"to, with a fraction", 1, INT64_MAX, nullptr, "2026-12-07T04:51:32.000", {"1, 0.5", "2, 0.5"}},
        {"range and window", 2, 5, "2026-12-07 04:51:34", "2026-12-07 04:51:40", {"4, 0.5", "5, 0.5"}},
    };
    for (const Case& c : cases) {
        sft::CsvExportOptions options;
        options.firstSection = c.first;
        options.lastSection = c.last;
        // The same time is reused; each assignment copies it into the option.
        sft::SectionTime t;
        if (c.from) {
            ASSERT_TRUE(sft::ParseExportTime(c.from, &t));
            options.from = t;
        }
        if (c.to) {
            ASSERT_TRUE(sft::ParseExportTime(c.to, &t));
            options.to = t;
        }
        Exported e = ExportBytes(bytes, options);
        ASSERT_TRUE(e.ok) << c.name << ": " << e.result.error;
        EXPECT_EQ(levelsOf(e.text), c.rows) << c.name;
    }
    sft::SectionTime t;
    // A date or a time alone, a time without seconds, month 13, four fraction digits, trailing
    // text and '_' as separator are all refused.
    for (const char* bad : {"2026-12-07", "04:51:30", "2026-12-07 04:51", "2026-13-07 04:51:30",
                            "2026-12-07 04:51:30.1234", "2026-12-07 04:51:30x", "2026-12-07_04:51:30"}) {
        EXPECT_FALSE(sft::ParseExportTime(bad, &t)) << bad;
    }
    ASSERT_TRUE(sft::ParseExportTime("2026-12-07 04:51:30.25", &t));
    // ".25" is read as 250 milliseconds.
    EXPECT_EQ(t.millisecond, 250);
}

TEST(SftCsvExport, CancelAndFailureLeaveNoPartialFile) {
    TempDir dir;
    const std::string in = dir.File("in.sft");
    WriteAll(in, std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody());
    const std::string out = dir.File("out.csv");
    // An earlier export the failed runs must leave as it is.
    WriteAll(out, "earlier export");
    std::atomic<bool> cancel{true};
    sft::CsvExportResult result;
    // Cancelled before it started: false, marked cancelled, and the old file kept.
    EXPECT_FALSE(sft::ExportCsvFile(in, out, {}, {}, &cancel, &result));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(ReadAll(out), "earlier export");

    std::vector<std::pair<int64_t, int64_t>> progress;
    ASSERT_TRUE(sft::ExportCsvFile(in, out, {}, [&](int64_t d, int64_t t) { progress.emplace_back(d, t); },
                                   nullptr, &result));
    ASSERT_FALSE(progress.empty());
    // The last report has done equal to total.
    EXPECT_EQ(progress.back().first, progress.back().second);

    EXPECT_FALSE(sft::ExportCsvFile(in, dir.File("no/such/folder/out.csv"), {}, {}, nullptr, &result));
    // The system's error text is included in the message.
    EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
    EXPECT_FALSE(sft::ExportCsvFile(dir.File("absent.sft"), out, {}, {}, nullptr, &result));
    EXPECT_NE(result.error.find("Cannot open the recording"), std::string::npos) << result.error;

    // Only the export file itself is left in the folder: no temporaries.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    // Two regular files: the recording and the earlier export.
    EXPECT_EQ(files, 2);
}

TEST(SftCsvExport, AFullDiskEndsTheExportWithoutAFile) {
    TempDir dir;
    const std::string in = dir.File("in.sft");
    // 400 sections give far more CSV text than the 4096-byte limit allows.
    std::string bytes = FirstLine(400) + kExampleHeader;
    for (int n = 1; n <= 400; ++n) bytes += LiteralSection(n, "2026.12.7_4.51.30:250", {-50.0f, -62.5f, -48.25f});
    WriteAll(in, bytes);
    const std::string out = dir.File("out.csv");
    // A file-size limit stands in for a full disk.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    // The previous SIGXFSZ action is saved so it can be put back afterwards.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    sft::CsvExportResult result;
    const bool ok = sft::ExportCsvFile(in, out, {}, {}, nullptr, &result);
    setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are restored before the checks, so a failed check leaves neither
    // changed.
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(ok);
    // The system's text for a write past the file-size limit.
    EXPECT_NE(result.error.find("File too large"), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(out));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    // Only the recording is left in the folder.
    EXPECT_EQ(files, 1) << "the partial export is removed";
}
