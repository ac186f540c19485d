// Jumping to a section near the end of a 2 GB recording: how long the
// estimated jump and the read of one section take, and how many window reads
// the jump needed.
//
// The recording has 32001 values per section (128 kB); it is written sparse:
// every section line is real, at its exact offset, and the value blocks are
// holes that read as zeros. A second, real file of 256 MB with 501 values per
// section shows the usual case. Both files are removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "record/sft_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

sft::SectionTime TimeOf(long long n) {
    long long s = n / 2;
    return sft::SectionTime{2026, 12, 7, static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
                            static_cast<int>(s % 60), static_cast<int>(n % 2 * 500), true};
}

// Writes the header, then every section line at its offset; with sparse the
// value blocks stay holes, otherwise they are written. Returns the sections.
long long WriteRecording(const std::string& path, int points, long long targetBytes, bool sparse) {
    sft::HeaderSettings h;
    h.capTime = 0.5f;
    h.type = "Bench";
    h.startHz = 80e6;
    h.stopHz = 110e6;
    h.spanHz = 30e6;
    h.points = points;
    std::string header = sft::FormatHeader(h);
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return 0;
    off_t offset = static_cast<off_t>(header.size());
    std::vector<char> block(static_cast<size_t>(points) * 4 + 1, 0);
    block.back() = ' ';
    std::string chunk;
    long long n = 0;
    while (offset < targetBytes) {
        ++n;
        std::string line = sft::FormatSectionLine(static_cast<int>(n), TimeOf(n));
        if (sparse) {
            if (pwrite(fd, line.data(), line.size(), offset) != static_cast<ssize_t>(line.size())) break;
            if (pwrite(fd, " ", 1, offset + line.size() + points * 4LL) != 1) break;
        } else {
            chunk += line;
            chunk.append(block.data(), block.size());
            if (chunk.size() > (1 << 22)) {
                if (pwrite(fd, chunk.data(), chunk.size(), offset - (chunk.size() - line.size() - block.size())) < 0) break;
                chunk.clear();
            }
        }
        offset += static_cast<off_t>(line.size() + block.size());
    }
    if (!chunk.empty()) pwrite(fd, chunk.data(), chunk.size(), offset - static_cast<off_t>(chunk.size()));
    header.replace(0, sft::kFirstLineBytes, sft::FormatFirstLine(static_cast<uint32_t>(n)));
    pwrite(fd, header.data(), header.size(), 0);
    close(fd);
    return n;
}

void Measure(const char* title, const std::string& path, long long sections) {
    std::printf("%s: %lld sections, %.2f GB\n", title, sections,
                std::filesystem::file_size(path) / 1e9);
    double worst = 0, total = 0;
    int maxReads = 0;
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r) {
        const long long wanted = sections - 1 - r * 7;
        sft::Reader reader;
        uint32_t count = 0;
        std::vector<sft::HeaderItem> items;
        if (!reader.Open(path) || !reader.ReadFirstLine(&count) || !reader.ReadHeader(&items)) {
            std::printf("  cannot read the header: %s\n", reader.failure().text.c_str());
            return;
        }
        std::vector<double> values(reader.points());
        sft::Section section;
        auto start = Clock::now();
        bool ok = reader.JumpNear(wanted) && reader.ReadSection(wanted, &section, values.data());
        double ms = Ms(Clock::now() - start);
        if (!ok || section.number != wanted) {
            std::printf("  jump to %lld failed: %s\n", wanted, reader.failure().text.c_str());
            return;
        }
        worst = std::max(worst, ms);
        total += ms;
        maxReads = std::max(maxReads, reader.jumpReads());
    }
    std::printf("  jump to a section near the end and read it: mean %.3f ms, worst %.3f ms, window reads <= %d\n",
                total / rounds, worst, maxReads);
}

}  // namespace

int main() {
    const std::string folder = std::filesystem::temp_directory_path() / "tivarel-bench-jump";
    std::filesystem::create_directories(folder);
    const std::string big = folder + "/big.sft";
    const std::string usual = folder + "/usual.sft";
    auto start = Clock::now();
    long long sections = WriteRecording(big, 32001, 2LL * 1000 * 1000 * 1000, true);
    std::printf("wrote the sparse 2 GB recording in %.0f ms\n", Ms(Clock::now() - start));
    Measure("2 GB recording, 32001 values per section", big, sections);
    std::filesystem::remove(big);
    start = Clock::now();
    sections = WriteRecording(usual, 501, 256LL * 1000 * 1000, false);
    std::printf("wrote the 256 MB recording in %.0f ms\n", Ms(Clock::now() - start));
    Measure("256 MB recording, 501 values per section", usual, sections);
    std::filesystem::remove_all(folder);
    return 0;
}
