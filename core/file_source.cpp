/*
 * Opens a recording, reads its header and turns each section into a TraceFrame. OpenFile resets
 * the header and must come before ReadHeader. ReadHeader lays the header's lines over the shown
 * settings through Derive, sizes the level buffer and rewinds to section 1. Seek and Read then
 * walk the sections. The reader writes each section's levels into one buffer that is kept from
 * section to section, so a section without values repeats the levels before it.
 */
#include "core/file_source.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace core {

namespace {

// A capture interval of 0.00001 s or less counts as 0.05 s.
constexpr float kSmallestCaptureDelayS = 0.00001f;
constexpr float kDefaultCaptureDelayS = 0.05f;

// Starts from the shown values, converted from MHz and ms, and lets each header item override one
// of them in item order, so a later line wins.
void Derive(PlaybackHeader& h, const Settings& shown) {
    h.startHz = shown.startMHz * 1.0e6;
    h.stopHz = shown.stopMHz * 1.0e6;
    h.centreHz = shown.centreMHz * 1.0e6;
    h.spanHz = shown.spanMHz * 1.0e6;
    h.fftMode = shown.fftMode;
    h.refLevelDbm = shown.topLevelDbm();
    h.sweepTimeS = shown.sweepTimeMs() / 1000.0;
    for (size_t i = 0; i < h.items.size(); ++i) {
        const sft::HeaderItem& item = h.items[i];
        switch (item.rule) {
            case sft::Rule::CapDelayTime: {
                const float delay = static_cast<float>(item.value);
                h.captureDelayS = delay <= kSmallestCaptureDelayS ? kDefaultCaptureDelayS : delay;
                break;
            }
            case sft::Rule::Mode: h.fftMode = item.fft; break;
            case sft::Rule::CenterFreq: h.centreHz = item.value; break;
            case sft::Rule::Span: h.spanHz = item.value; break;
            case sft::Rule::Start: h.startHz = item.value; break;
            case sft::Rule::Stop: h.stopHz = item.value; break;
            case sft::Rule::RefLevel: h.refLevelDbm = item.value; break;
            case sft::Rule::Swt: h.sweepTimeS = item.value; break;
            case sft::Rule::Values: h.points = item.points; break;
            default: break;
        }
        // A span of 0 after a line is the distance of start and stop.
        const bool lineEnds = i + 1 == h.items.size() || h.items[i + 1].line != item.line;
        // Checked when an item is the last of its line: a header with start 100 MHz and stop 200
        // MHz but no span gets a span of 100 MHz.
        if (lineEnds && h.spanHz == 0) h.spanHz = h.stopHz - h.startHz;
    }
    h.zeroSpan = h.startHz == h.stopHz;
}

}  // namespace

double PlaybackHeader::xStep() const {
    // 1001 points from 100 to 200 MHz give 100 kHz steps; zero span with a 0.1 s sweep gives 0.1
    // ms steps. With one point or none, the divisor is 1.
    const int steps = points > 1 ? points - 1 : 1;
    return zeroSpan ? sweepTimeS / steps : (stopHz - startHz) / steps;
}

float PlayDelayFor(float captureDelayS, int speed, float current) {
    if (speed > 0) return captureDelayS / speed;
    // A capture interval of 0.05 s gives 0.025 s at speed 2 and 0.1 s at speed -4.
    if (speed < 0) return -0.5f * captureDelayS * speed;
    return current;
}

bool FileSource::OpenFile(const std::string& path) {
    header_ = PlaybackHeader{};
    const size_t slash = path.find_last_of('/');
    fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    return reader_.Open(path);
}

bool FileSource::ReadHeader(const Settings& shown) {
    if (!reader_.ReadFirstLine(&header_.announcedSections) || !reader_.ReadHeader(&header_.items)) return false;
    Derive(header_, shown);
    // The reader's point count replaces whatever a Values line set in Derive.
    header_.points = reader_.points();
    header_.slideSections = reader_.EffectiveSectionCount();
    // Zeros stand for the levels until a section with values fills them.
    levels_.assign(header_.points, 0.0);
    wanted_ = 1;
    return true;
}

bool FileSource::Seek(int64_t section) {
    wanted_ = std::max<int64_t>(section, 1);
    // Numbers below 1 are held to 1, and section 1 returns true without asking the reader to jump.
    return wanted_ == 1 || reader_.JumpNear(wanted_);
}

FileSource::Next FileSource::Read(FramePtr* out) {
    sft::Section section;
    // The values of a section line without values stay those of the section before.
    if (!reader_.ReadSection(wanted_, &section, levels_.data())) return Next::End;
    auto frame = std::make_shared<TraceFrame>();
    // The frame gets its own copy, so the buffer can go on carrying levels into the next section.
    frame->levels = levels_;
    frame->xStart = header_.xStart();
    frame->xStep = header_.xStep();
    frame->xUnit = header_.zeroSpan ? XUnit::Seconds : XUnit::Hertz;
    frame->stamp = section.time;
    frame->sweepNumber = section.number;
    frame->origin = FrameOrigin::File;
    frame->repeatsPrevious = !section.hasValues;
    *out = std::move(frame);
    // Sections missing from the file: the next one there is.
    wanted_ = static_cast<int64_t>(section.number) + 1;
    return Next::Frame;
}

bool FileSource::ReadOne(const std::string& path, const Settings& shown, int64_t section, PlaybackHeader* header,
                         FramePtr* frame, sft::Failure* failure) {
    FileSource source;
    // Each step runs only when the one before succeeded. The header is handed back even on
    // failure, filled as far as it was read.
    const bool ok = source.Open(path, shown) && source.Seek(section) && source.Read(frame) == Next::Frame;
    if (header) *header = source.header();
    if (!ok && failure) *failure = source.failure();
    return ok;
}

}  // namespace core
