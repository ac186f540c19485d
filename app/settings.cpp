// The settings file: every panel setting that survives from one run to the
// next, one "[Section]" per area, one "tag = value" line per setting.

#include "app/settings.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/ini.h"
#include "app/state.h"
#include "history/history.h"
#include "measure/configuration.h"
#include "measure/connection.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

namespace {

constexpr const char* kConnSection = "Conn Setup";
constexpr const char* kFreqSection = "Freq Mode";
constexpr const char* kHistorySection = "SpectrumHistoryConf";
constexpr const char* kRecordSection = "Record&Play";

// The address text passes through a buffer of 28 characters, the last one
// its terminator: longer texts are cut to 27 characters.
constexpr std::size_t kAddressBufferSize = 28;
constexpr std::size_t kAddressMaxLength = kAddressBufferSize - 1;

constexpr int kUserDefinedRange = 13;    // "User Define" item of CC_RING
constexpr int kDefaultRangeIndex = 3;    // the ring's default preset (-120 … -20 dBm)
constexpr int kPresetRangeCount = 13;
constexpr int kMinHistoryLines = 20;     // range of CC_NUMLINE
constexpr int kMaxHistoryLines = 250;
constexpr int kColorControlCount = 6;

struct IniDeleter {
    void operator()(IniObject* ini) const { Ini_Dispose(ini); }
};
using IniHandle = std::unique_ptr<IniObject, IniDeleter>;

// Reads an int into an atomic, leaving it alone when the key is missing or bad.
int GetAtomicInt(IniText ini, const char* section, const char* tag, std::atomic<int>& target) {
    int value = target.load();
    int result = Ini_GetInt(ini, section, tag, &value);
    if (result == INI_FOUND) target.store(value);
    return result;
}

std::string FormatLevel(double dBm) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.0fdBm", dBm);
    return text;
}

int GetCheckMark(int menuItem) {
    int checked = 0;
    GetMenuBarAttribute(g_hMenuM, menuItem, ATTR_CHECKED, &checked);
    return checked;
}

// True when the ring (or ring slide) offers an item with this value.
bool RingOffers(int panel, int control, int value) {
    int count = 0;
    if (GetNumListItems(panel, control, &count) < 0) return false;
    for (int index = 0; index < count; ++index) {
        int itemValue = 0;
        if (GetValueFromIndex(panel, control, index, &itemValue) >= 0 && itemValue == value) return true;
    }
    return false;
}

// Reads a choice that other code uses as a table index (bandwidths, detector,
// connection type): a value the control does not offer is treated like an
// unreadable one and leaves the variable unchanged, so a hand-edited file
// cannot send an index past the end of a table.
void GetRingChoice(IniText ini, const char* section, const char* tag, int panel, int control, int* target) {
    int value = 0;
    if (Ini_GetInt(ini, section, tag, &value) == INI_FOUND && RingOffers(panel, control, value)) *target = value;
}

// The same for two-state controls with the values low and high.
void GetTwoStateChoice(IniText ini, const char* section, const char* tag, int low, int high, int* target) {
    int value = 0;
    if (Ini_GetInt(ini, section, tag, &value) == INI_FOUND && (value == low || value == high)) *target = value;
}

void CommitToCallback(int (*callback)(int, int, int, void*, int, int), int panel, int control) {
    callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace

int LoadSettingFile(const std::string& path) {
    IniHandle ini(Ini_New(0));
    if (!ini || Ini_ReadFromFile(ini.get(), path) < 0) return -1;
    IniText in = ini.get();

    // "Conn Setup"
    Ini_GetInt(in, kConnSection, "PrimAdd", &g_PAD);
    GetRingChoice(in, kConnSection, "ConnVal", g_hMN, MN_CONN_SET, &g_ConnVal);
    std::string address;
    bool haveAddress = Ini_GetStringCopy(in, kConnSection, "IP Address", &address) == INI_FOUND;
    if (address.size() > kAddressMaxLength) address.resize(kAddressMaxLength);
    int preset = g_PresetInstr;
    if (Ini_GetInt(in, kConnSection, "Preset", &preset) == INI_FOUND) {
        g_PresetInstr = preset == 1 ? 1 : 0;
        SetMenuBarAttribute(g_hMenuM, M_SETTINGS_PRESET, ATTR_CHECKED, g_PresetInstr);
    }
    Ini_GetInt(in, kConnSection, "TIMEOUT_INF", &g_TimeOut_Inf);
    Ini_GetInt(in, kConnSection, "VKIB", &g_VKIB);
    Ini_GetInt(in, kConnSection, "ZOOM_SH", &g_Zoom_SH);

    // "Freq Mode"
    Ini_GetDouble(in, kFreqSection, "Start Freq(MHz)", &g_StartFrq);
    Ini_GetDouble(in, kFreqSection, "Stop Freq(MHz)", &g_StopFrq);
    Ini_GetDouble(in, kFreqSection, "Cent Freq(MHz)", &g_CentFrq);
    Ini_GetDouble(in, kFreqSection, "Span Freq(MHz)", &g_SpanFrq);
    GetRingChoice(in, kFreqSection, "RBW", g_hMN, MN_RBW, &g_RBW);
    GetRingChoice(in, kFreqSection, "VBW", g_hMN, MN_VBW, &g_VBW);
    Ini_GetDouble(in, kFreqSection, "Ref Level", &g_RefLev);
    GetRingChoice(in, kFreqSection, "Detector", g_hMN, MN_DECTOR, &g_Dector);
    GetTwoStateChoice(in, kFreqSection, "Sweep Manual", 0, 1, &g_SWT_Active);
    Ini_GetDouble(in, kFreqSection, "Sweep Time(ms)", &g_TSweep);
    int measMode = g_SglMode.load();
    GetTwoStateChoice(in, kFreqSection, "Continuous Mode(1->OFF, 2->ON)", 1, 2, &measMode);
    g_SglMode.store(measMode);
    Ini_GetDouble(in, kFreqSection, "Level Offset(dB)", &g_LevOffs);
    GetRingChoice(in, kFreqSection, "OSC Reference (Internal->0, External->1)", g_hMN, MN_REFERENCE, &g_OSC_Ref);
    int fftMode = g_FFTmode;
    if (Ini_GetInt(in, kFreqSection, "Mode (Analyzer->0, FFT->1)", &fftMode) >= 0) {
        if (fftMode == 0 || fftMode == 1) g_FFTmode = fftMode;
        SetCtrlVal(g_hMN, MN_ANAMODE, g_FFTmode);
        CommitToCallback(CB_FFTMode, g_hMN, MN_ANAMODE);
    }

    // "SpectrumHistoryConf"
    GetAtomicInt(in, kHistorySection, "SpectrumHistoryOn_Off", g_SHistory.enabled);
    Ini_GetInt(in, kHistorySection, "SpectrumHistoryScrollOn_Off", &g_SHistory.scrollMode);
    int numLines = g_SHistory.numLines;
    if (Ini_GetInt(in, kHistorySection, "NumberLine", &numLines) == INI_FOUND)
        // The history buffers hold at most 320 lines: a hand-edited count must
        // not reach past them.
        g_SHistory.numLines = std::clamp(numLines, kMinHistoryLines, kMaxHistoryLines);
    int rangeIndex = kDefaultRangeIndex;
    if (Ini_GetInt(in, kHistorySection, "DynamicRange", &rangeIndex) != INI_FOUND || rangeIndex < 0 ||
        rangeIndex > kUserDefinedRange)
        rangeIndex = kDefaultRangeIndex;
    for (int n = 0; n < kColorControlCount; ++n) {
        int color = 0;
        if (Ini_GetInt(in, kHistorySection, "Color" + std::to_string(n), &color) == INI_FOUND)
            SetCtrlVal(g_hCC, CC_COLORNUM_1 + n, color & 0xFFFFFF);
    }
    int frontSheet = 0;
    if (Ini_GetInt(in, kHistorySection, "ActiveTabPanel", &frontSheet) == INI_FOUND &&
        (frontSheet == g_hFS || frontSheet == g_hSG))
        EasyTab_SetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, frontSheet);

    if (rangeIndex == kUserDefinedRange) {
        Ini_GetDouble(in, kHistorySection, "Dyn_Min", &g_SHistory.userMin);
        Ini_GetDouble(in, kHistorySection, "Dyn_Max", &g_SHistory.userMax);
        SetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, 1);
        SetCtrlVal(g_hCC, CC_DYNMIN, g_SHistory.userMin);
        SetCtrlVal(g_hCC, CC_DYNMAX, g_SHistory.userMax);
    } else {
        static_assert(kDefaultRangeIndex < kPresetRangeCount);
        g_SHistory.userMin = g_DynMinMaxVal[rangeIndex][0];
        g_SHistory.userMax = g_DynMinMaxVal[rangeIndex][1];
        // A preset range has no minimum and maximum fields to edit.
        SetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, 0);
    }
    SetCtrlVal(g_hSG, SG_MINVAL, FormatLevel(g_SHistory.userMin));
    SetCtrlVal(g_hSG, SG_MAXVAL, FormatLevel(g_SHistory.userMax));
    SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, -g_SHistory.numLines);
    SetCtrlVal(g_hCC, CC_NUMLINE, g_SHistory.numLines);

    // "Record&Play"
    Ini_GetInt(in, kRecordSection, "Hours", &g_RPTime.hours);
    Ini_GetInt(in, kRecordSection, "Minutes", &g_RPTime.minutes);
    Ini_GetInt(in, kRecordSection, "Seconds", &g_RPTime.seconds);
    double captureInterval = g_RPTime.capTime;
    if (Ini_GetDouble(in, kRecordSection, "Capture Interval time (s)", &captureInterval) == INI_FOUND)
        g_RPTime.capTime = static_cast<float>(captureInterval);

    ini.reset();

    // The values into the controls. A file without an address leaves MN_TCP as it is.
    if (haveAddress) SetCtrlVal(g_hMN, MN_TCP, address);
    SetCtrlVal(g_hMN, MN_PAD, g_PAD);
    SetCtrlVal(g_hMN, MN_CONN_SET, g_ConnVal);
    CommitToCallback(Conn_Set_CB, g_hMN, MN_CONN_SET);
    SetCtrlVal(g_hMN, MN_START_FRQ, g_StartFrq);
    SetCtrlVal(g_hMN, MN_STOP_FRQ, g_StopFrq);
    SetCtrlVal(g_hMN, MN_CENT_FRQ, g_CentFrq);
    SetCtrlVal(g_hMN, MN_SPAN_FRQ, g_SpanFrq);
    SetCtrlVal(g_hMN, MN_SWTIME, g_TSweep);
    SetCtrlVal(g_hMN, MN_SWT_IND, g_TSweep);
    UpdateFreq_Input();
    SetCtrlVal(g_hMN, MN_RBW, g_RBW);
    SetCtrlVal(g_hMN, MN_VBW, g_VBW);
    SetCtrlVal(g_hMN, MN_REFLEV, g_RefLev);
    // The range ring gets the file's choice before the colour range is set
    // from the reference level: "User Define" keeps the user's range, and a
    // preset follows the reference level (as at the start of every run), so
    // the ring, the range in force and the colour-bar labels always agree.
    SetCtrlVal(g_hCC, CC_RING, rangeIndex);
    SetColorRange(g_RefLev);
    SetCtrlVal(g_hMN, MN_DECTOR, g_Dector);
    SetCtrlVal(g_hMN, MN_SWT, g_SWT_Active);
    if (g_SWT_Active == 1) {
        SetCtrlVal(g_hMN, MN_SWTIME, g_TSweep);
        SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, 0);
    } else {
        SetCtrlVal(g_hMN, MN_SWT_IND, g_TSweep);
        SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, 1);
    }
    SetCtrlVal(g_hMN, MN_MEAS_MODE, g_SglMode.load());
    SetCtrlVal(g_hMN, MN_LEVOFF, g_LevOffs);
    SetCtrlVal(g_hMN, MN_REFERENCE, g_OSC_Ref);
    SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, g_SHistory.enabled.load());
    SetMenuBarAttribute(g_hMenuM, M_SETTINGS_SCROLL, ATTR_CHECKED, g_SHistory.scrollMode);
    SetCtrlVal(g_hCC, CC_NUMLINE, g_SHistory.numLines);
    SetCtrlVal(g_hRP, RP_CHOUR, g_RPTime.hours);
    SetCtrlVal(g_hRP, RP_CMINS, g_RPTime.minutes);
    SetCtrlVal(g_hRP, RP_CSECOND, g_RPTime.seconds);

    g_RPTime.duration = 3600.0 * g_RPTime.hours + 60.0 * g_RPTime.minutes + g_RPTime.seconds;
    SetCtrlVal(g_hRP, RP_RPCAPTIME, static_cast<double>(g_RPTime.capTime));
    return 0;
}

bool WorkerMayBeRunning() {
    switch (g_RPStatus.load()) {
        case RP_STATUS_MEASURING:
        case RP_STATUS_RECORDING:
        case RP_STATUS_PLAYING:
        case RP_STATUS_RESUMED:
            return true;
        default:
            return false;
    }
}

namespace {

// The control values a save writes, read in one place so that they can go to
// the file without touching the shared state while a worker runs.
struct PanelSettings {
    std::string address;
    int pad = 0, connVal = 0;
    double startFrq = 0, stopFrq = 0, centFrq = 0, spanFrq = 0;
    int rbw = 0, vbw = 0;
    double refLev = 0;
    int dector = 0, swtActive = 0;
    double sweepTime = 0;
    int measMode = 0;
    double levelOffset = 0;
    int oscRef = 0, historyEnabled = 0, preset = 0, rangeIndex = 0, numLines = 0;
    int hours = 0, minutes = 0, seconds = 0;
    float capTime = 0;
    int colors[kColorControlCount] = {};
};

// Starts from the state, so a control that cannot be read keeps its state value.
PanelSettings ReadPanelSettings() {
    PanelSettings p;
    GetCtrlVal(g_hMN, MN_TCP, &p.address);
    if (p.address.size() > kAddressMaxLength) p.address.resize(kAddressMaxLength);
    p.pad = g_PAD;
    GetCtrlVal(g_hMN, MN_PAD, &p.pad);
    p.connVal = g_ConnVal;
    GetCtrlVal(g_hMN, MN_CONN_SET, &p.connVal);
    p.startFrq = g_StartFrq;
    GetCtrlVal(g_hMN, MN_START_FRQ, &p.startFrq);
    p.stopFrq = g_StopFrq;
    GetCtrlVal(g_hMN, MN_STOP_FRQ, &p.stopFrq);
    p.centFrq = g_CentFrq;
    GetCtrlVal(g_hMN, MN_CENT_FRQ, &p.centFrq);
    p.spanFrq = g_SpanFrq;
    GetCtrlVal(g_hMN, MN_SPAN_FRQ, &p.spanFrq);
    p.rbw = g_RBW;
    GetCtrlVal(g_hMN, MN_RBW, &p.rbw);
    p.vbw = g_VBW;
    GetCtrlVal(g_hMN, MN_VBW, &p.vbw);
    p.refLev = g_RefLev;
    GetCtrlVal(g_hMN, MN_REFLEV, &p.refLev);
    p.dector = g_Dector;
    GetCtrlVal(g_hMN, MN_DECTOR, &p.dector);
    p.swtActive = g_SWT_Active;
    GetCtrlVal(g_hMN, MN_SWT, &p.swtActive);
    p.sweepTime = g_TSweep;
    GetCtrlVal(g_hMN, p.swtActive == 1 ? MN_SWTIME : MN_SWT_IND, &p.sweepTime);
    p.measMode = g_SglMode.load();
    GetCtrlVal(g_hMN, MN_MEAS_MODE, &p.measMode);
    p.levelOffset = g_LevOffs;
    GetCtrlVal(g_hMN, MN_LEVOFF, &p.levelOffset);
    p.oscRef = g_OSC_Ref;
    GetCtrlVal(g_hMN, MN_REFERENCE, &p.oscRef);
    p.historyEnabled = g_SHistory.enabled.load();
    GetCtrlVal(g_hMN, MN_SPECDIAGCHECK, &p.historyEnabled);
    p.preset = GetCheckMark(M_SETTINGS_PRESET);
    p.rangeIndex = kDefaultRangeIndex;
    GetCtrlVal(g_hCC, CC_RING, &p.rangeIndex);
    p.numLines = g_SHistory.numLines;
    GetCtrlVal(g_hCC, CC_NUMLINE, &p.numLines);
    p.hours = g_RPTime.hours;
    GetCtrlVal(g_hRP, RP_CHOUR, &p.hours);
    p.minutes = g_RPTime.minutes;
    GetCtrlVal(g_hRP, RP_CMINS, &p.minutes);
    p.seconds = g_RPTime.seconds;
    GetCtrlVal(g_hRP, RP_CSECOND, &p.seconds);
    p.capTime = g_RPTime.capTime;
    GetCtrlVal(g_hRP, RP_RPCAPTIME, &p.capTime);
    for (int n = 0; n < kColorControlCount; ++n) GetCtrlVal(g_hCC, CC_COLORNUM_1 + n, &p.colors[n]);
    return p;
}

// Saving also applies the control values to the application state.
void ApplyToState(const PanelSettings& p) {
    g_PAD = p.pad;
    g_ConnVal = p.connVal;
    g_StartFrq = p.startFrq;
    g_StopFrq = p.stopFrq;
    g_CentFrq = p.centFrq;
    g_SpanFrq = p.spanFrq;
    g_RBW = p.rbw;
    g_VBW = p.vbw;
    g_RefLev = p.refLev;
    g_Dector = p.dector;
    g_SWT_Active = p.swtActive;
    g_TSweep = p.sweepTime;
    g_SglMode.store(p.measMode);
    g_LevOffs = p.levelOffset;
    g_OSC_Ref = p.oscRef;
    g_SHistory.enabled.store(p.historyEnabled);
    g_SHistory.numLines = p.numLines;
    g_RPTime.hours = p.hours;
    g_RPTime.minutes = p.minutes;
    g_RPTime.seconds = p.seconds;
    g_RPTime.capTime = p.capTime;
}

}  // namespace

int SaveSettingFile(const std::string& path, std::string* error) {
    const PanelSettings p = ReadPanelSettings();
    // A running worker reads these variables without a lock: while one may
    // run, the file gets the control values and the state is left to the run.
    if (!WorkerMayBeRunning()) ApplyToState(p);

    IniHandle ini(Ini_New(0));
    if (!ini) {
        if (error) *error = "Settings not saved to " + path + ": out of memory.";
        return INI_ERR_OUT_OF_MEMORY;
    }
    IniText out = ini.get();
    Ini_PutString(out, kConnSection, "Type and Version", g_IDN);
    Ini_PutString(out, kConnSection, "Date", DateStr());
    Ini_PutInt(out, kConnSection, "PrimAdd", p.pad);
    Ini_PutInt(out, kConnSection, "ConnVal", p.connVal);
    Ini_PutString(out, kConnSection, "IP Address", p.address);
    Ini_PutInt(out, kConnSection, "Preset", p.preset);
    Ini_PutInt(out, kConnSection, "TIMEOUT_INF", g_TimeOut_Inf);
    Ini_PutInt(out, kConnSection, "VKIB", g_VKIB);
    Ini_PutInt(out, kConnSection, "ZOOM_SH", g_Zoom_SH);

    Ini_PutDouble(out, kFreqSection, "Start Freq(MHz)", p.startFrq);
    Ini_PutDouble(out, kFreqSection, "Stop Freq(MHz)", p.stopFrq);
    Ini_PutDouble(out, kFreqSection, "Cent Freq(MHz)", p.centFrq);
    Ini_PutDouble(out, kFreqSection, "Span Freq(MHz)", p.spanFrq);
    Ini_PutInt(out, kFreqSection, "RBW", p.rbw);
    Ini_PutInt(out, kFreqSection, "VBW", p.vbw);
    Ini_PutDouble(out, kFreqSection, "Ref Level", p.refLev);
    Ini_PutInt(out, kFreqSection, "Detector", p.dector);
    Ini_PutInt(out, kFreqSection, "Sweep Manual", p.swtActive);
    Ini_PutDouble(out, kFreqSection, "Sweep Time(ms)", p.sweepTime);
    Ini_PutInt(out, kFreqSection, "Continuous Mode(1->OFF, 2->ON)", p.measMode);
    Ini_PutDouble(out, kFreqSection, "Level Offset(dB)", p.levelOffset);
    Ini_PutInt(out, kFreqSection, "OSC Reference (Internal->0, External->1)", p.oscRef);
    Ini_PutInt(out, kFreqSection, "Mode (Analyzer->0, FFT->1)", g_FFTmode);

    Ini_PutInt(out, kHistorySection, "SpectrumHistoryOn_Off", p.historyEnabled);
    Ini_PutInt(out, kHistorySection, "SpectrumHistoryScrollOn_Off", g_SHistory.scrollMode);
    Ini_PutInt(out, kHistorySection, "NumberLine", p.numLines);
    Ini_PutInt(out, kHistorySection, "DynamicRange", p.rangeIndex);
    Ini_PutDouble(out, kHistorySection, "Dyn_Min", g_SHistory.userMin);
    Ini_PutDouble(out, kHistorySection, "Dyn_Max", g_SHistory.userMax);

    Ini_PutInt(out, kRecordSection, "Hours", p.hours);
    Ini_PutInt(out, kRecordSection, "Minutes", p.minutes);
    Ini_PutInt(out, kRecordSection, "Seconds", p.seconds);
    Ini_PutDouble(out, kRecordSection, "Capture Interval time (s)", static_cast<double>(p.capTime));

    // Added after "Record&Play" exists; their section does too, so they follow "Dyn_Max".
    for (int n = 0; n < kColorControlCount; ++n)
        Ini_PutInt(out, kHistorySection, "Color" + std::to_string(n), p.colors[n]);
    int frontSheet = 0;
    EasyTab_GetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, &frontSheet);
    Ini_PutInt(out, kHistorySection, "ActiveTabPanel", frontSheet);

    std::string reason;
    int written = Ini_WriteToFile(out, path, &reason);
    if (written < 0) {
        const std::string text = "Settings not saved to " + path + ": " + reason + ".";
        if (error) *error = text;
        else std::fprintf(stderr, "%s\n", text.c_str());
        return written;
    }
    return 0;
}
