// Configuration of the analyzer from the main panel (at the start of every
// measurement and recording run), and the callbacks that keep the frequency,
// sweep-time and mode controls of the panel consistent.

#include "measure/configuration.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/state.h"
#include "history/history.h"
#include "measure/session.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

namespace {

// The same ring index as the user-define entry in the history files; at this index the spectrum
// level axis uses the stored user range.
constexpr int kUserDefineRange = 13;
// Scales the frequency controls' values by 10^6 before they go to the driver.
constexpr double kHz = 1.0e6;
constexpr double kInitiateTimeoutMs = 15000;
// Above this sweep time the OPC time-out becomes 1.2 times the sweep: a 2000 ms sweep waits 2400
// ms.
constexpr double kLongSweepMs = 1500;
// The notice is shown above this sweep time whether or not the time-out is infinite.
constexpr double kNoticeSweepMs = 10000;
// Restored to both time-outs when an infinite time-out is turned off.
constexpr ViInt32 kDefaultTimeoutMs = 5000;
// RBW indices above 17 select the pulse filter and indices below 12 select the normal filter;
// indices 12 to 17 leave the filter type unchanged.
constexpr int kRbwFilterPulseAbove = 17;   // EMI bandwidths from this index on
constexpr int kRbwFilterNormalBelow = 12;

// Whether a finite time-out has to be put back after an infinite one.
bool g_infiniteTimeoutSet = false;

// A plain substring search, used against the identity string g_IDN.
bool Has(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// True as soon as any of the given names occurs in g_IDN.
bool ModelIn(std::initializer_list<const char*> models) {
    for (const char* model : models)
        if (Has(g_IDN, model)) return true;
    return false;
}

// Bandwidth entries that only some models have; every other index is valid everywhere.
bool ResolutionBandwidthValid(int index) {
    // Indices 13 to 16 depend on the identity; every other index is valid from 0 to 19.
    switch (index) {
    case 13: return ModelIn({"ZRV", "ZRW"});
    case 14:
    case 15: return ModelIn({"ZRY"});
    case 16: return ModelIn({"ZRV", "ZRW", "ZRY"});
    default: return index >= 0 && index < 20;
    }
}

bool VideoBandwidthValid(int index) {
    // Indices 15 to 18 depend on the identity; every other index is valid from 0 to 18.
    switch (index) {
    case 15:
    case 17: return ModelIn({"ZRY"});
    case 16: return ModelIn({"ZRV", "ZRW"});
    case 18: return ModelIn({"ZRV", "ZRW", "ZRY"});
    default: return index >= 0 && index < 19;
    }
}

// Both readers use the main panel g_hMN and start from 0.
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

// The sweep time in ms whatever the mode (FFT mode keeps it in µs).
double SweepTimeMs() { return g_FFTmode ? g_TSweep / 1000.0 : g_TSweep; }

// Step 15: sweep time, time-outs and the notice of a long sweep.
void ConfigureSweepTime(bool recording) {
    // A recording reads the sweep-time switch here. A measurement has already read it at step 11,
    // before this step.
    if (recording) g_SWT_Active = ReadInt(MN_SWT);
    if (g_SWT_Active == 1) {
        g_TSweep = ReadDouble(MN_SWTIME);
        // The control holds ms and the driver is given seconds: 250 ms becomes 0.25.
        CheckDriver(vkspecan_SetAttributeViReal64(zrx, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.001 * g_TSweep));
    } else {
        // In automatic mode the time is read back from the instrument, as µs in FFT mode or as ms
        // otherwise. If the read fails, the previous g_TSweep is still written to both controls.
        CheckDriver(vkspecan_SetAttributeViBoolean(zrx, "Win0", VKSPECAN_ATTR_SWEEP_TIME_AUTO, VI_TRUE));
        double seconds = 0;
        if (CheckDriver(vkspecan_GetAttributeViReal64(zrx, "Win0", VKSPECAN_ATTR_SWEEP_TIME, &seconds)) >= 0)
            g_TSweep = g_FFTmode ? seconds * 1.0e6 : seconds * 1000.0;
        SetCtrlVal(g_hMN, MN_SWTIME, g_TSweep);
        SetCtrlVal(g_hMN, MN_SWT_IND, g_TSweep);
    }

    // The time-outs follow the sweep time, manual or automatic: a sweep must
    // never outlast the wait for it.
    if (g_TimeOut_Inf == 1) {
        CheckDriver(vkspecan_SetIOTimeout(zrx, VKSPECAN_TIMEOUT_INFINITE));
        CheckDriver(vkspecan_SetOPCTimeout(zrx, VKSPECAN_TIMEOUT_INFINITE));
        g_infiniteTimeoutSet = true;
    } else {
        // The defaults are put back only once after an infinite time-out; otherwise only a long
        // sweep changes the OPC time-out.
        if (g_infiniteTimeoutSet) {
            CheckDriver(vkspecan_SetIOTimeout(zrx, kDefaultTimeoutMs));
            CheckDriver(vkspecan_SetOPCTimeout(zrx, kDefaultTimeoutMs));
            g_infiniteTimeoutSet = false;
        }
        // SweepTimeMs converts FFT-mode µs to ms, so both modes compare against the same
        // threshold.
        if (SweepTimeMs() > kLongSweepMs)
            CheckDriver(vkspecan_SetOPCTimeout(zrx, static_cast<ViInt32>(1.2 * SweepTimeMs())));
    }
    if (SweepTimeMs() > kNoticeSweepMs)
        MessagePopup("Notice:", "The sweep time is higher than 10 seconds, Please wait!!");
}

// The M sequence (measurement) and the shorter R sequence (recording).
int ConfigurationSequence(bool measurement) {
    // Steps 3, 4, 6, 12, 16 and 17 run only for a measurement. A recording reads the mode switches
    // at step 11 and the sweep-time switch at step 15 instead.
    const bool recording = !measurement;

    // 1: reference level and colour range.
    g_RefLev = ReadDouble(MN_REFLEV);
    g_RefLevFFT = ReadInt(MN_REFLEV_FFT);
    // Indices outside 0 to 9 fall back to 0 before they index the two FFT reference tables.
    if (g_RefLevFFT < 0 || g_RefLevFFT > 9) g_RefLevFFT = 0;
    g_FFTmode = ReadInt(MN_ANAMODE);
    if (g_FFTmode) {
        // Both FFT tables use the same index: the instrument gets the volt value and the colour
        // range gets the dBm value.
        CheckDriver(vkspecan_ConfigureReferenceLevel(zrx, 1, g_RefLevFFT_Volt[g_RefLevFFT]));
        SetColorRange(g_RefLevFFT_dBm[g_RefLevFFT]);
    } else {
        CheckDriver(vkspecan_ConfigureReferenceLevel(zrx, 1, g_RefLev));
        SetColorRange(g_RefLev);
    }

    // 2: detector (-1 is the automatic detector).
    g_Dector = ReadInt(MN_DECTOR);
    const bool autoDetector = g_Dector == -1;
    CheckDriver(vkspecan_ConfigureTraceDetector(zrx, 1, 1, autoDetector ? VI_TRUE : VI_FALSE,
                                                autoDetector ? 0 : g_Dector));

    if (measurement) {
        CheckDriver(vkspecan_WriteInstrData(zrx, "*CLS"));                                    // 3
        g_LevOffs = ReadDouble(MN_LEVOFF);                                                    // 4
        CheckDriver(vkspecan_SetAttributeViReal64(zrx, "Win0", VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET, g_LevOffs));
    }
    g_RBW = ReadInt(MN_RBW);                                                                  // 5
    g_VBW = ReadInt(MN_VBW);
    if (measurement) CheckDriver(vkspecan_ConfigureReferenceLevelOffset(zrx, 1, g_LevOffs));  // 6

    // 7: the EMI receivers choose the filter type by the bandwidth.
    if (ModelIn({"ZRJ", "TOXA", "TOXE", "TOXR"})) {
        if (g_RBW > kRbwFilterPulseAbove)
            CheckDriver(vkspecan_SetAttributeViInt32(zrx, "Win0", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE,
                                                     VKSPECAN_RBW_FILTER_PULSE));
        else if (g_RBW < kRbwFilterNormalBelow)
            CheckDriver(vkspecan_SetAttributeViInt32(zrx, "Win0", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE,
                                                     VKSPECAN_RBW_FILTER_NORMAL));
    }

    // 8: a bandwidth the model does not have falls back to 10 MHz.
    if (!ResolutionBandwidthValid(g_RBW)) {
        // The fallback index is also written to the control, so the panel shows the value actually
        // configured.
        g_RBW = 0;
        SetCtrlVal(g_hMN, MN_RBW, 0);
    }
    if (!VideoBandwidthValid(g_VBW)) {
        g_VBW = 0;
        SetCtrlVal(g_hMN, MN_VBW, 0);
    }

    // 9, 10: bandwidths.
    CheckDriver(vkspecan_SetAttributeViReal64(zrx, "Win0", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH, g_ResBW[g_RBW]));
    CheckDriver(vkspecan_SetAttributeViReal64(zrx, "Win0", VKSPECAN_ATTR_VIDEO_BANDWIDTH, g_VidBW[g_VBW]));
    // Sent only in a measurement, after both bandwidths are set.
    if (measurement) CheckDriver(vkspecan_WriteInstrData(zrx, "*WAI"));

    // 11: frequencies (the recording reads the mode switches here).
    if (recording) {
        g_SglMode = ReadInt(MN_MEAS_MODE);
        g_StartStopFrqOn = ReadInt(MN_STARTSTOP);
    } else {
        g_SWT_Active = ReadInt(MN_SWT);
    }
    const double start = ReadDouble(MN_START_FRQ);
    const double stop = ReadDouble(MN_STOP_FRQ);

    // In a measurement the initiate comes before the frequencies are configured, in this order.
    if (measurement) CheckDriver(vkspecan_Initiate(zrx, 1, static_cast<ViUInt32>(kInitiateTimeoutMs)));  // 12

    // 13: frequency range or zero span.
    g_ZeroSpan = 0;
    // A reversed range returns -1 with g_ZeroSpan already 0; the settings of the earlier steps
    // stay applied.
    if (stop < start) {
        MessagePopup("Warning:", "The Start freq is higher than Stop one.\n Please Change it!!");
        return -1;
    }
    g_StartFrq = start;
    g_StopFrq = stop;
    // The x step per point: 100 to 200 MHz with 501 points gives 0.2 MHz. With one point or fewer
    // the divisor is 1.
    const int steps = g_points > 1 ? g_points - 1 : 1;
    if (stop == start) {
        g_ZeroSpan = 1;
        CheckDriver(vkspecan_ConfigureFrequencyCenterSpan(zrx, 1, start * kHz, 0.0));
        // In zero span the x axis runs over the sweep time from the control. Step 15 may still
        // change g_TSweep, but this axis and g_Xgain keep the value read here.
        g_TSweep = ReadDouble(MN_SWTIME);
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, g_TSweep);
        g_Xgain = g_TSweep / steps;
    } else {
        CheckDriver(vkspecan_ConfigureFrequencyStartStop(zrx, 1, start * kHz, stop * kHz));
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, start, stop);
        g_Xgain = (stop - start) / steps;
    }

    // 14: level axis of the spectrum.
    int range = 0;
    // The range ring is on the configuration panel. Off user-define, the level axis spans 100 dB
    // below the reference level: -10 dBm gives -110 to -10.
    GetCtrlVal(g_hCC, CC_RING, &range);
    if (range == kUserDefineRange) {
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, g_SHistory.userMin, g_SHistory.userMax);
    } else {
        const double top = g_FFTmode ? g_RefLevFFT_dBm[g_RefLevFFT] : g_RefLev;
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, top - 100.0, top);
    }

    ConfigureSweepTime(recording);  // 15

    if (measurement) {
        g_SglMode = ReadInt(MN_MEAS_MODE);  // 16
        g_StartStopFrqOn = ReadInt(MN_STARTSTOP);
        g_OSC_Ref = ReadInt(MN_REFERENCE);  // 17
        // The reference oscillator source is set only when g_IDN does not contain the tested
        // string.
        if (!Has(g_IDN, "ZRN"))
            CheckDriver(vkspecan_SetAttributeViInt32(zrx, "", VKSPECAN_ATTR_ROSC_SOURCE,
                                                     g_OSC_Ref ? VKSPECAN_ROSC_EXTERNAL : VKSPECAN_ROSC_INTERNAL));
    }
    return 0;
}

}  // namespace

// The measurement entry point runs the full sequence and returns 0, or -1 for a reversed frequency
// range.
int ConfigureForMeasurement() { return ConfigurationSequence(true); }

// The recording entry point runs the shorter sequence.
int RP_Config() { return ConfigurationSequence(false); }

// Derives the pair that is not being typed: with centre 100 and span 20 the range becomes 90 to
// 110; with start 90 and stop 110 the centre becomes 100 and the span 20. The result is copied to
// both sheets.
void UpdateFreq_Input() {
    double start = ReadDouble(MN_START_FRQ);
    double stop = ReadDouble(MN_STOP_FRQ);
    double centre = ReadDouble(MN_CENT_FRQ);
    double span = ReadDouble(MN_SPAN_FRQ);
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
    for (int panel : {g_hFS, g_hSG}) {
        SetCtrlVal(panel, panel == g_hFS ? FS_LF : SG_LF, start);
        SetCtrlVal(panel, panel == g_hFS ? FS_HF : SG_HF, stop);
        SetCtrlVal(panel, panel == g_hFS ? FS_CF : SG_CF, centre);
        SetCtrlVal(panel, panel == g_hFS ? FS_SP : SG_SP, span);
    }

    SetCtrlAttribute(g_hFS, FS_ZERO_ms, ATTR_VISIBLE, 0);
    SetCtrlAttribute(g_hSG, SG_ZERO_ms, ATTR_VISIBLE, 0);
    SetCtrlAttribute(g_hMN, MN_X1, ATTR_LABEL_TEXT, "MHz");
    SetCtrlAttribute(g_hMN, MN_X2, ATTR_LABEL_TEXT, "MHz");
    SetCtrlAttribute(g_hFS, FS_GRAPH, ATTR_XNAME, "Frequency [MHz]");
    g_ZeroSpan = 0;

    // Zero span also forces a manual sweep time, because the x axis then runs from 0 to the sweep
    // time instead of over frequencies.
    if (span == 0.0 && start == stop) {
        const double sweepTime = ReadDouble(MN_SWTIME);
        SetCtrlVal(g_hFS, FS_LF, 0.0);
        SetCtrlVal(g_hSG, SG_LF, 0.0);
        SetCtrlVal(g_hFS, FS_HF, sweepTime);
        SetCtrlVal(g_hSG, SG_HF, sweepTime);
        SetCtrlVal(g_hMN, MN_SWT, 1);
        g_SWT_Active = 1;
        SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hFS, FS_ZERO_ms, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hSG, SG_ZERO_ms, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hFS, FS_GRAPH, ATTR_XNAME, "Time Domain [ms]");
        for (int control : {FS_CF, FS_SP}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, 1);
        for (int control : {SG_CF, SG_SP}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, 1);
        for (int control : {FS_LF, FS_HF}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, 0);
        for (int control : {SG_LF, SG_HF}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, 0);
        SetCtrlAttribute(g_hMN, MN_X1, ATTR_LABEL_TEXT, "ms");
        SetCtrlAttribute(g_hMN, MN_X2, ATTR_LABEL_TEXT, "ms");
        g_ZeroSpan = 1;
    }
}

// A value of 1 means centre/span entry. The pair that is not entered is dimmed on the main panel
// and on both sheets, then the values are recalculated.
int StartStopFreq_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    g_StartStopFrqOn = ReadInt(MN_STARTSTOP);
    const int centreSpan = g_StartStopFrqOn == 1 ? 1 : 0;
    SetMainDimmed({MN_CENT_FRQ, MN_SPAN_FRQ}, !centreSpan);
    SetMainDimmed({MN_START_FRQ, MN_STOP_FRQ}, centreSpan);
    for (int control : {FS_CF, FS_SP}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, !centreSpan);
    for (int control : {FS_LF, FS_HF}) SetCtrlAttribute(g_hFS, control, ATTR_DIMMED, centreSpan);
    for (int control : {SG_CF, SG_SP}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, !centreSpan);
    for (int control : {SG_LF, SG_HF}) SetCtrlAttribute(g_hSG, control, ATTR_DIMMED, centreSpan);
    UpdateFreq_Input();
    return 0;
}

// Only one of the two sweep-time controls is shown: the entry field for a manual time, the
// indicator for an automatic time.
int SWTActive_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    g_SWT_Active = ReadInt(MN_SWT);
    SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, g_SWT_Active == 1);
    SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, g_SWT_Active != 1);
    return 0;
}

// FFT mode sets the sweep-time switch to automatic, shows µs and the FFT reference list, and dims
// VBW and the sweep-time switch.
int CB_FFTMode(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    g_FFTmode = ReadInt(MN_ANAMODE);
    if (g_FFTmode == 1) {
        SetCtrlVal(g_hMN, MN_SWT, 0);
        SetCtrlVal(g_hMN, MN_SWT_UNIT, "us");
        SetCtrlAttribute(g_hMN, MN_REFLEV_FFT, ATTR_VISIBLE, 1);
        SetCtrlAttribute(g_hMN, MN_REFLEV, ATTR_VISIBLE, 0);
        SetMainDimmed({MN_VBW, MN_SWT}, 1);
        SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE, 1);
    } else {
        SetCtrlVal(g_hMN, MN_SWT_UNIT, "ms");
        SetCtrlAttribute(g_hMN, MN_REFLEV_FFT, ATTR_VISIBLE, 0);
        SetCtrlAttribute(g_hMN, MN_REFLEV, ATTR_VISIBLE, 1);
        SetMainDimmed({MN_VBW, MN_SWT}, 0);
    }
    // The next run reconnects in the new mode; a running one keeps its
    // session until it ends.
    if (zrx != 0) RequestSessionClose();
    return 0;
}

// A dim value of 1 dims every setting and 0 undims them; any other value changes nothing.
void DimmSetting(int dim) {
    if (dim == 1) {
        SetMainDimmed({MN_STARTSTOP, MN_START_FRQ, MN_STOP_FRQ, MN_CENT_FRQ, MN_SPAN_FRQ, MN_RBW, MN_VBW, MN_REFLEV,
                   MN_DECTOR, MN_LEVOFF, MN_REFERENCE, MN_SWT, MN_SWT_UNIT, MN_SWTIME},
                  1);
    } else if (dim == 0) {
        SetMainDimmed({MN_STARTSTOP}, 0);
        // Undimming reopens only the frequency pair that matches the current entry mode.
        if (ReadInt(MN_STARTSTOP) == 0) SetMainDimmed({MN_START_FRQ, MN_STOP_FRQ}, 0);
        else SetMainDimmed({MN_CENT_FRQ, MN_SPAN_FRQ}, 0);
        SetMainDimmed({MN_RBW, MN_VBW, MN_REFLEV, MN_DECTOR, MN_LEVOFF, MN_REFERENCE, MN_SWT, MN_SWT_UNIT, MN_SWTIME},
                  0);
    }
}
