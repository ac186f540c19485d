// The command-line programs on real files: tivarel-sftgen writes a recording,
// tivarel-sft reads it back, converts a section and refuses damaged files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "record/sft_file.h"
#include "tests/record/temp_dir.h"

namespace {

struct Result {
    int status = -1;
    std::string output;
};

// Runs a program with arguments quoted for the shell, capturing both streams.
Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string command = "'" + program + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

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
    ASSERT_EQ(RunProgram(SFTGEN, {"--points", "201", "--sections", "12", "--start", "100", "--stop", "120", file}).status, 0);

    Result info = RunProgram(SFT, {"info", file});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Sections: 12\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Start: 100000000.000000 Hz\n"), std::string::npos);
    EXPECT_NE(info.output.find("Values: 201\n"), std::string::npos);

    const std::string out = dir.File("five.dat");
    Result exported = RunProgram(SFT, {"export", file, "5", out});
    EXPECT_EQ(exported.status, 0) << exported.output;
    const std::string text = ReadAll(out);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12 + 201);
    EXPECT_NE(text.find("\nTime;2026.12. 7_ 4:51:34_250\t;\n"), std::string::npos);
    EXPECT_NE(text.find("\nStart;100000000.000000;Hz\n"), std::string::npos);
    EXPECT_NE(text.find("\n120000000;"), std::string::npos);

    // A section the file does not hold.
    Result missing = RunProgram(SFT, {"export", file, "40", dir.File("x.dat")});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("File is not according to the sft format!"), std::string::npos) << missing.output;
}

TEST(SftTools, FaultyFilesEndWithTheReadersMessage) {
    TempDir dir;
    const std::string bad = dir.File("bad.sft");
    std::ofstream(bad) << "ENDSTOP;0x00000001\nDetector;NONE;\nValues;3;\n";
    Result r = RunProgram(SFT, {"info", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("The selected *.sft file format is not correct!"), std::string::npos) << r.output;
    r = RunProgram(SFT, {"info", dir.File("absent.sft")});
    EXPECT_EQ(r.status, 1);
    r = RunProgram(SFT, {"frobnicate"});
    EXPECT_EQ(r.status, 2);
}
