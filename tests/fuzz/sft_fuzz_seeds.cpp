// Writes small recordings as starting points of the ".sft" fuzz target, made
// by the real writer at build time instead of stored files. Each seed starts
// with the eight bytes (little-endian) that choose the section the target
// jumps to.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "record/sft_file.h"

namespace {

// Writes the recording through sft::Writer into a temporary file, ending it with Finish or, for
// finish false, Abandon, then copies it behind the eight jump bytes under the seed's name; any
// failed create, header or section write returns false.
bool Write(const std::string& folder, const std::string& name, int points, int sections, bool finish,
           const char* mode, int detector, bool millis, long long jump) {
    const std::string temp = folder + "/" + name + ".tmp";
    sft::Writer w;
    sft::HeaderSettings h;
    h.capTime = 0.5f;
    h.type = "Seed,ZRX,1";
    h.mode = mode;
    h.startHz = 80e6;
    h.stopHz = 110e6;
    h.spanHz = 30e6;
    h.centerHz = 95e6;
    h.rbwHz = 100000;
    h.vbwHz = 300000;
    h.sweepTimeS = 0.5;
    h.detector = detector;
    h.points = points;
    if (!w.Create(temp) || !w.WriteHeader(h)) return false;
    std::vector<double> values(points);
    for (int n = 1; n <= sections; ++n) {
        // Each point differs per section and position: section 2, point 1 holds -87.
        for (int i = 0; i < points; ++i) values[i] = -90.0 + n + i;
        // Seconds run n modulo 60 and milliseconds n times 7 modulo 1000, so section 3 is stamped
        // 3 s, 21 ms.
        if (!w.WriteSectionLine(n, {2026, 12, 7, 4, 51, n % 60, n * 7 % 1000, millis}) ||
            !w.WriteSectionValues(values.data(), points)) {
            return false;
        }
    }
    if (finish) w.Finish();
    else w.Abandon();
    std::ifstream in(temp, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    in.close();
    std::remove(temp.c_str());
    std::ofstream out(folder + "/" + name, std::ios::binary);
    // Least significant byte first: a jump of 7 gives 07 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i) out.put(static_cast<char>((static_cast<unsigned long long>(jump) >> (8 * i)) & 0xFF));
    out << body.str();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sft_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The && chain stops at the first failed seed; seed_empty has no sections and seed_far asks
    // for a section far beyond its twelve.
    bool ok = Write(folder, "seed_example", 3, 2, true, "SAN", 0, true, 0) &&
              Write(folder, "seed_jump", 5, 12, true, "SAN", 2, true, 7) &&
              Write(folder, "seed_unfinished", 4, 6, false, "FFT", 3, false, 3) &&
              Write(folder, "seed_empty", 2, 0, true, "SAN", 5, true, 0) &&
              Write(folder, "seed_far", 5, 12, true, "SAN", 1, true, 999999999999999999LL);
    return ok ? 0 : 1;
}
