/*
 * Wraps an sft::Writer so that the first failure is kept as the one error text, and every section
 * write after it is refused. Create records the device and inode of the new file, and each full
 * section then checks through stat that the path still names that same file.
 */
#include "core/sft_sink.h"

#include <sys/stat.h>

namespace core {

bool SftSink::Fail(const std::string& text) {
    // Only the first failure's text is kept; Fail always returns false so that callers can end
    // with return Fail(...).
    if (error_.empty()) error_ = text;
    return false;
}

bool SftSink::Create(const std::string& path) {
    path_ = path;
    if (!writer_.Create(path)) return Fail(writer_.error());
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    return true;
}

bool SftSink::SameFile() const {
    struct stat st {};
    return stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

bool SftSink::WriteHeader(const sft::HeaderSettings& header) {
    // Unlike the section writes, the header is attempted even after an earlier failure.
    return writer_.WriteHeader(header) || Fail(writer_.error());
}

bool SftSink::WriteSection(int number, const TraceFrame& frame) {
    if (!error_.empty()) return false;
    if (!writer_.WriteSectionLine(number, frame.stamp)) return Fail(writer_.error());
    if (!writer_.WriteSectionValues(frame.levels.data(), frame.points())) return Fail(writer_.error());
    if (!SameFile()) return Fail("The record file " + path_ + " was removed or replaced during the recording.");
    return true;
}

bool SftSink::WriteSectionLine(int number, const sft::SectionTime& time) {
    if (!error_.empty()) return false;
    return writer_.WriteSectionLine(number, time) || Fail(writer_.error());
}

bool SftSink::Finish() {
    // Every end finishes the file: its first line counts the complete sections.
    return writer_.Finish() || Fail(writer_.error());
}

}  // namespace core
