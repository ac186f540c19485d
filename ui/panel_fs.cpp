// The spectrum sheet "Freq Spectrum": the spectrum graph with its two markers,
// and under it the lower edge, centre, span and upper edge frequencies.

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

// When the window grows the sheet grows with its tab control: the graph takes
// the room, the read-outs keep to the bottom (the edges at the sides, centre
// and span in the middle).
constexpr int kAlongBottom = VAL_ANCHOR_LEFT | VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM;
constexpr int kBottomRight = VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM;

}  // namespace

int BuildFS(int parentPanel)
{
    PanelBuilder b(parentPanel, "Freq Spectrum", "FS", kDesign.top, kDesign.left, kDesign.height, kDesign.width);

    b.add(FS_DECORATION, "DECORATION", CTRL_DECORATION, "", kReadoutTop - 22, 4, 830, 56)
        .attr(ATTR_ACCESSIBLE_NAME, "Frequency range").attr(ATTR_ANCHOR, kAlongBottom);
    b.add(FS_GRAPH, "GRAPH", CTRL_GRAPH, "", 2, 4, 830, 422)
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

    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), kDesign));
    return b.result();
}
