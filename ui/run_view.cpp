// How the window shows the runs: the observer of the run controller, and the
// one table of which controls are usable in which state.

#include "ui/run_view.h"

#include <cstdio>
#include <string>

#include "ui/file_memory.h"
#include "ui/history_view.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/play_panel.h"
#include "ui/spectrum_view.h"
#include "ui/trace_view.h"
#include "ui/window.h"

namespace {

using core::RunKind;
using core::RunState;

// What the panel shows, derived from the run state and whether the run's
// worker is still at work.
enum Column { kIdle, kMeasuring, kRecording, kPlaying, kPlayWaiting, kPlayPausing, kStopping, kColumns };

// Resumed and Paused depend on the worker. A resumed run without a worker is shown as waiting. A
// paused run whose worker is still finishing its section is shown as pausing, and one without a
// worker as waiting.
Column ColumnOf(RunState state, bool workerActive) {
    switch (state) {
        case RunState::Idle: return kIdle;
        case RunState::Measuring: return kMeasuring;
        case RunState::Recording: return kRecording;
        case RunState::Playing: return kPlaying;
        case RunState::Resumed: return workerActive ? kPlaying : kPlayWaiting;
        case RunState::Paused: return workerActive ? kPlayPausing : kPlayWaiting;
        case RunState::Stopping: return kStopping;
    }
    // Fallback for a state value outside the cases above.
    return kIdle;
}

// Which controls are usable in each column. The record-and-play group is
// usable at all only while its switch is on; the instrument settings follow
// the "settings" row and their own conditions (entry mode, analyzer mode).
struct Row {
    int control;
    bool recordPlayGroup;
    // Indexed by Column.
    bool enabled[kColumns];   // idle, measuring, recording, playing, play waiting, play pausing, stopping
};
// Not a control identifier: ApplyControlStates routes this row to ApplySettingStates.
constexpr int kSettings = -1;   // stands for the instrument settings
// For example, MN_RPPAUSE in the playing column (index 3) is 1, and it is enabled only if the
// record-and-play switch is also on.
constexpr Row kControlTable[] = {
    {MN_TEST_START, false, {1, 0, 0, 0, 1, 0, 0}},
    {MN_STOP, false, {1, 1, 0, 0, 1, 0, 1}},
    {MN_ANAMODE, false, {1, 0, 0, 0, 1, 0, 0}},
    {kSettings, false, {1, 0, 0, 0, 0, 0, 0}},
    {MN_RPPLAY, true, {1, 0, 0, 0, 0, 0, 0}},
    {MN_RPRECORD, true, {1, 0, 0, 0, 0, 0, 0}},
    {MN_RPPAUSE, true, {0, 0, 0, 1, 1, 1, 0}},
    {MN_RPSTOP, true, {1, 0, 1, 1, 1, 1, 1}},
    {MN_RPRESULTSLIDE, true, {1, 1, 0, 1, 1, 1, 0}},
    {MN_RPSPEEDSLIDE, true, {1, 1, 0, 1, 1, 1, 0}},
    {MN_RPTIME, true, {1, 1, 0, 1, 1, 1, 0}},
    {MN_RPCONFIGURE, true, {1, 1, 1, 1, 1, 1, 1}},
    {MN_INFO_PATH, true, {1, 1, 1, 1, 1, 1, 1}},
};

int ReadInt(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

void Enable(int control, bool enabled) { SetCtrlAttribute(g_hMN, control, ATTR_DIMMED, enabled ? 0 : 1); }

void ApplySettingStates(bool enabled) {
    // MN_STARTSTOP equal to 1 selects centre/span entry. The start and stop fields are then
    // dimmed, and the centre and span fields are usable.
    const bool centreEntry = ReadInt(g_hMN, MN_STARTSTOP) == 1;
    const bool fft = ReadInt(g_hMN, MN_ANAMODE) == 1;
    Enable(MN_STARTSTOP, enabled);
    Enable(MN_START_FRQ, enabled && !centreEntry);
    Enable(MN_STOP_FRQ, enabled && !centreEntry);
    Enable(MN_CENT_FRQ, enabled && centreEntry);
    Enable(MN_SPAN_FRQ, enabled && centreEntry);
    for (int control : {MN_RBW, MN_REFLEV, MN_REFLEV_FFT, MN_DECTOR, MN_LEVOFF, MN_REFERENCE, MN_SWT_UNIT, MN_SWTIME})
        Enable(control, enabled);
    // FFT mode has neither a video bandwidth nor a manual sweep time.
    Enable(MN_VBW, enabled && !fft);
    Enable(MN_SWT, enabled && !fft);
}

void SetStatus(const std::string& text) { SetCtrlVal(g_hMN, MN_TEXTMSG, text); }

class WindowRunObserver : public core::RunObserver {
public:
    // Sets the status text for the new state. It keeps lastRun_ for every state except Stopping
    // and Idle, so that Idle knows which kind of run ended.
    void onStateChanged(RunState, RunState to) override {
        switch (to) {
            case RunState::Measuring:
                SetStatus("Status: Measuring");
                break;
            case RunState::Recording:
                SetCtrlAttribute(g_hMN, MN_RPRECORDTIME, ATTR_VISIBLE, 1);
                SetStatus("Status: Record");
                break;
            case RunState::Playing:
            case RunState::Resumed:
                SetStatus("Status: Play");
                break;
            case RunState::Paused:
                SetStatus("Status: Pause");
                break;
            case RunState::Stopping:
                SetStatus("Status: Stopping...");
                break;
            case RunState::Idle:
                // A recording or a playback that ended leaves the record-and-play group as Stop does.
                if (lastRun_ == RunKind::Recording || lastRun_ == RunKind::Playback) ui::ResetRecordPlayPanel();
                else SetStatus("Status: Stop");
                break;
        }
        if (to != RunState::Stopping && to != RunState::Idle) lastRun_ = kindOf(to);
        ui::ApplyControlStates();
    }

    void onMessage(const std::string& title, const std::string& text) override { MessagePopup(title, text); }

    void onConnected(const core::AnalyzerIdentity& identity) override {
        ui::Window().identification = identity.model;
        SetCtrlVal(g_hMN, MN_IDN_STRING, identity.idn);
    }

    void onConfigured(RunKind, const core::SweepSetup& setup) override {
        // Writes the bandwidths only where they differ from the values shown.
        if (ReadInt(g_hMN, MN_RBW) != setup.rbw) SetCtrlVal(g_hMN, MN_RBW, setup.rbw);
        if (ReadInt(g_hMN, MN_VBW) != setup.vbw) SetCtrlVal(g_hMN, MN_VBW, setup.vbw);
        // The sweep time is shown only when it is not set manually.
        if (!setup.sweepTimeManual) {
            SetCtrlVal(g_hMN, MN_SWTIME, setup.sweepTime);
            SetCtrlVal(g_hMN, MN_SWT_IND, setup.sweepTime);
        }
        // Zero span scales the x axis in time from 0 to the sweep time; otherwise it converts the
        // start and stop from Hz to MHz.
        if (setup.zeroSpan) SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, setup.sweepTime);
        else SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, setup.startHz / 1.0e6, setup.stopHz / 1.0e6);
        int fft = 0;
        GetCtrlVal(g_hMN, MN_ANAMODE, &fft);
        double level = 0;
        int fftIndex = 0;
        GetCtrlVal(g_hMN, MN_REFLEV, &level);
        GetCtrlVal(g_hMN, MN_REFLEV_FFT, &fftIndex);
        SetSpectrumLevelAxis(fft ? g_RefLevFFT_dBm[std::clamp(fftIndex, 0, 9)] : level);
        // Each configuration starts a new history.
        StartHistory();
        SetWaitCursor(0);
    }

    void onPlaybackOpened(const core::PlaybackHeader& header, const std::string& fileName) override {
        SetStatus("Status: Replay file: " + fileName);
        ApplyPlaybackHeader(header);
    }

    void onFrame(RunKind kind, const core::FramePtr& frame) override {
        // Only played frames move the section slide and the replay time.
        if (kind == RunKind::Playback) ShowPlayedPosition(*frame);
        // Live, recorded and played frames alike join the trace mode.
        ui::ProcessFrame(frame);
        PlotSpectrum(frame);
        // A history line is added only while the spectrogram check box is on.
        if (ReadInt(g_hMN, MN_SPECDIAGCHECK) == 1) AddHistoryLine(frame);
    }

    void onProgress(const core::RunProgress& progress) override {
        char text[160];
        if (progress.kind == RunKind::Recording) {
            std::snprintf(text, sizeof text, "%0.3lf s", progress.remainingS);
            SetCtrlVal(g_hMN, MN_RPRECORDTIME, text);
            if (progress.failedSweeps > 0) {
                std::snprintf(text, sizeof text, "Status: Record, %lld failed sweeps",
                              static_cast<long long>(progress.failedSweeps));
                SetStatus(text);
            }
        } else if (progress.kind == RunKind::Measurement && ui::Runs().state() == RunState::Measuring) {
            int n = std::snprintf(text, sizeof text, "Status: Measuring, %lld sweeps, %.1f/s",
                                  static_cast<long long>(progress.sweeps), progress.sweepsPerSecond);
            // The failed count is appended only when the first write succeeded without truncation.
            // n is its length, so the tail goes at text + n.
            if (progress.failedSweeps > 0 && n > 0 && n < static_cast<int>(sizeof text))
                std::snprintf(text + n, sizeof text - n, ", %lld failed", static_cast<long long>(progress.failedSweeps));
            SetStatus(text);
        }
    }

    void onRunEnded(const core::RunSummary& summary) override {
        SetWaitCursor(0);
        ui::WindowState& window = ui::Window();
        // Only a recording that actually started becomes the next play file.
        if (summary.kind == RunKind::Recording && summary.started) {
            window.fileRecorded = true;
            // The recording is the file the player plays next.
            window.playFile = summary.path;
            ui::AddRecentFile(summary.path);
            std::string shortPath;
            // Falls back to the full path when no short path is obtained.
            if (GetShortPath(summary.path, &shortPath) < 0) shortPath = summary.path;
            SetCtrlVal(g_hMN, MN_INFO_PATH, shortPath);
            if (summary.failedSweeps > 0)
                MessagePopup("Notice:", "The recording ended with " + std::to_string(summary.completeSections) +
                                            " sections. " + std::to_string(summary.failedSweeps) +
                                            " sweeps delivered no trace and are not in the file.");
        }
        if (summary.aborted)
            SetStatus("Status: Stopped; the analyzer did not answer and was disconnected");
        ui::ApplyControlStates();
        // The pending actions are moved out before any of them runs. An action that queues a new
        // one leaves it for the next run end instead of running it now.
        std::vector<std::function<void()>> actions;
        actions.swap(window.whenRunEnds);
        for (auto& action : actions) action();
    }

private:
    static RunKind kindOf(RunState state) {
        switch (state) {
            case RunState::Measuring: return RunKind::Measurement;
            case RunState::Recording: return RunKind::Recording;
            default: return RunKind::Playback;
        }
    }
    RunKind lastRun_ = RunKind::None;   // the kind of the run that the last state belonged to
};

}  // namespace

namespace ui {

core::RunObserver& WindowObserver() {
    // One observer for the whole program, created on the first call.
    static WindowRunObserver observer;
    return observer;
}

void ApplyControlStates() {
    // Does nothing until the main panel exists.
    if (g_hMN <= 0) return;
    const Column column = ColumnOf(Runs().state(), Runs().workerActive());
    const bool recordPlayOn = ReadInt(g_hMN, MN_RPCHECK) == 1;
    for (const Row& row : kControlTable) {
        const bool enabled = row.enabled[column] && (!row.recordPlayGroup || recordPlayOn);
        if (row.control == kSettings) ApplySettingStates(enabled);
        else Enable(row.control, enabled);
    }
}

void ResetRecordPlayPanel() {
    // Puts the section slide back to 1, hides the remaining record time, clears the replay time
    // and makes the next section 1.
    SetCtrlVal(g_hMN, MN_RPRESULTSLIDE, 1.0);
    SetCtrlAttribute(g_hMN, MN_RPRECORDTIME, ATTR_VISIBLE, 0);
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Stop");
    SetCtrlVal(g_hMN, MN_RPTIME, "");
    Window().slideMoved = false;
    Runs().setNextSection(1);
}

}  // namespace ui
