// The stop button of the record-and-play group. The player runs it when a
// play run ends; the recorder runs it when a recording ends.

#include "app/state.h"
#include "measure/configuration.h"
#include "record/recorder.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

int CB_RPStop(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetCtrlAttribute(g_hMN, MN_RPPAUSE, ATTR_DIMMED, 1);
    for (int control : {MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE, MN_RPPLAY, MN_RPTIME, MN_RPRECORD}) {
        SetCtrlAttribute(g_hMN, control, ATTR_DIMMED, 0);
    }
    SetCtrlVal(g_hMN, MN_RPRESULTSLIDE, 1.0);
    SetCtrlAttribute(g_hMN, MN_RPRECORDTIME, ATTR_VISIBLE, 0);
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Stop");

    g_RPStatus = RP_STATUS_IDLE;
    g_SlideMoved = 0;
    g_PlayThreadPara.fromSection = 1;

    DimmSetting(0);
    int fft = 0;
    GetCtrlVal(g_hMN, MN_ANAMODE, &fft);
    g_FFTmode = fft;
    if (fft) {
        SetCtrlAttribute(g_hMN, MN_VBW, ATTR_DIMMED, 1);
        SetCtrlAttribute(g_hMN, MN_SWT, ATTR_DIMMED, 1);
    }
    SetCtrlAttribute(g_hMN, MN_STOP, ATTR_DIMMED, 0);
    SetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, 0);
    SetCtrlVal(g_hMN, MN_RPTIME, "");
    return 0;
}
