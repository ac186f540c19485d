// The history configuration window "Spectrum History Config": number of
// lines, the six colours and the level range of the colour scale.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/spectrum_view.h"
#include "ui/window.h"

namespace {

// Colour controls in order; index k pairs with core::kFactoryColors[k] in CB_DefaultColor.
constexpr int kColorControls[6] = {CC_COLORNUM_1, CC_COLORNUM_2, CC_COLORNUM_3,
                                   CC_COLORNUM_4, CC_COLORNUM_5, CC_COLORNUM_6};

// Rounds to whole dBm with no space, e.g. -47.6 gives "-48dBm".
std::string DbmText(double level) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.0fdBm", level);
    return text;
}

}  // namespace

int CB_ColorChange(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    // The Min and Max boxes are shown only for the User Define choice.
    const int visible = ring == core::kUserDefineRange ? 1 : 0;
    SetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, visible);
    SetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, visible);
    PrintColorBar();
    return 0;
}

int CB_SpecConfOK(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ui::WindowState& window = ui::Window();
    int lines = core::kDefaultHistoryLines;
    GetCtrlVal(g_hCC, CC_NUMLINE, &lines);
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    window.history.setNumLines(lines);
    // The y axis is reset to 0 … lines only while the history holds fewer lines than that;
    // otherwise its range is left as it is.
    if (window.history.curLine() < lines) SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, lines);
    core::ColorScale& scale = window.colorScale;
    if (ring == core::kUserDefineRange) {
        GetCtrlVal(g_hCC, CC_DYNMIN, &scale.low);
        GetCtrlVal(g_hCC, CC_DYNMAX, &scale.high);
    } else if (ring >= 0 && ring < core::kPresetRanges) {
        const core::LevelRange range = core::RangeOf(ring, {});
        scale.low = range.low;
        scale.high = range.high;
    }
    // Equal Min and Max are refused too; on -1 the panel stays open and nothing is redrawn.
    if (ring == core::kUserDefineRange && !(scale.high > scale.low)) {
        MessagePopup("Error:", "The Min value is bigger than the max value, Please Change them!!");
        return -1;
    }
    SetCtrlVal(g_hSG, SG_MINVAL, DbmText(scale.low));
    SetCtrlVal(g_hSG, SG_MAXVAL, DbmText(scale.high));
    // The slide's range is -lines up to its maximum; readers of SG_SLIDE use its absolute value.
    SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, -lines);
    PrintColorBar();
    ShowPanelSettingsOnGraphs();
    // The panel is hidden only after all settings were applied.
    HidePanel(g_hCC);
    return 0;
}

int CB_SpecConfCancel(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(g_hCC);
    return 0;
}

int CB_AutoRange(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ui::WindowState& window = ui::Window();
    std::vector<const std::vector<double>*> levels;
    // Lines without a frame add no levels.
    for (const core::HistoryLine& line : window.history.lines())
        if (line.frame) levels.push_back(&line.frame->levels);
    core::LevelRange range;
    // On failure, e.g. with no lines to take levels from, the scale is left unchanged.
    if (!core::QuantileRange(levels, core::kAutoRangeLow, core::kAutoRangeHigh, core::kAutoRangeMinSpanDb, &range)) {
        MessagePopup("Warning:", "The history diagram holds no line to take the range from.");
        return 0;
    }
    // A user range in whole dB around the levels on show, applied at once.
    range.low = std::floor(range.low);
    range.high = std::ceil(range.high);
    // Switching the ring to User Define makes a later OK keep this range instead of a preset's.
    SetCtrlVal(g_hCC, CC_RING, core::kUserDefineRange);
    SetCtrlVal(g_hCC, CC_DYNMIN, range.low);
    SetCtrlVal(g_hCC, CC_DYNMAX, range.high);
    SetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, 1);
    SetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, 1);
    window.colorScale.low = range.low;
    window.colorScale.high = range.high;
    SetCtrlVal(g_hSG, SG_MINVAL, DbmText(range.low));
    SetCtrlVal(g_hSG, SG_MAXVAL, DbmText(range.high));
    PrintColorBar();
    return 0;
}

int CB_DefaultColor(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Only the six colours and the line count are reset; the ring, the range and the drawn bars
    // are left unchanged here.
    for (int k = 0; k < 6; ++k) SetCtrlVal(g_hCC, kColorControls[k], core::kFactoryColors[k]);
    SetCtrlVal(g_hCC, CC_NUMLINE, core::kDefaultHistoryLines);
    return 0;
}
