// Trace mode and peak search on the spectrum sheet.

#include "ui/trace_view.h"

#include <algorithm>
#include <cmath>

#include "core/color_scale.h"
#include "core/peak_search.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/spectrum_view.h"
#include "ui/window.h"

namespace {

// The window state's one processor; ResetWindowState replaces it along with everything else.
core::TraceProcessor& Processor() { return ui::Window().traceProcessor; }

// The value starts at the fallback, so the fallback is returned whenever GetCtrlVal does not write
// it.
int ReadInt(int panel, int control, int fallback) {
    int value = fallback;
    GetCtrlVal(panel, control, &value);
    return value;
}

// The mode and count of the panel into the processor; a trace mode starts
// again from the frame on show, so that the new mode shows at once.
void ApplyTraceControls() {
    core::TraceProcessor& processor = Processor();
    const int mode = ReadInt(g_hFS, FS_TRACEMODE, 0);
    // A mode number the processor does not know falls back to ClearWrite.
    processor.setMode(core::TraceModeValueValid(mode) ? static_cast<core::TraceMode>(mode) : core::TraceMode::ClearWrite);
    processor.setAverages(ReadInt(g_hFS, FS_AVERAGES, core::kDefaultAverages));
    const core::FramePtr shown = ui::Window().shownFrame;
    if (shown) {
        processor.add(shown);
        PlotSpectrum(shown);
    }
}

// The index of the trace point nearest x (in the graph's units).
int IndexOf(const core::TraceFrame& trace, double x) {
    const double step = trace.xStepShown();
    if (!(std::fabs(step) > 0) || !std::isfinite(x)) return 0;
    // Example: xStartShown 100, step 0.5, x 101.2 gives (1.2 / 0.5) = 2.4, rounded to 2, then
    // clamped to [0, points - 1]; a zero or NaN step or a non-finite x gives 0.
    const double position = std::round((x - trace.xStartShown()) / step);
    return static_cast<int>(std::clamp(position, 0.0, trace.points() - 1.0));
}

void PutMarker1(const core::TraceFrame& trace, int index) {
    // An index outside the trace leaves marker 1 where it is.
    if (index < 0 || index >= trace.points()) return;
    // The x is rebuilt from the shown start and step, the inverse of IndexOf; the y is the level
    // at that point.
    SetGraphCursor(g_hFS, FS_GRAPH, 1, trace.xStartShown() + index * trace.xStepShown(), trace.levels[index]);
    UpdateMarker();
}

}  // namespace

namespace ui {

void ProcessFrame(const core::FramePtr& frame) { Processor().add(frame); }

core::FramePtr ProcessedTraceFor(const core::TraceFrame& shown) {
    const core::FramePtr& processed = Processor().processed();
    // The processed trace is used only when its point count, raw xStart, xStep and xUnit match the
    // frame on show, so a hold from another span is never drawn or searched.
    if (!processed || processed->points() != shown.points() || processed->xStart != shown.xStart ||
        processed->xStep != shown.xStep || processed->xUnit != shown.xUnit)
        return nullptr;
    return processed;
}

core::FramePtr TraceOnShow() {
    const core::FramePtr shown = Window().shownFrame;
    if (!shown) return nullptr;
    // Without a matching processed trace, peak search works on the raw frame.
    if (core::FramePtr processed = ProcessedTraceFor(*shown)) return processed;
    return shown;
}

void ReadAnalysisSettings(core::Settings* s) {
    // Each read keeps the settings' own value as its fallback.
    s->traceMode = ReadInt(g_hFS, FS_TRACEMODE, s->traceMode);
    s->averages = ReadInt(g_hFS, FS_AVERAGES, s->averages);
    s->palette = ReadInt(g_hCC, CC_PALETTE, s->palette);
}

void ApplyAnalysisSettings(const core::Settings& s) {
    // The controls are set (with invalid numbers replaced by 0 and averages clamped) before
    // ApplyTraceControls, which reads them back.
    SetCtrlVal(g_hFS, FS_TRACEMODE, core::TraceModeValueValid(s.traceMode) ? s.traceMode : 0);
    SetCtrlVal(g_hFS, FS_AVERAGES, std::clamp(s.averages, core::kMinAverages, core::kMaxAverages));
    ApplyTraceControls();
    SetCtrlVal(g_hCC, CC_PALETTE, core::PaletteValueValid(s.palette) ? s.palette : 0);
    PrintColorBar();
}

}  // namespace ui

// ---------------------------------------------------------------- callbacks

int CB_TraceMode(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) ApplyTraceControls();
    return 0;
}

int CB_ResetTrace(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The hold or average is cleared, then reseeded with the frame on show so the graph does not
    // stay empty until the next sweep.
    Processor().reset();
    const core::FramePtr shown = ui::Window().shownFrame;
    if (shown) {
        Processor().add(shown);
        PlotSpectrum(shown);
    }
    return 0;
}

int CB_PeakSearch(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const core::FramePtr trace = ui::TraceOnShow();
    // Nothing happens with no trace or an empty one, which also keeps IndexOf's clamp range valid.
    if (!trace || trace->points() == 0) return 0;
    if (control == FS_PEAK) {
        PutMarker1(*trace, core::HighestPoint(trace->levels));
        return 0;
    }
    // Any control other than FS_PEAK and FS_PEAKLEFT searches to the right, starting from the
    // index nearest marker 1's current x.
    double x = 0, y = 0;
    GetGraphCursor(g_hFS, FS_GRAPH, 1, &x, &y);
    const auto direction = control == FS_PEAKLEFT ? core::PeakDirection::Left : core::PeakDirection::Right;
    PutMarker1(*trace, core::NextPeak(trace->levels, IndexOf(*trace, x), direction));
    return 0;
}
