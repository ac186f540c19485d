// The recorder: the "Record&Play" panel's callbacks, the record buttons and
// the worker that captures sweeps into a ".sft" record file.

#include "record/recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
#include "history/history.h"
#include "measure/configuration.h"
#include "measure/connection.h"
#include "measure/session.h"
#include "record/sft_file.h"
#include "toolkit/toolkit.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"

namespace {

// Passed to vkspecan_ReadYTrace as the longest wait for one sweep, in milliseconds.
constexpr ViUInt32 kTraceMaxTimeMs = 5000;
// The CC_RING entry that selects the user's own y-axis limits from g_SHistory.userMin and userMax;
// any other entry scales the graph from the reference level down by 100 dB.
constexpr int kUserDefineRange = 13;
// The longest single Delay in SleepCaptureInterval, so a Stop press is noticed within about 50 ms
// even with a long capture interval.
constexpr double kSleepSliceSeconds = 0.05;
// How long a recording waits for a measurement run to hand over the analyzer.
constexpr double kHandOverSeconds = 60.0;

// A path counts as usable when it is longer than three characters and contains ".sft" anywhere in
// it. CB_RPOK checks this after the panel closes, and RecordThread checks it again before creating
// the file.
bool RecordFileNameValid() {
    return g_RecordFile.size() > 3 && g_RecordFile.find(".sft") != std::string::npos;
}

// Calls the stop button's callback directly. That callback resets the record-and-play controls,
// sets g_RPStatus idle and sets the play start back to section 1.
void RunStop() { CB_RPStop(g_hMN, MN_RPSTOP, EVENT_COMMIT, nullptr, 0, 0); }

// Ends a recording that refuses to start.
int Refuse(bool claimed) {
    // The status goes idle before the panel is reset. The run is released only when claimed is
    // true, that is, only after ClaimRun succeeded for this thread. Every refusal returns -1, the
    // worker's refusal value.
    g_RPStatus = RP_STATUS_IDLE;
    RunStop();
    if (claimed) ReleaseRun(false);
    return -1;
}

// The panel while a recording runs.
void ShowRecordingPanel() {
    // Dims the play controls and the record and measurement starts and leaves only Stop active. It
    // runs once when the button is pressed and again once the worker holds the analyzer.
    SetMainDimmed({MN_RPPAUSE, MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE, MN_RPPLAY, MN_RPTIME}, 1);
    SetMainDimmed({MN_RPSTOP}, 0);
    SetMainDimmed({MN_RPRECORD, MN_TEST_START, MN_STOP}, 1);
    SetCtrlAttribute(g_hMN, MN_RPRECORDTIME, ATTR_VISIBLE, 1);
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Record");
    DimmSetting(1);
}

// A driver attribute for the header; a failing read is reported and the
// value stays at its fallback.
int ReadInt32(const char* repCap, ViAttr attribute, int fallback) {
    ViInt32 value = fallback;
    // A negative CheckDriver result marks a failed read, and the fallback is returned instead of
    // whatever the driver left in value.
    if (CheckDriver(vkspecan_GetAttributeViInt32(zrx, repCap, attribute, &value)) < 0) return fallback;
    return value;
}

double ReadReal64(const char* repCap, ViAttr attribute, double fallback) {
    ViReal64 value = fallback;
    if (CheckDriver(vkspecan_GetAttributeViReal64(zrx, repCap, attribute, &value)) < 0) return fallback;
    return value;
}

// Builds the file header from driver queries and from globals set by the last configuration.
// Frequencies kept in MHz are scaled to Hz: a g_CentFrq of 100.5 becomes 100500000 Hz.
sft::HeaderSettings HeaderFromAnalyzer() {
    sft::HeaderSettings h;
    h.capTime = g_RPTime.capTime;
    h.type = g_IDN;
    char driverRevision[256] = {};
    char instrumentRevision[256] = {};
    if (CheckDriver(vkspecan_revision_query(zrx, driverRevision, instrumentRevision)) >= 0)
        h.version = instrumentRevision;
    sft::SetDateToday(&h);
    char mode[256] = {};
    if (CheckDriver(vkspecan_GetAttributeViString(zrx, "Win0", VKSPECAN_ATTR_GET_INSTR_MODE, sizeof mode, mode)) >= 0)
        h.mode = mode;
    h.centerHz = g_CentFrq * 1.0e6;
    h.freqOffsetHz = ReadReal64("Win0", VKSPECAN_ATTR_FREQUENCY_OFFSET, 0.0);
    h.spanHz = g_SpanFrq * 1.0e6;
    h.startHz = g_StartFrq * 1.0e6;
    h.stopHz = g_StopFrq * 1.0e6;
    h.refLevelDbm = g_RefLev;
    h.levelOffsetDb = g_LevOffs;
    h.yAxis = ReadInt32("Win0", VKSPECAN_ATTR_VERTICAL_SCALE, VKSPECAN_VERTICAL_SCALE_LOGARITHMIC);
    h.rfAttDb = ReadReal64("Win0", VKSPECAN_ATTR_ATTENUATION, 0.0);
    // Models whose identification contains "ZRN" store 0 dB electronic attenuation without asking
    // the driver.
    h.elAttDb = std::strstr(g_IDN, "ZRN") ? 0.0 : ReadInt32("Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, 0);
    // The bandwidth indices are clamped to 0..19, so an out-of-range selection reads the table's
    // first or last entry.
    h.rbwHz = g_ResBW[std::clamp(g_RBW, 0, 19)];
    h.vbwHz = g_VidBW[std::clamp(g_VBW, 0, 19)];
    // The file holds seconds: the sweep time is scaled by 1e-6 in FFT mode and by 1e-3 otherwise,
    // so 20 becomes 0.02 outside FFT mode.
    h.sweepTimeS = sft::SweepTimeToFile(g_TSweep, g_FFTmode != 0);
    h.traceMode = ReadInt32("Win0,TR1", VKSPECAN_ATTR_TRACE_TYPE, VKSPECAN_TRACE_TYPE_CLEAR_WRITE);
    h.detector = ReadInt32("Win0,TR1", VKSPECAN_ATTR_DETECTOR_TYPE, VKSPECAN_DETECTOR_AUTO_PEAK);
    h.sweepCount = ReadInt32("Win0", VKSPECAN_ATTR_NUMBER_OF_SWEEPS, 0);
    h.yUnit = ReadInt32("Win0", VKSPECAN_ATTR_AMPLITUDE_UNITS, VKSPECAN_AMPLITUDE_UNITS_DBM);
    h.points = g_points;
    return h;
}

// The record file as it was created: a file removed or replaced under a
// running recording is noticed (writes to a removed file would succeed and
// be lost).
struct FileIdentity {
    // Device and inode of the record file right after its creation; they are zero until Take
    // succeeds.
    dev_t device = 0;
    ino_t inode = 0;
    // Returns false when stat fails; RecordThread does not look at this result.
    bool Take(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return false;
        device = st.st_dev;
        inode = st.st_ino;
        return true;
    }
    // True only while the path still exists and names the same device and inode. Deleting the
    // file, renaming another file over it or recreating it all end the recording.
    bool Same(const std::string& path) const {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
    }
};

// Sleeps the capture interval in short slices so that Stop ends it early.
void SleepCaptureInterval(double seconds) {
    // The loop also ends as soon as g_RPStatus leaves recording. With 0.3 s left it sleeps six
    // slices of 0.05 s.
    const double end = Timer() + seconds;
    while (g_RPStatus == RP_STATUS_RECORDING) {
        const double left = end - Timer();
        if (left <= 0) break;
        Delay(std::min(left, kSleepSliceSeconds));
    }
}

// Asks for the record file, stores it in g_RecordFile and shows it on the record panel. A
// cancelled dialog keeps the previous path.
void FileSelection() {
    std::string path;
    g_FileSelStatus = FileSelectPopup(g_ProjectDir, "*.sft", "*.sft", "Select sft file", VAL_SAVE_BUTTON | VAL_NO_OVERWRITE_PROMPT, 0, 1, 1,
                                      1, &path);
    if (g_FileSelStatus == VAL_EXISTING_FILE_SELECTED) {
        // A 0 answer opens the dialog again, this time without VAL_NO_OVERWRITE_PROMPT. Any other
        // answer keeps the chosen existing path.
        g_FileStatus = ConfirmPopup("FILE CREATION ERROR",
                                    "File already exists. Do you want to over-write(yes) or append(no) it?");
        if (g_FileStatus == 0) {
            path.clear();
            g_FileSelStatus = FileSelectPopup(g_ProjectDir, "*.sft", "*.sft", "Select sft file", VAL_SAVE_BUTTON,
                                              0, 1, 1, 1, &path);
        }
    }
    // Needs both a selection status and a non-empty path. Because the path was cleared before the
    // second dialog, cancelling that dialog leaves g_RecordFile unchanged.
    if (g_FileSelStatus != VAL_NO_FILE_SELECTED && !path.empty()) {
        g_RecordFile = path;
        // A newly chosen file has not been written by this program yet.
        g_FileRecorded = 0;
    }
    SetCtrlVal(g_hRP, RP_INFO_PATH, g_RecordFile);
}

}  // namespace

// Shows the record panel and asks for the file at once; CB_RPOK reads the time fields later.
int CB_RPConfigure(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    DisplayPanel(g_hRP);
    SetActivePanel(g_hRP);
    FileSelection();
    return 0;
}

int PathFile_CB(int, int, int event, void*, int, int) {
    if (event == EVENT_LEFT_DOUBLE_CLICK) FileSelection();
    return 0;
}

// Reads the duration and the capture interval from the panel. A negative interval becomes 0, which
// means no pause between sweeps. For example, 1 h 2 min 3 s gives a duration of 3723 s.
int CB_RPOK(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    double captureInterval = 0;
    GetCtrlVal(g_hRP, RP_CHOUR, &g_RPTime.hours);
    GetCtrlVal(g_hRP, RP_CMINS, &g_RPTime.minutes);
    GetCtrlVal(g_hRP, RP_CSECOND, &g_RPTime.seconds);
    GetCtrlVal(g_hRP, RP_RPCAPTIME, &captureInterval);
    g_RPTime.capTime = static_cast<float>(std::max(0.0, captureInterval));
    g_RPTime.duration = g_RPTime.hours * 3600.0 + g_RPTime.minutes * 60.0 + g_RPTime.seconds;
    // A bad name opens file selection once. The panel hides even if the user cancels, which is why
    // RecordThread checks the name again.
    if (!RecordFileNameValid()) {
        MessagePopup("Filename wrong:", "Please select the *.sft file for saving");
        FileSelection();
    }
    HidePanel(g_hRP);
    return 0;
}

int CB_RPClose(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(g_hRP);
    return 0;
}

int CB_RPRecord(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // One recording at a time: a second press before the button is dimmed, or
    // a press during a playback, is refused.
    if (ActiveRun() == kRunRecording || g_RPStatus == RP_STATUS_RECORDING || PlaybackRunning()) return 0;
    ShowRecordingPanel();
    // A running measurement ends at its next check; the record thread waits
    // for it to hand over the analyzer.
    g_RPStatus = RP_STATUS_RECORDING;
    std::string shortPath;
    // Shows the short form of the path when it can be had, and the full path otherwise.
    if (GetShortPath(g_RecordFile, &shortPath) < 0) shortPath = g_RecordFile;
    SetCtrlVal(g_hMN, MN_INFO_PATH, shortPath);
    // The file being recorded becomes the play file, so it can be played once the recording ends.
    g_PlayFile = g_RecordFile;
    pSecTimeStart = &g_SectionTime[0];
    pSecTimeCurrent = &g_SectionTime[0];
    // The section-time pointers start again at the first record. The end index is the history line
    // count plus one, held inside the g_SectionTime array.
    pSecTimeEnd = &g_SectionTime[std::clamp(g_SHistory.numLines + 1, 0, kSectionTimeRecords - 1)];
    UpdateFreq_Input();
    // The buffer is prepared here only when no run holds the analyzer. Otherwise RecordThread
    // prepares it after the hand-over.
    if (ActiveRun() == kRunNone) PrepareTraceBuffer();
    // If scheduling fails, no worker will reset the panel, so the status and controls are rolled
    // back here.
    if (CmtScheduleThreadPoolFunctionAdv(DEFAULT_THREAD_POOL_HANDLE, RecordThread, nullptr, 1, nullptr) < 0) {
        MessagePopup("Error:", "The recording could not be started.");
        g_RPStatus = RP_STATUS_IDLE;
        RunStop();
    }
    return 0;
}

int CB_RPStop(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetMainDimmed({MN_RPPAUSE}, 1);
    SetMainDimmed({MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE, MN_RPPLAY, MN_RPTIME, MN_RPRECORD}, 0);
    SetCtrlVal(g_hMN, MN_RPRESULTSLIDE, 1.0);
    SetCtrlAttribute(g_hMN, MN_RPRECORDTIME, ATTR_VISIBLE, 0);
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Stop");

    g_RPStatus = RP_STATUS_IDLE;
    g_SlideMoved = 0;
    g_PlayThreadPara.fromSection = 1;

    DimmSetting(0);
    int fft = 0;
    GetCtrlVal(g_hMN, MN_ANAMODE, &fft);
    g_FFTmode = fft;
    if (fft) SetMainDimmed({MN_VBW, MN_SWT}, 1);
    SetMainDimmed({MN_STOP, MN_TEST_START}, 0);
    SetCtrlVal(g_hMN, MN_RPTIME, "");
    return 0;
}

// Claims the analyzer, checks the file and settings, writes the header and then one section per
// sweep. Writing stops on Stop, when the duration is over, on a write or file-identity failure, or
// on a lost connection. Every one of these ends passes through Finish, which stores the section
// count.
int RecordThread(void*) {
    // A measurement that was running hands the analyzer over after its sweep.
    const double handOverEnd = Timer() + kHandOverSeconds;
    // Polls every 10 ms. Stop during the wait, or a 60 s timeout, refuses without releasing,
    // because the run was never claimed.
    while (!ClaimRun(kRunRecording)) {
        if (g_RPStatus != RP_STATUS_RECORDING) return Refuse(false);
        if (Timer() > handOverEnd) {
            MessagePopup("Error:", "The measurement did not end; the recording does not start.");
            return Refuse(false);
        }
        Delay(0.01);
    }
    if (g_RPStatus != RP_STATUS_RECORDING) return Refuse(true);   // stopped while waiting
    // Prepared and shown again now that the analyzer belongs to this recording.
    PrepareTraceBuffer();
    ShowRecordingPanel();

    if (!RecordFileNameValid()) {
        MessagePopup("Warning!!", "Please click the Conf button for setting first!");
        return Refuse(true);
    }
    // g_FileRecorded is 1 when this program already wrote to the current path. Declining the
    // overwrite clears it and sends the user back to Conf.
    if (g_FileRecorded == 1) {
        g_FileStatus = ConfirmPopup("Warning:", "Do you want to overwrite your last saved file?");
        if (g_FileStatus == 0) {
            g_FileRecorded = 0;
            MessagePopup("Warning!!", "Please click the Conf button for setting first!");
            return Refuse(true);
        }
    }
    // The panel check and the analyzer configuration must both return 0 before anything is
    // written.
    if (CheckPannel(0) != 0 || RP_Config() != 0) return Refuse(true);
    if (ConnectionLostInRun()) {
        // The session had died while idle: closed, so that the next run connects anew.
        g_RPStatus = RP_STATUS_IDLE;
        RunStop();
        ReleaseRun(true);
        return -1;
    }
    // The header carries the range the analyzer was just set to.
    g_CentFrq = (g_StartFrq + g_StopFrq) / 2.0;
    g_SpanFrq = g_StopFrq - g_StartFrq;
    if (zrx == 0) {
        MessagePopup("Notice:", "This function only works when connecting Instrument!");
        return Refuse(true);
    }

    // Copied so that a later change of g_RecordFile redirects neither the writes nor the identity
    // check.
    const std::string path = g_RecordFile;
    sft::Writer writer;
    if (!writer.Create(path)) {
        MessagePopup("!Notice:", "could not open File \n" + writer.error());
        return Refuse(true);
    }
    g_RPStatus = RP_STATUS_RECORDING;
    FileIdentity identity;
    // Taken right after creation; every section later compares the path against it.
    identity.Take(path);
    std::string writeError;
    // A header failure skips the whole loop, but Finish below still runs.
    if (!writer.WriteHeader(HeaderFromAnalyzer())) writeError = writer.error();

    // Start time for both the duration limit and the remaining time shown on the panel.
    const double t0 = Timer();
    StartHistory();
    int range = 0;
    GetCtrlVal(g_hCC, CC_RING, &range);
    if (range == kUserDefineRange) {
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, g_SHistory.userMin, g_SHistory.userMax);
    } else {
        // In FFT mode the top comes from the FFT reference table, with the index clamped to 0..9.
        // A top of 0 dBm gives a graph from -100 to 0 dBm.
        const double top = g_FFTmode ? g_RefLevFFT_dBm[std::clamp(g_RefLevFFT, 0, 9)] : g_RefLev;
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, top - 100.0, top);
    }

    // Marked as written before the first section, so the next recording to this path asks before
    // overwriting it.
    g_FileRecorded = 1;
    SetMainDimmed({MN_ANAMODE}, 1);
    // Both the trace read and the value block use this count, which is held within
    // 2..kMaxTracePoints.
    const int points = std::clamp(g_points, 2, kMaxTracePoints);
    CheckDriver(vkspecan_ConfigureAcquisition(zrx, 1, VI_FALSE, 1));

    bool connectionLost = ConnectionLostInRun();
    int section = 1;
    while (writeError.empty() && !connectionLost) {
        const sft::SectionTime time = sft::LocalSectionTime();
        // The section line is written before the sweep is read, so its time stamp is taken at the
        // start of the sweep.
        if (!writer.WriteSectionLine(section, time)) {
            writeError = writer.error();
            break;
        }
        ViInt32 actual = 0;
        const ViStatus status = vkspecan_ReadYTrace(zrx, 1, 1, kTraceMaxTimeMs, points, &actual, g_data.data());
        // A lost connection ends the loop at once. The section line just written then has no
        // values and is not counted as complete.
        if (IsConnectionLost(status)) {
            ReportConnectionLost(status);
            connectionLost = true;
            break;
        }
        vkspecan_WriteInstrData(zrx, "*CLS");
        // A Stop that arrives during the sweep discards its values, because the loop ends before
        // writing them.
        if (g_RPStatus == RP_STATUS_IDLE) break;
        // On "ZRN" models the first point is overwritten with the second.
        if (std::strstr(g_IDN, "ZRN")) g_data[0] = g_data[1];
        if (!writer.WriteSectionValues(g_data.data(), points)) {
            writeError = writer.error();
            break;
        }
        if (!identity.Same(path)) {
            writeError = "The record file " + path + " was removed or replaced during the recording.";
            break;
        }

        const double t = Timer();
        char left[64];
        // Remaining time, e.g. a 60 s duration after 12.5 s elapsed shows "47.500 s".
        std::snprintf(left, sizeof left, "%0.3lf s", g_RPTime.duration - (t - t0));
        SetCtrlVal(g_hMN, MN_RPRECORDTIME, left);
        PlotSpectrum();

        int enabled = 0;
        GetCtrlVal(g_hMN, MN_SPECDIAGCHECK, &enabled);
        g_SHistory.enabled = enabled;
        // With the spectrum diagram ticked, each section also becomes a history line stamped with
        // its number and time.
        if (enabled == 1) AddHistoryLineStamped(section, sft::FormatStampText(time));

        ++section;
        // The interval is cut to whole milliseconds: 0.2567 s gives 256.7 ms, which becomes 256
        // and then 0.256 s.
        if (g_RPTime.capTime > 0) SleepCaptureInterval(static_cast<int>(g_RPTime.capTime * 1000.0f) / 1000.0);
        // Elapsed time was taken before the plot and the sleep, so the last section can start
        // after the duration has passed.
        if (g_RPStatus != RP_STATUS_RECORDING || t - t0 > g_RPTime.duration) break;
    }

    // Acquisition is set back after the loop; this is skipped when the connection was lost.
    if (!connectionLost) CheckDriver(vkspecan_ConfigureAcquisition(zrx, 1, VI_TRUE, 1));
    // Every end finishes the file: its first line counts the complete sections.
    if (!writer.Finish() && writeError.empty()) writeError = writer.error();
    if (!writeError.empty())
        MessagePopup("Error:", "The recording stopped: " + writeError + "\n" +
                                   std::to_string(writer.completeSections()) + " complete sections are kept.");

    // Remembers that the last activity was a recording before the status goes idle.
    g_PreRPStatus = RP_STATUS_RECORDING;
    SetMainDimmed({MN_ANAMODE}, 0);
    g_RPStatus = RP_STATUS_IDLE;
    // The run is released before the stop callback resets the panel.
    ReleaseRun(connectionLost);
    RunStop();
    return 0;
}
