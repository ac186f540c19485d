// The settings of the panels as one value, and the settings file: loading
// puts a file's settings into the panels (with the callbacks run as if the
// user had committed them), saving writes what the panels show.

#include "ui/settings_panel.h"

#include <algorithm>
#include <cstdio>

#include "core/settings_file.h"
#include "ui/callbacks.h"
#include "ui/file_memory.h"
#include "ui/history_view.h"
#include "ui/measure_panel.h"
#include "ui/panel_ids.h"
#include "ui/spectrum_view.h"
#include "ui/trace_view.h"
#include "ui/window.h"

namespace {

// Starts from fallback, so the caller's default stands if GetCtrlVal does not write the value;
// GetCtrlVal's status is ignored.
int GetInt(int panel, int control, int fallback) {
    int value = fallback;
    GetCtrlVal(panel, control, &value);
    return value;
}

double GetDouble(int panel, int control, double fallback) {
    double value = fallback;
    GetCtrlVal(panel, control, &value);
    return value;
}

// Reads the check mark of an item of the main menu bar; it stays 0 unless the attribute is read.
int GetCheckMark(int menuItem) {
    int checked = 0;
    GetMenuBarAttribute(g_hMenuM, menuItem, ATTR_CHECKED, &checked);
    return checked;
}

// Rounds to whole dBm for the colour-bar labels, e.g. -47.6 gives "-48dBm".
std::string FormatLevel(double dBm) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.0fdBm", dBm);
    return text;
}

// Calls the control's callback with EVENT_COMMIT and no callback data, so the same code runs as
// when the user commits the control.
void CommitToCallback(int (*callback)(int, int, int, void*, int, int), int panel, int control) {
    callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace

// Each field starts at its default in core::Settings and is the fallback of its read. Settings
// with no control of their own come from the window state.
core::Settings ReadPanelSettings() {
    const ui::WindowState& window = ui::Window();
    core::Settings s;
    s.connection = GetInt(g_hMN, MN_CONN_SET, s.connection);
    s.primaryAddress = GetInt(g_hMN, MN_PAD, s.primaryAddress);
    GetCtrlVal(g_hMN, MN_TCP, &s.address);
    s.presetInstrument = GetCheckMark(M_SETTINGS_PRESET) == 1;
    s.infiniteTimeout = window.infiniteTimeout;
    s.vkib = window.vkib;
    s.zoomBothSheets = window.zoomBothSheets;

    s.startMHz = GetDouble(g_hMN, MN_START_FRQ, s.startMHz);
    s.stopMHz = GetDouble(g_hMN, MN_STOP_FRQ, s.stopMHz);
    s.centreMHz = GetDouble(g_hMN, MN_CENT_FRQ, s.centreMHz);
    s.spanMHz = GetDouble(g_hMN, MN_SPAN_FRQ, s.spanMHz);
    s.centreSpanEntry = GetInt(g_hMN, MN_STARTSTOP, s.centreSpanEntry);
    s.rbw = GetInt(g_hMN, MN_RBW, s.rbw);
    s.vbw = GetInt(g_hMN, MN_VBW, s.vbw);
    s.refLevelDbm = GetDouble(g_hMN, MN_REFLEV, s.refLevelDbm);
    // The FFT reference level is an index, kept within 0 to 9 as ShowPanelSettingsOnGraphs also
    // does, e.g. a stored 12 becomes 9.
    s.refLevelFft = std::clamp(GetInt(g_hMN, MN_REFLEV_FFT, s.refLevelFft), 0, 9);
    s.detector = GetInt(g_hMN, MN_DECTOR, s.detector);
    s.levelOffsetDb = GetDouble(g_hMN, MN_LEVOFF, s.levelOffsetDb);
    s.oscReference = GetInt(g_hMN, MN_REFERENCE, s.oscReference);
    s.sweepTimeManual = GetInt(g_hMN, MN_SWT, 0) == 1;
    // The sweep time comes from the manual entry when the switch is on, otherwise from the
    // indicator; loading writes the value to both.
    s.sweepTime = GetDouble(g_hMN, s.sweepTimeManual ? MN_SWTIME : MN_SWT_IND, s.sweepTime);
    s.measMode = GetInt(g_hMN, MN_MEAS_MODE, s.measMode);
    s.fftMode = GetInt(g_hMN, MN_ANAMODE, 0) == 1;

    s.historyOn = GetInt(g_hMN, MN_SPECDIAGCHECK, 0) == 1;
    s.scrollMode = window.history.scrollMode();
    // The history's current line count is the fallback here.
    s.numLines = GetInt(g_hCC, CC_NUMLINE, window.history.numLines());
    s.rangeIndex = GetInt(g_hCC, CC_RING, core::kDefaultRangeIndex);
    s.userMin = window.colorScale.low;
    s.userMax = window.colorScale.high;
    for (int n = 0; n < core::kHistoryColorCount; ++n) s.colors[n] = GetInt(g_hCC, CC_COLORNUM_1 + n, s.colors[n]);
    EasyTab_GetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, &s.activeTab);

    s.hours = GetInt(g_hRP, RP_CHOUR, s.hours);
    s.minutes = GetInt(g_hRP, RP_CMINS, s.minutes);
    s.seconds = GetInt(g_hRP, RP_CSECOND, s.seconds);
    // A negative capture interval is stored as 0, e.g. -2.5 gives 0.
    s.captureInterval = std::max(0.0, GetDouble(g_hRP, RP_RPCAPTIME, s.captureInterval));
    s.files = ui::CurrentFileMemory();
    ui::ReadAnalysisSettings(&s);
    return s;
}

bool WorkerMayBeRunning() { return ui::Runs().workerActive(); }

// s starts as the panels' settings and is handed to LoadSettingsFile to be filled in. When it
// fails, -1 is returned before any control changes, and the error text goes unused.
int LoadSettingFile(const std::string& path) {
    core::Settings s = ReadPanelSettings();
    std::string error;
    if (!core::LoadSettingsFile(path, &s, &error)) return -1;
    ui::WindowState& window = ui::Window();

    // Settings without controls of their own.
    window.infiniteTimeout = s.infiniteTimeout;
    window.vkib = s.vkib;
    window.zoomBothSheets = s.zoomBothSheets;
    SetMenuBarAttribute(g_hMenuM, M_SETTINGS_PRESET, ATTR_CHECKED, s.presetInstrument ? 1 : 0);
    SetCtrlVal(g_hMN, MN_ANAMODE, s.fftMode ? 1 : 0);
    // Runs the analyzer-mode callback as if the user had committed the new mode.
    CommitToCallback(CB_FFTMode, g_hMN, MN_ANAMODE);

    // The history.
    window.history.setScrollMode(s.scrollMode);
    window.history.setNumLines(s.numLines);
    for (int n = 0; n < core::kHistoryColorCount; ++n) SetCtrlVal(g_hCC, CC_COLORNUM_1 + n, s.colors[n]);
    // Only the two sheet handles are accepted as the active tab; any other stored value leaves the
    // tab as it is.
    if (s.activeTab == g_hFS || s.activeTab == g_hSG)
        EasyTab_SetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, s.activeTab);
    const bool userRange = s.rangeIndex == core::kUserDefineRange;
    window.colorScale.low = s.userMin;
    window.colorScale.high = s.userMax;
    // A preset range has no minimum and maximum fields to edit.
    SetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, userRange ? 1 : 0);
    SetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, userRange ? 1 : 0);
    if (userRange) {
        SetCtrlVal(g_hCC, CC_DYNMIN, s.userMin);
        SetCtrlVal(g_hCC, CC_DYNMAX, s.userMax);
    }
    // The labels use the stored minimum and maximum even when a preset range is chosen;
    // SetColorRange below runs later.
    SetCtrlVal(g_hSG, SG_MINVAL, FormatLevel(s.userMin));
    SetCtrlVal(g_hSG, SG_MAXVAL, FormatLevel(s.userMax));
    // The slider reaches back one step per history line, e.g. 200 lines give a minimum of -200.
    SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, -s.numLines);
    SetCtrlVal(g_hCC, CC_NUMLINE, s.numLines);

    // The values into the controls.
    SetCtrlVal(g_hMN, MN_TCP, s.address);
    SetCtrlVal(g_hMN, MN_PAD, s.primaryAddress);
    SetCtrlVal(g_hMN, MN_CONN_SET, s.connection);
    // The connection callback runs right after its value is set, before the frequencies are
    // written.
    CommitToCallback(Conn_Set_CB, g_hMN, MN_CONN_SET);
    SetCtrlVal(g_hMN, MN_START_FRQ, s.startMHz);
    SetCtrlVal(g_hMN, MN_STOP_FRQ, s.stopMHz);
    SetCtrlVal(g_hMN, MN_CENT_FRQ, s.centreMHz);
    SetCtrlVal(g_hMN, MN_SPAN_FRQ, s.spanMHz);
    SetCtrlVal(g_hMN, MN_SWTIME, s.sweepTime);
    SetCtrlVal(g_hMN, MN_SWT_IND, s.sweepTime);
    // Called after all four frequency fields and both sweep-time fields hold the file's values.
    UpdateFreq_Input();
    SetCtrlVal(g_hMN, MN_RBW, s.rbw);
    SetCtrlVal(g_hMN, MN_VBW, s.vbw);
    SetCtrlVal(g_hMN, MN_REFLEV, s.refLevelDbm);
    // The range ring gets the file's choice before the colour range is set
    // from the reference level: "User Define" keeps the user's range, and a
    // preset follows the reference level (as at the start of every run), so
    // the ring, the range in force and the colour-bar labels always agree.
    SetCtrlVal(g_hCC, CC_RING, s.rangeIndex);
    SetColorRange(s.refLevelDbm);
    SetCtrlVal(g_hMN, MN_DECTOR, s.detector);
    SetCtrlVal(g_hMN, MN_SWT, s.sweepTimeManual ? 1 : 0);
    // Exactly one of the two sweep-time controls is visible, as the manual switch says.
    SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, s.sweepTimeManual ? 1 : 0);
    SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, s.sweepTimeManual ? 0 : 1);
    SetCtrlVal(g_hMN, MN_MEAS_MODE, s.measMode);
    SetCtrlVal(g_hMN, MN_LEVOFF, s.levelOffsetDb);
    SetCtrlVal(g_hMN, MN_REFERENCE, s.oscReference);
    SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, s.historyOn ? 1 : 0);
    SetMenuBarAttribute(g_hMenuM, M_SETTINGS_SCROLL, ATTR_CHECKED, s.scrollMode ? 1 : 0);
    SetCtrlVal(g_hRP, RP_CHOUR, s.hours);
    SetCtrlVal(g_hRP, RP_CMINS, s.minutes);
    SetCtrlVal(g_hRP, RP_CSECOND, s.seconds);
    SetCtrlVal(g_hRP, RP_RPCAPTIME, s.captureInterval);
    ui::ApplyAnalysisSettings(s);
    // Last, so the graphs show the loaded values; it returns early while a run is active or not
    // idle.
    ShowPanelSettingsOnGraphs();
    return 0;
}

// The file gets what the panels show now, with the window's identification and DateStr as extras.
// The error text is only used when the save returns a negative code.
int SaveSettingFile(const std::string& path, std::string* error) {
    core::SettingsFileExtras extras;
    extras.identification = ui::Window().identification;
    extras.date = DateStr();
    std::string text;
    const int written = core::SaveSettingsFile(path, ReadPanelSettings(), extras, &text);
    if (written < 0) {
        if (error) *error = text;
        else std::fprintf(stderr, "%s\n", text.c_str());
    }
    return written;
}
