// Time to add one line to a spectrum history diagram holding 250 lines, with
// the Qt front end (offscreen): one PlotScaledIntensity of 2 rows plus the
// redraw it causes, for traces of 1001 and 32001 points. Both ways the
// diagram is fed are timed: filling (a line is added) and scrolling (the
// oldest line is deleted, the y range moves by one line, a line is added).
// Each case runs for a bounded time and prints its figures.
#include "toolkit/model.h"
#include "toolkit/qt/graph_widget.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLines = 250;
constexpr double kSecondsPerCase = 1.0;

struct Figures {
    double median, mean, worst;
    int runs;
};

Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    return {ms[ms.size() / 2], sum / ms.size(), ms.back(), static_cast<int>(ms.size())};
}

double Now() { return Timer(); }

void RunCase(int points) {
    int panel = NewPanel(0, "Spectrum History", 0, 0, 504, 838);
    int graph = NewCtrl(panel, CTRL_GRAPH, "", 10, 10);
    SetCtrlAttribute(panel, graph, ATTR_WIDTH, 800);
    SetCtrlAttribute(panel, graph, ATTR_HEIGHT, 432);
    SetCtrlAttribute(panel, graph, ATTR_XNAME, "Frequency [MHz]");
    const double start = 80, stop = 110, gain = (stop - start) / (points - 1);
    SetAxisRange(panel, graph, VAL_MANUAL, start, stop, VAL_MANUAL, 0, kLines);
    std::vector<ColorMapEntry> map(201);
    for (int i = 0; i < 201; ++i) map[i] = {-120.0 + 0.5 * i, MakeColor(i, 255 - i, (i * 7) % 256)};
    std::vector<double> levels(2 * static_cast<size_t>(points));
    auto fillTrace = [&](int line) {
        for (int i = 0; i < points; ++i) {
            double v = -110 + 60 * std::exp(-std::pow((i - points / 2.0 - line) / (points / 50.0), 2)) + (i * 37 % 11);
            levels[i] = v;
            levels[points + i] = v;
        }
    };
    DisplayPanel(panel);
    ProcessSystemEvents();

    std::vector<int> handles;
    double t0 = Now();
    for (int line = 0; line < kLines; ++line) {
        fillTrace(line);
        handles.push_back(PlotScaledIntensity(panel, graph, levels.data(), points, 2, 1.0, line, gain, start,
                                              map.data(), 201, 0xFF0000, 0, 0));
    }
    ProcessDrawEvents();
    const double fillMs = (Now() - t0) * 1000;

    // Filling: add a line on top of the 250 shown (the first 20 runs warm up).
    std::vector<double> addMs, scrollMs;
    int paints = tk::qt::GraphWidget::paintCount();
    double caseEnd = Now() + kSecondsPerCase;
    for (int run = 0; Now() < caseEnd && run < 2000; ++run) {
        fillTrace(run);
        double a = Now();
        int h = PlotScaledIntensity(panel, graph, levels.data(), points, 2, 1.0, kLines - 1, gain, start, map.data(),
                                    201, 0xFF0000, 0, 0);
        ProcessDrawEvents();
        double b = Now();
        DeleteGraphPlot(panel, graph, h, VAL_DELAYED_DRAW);   // keep 250 lines
        if (run >= 20) addMs.push_back((b - a) * 1000);
    }
    const int addPaints = tk::qt::GraphWidget::paintCount() - paints;

    // Scrolling: delete the oldest, move the y range one line up, add a line.
    int top = kLines;
    caseEnd = Now() + kSecondsPerCase;
    for (int run = 0; Now() < caseEnd && run < 2000; ++run, ++top) {
        fillTrace(run);
        double a = Now();
        DeleteGraphPlot(panel, graph, handles.front(), VAL_DELAYED_DRAW);
        handles.erase(handles.begin());
        SetAxisRange(panel, graph, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, top - kLines + 1, top + 1);
        handles.push_back(PlotScaledIntensity(panel, graph, levels.data(), points, 2, 1.0, top, gain, start,
                                              map.data(), 201, 0xFF0000, 0, 0));
        ProcessDrawEvents();
        double b = Now();
        if (run >= 20) scrollMs.push_back((b - a) * 1000);
    }

    // A new x range (zoom) re-renders every line from the kept levels.
    double z0 = Now();
    SetAxisRange(panel, graph, VAL_MANUAL, 90, 100, VAL_NO_CHANGE, 0, 0);
    ProcessDrawEvents();
    const double zoomMs = (Now() - z0) * 1000;

    // Clearing the diagram (fill-and-clear mode after its last line).
    double c0 = Now();
    DeleteGraphPlot(panel, graph, -1, VAL_IMMEDIATE_DRAW);
    ProcessDrawEvents();
    const double clearMs = (Now() - c0) * 1000;

    Figures add = Summarise(addMs), scroll = Summarise(scrollMs);
    std::printf("%5d points, %d lines shown: fill of %d lines + draw %.1f ms\n", points, kLines, kLines, fillMs);
    std::printf("  add one line + redraw:            median %.3f ms, mean %.3f ms, worst %.3f ms (%d runs, %d paints)\n",
                add.median, add.mean, add.worst, add.runs, addPaints);
    std::printf("  scroll (delete oldest, move y, add) median %.3f ms, mean %.3f ms, worst %.3f ms (%d runs)\n",
                scroll.median, scroll.mean, scroll.worst, scroll.runs);
    std::printf("  new x range, all lines re-rendered: %.1f ms\n", zoomMs);
    std::printf("  delete all lines + redraw:          %.1f ms\n", clearMs);
    DiscardPanel(panel);
    ProcessSystemEvents();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (InitToolkit(argc, argv) != 0) {
        std::fprintf(stderr, "bench_history_line: the Qt front end did not start\n");
        return 1;
    }
    RunCase(1001);
    RunCase(32001);
    CloseToolkit();
    return 0;
}
