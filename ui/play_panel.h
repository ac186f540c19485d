#pragma once
// The player's side of the window: applying a recording's header to the
// panels, showing one recorded section (the history's jump and export), the
// play delay of the speed slide.

#include <cstdint>
#include <string>

#include "core/file_source.h"
#include "core/trace_frame.h"

// What the header of a play file changes in the window, item by item.
void ApplyPlaybackHeader(const core::PlaybackHeader& header);

// Shows one section of the play file in the spectrum graph, as "Jump to
// Spectrum detail" and the ASCII export do, and leaves the player paused.
// Returns the frame shown, or nullptr when no play file is open or the
// section could not be read (the user has been told).
core::FramePtr RunSingleSection(int64_t section);

// The play delay from the file's capture interval and the speed slide value:
// capture / speed for speed > 0, −0.5 × capture × speed for speed < 0,
// unchanged for 0.
void UpdatePlayDelay(int speed);

// The section count that positions on the section slide refer to.
uint32_t SlideSectionCount();

// Shows a played frame's place: the section slide and the replay time.
void ShowPlayedPosition(const core::TraceFrame& frame);
