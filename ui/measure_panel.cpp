// The main panel's connection, measurement and analyzer-setting controls:
// Start and Stop, the 0.1 s timer, the connection fields, and the callbacks
// that keep the frequency, sweep-time and mode controls consistent.

#include "ui/measure_panel.h"

#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/run_view.h"
#include "ui/settings_panel.h"
#include "ui/spectrum_view.h"
#include "ui/window.h"

namespace {

int ReadInt(int control) {
    int value = 0;
    GetCtrlVal(g_hMN, control, &value);
    return value;
}

double ReadDouble(int control) {
    double value = 0;
    GetCtrlVal(g_hMN, control, &value);
    return value;
}

}  // namespace

int Test_StartCB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // One run at a time: a second press before the button is dimmed, or a
    // press while a recording or a playback runs, is refused.
    core::RunController& runs = ui::Runs();
    if (runs.workerActive() || runs.state() == core::RunState::Recording) return 0;
    // Fills in the derived pair of frequency values on the panel before ReadPanelSettings reads
    // it, so the run starts with a consistent start, stop, centre and span.
    UpdateFreq_Input();
    const core::Settings settings = ReadPanelSettings();
    SetColorRange(settings.topLevelDbm());
    SetWaitCursor(1);
    // On failure the wait cursor is cleared and a popup is shown; on success the wait cursor is
    // left set here.
    if (!runs.startMeasurement(settings)) {
        SetWaitCursor(0);
        MessagePopup("Error:", "The measurement could not be started.");
    }
    return 0;
}

int Stop_CB(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) ui::Runs().stop();
    return 0;
}

int MeasMode_CB(int, int, int event, void*, int, int) {
    // The continuous flag is true only when the mode control equals kMeasModeContinuous; any other
    // mode value counts as not continuous.
    if (event == EVENT_COMMIT) ui::Runs().setContinuous(ReadInt(MN_MEAS_MODE) == core::kMeasModeContinuous);
    return 0;
}

// Runs on every timer tick. It refreshes the clock text and hands the current mode control to the
// run controller before tick(), so the tick acts on the mode shown even when no commit event came.
// It then updates the marker.
int TimerControlCB(int, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    SetCtrlVal(g_hMN, MN_TIME, TimeStr());
    ui::Runs().setContinuous(ReadInt(MN_MEAS_MODE) == core::kMeasModeContinuous);
    ui::Runs().tick();
    UpdateMarker();
    return 0;
}

int Conn_Set_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // A run holding the session keeps it until its end; the next run then
    // opens the new address.
    if (ui::Runs().sessionDiffersFrom(ReadPanelSettings())) ui::Runs().requestSessionClose();
    const int connection = ReadInt(MN_CONN_SET);
    // PAD is editable only for GPIB and TCP only for LAN; any other connection value leaves both
    // fields read-only.
    SetInputMode(g_hMN, MN_PAD, connection == core::kConnectionGpib ? 1 : 0);
    SetInputMode(g_hMN, MN_TCP, connection == core::kConnectionLan ? 1 : 0);
    return 0;
}

void UpdateFreq_Input() {
    double start = ReadDouble(MN_START_FRQ);
    double stop = ReadDouble(MN_STOP_FRQ);
    double centre = ReadDouble(MN_CENT_FRQ);
    double span = ReadDouble(MN_SPAN_FRQ);
    // MN_STARTSTOP 1 means centre/span entry: centre 100 and span 20 give start 90 and stop 110.
    // Otherwise start 90 and stop 110 give span 20 and centre 100.
    if (ReadInt(MN_STARTSTOP) == 1) {
        start = centre - span / 2.0;
        stop = centre + span / 2.0;
        SetCtrlVal(g_hMN, MN_START_FRQ, start);
        SetCtrlVal(g_hMN, MN_STOP_FRQ, stop);
    } else {
        span = stop - start;
        centre = start + span / 2.0;
        SetCtrlVal(g_hMN, MN_CENT_FRQ, centre);
        SetCtrlVal(g_hMN, MN_SPAN_FRQ, span);
    }
    // The same four values go to both graph panels; the ternaries pick the FS_ or SG_ identifier
    // for the panel being written.
    for (int panel : {g_hFS, g_hSG}) {
        SetCtrlVal(panel, panel == g_hFS ? FS_LF : SG_LF, start);
        SetCtrlVal(panel, panel == g_hFS ? FS_HF : SG_HF, stop);
        SetCtrlVal(panel, panel == g_hFS ? FS_CF : SG_CF, centre);
        SetCtrlVal(panel, panel == g_hFS ? FS_SP : SG_SP, span);
    }

    // The frequency look is restored on every call, so leaving zero span undoes the time-domain
    // changes made below.
    SetCtrlAttribute(g_hFS, FS_ZERO_ms, ATTR_VISIBLE, 0);
    SetCtrlAttribute(g_hSG, SG_ZERO_ms, ATTR_VISIBLE, 0);
    SetCtrlAttribute(g_hMN, MN_X1, ATTR_LABEL_TEXT, "MHz");
    SetCtrlAttribute(g_hMN, MN_X2, ATTR_LABEL_TEXT, "MHz");
    SetCtrlAttribute(g_hFS, FS_GRAPH, ATTR_XNAME, "Frequency [MHz]");

    // Holds in both entry modes: in centre/span entry a span of 0 makes start equal stop, and in
    // start/stop entry equal values give a computed span of 0.
    if (span == 0.0 && start == stop) {
        const double sweepTime = ReadDouble(MN_SWTIME);
        // The low and high fields of both graph panels, just given the frequencies, are reused for
        // a time axis running from 0 to the sweep time.
        SetCtrlVal(g_hFS, FS_LF, 0.0);
        SetCtrlVal(g_hSG, SG_LF, 0.0);
        SetCtrlVal(g_hFS, FS_HF, sweepTime);
        SetCtrlVal(g_hSG, SG_HF, sweepTime);
        // Switches to manual sweep time and shows its entry field in place of the indicator.
        SetCtrlVal(g_hMN, MN_SWT, 1);
        SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hFS, FS_ZERO_ms, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hSG, SG_ZERO_ms, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hFS, FS_GRAPH, ATTR_XNAME, "Time Domain [ms]");
        // These dimming states override the ones StartStopFreq_CB sets just before calling this
        // function.
        for (int control : {FS_CF, FS_SP}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, 1);
        for (int control : {SG_CF, SG_SP}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, 1);
        for (int control : {FS_LF, FS_HF}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, 0);
        for (int control : {SG_LF, SG_HF}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, 0);
        SetCtrlAttribute(g_hMN, MN_X1, ATTR_LABEL_TEXT, "ms");
        SetCtrlAttribute(g_hMN, MN_X2, ATTR_LABEL_TEXT, "ms");
    }
}

// Acts on both commit and value-changed events. Centre/span entry dims the low and high fields on
// both graph panels and enables centre and span; start/stop entry does the reverse.
// UpdateFreq_Input comes after the dimming so that a zero span can still impose its own dimming.
int StartStopFreq_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    const int centreSpan = ReadInt(MN_STARTSTOP) == 1 ? 1 : 0;
    for (int control : {FS_CF, FS_SP}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, !centreSpan);
    for (int control : {FS_LF, FS_HF}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, centreSpan);
    for (int control : {SG_CF, SG_SP}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, !centreSpan);
    for (int control : {SG_LF, SG_HF}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, centreSpan);
    UpdateFreq_Input();
    ui::ApplyControlStates();
    ShowPanelSettingsOnGraphs();
    return 0;
}

int SWTActive_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int manual = ReadInt(MN_SWT);
    // Manual sweep time (1) shows the entry field and hides the indicator; every other value does
    // the reverse.
    SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, manual == 1);
    SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, manual != 1);
    ShowPanelSettingsOnGraphs();
    return 0;
}

int LevelSettings_CB(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) ShowPanelSettingsOnGraphs();
    return 0;
}

int CB_FFTMode(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Mode 1 forces automatic sweep time with a "us" unit and shows the FFT reference level in
    // place of the normal one. The other modes only restore the "ms" unit and the normal reference
    // level; MN_SWT and the sweep-time visibility stay as they were.
    if (ReadInt(MN_ANAMODE) == 1) {
        SetCtrlVal(g_hMN, MN_SWT, 0);
        SetCtrlVal(g_hMN, MN_SWT_UNIT, "us");
        SetCtrlAttribute(g_hMN, MN_REFLEV_FFT, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hMN, MN_REFLEV, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, 1);
    } else {
        SetCtrlVal(g_hMN, MN_SWT_UNIT, "ms");
        SetCtrlAttribute(g_hMN, MN_REFLEV_FFT, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hMN, MN_REFLEV, ATTR_VISIBLE, 1);
    }
    ui::ApplyControlStates();
    ShowPanelSettingsOnGraphs();
    // The next run reconnects in the new mode; a running one keeps its
    // session until it ends.
    if (ui::Runs().sessionOpen()) ui::Runs().requestSessionClose();
    return 0;
}
