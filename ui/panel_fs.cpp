// The spectrum sheet "Freq Spectrum": the spectrum graph with its two markers;
// under it the row of trace analysis (trace mode, averages, reset, peak
// search), then the lower edge, centre, span and upper edge frequencies.

#include "ui/callbacks.h"
#include "ui/panel_builder.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

constexpr PanelGeometry kDesign{151, 45, 507, 838};
constexpr int kMarker1Color = 0xFF0000;
constexpr int kMarker2Color = 0x505050;
constexpr int kPlotBackground = 0xFFFFFF;
// The tab control shows a sheet from its top left, under the tab bar: the
// content stays within the top 486 design pixels.
constexpr int kReadoutTop = 450;
// The row of trace analysis between the graph and the read-outs.
constexpr int kAnalysisTop = 400;
constexpr int kAnalysisHeight = 22;
constexpr int kGraphHeight = kAnalysisTop - 6 - 2;

// When the window grows the sheet grows with its tab control: the graph takes
// the room, the read-outs keep to the bottom (the edges at the sides, centre
// and span in the middle).
constexpr int kAlongBottom = VAL_ANCHOR_LEFT | VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM;
constexpr int kBottomRight = VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM;
constexpr int kBottomLeft = VAL_ANCHOR_LEFT | VAL_ANCHOR_BOTTOM;

}  // namespace

int BuildFS(int parentPanel)
{
    PanelBuilder b(parentPanel, "Freq Spectrum", "FS", kDesign.top, kDesign.left, kDesign.height, kDesign.width);

    b.add(FS_DECORATION, "DECORATION", CTRL_DECORATION, "", kReadoutTop - 22, 4, 830, 56)
        .attr(ATTR_ACCESSIBLE_NAME, "Frequency range").attr(ATTR_ANCHOR, kAlongBottom);
    b.add(FS_GRAPH, "GRAPH", CTRL_GRAPH, "", 2, 4, 830, kGraphHeight)
        .attr(ATTR_XNAME, "Frequency [MHz]").attr(ATTR_YNAME, "dBm")
        .attr(ATTR_PLOT_BGCOLOR, kPlotBackground)
        .attr(ATTR_NUM_CURSORS, 2)
        .attr(ATTR_ACCESSIBLE_NAME, "Spectrum graph").attr(ATTR_ANCHOR, VAL_ANCHOR_ALL)
        .callback(UpdateMarker_CB);
    if (b.ok()) {
        const int p = b.panel();
        // The y axis follows the data until a measurement or the player sets it.
        b.check(SetAxisRange(p, FS_GRAPH, VAL_MANUAL, 0.0, 100.0, VAL_AUTOSCALE, 0.0, 0.0));
        b.check(SetCursorAttribute(p, FS_GRAPH, 1, ATTR_CURSOR_COLOR, kMarker1Color));
        b.check(SetCursorAttribute(p, FS_GRAPH, 1, ATTR_CURSOR_SNAP, 1));
        b.check(SetCursorAttribute(p, FS_GRAPH, 2, ATTR_CURSOR_COLOR, kMarker2Color));
        b.check(SetCursorAttribute(p, FS_GRAPH, 2, ATTR_CURSOR_SNAP, 1));
        b.check(SetGraphCursor(p, FS_GRAPH, 1, 33.333333, 66.67));
        b.check(SetGraphCursor(p, FS_GRAPH, 2, 66.666667, 33.34));
    }
    b.add(FS_LF, "LF", CTRL_NUMERIC, "", kReadoutTop, 12, 110, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).unbounded(1.0, 5).value(80.0).attr(ATTR_ACCESSIBLE_NAME, "Lower edge frequency")
        .attr(ATTR_ANCHOR, VAL_ANCHOR_LEFT | VAL_ANCHOR_BOTTOM);
    b.add(FS_SP, "SP", CTRL_NUMERIC, "Span[MHz]", kReadoutTop, 470, 130, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).range(0.0, 100000.0, 1.0, 6).value(30.0).dimmed().attr(ATTR_ANCHOR, VAL_ANCHOR_BOTTOM);
    b.add(FS_CF, "CF", CTRL_NUMERIC, "Cent[MHz]", kReadoutTop, 300, 130, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).range(0.0, 100000.0, 1.0, 6).value(150.0).dimmed().attr(ATTR_ANCHOR, VAL_ANCHOR_BOTTOM);
    b.add(FS_HF, "HF", CTRL_NUMERIC, "", kReadoutTop, 694, 110, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).unbounded(1.0, 5).value(110.0).attr(ATTR_ACCESSIBLE_NAME, "Upper edge frequency")
        .attr(ATTR_ANCHOR, kBottomRight);
    b.add(FS_ZERO_ms, "ZERO_ms", CTRL_TEXT_MSG, "ms", kReadoutTop + 2, 808, 24, 16).value("ms").hidden()
        .attr(ATTR_ANCHOR, kBottomRight);

    // ---- trace analysis: the mode and its count at the left, peak search at the right
    if (b.ok()) b.check(SetCtrlAttribute(b.panel(), FS_GRAPH, ATTR_RANGE_SELECT, 1));
    // The ring and the spin box are named by their labels (hidden: the texts
    // beside them show the names, there is no room above them).
    b.add(FS_TRACEMODE_TEXT, "TRACEMODE_TEXT", CTRL_TEXT_MSG, "Trace mode:", kAnalysisTop + 3, 12, 76, 16)
        .value("Trace mode:").attr(ATTR_ANCHOR, kBottomLeft);
    b.add(FS_TRACEMODE, "TRACEMODE", CTRL_RING, "Trace mode", kAnalysisTop, 94, 100, kAnalysisHeight, VAL_INTEGER)
        .items({{"Clear/Write", 0}, {"Max Hold", 1}, {"Min Hold", 2}, {"Average", 3}}).index(0)
        .attr(ATTR_LABEL_VISIBLE, 0).attr(ATTR_ANCHOR, kBottomLeft).callback(CB_TraceMode);
    b.add(FS_AVERAGES_TEXT, "AVERAGES_TEXT", CTRL_TEXT_MSG, "Averages:", kAnalysisTop + 3, 204, 60, 16)
        .value("Averages:").attr(ATTR_ANCHOR, kBottomLeft);
    b.add(FS_AVERAGES, "AVERAGES", CTRL_NUMERIC, "Averages", kAnalysisTop + 1, 270, 56, kAnalysisHeight - 2,
          VAL_INTEGER)
        .intRange(2, 1000, 1).attr(ATTR_PRECISION, 0).value(10).attr(ATTR_LABEL_VISIBLE, 0)
        .attr(ATTR_ANCHOR, kBottomLeft).callback(CB_TraceMode);
    // "Reset trace": each of its letters is already the mnemonic of another
    // control of the window, so its text ends in "now" for one of its own.
    b.add(FS_RESETTRACE, "RESETTRACE", CTRL_COMMAND_BUTTON, "Reset trace __now", kAnalysisTop, 334, 104,
          kAnalysisHeight)
        .attr(ATTR_ACCESSIBLE_NAME, "Reset trace").attr(ATTR_ANCHOR, kBottomLeft).callback(CB_ResetTrace);
    b.add(FS_PEAK, "PEAK", CTRL_COMMAND_BUTTON, "Pea__k", kAnalysisTop, 546, 54, kAnalysisHeight)
        .attr(ATTR_ANCHOR, kBottomRight).callback(CB_PeakSearch);
    b.add(FS_PEAKLEFT, "PEAKLEFT", CTRL_COMMAND_BUTTON, "Next peak __left", kAnalysisTop, 604, 112, kAnalysisHeight)
        .attr(ATTR_ANCHOR, kBottomRight).callback(CB_PeakSearch);
    b.add(FS_PEAKRIGHT, "PEAKRIGHT", CTRL_COMMAND_BUTTON, "Next peak r__ight", kAnalysisTop, 720, 112,
          kAnalysisHeight)
        .attr(ATTR_ANCHOR, kBottomRight).callback(CB_PeakSearch);
    // The keyboard: the graph, the row of analysis from left to right, the read-outs.
    if (b.ok()) {
        int position = 0;
        for (int id : {FS_GRAPH, FS_TRACEMODE, FS_AVERAGES, FS_RESETTRACE, FS_PEAK, FS_PEAKLEFT, FS_PEAKRIGHT, FS_LF,
                       FS_CF, FS_SP, FS_HF})
            b.check(SetCtrlAttribute(b.panel(), id, ATTR_CTRL_TAB_POSITION, position++));
    }

    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), kDesign));
    return b.result();
}
