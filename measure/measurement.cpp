// The measurement loop: Start and Stop, and the worker that sweeps, draws the
// spectrum and adds a history line per sweep.

#include "measure/measurement.h"

#include <algorithm>
#include <cstring>

#include "app/state.h"
#include "history/history.h"
#include "measure/configuration.h"
#include "measure/connection.h"
#include "measure/session.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

namespace {

constexpr ViUInt32 kTraceMaxTimeMs = 5000;
constexpr int kSpectrumColor = 0x808000;
// Sweeps in a row that fail before the run gives up on the analyzer.
constexpr int kMaxFailedSweeps = 3;

bool RecordPlayGroupOn() {
    int on = 0;
    GetCtrlVal(g_hMN, MN_RPCHECK, &on);
    return on == 1;
}

// The controls a measurement run takes away, back as the idle panel has them.
void EnableAfterRun() {
    SetMainDimmed({MN_TEST_START, MN_ANAMODE}, 0);
    if (RecordPlayGroupOn()) SetMainDimmed({MN_RPPLAY, MN_RPRECORD, MN_RPPAUSE, MN_RPSTOP}, 0);
}

}  // namespace

void SetMainDimmed(std::initializer_list<int> controls, int dimmed) {
    for (int control : controls) SetCtrlAttribute(g_hMN, control, ATTR_DIMMED, dimmed);
}

void PlotSpectrum() {
    DeleteGraphPlot(g_hFS, FS_GRAPH, -1, VAL_DELAYED_DRAW);
    PlotWaveform(g_hFS, FS_GRAPH, g_data.data(), g_points, 1.0, 0.0, g_ZeroSpan ? 0.0 : g_StartFrq, g_Xgain,
                 VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1, kSpectrumColor);
}

void PrepareTraceBuffer() {
    const size_t needed = 2 * static_cast<size_t>(kMaxTracePoints);
    if (g_data.size() < needed) g_data.resize(needed, 0.0);
}

int Test_StartCB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // One run at a time: a second press before the button is dimmed, or while
    // a recording holds the analyzer or a playback runs, is refused.
    if (PlaybackRunning() || !ClaimRun(kRunMeasurement)) return 0;
    SetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, 1);

    pSecTimeStart = &g_SectionTime[0];
    pSecTimeCurrent = &g_SectionTime[0];
    pSecTimeEnd = &g_SectionTime[std::clamp(g_SHistory.numLines + 1, 0, kSectionTimeRecords - 1)];
    g_RPStatus = RP_STATUS_MEASURING;
    UpdateFreq_Input();
    PrepareTraceBuffer();

    if (CmtScheduleThreadPoolFunctionAdv(DEFAULT_THREAD_POOL_HANDLE, MeasurementThread, nullptr, 1, nullptr) < 0) {
        g_RPStatus = RP_STATUS_IDLE;
        SetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, 0);
        ReleaseRun(false);
        MessagePopup("Error:", "The measurement could not be started.");
    }
    return 0;
}

int Stop_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    g_RPStatus = RP_STATUS_IDLE;
    return 0;
}

int MeasurementThread(void*) {
    if (CheckPannel(0) != 0) {
        g_RPStatus = RP_STATUS_IDLE;
        SetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, 0);
        ReleaseRun(false);
        return -1;
    }
    SetMainDimmed({MN_ANAMODE, MN_RPPLAY, MN_RPRECORD, MN_RPPAUSE, MN_RPSTOP}, 1);

    // A session that died while idle shows here: one report, and the next
    // Start connects anew.
    if (ConfigureForMeasurement() != 0 || ConnectionLostInRun()) {
        g_RPStatus = RP_STATUS_IDLE;
        EnableAfterRun();
        ReleaseRun(ConnectionLostInRun());
        return -1;
    }

    SetWaitCursor(1);
    StartHistory();
    SetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, 1);
    DimmSetting(1);
    CheckDriver(vkspecan_ConfigureAcquisition(zrx, 1, VI_FALSE, 1));
    // The set-up is over: from here on the sweeps show the analyzer at work.
    SetWaitCursor(0);

    const int points = std::clamp(g_points, 2, kMaxTracePoints);
    bool connectionLost = ConnectionLostInRun();
    int failedSweeps = 0;
    int sweep = 0;
    while (!connectionLost) {
        ViInt32 actual = 0;
        const ViStatus status = vkspecan_ReadYTrace(zrx, 1, 1, kTraceMaxTimeMs, points, &actual, g_data.data());
        if (status < 0) {
            if (IsConnectionLost(status)) {
                ReportConnectionLost(status);
                connectionLost = true;
                break;
            }
            // The first failure is shown; a lasting fault then ends the run
            // instead of repeating the same popup every sweep.
            if (failedSweeps == 0) CheckDriver(status);
            if (++failedSweeps >= kMaxFailedSweeps) {
                MessagePopup("ERROR", "The analyzer did not deliver a trace in three sweeps in a row; "
                                      "the measurement ends.\nCheck the analyzer and press Start again.");
                connectionLost = true;
                break;
            }
        } else {
            failedSweeps = 0;
        }
        if (std::strstr(g_IDN, "ZRN")) g_data[0] = g_data[1];
        PlotSpectrum();

        int enabled = 0;
        GetCtrlVal(g_hMN, MN_SPECDIAGCHECK, &enabled);
        g_SHistory.enabled = enabled;
        if (enabled == 1) AddHistoryLine(sweep);
        ++sweep;
        if (g_RPStatus != RP_STATUS_MEASURING || g_SglMode != 1) break;
    }

    if (!connectionLost) CheckDriver(vkspecan_ConfigureAcquisition(zrx, 1, VI_TRUE, 1));
    g_PreRPStatus = RP_STATUS_MEASURING;
    // A run that has ended is no longer measuring (the record-and-play group
    // tests for a running measurement); a recording that takes over has set
    // its own status and owns the panel from here.
    int measuring = RP_STATUS_MEASURING;
    g_RPStatus.compare_exchange_strong(measuring, RP_STATUS_IDLE);
    const bool recordingTakesOver = g_RPStatus == RP_STATUS_RECORDING;
    if (!recordingTakesOver) {
        DimmSetting(0);
        EnableAfterRun();
    }
    // A lost connection is closed, so that the next Start connects anew.
    ReleaseRun(connectionLost);
    return 1;
}
