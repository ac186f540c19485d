// tivarel-sftgen: writes a realistic ".sft" recording without an analyzer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sftgen/generate.h"

namespace {

// Prints the option summary; "--help" sends it to stdout with exit status 0, while an unknown
// option or a missing output path sends it to stderr with exit status 2.
void Usage(FILE* out = stderr) {
    std::fprintf(out,
                 "usage: tivarel-sftgen [options] OUTPUT.sft\n"
                 "       tivarel-sftgen --help | --version\n"
                 "  --points N          values per section, 2 ... 32001 (501)\n"
                 "  --sections N        number of sections (120)\n"
                 "  --interval S        capture interval in s (0.5)\n"
                 "  --start MHZ         start frequency (80)\n"
                 "  --stop MHZ          stop frequency (110)\n"
                 "  --reflevel DBM      reference level (-20)\n"
                 "  --sweep-time MS     sweep time in ms, in us with --fft (500)\n"
                 "  --detector N        detector 0 AUTOPEAK ... 6 QPEAK (0)\n"
                 "  --fft               recorded in FFT mode\n"
                 "  --seed N            noise seed (1)\n"
                 "  --unfinished        leave the first line as an interrupted recording\n"
                 "  --stop-during-sweep end with a section line without values\n"
                 "  --no-milliseconds   section lines without milliseconds\n");
}

// Accepts the text only if strtod consumed all of it: "12.5" passes, while "12x" leaves end on the
// 'x' and "" leaves end equal to text, so both fail.
bool Number(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    sftgen::Options options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Reads the argument after the current flag and moves i past it, so the loop continues
        // after the value; a missing or non-numeric value ends the program with status 2.
        auto value = [&](double* out) {
            if (i + 1 >= argc || !Number(argv[i + 1], out)) {
                std::fprintf(stderr, "tivarel-sftgen: %s needs a number\n", arg.c_str());
                std::exit(2);
            }
            ++i;
        };
        double v = 0;
        // Integer options are truncated by the cast, so "--points 501.9" gives 501; the range is
        // checked only after every argument has been read.
        if (arg == "--points") { value(&v); options.points = static_cast<int>(v); }
        else if (arg == "--sections") { value(&v); options.sections = static_cast<int>(v); }
        else if (arg == "--interval") { value(&v); options.intervalS = v; }
        else if (arg == "--start") { value(&v); options.startMHz = v; }
        else if (arg == "--stop") { value(&v); options.stopMHz = v; }
        else if (arg == "--reflevel") { value(&v); options.refLevelDbm = v; }
        else if (arg == "--sweep-time") { value(&v); options.sweepTimeMs = v; }
        else if (arg == "--detector") { value(&v); options.detector = static_cast<int>(v); }
        else if (arg == "--seed") { value(&v); options.seed = static_cast<unsigned>(v); }
        else if (arg == "--fft") { options.mode = "FFT"; }
        else if (arg == "--unfinished") { options.unfinished = true; }
        else if (arg == "--stop-during-sweep") { options.stopDuringSweep = true; }
        else if (arg == "--no-milliseconds") { options.milliseconds = false; }
        else if (arg == "-h" || arg == "--help") { Usage(stdout); return 0; }
        else if (arg == "--version") { std::printf("tivarel-sftgen %s\n", TIVAREL_VERSION); return 0; }
        else if (!arg.empty() && arg[0] == '-') { Usage(); return 2; }
        else output = arg;
    }
    // Any argument without a leading '-' is taken as the output path, and a later one replaces an
    // earlier one, so only the last is written.
    if (output.empty()) {
        Usage();
        return 2;
    }
    // Checked after parsing so that options may come in any order; zero sections is allowed.
    if (options.points < sft::kMinValues || options.points > sft::kMaxValues || options.sections < 0) {
        std::fprintf(stderr, "tivarel-sftgen: points must lie in 2 ... 32001 and sections must not be negative\n");
        return 2;
    }
    std::string error;
    // A failure while writing exits with status 1, which keeps it apart from the status 2 that
    // argument errors return.
    if (!sftgen::WriteRecording(output, options, &error)) {
        std::fprintf(stderr, "tivarel-sftgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
