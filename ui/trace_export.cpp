// The window's ASCII export of one trace.

#include "ui/trace_export.h"

#include "core/settings.h"
#include "record/sft_file.h"
#include "record/trace_export.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"
#include "ui/settings_panel.h"
#include "ui/window.h"

// The header fields come from ReadPanelSettings at the time of the call; only the values, their
// count and the time text come from the caller.
int ExportDataTrace(const std::string& path, const double* values, int count, const std::string& timeText) {
    const core::Settings shown = ReadPanelSettings();
    dat::DataTrace trace;
    trace.date = DateStr();
    trace.time = timeText;
    trace.centerMHz = shown.centreMHz;
    trace.spanMHz = shown.spanMHz;
    trace.startMHz = shown.startMHz;
    trace.stopMHz = shown.stopMHz;
    trace.refLevelDbm = shown.refLevelDbm;
    // An RBW or VBW index outside its table is written as 0 Hz rather than read from g_ResBW or
    // g_VidBW; VBW is accepted only from 0 to 19.
    trace.rbwHz = core::RbwValueValid(shown.rbw) ? g_ResBW[shown.rbw] : 0.0;
    trace.vbwHz = shown.vbw >= 0 && shown.vbw < 20 ? g_VidBW[shown.vbw] : 0.0;
    trace.sweepTimeS = sft::SweepTimeToFile(shown.sweepTime, shown.fftMode);
    int index = 0;
    // The detector text is the label at the MN_DECTOR ring's index, which stays 0 if GetCtrlIndex
    // does not set it.
    GetCtrlIndex(g_hMN, MN_DECTOR, &index);
    GetLabelFromIndex(g_hMN, MN_DECTOR, index, &trace.detector);
    trace.values = values;
    trace.count = count;
    trace.points = count;
    std::string error;
    // Every write failure gives the same popup and -1, and the file is then not opened.
    if (!dat::WriteDataTrace(path, trace, &error)) {
        MessagePopup("Error:", "Cannot open the ASCII data trace report *.dat");
        return -1;
    }
    // The desktop's own viewer for text files; started without a shell.
    OpenWithDesktop(path);
    return 0;
}
