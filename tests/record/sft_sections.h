/*
 * Reads a recording from its first line through its header, then gives back the values of each
 * section the reader returns with a full set of values.
 */
#pragma once
// Every complete section of a recording, as the reader gives it.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record/sft_file.h"

inline std::vector<std::vector<double>> Sections(const std::string& path) {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    // A failed open or header is recorded as a test failure, but the loop below still runs.
    EXPECT_TRUE(reader.Open(path) && reader.ReadFirstLine(&count) && reader.ReadHeader(&items));
    std::vector<std::vector<double>> sections;
    sft::Section section;
    while (reader.NextSectionLine(&section)) {
        std::vector<double> values(reader.points());
        // A section line whose values cannot be read adds nothing.
        if (reader.ReadSectionValues(&section, values.data())) sections.push_back(values);
    }
    return sections;
}
