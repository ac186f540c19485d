// The spectrum graph, its markers and the zoom. The callbacks run on the
// user-interface thread and read the settings from the controls.

#include "ui/spectrum_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/settings.h"
#include "ui/callbacks.h"
#include "ui/panel_ids.h"
#include "ui/trace_view.h"
#include "ui/window.h"

namespace {

constexpr int kSpectrumColor = 0x808000;
// The held or averaged trace: drawn over the live one, so that the markers
// take its points.
constexpr int kProcessedColor = 0x0050E0;
constexpr int kProcessedThickness = 2;
// One notch of the wheel narrows the axis to this share about the pointer.
constexpr double kWheelZoomFactor = 0.8;
// The narrowest span the mouse zooms to, in trace points.
constexpr int kNarrowestPoints = 4;

void SetTabTitle(int sheet, const char* title) {
    // Set only when it changes: the timer refreshes the read-outs ten times a second.
    std::string shown;
    EasyTab_GetTabAttribute(g_hMN, tabCtrl, sheet, ATTR_EASY_TAB_LABEL_TEXT, &shown);
    if (shown != title) EasyTab_SetTabAttribute(g_hMN, tabCtrl, sheet, ATTR_EASY_TAB_LABEL_TEXT, title);
}

void SetTabTitles(bool zeroSpan) {
    SetTabTitle(g_hFS, zeroSpan ? "Zero Span Time Domain" : "Freq Spectrum");
    SetTabTitle(g_hSG, zeroSpan ? "Spectrum History for Time vs.Time mode" : "Spectrum History");
}

}  // namespace

void PlotSpectrum(const core::FramePtr& frame) {
    if (!frame) return;
    ui::Window().shownFrame = frame;
    DeleteGraphPlot(g_hFS, FS_GRAPH, -1, VAL_DELAYED_DRAW);
    // The graph shares the frames' levels: frames never change once made.
    PlotWaveform(g_hFS, FS_GRAPH, PlotValues(frame, &frame->levels), 1.0, 0.0, frame->xStartShown(),
                 frame->xStepShown(), VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1, kSpectrumColor);
    if (const core::FramePtr processed = ui::ProcessedTraceFor(*frame)) {
        const int plot = PlotWaveform(g_hFS, FS_GRAPH, PlotValues(processed, &processed->levels), 1.0, 0.0,
                                      processed->xStartShown(), processed->xStepShown(), VAL_THIN_LINE, VAL_NO_POINT,
                                      VAL_SOLID, 1, kProcessedColor);
        if (plot > 0) SetPlotAttribute(g_hFS, FS_GRAPH, plot, ATTR_PLOT_THICKNESS, kProcessedThickness);
    }
}

void SetSpectrumLevelAxis(double referenceLevelDbm) {
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    if (ring == core::kUserDefineRange) {
        const core::ColorScale& scale = ui::Window().colorScale;
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, scale.low, scale.high);
    } else {
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, referenceLevelDbm - 100.0, referenceLevelDbm);
    }
}

void SetFrequencyAxes(double from, double to) {
    SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, VAL_MANUAL, from, to);
    SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, from, to);
}

ShownSpan ShownSpanOfPanel() {
    ShownSpan s;
    GetCtrlVal(g_hMN, MN_START_FRQ, &s.startMHz);
    GetCtrlVal(g_hMN, MN_STOP_FRQ, &s.stopMHz);
    GetCtrlVal(g_hMN, MN_SWT_IND, &s.sweepTimeMs);
    GetCtrlVal(g_hMN, MN_CENT_FRQ, &s.centreMHz);
    GetCtrlVal(g_hMN, MN_SPAN_FRQ, &s.spanMHz);
    s.zeroSpan = s.startMHz == s.stopMHz;
    return s;
}

void ShowPanelSettingsOnGraphs() {
    // A run's own set-up decides the axes while it runs.
    if (ui::Runs().workerActive() || ui::Runs().state() != core::RunState::Idle) return;
    double start = 0, stop = 0, sweepTime = 0, level = 0;
    int fft = 0, fftLevel = 0, manual = 0;
    GetCtrlVal(g_hMN, MN_START_FRQ, &start);
    GetCtrlVal(g_hMN, MN_STOP_FRQ, &stop);
    GetCtrlVal(g_hMN, MN_SWT, &manual);
    GetCtrlVal(g_hMN, manual ? MN_SWTIME : MN_SWT_IND, &sweepTime);
    GetCtrlVal(g_hMN, MN_REFLEV, &level);
    GetCtrlVal(g_hMN, MN_ANAMODE, &fft);
    GetCtrlVal(g_hMN, MN_REFLEV_FFT, &fftLevel);
    if (start == stop) {
        if (sweepTime > 0) SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, sweepTime);
    } else if (start < stop) {
        SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, VAL_MANUAL, start, stop);
    }
    SetSpectrumLevelAxis(fft ? g_RefLevFFT_dBm[std::clamp(fftLevel, 0, 9)] : level);
}

void UpdateMarker() {
    int relative = 0;
    GetCtrlVal(g_hMN, MN_RELA01, &relative);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GetGraphCursor(g_hFS, FS_GRAPH, 1, &x1, &y1);
    GetGraphCursor(g_hFS, FS_GRAPH, 2, &x2, &y2);
    if (relative) {
        x2 -= x1;
        y2 -= y1;
    }
    SetCtrlAttribute(g_hMN, MN_Y2, ATTR_LABEL_TEXT, relative ? "dB" : "dBm");

    const ShownSpan span = ShownSpanOfPanel();
    SetTabTitles(span.zeroSpan);
    const char* unit = "MHz";
    double factor = 1.0;
    if (span.zeroSpan) {
        const double t = span.sweepTimeMs;
        if (t < 0.01) { unit = "X- ns"; factor = 1000000.0; }
        else if (t < 0.1) { unit = "X- us"; factor = 1000.0; }
        else if (t <= 1000.0) { unit = "X- ms"; factor = 1.0; }
        else { unit = "X- s"; factor = 0.001; }
    }
    SetCtrlAttribute(g_hMN, MN_X1, ATTR_LABEL_TEXT, unit);
    SetCtrlAttribute(g_hMN, MN_X2, ATTR_LABEL_TEXT, unit);
    SetCtrlVal(g_hMN, MN_X1, x1 * factor);
    SetCtrlVal(g_hMN, MN_Y1, y1);
    SetCtrlVal(g_hMN, MN_X2, x2 * factor);
    SetCtrlVal(g_hMN, MN_Y2, y2);
}

int UpdateMarker_CB(int panel, int control, int event, void*, int eventData1, int eventData2) {
    if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) UpdateMarker();
    if (panel == g_hFS && control == FS_GRAPH) {
        if (event == EVENT_LEFT_DOUBLE_CLICK) ZoomToFullSpan(g_hFS);
        else HandleMouseZoom(panel, control, event, eventData1, eventData2);
    }
    return 0;
}

namespace {

struct Sheet {
    int panel, graph, lf, hf, cf, sp;
};
Sheet SpectrumSheet() { return {g_hFS, FS_GRAPH, FS_LF, FS_HF, FS_CF, FS_SP}; }
Sheet HistorySheet() { return {g_hSG, SG_GRAPH, SG_LF, SG_HF, SG_CF, SG_SP}; }

void FullSpan(double* a, double* b) {
    const ShownSpan span = ShownSpanOfPanel();
    *a = span.zeroSpan ? 0.0 : span.startMHz;
    *b = span.zeroSpan ? span.sweepTimeMs : span.stopMHz;
}

// Shows a … b on the sheet of the panel, and on the other one when the zoom
// applies to both; the edge read-outs follow as with the Zoom button.
void ShowRange(int panel, double a, double b, bool zoomed) {
    std::vector<Sheet> sheets = {panel == g_hSG ? HistorySheet() : SpectrumSheet()};
    if (ui::Window().zoomBothSheets == 1) sheets.push_back(panel == g_hSG ? SpectrumSheet() : HistorySheet());
    for (const Sheet& s : sheets) {
        SetAxisScalingMode(s.panel, s.graph, VAL_XAXIS, VAL_MANUAL, a, b);
        SetCtrlVal(s.panel, s.lf, a);
        SetCtrlVal(s.panel, s.hf, b);
        if (zoomed) {
            SetInputMode(s.panel, s.cf, 0);
            SetInputMode(s.panel, s.sp, 0);
            SetInputMode(s.panel, s.lf, 1);
            SetInputMode(s.panel, s.hf, 1);
        }
        // The Zoom button tells whether the spectrum is zoomed, and undoes it.
        if (s.panel == g_hFS) SetCtrlVal(g_hMN, MN_ZOOMIN, zoomed ? 1 : 0);
    }
}

// The axis value under a pixel column of the graph (relative to its panel).
double XAt(int panel, int graph, int left) {
    int top = 0;
    GetCtrlAttribute(panel, graph, ATTR_TOP, &top);
    double x = 0;
    GetGraphCoordsFromPoint(panel, graph, top + kGraphMarginTop, left, &x, nullptr);
    return x;
}

// a … b held within the full span and to at least a few trace points; the
// full span itself counts as not zoomed.
void ZoomTo(int panel, double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    if (b < a) std::swap(a, b);
    double fullA = 0, fullB = 0;
    FullSpan(&fullA, &fullB);
    if (!(fullB > fullA)) return;
    const core::FramePtr shown = ui::Window().shownFrame;
    const double narrowest = shown && shown->points() > 1 ? kNarrowestPoints * std::fabs(shown->xStepShown())
                                                          : (fullB - fullA) * 1e-4;
    a = std::max(a, fullA);
    b = std::min(b, fullB);
    if (b - a < narrowest) {
        const double middle = std::clamp((a + b) / 2, fullA + narrowest / 2, fullB - narrowest / 2);
        a = middle - narrowest / 2;
        b = middle + narrowest / 2;
    }
    if (a <= fullA && b >= fullB) ShowRange(panel, fullA, fullB, false);
    else ShowRange(panel, a, b, true);
}

}  // namespace

void ZoomToFullSpan(int panel) {
    double a = 0, b = 0;
    FullSpan(&a, &b);
    if (b > a) ShowRange(panel, a, b, false);
}

bool HandleMouseZoom(int panel, int graph, int event, int eventData1, int eventData2) {
    switch (event) {
        case EVENT_MOUSE_WHEEL: {
            int mode = 0;
            double min = 0, max = 0;
            GetAxisScalingMode(panel, graph, VAL_XAXIS, &mode, &min, &max);
            const double x = XAt(panel, graph, eventData2);
            const double factor = std::pow(kWheelZoomFactor, eventData1);
            ZoomTo(panel, x - (x - min) * factor, x + (max - x) * factor);
            return true;
        }
        case EVENT_RANGE_SELECT:
            ZoomTo(panel, XAt(panel, graph, eventData1), XAt(panel, graph, eventData2));
            return true;
        case EVENT_KEYPRESS:
            if (eventData1 == VAL_ESC_KEY) ZoomToFullSpan(panel);
            return true;
        default: return false;
    }
}

int CB_Zoom(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int zoom = 0;
    GetCtrlVal(g_hMN, MN_ZOOMIN, &zoom);
    double a = 0, b = 0, y = 0;
    if (zoom) {
        GetGraphCursor(g_hFS, FS_GRAPH, 1, &a, &y);
        GetGraphCursor(g_hFS, FS_GRAPH, 2, &b, &y);
        if (b < a) std::swap(a, b);
    } else {
        FullSpan(&a, &b);
    }
    ShowRange(g_hFS, a, b, zoom != 0);
    return 0;
}
