// The player's side of the window: the play-file field, Play, Pause, the
// speed and section slides, what a recording's header changes on the panels,
// and the single recorded section that the history's jump and export show.
// The playing itself is a run of the run controller.

#include "ui/play_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/settings.h"
#include "ui/callbacks.h"
#include "ui/file_memory.h"
#include "ui/history_view.h"
#include "ui/measure_panel.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/run_view.h"
#include "ui/settings_panel.h"
#include "ui/spectrum_view.h"
#include "ui/window.h"

namespace {

// How long Play and a resume wait for a paused run still finishing its section.
constexpr double kPausedRunEndSeconds = 10.0;

// Resumed counts as playing as well; Paused does not.
bool IsPlaying(core::RunState state) { return state == core::RunState::Playing || state == core::RunState::Resumed; }

void SetFrequency(std::initializer_list<std::pair<int, int>> controls, double mhz) {
    for (auto [panel, control] : controls) SetCtrlVal(panel, control, mhz);
}

// Selects the index of the first exact match among the first count entries, bounded also by the
// array's size N. When no entry matches, the control keeps its value.
template <size_t N>
void SelectFromTable(const double (&table)[N], int count, double value, int control) {
    for (int i = 0; i < count && i < static_cast<int>(N); ++i) {
        if (table[i] == value) {
            SetCtrlVal(g_hMN, control, i);
            return;
        }
    }
}

// A nonzero analyzer-mode value means FFT mode.
bool FftShown() {
    int fft = 0;
    GetCtrlVal(g_hMN, MN_ANAMODE, &fft);
    return fft != 0;
}

// What one header rule changes in the window.
void ApplyHeaderItem(const sft::HeaderItem& item) {
    const double v = item.value;
    switch (item.rule) {
        case sft::Rule::CapDelayTime: {
            // Recomputes the play delay from the speed slide's current value, since the header may
            // have changed the capture interval it depends on.
            int speed = 1;
            GetCtrlVal(g_hMN, MN_RPSPEEDSLIDE, &speed);
            UpdatePlayDelay(speed);
            break;
        }
        case sft::Rule::Type:
            ui::Window().identification = item.text;
            SetCtrlVal(g_hMN, MN_IDN_STRING, item.text);
            break;
        case sft::Rule::Mode:
            SetCtrlVal(g_hMN, MN_ANAMODE, item.fft ? 1 : 0);
            // Calls the mode callback directly with a commit event, so the panel reacts as if the
            // user had switched the mode.
            CB_FFTMode(g_hMN, MN_ANAMODE, EVENT_COMMIT, nullptr, 0, 0);
            break;
        case sft::Rule::CenterFreq:
            // Header frequencies are in Hz and the read-outs in MHz. A value of 150e6 shows as
            // 150.0 on the main panel, the spectrum sheet and the history sheet.
            SetFrequency({{g_hMN, MN_CENT_FRQ}, {g_hFS, FS_CF}, {g_hSG, SG_CF}}, v / 1.0e6);
            break;
        case sft::Rule::Span:
            SetFrequency({{g_hMN, MN_SPAN_FRQ}, {g_hFS, FS_SP}, {g_hSG, SG_SP}}, v / 1.0e6);
            break;
        case sft::Rule::Start:
            SetFrequency({{g_hMN, MN_START_FRQ}, {g_hFS, FS_LF}, {g_hSG, SG_LF}}, v / 1.0e6);
            break;
        case sft::Rule::Stop:
            SetFrequency({{g_hMN, MN_STOP_FRQ}, {g_hFS, FS_HF}, {g_hSG, SG_HF}}, v / 1.0e6);
            RefreshGraph(g_hSG, SG_GRAPH);
            // After the graph refresh, the history slide runs from minus the number of history
            // lines up to 0.
            SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, -HistoryNumLines());
            SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MAX_VALUE, 0);
            break;
        case sft::Rule::RefLevel:
            SetCtrlVal(g_hMN, MN_REFLEV, v);
            if (FftShown()) {
                int index = 0;
                for (int i = 0; i < 10; ++i) {
                    // Picks the first of the 10 FFT levels lying between floor(v) and ceil(v). For
                    // example, v = −30.4 matches an entry between −31 and −30.
                    if (std::floor(v) <= g_RefLevFFT_dBm[i] && g_RefLevFFT_dBm[i] <= std::ceil(v)) {
                        SetCtrlIndex(g_hMN, MN_REFLEV_FFT, i);
                        index = i;
                        break;
                    }
                }
                // Reads the index back from the control, so without a match the control's current
                // index is used. It is clamped to 0…9 before indexing the table.
                GetCtrlVal(g_hMN, MN_REFLEV_FFT, &index);
                SetColorRange(g_RefLevFFT_dBm[std::clamp(index, 0, 9)]);
            } else {
                SetColorRange(v);
            }
            break;
        case sft::Rule::Rbw:
            SelectFromTable(g_ResBW, 18, v, MN_RBW);
            break;
        case sft::Rule::Vbw:
            SelectFromTable(g_VidBW, 17, v, MN_VBW);
            break;
        case sft::Rule::Swt: {
            // The file's sweep time is converted according to the current analyzer mode. In zero
            // span the x axis is time from 0 to the sweep time; otherwise it runs from the start
            // to the stop frequency.
            const double sweepTime = sft::SweepTimeFromFile(v, FftShown());
            SetCtrlVal(g_hMN, MN_SWTIME, sweepTime);
            SetCtrlVal(g_hMN, MN_SWT_IND, sweepTime);
            const ShownSpan shown = ShownSpanOfPanel();
            if (shown.zeroSpan) SetFrequencyAxes(0.0, sweepTime);
            else {
                double start = 0, stop = 0;
                GetCtrlVal(g_hMN, MN_START_FRQ, &start);
                GetCtrlVal(g_hMN, MN_STOP_FRQ, &stop);
                SetFrequencyAxes(start, stop);
            }
            UpdateFreq_Input();
            break;
        }
        case sft::Rule::Detector:
            SetCtrlVal(g_hMN, MN_DECTOR, item.detector);
            break;
        case sft::Rule::Values:
            break;   // the frames carry their points
    }
}

// Waits for a paused run still finishing its section.
bool PausedRunEnded() {
    // Returns true at once when no worker is running. Otherwise it waits up to
    // kPausedRunEndSeconds; false means the run is still busy.
    if (!ui::Runs().workerActive()) return true;
    return ui::WaitForRunEnd(kPausedRunEndSeconds);
}

}  // namespace

void ApplyPlaybackHeader(const core::PlaybackHeader& header) {
    ui::Window().playHeader = header;
    // After the last item of each header line, a span of zero is replaced by stop − start. For
    // example, start 80 and stop 110 give a span of 30.
    for (size_t i = 0; i < header.items.size(); ++i) {
        ApplyHeaderItem(header.items[i]);
        // A line ends at the final item or where the next item belongs to another line.
        const bool lineEnds = i + 1 == header.items.size() || header.items[i + 1].line != header.items[i].line;
        double span = 0;
        GetCtrlVal(g_hMN, MN_SPAN_FRQ, &span);
        if (lineEnds && span == 0) {
            double start = 0, stop = 0;
            GetCtrlVal(g_hMN, MN_START_FRQ, &start);
            GetCtrlVal(g_hMN, MN_STOP_FRQ, &stop);
            SetCtrlVal(g_hMN, MN_SPAN_FRQ, stop - start);
        }
    }
    SetSpectrumLevelAxis(header.refLevelDbm);
    ui::ApplyControlStates();
}

void UpdatePlayDelay(int speed) { ui::Runs().setPlaySpeed(speed); }

uint32_t SlideSectionCount() { return ui::Window().playHeader.slideSections; }

void ShowPlayedPosition(const core::TraceFrame& frame) {
    const uint32_t count = SlideSectionCount();
    // An unknown count shows no position rather than dividing by it.
    const double position = count == 0 ? 0.0 : std::min<int64_t>(100LL * frame.sweepNumber / count, 100);
    SetCtrlVal(g_hMN, MN_RPRESULTSLIDE, position);
    SetCtrlVal(g_hMN, MN_RPTIME, sft::FormatReplayTime(frame.stamp));
}

core::FramePtr RunSingleSection(int64_t section) {
    ui::WindowState& window = ui::Window();
    // Works only while the last status shown is playing and a play file has been chosen.
    if (ui::Runs().lastShown() != RP_STATUS_PLAYING || window.playFile.empty()) return nullptr;
    core::PlaybackHeader header;
    core::FramePtr frame;
    sft::Failure failure;
    // A section below 1 is read as section 1.
    if (!core::FileSource::ReadOne(window.playFile, ReadPanelSettings(), std::max<int64_t>(section, 1), &header,
                                   &frame, &failure)) {
        if (failure.kind != sft::Failure::None) MessagePopup(failure.title, failure.text);
        return nullptr;
    }
    ApplyPlaybackHeader(header);
    ShowPlayedPosition(*frame);
    PlotSpectrum(frame);
    // Leaves the player held after this one section, then brings the spectrum sheet to the front.
    ui::Runs().holdPlayback();
    EasyTab_SetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, g_hFS);
    return frame;
}

// ---------------------------------------------------------------- callbacks

int PlayFile_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_LEFT_DOUBLE_CLICK) return 0;
    std::string path;
    const int chosen = FileSelectPopup(ui::DialogFolder("Play"), "*.sft", "*.sft", "Select sft file for playing",
                                       VAL_LOAD_BUTTON, 0, 1, 1, 0, &path);
    // A cancelled or failed dialog returns −1 and leaves playFile unchanged.
    if (chosen <= 0) return -1;
    ui::Window().playFile = path;
    ui::RememberFolder("Play", path);
    std::string shortPath;
    GetShortPath(path, &shortPath);
    SetCtrlVal(g_hMN, MN_INFO_PATH, shortPath);
    return 0;
}

int CB_RPPlay(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ui::WindowState& window = ui::Window();
    // A path of two characters or fewer counts as no file. The user is warned, and the file dialog
    // opens in place of playing.
    if (window.playFile.size() <= 2) {
        MessagePopup("Warning!!", "Please <<double>> click playfile for selecting the play file first!");
        PlayFile_CB(g_hMN, MN_INFO_PATH, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
        return -1;
    }
    core::RunController& runs = ui::Runs();
    // No playback starts while a measurement or a recording is the active run.
    if (runs.activeRun() == core::RunKind::Measurement || runs.activeRun() == core::RunKind::Recording) return -1;
    // A run still going (the button is dimmed while one plays) ends first.
    if (IsPlaying(runs.state())) runs.pause();
    // Play gives up if the paused run does not end within the wait.
    if (!PausedRunEnded()) return -1;

    StartHistory();   // empty diagram, line window 0 … numLines
    window.slideMoved = false;
    // Playback starts at section 1. If it cannot start, the Stop callback resets the
    // record-and-play group.
    if (!runs.startPlayback(window.playFile, ReadPanelSettings(), 1, false)) {
        MessagePopup("Error:", "The player cannot start a thread.");
        CB_RPStop(g_hMN, MN_RPSTOP, EVENT_COMMIT, nullptr, 0, 0);
        return -1;
    }
    ui::AddRecentFile(window.playFile);
    return 0;
}

int CB_RPPause(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    core::RunController& runs = ui::Runs();
    const core::RunState state = runs.state();
    // Pause toggles. From Paused it marks the history, at the centre or at half the sweep time in
    // zero span, and resumes from runs.nextSection().
    if (state == core::RunState::Paused) {
        if (!PausedRunEnded()) return 0;
        const ShownSpan shown = ShownSpanOfPanel();
        PlotHistoryMark(shown.zeroSpan ? shown.sweepTimeMs / 2 : shown.centreMHz, HistoryCurLine(),
                        " Pause Action ");
        ui::Window().slideMoved = false;
        if (!runs.startPlayback(ui::Window().playFile, ReadPanelSettings(), runs.nextSection(), true))
            MessagePopup("Error:", "The player cannot start a thread.");
    } else if (IsPlaying(state)) {
        runs.pause();
    }
    return 0;
}

int CB_RPSpeedSlide(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int speed = 1;
    GetCtrlVal(g_hMN, MN_RPSPEEDSLIDE, &speed);
    UpdatePlayDelay(speed);
    return 0;
}

int CB_RPResSlide(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ui::WindowState& window = ui::Window();
    const ShownSpan shown = ShownSpanOfPanel();
    // Zero span places the mark at 70% of the sweep time; otherwise it goes a fifth of the span
    // left of centre. Centre 150 with span 30 gives 144, one line above the current one.
    PlotHistoryMark(shown.zeroSpan ? 7 * shown.sweepTimeMs / 10 : shown.centreMHz - shown.spanMHz / 5,
                    HistoryCurLine() - 1, " Slide Move Action ");
    if (!window.slideMoved) {
        // The line drawn last is drawn again by the section the slide picks.
        TakeBackHistoryLine();
        // Set so the line is taken back only once. Play, resume and ResetRecordPlayPanel clear it.
        window.slideMoved = true;
    }
    core::RunController& runs = ui::Runs();
    // The slide is not applied while playing: the run is paused and the user asked to slide again.
    if (IsPlaying(runs.state())) {
        runs.pause();
        MessagePopup("Warning", "Please pause the program and then select your slide!");
        return 0;
    }
    float percent = 0;
    GetCtrlVal(g_hMN, MN_RPRESULTSLIDE, &percent);
    // A position below one section starts at the first section.
    const double wanted = std::trunc(static_cast<double>(SlideSectionCount()) * percent / 100.0);
    // With 200 sections at 12.5%, wanted is 25. At 0.3%, wanted truncates to 0 and is raised to 1;
    // the upper bound keeps the value within int range.
    runs.setNextSection(static_cast<int64_t>(std::clamp(wanted, 1.0, 2147483647.0)));
    return 0;
}
