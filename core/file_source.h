#pragma once
// A ".sft" recording as a source of frames: the header first, then the
// sections one after the other from a chosen one on.

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/trace_frame.h"
#include "record/sft_file.h"

namespace core {

// What the header of a recording says, applied onto the settings shown when
// it was opened (a header without a line keeps the value on show).
struct PlaybackHeader {
    std::vector<sft::HeaderItem> items;   // in line order, for the window to apply
    uint32_t announcedSections = 0;       // the first line's count
    uint32_t slideSections = 0;           // the count positions on the section slide refer to
    int points = 0;
    double startHz = 0, stopHz = 0, centreHz = 0, spanHz = 0;
    double sweepTimeS = 0;
    bool zeroSpan = false;
    bool fftMode = false;
    double refLevelDbm = 0;
    float captureDelayS = 0.05f;          // the play delay at speed 1
    // The x axis of the recorded traces.
    double xStart() const { return zeroSpan ? 0.0 : startHz; }
    double xStep() const;
};

class FileSource {
public:
    // Opens the file. False with failure() set when it cannot be opened.
    bool OpenFile(const std::string& path);
    // Reads the first line and the header. False with failure() set when the
    // recording cannot be played.
    bool ReadHeader(const Settings& shown);
    bool Open(const std::string& path, const Settings& shown) { return OpenFile(path) && ReadHeader(shown); }
    const PlaybackHeader& header() const { return header_; }
    // Positions the source at or shortly before the wanted section (1 = the first).
    bool Seek(int64_t section);

    enum class Next { Frame, End };
    // The next section as a frame. End at the end of the file: failure()
    // tells whether that was a fault worth telling.
    Next Read(FramePtr* frame);

    const sft::Failure& failure() const { return reader_.failure(); }
    std::string fileName() const { return fileName_; }

    // Reads one section of a recording (the history's jump and export).
    static bool ReadOne(const std::string& path, const Settings& shown, int64_t section, PlaybackHeader* header,
                        FramePtr* frame, sft::Failure* failure);

private:
    sft::Reader reader_;
    PlaybackHeader header_;
    std::string fileName_;
    int64_t wanted_ = 1;
    std::vector<double> levels_;
};

// The play delay at a speed of the speed slide: the capture interval divided
// by the speed, or stretched by half the speed when it is negative; speed 0
// keeps the delay in force.
float PlayDelayFor(float captureDelayS, int speed, float current);

}  // namespace core
