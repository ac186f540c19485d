// The "Record&Play" window: record file, recording duration (hours, minutes,
// seconds) and capture interval.

#include "ui/callbacks.h"
#include "ui/panel_builder.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

constexpr PanelGeometry kDesign{66, 385, 103, 259};
constexpr int kDurationTop = 56;
constexpr int kButtonTop = 80;

}  // namespace

int BuildRP(int parentPanel)
{
    PanelBuilder b(parentPanel, "Record&Play", "RP", kDesign.top, kDesign.left, kDesign.height, kDesign.width);

    b.add(RP_INFO_PATH, "INFO_PATH", CTRL_STRING, "Record Path Filename:", 16, 6, 247, 20, VAL_STRING)
        .value("").callback(PathFile_CB);
    b.add(RP_CSECOND, "CSECOND", CTRL_NUMERIC, "Sec", kDurationTop, 88, 40, 20, VAL_INTEGER)
        .intRange(0, 59, 1).attr(ATTR_PRECISION, 0).value(50);
    b.add(RP_CMINS, "CMINS", CTRL_NUMERIC, "Mins", kDurationTop, 46, 40, 20, VAL_INTEGER)
        .intRange(0, 59, 1).attr(ATTR_PRECISION, 0).value(0);
    b.add(RP_CHOUR, "CHOUR", CTRL_NUMERIC, "Hours", kDurationTop, 4, 40, 20, VAL_INTEGER)
        .intRange(0, 100, 1).attr(ATTR_PRECISION, 0).value(0);
    b.add(RP_RP_CLOSE, "RP_CLOSE", CTRL_COMMAND_BUTTON, "__Close", kButtonTop, 198, 56, 20).callback(CB_RPClose);
    // Below the design height: reachable only when the window is enlarged.
    b.add(RP_PLAYFILENAME, "PLAYFILENAME", CTRL_STRING, "PlayFile:", 124, 6, 247, 20, VAL_STRING)
        .value("").callback(PlayFile_CB);
    b.add(RP_RP_OK, "RP_OK", CTRL_COMMAND_BUTTON, "__OK", kButtonTop, 136, 56, 20).callback(CB_RPOK);
    b.add(RP_DECORATION, "DECORATION", CTRL_DECORATION, "", kDurationTop - 18, 1, 130, 46)
        .attr(ATTR_ACCESSIBLE_NAME, "Recording duration");
    // A smaller label: the text is wider than the room right of the duration.
    b.add(RP_RPCAPTIME, "RPCAPTIME", CTRL_NUMERIC, "Capture Interval time (s)", kDurationTop, 136, 70, 20,
          VAL_FLOAT)
        .minOnly(0.0, 1.0, 5).value(0.5).attr(ATTR_LABEL_POINT_SIZE, 7);

    // Keyboard order through the window.
    constexpr int kTabOrder[] = {RP_INFO_PATH, RP_CSECOND, RP_CMINS, RP_CHOUR, RP_RP_CLOSE, RP_PLAYFILENAME,
                                 RP_RP_OK, RP_RPCAPTIME};
    for (int position = 0; b.ok() && position < static_cast<int>(std::size(kTabOrder)); ++position)
        b.check(SetCtrlAttribute(b.panel(), kTabOrder[position], ATTR_CTRL_TAB_POSITION, position));

    b.panelAttr(ATTR_CLOSE_CTRL, RP_RP_CLOSE);
    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), kDesign));
    // The small window keeps its control sizes when the user resizes it;
    // enlarged, it shows the play file field below its design height.
    b.panelAttr(ATTR_SCALE_CONTENTS_ON_RESIZE, 0);
    if (b.ok()) {
        int width = 0, height = 0;
        b.check(GetPanelAttribute(b.panel(), ATTR_PANEL_WIDTH, &width));
        b.check(GetPanelAttribute(b.panel(), ATTR_PANEL_HEIGHT, &height));
        b.panelAttr(ATTR_PANEL_MIN_WIDTH, width).panelAttr(ATTR_PANEL_MIN_HEIGHT, height).panelAttr(ATTR_SIZABLE, 1);
    }
    return b.result();
}
