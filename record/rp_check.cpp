// The check box that enables the record-and-play group. The play buttons are
// dimmed until it is ticked, so the player needs it; the recorder owns it.

#include "app/state.h"
#include "record/recorder.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

int CB_RPCheck(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int on = 0;
    GetCtrlVal(g_hMN, MN_RPCHECK, &on);
    for (int control : {MN_RPRECORD, MN_RPPAUSE, MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE, MN_RPTIME, MN_RPPLAY,
                        MN_RPSTOP, MN_RPCONFIGURE, MN_INFO_PATH}) {
        SetCtrlAttribute(g_hMN, control, ATTR_DIMMED, on ? 0 : 1);
    }
    if (on && g_RPStatus == RP_STATUS_MEASURING) {
        for (int control : {MN_RPPLAY, MN_RPRECORD, MN_RPPAUSE, MN_RPSTOP}) {
            SetCtrlAttribute(g_hMN, control, ATTR_DIMMED, 1);
        }
    }
    return 0;
}
