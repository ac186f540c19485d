// The Qt front end, offscreen: widgets mirror the model, bitmaps come out in
// blue, green, red, unused order, intensity lines are drawn incrementally,
// and a worker's popup is answered on the user-interface thread.
#include "toolkit/model.h"
#include "toolkit/qt/graph_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdlib>

namespace {

class QtToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "test_toolkit_qt";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitToolkit(1, argv), 0);
    }
    void TearDown() override { CloseToolkit(); }
};

struct Pixel {
    int blue, green, red;
};

Pixel PixelAt(const std::vector<unsigned char>& bits, int bytesPerRow, int x, int y) {
    const unsigned char* p = &bits[static_cast<size_t>(y) * bytesPerRow + x * 4];
    return {p[0], p[1], p[2]};
}

TEST_F(QtToolkit, PanelBitmapHoldsControlsAsDrawnInBgrxOrder) {
    int p = NewPanel(0, "Bitmap", 50, 50, 300, 420);
    int canvas = NewCtrl(p, CTRL_CANVAS, "", 10, 10);
    SetCtrlAttribute(p, canvas, ATTR_WIDTH, 40);
    SetCtrlAttribute(p, canvas, ATTR_HEIGHT, 20);
    SetCtrlAttribute(p, canvas, ATTR_PEN_COLOR, 0xFF0000);
    SetCtrlAttribute(p, canvas, ATTR_PEN_FILL_COLOR, 0xFF0000);
    CanvasDrawRect(p, canvas, VAL_ENTIRE_OBJECT, VAL_DRAW_FRAME_AND_INTERIOR);
    int start = NewCtrl(p, CTRL_COMMAND_BUTTON, "__Start", 10, 60);
    SetCtrlAttribute(p, start, ATTR_LABEL_COLOR, 0x0033FF);
    int play = NewCtrl(p, CTRL_PICTURE_BUTTON, "", 10, 150);
    SetCtrlAttribute(p, play, ATTR_PICTURE_KIND, PICTURE_PLAY);
    int freq = NewCtrl(p, CTRL_NUMERIC, "Start Freq [MHz]", 60, 10, VAL_DOUBLE);
    SetCtrlAttribute(p, freq, ATTR_PRECISION, 6);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 90, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 400);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 200);
    SetCtrlAttribute(p, graph, ATTR_XNAME, "Frequency [MHz]");
    SetAxisRange(p, graph, VAL_MANUAL, 0, 100, VAL_MANUAL, 0, 10);
    // One intensity line over the whole x range in the lower half: the level
    // lies above the top map entry, so it shows hiColor.
    std::vector<double> levels(2 * 101, 5.0);
    const ColorMapEntry map[] = {{-10.0, 0x0000FF}, {0.0, 0x00FF00}};
    ASSERT_GT(PlotScaledIntensity(p, graph, levels.data(), 101, 2, 2.5, 0.0, 1.0, 0.0, map, 2, 0xFFFF00, 0, 0), 0);
    DisplayPanel(p);
    ProcessDrawEvents();

    int bitmap = 0;
    ASSERT_EQ(GetPanelDisplayBitmap(p, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    int tableBytes = -1, bitsBytes = 0, maskBytes = -1;
    ASSERT_EQ(GetBitmapInfo(bitmap, &tableBytes, &bitsBytes, &maskBytes), 0);
    EXPECT_EQ(tableBytes, 0);
    EXPECT_EQ(maskBytes, 0);
    std::vector<unsigned char> bits(bitsBytes);
    int bytesPerRow = 0, depth = 0, width = 0, height = 0;
    ASSERT_EQ(GetBitmapData(bitmap, &bytesPerRow, &depth, &width, &height, nullptr, bits.data(), nullptr), 0);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(bytesPerRow, 420 * 4);
    Pixel red = PixelAt(bits, bytesPerRow, 25, 20);   // inside the canvas
    EXPECT_EQ(red.red, 0xFF);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);

    // The graph's plot area: hiColor (yellow) in the lower half, the plot
    // background (black) above the line.
    QRect area;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = dynamic_cast<tk::qt::GraphWidget*>(w)) area = g->plotArea().translated(g->pos());
    ASSERT_FALSE(area.isEmpty());
    Pixel lower = PixelAt(bits, bytesPerRow, area.center().x(), area.bottom() - area.height() / 4);
    EXPECT_EQ(lower.red, 0xFF);
    EXPECT_EQ(lower.green, 0xFF);
    EXPECT_EQ(lower.blue, 0);
    Pixel upper = PixelAt(bits, bytesPerRow, area.center().x() + 3, area.top() + area.height() / 4 + 3);
    EXPECT_EQ(upper.red + upper.green + upper.blue, 0);
    DiscardBitmap(bitmap);

    // Mnemonics and accessible names.
    bool startFound = false, playFound = false;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button) continue;
        if (button->text() == "&Start" && button->accessibleName() == "Start") startFound = true;
        if (button->accessibleName() == "Play") playFound = true;
    }
    EXPECT_TRUE(startFound);
    EXPECT_TRUE(playFound);
    bool labelFound = false;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text() == "Start Freq [MHz]" && label->buddy())
            labelFound = true;
    EXPECT_TRUE(labelFound);
}

TEST_F(QtToolkit, AddingAHistoryLineRendersOnlyThatLine) {
    int p = NewPanel(0, "History", 0, 0, 480, 840);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 10, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 800);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 432);
    const int points = 1001, lines = 250;
    SetAxisRange(p, graph, VAL_MANUAL, 80, 110, VAL_MANUAL, 0, lines);
    std::vector<ColorMapEntry> map(201);
    for (int i = 0; i < 201; ++i) map[i] = {-120.0 + 0.5 * i, MakeColor(i, 0, 200 - i)};
    std::vector<double> levels(2 * points, -60.0);
    DisplayPanel(p);
    for (int line = 0; line < lines; ++line)
        PlotScaledIntensity(p, graph, levels.data(), points, 2, 1.0, line, 30.0 / (points - 1), 80.0, map.data(), 201,
                            0xFF0000, 0, 0);
    ProcessSystemEvents();   // the window shows
    ProcessDrawEvents();
    const int before = tk::qt::GraphWidget::rowsRendered();
    const int paintsBefore = tk::qt::GraphWidget::paintCount();
    // Scroll by one line: delete the oldest, move the y range, add one.
    DeleteGraphPlot(p, graph, 1, VAL_IMMEDIATE_DRAW);
    SetAxisRange(p, graph, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 1, lines + 1);
    PlotScaledIntensity(p, graph, levels.data(), points, 2, 1.0, lines, 30.0 / (points - 1), 80.0, map.data(), 201,
                        0xFF0000, 0, 0);
    ProcessDrawEvents();
    EXPECT_EQ(tk::qt::GraphWidget::rowsRendered() - before, 2);   // the new line's two rows only
    EXPECT_GT(tk::qt::GraphWidget::paintCount(), paintsBefore);
    // A new x range re-renders every line from the kept levels.
    SetAxisRange(p, graph, VAL_MANUAL, 90, 100, VAL_NO_CHANGE, 0, 0);
    ProcessDrawEvents();
    EXPECT_EQ(tk::qt::GraphWidget::rowsRendered() - before, 2 + 2 * lines);
}

TEST_F(QtToolkit, WorkerPopupIsAnsweredOnTheInterfaceThread) {
    std::atomic<int> answer{-1};
    int pool = 0, id = 0;
    ASSERT_EQ(CmtNewThreadPool(1, &pool), 0);
    static std::atomic<int>* s_answer;
    s_answer = &answer;
    ASSERT_EQ(CmtScheduleThreadPoolFunction(
                  pool,
                  [](void*) {
                      *s_answer = ConfirmPopup("Exit:", "Do you really want to exit the program?");
                      return 0;
                  },
                  nullptr, &id),
              0);
    // The user presses Yes once the box shows.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->windowTitle() == "Exit:") box->button(QMessageBox::Yes)->click();
        }
    });
    presser.start(20);
    ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, OPT_TP_PROCESS_EVENTS_WHILE_WAITING), 0);
    EXPECT_EQ(answer, 1);
    CmtDiscardThreadPool(pool);
}

TEST_F(QtToolkit, SheetBehindAnotherTabIsGrabbedAsDrawn) {
    int main = NewPanel(0, "Tivarel", 0, 0, 400, 500);
    int canvas = NewCtrl(main, CTRL_CANVAS, "", 10, 10);
    SetCtrlAttribute(main, canvas, ATTR_WIDTH, 480);
    SetCtrlAttribute(main, canvas, ATTR_HEIGHT, 380);
    int front = NewPanel(main, "Freq Spectrum", 0, 0, 300, 400);
    int back = NewPanel(main, "Spectrum History", 0, 0, 300, 400);
    int marker = NewCtrl(back, CTRL_CANVAS, "", 20, 20);
    SetCtrlAttribute(back, marker, ATTR_PEN_FILL_COLOR, 0x123456);
    CanvasDrawRect(back, marker, VAL_ENTIRE_OBJECT, VAL_DRAW_INTERIOR);
    int tab = EasyTab_ConvertFromCanvas(main, canvas);
    ASSERT_EQ(EasyTab_AddPanels(main, tab, 1, {front, back}), 0);
    DisplayPanel(main);
    ProcessSystemEvents();
    int bitmap = 0;
    ASSERT_EQ(GetPanelDisplayBitmap(back, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    int bytesPerRow = 0, width = 0, height = 0, bytes = 0;
    GetBitmapInfo(bitmap, nullptr, &bytes, nullptr);
    std::vector<unsigned char> bits(bytes);
    GetBitmapData(bitmap, &bytesPerRow, nullptr, &width, &height, nullptr, bits.data(), nullptr);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    Pixel p = PixelAt(bits, bytesPerRow, 50, 50);
    EXPECT_EQ(p.red, 0x12);
    EXPECT_EQ(p.green, 0x34);
    EXPECT_EQ(p.blue, 0x56);
    int shown = 0;
    EasyTab_GetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, &shown);
    EXPECT_EQ(shown, front);
}

struct GraphEvent {
    int event;
    double x;
};
std::vector<GraphEvent> g_graphEvents;
int RecordCursor(int panel, int control, int event, void*, int, int) {
    double x = 0, y = 0;
    GetGraphCursor(panel, control, 1, &x, &y);
    g_graphEvents.push_back({event, x});
    return 0;
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST_F(QtToolkit, DraggingACursorSnapsAndReportsValueChangedThenCommit) {
    int p = NewPanel(0, "Spectrum", 0, 0, 300, 420);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 10, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 400);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 250);
    SetCtrlAttribute(p, graph, ATTR_NUM_CURSORS, 2);
    SetAxisRange(p, graph, VAL_MANUAL, 0, 10, VAL_MANUAL, -100, 0);
    std::vector<double> trace = {-90, -80, -70, -60, -50, -40, -30, -20, -10, -5, -1};
    PlotWaveform(p, graph, trace.data(), 11, 1, 0, 0, 1, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    SetGraphCursor(p, graph, 1, 2, 0);
    SetGraphCursor(p, graph, 2, 8, 0);
    InstallCtrlCallback(p, graph, RecordCursor, nullptr);
    DisplayPanel(p);
    ProcessSystemEvents();
    tk::qt::GraphWidget* widget = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = dynamic_cast<tk::qt::GraphWidget*>(w)) widget = g;
    ASSERT_NE(widget, nullptr);
    const QRect area = widget->plotArea();
    auto pixelOf = [&](double x) { return QPoint(area.left() + static_cast<int>(x / 10 * area.width()), area.center().y()); };

    g_graphEvents.clear();
    SendMouse(widget, QEvent::MouseButtonPress, pixelOf(2.1), Qt::LeftButton);   // takes cursor 1
    SendMouse(widget, QEvent::MouseMove, pixelOf(4.3), Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, pixelOf(4.3), Qt::LeftButton);
    ProcessSystemEvents();
    ASSERT_EQ(g_graphEvents.size(), 3u);
    EXPECT_EQ(g_graphEvents[0].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_graphEvents[1].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_graphEvents[2].event, EVENT_COMMIT);
    double x = 0, y = 0;
    GetGraphCursor(p, graph, 1, &x, &y);
    EXPECT_EQ(x, 4);     // snapped to the nearest point
    EXPECT_EQ(y, -50);   // and its level
    GetGraphCursor(p, graph, 2, &x, &y);
    EXPECT_EQ(x, 8);

    // A right click reports its position relative to the panel.
    std::vector<GraphEvent> before = g_graphEvents;
    SendMouse(widget, QEvent::MouseButtonPress, QPoint(30, 40), Qt::RightButton);
    ProcessSystemEvents();
    ASSERT_EQ(g_graphEvents.size(), before.size() + 1);
    EXPECT_EQ(g_graphEvents.back().event, EVENT_RIGHT_CLICK);
}

int g_menuItem = 0;
void RecordMenuItem(int, int item, void*, int) { g_menuItem = item; }

TEST_F(QtToolkit, MenuBarShowsMnemonicsAndCheckMarksAndRunsCallbacks) {
    int p = NewPanel(0, "Menus", 0, 0, 100, 300);
    int bar = NewMenuBar(p);
    int settings = NewMenu(bar, "__Settings", -1);
    int scroll = NewMenuItem(bar, settings, "__Scroll mode", -1, 0, RecordMenuItem, nullptr);
    SetMenuBarAttribute(bar, scroll, ATTR_CHECKED, 1);
    DisplayPanel(p);
    ProcessSystemEvents();
    QAction* action = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* menuBar = qobject_cast<QMenuBar*>(w))
            for (QAction* menu : menuBar->actions())
                if (menu->text() == "&Settings" && menu->menu())
                    for (QAction* item : menu->menu()->actions())
                        if (item->text() == "&Scroll mode") action = item;
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isChecked());
    g_menuItem = 0;
    action->trigger();
    ProcessSystemEvents();
    EXPECT_EQ(g_menuItem, scroll);
    SetMenuBarAttribute(bar, scroll, ATTR_CHECKED, 0);
    ProcessSystemEvents();
    EXPECT_FALSE(action->isChecked());
}

int g_commits = 0;
int CountCommit(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) ++g_commits;
    return 0;
}

TEST_F(QtToolkit, ClickingAButtonCommitsAndWorkerValuesReachTheWidgets) {
    int p = NewPanel(0, "Buttons", 0, 0, 100, 200);
    int button = NewCtrl(p, CTRL_COMMAND_BUTTON, "__Quit", 10, 10);
    int text = NewCtrl(p, CTRL_STRING, "Current Time:", 60, 10);
    InstallCtrlCallback(p, button, CountCommit, nullptr);
    DisplayPanel(p);
    ProcessDrawEvents();
    g_commits = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == "&Quit") b->click();
    ProcessSystemEvents();
    EXPECT_EQ(g_commits, 1);

    static int s_panel, s_text;
    s_panel = p;
    s_text = text;
    int id = 0;
    CmtScheduleThreadPoolFunction(
        DEFAULT_THREAD_POOL_HANDLE,
        [](void*) {
            SetCtrlVal(s_panel, s_text, "12:34:56");
            return 0;
        },
        nullptr, &id);
    CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id, OPT_TP_PROCESS_EVENTS_WHILE_WAITING);
    ProcessSystemEvents();
    bool shown = false;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* edit = dynamic_cast<QLineEdit*>(w); edit && edit->text() == "12:34:56") shown = true;
    EXPECT_TRUE(shown);
}

}  // namespace
