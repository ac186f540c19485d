// The 0.1 s timer of the main panel: clock, measurement mode and marker read-outs.

#include "app/state.h"
#include "history/markers.h"
#include "measure/measurement.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

int TimerControlCB(int, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK) return 0;
    SetCtrlVal(g_hMN, MN_TIME, TimeStr());
    int mode = 0;
    GetCtrlVal(g_hMN, MN_MEAS_MODE, &mode);
    g_SglMode = mode;
    UpdateMarker();
    return 0;
}
