// libFuzzer target: the ".sft" reader on any bytes. A damaged, hostile or
// truncated file must end in a message, never in a crash, overrun or hang.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "record/sft_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the section to jump to; the rest is the file.
    const int wanted = 1 + (data[0] | (data[1] << 8)) % 4000;
    std::vector<uint8_t> bytes(data + 2, data + size);
    FILE* stream = bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return 0;
    sft::Reader reader;
    reader.OpenStream(stream);
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!reader.ReadFirstLine(&count) || !reader.ReadHeader(&items)) return 0;
    if (reader.points() < sft::kMinValues || reader.points() > sft::kMaxValues) __builtin_trap();
    (void)reader.EffectiveSectionCount();
    std::vector<double> values(reader.points());
    sft::Section section;
    int64_t next = 1;
    if (wanted > 1) {
        if (!reader.JumpNear(wanted)) return 0;
        next = wanted;
    }
    // Every call consumes bytes or ends; the bound only guards against a fault of that.
    for (int guard = 0; guard < 1000000 && reader.ReadSection(next, &section, values.data()); ++guard) {
        next = static_cast<int64_t>(section.number) + 1;
    }
    return 0;
}
