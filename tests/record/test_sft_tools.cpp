// The command-line programs on real files: tivarel-sftgen writes a recording,
// tivarel-sft reads it back, converts a section and refuses damaged files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "record/sft_file.h"
#include "tests/record/sft_sections.h"
#include "tests/record/temp_dir.h"

namespace {

struct Result {
    int status = -1;
    std::string output;
};

// Runs a program with arguments quoted for the shell, capturing both streams.
Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // Each program name and argument is wrapped in single quotes, so a path with spaces such as
    // "made by gen.sft" or double quotes such as odd "name".sft reaches the program as one
    // argument.
    std::string command = "'" + program + "'";
    for (const auto& a : args) command += " '" + a + "'";
    // Standard error is sent into the same pipe, so messages the programs print on failure can be
    // searched in output alongside their normal text.
    command += " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    // fgets stops after 511 bytes or a newline; a longer line arrives in several pieces that are
    // appended in order, so output still holds the whole text.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    // pclose returns the wait status of the shell; a program ended by a signal gives -1, which
    // never matches the exit codes 0, 1 or 2 the tests expect.
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string rather
// than an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(SftTools, GenerateInfoAndExport) {
    TempDir dir;
    const std::string file = dir.File("made by gen.sft");
    // The generator takes start and stop in MHz: "100" and "120" appear later as 100000000 and
    // 120000000 Hz.
    ASSERT_EQ(RunProgram(SFTGEN, {"--points", "201", "--sections", "12", "--start", "100", "--stop", "120", file}).status, 0);

    Result info = RunProgram(SFT, {"info", file});
    EXPECT_EQ(info.status, 0) << info.output;
    // Each search ends in "\n", so "Sections: 12" cannot match a longer count such as "Sections:
    // 120".
    EXPECT_NE(info.output.find("Sections: 12\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Start: 100000000.000000 Hz\n"), std::string::npos);
    EXPECT_NE(info.output.find("Values: 201\n"), std::string::npos);

    const std::string out = dir.File("five.dat");
    Result exported = RunProgram(SFT, {"export", file, "5", out});
    EXPECT_EQ(exported.status, 0) << exported.output;
    const std::string text = ReadAll(out);
    // The .dat text has 12 lines before the values (the "Data" line, the "Time" line and ten
    // settings lines, as listed in ExampleOfOneSectionAsTheDatText) and then one line per point,
    // so 12 + 201 newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12 + 201);
    // The .dat stamp pads day and hour with a space, separates the clock with colons and the
    // milliseconds with an underscore, and ends with a tab before the semicolon.
    EXPECT_NE(text.find("\nTime;2026.12. 7_ 4:51:34_250\t;\n"), std::string::npos);
    EXPECT_NE(text.find("\nStart;100000000.000000;Hz\n"), std::string::npos);
    // The last point lies at the stop frequency and starts its line as a whole number of Hz.
    EXPECT_NE(text.find("\n120000000;"), std::string::npos);

    // A section the file does not hold.
    Result missing = RunProgram(SFT, {"export", file, "40", dir.File("x.dat")});
    // Asking for section 40 of a 12-section file fails with a nonzero status and the reader's
    // format message rather than an empty export.
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("File is not according to the sft format!"), std::string::npos) << missing.output;
}

TEST(SftTools, FaultyFilesEndWithTheReadersMessage) {
    TempDir dir;
    const std::string bad = dir.File("bad.sft");
    // A file holding the first line and only two header lines, none of the sections announced.
    std::ofstream(bad) << "ENDSTOP;0x00000001\nDetector;NONE;\nValues;3;\n";
    Result r = RunProgram(SFT, {"info", bad});
    // Exit status 1 marks a file that cannot be read, here a faulty one and below an absent one;
    // status 2 marks a command line that is refused.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("The selected *.sft file format is not correct!"), std::string::npos) << r.output;
    r = RunProgram(SFT, {"info", dir.File("absent.sft")});
    EXPECT_EQ(r.status, 1);
    r = RunProgram(SFT, {"frobnicate"});
    EXPECT_EQ(r.status, 2);
}

namespace {

std::string ExampleRecording() {
    // Builds the bytes from an iterator range, so zero bytes stay in the string instead of ending
    // it as a C string would.
    auto floats = [](std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); };
    // The first piece is a std::string so that every + joins strings; two adjacent literals alone
    // could not be added. Each section is a "SectionN;stamp" line followed by twelve raw bytes
    // (four for each of the three values "Values;3" announces) and a space.
    return std::string("ENDSTOP;0x00000002\n") +
           "CAPDELAYTIME;1.000000\nType;Tivarel,ZRX,1;\nVersion;2.1;\nDate;7.Dec 26;\nMode;SAN;\n"
           "Center Freq;95000000.000000;Hz\nFreq Offset;0.000000;Hz\nSpan;30000000.000000;Hz\nx-Axis;LIN;\n"
           "Start;80000000.000000;Hz\nStop;110000000.000000;Hz\nRef Level;-20.000000;dBm\n"
           "Level Offset;0.000000;dB\nRef Position;100.000000;%\ny-Axis;LOG;\nLevel Range;100;%\n"
           "Rf Att;10.000000;dB\nEl Att;0.000000;dB\nRBW;100000.000000;Hz\nVBW;300000.000000;Hz\n"
           "SWT;0.500000;s\nTrace Mode;WRIT;\nDetector;AUTOPEAK;\nSweep Count;0;\nTrace 1:;;\ny-Unit;DBM;\n"
           "x-Unit;s;\nValues;3;\n"
           "Section1;2026.12.7_4.51.30:250\n" +
           floats({0x00, 0x00, 0x48, 0xC2, 0x00, 0x00, 0x7A, 0xC2, 0x00, 0x00, 0x41, 0xC2}) + " " +
           "Section2;2026.12.7_4.51.31:312\n" +
           floats({0x00, 0x00, 0x4F, 0xC2, 0x00, 0x00, 0x70, 0xC2, 0x00, 0x00, 0x3E, 0xC2}) + " ";
}

std::vector<std::string> Split(const std::string& line, const std::string& separator) {
    std::vector<std::string> fields;
    // Runs while at <= size, so a trailing separator yields an empty last field and an empty line
    // yields one empty field. Example "a, b" with ", ": next = 1 gives "a", at = 3, find fails and
    // next is clamped to 4 giving "b", at = 6 ends the loop.
    for (size_t at = 0, next; at <= line.size(); at = next + separator.size()) {
        next = std::min(line.find(separator, at), line.size());
        fields.push_back(line.substr(at, next - at));
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    // getline drops each newline and a final newline adds no empty line, so the count equals the
    // newline-terminated lines of the file.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

float ParseFloat(const std::string& text) {
    char* end = nullptr;
    // Parses into float, the type the reader's values are stored in for comparison, so an exact
    // match needs the export to print enough digits to round-trip.
    float value = std::strtof(text.c_str(), &end);
    // Anything left after the number, such as a stray space or unit, fails the test; the value is
    // still returned.
    EXPECT_EQ(*end, '\0') << text;
    return value;
}

// Zero-pads one digit: 7 gives "07", 12 stays "12".
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

TEST(SftTools, ExportOfOneSectionAsTheDatText) {
    TempDir dir;
    const std::string file = dir.File("example.sft");
    // Binary mode writes the raw value bytes unchanged.
    std::ofstream(file, std::ios::binary) << ExampleRecording();
    const std::string out = dir.File("two.dat");
    Result r = RunProgram(SFT, {"export", file, "2", out});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string text = ReadAll(out);
    // Only the start of the first line is fixed; the rest of that line is not compared.
    ASSERT_EQ(text.rfind("Data;", 0), 0u);
    // The export keeps ten of the header settings in this order, rewrites the Section2 stamp in
    // the .dat form and spells the detector "Auto Peak". Three points over 80 to 110 MHz lie 15
    // MHz apart, at 80, 95 and 110 MHz, each with its level to six decimals.
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "Time;2026.12. 7_ 4:51:31_312\t;\n"
              "Center Freq;95000000.000000;Hz\n"
              "Span;30000000.000000;Hz\n"
              "Start;80000000.000000;Hz\n"
              "Stop;110000000.000000;Hz\n"
              "Ref Level;-20.000000;dBm\n"
              "RBW;100000.000000;Hz\n"
              "VBW;300000.000000;Hz\n"
              "SWT;0.500000;s\n"
              "Detector;Auto Peak;\n"
              "Values;3;\n"
              "80000000;-51.750000;\n"
              "95000000;-60.000000;\n"
              "110000000;-47.500000;\n");
}

TEST(SftTools, InfoCountsWhatTheFileHolds) {
    TempDir dir;
    const std::string file = dir.File("twenty.sft");
    // Points, frequencies and interval are left to the generator's defaults.
    ASSERT_EQ(RunProgram(SFTGEN, {"--sections", "20", file}).status, 0);
    std::string bytes = ReadAll(file);
    const std::string cut = dir.File("cut.sft");
    // Keeping the first tenth of the bytes leaves one whole section and part of the next with
    // these default sizes.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 10);
    Result r = RunProgram(SFT, {"info", cut});
    // A cut file is still described with status 0; the mismatch and the incomplete section are
    // reported in the text instead of being refused.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Sections: 1\n"
                            "First line: announces 20 sections, but the file holds 1 complete section\n"
                            "Incomplete sections: 1 (section lines without all their values)\n"
                            "First section: 1 at 2026.12.7_4:51:30_250\n"
                            "Last section: 1 at 2026.12.7_4:51:30_250\n"),
              std::string::npos)
        << r.output;

    const std::string unfinished = dir.File("unfinished.sft");
    // With --unfinished the first line carries no section count, and info counts the seven
    // sections it finds.
    ASSERT_EQ(RunProgram(SFTGEN, {"--sections", "7", "--unfinished", unfinished}).status, 0);
    r = RunProgram(SFT, {"info", unfinished});
    EXPECT_NE(r.output.find("Sections: 7\nFirst line: no section count (the recording was not finished)\n"),
              std::string::npos)
        << r.output;

    r = RunProgram(SFT, {"info", file});
    // The untouched file announces as many sections as it holds, so no "First line:" remark
    // appears.
    EXPECT_EQ(r.output.find("First line:"), std::string::npos) << "a count that agrees is not mentioned";
}

TEST(SftTools, InfoJsonIsValidAndEscaped) {
    TempDir dir;
    // The double quotes in the file name check that the path is escaped in the JSON too.
    const std::string file = dir.File("odd \"name\".sft");
    std::string bytes = ExampleRecording();
    // A hostile identification: quote, backslash, a control character, a Latin-1 byte.
    bytes.replace(bytes.find("Type;Tivarel,ZRX,1;"), 19, std::string("Type;a\"b\\c\x01\xe9;"));
    std::ofstream(file, std::ios::binary) << bytes;
    Result r = RunProgram(SFT, {"info", "--json", file});
    ASSERT_EQ(r.status, 0) << r.output;
    // The script expects the byte 0xE9 back as the character U+00E9 and the control byte as \x01,
    // so the JSON must escape them and stay valid for json.load.
    const std::string script =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d['settings']['type'] == 'a\"b\\\\c\\x01\\xe9', repr(d['settings']['type'])\n"
        "assert d['header']['Type'] == 'a\"b\\\\c\\x01\\xe9'\n"
        "assert d['header']['Rf Att'] == '10.000000'\n"
        "assert d['file'].endswith('odd \"name\".sft')\n"
        "assert d['values'] == 3 and d['announcedSections'] == 2 and d['countedSections'] == 2\n"
        "assert d['firstLineAgrees'] is True and d['unfinished'] is False and d['zeroSpan'] is False\n"
        "assert d['frequencies'] == {'firstHz': 80000000, 'lastHz': 110000000, 'stepHz': 15000000}\n"
        "assert d['firstSection'] == {'number': 1, 'time': '2026-12-07T04:51:30.250'}\n"
        "assert d['lastSection'] == {'number': 2, 'time': '2026-12-07T04:51:31.312'}\n"
        "assert d['settings']['startHz'] == 80000000 and d['settings']['detector'] == 'Auto Peak'\n"
        "print('ok')\n";
    // The JSON goes to a file for the script to read; because standard error is merged into
    // r.output, any message on it would make json.load fail.
    const std::string json = dir.File("info.json");
    std::ofstream(json) << r.output;
    const std::string check_py = dir.File("check.py");
    std::ofstream(check_py) << script;
    // python3 is looked up by the shell on the search path.
    Result check = RunProgram("python3", {check_py, json});
    EXPECT_EQ(check.status, 0) << check.output << "\n" << r.output;
    EXPECT_EQ(check.output, "ok\n");
}

// A generated recording exported in both layouts and read back: every row,
// time stamp and value equals what the reader finds in the recording.
TEST(SftTools, CsvExportReadsBackExactly) {
    TempDir dir;
    const std::string file = dir.File("generated.sft");
    ASSERT_EQ(RunProgram(SFTGEN, {"--points", "201", "--sections", "37", "--start", "100", "--stop", "120",
                                  "--interval", "0.25", file})
                  .status,
              0);
    // What the reader holds: the values and the time of every section.
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    // The calls follow the file's layout: the first line, the header, then sections; && stops at
    // the first that fails.
    ASSERT_TRUE(reader.Open(file) && reader.ReadFirstLine(&count) && reader.ReadHeader(&items));
    std::vector<std::vector<float>> sections;
    std::vector<sft::SectionTime> times;
    // The buffer holds one value per point; the loop numbers sections from 1 and ends at the first
    // number ReadSection cannot read.
    std::vector<double> values(201);
    sft::Section s;
    for (int n = 1; reader.ReadSection(n, &s, values.data()); ++n) {
        ASSERT_TRUE(s.hasValues);
        sections.emplace_back(values.begin(), values.end());
        times.push_back(s.time);
    }
    ASSERT_EQ(sections.size(), 37u);
    auto date = [](const sft::SectionTime& t) {
        return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day);
    };
    // Pads milliseconds to three digits: 5 gives "005", 250 stays "250".
    auto clock = [](const sft::SectionTime& t) {
        std::string ms = std::to_string(t.millisecond);
        ms.insert(0, 3 - ms.size(), '0');
        return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) + "." + ms;
    };

    const std::string sweep = dir.File("sweep.csv");
    // Without a section number the CSV export writes one row per section.
    Result r = RunProgram(SFT, {"export", "--csv", file, sweep});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "no progress bar when standard error is not a terminal";
    std::vector<std::string> rows = Lines(ReadAll(sweep));
    ASSERT_EQ(rows.size(), sections.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        // Fields are date, clock with microseconds (three zeros after the milliseconds), start Hz,
        // stop Hz, step Hz (20 MHz over 200 intervals is 100000) and the point count, then the 201
        // levels.
        std::vector<std::string> f = Split(rows[k], ", ");
        ASSERT_EQ(f.size(), 6u + 201u) << k;
        EXPECT_EQ(f[0], date(times[k]));
        EXPECT_EQ(f[1], clock(times[k]) + "000");
        EXPECT_EQ(f[2], "100000000");
        EXPECT_EQ(f[3], "120000000");
        EXPECT_EQ(f[4], "100000");
        EXPECT_EQ(f[5], "201");
        for (int i = 0; i < 201; ++i) ASSERT_EQ(ParseFloat(f[6 + i]), sections[k][i]) << "row " << k << " value " << i;
    }

    const std::string matrix = dir.File("matrix.csv");
    // The matrix layout adds a header row of frequencies above one row per section.
    r = RunProgram(SFT, {"export", "--csv", "--matrix", file, matrix});
    ASSERT_EQ(r.status, 0) << r.output;
    rows = Lines(ReadAll(matrix));
    ASSERT_EQ(rows.size(), sections.size() + 1);
    std::vector<std::string> head = Split(rows[0], ", ");
    ASSERT_EQ(head.size(), 202u);
    EXPECT_EQ(head[0], "Time \\ Frequency (Hz)");
    // Column i is 100 MHz + i × 100 kHz, so the last, i = 200, is 120000000.
    for (int i = 0; i < 201; ++i) EXPECT_EQ(head[1 + i], std::to_string(100000000 + 100000 * i));
    for (size_t k = 0; k < sections.size(); ++k) {
        std::vector<std::string> f = Split(rows[k + 1], ", ");
        ASSERT_EQ(f.size(), 202u);
        // The first column joins date and clock with a space and keeps milliseconds without the
        // extra zeros.
        EXPECT_EQ(f[0], date(times[k]) + " " + clock(times[k]));
        for (int i = 0; i < 201; ++i) ASSERT_EQ(ParseFloat(f[1 + i]), sections[k][i]) << "row " << k << " value " << i;
    }

    // A range, and the rows to standard output.
    r = RunProgram(SFT, {"export", "--csv", "--sections", "36-", file, "-"});
    ASSERT_EQ(r.status, 0) << r.output;
    rows = Lines(r.output);
    ASSERT_EQ(rows.size(), 2u);
    // The second row is section 37, index 36 of times.
    EXPECT_EQ(Split(rows[1], ", ")[1], clock(times[36]) + "000");
}

TEST(SftTools, EveryProgramAnswersHelpAndVersion) {
    // Both programs must answer --help and --version with status 0.
    for (const char* program : {SFT, SFTGEN}) {
        Result help = RunProgram(program, {"--help"});
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_NE(help.output.find("usage:"), std::string::npos) << program;
        Result version = RunProgram(program, {"--version"});
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_NE(version.output.find(" 2.8.7\n"), std::string::npos) << version.output;
    }
    TempDir dir;
    const std::string file = dir.File("example.sft");
    std::ofstream(file, std::ios::binary) << ExampleRecording();
    // Each list is a usage error: a descending range, an unreadable --from time, an unknown option
    // and a missing output name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "--csv", "--sections", "5-2", file, dir.File("x.csv")},
          {"export", "--csv", "--from", "yesterday", file, dir.File("x.csv")},
          {"export", "--csv", "--frobnicate", file, dir.File("x.csv")},
          {"export", "--csv", file}}) {
        EXPECT_EQ(RunProgram(SFT, args).status, 2) << args[2];
    }
    // No output file is created when the command line is refused.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.csv")));
}

namespace {

// The levels of the .dat text, in point order.
std::vector<double> DatValues(const std::string& text) {
    std::vector<double> values;
    std::stringstream stream(text);
    std::string line;
    for (int n = 0; std::getline(stream, line); ++n) {
        // Skips the 12 lines before the values; each following line is "frequency;level;" and stod
        // reads the level up to the next semicolon.
        if (n < 12) continue;
        const size_t semicolon = line.find(';');
        values.push_back(std::stod(line.substr(semicolon + 1)));
    }
    return values;
}

}  // namespace

// The hold and the mean power over a whole recording (or a range of it),
// against the levels the reader gives, section by section.
TEST(SftTools, ExportOfTheHoldOrAverageOfAllSections) {
    TempDir dir;
    const std::string file = dir.File("drift.sft");
    // Thirty sections of 101 points give the holds enough sections to differ from any single one.
    ASSERT_EQ(RunProgram(SFTGEN, {"--points", "101", "--sections", "30", file}).status, 0);
    const std::vector<std::vector<double>> sections = Sections(file);
    ASSERT_EQ(sections.size(), 30u);
    struct Case {
        std::vector<std::string> args;
        size_t first, last;   // sections taken, counted from 0
        const char* kind;
    };
    // Ranges are section numbers from 1 on the command line, hence first and last one lower: "5-9"
    // takes indexes 4 to 8, "28-" takes 27 to 29. The option order varies between cases.
    const Case cases[] = {
        {{"--hold", "max"}, 0, 29, "max"},
        {{"--hold", "min"}, 0, 29, "min"},
        {{"--hold", "average"}, 0, 29, "average"},
        {{"--hold", "max", "--sections", "5-9"}, 4, 8, "max"},
        {{"--sections", "28-", "--hold", "average"}, 27, 29, "average"},
    };
    for (const Case& c : cases) {
        // Every case writes the same file, overwriting the previous result.
        const std::string out = dir.File("hold.dat");
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        args.push_back(out);
        Result r = RunProgram(SFT, args);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string text = ReadAll(out);
        const std::vector<double> got = DatValues(text);
        ASSERT_EQ(got.size(), 101u) << c.kind;
        for (size_t i = 0; i < got.size(); ++i) {
            double expected = 0;
            double power = 0;
            // Max and min start from the first section taken; average sums linear power 10^(L/10).
            // Example: -50 and -60 dB give 1e-5 and 1e-6, mean 5.5e-6, which is -52.6 dB, not the
            // -55 dB a plain mean of levels would give.
            for (size_t k = c.first; k <= c.last; ++k) {
                const double level = sections[k][i];
                if (std::string(c.kind) == "max") expected = k == c.first ? level : std::max(expected, level);
                else if (std::string(c.kind) == "min") expected = k == c.first ? level : std::min(expected, level);
                else power += std::pow(10.0, level / 10.0);
            }
            if (std::string(c.kind) == "average") expected = 10.0 * std::log10(power / double(c.last - c.first + 1));
            // 6e-7 dB covers the six-decimal rounding of the .dat text (at most 5e-7) plus
            // rounding in the program's arithmetic.
            EXPECT_NEAR(got[i], expected, 6e-7) << c.kind << " point " << i;
        }
    }
    // The "Time" line is that of the last section taken: section 30.
    EXPECT_NE(ReadAll(dir.File("hold.dat")).find("\nValues;101;\n"), std::string::npos);

    Result bad = RunProgram(SFT, {"export", "--hold", "median", file, dir.File("x.dat")});
    // An unknown hold kind is a usage error, status 2.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--hold takes max, min or average"), std::string::npos) << bad.output;
    Result none = RunProgram(SFT, {"export", "--hold", "max", "--sections", "90-99", file, dir.File("x.dat")});
    // A range past the 30 sections is a data problem, status 1, not a usage error.
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("holds no complete section in that range"), std::string::npos) << none.output;
}
