// The window's ASCII export of one trace.

#include "record/trace_export.h"

#include "app/state.h"
#include "record/sft_file.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

// Fills a DataTrace from the window's global settings and writes it. Returns 0 on success, or -1
// after an error popup. Frequencies are passed on in MHz; FormatDataTrace turns them into Hz.
int ExportDataTrace(const std::string& path, const double* values, int count, const std::string& timeText) {
    dat::DataTrace trace;
    trace.date = DateStr();
    trace.time = timeText;
    trace.centerMHz = g_CentFrq;
    trace.spanMHz = g_SpanFrq;
    trace.startMHz = g_StartFrq;
    trace.stopMHz = g_StopFrq;
    trace.refLevelDbm = g_RefLev;
    // An RBW or VBW index outside 0 … 19 gives 0 Hz, so the tables are never read past their ends.
    trace.rbwHz = g_RBW >= 0 && g_RBW < 20 ? g_ResBW[g_RBW] : 0.0;
    trace.vbwHz = g_VBW >= 0 && g_VBW < 20 ? g_VidBW[g_VBW] : 0.0;
    trace.sweepTimeS = sft::SweepTimeToFile(g_TSweep, g_FFTmode != 0);
    int index = 0;
    // The detector is written as the label of the detector control's current item, the text the
    // window shows.
    GetCtrlIndex(g_hMN, MN_DECTOR, &index);
    GetLabelFromIndex(g_hMN, MN_DECTOR, index, &trace.detector);
    trace.values = values;
    trace.count = count;
    trace.points = g_points;
    std::string error;
    if (!dat::WriteDataTrace(path, trace, &error)) {
        MessagePopup("Error:", "Cannot open the ASCII data trace report *.dat");
        return -1;
    }
    // The desktop's own viewer for text files; started without a shell.
    OpenWithDesktop(path);
    return 0;
}
