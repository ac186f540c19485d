// The player: replays a ".sft" recording into the spectrum graph and the
// Spectrum History diagram, with speed, pause, resume from a chosen section,
// and single-section runs for the history graph's jump and export.
//
// Every run of PlayThread gets a new pool of four threads. The pools are kept
// in a list on the user-interface thread and discarded once the run they
// served has ended and nobody waits for it any more, so no pool outlives its
// run for long and none is discarded under a waiting caller.

#include "record/player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "app/state.h"
#include "history/history.h"
#include "measure/configuration.h"
#include "record/recorder.h"
#include "record/sft_file.h"
#include "toolkit/toolkit.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"

namespace {

// Returned by PlayThread when the level buffers cannot be allocated.
constexpr int kAllocationError = static_cast<int>(0xBFFF003C);
// PlayThread returns this after showing the one section of a jump run; RunSingleSection turns it
// into 0.
constexpr int kSingleSectionDone = 13;
// SleepPlayDelay sleeps in slices of this many seconds, so a change of status or speed is seen
// within 20 ms.
constexpr double kSleepSliceS = 0.02;

// One per scheduled PlayThread; g_runs owns it through unique_ptr, so pointers to it stay valid
// while the vector grows.
struct PlayRun {
    int pool = 0;
    int functionId = 0;
    std::atomic<bool> ended{false};
    int result = 0;
    int waiters = 0;   // callers waiting for it on the user-interface thread
};

// Touched only on the user-interface thread (the ended flags excepted).
std::vector<std::unique_ptr<PlayRun>> g_runs;

// Section count for positions on the section slide, from the last header read.
std::atomic<uint32_t> g_slideSectionCount{0};

// Every run plays g_PlayThreadPara rather than data of its own; result is stored before ended is
// set, so a run seen as ended has its result.
int PlayRunFunction(void* data) {
    auto* run = static_cast<PlayRun*>(data);
    run->result = PlayThread(&g_PlayThreadPara);
    run->ended = true;
    return run->result;
}

// Only runs that have ended and that no caller waits for are released and their pools discarded;
// the others stay for a later call.
void DiscardEndedRuns() {
    for (auto it = g_runs.begin(); it != g_runs.end();) {
        PlayRun& run = **it;
        if (run.ended && run.waiters == 0) {
            // The function has returned or is returning; the discard waits for that.
            CmtReleaseThreadPoolFunctionID(run.pool, run.functionId);
            CmtDiscardThreadPool(run.pool);
            it = g_runs.erase(it);
        } else {
            ++it;
        }
    }
}

// Waits for a run while the user interface keeps working; returns its result.
int WaitForRun(PlayRun* run) {
    // The wait processes events, so callbacks may run meanwhile and call DiscardEndedRuns; the
    // waiter count keeps this run and its pool alive until the wait returns.
    ++run->waiters;
    CmtWaitForThreadPoolFunctionCompletion(run->pool, run->functionId, OPT_TP_PROCESS_EVENTS_WHILE_WAITING);
    --run->waiters;
    return run->result;
}

// Waits until no play thread runs any more (they end when the status leaves 9 and 3).
void WaitForAllRuns() {
    // An index that rereads the size on each pass, because callbacks processed during a wait may
    // add runs to the list or remove them from it.
    for (size_t i = 0; i < g_runs.size(); ++i) {
        PlayRun* run = g_runs[i].get();
        if (!run->ended) WaitForRun(run);
    }
    DiscardEndedRuns();
}

// Starts PlayThread on a new pool of four threads; nullptr when that fails.
PlayRun* StartRun() {
    // Earlier runs end first, so once the wait returns no other play thread is running when the
    // new one starts.
    WaitForAllRuns();
    auto run = std::make_unique<PlayRun>();
    // On either failure the new PlayRun is freed when run goes out of scope, and a pool already
    // made is discarded.
    if (CmtNewThreadPool(4, &run->pool) < 0) return nullptr;
    if (CmtScheduleThreadPoolFunction(run->pool, PlayRunFunction, run.get(), &run->functionId) < 0) {
        CmtDiscardThreadPool(run->pool);
        return nullptr;
    }
    // The pool and function id of the newest run are also kept in globals.
    PlayPoolHandle = run->pool;
    PlayThreadID = run->functionId;
    g_runs.push_back(std::move(run));
    return g_runs.back().get();
}

// Both a fresh play and a resumed play count as playing; pause, idle and anything else do not.
bool IsPlaying(int status) { return status == RP_STATUS_PLAYING || status == RP_STATUS_RESUMED; }

void SetDimmed(int panel, std::initializer_list<int> controls, int dimmed) {
    for (int control : controls) SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed);
}

// Text marks on the history diagram (" Pause Action ", " Slide Move Action ").
void PlotMark(double x, double y, const char* text) {
    PlotText(g_hSG, SG_GRAPH, x, y, text, "NIMenuMetaFont", 0x0000FF, 0xC0C0C0);
}

// The settings on show, read from the controls: a play thread may be
// rewriting the variables behind them from a file header.
struct ShownSettings {
    bool zeroSpan = false;
    double sweepTimeMs = 0, centreMHz = 0, spanMHz = 0;
};
// Zero span is judged by the shown start and stop frequency being equal.
ShownSettings Shown() {
    ShownSettings s;
    double start = 0, stop = 0;
    GetCtrlVal(g_hMN, MN_START_FRQ, &start);
    GetCtrlVal(g_hMN, MN_STOP_FRQ, &stop);
    GetCtrlVal(g_hMN, MN_SWT_IND, &s.sweepTimeMs);
    GetCtrlVal(g_hMN, MN_CENT_FRQ, &s.centreMHz);
    GetCtrlVal(g_hMN, MN_SPAN_FRQ, &s.spanMHz);
    s.zeroSpan = start == stop;
    return s;
}

// ---------------------------------------------------------------- header

void SetFrequency(std::initializer_list<std::pair<int, int>> controls, double mhz, double* global) {
    *global = mhz;
    for (auto [panel, control] : controls) SetCtrlVal(panel, control, mhz);
}

void SetFrequencyAxes() {
    // In zero span both graphs get an x axis from 0 to the sweep time instead of start to stop
    // frequency.
    const double from = g_ZeroSpan ? 0.0 : g_StartFrq;
    const double to = g_ZeroSpan ? g_TSweep : g_StopFrq;
    SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, VAL_MANUAL, from, to);
    SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, from, to);
}

template <size_t N>
void SelectFromTable(const double (&table)[N], int count, double value, int control, int* global) {
    // The count is bounded by the table size too; a value that matches no entry exactly leaves the
    // control and the global unchanged.
    for (int i = 0; i < count && i < static_cast<int>(N); ++i) {
        if (table[i] == value) {
            SetCtrlVal(g_hMN, control, i);
            *global = i;
            return;
        }
    }
}

// What one header rule changes in the window.
void ApplyHeaderItem(const sft::HeaderItem& item) {
    const double v = item.value;
    switch (item.rule) {
        case sft::Rule::CapDelayTime: {
            float delay = static_cast<float>(v);
            // A delay of 0.00001 s or less becomes 0.05 s, and the play delay is computed again
            // from the current speed slider.
            g_RPTime.fileCapDelay = delay <= 0.00001f ? 0.05f : delay;
            int speed = 1;
            GetCtrlVal(g_hMN, MN_RPSPEEDSLIDE, &speed);
            UpdatePlayDelay(speed);
            break;
        }
        case sft::Rule::Type:
            // snprintf cuts the type text to the size of g_IDN and always ends it.
            std::snprintf(g_IDN, sizeof g_IDN, "%s", item.text.c_str());
            SetCtrlVal(g_hMN, MN_IDN_STRING, g_IDN);
            break;
        case sft::Rule::Mode:
            SetCtrlVal(g_hMN, MN_ANAMODE, item.fft ? 1 : 0);
            g_FFTmode = item.fft ? 1 : 0;
            // The FFT mode callback runs as if the user had committed the mode control.
            CB_FFTMode(g_hMN, MN_ANAMODE, EVENT_COMMIT, nullptr, 0, 0);
            SetInputMode(g_hMN, MN_VBW, 0);
            SetInputMode(g_hMN, MN_SWT, 0);
            break;
        case sft::Rule::CenterFreq:
            // Header frequencies are in Hz and the controls in MHz: 80000000 becomes 80.
            SetFrequency({{g_hMN, MN_CENT_FRQ}, {g_hFS, FS_CF}, {g_hSG, SG_CF}}, v * 0.000001, &g_CentFrq);
            break;
        case sft::Rule::Span:
            SetFrequency({{g_hMN, MN_SPAN_FRQ}, {g_hFS, FS_SP}, {g_hSG, SG_SP}}, v * 0.000001, &g_SpanFrq);
            break;
        case sft::Rule::Start:
            SetFrequency({{g_hMN, MN_START_FRQ}, {g_hFS, FS_LF}, {g_hSG, SG_LF}}, v * 0.000001, &g_StartFrq);
            break;
        case sft::Rule::Stop:
            SetFrequency({{g_hMN, MN_STOP_FRQ}, {g_hFS, FS_HF}, {g_hSG, SG_HF}}, v * 0.000001, &g_StopFrq);
            RefreshGraph(g_hSG, SG_GRAPH);
            // The history slide is set to run from minus the number of history lines up to 0.
            SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, -HistoryNumLines());
            SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MAX_VALUE, 0);
            break;
        case sft::Rule::RefLevel:
            g_RefLev = v;
            SetCtrlVal(g_hMN, MN_REFLEV, v);
            if (g_FFTmode) {
                for (int i = 0; i < 10; ++i) {
                    // In FFT mode the first of the ten table levels between floor(v) and ceil(v)
                    // is selected, so -20.4 matches a table entry from -21 to -20; without a match
                    // the previous index stays, clamped for the colour range.
                    if (std::floor(v) <= g_RefLevFFT_dBm[i] && g_RefLevFFT_dBm[i] <= std::ceil(v)) {
                        SetCtrlIndex(g_hMN, MN_REFLEV_FFT, i);
                        g_RefLevFFT = i;
                        break;
                    }
                }
                SetColorRange(g_RefLevFFT_dBm[std::clamp(g_RefLevFFT, 0, 9)]);
            } else {
                SetColorRange(g_RefLev);
            }
            break;
        case sft::Rule::Rbw:
            SelectFromTable(g_ResBW, 18, v, MN_RBW, &g_RBW);
            break;
        case sft::Rule::Vbw:
            SelectFromTable(g_VidBW, 17, v, MN_VBW, &g_VBW);
            break;
        case sft::Rule::Swt:
            g_TSweep = sft::SweepTimeFromFile(v, g_FFTmode != 0);
            SetCtrlVal(g_hMN, MN_SWTIME, g_TSweep);
            SetCtrlVal(g_hMN, MN_SWT_IND, g_TSweep);
            // Zero span follows from the start and stop frequency applied so far.
            g_ZeroSpan = g_StartFrq == g_StopFrq ? 1 : 0;
            SetFrequencyAxes();
            UpdateFreq_Input();
            break;
        case sft::Rule::Detector:
            SetCtrlVal(g_hMN, MN_DECTOR, item.detector);
            g_Dector = item.detector;
            break;
        case sft::Rule::Values:
            g_points = item.points;
            // The x step per point: 80 MHz to 110 MHz over 501 points gives 30 / 500 = 0.06 MHz;
            // in zero span the sweep time is spread over the points.
            g_Xgain = g_ZeroSpan ? g_TSweep / (g_points - 1) : (g_StopFrq - g_StartFrq) / (g_points - 1);
            break;
    }
}

void ApplyHeader(const std::vector<sft::HeaderItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        ApplyHeaderItem(items[i]);
        // Items are grouped by their header line; after the last item of a line a span still at 0
        // is taken as stop minus start.
        const bool lineEnds = i + 1 == items.size() || items[i + 1].line != items[i].line;
        if (lineEnds && g_SpanFrq == 0) {
            g_SpanFrq = g_StopFrq - g_StartFrq;
            SetCtrlVal(g_hMN, MN_SPAN_FRQ, g_SpanFrq);
        }
    }
}

// ---------------------------------------------------------------- one section

void ShowSection(const sft::Section& section, const std::vector<double>& levels) {
    const uint32_t count = g_slideSectionCount;
    // An unknown count shows no position rather than dividing by it.
    const double position = count == 0 ? 0.0 : std::min<int64_t>(100LL * section.number / count, 100);
    SetCtrlVal(g_hMN, MN_RPRESULTSLIDE, position);
    SetCtrlVal(g_hMN, MN_RPTIME, sft::FormatReplayTime(section.time));

    // g_data needs room for points values and g_data2 for twice that, as PlayThread sizes them;
    // g_data2 gets the levels in both halves.
    const int points = g_points;
    std::copy(levels.begin(), levels.begin() + points, g_data.begin());
    std::copy(levels.begin(), levels.begin() + points, g_data2.begin());
    std::copy(levels.begin(), levels.begin() + points, g_data2.begin() + points);

    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    // With ring setting 13 the y axis uses the user's history range, otherwise 100 dB below the
    // reference level up to it.
    if (ring == 13) {
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, g_SHistory.userMin, g_SHistory.userMax);
    } else {
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, g_RefLev - 100.0, g_RefLev);
    }
    DeleteGraphPlot(g_hFS, FS_GRAPH, -1, VAL_DELAYED_DRAW);
    PlotWaveform(g_hFS, FS_GRAPH, g_data.data(), points, 1.0, 0.0, g_ZeroSpan ? 0.0 : g_StartFrq, g_Xgain,
                 VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
}

// Sleeps the play delay in short steps, so that a pause, a stop or a new speed
// takes effect at once.
void SleepPlayDelay() {
    const double start = Timer();
    while (IsPlaying(g_RPStatus)) {
        // The delay is read again on each slice, so a new speed applies mid-sleep: 0.05 s sleeps
        // as 0.02, 0.02 and 0.01.
        const double left = g_RPTime.playDelay.load() - (Timer() - start);
        if (left <= 0) break;
        Delay(std::min(left, kSleepSliceS));
    }
}

// Step 13 of a run: the window back to its state after playing.
void FinishRun(bool singleSection) {
    const int status = g_RPStatus;
    // Only a full run that ended other than by pause or resume undims the settings, stops the
    // player and goes idle; a paused or single-section run keeps its status.
    if (!singleSection && status != RP_STATUS_PAUSED && status != RP_STATUS_RESUMED) {
        DimmSetting(0);
        CB_RPStop(g_hMN, MN_RPSTOP, EVENT_COMMIT, nullptr, 0, 0);
        g_RPStatus = RP_STATUS_IDLE;
    }
    SetInputMode(g_hMN, MN_ANAMODE, 1);
    SetInputMode(g_hMN, MN_TEST_START, 1);
    SetInputMode(g_hMN, MN_STOP, 1);
}

int Fault(const sft::Failure& failure, bool singleSection, int result) {
    // Shows the reader's failure, puts the window back and hands back the run result chosen by the
    // caller.
    MessagePopup(failure.title, failure.text);
    FinishRun(singleSection);
    return result;
}

}  // namespace

// ---------------------------------------------------------------- shared with markers and tests

void UpdatePlayDelay(int speed) {
    const float capture = g_RPTime.fileCapDelay;
    // Speed 2 with a capture delay of 0.05 s plays every 0.025 s; speed -4 slows it to 0.5 × 0.05
    // × 4 = 0.1 s; speed 0 leaves the delay as it was.
    if (speed > 0) g_RPTime.playDelay = capture / speed;
    else if (speed < 0) g_RPTime.playDelay = -0.5f * capture * speed;
}

uint32_t SlideSectionCount() { return g_slideSectionCount; }

bool PausePlayerAndWait(int stopWaitMs) {
    // When nothing plays, earlier runs are still waited for, and false says no pause was made.
    if (!IsPlaying(g_RPStatus)) {
        WaitForAllRuns();
        return false;
    }
    g_RPStatus = RP_STATUS_PAUSED;
    g_PlayThreadPara.status = RP_STATUS_PAUSED;
    if (stopWaitMs > 0) Delay(stopWaitMs / 1000.0);
    WaitForAllRuns();
    return true;
}

void ShutdownPlayer() {
    // Going idle ends the play loop; the wait then lets the thread finish before the caller goes
    // on.
    if (IsPlaying(g_RPStatus)) g_RPStatus = RP_STATUS_IDLE;
    WaitForAllRuns();
}

int PlayPoolCount() { return static_cast<int>(g_runs.size()); }

// ---------------------------------------------------------------- callbacks

int PlayFile_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_LEFT_DOUBLE_CLICK) return 0;
    std::string path;
    const int chosen = FileSelectPopup(g_ProjectDir, "*.sft", "*.sft", "Select sft file for playing",
                                       VAL_LOAD_BUTTON, 0, 1, 1, 0, &path);
    // A cancelled selection returns -1 and keeps the previous file.
    if (chosen <= 0) return -1;
    g_PlayFile = path;
    std::string shortPath;
    GetShortPath(path, &shortPath);
    SetCtrlVal(g_hMN, MN_INFO_PATH, shortPath);
    return 0;
}

int CB_RPPlay(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // A path of two characters or fewer counts as no file chosen.
    if (g_PlayFile.size() <= 2) {
        MessagePopup("Warning!!", "Please <<double>> click playfile for selecting the play file first!");
        PlayFile_CB(g_hMN, MN_INFO_PATH, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
        return -1;
    }
    // A run still going (the button is dimmed while one plays) ends first.
    if (IsPlaying(g_RPStatus)) g_RPStatus = RP_STATUS_PAUSED;
    WaitForAllRuns();

    SetDimmed(g_hMN, {MN_ANAMODE, MN_RPPLAY, MN_RPRECORD}, 1);
    SetDimmed(g_hMN, {MN_RPPAUSE, MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE, MN_RPSTOP}, 0);
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Play");
    SetDimmed(g_hMN, {MN_TEST_START, MN_STOP}, 1);
    DimmSetting(1);

    // Every play starts from section 1 with an empty history; jumpRequest 0 makes it a full run.
    StartHistory();   // empty diagram, line window 0 … numLines, time stamps from the first record
    g_RPStatus = RP_STATUS_PLAYING;
    g_PlayThreadPara.fromSection = 1;
    g_PlayThreadPara.status = RP_STATUS_PLAYING;
    g_SHistory.jumpRequest = 0;
    // If no thread starts, the player goes idle and the stop callback undims the controls.
    if (!StartRun()) {
        MessagePopup("Error:", "The player cannot start a thread.");
        g_RPStatus = RP_STATUS_IDLE;
        CB_RPStop(g_hMN, MN_RPSTOP, EVENT_COMMIT, nullptr, 0, 0);
        return -1;
    }
    return 0;
}

int CB_RPPause(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetDimmed(g_hMN, {MN_RPRECORD, MN_RPPLAY}, 1);
    SetDimmed(g_hMN, {MN_RPPAUSE, MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE, MN_RPSTOP}, 0);
    const int status = g_RPStatus;
    if (status == RP_STATUS_PAUSED) {
        // The run that was paused may still be in its last section; it has to end before the
        // resumed run reads g_PlayThreadPara.
        WaitForAllRuns();   // the paused run may still be finishing its section
        g_RPStatus = RP_STATUS_RESUMED;
        g_PlayThreadPara.status = RP_STATUS_RESUMED;
        if (g_PlayThreadPara.fromSection < 1) g_PlayThreadPara.fromSection = 1;
        SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Play");
        const ShownSettings shown = Shown();
        PlotMark(shown.zeroSpan ? shown.sweepTimeMs / 2 : shown.centreMHz, HistoryCurLine(), " Pause Action ");
        // This callback does not return until the resumed run ends, since it waits for the run
        // while events keep being processed.
        PlayRun* run = StartRun();
        if (!run) {
            MessagePopup("Error:", "The player cannot start a thread.");
            g_RPStatus = RP_STATUS_PAUSED;
            return 0;
        }
        WaitForRun(run);
        DiscardEndedRuns();
    } else if (IsPlaying(status)) {
        SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Pause");
        // Pausing only changes the status; the play loop sees it and ends after its current
        // section.
        g_PlayThreadPara.status = RP_STATUS_PAUSED;
        g_RPStatus = RP_STATUS_PAUSED;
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
    float percent = 0;
    GetCtrlVal(g_hMN, MN_RPRESULTSLIDE, &percent);
    const ShownSettings shown = Shown();
    PlotMark(shown.zeroSpan ? 7 * shown.sweepTimeMs / 10 : shown.centreMHz - shown.spanMHz / 5, HistoryCurLine() - 1,
             " Slide Move Action ");
    // Under the history lock the current line steps back once, only while it lies between 0 and
    // the number of lines, and int_GHdl goes down but not below 0.
    if (g_SlideMoved == 0) {
        std::lock_guard<std::mutex> lock(HistoryMutex());
        if (g_SHistory.curLine < g_SHistory.numLines && g_SHistory.curLine > 0) {
            g_SHistory.curLine -= 1;
            int_GHdl = std::max(0, int_GHdl - 1);
        }
        g_SlideMoved = 1;
    }
    // While playing, a slide move only pauses and warns; no section is chosen.
    if (IsPlaying(g_RPStatus)) {
        g_RPStatus = RP_STATUS_PAUSED;
        g_PlayThreadPara.status = RP_STATUS_PAUSED;
        Delay(1.0);
        GetCtrlVal(g_hMN, MN_RPRESULTSLIDE, &percent);
        SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Pause");
        MessagePopup("Warning", "Please pause the program and then select your slide!");
        return 0;
    }
    // A position below one section starts at the first section.
    const double wanted = std::trunc(static_cast<double>(g_slideSectionCount) * percent / 100.0);
    g_PlayThreadPara.fromSection = static_cast<int>(std::clamp(wanted, 1.0, 2147483647.0));
    return 0;
}

int RunSingleSection(int section, int stopWaitMs) {
    // A single section is only shown after a play thread has opened a file, which sets
    // g_PreRPStatus to playing.
    if (g_PreRPStatus != RP_STATUS_PLAYING || g_PlayFile.empty()) return -1;
    PausePlayerAndWait(stopWaitMs);
    const int savedFrom = g_PlayThreadPara.fromSection;
    g_PlayThreadPara.fromSection = std::max(section, 1);
    g_PlayThreadPara.status = RP_STATUS_PLAYING;
    // jumpRequest makes PlayThread return after its first section with kSingleSectionDone.
    g_SHistory.jumpRequest = 1;
    g_RPStatus = RP_STATUS_PLAYING;
    PlayRun* run = StartRun();
    const int result = run ? WaitForRun(run) : -1;
    DiscardEndedRuns();
    g_SHistory.jumpRequest = 0;
    // The previous start section and a paused status are put back, so a later resume continues
    // where the pause left off.
    g_PlayThreadPara.fromSection = savedFrom;
    g_PlayThreadPara.status = RP_STATUS_PAUSED;
    g_RPStatus = RP_STATUS_PAUSED;
    EasyTab_SetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, g_hFS);
    return result == kSingleSectionDone ? 0 : -1;
}

// ---------------------------------------------------------------- the play thread

int PlayThread(void* functionData) {
    auto* para = static_cast<PlayThreadParameters*>(functionData);
    // The thread takes its status from the parameters; callers set both before starting it.
    g_RPStatus = para->status.load();
    const bool singleSection = g_SHistory.jumpRequest != 0;

    sft::Reader reader;
    if (!reader.Open(g_PlayFile)) {
        g_SHistory.jumpRequest = 0;
        // A file that will not open returns 0, a bad first line or header -1.
        return Fault(reader.failure(), singleSection, 0);
    }
    g_PreRPStatus = RP_STATUS_PLAYING;
    std::string drive, directory, name;
    SplitPath(g_PlayFile, &drive, &directory, &name);
    g_PlayFileTitle = name;
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Replay file: " + name);

    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!reader.ReadFirstLine(&count) || !reader.ReadHeader(&items)) {
        g_SHistory.jumpRequest = 0;
        return Fault(reader.failure(), singleSection, -1);
    }
    g_sectionN = count;
    ApplyHeader(items);
    g_FirstSectPos = static_cast<long>(reader.firstSectionOffset());
    // Slide positions and slide choices use the effective section count from this header.
    g_slideSectionCount = reader.EffectiveSectionCount();

    std::vector<double> levels;
    try {
        levels.assign(g_points, 0.0);
        g_data.resize(2 * static_cast<size_t>(g_points));
        g_data2.resize(2 * static_cast<size_t>(g_points));
    } catch (const std::bad_alloc&) {
        g_SHistory.jumpRequest = 0;
        FinishRun(singleSection);
        return kAllocationError;
    }

    // From section 1 the history handle restarts at 0; a later section needs a jump, and a failed
    // jump returns -1 only for a seek failure.
    int64_t from = std::max(para->fromSection.load(), 1);
    if (from == 1) {
        std::lock_guard<std::mutex> lock(HistoryMutex());
        int_GHdl = 0;
    } else if (!reader.JumpNear(from)) {
        g_SeekPos = static_cast<long>(reader.seekOffset());
        g_SHistory.jumpRequest = 0;
        const bool seekFailed = reader.failure().kind == sft::Failure::SeekFailed;
        return Fault(reader.failure(), singleSection, seekFailed ? -1 : 0);
    }
    g_SeekPos = static_cast<long>(reader.seekOffset());

    sft::Section section;
    while (IsPlaying(g_RPStatus)) {
        // The end of the file stops the loop with no message; only a real failure shows one.
        if (!reader.ReadSection(from, &section, levels.data())) {
            if (reader.failure().kind != sft::Failure::None) {
                MessagePopup(reader.failure().title, reader.failure().text);
            }
            break;
        }
        from = section.number;   // sections missing from the file: the next one there is
        ShowSection(section, levels);
        if (g_SHistory.jumpRequest) {
            g_SHistory.jumpRequest = 0;
            // A jump run returns without FinishRun and leaves the status idle; RunSingleSection
            // sets it to paused afterwards.
            g_RPStatus = RP_STATUS_IDLE;
            return kSingleSectionDone;
        }
        int enabled = 0;
        GetCtrlVal(g_hMN, MN_SPECDIAGCHECK, &enabled);
        g_SHistory.enabled = enabled;
        // The history diagram gets a line only while its check box is on.
        if (enabled == 1) AddHistoryLineStamped(section.number, sft::FormatStampText(section.time));
        from = section.number + 1;
        // The next section is kept in the parameters, capped to the int range, so a pause followed
        // by a resume continues there.
        para->fromSection = static_cast<int>(std::min<int64_t>(from, 2147483647));
        SleepPlayDelay();
    }
    g_SHistory.jumpRequest = 0;
    FinishRun(singleSection);
    return 0;
}
