#pragma once
// The states of Tivarel's runs, and the status numbers the rest of the
// program and its users know them by.

// The record-and-play status numbers: 1 idle, 2 paused, 3 playing after a
// resume, 5 measuring, 8 recording, 9 playing.
constexpr int RP_STATUS_NONE = 0;
constexpr int RP_STATUS_IDLE = 1;
constexpr int RP_STATUS_PAUSED = 2;
constexpr int RP_STATUS_RESUMED = 3;
constexpr int RP_STATUS_MEASURING = 5;
constexpr int RP_STATUS_RECORDING = 8;
constexpr int RP_STATUS_PLAYING = 9;

namespace core {

enum class RunState {
    Idle,        // nothing runs
    Measuring,   // the measurement sweeps
    Recording,   // the recorder captures sweeps into a record file
    Playing,     // the player shows a recording from its start section
    Resumed,     // the player goes on after a pause (it stays so at the end of the file, until Stop)
    Paused,      // the player waits
    Stopping,    // Stop was pressed; the run finishes its sweep or section
};

enum class RunKind { None, Measurement, Recording, Playback };

constexpr int StatusCode(RunState state) {
    switch (state) {
        case RunState::Measuring: return RP_STATUS_MEASURING;
        case RunState::Recording: return RP_STATUS_RECORDING;
        case RunState::Playing: return RP_STATUS_PLAYING;
        case RunState::Resumed: return RP_STATUS_RESUMED;
        case RunState::Paused: return RP_STATUS_PAUSED;
        case RunState::Idle:
        case RunState::Stopping: break;
    }
    return RP_STATUS_IDLE;
}

}  // namespace core
