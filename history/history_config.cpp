// The history configuration window "Spectrum History Config": number of
// lines, the six colours and the level range of the colour scale.

#include "history/history_config.h"

#include <cstdio>
#include <mutex>

#include "app/state.h"
#include "history/history.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

namespace {

constexpr int kUserDefineIndex = 13;
constexpr int kFactoryColors[6] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0099FF, 0x0033FF, 0x9900CC};
constexpr int kColorControls[6] = {CC_COLORNUM_1, CC_COLORNUM_2, CC_COLORNUM_3,
                                   CC_COLORNUM_4, CC_COLORNUM_5, CC_COLORNUM_6};
constexpr int kFactoryLines = 50;

std::string DbmText(double level) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.0fdBm", level);
    return text;
}

}  // namespace

// Shows the min and max fields only on the user-define entry, then redraws the colour bars, whose
// levels come from g_SHistory.userMin/userMax, so typed user values reach the colour map only
// after OK.
int CB_ColorChange(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    const int visible = ring == kUserDefineIndex ? 1 : 0;
    SetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, visible);
    SetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, visible);
    PrintColorBar();
    return 0;
}

// Stores the line count and the range in g_SHistory under the history lock, so a producer adding a
// line never sees half of the new settings.
int CB_SpecConfOK(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int lines = kFactoryLines;
    GetCtrlVal(g_hCC, CC_NUMLINE, &lines);
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    double low = 0, high = 0;
    {
        std::lock_guard<std::mutex> lock(HistoryMutex());
        g_SHistory.numLines = lines;
        // The y axis is rescaled here only while the diagram has not yet reached the new count;
        // otherwise AddHistoryLineStamped drops the oldest lines and moves the window on its next
        // line.
        if (g_SHistory.curLine < lines) {
            SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, lines);
        }
        if (ring == kUserDefineIndex) {
            GetCtrlVal(g_hCC, CC_DYNMIN, &g_SHistory.userMin);
            GetCtrlVal(g_hCC, CC_DYNMAX, &g_SHistory.userMax);
        } else if (ring >= 0 && ring < 13) {
            g_SHistory.userMin = g_DynMinMaxVal[ring][0];
            g_SHistory.userMax = g_DynMinMaxVal[ring][1];
        }
        low = g_SHistory.userMin;
        high = g_SHistory.userMax;
    }
    // The user values are already stored when this check fails, and the panel stays open. The test
    // !(high > low) also rejects equal values and NaN.
    if (ring == kUserDefineIndex && !(high > low)) {
        MessagePopup("Error:", "The Min value is bigger than the max value, Please Change them!!");
        return -1;
    }
    // Levels are rounded to whole dB by "%0.0f": -47.6 is shown as "-48dBm".
    SetCtrlVal(g_hSG, SG_MINVAL, DbmText(low));
    SetCtrlVal(g_hSG, SG_MAXVAL, DbmText(high));
    // The slide runs from -lines up to zero, and SlideValue in markers.cpp takes the absolute
    // value, so the slide covers one step per line of the diagram.
    SetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, -lines);
    PrintColorBar();
    HidePanel(g_hCC);
    return 0;
}

int CB_SpecConfCancel(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(g_hCC);
    return 0;
}

// Resets only the controls; the colours and the line count take effect on the next OK.
int CB_DefaultColor(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    for (int k = 0; k < 6; ++k) SetCtrlVal(g_hCC, kColorControls[k], kFactoryColors[k]);
    SetCtrlVal(g_hCC, CC_NUMLINE, kFactoryLines);
    return 0;
}
