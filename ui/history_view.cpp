// The Spectrum History diagram: strips drawn from the history model, colour
// bars and range presets, the history marker, and the graph's context menu
// with the jump to a recorded spectrum and its ASCII export.

#include "ui/history_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/settings.h"
#include "core/time_axis.h"
#include "record/sft_file.h"
#include "ui/callbacks.h"
#include "ui/file_memory.h"
#include "ui/panel_ids.h"
#include "ui/play_panel.h"
#include "ui/screenshot.h"
#include "ui/spectrum_view.h"
#include "ui/trace_export.h"
#include "ui/window.h"

namespace {

constexpr const char* kReplayOnly = "This function only can work with replay mode!!";
// The time labels of the y axis keep at least this many pixels apart.
constexpr int kTimeLabelSpacing = 40;

// What the graph shows beyond the model: the plot of each line, and the marker.
struct HistoryPlots {
    std::map<int64_t, int> lines;   // line number -> plot handle
    int markerLine = -1;
    int markerText = -1;
    std::array<ColorMapEntry, core::kColorSteps> colorMap{};
};

HistoryPlots& Plots() {
    static HistoryPlots plots;
    return plots;
}

core::HistoryModel& Model() { return ui::Window().history; }

void SetStartLabel(const std::string& text) {
    SetCtrlVal(g_hSG, SG_STARTTIME, "Start Time: " + text);
    SetCtrlAttribute(g_hSG, SG_STARTTIME, ATTR_VISIBLE, 1);
}

void ForgetPlots() {
    Plots().lines.clear();
    Plots().markerLine = Plots().markerText = -1;
}

int DrawLine(const core::HistoryLine& line) {
    const core::TraceFrame& frame = *line.frame;
    // A line is two units high, so that the newest one fills the space above
    // it; the next line covers its upper half. The plot shares the frame's
    // levels.
    const core::ColorScale& scale = ui::Window().colorScale;
    return PlotScaledIntensity(g_hSG, SG_GRAPH, PlotValues(line.frame, &frame.levels), frame.points(), 1, 2.0,
                               static_cast<double>(line.number), frame.xStepShown(), frame.xStartShown(),
                               Plots().colorMap.data(), core::kColorSteps, scale.aboveTop, 0, 0);
}

int SlideValue() {
    int value = 0;
    GetCtrlVal(g_hSG, SG_SLIDE, &value);
    return std::abs(value);
}

bool ReplayOnly() {
    if (ui::Runs().lastShown() == RP_STATUS_PLAYING) return true;
    MessagePopup("Warning:", kReplayOnly);
    return false;
}

// Pauses a running player; the action follows once its worker has ended, so
// that no section it still shows comes after the one picked.
void PauseThen(std::function<void()> action) {
    ui::Runs().pause();
    ui::WhenRunEnds(std::move(action));
}

bool PickedValid(const PickedLine& picked) {
    if (picked.valid) return true;
    MessagePopup("Warning:", "The history diagram holds no line to show.");
    return false;
}

void JumpToLine(const PickedLine& picked) {
    if (!ReplayOnly()) return;
    if (!PickedValid(picked)) return;
    PauseThen([section = picked.section] { RunSingleSection(section); });
}

void JumpToPickedLine() { JumpToLine(PickHistoryLine(SlideValue())); }

// The line whose strip lies under a position of the graph (pixels relative
// to the history sheet), if any.
PickedLine LineUnder(int top, int left) {
    double x = 0, y = 0;
    if (GetGraphCoordsFromPoint(g_hSG, SG_GRAPH, top, left, &x, &y) != 1) return {};
    return Model().lineAt(y);
}

void ExportLine(const PickedLine& picked) {
    if (!ReplayOnly()) return;
    std::string path;
    if (FileSelectPopup(ui::DialogFolder("Export"), "*.dat", "*.dat", "Export the ASCII Data Trace :", VAL_SAVE_BUTTON,
                        0, 1, 1, 1, &path) <= 0) {
        return;
    }
    ui::Window().lastPath = path;
    ui::RememberFolder("Export", path);
    if (!PickedValid(picked)) return;
    PauseThen([path, picked] {
        const core::FramePtr frame = RunSingleSection(picked.section);
        if (frame) ExportDataTrace(path, frame->levels.data(), frame->points(), picked.text);
    });
}

// The text beside the pointer over a line: its time, and the frequency
// (or time in zero span) and level of the point under the pointer.
std::string HoverText(int top, int left) {
    double x = 0, y = 0;
    if (GetGraphCoordsFromPoint(g_hSG, SG_GRAPH, top, left, &x, &y) != 1) return "";
    const PickedLine line = Model().lineAt(y);
    if (!line.valid || !line.frame || line.frame->points() == 0) return "";
    const core::TraceFrame& frame = *line.frame;
    const double step = frame.xStepShown();
    const double position = std::fabs(step) > 0 ? std::round((x - frame.xStartShown()) / step) : 0.0;
    const int index = static_cast<int>(std::clamp(position, 0.0, frame.points() - 1.0));
    char text[160];
    std::snprintf(text, sizeof text, "%s   %.6f %s   %.2f dBm", core::TimeOfDayText(frame.stamp).c_str(),
                  frame.xStartShown() + index * step, frame.zeroSpan() ? "ms" : "MHz", frame.levels[index]);
    return text;
}

// Whether a position lies in the band of the frequency axis under the plot area.
bool OnFrequencyAxis(int top, int left) {
    int graphTop = 0, graphLeft = 0, width = 0, height = 0;
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_TOP, &graphTop);
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_LEFT, &graphLeft);
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_WIDTH, &width);
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_HEIGHT, &height);
    return top >= graphTop + height - kGraphMarginBottom && top < graphTop + height && left >= graphLeft &&
           left < graphLeft + width;
}

}  // namespace

// ---------------------------------------------------------------- the time axis

void UpdateHistoryTimeAxis() {
    std::vector<core::StampedLine> lines;
    for (const core::HistoryLine& line : Model().lines())
        if (line.frame) lines.push_back({line.number, line.frame->stamp});
    // Labels keep kTimeLabelSpacing pixels apart on the axis as drawn.
    int height = 0, mode = 0;
    double yMin = 0, yMax = 0;
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_HEIGHT, &height);
    GetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &mode, &yMin, &yMax);
    const double pixels = std::max(1, height - kGraphMarginTop - kGraphMarginBottom);
    const double minSpacingLines = kTimeLabelSpacing * std::max(yMax - yMin, 1.0) / pixels;
    std::vector<AxisLabel> labels;
    for (const core::TimeLabel& label : core::TimeAxisLabels(lines, minSpacingLines)) labels.push_back({label.y, label.text});
    // An empty diagram shows no numbers either: its lines have no times yet.
    if (labels.empty()) labels.push_back({-1.0, ""});
    SetAxisLabels(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, labels);
}

// ---------------------------------------------------------------- colour scale

const std::array<ColorMapEntry, core::kColorSteps>& HistoryColorMap() { return Plots().colorMap; }

int PrintColorBar() {
    constexpr int kColorControls[6] = {CC_COLORNUM_1, CC_COLORNUM_2, CC_COLORNUM_3,
                                       CC_COLORNUM_4, CC_COLORNUM_5, CC_COLORNUM_6};
    std::array<int, core::kHistoryColorCount> colors{};
    for (int k = 0; k < 6; ++k) GetCtrlVal(g_hCC, kColorControls[k], &colors[k]);
    int ring = 0, palette = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    GetCtrlVal(g_hCC, CC_PALETTE, &palette);
    if (!core::PaletteValueValid(palette)) palette = 0;
    core::ColorScale& scale = ui::Window().colorScale;
    scale = core::ColorScale::Make(static_cast<core::Palette>(palette), colors, ring == core::kUserDefineRange,
                                   scale.low, scale.high);
    for (int i = 0; i < core::kColorSteps; ++i) Plots().colorMap[i] = ColorMapEntry{scale.map[i].level, scale.map[i].color};

    int result = 0;
    for (int panel : {g_hCC, g_hSG}) {
        const int canvas = panel == g_hCC ? CC_CANVAS : SG_CANVAS;
        int err = CanvasClear(panel, canvas, VAL_ENTIRE_OBJECT);
        SetCtrlAttribute(panel, canvas, ATTR_WIDTH, 402);
        SetCtrlAttribute(panel, canvas, ATTR_HEIGHT, 20);
        for (int i = 0; i < core::kColorSteps && err >= 0; ++i) {
            SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, scale.table[i]);
            SetCtrlAttribute(panel, canvas, ATTR_PEN_FILL_COLOR, scale.table[i]);
            err = CanvasDrawRect(panel, canvas, MakeRect(0, 2 * i, 20, 2), VAL_DRAW_FRAME_AND_INTERIOR);
        }
        if (err < 0) result = err;
    }
    RecolourHistory();
    ProcessDrawEvents();
    return result;
}

int SetColorRange(double referenceLevel) {
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    if (ring == core::kUserDefineRange || !std::isfinite(referenceLevel)) return 0;
    SetCtrlVal(g_hCC, CC_RING, core::PresetForLevel(referenceLevel));
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

int ShiftInt(const int* src, int n, int k, int* dst) {
    if (n > 1000) {
        MessagePopup("Error:", "ShiftInt Error! numof_Elements is bigger than the max defined!!");
        return -1;
    }
    if (n < 0 || k < 0) return -1;
    for (int i = 0; i + k < n; ++i) dst[i] = src[i + k];
    return 0;
}

// ---------------------------------------------------------------- lines

int StartHistory() {
    DeleteGraphPlot(g_hSG, SG_GRAPH, -1, VAL_DELAYED_DRAW);
    ForgetPlots();
    Model().clear();
    SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, Model().numLines());
    const ShownSpan span = ShownSpanOfPanel();
    if (span.zeroSpan) SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, span.sweepTimeMs);
    else SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, VAL_MANUAL, span.startMHz, span.stopMHz);
    UpdateHistoryTimeAxis();
    return 0;
}

void AddHistoryLine(const core::FramePtr& frame) {
    AddHistoryLine(frame, sft::FormatStampText(frame->stamp), frame->sweepNumber);
}

void AddHistoryLine(const core::FramePtr& frame, const std::string& stampText, int64_t section) {
    if (!frame || frame->points() < core::kMinTracePoints) return;
    core::HistoryModel& model = Model();
    const core::HistoryChange change = model.add(frame, stampText, section);
    HistoryPlots& plots = Plots();
    // The line is drawn from what the model now holds (or held, when it was cleared after it).
    core::HistoryLine drawn{change.added, frame, stampText, section};
    const int plot = DrawLine(drawn);
    SetStartLabel(model.startText());
    if (change.clearedAfterDrawing) {
        DeleteGraphPlot(g_hSG, SG_GRAPH, -1, VAL_DELAYED_DRAW);
        ForgetPlots();
        UpdateHistoryTimeAxis();
        return;
    }
    plots.lines[change.added] = plot;
    if (model.scrollMode()) {
        // Drop the plots of the lines the model no longer holds.
        const int64_t oldest = model.lines().empty() ? change.added : model.lines().front().number;
        for (auto it = plots.lines.begin(); it != plots.lines.end() && it->first < oldest;) {
            DeleteGraphPlot(g_hSG, SG_GRAPH, it->second, VAL_DELAYED_DRAW);
            it = plots.lines.erase(it);
        }
        if (change.scrolled)
            SetAxisRange(g_hSG, SG_GRAPH, VAL_NO_CHANGE, 0.0, 0.0, VAL_MANUAL, static_cast<double>(model.yFrom()),
                         static_cast<double>(model.yTo()));
        else
            SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, model.numLines());
    }
    UpdateHistoryTimeAxis();
}

void TakeBackHistoryLine() {
    const int64_t number = Model().takeBackNewest();
    auto it = Plots().lines.find(number);
    if (number < 0 || it == Plots().lines.end()) return;
    DeleteGraphPlot(g_hSG, SG_GRAPH, it->second, VAL_DELAYED_DRAW);
    Plots().lines.erase(it);
    UpdateHistoryTimeAxis();
}

void ClearHistoryPlots() {
    DeleteGraphPlot(g_hSG, SG_GRAPH, -1, VAL_DELAYED_DRAW);
    ForgetPlots();
}

void RecolourHistory() {
    HistoryPlots& plots = Plots();
    for (const core::HistoryLine& line : Model().lines()) {
        auto it = plots.lines.find(line.number);
        if (it == plots.lines.end()) continue;
        DeleteGraphPlot(g_hSG, SG_GRAPH, it->second, VAL_DELAYED_DRAW);
        it->second = DrawLine(line);
    }
}

PickedLine PickHistoryLine(int v) { return Model().pick(v); }
int HistoryCurLine() { return static_cast<int>(Model().curLine()); }
int HistoryNumLines() { return Model().numLines(); }
std::string HistoryStartText() { return Model().startText(); }

void PlotHistoryMark(double x, double y, const char* text) {
    PlotText(g_hSG, SG_GRAPH, x, y, text, "NIMenuMetaFont", 0x0000FF, 0xC0C0C0);
}

// ---------------------------------------------------------------- the history marker

void DrawHistoryMarker() {
    const int v = SlideValue();
    const PickedLine picked = PickHistoryLine(v);
    if (picked.valid && picked.v != v) SetCtrlVal(g_hSG, SG_SLIDE, -picked.v);
    HistoryPlots& plots = Plots();
    if (plots.markerLine != -1 || plots.markerText != -1) {
        DeleteGraphPlot(g_hSG, SG_GRAPH, plots.markerLine, VAL_DELAYED_DRAW);
        DeleteGraphPlot(g_hSG, SG_GRAPH, plots.markerText, VAL_DELAYED_DRAW);
        plots.markerLine = plots.markerText = -1;
    }
    if (!picked.valid) return;
    const ShownSpan span = ShownSpanOfPanel();
    const double x0 = span.zeroSpan ? 0.0 : span.startMHz;
    const double x1 = span.zeroSpan ? span.sweepTimeMs : span.stopMHz;
    const double y = static_cast<double>(picked.line);
    plots.markerLine = PlotLine(g_hSG, SG_GRAPH, x0, y, x1, y, VAL_BLACK);
    // The time stamp starts three quarters across, so that it stays inside the
    // plot area (text starting at the right end of the line would be cut off).
    const double xText = x0 + 0.74 * (x1 - x0);
    plots.markerText = PlotText(g_hSG, SG_GRAPH, xText, y, picked.text, "NIAppMetaFont", VAL_BLACK, VAL_TRANSPARENT);
    if (plots.markerLine > 0) SetPlotAttribute(g_hSG, SG_GRAPH, plots.markerLine, ATTR_PLOT_THICKNESS, 2);
}

int CB_UpMarkerSpecGrap(int panel, int control, int event, void*, int eventData1, int eventData2) {
    if (control == SG_GRAPH && HandleMouseZoom(panel, control, event, eventData1, eventData2)) return 0;
    switch (event) {
        case EVENT_COMMIT:
            DrawHistoryMarker();
            break;
        case EVENT_LEFT_DOUBLE_CLICK:
            // On the lines it jumps to the picked line's spectrum; on the
            // frequency axis under them it returns to the full span.
            if (control == SG_GRAPH && OnFrequencyAxis(eventData1, eventData2)) ZoomToFullSpan(g_hSG);
            else JumpToPickedLine();
            break;
        case EVENT_MOUSE_MOVE:
            SetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_TOOLTIP_TEXT, HoverText(eventData1, eventData2));
            break;
        case EVENT_RIGHT_CLICK: {
            // The menu acts on the line under the pointer where it was opened.
            const PickedLine underPointer = LineUnder(eventData1, eventData2);
            switch (RunPopupMenu(g_hMenuS, S_SPEC, g_hSG, eventData1, eventData2)) {
                case S_SPEC_HISTCNF:
                    DisplayPanel(g_hCC);
                    SetActivePanel(g_hCC);
                    break;
                case S_SPEC_SAVESPEC:
                    SaveHistoryScreenshot();
                    break;
                case S_SPEC_JUMPTOSP:
                    JumpToLine(underPointer);
                    break;
                case S_SPEC_EXPORTAS:
                    ExportLine(underPointer);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return 0;
}
