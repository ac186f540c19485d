// The history sheet "Spectrum History": the spectrogram with the line slide at
// its right edge; under it the edge, centre and span read-outs and the colour
// bar with its end labels.

#include "ui/callbacks.h"
#include "ui/panel_builder.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

constexpr PanelGeometry kDesign{59, 677, 504, 838};
// The tab control shows a sheet from its top left, under the tab bar: the
// content stays within the top 486 design pixels.
constexpr int kGraphHeight = 414;
constexpr int kReadoutTop = 434;
constexpr int kColorBarTop = 460;

// When the window grows the sheet grows with its tab control: the graph takes
// the room, the line slide keeps to its right edge, the read-outs and the
// colour bar keep to the bottom (the colour bar and its labels at the left,
// as the colour scale draws them at a fixed width).
constexpr int kBottomLeft = VAL_ANCHOR_LEFT | VAL_ANCHOR_BOTTOM;
constexpr int kBottomRight = VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM;

}  // namespace

int BuildSG(int parentPanel)
{
    PanelBuilder b(parentPanel, "Spectrum History", "SG", kDesign.top, kDesign.left, kDesign.height,
                   kDesign.width);

    b.add(SG_CF, "CF", CTRL_NUMERIC, "Cent[MHz]:", kReadoutTop, 344, 110, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).range(0.0, 100000.0, 1.0, 2).value(150.0).dimmed().attr(ATTR_ANCHOR, VAL_ANCHOR_BOTTOM);
    b.add(SG_HF, "HF", CTRL_NUMERIC, "", kReadoutTop, 694, 110, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).unbounded(1.0, 2).value(110.0).attr(ATTR_ACCESSIBLE_NAME, "Upper edge frequency")
        .attr(ATTR_ANCHOR, kBottomRight);
    b.add(SG_LF, "LF", CTRL_NUMERIC, "", kReadoutTop, 12, 100, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).unbounded(1.0, 2).value(80.0).attr(ATTR_ACCESSIBLE_NAME, "Lower edge frequency")
        .attr(ATTR_ANCHOR, kBottomLeft);
    b.add(SG_SP, "SP", CTRL_NUMERIC, "Span[MHz]:", kReadoutTop, 470, 110, 20, VAL_DOUBLE)
        .mode(VAL_INDICATOR).range(0.0, 100000.0, 1.0, 3).value(30.0).dimmed().attr(ATTR_ANCHOR, VAL_ANCHOR_BOTTOM);
    b.add(SG_TEXTMSG_2, "TEXTMSG_2", CTRL_TEXT_MSG, "ColorScale:", kColorBarTop + 4, 12, 80, 16)
        .value("ColorScale:").attr(ATTR_ANCHOR, kBottomLeft);
    b.add(SG_MINVAL, "MINVAL", CTRL_TEXT_MSG, "-120dBm", kColorBarTop + 4, 96, 60, 16).value("-120dBm")
        .attr(ATTR_ANCHOR, kBottomLeft);
    // Right of the bar as the colour scale draws it (402 pixels wide).
    b.add(SG_MAXVAL, "MAXVAL", CTRL_TEXT_MSG, "-20dBm", kColorBarTop + 4, 570, 60, 16).value("-20dBm")
        .attr(ATTR_ANCHOR, kBottomLeft);
    b.add(SG_ZERO_ms, "ZERO_ms", CTRL_TEXT_MSG, "ms", kReadoutTop + 2, 808, 24, 16).value("ms").hidden()
        .attr(ATTR_ANCHOR, kBottomRight);
    b.add(SG_CANVAS, "CANVAS", CTRL_CANVAS, "", kColorBarTop, 160, 549, 24).picture(PICTURE_CANVAS_BACKGROUND)
        .attr(ATTR_ACCESSIBLE_NAME, "Colour scale").attr(ATTR_ANCHOR, kBottomLeft);
    b.add(SG_STARTTIME, "STARTTIME", CTRL_TEXT_MSG, "Start Time: 19:20:10", kReadoutTop + 2, 118, 222, 16)
        .value("Start Time: 19:20:10").hidden().attr(ATTR_ANCHOR, kBottomLeft);
    b.add(SG_SLIDE, "SLIDE", CTRL_NUMERIC_VSLIDE, "", 2, 810, 24, kGraphHeight, VAL_INTEGER)
        .intRange(-200, 0, 1).attr(ATTR_PRECISION, 0).value(0).attr(ATTR_LABEL_VISIBLE, 0)
        .attr(ATTR_ACCESSIBLE_NAME, "History line").callback(CB_UpMarkerSpecGrap)
        .attr(ATTR_ANCHOR, VAL_ANCHOR_TOP | VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM);
    b.add(SG_GRAPH, "GRAPH", CTRL_GRAPH, "", 2, 4, 800, kGraphHeight)
        .attr(ATTR_XNAME, "Frequency [MHz]").attr(ATTR_YNAME, "").attr(ATTR_NUM_CURSORS, 0)
        .attr(ATTR_ACCESSIBLE_NAME, "Spectrum history graph").attr(ATTR_ANCHOR, VAL_ANCHOR_ALL)
        .callback(CB_UpMarkerSpecGrap);
    if (b.ok()) {
        b.check(SetAxisRange(b.panel(), SG_GRAPH, VAL_MANUAL, 0.0, 100.0, VAL_MANUAL, 0.0, 100.0));
        // A drag over the lines selects a frequency range to zoom to.
        b.check(SetCtrlAttribute(b.panel(), SG_GRAPH, ATTR_RANGE_SELECT, 1));
    }

    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), kDesign));
    return b.result();
}
