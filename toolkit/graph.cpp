// Graphs (plots, axes, cursors), canvases and bitmaps in the model.
#include "toolkit/model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tk {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// Caps xCount × yCount at 67,108,864 cells, or 512 MiB of doubles. The product is computed in long
// long so two large ints cannot overflow.
constexpr long long kMaxIntensityCells = 64LL * 1024 * 1024;
}

// Callers hold the model mutex. The checks run in a fixed order, and a control without a graph
// gives TK_ERR_TYPE_MISMATCH.
int FindGraph(int panelHandle, int controlId, Panel** panel, Control** control) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    *panel = model().panel(panelHandle);
    if (!*panel) return TK_ERR_BAD_PANEL;
    *control = (*panel)->control(controlId);
    if (!*control) return TK_ERR_BAD_CONTROL;
    if (!(*control)->graph) return TK_ERR_TYPE_MISMATCH;
    return TK_OK;
}

// Works like FindGraph, but requires the control to have a canvas.
int FindCanvas(int panelHandle, int controlId, Panel** panel, Control** control) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    *panel = model().panel(panelHandle);
    if (!*panel) return TK_ERR_BAD_PANEL;
    *control = (*panel)->control(controlId);
    if (!*control) return TK_ERR_BAD_CONTROL;
    if (!(*control)->canvas) return TK_ERR_TYPE_MISMATCH;
    return TK_OK;
}

int AddPlot(Panel& panel, Control& control, Plot plot) {
    Graph& graph = *control.graph;
    // Handles count up per graph and are never reused. At INT_MAX the call fails instead of
    // wrapping around.
    if (graph.nextPlot == std::numeric_limits<int>::max()) return TK_ERR_OUT_OF_MEMORY;
    plot.handle = graph.nextPlot++;
    int handle = plot.handle;
    // Plots are stored as const shared pointers, so a plot that has been handed out never changes.
    // Edits replace the pointer, as SetPlotAttribute does.
    graph.plots.push_back(std::make_shared<const Plot>(std::move(plot)));
    Touch(panel, control);
    return handle;
}

// Shares the previous intensity plot's colour map when it is the same, so 250
// lines drawn with one map hold it once.
std::shared_ptr<const std::vector<ColorMapEntry>> SharedColorMap(const Graph& graph, const ColorMapEntry* map, int count) {
    // Only the newest plot that has a colour map is compared: the loop breaks after the first one
    // found. A match returns that same pointer; otherwise the map is copied.
    for (auto it = graph.plots.rbegin(); it != graph.plots.rend(); ++it) {
        const auto& existing = (*it)->colorMap;
        if (!existing) continue;
        if (static_cast<int>(existing->size()) == count &&
            std::equal(existing->begin(), existing->end(), map, [](const ColorMapEntry& a, const ColorMapEntry& b) {
                return a.level == b.level && a.color == b.color;
            }))
            return existing;
        break;
    }
    return std::make_shared<const std::vector<ColorMapEntry>>(map, map + count);
}

struct Span {
    double min, max;
};

// Range of the plotted data along one axis (for autoscaling).
bool DataRange(const Graph& graph, int axis, Span* span) {
    // Waveforms give x from their offset and gain, and y from every finite scaled sample.
    // Intensity plots add a half-cell margin on x. Text and line plots are ignored. Example:
    // xOffset 0, xGain 2, xCount 3 gives x from 0 to 4.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& plot : graph.plots) {
        if (plot->kind == PlotKind::Waveform && plot->values && plot->xCount > 0) {
            if (axis == VAL_XAXIS) {
                double a = plot->xOffset, b = plot->xOffset + (plot->xCount - 1) * plot->xGain;
                lo = std::min({lo, a, b});
                hi = std::max({hi, a, b});
            } else {
                for (double v : *plot->values) {
                    double y = v * plot->yGain + plot->yOffset;
                    if (!std::isfinite(y)) continue;
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
            }
        } else if (plot->kind == PlotKind::Intensity) {
            double a, b;
            if (axis == VAL_XAXIS) {
                // Example: xOffset 0, xGain 1, xCount 4 gives cells centred on 0 to 3 and a range
                // from -0.5 to 3.5.
                a = plot->xOffset - 0.5 * plot->xGain;
                b = plot->xOffset + (plot->xCount - 0.5) * plot->xGain;
            } else {
                a = plot->yOffset;
                b = plot->yOffset + plot->yCount * plot->yGain;
            }
            lo = std::min({lo, a, b});
            hi = std::max({hi, a, b});
        }
    }
    // With nothing plotted, lo stays +infinity and the caller's span is left untouched.
    if (!(lo <= hi)) return false;
    // A flat trace is widened by 1 on each side: all samples equal to 5 give 4 to 6.
    if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    *span = {lo, hi};
    return true;
}

void ApplyAxis(AxisState& axis, int mode, double min, double max) {
    if (mode == VAL_NO_CHANGE) return;
    axis.mode = mode;
    // Only manual mode stores limits. In autoscale the stored limits are kept but not used.
    if (mode == VAL_MANUAL) {
        axis.min = min;
        axis.max = max;
    }
}

// A new manual x range that leaves a cursor outside would pin it to the edge
// of the trace: such a cursor keeps its relative place on the axis instead, so
// both markers stay visible and apart when a run or replay sets a new span.
void ApplyXAxisKeepingCursors(Graph& graph, int mode, double min, double max) {
    // The old limits are read before the new ones are applied, because the fraction below is
    // measured on the old axis.
    const double oldMin = graph.xAxis.min, oldMax = graph.xAxis.max;
    ApplyAxis(graph.xAxis, mode, min, max);
    // Nothing moves unless the new mode is manual and the old range was a real, increasing span.
    if (mode != VAL_MANUAL || !(oldMax > oldMin)) return;
    for (GraphCursor& c : graph.cursors) {
        if (c.x >= min && c.x <= max) continue;
        // Example: old range 0 to 10, new range 100 to 200. A cursor at 8 moves to 180. A cursor
        // at -5 is clamped to fraction 0 and moves to 100.
        const double fraction = std::clamp((c.x - oldMin) / (oldMax - oldMin), 0.0, 1.0);
        c.x = min + fraction * (max - min);
    }
}

// Manual limits must be finite and strictly increasing. The other modes ignore min and max.
bool ValidAxisRequest(int mode, double min, double max) {
    if (mode != VAL_NO_CHANGE && mode != VAL_MANUAL && mode != VAL_AUTOSCALE) return false;
    if (mode == VAL_MANUAL && !(std::isfinite(min) && std::isfinite(max) && min < max)) return false;
    return true;
}

Rect Clip(Rect r, int width, int height) {
    // A negative size means "to the far edge". Example: left 5, width -1 on a 20-pixel canvas
    // gives width 15.
    if (r.width < 0) r.width = width - r.left;
    if (r.height < 0) r.height = height - r.top;
    int x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
    int x1 = std::min(r.left + r.width, width), y1 = std::min(r.top + r.height, height);
    // The fields are top, left, height, width. A rectangle wholly outside the canvas comes back
    // with zero size, so loops over it run no rows.
    return Rect{y0, x0, std::max(y1 - y0, 0), std::max(x1 - x0, 0)};
}

// The rectangle is clipped first, so every write lands inside the pixel buffer. Rows lie
// canvas.width pixels apart.
void FillRect(Canvas& canvas, Rect r, uint32_t color) {
    r = Clip(r, canvas.width, canvas.height);
    for (int y = r.top; y < r.top + r.height; ++y)
        std::fill_n(canvas.pixels.begin() + static_cast<size_t>(y) * canvas.width + r.left, r.width, color);
}

// Each stored bitmap takes the next handle; Start resets the counter to 1. A null handle pointer
// is allowed.
int StoreBitmap(Bitmap bitmap, int* handle) {
    Lock lock(model().mutex);
    int id = model().nextBitmap++;
    model().bitmaps[id] = std::move(bitmap);
    if (handle) *handle = id;
    return TK_OK;
}

}  // namespace

void AxisRange(const Graph& graph, int axis, double* min, double* max) {
    const AxisState& state = axis == VAL_XAXIS ? graph.xAxis : graph.yAxis;
    Span span{state.min, state.max};
    // In autoscale the data range replaces the stored limits. If there is no data, the stored
    // limits remain.
    if (state.mode == VAL_AUTOSCALE) DataRange(graph, axis, &span);
    *min = span.min;
    *max = span.max;
}

// Uses the newest waveform and returns false, leaving the outputs untouched, when there is none.
bool SnapToWaveform(const Graph& graph, double x, double* snappedX, double* snappedY) {
    for (auto it = graph.plots.rbegin(); it != graph.plots.rend(); ++it) {
        const Plot& plot = **it;
        if (plot.kind != PlotKind::Waveform || !plot.values || plot.xCount <= 0) continue;
        double position = plot.xGain != 0 ? (x - plot.xOffset) / plot.xGain : 0;
        // Rounds to the nearest sample, clamped into the trace. Example: xOffset 0, xGain 0.5, x
        // 1.3 gives position 2.6, index 3 and x 1.5. Zero gain or a non-finite position picks the
        // first sample.
        long index = std::isfinite(position) ? std::lround(std::clamp(position, 0.0, plot.xCount - 1.0)) : 0;
        *snappedX = plot.xOffset + index * plot.xGain;
        *snappedY = (*plot.values)[index] * plot.yGain + plot.yOffset;
        return true;
    }
    return false;
}

// The cursor is updated under the lock, and the event is posted after the lock is released. The
// callback therefore runs later on the interface thread.
int UserMoveCursor(int panelHandle, int controlId, int cursor, double x, int event) {
    {
        Lock lock(model().mutex);
        Panel* panel;
        Control* control;
        if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
        Graph& graph = *control->graph;
        // Cursors are numbered from 1 up to numCursors.
        if (cursor < 1 || cursor > graph.numCursors) return TK_ERR_BAD_VALUE;
        GraphCursor& c = graph.cursors[cursor - 1];
        double sx = x, sy = c.y;
        if (c.snap) SnapToWaveform(graph, x, &sx, &sy);
        c.x = sx;
        c.y = sy;
        Touch(*panel, *control);
    }
    PostCtrlEvent(panelHandle, controlId, event);
    return TK_OK;
}

// Step lookup. The binary search needs the map sorted by ascending level. Example: levels 0, 10,
// 20 with colours A, B, C give 15 → B, 20 → C, 25 → hiColor, and -1 or NaN → A.
int ColorForLevel(double level, const ColorMapEntry* map, int count, int hiColor) {
    if (count <= 0) return hiColor;
    if (std::isnan(level)) return map[0].color;
    if (level > map[count - 1].level) return hiColor;
    // Last entry whose level is at or below the value; below the first entry
    // the first entry's colour.
    int lo = 0, hi = count - 1;
    if (level < map[0].level) return map[0].color;
    while (lo < hi) {
        // Rounding up makes lo advance whenever mid qualifies. Tracing 15: mid 1 (10 ≤ 15, lo =
        // 1), then mid 2 (20 > 15, hi = 1), so the result is B.
        int mid = (lo + hi + 1) / 2;
        if (map[mid].level <= level) lo = mid;
        else hi = mid - 1;
    }
    return map[lo].color;
}

// Blends each 8-bit channel between the two entries around the level. Below the first entry, or
// for NaN, the first colour is used; above the last, hiColor.
int InterpolatedColorForLevel(double level, const ColorMapEntry* map, int count, int hiColor) {
    if (count <= 0) return hiColor;
    if (std::isnan(level) || level <= map[0].level) return map[0].color;
    if (level > map[count - 1].level) return hiColor;
    int i = 0;
    while (i + 1 < count && map[i + 1].level <= level) ++i;
    // A level exactly on the last entry returns that entry's colour. Two entries with equal levels
    // return the first, which avoids dividing by zero.
    if (i + 1 >= count || map[i + 1].level == map[i].level) return map[i].color;
    // Example: 0 → 0x000000, 10 → 0x0000FF, level 5. Then t = 0.5, and the low channel rounds
    // 127.5 to 128, giving 0x000080.
    const double t = (level - map[i].level) / (map[i + 1].level - map[i].level);
    auto channel = [&](int shift) {
        int a = (map[i].color >> shift) & 0xFF, b = (map[i + 1].color >> shift) & 0xFF;
        return static_cast<int>(std::lround(a + t * (b - a))) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

}  // namespace tk

using namespace tk;
using Lock = std::lock_guard<std::recursive_mutex>;

// ---------------------------------------------------------------- plots
int PlotWaveform(int panelHandle, int controlId, const double* y, int count, double yGain, double yOffset,
                 double initialX, double xIncrement, int plotStyle, int pointStyle, int lineStyle, int pointFrequency,
                 int color) {
    // The samples are copied outside the lock, so the caller may reuse its buffer at once.
    if (!y || count <= 0) return TK_ERR_BAD_VALUE;
    // Copied before taking the lock.
    return PlotWaveform(panelHandle, controlId, std::make_shared<const std::vector<double>>(y, y + count), yGain,
                        yOffset, initialX, xIncrement, plotStyle, pointStyle, lineStyle, pointFrequency, color);
}

// Shares the caller's vector without copying. The style arguments are ignored; only the colour is
// kept.
int PlotWaveform(int panelHandle, int controlId, PlotValues y, double yGain, double yOffset, double initialX,
                 double xIncrement, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) {
    (void)plotStyle;
    (void)pointStyle;
    (void)lineStyle;
    (void)pointFrequency;
    // Sizes above INT_MAX are refused because xCount is an int.
    if (!y || y->empty() || y->size() > static_cast<size_t>(std::numeric_limits<int>::max())) return TK_ERR_BAD_VALUE;
    Plot plot;
    plot.kind = PlotKind::Waveform;
    plot.xCount = static_cast<int>(y->size());
    plot.values = std::move(y);
    plot.yGain = yGain;
    plot.yOffset = yOffset;
    plot.xOffset = initialX;
    plot.xGain = xIncrement;
    plot.color = color;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    return AddPlot(*panel, *control, std::move(plot));
}

int PlotScaledIntensity(int panelHandle, int controlId, const double* z, int xCount, int yCount, double yGain,
                        double yOffset, double xGain, double xOffset, const ColorMapEntry* colorMap, int mapCount,
                        int hiColor, int interpolateColors, int interpolatePixels) {
    // The cell cap is checked before copying, so an oversized request allocates nothing. z must
    // hold xCount × yCount doubles.
    if (!z || xCount <= 0 || yCount <= 0) return TK_ERR_BAD_VALUE;
    if (static_cast<long long>(xCount) * yCount > kMaxIntensityCells) return TK_ERR_OUT_OF_MEMORY;
    return PlotScaledIntensity(panelHandle, controlId,
                               std::make_shared<const std::vector<double>>(z, z + static_cast<size_t>(xCount) * yCount),
                               xCount, yCount, yGain, yOffset, xGain, xOffset, colorMap, mapCount, hiColor,
                               interpolateColors, interpolatePixels);
}

int PlotScaledIntensity(int panelHandle, int controlId, PlotValues z, int xCount, int yCount, double yGain,
                        double yOffset, double xGain, double xOffset, const ColorMapEntry* colorMap, int mapCount,
                        int hiColor, int interpolateColors, int interpolatePixels) {
    (void)interpolatePixels;   // cells are drawn as blocks
    if (!z || xCount <= 0 || yCount <= 0 || !colorMap || mapCount <= 0) return TK_ERR_BAD_VALUE;
    const long long cells = static_cast<long long>(xCount) * yCount;
    if (cells > kMaxIntensityCells) return TK_ERR_OUT_OF_MEMORY;
    // A vector longer than the cell count is accepted; only the first xCount × yCount values are
    // covered.
    if (z->size() < static_cast<size_t>(cells)) return TK_ERR_BAD_VALUE;
    Plot plot;
    plot.kind = PlotKind::Intensity;
    plot.values = std::move(z);
    plot.xCount = xCount;
    plot.yCount = yCount;
    plot.xGain = xGain;
    plot.xOffset = xOffset;
    plot.yGain = yGain;
    plot.yOffset = yOffset;
    plot.hiColor = hiColor;
    plot.interpolateColors = interpolateColors != 0;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    // Resolved under the lock, because it reads the graph's existing plots.
    plot.colorMap = SharedColorMap(*control->graph, colorMap, mapCount);
    return AddPlot(*panel, *control, std::move(plot));
}

int PlotText(int panelHandle, int controlId, double x, double y, const std::string& text, const std::string& font,
             int textColor, int backgroundColor) {
    // Coordinates are not checked. Like every plot, the text plot gets the next handle.
    Plot plot;
    plot.kind = PlotKind::Text;
    plot.x1 = x;
    plot.y1 = y;
    plot.text = text;
    plot.font = font;
    plot.color = textColor;
    plot.backgroundColor = backgroundColor;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    return AddPlot(*panel, *control, std::move(plot));
}

int PlotLine(int panelHandle, int controlId, double x1, double y1, double x2, double y2, int color) {
    // A straight segment from (x1, y1) to (x2, y2), added like any other plot.
    Plot plot;
    plot.kind = PlotKind::Line;
    plot.x1 = x1;
    plot.y1 = y1;
    plot.x2 = x2;
    plot.y2 = y2;
    plot.color = color;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    return AddPlot(*panel, *control, std::move(plot));
}

int DeleteGraphPlot(int panelHandle, int controlId, int plotHandle, int refreshMode) {
    (void)refreshMode;   // redraws are always coalesced
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    auto& plots = control->graph->plots;
    // -1 removes all plots; any other handle must exist. The graph is touched even when there was
    // nothing to remove.
    if (plotHandle == -1) {
        plots.clear();
    } else {
        auto it = std::find_if(plots.begin(), plots.end(), [&](const auto& p) { return p->handle == plotHandle; });
        if (it == plots.end()) return TK_ERR_BAD_PLOT;
        plots.erase(it);
    }
    Touch(*panel, *control);
    return TK_OK;
}

int SetPlotAttribute(int panelHandle, int controlId, int plotHandle, int attribute, int value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    auto& plots = control->graph->plots;
    auto it = std::find_if(plots.begin(), plots.end(), [&](const auto& p) { return p->handle == plotHandle; });
    if (it == plots.end()) return TK_ERR_BAD_PLOT;
    // The stored plot is const and may be shared, so a changed copy replaces it.
    Plot edited = **it;
    switch (attribute) {
    case ATTR_PLOT_THICKNESS:
        // Thickness must lie between 1 and 64.
        if (value < 1 || value > 64) return TK_ERR_BAD_VALUE;
        edited.thickness = value;
        break;
    case ATTR_PLOT_COLOR: edited.color = value; break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    *it = std::make_shared<const Plot>(std::move(edited));
    Touch(*panel, *control);
    return TK_OK;
}

int SetAxisRange(int panelHandle, int controlId, int xMode, double xMin, double xMax, int yMode, double yMin,
                 double yMax) {
    // Both requests are checked before any change, so a bad y request leaves the x axis untouched
    // too.
    if (!ValidAxisRequest(xMode, xMin, xMax) || !ValidAxisRequest(yMode, yMin, yMax)) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    ApplyXAxisKeepingCursors(*control->graph, xMode, xMin, xMax);
    ApplyAxis(control->graph->yAxis, yMode, yMin, yMax);
    Touch(*panel, *control);
    return TK_OK;
}

int SetAxisScalingMode(int panelHandle, int controlId, int axis, int mode, double min, double max) {
    // The left y axis is the only y axis accepted. The x axis goes through the cursor-keeping
    // path.
    if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return TK_ERR_BAD_VALUE;
    if (!ValidAxisRequest(mode, min, max)) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    if (axis == VAL_XAXIS)
        ApplyXAxisKeepingCursors(*control->graph, mode, min, max);
    else
        ApplyAxis(control->graph->yAxis, mode, min, max);
    Touch(*panel, *control);
    return TK_OK;
}

int GetAxisScalingMode(int panelHandle, int controlId, int axis, int* mode, double* min, double* max) {
    if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    const Graph& graph = *control->graph;
    double lo, hi;
    // Reports the effective range; in autoscale that is the data range.
    AxisRange(graph, axis, &lo, &hi);
    if (mode) *mode = (axis == VAL_XAXIS ? graph.xAxis : graph.yAxis).mode;
    if (min) *min = lo;
    if (max) *max = hi;
    return TK_OK;
}

int RefreshGraph(int panelHandle, int controlId) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    // Changes nothing but the versions, so the view redraws.
    Touch(*panel, *control);
    return TK_OK;
}

int GetGraphCursor(int panelHandle, int controlId, int cursor, double* x, double* y) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    const Graph& graph = *control->graph;
    if (cursor < 1 || cursor > graph.numCursors) return TK_ERR_BAD_VALUE;
    const GraphCursor& c = graph.cursors[cursor - 1];
    // The stored cursor is left as it is; only the reported point is re-snapped.
    double cx = c.x, cy = c.y;
    // The plotted trace may have been replaced since the cursor moved: report
    // the point of the current trace under it.
    if (c.snap) SnapToWaveform(graph, c.x, &cx, &cy);
    if (x) *x = cx;
    if (y) *y = cy;
    return TK_OK;
}

int SetGraphCursor(int panelHandle, int controlId, int cursor, double x, double y) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    Graph& graph = *control->graph;
    if (cursor < 1 || cursor > 2) return TK_ERR_BAD_VALUE;
    GraphCursor& c = graph.cursors[cursor - 1];
    c.x = x;
    c.y = y;
    // With snapping on, both coordinates are replaced by the nearest sample of the newest
    // waveform.
    if (c.snap) SnapToWaveform(graph, x, &c.x, &c.y);
    Touch(*panel, *control);
    return TK_OK;
}

int SetCursorAttribute(int panelHandle, int controlId, int cursor, int attribute, int value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    if (cursor < 1 || cursor > 2) return TK_ERR_BAD_VALUE;
    GraphCursor& c = control->graph->cursors[cursor - 1];
    switch (attribute) {
    case ATTR_CURSOR_COLOR: c.color = value; break;
    case ATTR_CURSOR_SNAP: c.snap = value != 0; break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    Touch(*panel, *control);
    return TK_OK;
}

int SetAxisLabels(int panelHandle, int controlId, int axis, const std::vector<AxisLabel>& labels) {
    if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return TK_ERR_BAD_VALUE;
    // Non-finite values are rejected before the lock is taken.
    for (const AxisLabel& label : labels)
        if (!std::isfinite(label.value)) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    auto& target = axis == VAL_XAXIS ? control->graph->xLabels : control->graph->yLabels;
    // An identical list is left alone and not touched, so repeated calls cause no redraw.
    if (target.size() == labels.size() &&
        std::equal(target.begin(), target.end(), labels.begin(),
                   [](const AxisLabel& a, const AxisLabel& b) { return a.value == b.value && a.text == b.text; }))
        return TK_OK;
    target = labels;
    Touch(*panel, *control);
    return TK_OK;
}

int GetAxisLabels(int panelHandle, int controlId, int axis, std::vector<AxisLabel>* labels) {
    if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    if (labels) *labels = axis == VAL_XAXIS ? control->graph->xLabels : control->graph->yLabels;
    return TK_OK;
}

int GetGraphCoordsFromPoint(int panelHandle, int controlId, int top, int left, double* x, double* y) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    // Graph coordinates come from the plot area inside the control and the effective axis ranges.
    // y grows upward, so it is measured down from yMax.
    const Rect area = GraphPlotArea(control->width, control->height);
    double xMin, xMax, yMin, yMax;
    AxisRange(*control->graph, VAL_XAXIS, &xMin, &xMax);
    AxisRange(*control->graph, VAL_LEFT_YAXIS, &yMin, &yMax);
    // Pixel column c covers [c, c + 1): the same arithmetic as the drawing.
    const double px = left - control->left - area.left, py = top - control->top - area.top;
    // Example: plot area 200 pixels wide, x range 0 to 10, 50 pixels in gives x = 2.5.
    if (x) *x = xMin + px / area.width * (xMax - xMin);
    if (y) *y = yMax - py / area.height * (yMax - yMin);
    // Returns 1 inside the plot area and 0 outside. The coordinates are written in both cases.
    return px >= 0 && px < area.width && py >= 0 && py < area.height ? 1 : 0;
}

int GetPointFromGraphCoords(int panelHandle, int controlId, double x, double y, int* top, int* left) {
    if (!std::isfinite(x) || !std::isfinite(y)) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindGraph(panelHandle, controlId, &panel, &control)) return e;
    const Rect area = GraphPlotArea(control->width, control->height);
    double xMin, xMax, yMin, yMax;
    AxisRange(*control->graph, VAL_XAXIS, &xMin, &xMax);
    AxisRange(*control->graph, VAL_LEFT_YAXIS, &yMin, &yMax);
    // An empty or reversed range would divide by zero.
    if (!(xMax > xMin) || !(yMax > yMin)) return TK_ERR_BAD_VALUE;
    const double px = (x - xMin) / (xMax - xMin) * area.width, py = (yMax - y) / (yMax - yMin) * area.height;
    // The limit keeps the pixel values inside int before the conversion.
    if (std::fabs(px) > 1e7 || std::fabs(py) > 1e7) return TK_ERR_BAD_VALUE;
    // floor picks the pixel column that contains the point, matching the [c, c + 1) rule above.
    if (left) *left = control->left + area.left + static_cast<int>(std::floor(px));
    if (top) *top = control->top + area.top + static_cast<int>(std::floor(py));
    return TK_OK;
}

// ---------------------------------------------------------------- canvases
int CanvasClear(int panelHandle, int controlId, Rect area) {
    // Every canvas operation bumps canvasVersion as well as touching the control, so the view
    // knows the pixels changed.
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindCanvas(panelHandle, controlId, &panel, &control)) return e;
    Canvas& canvas = *control->canvas;
    FillRect(canvas, area, static_cast<uint32_t>(canvas.background));
    control->canvasVersion = model().nextVersion();
    Touch(*panel, *control);
    return TK_OK;
}

int CanvasDrawRect(int panelHandle, int controlId, Rect rect, int drawMode) {
    // Only frame, interior, or both are accepted.
    if (drawMode < VAL_DRAW_FRAME || drawMode > VAL_DRAW_FRAME_AND_INTERIOR) return TK_ERR_BAD_VALUE;
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindCanvas(panelHandle, controlId, &panel, &control)) return e;
    Canvas& canvas = *control->canvas;
    // Negative sizes are extended here, before the frame is computed, so the frame also reaches
    // the edge.
    if (rect.width < 0) rect.width = canvas.width - rect.left;
    if (rect.height < 0) rect.height = canvas.height - rect.top;
    // The interior is filled first, so the frame is drawn over it.
    if (drawMode != VAL_DRAW_FRAME) FillRect(canvas, rect, static_cast<uint32_t>(canvas.fill));
    // The frame is four one-pixel strips. An empty rectangle gets no frame.
    if (drawMode != VAL_DRAW_INTERIOR && rect.width > 0 && rect.height > 0) {
        const uint32_t pen = static_cast<uint32_t>(canvas.pen);
        FillRect(canvas, Rect{rect.top, rect.left, 1, rect.width}, pen);
        FillRect(canvas, Rect{rect.top + rect.height - 1, rect.left, 1, rect.width}, pen);
        FillRect(canvas, Rect{rect.top, rect.left, rect.height, 1}, pen);
        FillRect(canvas, Rect{rect.top, rect.left + rect.width - 1, rect.height, 1}, pen);
    }
    control->canvasVersion = model().nextVersion();
    Touch(*panel, *control);
    return TK_OK;
}

int CanvasDrawBitmap(int panelHandle, int controlId, int bitmapHandle, Rect source, Rect destination) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindCanvas(panelHandle, controlId, &panel, &control)) return e;
    auto it = model().bitmaps.find(bitmapHandle);
    if (it == model().bitmaps.end()) return TK_ERR_BAD_VALUE;
    const Bitmap& bitmap = it->second;
    Canvas& canvas = *control->canvas;
    // The source is clipped to the bitmap.
    Rect src = Clip(source, bitmap.width, bitmap.height);
    // An open-ended destination takes the clipped source size when the source is also open-ended;
    // otherwise it runs to the canvas edge.
    if (destination.width < 0) destination.width = source.width < 0 ? src.width : canvas.width - destination.left;
    if (destination.height < 0) destination.height = source.height < 0 ? src.height : canvas.height - destination.top;
    // An empty source or destination succeeds with nothing drawn.
    if (src.width <= 0 || src.height <= 0 || destination.width <= 0 || destination.height <= 0) return TK_OK;
    Rect dst = Clip(destination, canvas.width, canvas.height);
    for (int y = dst.top; y < dst.top + dst.height; ++y) {
        // Nearest-neighbour scaling measured against the unclipped destination, so clipping it
        // does not shift the image. Example: source width 10, destination width 20, 5 pixels in
        // gives 5 × 10 / 20 = 2.
        int sy = src.top + static_cast<int>((static_cast<long long>(y - destination.top) * src.height) / destination.height);
        for (int x = dst.left; x < dst.left + dst.width; ++x) {
            int sx = src.left + static_cast<int>((static_cast<long long>(x - destination.left) * src.width) / destination.width);
            const uint8_t* p = &bitmap.bgrx[(static_cast<size_t>(sy) * bitmap.width + sx) * 4];
            // Bitmaps store blue, green, red, unused bytes. Canvas pixels hold the colour as
            // 0xRRGGBB.
            canvas.pixels[static_cast<size_t>(y) * canvas.width + x] = (p[2] << 16) | (p[1] << 8) | p[0];
        }
    }
    control->canvasVersion = model().nextVersion();
    Touch(*panel, *control);
    return TK_OK;
}

// ---------------------------------------------------------------- bitmaps
int GetPanelDisplayBitmap(int panelHandle, int scope, Rect area, int* bitmap) {
    (void)scope;
    // The panel is checked under the lock, and the lock is released before the grab runs on the
    // interface thread.
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    {
        Lock lock(model().mutex);
        if (!model().panel(panelHandle)) return TK_ERR_BAD_PANEL;
    }
    Bitmap grabbed;
    // A close during the grab gives TK_ERR_NOT_INITIALISED, and no bitmap is stored.
    int e = RunOnUiThread([&] { return frontEnd()->grabPanel(panelHandle, area, &grabbed); }, TK_ERR_NOT_INITIALISED);
    if (e < 0) return e;
    return StoreBitmap(std::move(grabbed), bitmap);
}

int GetCtrlDisplayBitmap(int panelHandle, int controlId, int includeLabel, int* bitmap) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    {
        Lock lock(model().mutex);
        Panel* panel = model().panel(panelHandle);
        if (!panel) return TK_ERR_BAD_PANEL;
        if (!panel->control(controlId)) return TK_ERR_BAD_CONTROL;
    }
    Bitmap grabbed;
    int e = RunOnUiThread([&] { return frontEnd()->grabControl(panelHandle, controlId, includeLabel != 0, &grabbed); },
                          TK_ERR_NOT_INITIALISED);
    if (e < 0) return e;
    return StoreBitmap(std::move(grabbed), bitmap);
}

int NewBitmap(int bytesPerRow, int pixelDepth, int width, int height, const unsigned char* bits, int* bitmap) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    // Only 24-bit red-green-blue and 32-bit blue-green-red-unused rows are accepted.
    if (width <= 0 || height <= 0 || !bits || (pixelDepth != 24 && pixelDepth != 32)) return TK_ERR_BAD_VALUE;
    const int bytesPerPixel = pixelDepth / 8;
    // Rows may be padded, but never shorter than width × bytes per pixel.
    if (bytesPerRow < width * bytesPerPixel) return TK_ERR_BAD_VALUE;
    Bitmap image;
    image.width = width;
    image.height = height;
    image.bgrx.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bits + static_cast<size_t>(y) * bytesPerRow;
        uint8_t* out = &image.bgrx[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + x * bytesPerPixel;
            if (pixelDepth == 24) {   // red, green, blue
                out[x * 4] = p[2];
                out[x * 4 + 1] = p[1];
                out[x * 4 + 2] = p[0];
            } else {   // blue, green, red, unused
                out[x * 4] = p[0];
                out[x * 4 + 1] = p[1];
                out[x * 4 + 2] = p[2];
            }
            // Stored as blue, green, red, 0 whatever the input order.
            out[x * 4 + 3] = 0;
        }
    }
    return StoreBitmap(std::move(image), bitmap);
}

int GetBitmapInfo(int bitmapHandle, int* colorTableBytes, int* bitsBytes, int* maskBytes) {
    Lock lock(model().mutex);
    auto it = model().bitmaps.find(bitmapHandle);
    if (it == model().bitmaps.end()) return TK_ERR_BAD_VALUE;
    // There is never a colour table or a mask. The pixel bytes are width × height × 4.
    if (colorTableBytes) *colorTableBytes = 0;
    if (bitsBytes) *bitsBytes = static_cast<int>(it->second.bgrx.size());
    if (maskBytes) *maskBytes = 0;
    return TK_OK;
}

int AllocBitmapData(int bitmapHandle, int** colorTable, unsigned char** bits, unsigned char** mask) {
    // Allocates with malloc so that FreeBitmapData's free matches. The caller owns the buffer and
    // must fill it through GetBitmapData.
    int tableBytes = 0, bitsBytes = 0, maskBytes = 0;
    if (int e = GetBitmapInfo(bitmapHandle, &tableBytes, &bitsBytes, &maskBytes)) return e;
    if (colorTable) *colorTable = nullptr;
    if (mask) *mask = nullptr;
    if (bits) {
        *bits = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bitsBytes)));
        if (!*bits) return TK_ERR_OUT_OF_MEMORY;
    }
    return TK_OK;
}

// Each pointer from AllocBitmapData goes back through free.
void FreeBitmapData(int* colorTable, unsigned char* bits, unsigned char* mask) {
    std::free(colorTable);
    std::free(bits);
    std::free(mask);
}

int GetBitmapData(int bitmapHandle, int* bytesPerRow, int* pixelDepth, int* width, int* height, int* colorTable,
                  unsigned char* bits, unsigned char* mask) {
    (void)colorTable;
    (void)mask;
    Lock lock(model().mutex);
    auto it = model().bitmaps.find(bitmapHandle);
    if (it == model().bitmaps.end()) return TK_ERR_BAD_VALUE;
    const Bitmap& bitmap = it->second;
    // Always 32 bits per pixel, with unpadded rows of width × 4 bytes.
    if (bytesPerRow) *bytesPerRow = bitmap.width * 4;
    if (pixelDepth) *pixelDepth = 32;
    if (width) *width = bitmap.width;
    if (height) *height = bitmap.height;
    // bits must hold at least the bitsBytes reported by GetBitmapInfo.
    if (bits) std::memcpy(bits, bitmap.bgrx.data(), bitmap.bgrx.size());
    return TK_OK;
}

int DiscardBitmap(int bitmapHandle) {
    Lock lock(model().mutex);
    // erase returns 1 for a known handle and 0 otherwise.
    return model().bitmaps.erase(bitmapHandle) ? TK_OK : TK_ERR_BAD_VALUE;
}
