// The ".sft" record file: what the writer puts into the file, byte for byte,
// and what the reader makes of good, odd and damaged files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "record/sft_file.h"
#include "tests/record/temp_dir.h"
#include "tools/sftgen/generate.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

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

std::string ExampleBody() {
    return std::string("Section1;2026.12.7_4.51.30:250\n") + Floats({0x00, 0x00, 0x48, 0xC2, 0x00, 0x00, 0x7A, 0xC2, 0x00, 0x00, 0x41, 0xC2}) +
           " " + "Section2;2026.12.7_4.51.31:312\n" +
           Floats({0x00, 0x00, 0x4F, 0xC2, 0x00, 0x00, 0x70, 0xC2, 0x00, 0x00, 0x3E, 0xC2}) + " ";
}

struct Opened {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    bool ok = false;
};

void OpenAll(const std::string& path, Opened* o) {
    o->ok = o->reader.Open(path) && o->reader.ReadFirstLine(&o->count) && o->reader.ReadHeader(&o->items);
}

std::vector<const sft::HeaderItem*> ItemsOf(const std::vector<sft::HeaderItem>& items, sft::Rule rule) {
    std::vector<const sft::HeaderItem*> out;
    for (const auto& item : items)
        if (item.rule == rule) out.push_back(&item);
    return out;
}

// Writes a recording whose values encode the section number: value i of
// section n is n + i / 1000.
void WriteNumbered(const std::string& path, int points, const std::vector<int>& numbers, int year = 2026,
                   bool finish = true) {
    sft::Writer w;
    sft::HeaderSettings h = ExampleSettings();
    h.points = points;
    ASSERT_TRUE(w.Create(path));
    ASSERT_TRUE(w.WriteHeader(h));
    std::vector<double> values(points);
    for (int n : numbers) {
        for (int i = 0; i < points; ++i) values[i] = n + i / 1000.0;
        ASSERT_TRUE(w.WriteSectionLine(n, sft::SectionTime{year, 1, 2, 3, 4, 5, 6, true}));
        ASSERT_TRUE(w.WriteSectionValues(values.data(), points));
    }
    if (finish) ASSERT_TRUE(w.Finish());
    else w.Abandon();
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
    ASSERT_TRUE(w.WriteSectionLine(1, {2026, 12, 7, 4, 51, 30, 250, true}));
    ASSERT_TRUE(w.WriteSectionValues(first, 3));
    ASSERT_TRUE(w.WriteSectionLine(2, {2026, 12, 7, 4, 51, 31, 312, true}));
    ASSERT_TRUE(w.WriteSectionValues(second, 3));

    // While recording the first line announces an unfinished recording.
    EXPECT_EQ(ReadAll(path), std::string("ENDSTOP;0xFFFFFFFF\n") + kExampleHeader + ExampleBody());
    ASSERT_TRUE(w.Finish());
    EXPECT_EQ(w.completeSections(), 2u);
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes, std::string("ENDSTOP;0x00000002\n") + kExampleHeader + ExampleBody());
    EXPECT_EQ(bytes.find('\n'), 18u);   // the first line has 19 bytes
}

TEST(SftWriter, DateLineNamesTheMonth) {
    struct Case { int day, month, year; const char* line; };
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
    EXPECT_EQ(sft::FormatSectionLine(12, {2011, 3, 3, 9, 5, 7, 40, true}), "Section12;2011.3.3_9.5.7:40\n");
    sft::HeaderSettings h = ExampleSettings();
    h.yAxis = 9;
    h.traceMode = -1;
    h.detector = 7;
    h.yUnit = 8;
    h.type = "two\nlines";
    std::string header = sft::FormatHeader(h);
    EXPECT_NE(header.find("y-Axis;UNKNOWN;\n"), std::string::npos);
    EXPECT_NE(header.find("Trace Mode;UNKNOWN;\n"), std::string::npos);
    EXPECT_NE(header.find("Detector;AUTOPEAK;\n"), std::string::npos);
    EXPECT_NE(header.find("Type;two lines;\n"), std::string::npos);
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 29);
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
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const double values[3] = {-1, -2, -3};
    int written = 0;
    bool ok = true;
    for (int n = 1; ok && n < 100; ++n) {
        ok = w.WriteSectionLine(n, {2026, 1, 1, 0, 0, 0, 0, true}) && w.WriteSectionValues(values, 3);
        if (ok) ++written;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(ok);
    EXPECT_NE(w.error().find("Cannot write"), std::string::npos) << w.error();
    EXPECT_TRUE(w.Finish()) << w.error();
    EXPECT_EQ(static_cast<int>(w.completeSections()), written);

    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(static_cast<int>(o.count), written);
    double read[3];
    sft::Section s;
    int shown = 0;
    for (int n = 1; o.reader.ReadSection(n, &s, read); ++n) shown += s.hasValues;
    EXPECT_EQ(shown, written);
    EXPECT_EQ(o.reader.failure().kind, sft::Failure::None);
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
    EXPECT_EQ(rules, (std::vector<R>{R::CapDelayTime, R::Type, R::Mode, R::CenterFreq, R::Span, R::Start, R::Stop,
                                     R::RefLevel, R::Rbw, R::Vbw, R::Swt, R::Detector, R::Values}));
    EXPECT_EQ(ItemsOf(o.items, R::Type)[0]->text, "Tivarel,ZRX,1");
    EXPECT_FALSE(ItemsOf(o.items, R::Mode)[0]->fft);
    EXPECT_EQ(ItemsOf(o.items, R::CenterFreq)[0]->value, 95e6);
    EXPECT_EQ(ItemsOf(o.items, R::Rbw)[0]->value, 100000.0);
    EXPECT_EQ(ItemsOf(o.items, R::Swt)[0]->value, 0.5);
    EXPECT_EQ(ItemsOf(o.items, R::Detector)[0]->detector, 0);
    EXPECT_EQ(ItemsOf(o.items, R::Values)[0]->line, 29);

    double values[3] = {};
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(1, &s, values));
    EXPECT_EQ(s.number, 1);
    EXPECT_EQ(sft::FormatReplayTime(s.time), "2026.12.7_4:51:30_250");
    EXPECT_EQ(values[0], -50.0);
    EXPECT_EQ(values[1], -62.5);
    EXPECT_EQ(values[2], -48.25);
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values));
    EXPECT_EQ(values[2], -47.5);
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
        if (c.rule == R::Type) EXPECT_EQ(items[0].text, c.text);
        else if (c.rule == R::Detector) EXPECT_EQ(items[0].detector, c.detector) << c.line;
        else EXPECT_EQ(items[0].value, c.value) << c.line;
    }
}

TEST(SftReader, TraceModeAverMatchesTheModeRule) {
    std::vector<sft::HeaderItem> items;
    std::string message;
    ASSERT_TRUE(sft::MatchHeaderLine("Mode;FFT;", &items, &message));
    ASSERT_TRUE(sft::MatchHeaderLine("Trace Mode;AVER;", &items, &message));
    ASSERT_TRUE(sft::MatchHeaderLine("Trace Mode;WRIT;", &items, &message));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].fft);
    EXPECT_EQ(items[1].rule, sft::Rule::Mode);
    EXPECT_FALSE(items[1].fft);
}

TEST(SftReader, RefusedHeaderLines) {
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
    EXPECT_EQ(sft::GetValue("Span;30000000.000000;Hz", "RBW", &f), -1);
    EXPECT_EQ(sft::GetValue("Span 30", "Span", &f), 0);
    EXPECT_EQ(f, 7);
    // The value follows the first semicolon of the line, not the key.
    EXPECT_EQ(sft::GetValue("CAPDELAYTIME;0.250000", "DELAY", &f), 1);
    EXPECT_EQ(f, 0.25f);
    std::string word;
    EXPECT_EQ(sft::GetStr("Detector;AUTOPEAK;", "ignored", &word), 1);
    EXPECT_EQ(word, "AUTOPEAK;");
    EXPECT_EQ(sft::GetStr("Detektor;AUTOPEAK;", "Detektor", &word), -1);
}

TEST(SftReader, SweepTimeUnitsAgreeBothWays) {
    EXPECT_DOUBLE_EQ(sft::SweepTimeToFile(500.0, false), 0.5);
    EXPECT_DOUBLE_EQ(sft::SweepTimeFromFile(0.5, false), 500.0);
    EXPECT_DOUBLE_EQ(sft::SweepTimeToFile(250.0, true), 0.00025);
    EXPECT_DOUBLE_EQ(sft::SweepTimeFromFile(sft::SweepTimeToFile(250.0, true), true), 250.0);
}

TEST(SftReader, InterruptedRecordingIsAccepted) {
    TempDir dir;
    const std::string path = dir.File("interrupted.sft");
    sftgen::Options g;
    g.sections = 40;
    g.unfinished = true;
    std::string error;
    ASSERT_TRUE(sftgen::WriteRecording(path, g, &error)) << error;
    EXPECT_EQ(ReadAll(path).substr(0, 19), "ENDSTOP;0xFFFFFFFF\n");
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.count, sft::kUnfinishedCount);
    // The slide works from the last section line in the file.
    EXPECT_EQ(o.reader.EffectiveSectionCount(), 40u);
    std::vector<double> values(g.points);
    sft::Section s;
    int n = 0;
    while (o.reader.ReadSection(n + 1, &s, values.data())) ++n;
    EXPECT_EQ(n, 40);
}

TEST(SftReader, RecordingStoppedDuringASweep) {
    TempDir dir;
    const std::string path = dir.File("stopped.sft");
    sftgen::Options g;
    g.points = 11;
    g.sections = 3;
    g.stopDuringSweep = true;
    std::string error;
    ASSERT_TRUE(sftgen::WriteRecording(path, g, &error)) << error;
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.count, 3u);
    std::vector<double> values(11);
    sft::Section s;
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(o.reader.ReadSection(n, &s, values.data()));
        EXPECT_TRUE(s.hasValues);
    }
    std::vector<double> kept = values;
    ASSERT_TRUE(o.reader.ReadSection(4, &s, values.data()));
    EXPECT_EQ(s.number, 4);
    EXPECT_FALSE(s.hasValues);
    EXPECT_EQ(values, kept);   // the line's time with the previous values
    EXPECT_FALSE(o.reader.ReadSection(5, &s, values.data()));
    EXPECT_EQ(o.reader.failure().kind, sft::Failure::None);
}

TEST(SftReader, SectionLinesWithoutMilliseconds) {
    TempDir dir;
    const std::string path = dir.File("noms.sft");
    sftgen::Options g;
    g.points = 5;
    g.sections = 2;
    g.milliseconds = false;
    std::string error;
    ASSERT_TRUE(sftgen::WriteRecording(path, g, &error)) << error;
    EXPECT_NE(ReadAll(path).find("Section2;2026.12.7_4.51.31\n"), std::string::npos);
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    std::vector<double> values(5);
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values.data()));
    EXPECT_FALSE(s.time.hasMillisecond);
    EXPECT_EQ(sft::FormatReplayTime(s.time), "2026.12.7_4:51:31");
    EXPECT_EQ(sft::FormatStampText(s.time), "2026.12. 7_ 4:51:31\t");
}

TEST(SftReader, JumpLandsOnTheWantedSection) {
    TempDir dir;
    // Normal section lines, and short ones (year 9) for which the first estimate overshoots.
    for (int year : {2026, 9}) {
        const std::string path = dir.File("numbered.sft");
        std::vector<int> numbers;
        for (int n = 1; n <= 3000; ++n) numbers.push_back(n);
        WriteNumbered(path, 7, numbers, year);
        for (int wanted : {1, 2, 17, 1500, 2999, 3000}) {
            Opened o;
            OpenAll(path, &o);
            ASSERT_TRUE(o.ok);
            ASSERT_TRUE(o.reader.JumpNear(wanted)) << o.reader.failure().text;
            EXPECT_LE(o.reader.jumpReads(), 3) << wanted;
            std::vector<double> values(7);
            sft::Section s;
            ASSERT_TRUE(o.reader.ReadSection(wanted, &s, values.data())) << wanted;
            EXPECT_EQ(s.number, wanted);
            EXPECT_DOUBLE_EQ(values[0], wanted) << "year " << year;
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
    WriteNumbered(path, 40, {1, 2, 4, 5});
    Opened o;
    OpenAll(path, &o);
    ASSERT_TRUE(o.ok);
    std::vector<double> values(40);
    sft::Section s;
    ASSERT_TRUE(o.reader.ReadSection(2, &s, values.data()));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(o.reader.ReadSection(3, &s, values.data()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: FromSect less than j\n");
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
    EXPECT_NEAR(values[32000], 3 + 32.0, 1e-3);
}
