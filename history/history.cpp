// The Spectrum History diagram: colour table and colour bars, range presets,
// and the bookkeeping of its lines in fill-and-clear and scroll mode.
//
// Time stamps: every line has a record in the ring g_SectionTime. A line's
// record is fixed by its y offset in the diagram (the line number since the
// diagram was last cleared) modulo the ring size. The ring holds 320 records
// and at most 251 lines are on display, so the record of every visible line
// stays valid while the diagram scrolls, and the "Start Time" label and the
// history marker always find the time stamp of the line they refer to.

#include "history/history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/state.h"
#include "history/history_config.h"
#include "record/sft_file.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

int markerLine = -1;
int markerText = -1;

namespace {

std::mutex g_historyMutex;

constexpr int kUserDefineIndex = 13;
constexpr int kPresetCount = 13;

SectionTimeRecord* RecordOfLine(int line) {
    return &g_SectionTime[((line % kSectionTimeRecords) + kSectionTimeRecords) % kSectionTimeRecords];
}

// Oldest line on display: 0 while the diagram fills, yFrom once it scrolls.
int OldestLine() { return g_SHistory.scrollMode ? g_SHistory.yFrom : 0; }

void SetStartLabel(const std::string& text) {
    SetCtrlVal(g_hSG, SG_STARTTIME, "Start Time: " + text);
    SetCtrlAttribute(g_hSG, SG_STARTTIME, ATTR_VISIBLE, 1);
}

void SetHistoryXAxis() {
    if (g_ZeroSpan) SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, g_TSweep);
    else SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, VAL_MANUAL, g_StartFrq, g_StopFrq);
}

std::string NowStampText() { return sft::FormatStampText(sft::LocalSectionTime()); }

// Deletes all plots; the caller holds the lock.
void ClearPlotsLocked() {
    DeleteGraphPlot(g_hSG, SG_GRAPH, -1, VAL_DELAYED_DRAW);
    markerLine = -1;
    markerText = -1;
}

}  // namespace

std::mutex& HistoryMutex() { return g_historyMutex; }

void ClearHistoryPlots() {
    std::lock_guard<std::mutex> lock(g_historyMutex);
    ClearPlotsLocked();
}

// ---------------------------------------------------------------- colour scale

void InitColorMap(const int colors[6], int table[201]) {
    for (int k = 0; k < 5; ++k) {
        const int from = colors[k], to = colors[k + 1];
        for (int i = 0; i < 40; ++i) {
            const double t = i / 40.0;
            auto channel = [&](int shift) {
                const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
                return static_cast<int>(a + t * (b - a));   // truncation toward zero
            };
            table[40 * k + i] = MakeColor(channel(16), channel(8), channel(0));
        }
    }
    table[200] = colors[5] & 0xFFFFFF;
}

int PrintColorBar() {
    constexpr int kColorControls[6] = {CC_COLORNUM_1, CC_COLORNUM_2, CC_COLORNUM_3,
                                       CC_COLORNUM_4, CC_COLORNUM_5, CC_COLORNUM_6};
    int colors[6] = {};
    for (int k = 0; k < 6; ++k) GetCtrlVal(g_hCC, kColorControls[k], &colors[k]);
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    int table[kColorSteps];
    InitColorMap(colors, table);
    {
        std::lock_guard<std::mutex> lock(g_historyMutex);
        std::copy(table, table + kColorSteps, g_SHistory.colorTable);
        const double low = g_SHistory.userMin, high = g_SHistory.userMax;
        for (int i = 0; i < kColorSteps; ++i) {
            g_Mapcolors[i].color = table[i];
            g_Mapcolors[i].level = ring == kUserDefineIndex ? low + i * (high - low) / 200.0 : low + 0.5 * i;
        }
    }
    int result = 0;
    for (int panel : {g_hCC, g_hSG}) {
        const int canvas = panel == g_hCC ? CC_CANVAS : SG_CANVAS;
        int err = CanvasClear(panel, canvas, VAL_ENTIRE_OBJECT);
        SetCtrlAttribute(panel, canvas, ATTR_WIDTH, 402);
        SetCtrlAttribute(panel, canvas, ATTR_HEIGHT, 20);
        for (int i = 0; i < kColorSteps && err >= 0; ++i) {
            SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, table[i]);
            SetCtrlAttribute(panel, canvas, ATTR_PEN_FILL_COLOR, table[i]);
            err = CanvasDrawRect(panel, canvas, MakeRect(0, 2 * i, 20, 2), VAL_DRAW_FRAME_AND_INTERIOR);
        }
        if (err < 0) result = err;
    }
    if (IsUserInterfaceThread()) ProcessDrawEvents();
    return result;
}

int SetColorRange(double referenceLevel) {
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    if (ring == kUserDefineIndex || !std::isfinite(referenceLevel)) return 0;
    // The preset whose top is the largest multiple of 5 dB not above the level.
    const int index = static_cast<int>(std::clamp(std::floor(referenceLevel / 5.0) + 7.0, 0.0, kPresetCount - 1.0));
    SetCtrlVal(g_hCC, CC_RING, index);
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

int ShiftInt(const int* src, int n, int k, int* dst) {
    if (n > 1000) {
        MessagePopup("Error:", "ShiftInt Error! numof_Elements is bigger than the max defined!!");
        return -1;
    }
    if (n < 0 || k < 0) return -1;
    for (int i = 0; i + k < n; ++i) dst[i] = src[i + k];
    return 0;
}

// ---------------------------------------------------------------- lines

int StartHistory() {
    std::lock_guard<std::mutex> lock(g_historyMutex);
    ClearPlotsLocked();
    g_SHistory.curLine = 0;
    int_GHdl = 0;
    g_SHistory.yFrom = 0;
    g_SHistory.yTo = g_SHistory.numLines;
    SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, g_SHistory.numLines);
    SetHistoryXAxis();
    pSecTimeStart = &g_SectionTime[0];
    pSecTimeCurrent = &g_SectionTime[0];
    pSecTimeEnd = &g_SectionTime[std::clamp(g_SHistory.numLines + 1, 0, kSectionTimeRecords - 1)];
    return 0;
}

int AddHistoryLine(int sweepNumber) { return AddHistoryLineStamped(sweepNumber, NowStampText()); }

int AddHistoryLineStamped(int sectionNumber, const std::string& stampText) {
    const int points = g_points;
    if (points < sft::kMinValues || points > kMaxTracePoints) return 0;
    // Row 1 of the level matrix repeats row 0: a line is two rows high.
    if (g_data.size() < static_cast<size_t>(2 * points)) g_data.resize(2 * points);
    std::copy(g_data.begin(), g_data.begin() + points, g_data.begin() + points);

    std::lock_guard<std::mutex> lock(g_historyMutex);
    SpectrumHistory& h = g_SHistory;
    const int line = h.curLine;
    SectionTimeRecord* record = RecordOfLine(line);
    std::snprintf(record->text, sizeof record->text, "%s", stampText.c_str());
    record->section = sectionNumber;
    pSecTimeEnd = record;
    pSecTimeCurrent = RecordOfLine(line + 1);

    const int plot = PlotScaledIntensity(g_hSG, SG_GRAPH, g_data.data(), points, 2, 1.0, line, g_Xgain,
                                         g_ZeroSpan ? 0.0 : g_StartFrq, g_Mapcolors, kColorSteps,
                                         h.colorTable[0], 0, 0);
    if (!h.scrollMode) {
        pSecTimeStart = &g_SectionTime[0];
        SetStartLabel(g_SectionTime[0].text);
        if (h.curLine < h.numLines) {
            h.curLine += 1;
        } else {
            ClearPlotsLocked();
            h.curLine = 0;
            pSecTimeCurrent = &g_SectionTime[0];
        }
        return 0;
    }

    // Scroll mode: the handles of the lines on display, oldest first.
    if (int_GHdl < 0 || int_GHdl >= kPlotHandleSlots) int_GHdl = 0;
    SpGrHdl[int_GHdl] = plot;
    if (int_GHdl == 0) g_SgHdl = plot;
    int shown = int_GHdl + 1;
    h.curLine += 1;
    if (h.curLine <= h.numLines) {
        int_GHdl = shown;
        h.yFrom = 0;
        h.yTo = h.numLines;
        SetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, h.numLines);
    } else {
        // Keep numLines lines: drop the oldest (more than one when the number
        // of lines was lowered meanwhile) and move the window up.
        const int drop = std::max(0, shown - h.numLines);
        for (int i = 0; i < drop; ++i) DeleteGraphPlot(g_hSG, SG_GRAPH, SpGrHdl[i], VAL_DELAYED_DRAW);
        if (drop > 0) ShiftInt(SpGrHdl, shown, drop, SpGrHdl);
        int_GHdl = shown - drop;
        h.yTo = h.curLine;
        h.yFrom = h.yTo - h.numLines;
        SetAxisRange(g_hSG, SG_GRAPH, VAL_NO_CHANGE, 0.0, 0.0, VAL_MANUAL, h.yFrom, h.yTo);
    }
    pSecTimeStart = RecordOfLine(OldestLine());
    SetStartLabel(pSecTimeStart->text);
    return 0;
}

PickedLine PickHistoryLine(int v) {
    std::lock_guard<std::mutex> lock(g_historyMutex);
    PickedLine picked;
    const int oldest = OldestLine();
    const int newest = g_SHistory.curLine - 1;   // lines drawn since the last clear
    if (newest < oldest) return picked;
    v = std::clamp(v, 0, newest - oldest);
    picked.valid = true;
    picked.v = v;
    picked.line = oldest + v;
    const SectionTimeRecord* record = RecordOfLine(picked.line);
    picked.section = record->section;
    picked.text.assign(record->text, strnlen(record->text, sizeof record->text));
    return picked;
}

int HistoryCurLine() {
    std::lock_guard<std::mutex> lock(g_historyMutex);
    return g_SHistory.curLine;
}

int HistoryNumLines() {
    std::lock_guard<std::mutex> lock(g_historyMutex);
    return g_SHistory.numLines;
}

std::string HistoryStartText() {
    std::lock_guard<std::mutex> lock(g_historyMutex);
    const SectionTimeRecord* record = RecordOfLine(OldestLine());
    return std::string(record->text, strnlen(record->text, sizeof record->text));
}
