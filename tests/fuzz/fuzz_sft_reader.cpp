// libFuzzer target: the ".sft" reader on any bytes. A damaged, hostile or
// truncated file must end in a message, never in a crash, overrun, overflow
// or hang: the estimated jump to any section number (the whole 64-bit range),
// reading on from there, the walk that counts the sections and the CSV export.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "record/csv_export.h"
#include "record/sft_file.h"

namespace {

FILE* OpenBytes(std::vector<uint8_t>& bytes) {
    return bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
}

bool OpenHeader(sft::Reader* reader, std::vector<uint8_t>& bytes, std::vector<sft::HeaderItem>* items) {
    FILE* stream = OpenBytes(bytes);
    if (!stream) return false;
    reader->OpenStream(stream);
    uint32_t count = 0;
    return reader->ReadFirstLine(&count) && reader->ReadHeader(items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    // The first eight bytes choose the section to jump to; the rest is the file.
    int64_t wanted = 0;
    std::memcpy(&wanted, data, 8);
    std::vector<uint8_t> bytes(data + 8, data + size);
    {
        sft::Reader reader;
        std::vector<sft::HeaderItem> items;
        if (!OpenHeader(&reader, bytes, &items)) return 0;
        if (reader.points() < sft::kMinValues || reader.points() > sft::kMaxValues) __builtin_trap();
        (void)reader.EffectiveSectionCount();
        std::vector<double> values(reader.points());
        sft::Section section;
        int64_t next = 1;
        if (wanted > 1) {
            if (reader.JumpNear(wanted)) next = wanted;
            else if (!reader.JumpNear(1)) return 0;
        }
        // Every call consumes bytes or ends; the bound only guards against a fault of that.
        for (int guard = 0; guard < 1000000 && reader.ReadSection(next, &section, values.data()); ++guard) {
            next = static_cast<int64_t>(section.number) + 1;
        }
        sft::SectionSurvey survey;
        reader.Survey(&survey);
        if (survey.completeSections > survey.sectionLines) __builtin_trap();
    }
    {
        sft::Reader reader;
        std::vector<sft::HeaderItem> items;
        if (!OpenHeader(&reader, bytes, &items)) return 0;
        FILE* out = std::fopen("/dev/null", "wb");
        if (!out) return 0;
        sft::CsvExportOptions options;
        options.layout = (data[0] & 1) ? sft::CsvLayout::Matrix : sft::CsvLayout::Sweep;
        options.firstSection = wanted > 0 ? wanted : 1;
        sft::CsvExportResult result;
        sft::ExportCsv(&reader, sft::SummarizeHeader(items), out, options, {}, nullptr, &result);
        std::fclose(out);
    }
    return 0;
}
