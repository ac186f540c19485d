// Memory of the whole-recording CSV export: tivarel-sft export --csv runs as a
// child process on a 2 MB and on a 2 GB recording, and the system reports the
// largest resident set of each (wait4). The export streams, so both figures
// should be the same apart from noise; the time shows the throughput.
//
// Both recordings have 32001 values per section (128 kB). The 2 MB one holds
// generated traces; the 2 GB one is written sparse, every section line at its
// exact offset and the value blocks holes that read as zeros, so that it costs
// 64 MB of disk and a second to make. Zeros format faster than noise, so its
// rows per second are an upper bound; its memory is what counts here.
// TIVAREL_BENCH_CSV_MB sets the size of the large recording (default 2000).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "record/sft_file.h"
#include "tools/sftgen/generate.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 32001;

sft::SectionTime TimeOf(long long n) {
    long long s = n / 2;
    return sft::SectionTime{2026, 12, 7, static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
                            static_cast<int>(s % 60), static_cast<int>(n % 2 * 500), true};
}

// The sparse recording: header, section lines and the closing spaces.
long long WriteSparse(const std::string& path, long long targetBytes) {
    sftgen::Options o;
    o.points = kPoints;
    std::string header = sft::FormatHeader(sftgen::HeaderOf(o));
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return 0;
    off_t offset = static_cast<off_t>(header.size());
    long long n = 0;
    while (offset < targetBytes) {
        ++n;
        const std::string line = sft::FormatSectionLine(static_cast<int>(n), TimeOf(n));
        if (pwrite(fd, line.data(), line.size(), offset) != static_cast<ssize_t>(line.size()) ||
            pwrite(fd, " ", 1, offset + static_cast<off_t>(line.size()) + kPoints * 4LL) != 1) {
            break;
        }
        offset += static_cast<off_t>(line.size()) + kPoints * 4LL + 1;
    }
    header.replace(0, sft::kFirstLineBytes, sft::FormatFirstLine(static_cast<uint32_t>(n)));
    pwrite(fd, header.data(), header.size(), 0);
    close(fd);
    return n;
}

struct Run {
    bool ok = false;
    long maxRssKb = 0;
    double seconds = 0;
};

// tivarel-sft export --csv [--matrix] FILE - > /dev/null, with its peak memory.
Run Export(const std::string& file, bool matrix) {
    Run run;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (matrix) execl(SFT, SFT, "export", "--csv", "--matrix", file.c_str(), "-", static_cast<char*>(nullptr));
        else execl(SFT, SFT, "export", "--csv", file.c_str(), "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

}  // namespace

int main() {
    const char* sizeText = std::getenv("TIVAREL_BENCH_CSV_MB");
    const long long bigMb = sizeText ? std::atoll(sizeText) : 2000;
    const std::string folder = std::filesystem::temp_directory_path() / ("tivarel-bench-csv-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string small = folder + "/small.sft";
    const std::string big = folder + "/big.sft";

    sftgen::Options o;
    o.points = kPoints;
    o.sections = 16;   // 16 × 128 kB: 2 MB
    std::string error;
    if (!sftgen::WriteRecording(small, o, &error)) {
        std::printf("cannot write the small recording: %s\n", error.c_str());
        return 1;
    }
    const long long sections = WriteSparse(big, bigMb * 1000 * 1000);

    struct Case {
        const char* name;
        const std::string& file;
        bool matrix;
    };
    const Case cases[] = {{"2 MB, sweep layout", small, false}, {"large, sweep layout", big, false},
                          {"2 MB, matrix", small, true},        {"large, matrix", big, true}};
    long smallRss = 0;
    long bigRss = 0;
    for (const Case& c : cases) {
        const double mb = std::filesystem::file_size(c.file) / 1e6;
        const Run run = Export(c.file, c.matrix);
        if (!run.ok) {
            std::printf("%-22s export failed\n", c.name);
            continue;
        }
        std::printf("%-22s %8.1f MB recording: max RSS %6ld kB, %6.2f s, %7.1f MB/s of recording\n", c.name, mb,
                    run.maxRssKb, run.seconds, mb / run.seconds);
        if (&c.file == &small) smallRss = std::max(smallRss, run.maxRssKb);
        else bigRss = std::max(bigRss, run.maxRssKb);
    }
    if (smallRss > 0) {
        std::printf("max RSS large / 2 MB: %.3f (%lld sections of %d values in the large one)\n",
                    static_cast<double>(bigRss) / smallRss, sections, kPoints);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
