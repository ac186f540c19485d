#pragma once
// The record file as a sink of frames: the writer half of the recorder. Every
// section it writes is a complete one (section line and values), except the
// line of a sweep that a stop cut short, which gets no values.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/trace_frame.h"
#include "record/sft_file.h"

namespace core {

class SftSink {
public:
    bool Create(const std::string& path);
    bool WriteHeader(const sft::HeaderSettings& header);
    // A section line and the frame's levels. A file removed or replaced under
    // the recording is noticed here (writes to a removed file would succeed
    // and be lost).
    bool WriteSection(int number, const TraceFrame& frame);
    // The section line alone: the sweep under way when the recording stopped.
    bool WriteSectionLine(int number, const sft::SectionTime& time);
    // Closes the file; its first line then counts the complete sections.
    bool Finish();

    uint32_t completeSections() const { return writer_.completeSections(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    bool Fail(const std::string& text);
    bool SameFile() const;

    sft::Writer writer_;
    std::string path_;
    std::string error_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace core
