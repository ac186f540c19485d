// Markers of the spectrum graph, zoom, and the history graph's marker, popup
// menu and jump to the recorded spectrum of a history line.
//
// The callbacks run on the user-interface thread while a worker may be
// replacing plots and settings; they read the settings from the controls
// (which the toolkit guards) rather than from the worker's variables.

#include "history/markers.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "app/state.h"
#include "history/history.h"
#include "record/player.h"
#include "record/trace_export.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"
#include "ui/screenshot.h"

namespace {

// Shared by the jump and the export paths, which both need a playing player.
constexpr const char* kReplayOnly = "This function only can work with replay mode!!";

// The settings the marker read-outs and the zoom depend on, as shown.
struct Span {
    bool zeroSpan = false;
    double sweepTimeMs = 0;
    double startMHz = 0, stopMHz = 0;
};

// Zero span is detected by start equal to stop, the same test that ConfigurationSequence uses. The
// sweep time comes from the MN_SWT_IND indicator in whatever unit it shows.
Span ShownSpan() {
    Span s;
    GetCtrlVal(g_hMN, MN_START_FRQ, &s.startMHz);
    GetCtrlVal(g_hMN, MN_STOP_FRQ, &s.stopMHz);
    GetCtrlVal(g_hMN, MN_SWT_IND, &s.sweepTimeMs);
    s.zeroSpan = s.startMHz == s.stopMHz;
    return s;
}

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

// The slide's range is negative, from -lines to 0, so the absolute value counts lines from the
// oldest line on display.
int SlideValue() {
    int value = 0;
    GetCtrlVal(g_hSG, SG_SLIDE, &value);
    return std::abs(value);
}

// PickHistoryLine takes the history lock itself and std::mutex is not recursive, so the pick must
// finish before the lock below is taken. A clamped pick is written back to the slide as a negative
// value.
void DrawHistoryMarker() {
    const int v = SlideValue();
    PickedLine picked = PickHistoryLine(v);
    if (picked.valid && picked.v != v) SetCtrlVal(g_hSG, SG_SLIDE, -picked.v);
    const Span span = ShownSpan();
    std::lock_guard<std::mutex> lock(HistoryMutex());
    // A value of -1 means no marker; ClearPlotsLocked sets both handles to -1 after deleting every
    // plot, so handles of plots that are already gone are not deleted again.
    if (markerLine != -1 || markerText != -1) {
        DeleteGraphPlot(g_hSG, SG_GRAPH, markerLine, VAL_DELAYED_DRAW);
        DeleteGraphPlot(g_hSG, SG_GRAPH, markerText, VAL_DELAYED_DRAW);
        markerLine = markerText = -1;
    }
    // With nothing drawn, the old marker is still removed and no new one is drawn.
    if (!picked.valid) return;
    const double x0 = span.zeroSpan ? 0.0 : span.startMHz;
    const double x1 = span.zeroSpan ? span.sweepTimeMs : span.stopMHz;
    // The y value is the line's offset since the last clear, which matches the y axis because in
    // scroll mode that axis runs from yFrom to yTo.
    const double y = picked.line;
    markerLine = PlotLine(g_hSG, SG_GRAPH, x0, y, x1, y, VAL_BLACK);
    // The time stamp starts three quarters across, so that it stays inside the
    // plot area (text starting at the right end of the line would be cut off).
    const double xText = x0 + 0.74 * (x1 - x0);
    // Example: for 100 to 200 MHz, the line runs across the full width and the text starts at 174
    // MHz.
    markerText = PlotText(g_hSG, SG_GRAPH, xText, y, picked.text, "NIAppMetaFont", VAL_BLACK, VAL_TRANSPARENT);
    // The thickness is set only for a positive plot handle.
    if (markerLine > 0) SetPlotAttribute(g_hSG, SG_GRAPH, markerLine, ATTR_PLOT_THICKNESS, 2);
}

// Pauses a running player first, then finds the picked line: the diagram must
// not move between the pick and the run.
bool PickForReplay(int stopWaitMs, PickedLine* picked) {
    // Without a playing player there are no recorded sections to run.
    if (g_PreRPStatus != RP_STATUS_PLAYING) {
        MessagePopup("Warning:", kReplayOnly);
        return false;
    }
    // Pausing before the pick keeps the diagram from scrolling between reading the slide and
    // running the section.
    PausePlayerAndWait(stopWaitMs);
    *picked = PickHistoryLine(SlideValue());
    if (!picked->valid) {
        MessagePopup("Warning:", "The history diagram holds no line to show.");
        return false;
    }
    return true;
}

void JumpToPickedLine() {
    PickedLine picked;
    if (!PickForReplay(400, &picked)) return;
    // Replays the recorded section stored with the picked line.
    RunSingleSection(picked.section, 0);
}

// The file dialog comes before the pause, so cancelling it leaves the player running.
void ExportPickedLine() {
    if (g_PreRPStatus != RP_STATUS_PLAYING) {
        MessagePopup("Warning:", kReplayOnly);
        return;
    }
    std::string path;
    if (FileSelectPopup(g_ProjectDir, "*.dat", "*.dat", "Export the ASCII Data Trace :", VAL_SAVE_BUTTON, 0, 1, 1,
                        1, &path) <= 0) {
        return;
    }
    PathName = path;
    PickedLine picked;
    if (!PickForReplay(500, &picked)) return;
    // Exports only when the replay succeeded, so that g_data holds the levels of the picked
    // section.
    if (RunSingleSection(picked.section, 0) != 0) return;
    ExportDataTrace(PathName, g_data.data(), g_points, picked.text);
}

}  // namespace

// Reads cursors 1 and 2 of the spectrum graph. In relative mode cursor 2 is shown as its
// difference from cursor 1: x1 = 100, x2 = 105 shows 5.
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

    const Span span = ShownSpan();
    SetTabTitles(span.zeroSpan);
    const char* unit = "MHz";
    double factor = 1.0;
    // In zero span the x values are in ms and are scaled for display: 0.005 ms selects ns with
    // factor 1e6, 0.05 ms selects µs with factor 1000, up to 1000 ms stays in ms, and longer
    // sweeps are shown in s.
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

int UpdateMarker_CB(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) UpdateMarker();
    return 0;
}

// With zoom on, the range lies between the two cursors, swapped if they are reversed. With zoom
// off it is the full span or sweep time read from the controls.
int CB_Zoom(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int zoom = 0;
    GetCtrlVal(g_hMN, MN_ZOOMIN, &zoom);
    double a = 0, b = 0, y = 0;
    if (zoom) {
        GetGraphCursor(g_hFS, FS_GRAPH, 1, &a, &y);
        // Only the x positions are used; the shared y receives both cursor levels and is
        // discarded.
        GetGraphCursor(g_hFS, FS_GRAPH, 2, &b, &y);
        if (b < a) std::swap(a, b);
    } else {
        const Span span = ShownSpan();
        a = span.zeroSpan ? 0.0 : span.startMHz;
        b = span.zeroSpan ? span.sweepTimeMs : span.stopMHz;
    }
    struct Sheet { int panel, graph, lf, hf, cf, sp; };
    const Sheet spectrum{g_hFS, FS_GRAPH, FS_LF, FS_HF, FS_CF, FS_SP};
    const Sheet history{g_hSG, SG_GRAPH, SG_LF, SG_HF, SG_CF, SG_SP};
    // The history sheet follows the zoom only when g_Zoom_SH is 1.
    const int sheets = g_Zoom_SH == 1 ? 2 : 1;
    for (int i = 0; i < sheets; ++i) {
        const Sheet& s = i == 0 ? spectrum : history;
        SetAxisScalingMode(s.panel, s.graph, VAL_XAXIS, VAL_MANUAL, a, b);
        SetCtrlVal(s.panel, s.lf, a);
        SetCtrlVal(s.panel, s.hf, b);
        // Zooming switches the sheets to low/high entry; turning zoom off leaves the input modes
        // as they are.
        if (zoom) {
            SetInputMode(s.panel, s.cf, 0);
            SetInputMode(s.panel, s.sp, 0);
            SetInputMode(s.panel, s.lf, 1);
            SetInputMode(s.panel, s.hf, 1);
        }
    }
    return 0;
}

// A commit redraws the history marker and a double click jumps to the picked line's section. A
// right click opens the popup menu at the position given in eventData1 and eventData2.
int CB_UpMarkerSpecGrap(int, int, int event, void*, int eventData1, int eventData2) {
    switch (event) {
        case EVENT_COMMIT:
            DrawHistoryMarker();
            break;
        case EVENT_LEFT_DOUBLE_CLICK:
            JumpToPickedLine();
            break;
        case EVENT_RIGHT_CLICK:
            switch (RunPopupMenu(g_hMenuS, S_SPEC, g_hSG, eventData1, eventData2)) {
                case S_SPEC_HISTCNF:
                    DisplayPanel(g_hCC);
                    SetActivePanel(g_hCC);
                    break;
                case S_SPEC_SAVESPEC:
                    SaveHistoryScreenshot();
                    break;
                case S_SPEC_JUMPTOSP:
                    JumpToPickedLine();
                    break;
                case S_SPEC_EXPORTAS:
                    ExportPickedLine();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return 0;
}
