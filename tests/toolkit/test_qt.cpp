// The Qt front end, offscreen: widgets mirror the model, bitmaps come out in
// blue, green, red, unused order, intensity lines are drawn incrementally,
// and a worker's popup is answered on the user-interface thread.
#include "toolkit/model.h"
#include "toolkit/qt/graph_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

// Each test gets a fresh toolkit: SetUp starts it and TearDown closes it, so panels, callbacks and
// pools never carry over from one test to the next.
class QtToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps any QT_QPA_PLATFORM already in the environment and otherwise
        // selects the offscreen platform, so no display is needed; it is set before InitToolkit so
        // the variable is already there when the toolkit starts.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static storage keeps the program name and the null-terminated argv alive for the whole
        // process, not only for this call.
        static char name[] = "test_toolkit_qt";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitToolkit(1, argv), 0);
    }
    // Runs after every test, including one that stopped at a failed ASSERT, so the next SetUp can
    // initialise again.
    void TearDown() override { CloseToolkit(); }
};

// The first three bytes of a 32-bit pixel, in the bitmap's byte order of blue, green, red; the
// fourth byte is never read.
struct Pixel {
    int blue, green, red;
};

// The byte offset is y * bytesPerRow + x * 4; for example, (25, 20) with 1680 bytes per row gives
// 20 * 1680 + 100 = 33700. operator[] does not check bounds, so x and y must lie inside the
// bitmap.
Pixel PixelAt(const std::vector<unsigned char>& bits, int bytesPerRow, int x, int y) {
    // y is widened to size_t before the multiply, so the row offset is computed in size_t.
    const unsigned char* p = &bits[static_cast<size_t>(y) * bytesPerRow + x * 4];
    return {p[0], p[1], p[2]};
}

TEST_F(QtToolkit, PanelBitmapHoldsControlsAsDrawnInBgrxOrder) {
    // The arguments are parent, title, top, left, height, width; the bitmap below reads back as
    // 420 wide and 300 high.
    int p = NewPanel(0, "Bitmap", 50, 50, 300, 420);
    // Canvas at top 10, left 10; once sized to 40 by 20 it covers x 10..49 and y 10..29, so pixel
    // (25, 20) lies inside it.
    int canvas = NewCtrl(p, CTRL_CANVAS, "", 10, 10);
    SetCtrlAttribute(p, canvas, ATTR_WIDTH, 40);
    SetCtrlAttribute(p, canvas, ATTR_HEIGHT, 20);
    // Colours are 0xRRGGBB: 0xFF0000 is read back as red 0xFF with zero green and blue.
    SetCtrlAttribute(p, canvas, ATTR_PEN_COLOR, 0xFF0000);
    SetCtrlAttribute(p, canvas, ATTR_PEN_FILL_COLOR, 0xFF0000);
    CanvasDrawRect(p, canvas, VAL_ENTIRE_OBJECT, VAL_DRAW_FRAME_AND_INTERIOR);
    // A doubled underscore marks the mnemonic; the button text later shows as "&Start" and its
    // accessible name as plain "Start".
    int start = NewCtrl(p, CTRL_COMMAND_BUTTON, "__Start", 10, 60);
    SetCtrlAttribute(p, start, ATTR_LABEL_COLOR, 0x0033FF);
    int play = NewCtrl(p, CTRL_PICTURE_BUTTON, "", 10, 150);
    // The play picture gives the button no text, so the check below finds it only through its
    // accessible name "Play".
    SetCtrlAttribute(p, play, ATTR_PICTURE_KIND, PICTURE_PLAY);
    // A labelled numeric: its label is expected to become the buddy of the input field.
    int freq = NewCtrl(p, CTRL_NUMERIC, "Start Freq [MHz]", 60, 10, VAL_DOUBLE);
    SetCtrlAttribute(p, freq, ATTR_PRECISION, 6);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 90, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 400);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 200);
    SetCtrlAttribute(p, graph, ATTR_XNAME, "Frequency [MHz]");
    // x runs from 0 to 100 and y from 0 to 10, both fixed.
    SetAxisRange(p, graph, VAL_MANUAL, 0, 100, VAL_MANUAL, 0, 10);
    // One intensity line over the whole x range in the lower half: the level
    // lies above the top map entry, so it shows hiColor.
    std::vector<double> levels(2 * 101, 5.0);
    // The top entry is 0.0, so the level 5.0 is above the map and is drawn in hiColor 0xFFFF00
    // (yellow).
    const ColorMapEntry map[] = {{-10.0, 0x0000FF}, {0.0, 0x00FF00}};
    // 101 columns by 2 rows. The y gain and offset are 2.5 and 0.0, and the x gain and offset are
    // 1.0 and 0.0, so columns 0..100 span the whole x range. A positive return is the plot handle.
    ASSERT_GT(PlotScaledIntensity(p, graph, levels.data(), 101, 2, 2.5, 0.0, 1.0, 0.0, map, 2, 0xFFFF00, 0, 0), 0);
    DisplayPanel(p);
    // Pending drawing is flushed, so the bitmap grab sees the canvas rectangle and the intensity
    // plot.
    ProcessDrawEvents();

    int bitmap = 0;
    ASSERT_EQ(GetPanelDisplayBitmap(p, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    // The sizes start at values the call must overwrite, so the zero checks below prove it wrote
    // them.
    int tableBytes = -1, bitsBytes = 0, maskBytes = -1;
    ASSERT_EQ(GetBitmapInfo(bitmap, &tableBytes, &bitsBytes, &maskBytes), 0);
    // No colour table and no mask: the bits alone hold the image.
    EXPECT_EQ(tableBytes, 0);
    EXPECT_EQ(maskBytes, 0);
    std::vector<unsigned char> bits(bitsBytes);
    int bytesPerRow = 0, depth = 0, width = 0, height = 0;
    // The colour table and mask pointers are null, which matches their zero sizes.
    ASSERT_EQ(GetBitmapData(bitmap, &bytesPerRow, &depth, &width, &height, nullptr, bits.data(), nullptr), 0);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 300);
    // Rows are packed without padding: 420 pixels times 4 bytes gives 1680.
    EXPECT_EQ(bytesPerRow, 420 * 4);
    Pixel red = PixelAt(bits, bytesPerRow, 25, 20);   // inside the canvas
    EXPECT_EQ(red.red, 0xFF);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);

    // The graph's plot area: hiColor (yellow) in the lower half, the plot
    // background (black) above the line.
    QRect area;
    // plotArea is relative to the graph widget; translating by the widget's position in its parent
    // gives coordinates in the panel bitmap.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = dynamic_cast<tk::qt::GraphWidget*>(w)) area = g->plotArea().translated(g->pos());
    ASSERT_FALSE(area.isEmpty());
    // A quarter of the height above the bottom of the plot area, inside the yellow line.
    Pixel lower = PixelAt(bits, bytesPerRow, area.center().x(), area.bottom() - area.height() / 4);
    EXPECT_EQ(lower.red, 0xFF);
    EXPECT_EQ(lower.green, 0xFF);
    EXPECT_EQ(lower.blue, 0);
    // A quarter of the height below the top, offset by 3 pixels in both directions, above the
    // line; a sum of zero means black.
    Pixel upper = PixelAt(bits, bytesPerRow, area.center().x() + 3, area.top() + area.height() / 4 + 3);
    EXPECT_EQ(upper.red + upper.green + upper.blue, 0);
    // The bitmap handle is released once its bits have been read.
    DiscardBitmap(bitmap);

    // Mnemonics and accessible names.
    bool startFound = false, playFound = false;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button) continue;
        // The "__" of the label has become Qt's "&" mnemonic marker, and the accessible name drops
        // the marker.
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
    // A panel 840 wide and 480 high.
    int p = NewPanel(0, "History", 0, 0, 480, 840);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 10, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 800);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 432);
    // 1001 points across 30 MHz gives an x step of 30 / 1000 = 0.03.
    const int points = 1001, lines = 250;
    // The y range 0..250 holds every line, one y unit per line.
    SetAxisRange(p, graph, VAL_MANUAL, 80, 110, VAL_MANUAL, 0, lines);
    std::vector<ColorMapEntry> map(201);
    // Index i is level -120 + 0.5 i; the level -60 used below lands on i = 120 and gets
    // MakeColor(120, 0, 80).
    for (int i = 0; i < 201; ++i) map[i] = {-120.0 + 0.5 * i, MakeColor(i, 0, 200 - i)};
    std::vector<double> levels(2 * points, -60.0);
    DisplayPanel(p);
    // Line k has y gain 1.0 and offset k, so its two rows start at y = k; the x gain 0.03 and
    // offset 80 span 80..110.
    for (int line = 0; line < lines; ++line)
        PlotScaledIntensity(p, graph, levels.data(), points, 2, 1.0, line, 30.0 / (points - 1), 80.0, map.data(), 201,
                            0xFF0000, 0, 0);
    // System events let the window show first; the draw events that follow render every line.
    ProcessSystemEvents();   // the window shows
    ProcessDrawEvents();
    // rowsRendered and paintCount are static counters, so the test compares their values before
    // and after instead of absolute values.
    const int before = tk::qt::GraphWidget::rowsRendered();
    const int paintsBefore = tk::qt::GraphWidget::paintCount();
    // Scroll by one line: delete the oldest, move the y range, add one.
    DeleteGraphPlot(p, graph, 1, VAL_IMMEDIATE_DRAW);
    // VAL_NO_CHANGE keeps the x range; y moves up by one line to 1..251.
    SetAxisRange(p, graph, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 1, lines + 1);
    // The new line sits at y = 250, the top of the moved range.
    PlotScaledIntensity(p, graph, levels.data(), points, 2, 1.0, lines, 30.0 / (points - 1), 80.0, map.data(), 201,
                        0xFF0000, 0, 0);
    ProcessDrawEvents();
    // Deleting a line and moving the y range cost no rows; only the two rows of the added line
    // were rendered.
    EXPECT_EQ(tk::qt::GraphWidget::rowsRendered() - before, 2);   // the new line's two rows only
    // The widget still repaints, so the scroll is visible even though little was rendered.
    EXPECT_GT(tk::qt::GraphWidget::paintCount(), paintsBefore);
    // A new x range re-renders every line from the kept levels.
    SetAxisRange(p, graph, VAL_MANUAL, 90, 100, VAL_NO_CHANGE, 0, 0);
    ProcessDrawEvents();
    // The 250 kept lines of 2 rows each give 500 new rows, plus the 2 counted earlier, for 502.
    EXPECT_EQ(tk::qt::GraphWidget::rowsRendered() - before, 2 + 2 * lines);
}

TEST_F(QtToolkit, WorkerPopupIsAnsweredOnTheInterfaceThread) {
    // It starts at -1, so a worker that never writes an answer fails the check below.
    std::atomic<int> answer{-1};
    int pool = 0, id = 0;
    // A pool with one thread, so the popup is raised away from the interface thread.
    ASSERT_EQ(CmtNewThreadPool(1, &pool), 0);
    // The worker lambda captures nothing, so the address of the answer reaches it through this
    // static.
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
    // Every 20 ms on the interface thread, the timer looks for the modal box titled "Exit:" and
    // clicks its Yes button. Timers fire only while events are processed.
    QObject::connect(&presser, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->windowTitle() == "Exit:") box->button(QMessageBox::Yes)->click();
        }
    });
    presser.start(20);
    // Waiting with event processing lets the interface thread show the box and run the timer; a
    // plain wait would block both.
    ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, OPT_TP_PROCESS_EVENTS_WHILE_WAITING), 0);
    EXPECT_EQ(answer, 1);
    CmtDiscardThreadPool(pool);
}

// A progress dialog shows over the window with its title, message and bar,
// follows a worker's updates, and its Cancel reaches the worker.
TEST_F(QtToolkit, AProgressDialogShowsAndItsCancelReachesTheWorker) {
    const int main = NewPanel(0, "Tivarel", 0, 0, 300, 400);
    DisplayPanel(main);
    // A positive handle means the dialog was created.
    const int dialog = CreateProgressDialog("Export Recording as CSV", "Exporting band.sft", 1);
    ASSERT_GT(dialog, 0);
    // Returns the first visible progress dialog among the top-level widgets, or nullptr if there
    // is none.
    auto shown = []() -> QProgressDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                if (progress->isVisible()) return progress;
        return nullptr;
    };
    ProcessDrawEvents();
    QProgressDialog* progress = shown();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "Export Recording as CSV");
    EXPECT_EQ(progress->labelText(), "Exporting band.sft");
    // A non-modal dialog leaves the main window usable during the export.
    EXPECT_FALSE(progress->isModal()) << "the window stays usable";

    // A worker's update reaches the bar on the interface thread.
    std::thread([dialog] { UpdateProgressDialog(dialog, 37, "Exporting band.sft: section 370"); }).join();
    // The update is applied while events run on the interface thread, so the value and text are
    // read only after this.
    ProcessSystemEvents();
    ProcessDrawEvents();
    EXPECT_EQ(progress->value(), 37);
    EXPECT_EQ(progress->labelText(), "Exporting band.sft: section 370");

    // The Cancel button is found by its text among the dialog's buttons.
    QPushButton* cancel = nullptr;
    for (QPushButton* button : progress->findChildren<QPushButton*>())
        if (button->text().contains("Cancel")) cancel = button;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    std::atomic<int> seen{-1};
    // The worker's next update returns 1, which shows the click on the interface thread is seen
    // from another thread.
    std::thread([dialog, &seen] { seen = UpdateProgressDialog(dialog, 40); }).join();
    EXPECT_EQ(seen, 1) << "the worker sees the Cancel";

    // Discarding returns 0; after draw events, no progress dialog is visible and none remains
    // among the top-level widgets.
    EXPECT_EQ(DiscardProgressDialog(dialog), 0);
    ProcessDrawEvents();
    EXPECT_EQ(shown(), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog*>(widget), nullptr) << "the widget is gone";
}

TEST_F(QtToolkit, SheetBehindAnotherTabIsGrabbedAsDrawn) {
    // The main panel is 500 wide and 400 high; its canvas is converted into a tab control below.
    int main = NewPanel(0, "Tivarel", 0, 0, 400, 500);
    int canvas = NewCtrl(main, CTRL_CANVAS, "", 10, 10);
    SetCtrlAttribute(main, canvas, ATTR_WIDTH, 480);
    SetCtrlAttribute(main, canvas, ATTR_HEIGHT, 380);
    // Both child panels are 400 by 300, the size the grab of the back one must report.
    int front = NewPanel(main, "Freq Spectrum", 0, 0, 300, 400);
    int back = NewPanel(main, "Spectrum History", 0, 0, 300, 400);
    int marker = NewCtrl(back, CTRL_CANVAS, "", 20, 20);
    // The fill colour 0x123456 is read back as red 0x12, green 0x34 and blue 0x56, which shows the
    // marker was drawn.
    SetCtrlAttribute(back, marker, ATTR_PEN_FILL_COLOR, 0x123456);
    CanvasDrawRect(back, marker, VAL_ENTIRE_OBJECT, VAL_DRAW_INTERIOR);
    // The returned tab handle is used for the panels and attributes that follow.
    int tab = EasyTab_ConvertFromCanvas(main, canvas);
    // The front panel comes first and is the one the tab shows, as checked at the end.
    ASSERT_EQ(EasyTab_AddPanels(main, tab, 1, {front, back}), 0);
    DisplayPanel(main);
    ProcessSystemEvents();
    int bitmap = 0;
    // The panel behind the active tab is grabbed as if drawn, although it is not on the screen.
    ASSERT_EQ(GetPanelDisplayBitmap(back, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    int bytesPerRow = 0, width = 0, height = 0, bytes = 0;
    // Null pointers skip the colour table and mask sizes; only the bits size is wanted.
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
    // Grabbing the hidden panel did not switch the tab: the front panel is still active.
    EasyTab_GetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, &shown);
    EXPECT_EQ(shown, front);
}

// One callback call: the event, and cursor 1's x at the moment the event arrived.
struct GraphEvent {
    int event;
    double x;
};
// A global, because the callback is a plain function that captures nothing.
std::vector<GraphEvent> g_graphEvents;
// Reads cursor 1 during the callback, so each record shows where the cursor stood at that event.
int RecordCursor(int panel, int control, int event, void*, int, int) {
    double x = 0, y = 0;
    GetGraphCursor(panel, control, 1, &x, &y);
    g_graphEvents.push_back({event, x});
    return 0;
}

// Builds a mouse event at a widget-local point plus its global position. For a release the held
// buttons are none; otherwise the button is held. sendEvent delivers it at once, without the event
// queue.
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
    // Two cursors, placed below at x = 2 and x = 8.
    SetCtrlAttribute(p, graph, ATTR_NUM_CURSORS, 2);
    // x runs 0..10 and y runs -100..0, so the 11 trace values sit at integer x.
    SetAxisRange(p, graph, VAL_MANUAL, 0, 10, VAL_MANUAL, -100, 0);
    std::vector<double> trace = {-90, -80, -70, -60, -50, -40, -30, -20, -10, -5, -1};
    PlotWaveform(p, graph, trace.data(), 11, 1, 0, 0, 1, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    // Cursor 1 at x = 2 and cursor 2 at x = 8; a press at 2.1 is nearer the first.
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
    // Maps an axis x to a pixel at mid height: left + x / 10 * width; for example, with a width of
    // 300, x = 2.1 lands at left + 63.
    auto pixelOf = [&](double x) { return QPoint(area.left() + static_cast<int>(x / 10 * area.width()), area.center().y()); };

    g_graphEvents.clear();
    // The press near 2.1 grabs cursor 1, not cursor 2 at 8.
    SendMouse(widget, QEvent::MouseButtonPress, pixelOf(2.1), Qt::LeftButton);   // takes cursor 1
    SendMouse(widget, QEvent::MouseMove, pixelOf(4.3), Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, pixelOf(4.3), Qt::LeftButton);
    ProcessSystemEvents();
    // Press and move each report a value change and the release commits: three events in that
    // order.
    ASSERT_EQ(g_graphEvents.size(), 3u);
    EXPECT_EQ(g_graphEvents[0].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_graphEvents[1].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_graphEvents[2].event, EVENT_COMMIT);
    double x = 0, y = 0;
    GetGraphCursor(p, graph, 1, &x, &y);
    // 4.3 snaps to the nearest trace point, x = 4, and y takes that point's level, trace[4] = -50.
    EXPECT_EQ(x, 4);     // snapped to the nearest point
    EXPECT_EQ(y, -50);   // and its level
    GetGraphCursor(p, graph, 2, &x, &y);
    // Dragging cursor 1 left cursor 2 where it was.
    EXPECT_EQ(x, 8);

    // A right click reports its position relative to the panel.
    std::vector<GraphEvent> before = g_graphEvents;
    // Widget-local point (30, 40) with the right button.
    SendMouse(widget, QEvent::MouseButtonPress, QPoint(30, 40), Qt::RightButton);
    ProcessSystemEvents();
    ASSERT_EQ(g_graphEvents.size(), before.size() + 1);
    EXPECT_EQ(g_graphEvents.back().event, EVENT_RIGHT_CLICK);
}

// One callback call with its event and the two data values as received.
struct MouseEvent {
    int event, data1, data2;
};
std::vector<MouseEvent> g_mouseEvents;
int RecordMouse(int, int, int event, void*, int data1, int data2) {
    g_mouseEvents.push_back({event, data1, data2});
    return 0;
}

// The mouse over a graph as Qt delivers it: the pointer's moves, the wheel, a
// drag that selects a range (drawn as a band), a click away from the cursors,
// a double click and Escape reach the callback with positions relative to the
// panel, which GetGraphCoordsFromPoint turns into the axis values under them.
TEST_F(QtToolkit, GraphReportsTheMouseWithPositionsOnItsAxes) {
    int p = NewPanel(0, "Zoom", 0, 0, 300, 440);
    // The graph is at top 20, left 30, so a panel position is the widget position plus (30, 20).
    int graph = NewCtrl(p, CTRL_GRAPH, "", 20, 30);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 400);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 250);
    SetCtrlAttribute(p, graph, ATTR_NUM_CURSORS, 1);
    // Enables range selection, so a drag away from the cursor selects a range instead of moving
    // the cursor.
    SetCtrlAttribute(p, graph, ATTR_RANGE_SELECT, 1);
    SetAxisRange(p, graph, VAL_MANUAL, 0, 10, VAL_MANUAL, -100, 0);
    std::vector<double> trace(11, -50.0);
    PlotWaveform(p, graph, trace.data(), 11, 1, 0, 0, 1, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    SetGraphCursor(p, graph, 1, 1, 0);
    InstallCtrlCallback(p, graph, RecordMouse, nullptr);
    DisplayPanel(p);
    ProcessSystemEvents();
    tk::qt::GraphWidget* widget = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = dynamic_cast<tk::qt::GraphWidget*>(w)) widget = g;
    ASSERT_NE(widget, nullptr);
    const QRect area = widget->plotArea();
    auto pixelOf = [&](double x) { return QPoint(area.left() + static_cast<int>(x / 10 * area.width()), area.center().y()); };
    // Converts a panel position (top, left) to axis values, expects the call to report 1, and
    // returns x.
    auto xOf = [&](int top, int left) {
        double x = 0, y = 0;
        EXPECT_EQ(GetGraphCoordsFromPoint(p, graph, top, left, &x, &y), 1);
        return x;
    };

    g_mouseEvents.clear();
    SendMouse(widget, QEvent::MouseMove, pixelOf(5), Qt::NoButton);
    ProcessSystemEvents();
    ASSERT_EQ(g_mouseEvents.size(), 1u);
    EXPECT_EQ(g_mouseEvents[0].event, EVENT_MOUSE_MOVE);
    // data1 is the top, relative to the panel: the graph's top 20 plus the widget row.
    EXPECT_EQ(g_mouseEvents[0].data1, 20 + area.center().y()) << "top, relative to the panel";
    // The tolerance is one pixel's worth of x, 10 / width.
    EXPECT_NEAR(xOf(g_mouseEvents[0].data1, g_mouseEvents[0].data2), 5.0, 10.0 / area.width());
    int top = 0, left = 0;
    // The inverse mapping gives the panel position of a point on the axes; its left is the graph's
    // left 30 plus the pixel.
    ASSERT_EQ(GetPointFromGraphCoords(p, graph, 5.0, -50.0, &top, &left), 0);
    EXPECT_EQ(left, 30 + pixelOf(5).x());

    // Two notches away from the user over 8.
    g_mouseEvents.clear();
    // angleDelta (0, 240) is two notches at Qt's 120 per notch; a positive y means the wheel
    // turned away from the user.
    QWheelEvent wheel(QPointF(pixelOf(8)), widget->mapToGlobal(QPointF(pixelOf(8))), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    ProcessSystemEvents();
    ASSERT_EQ(g_mouseEvents.size(), 1u);
    EXPECT_EQ(g_mouseEvents[0].event, EVENT_MOUSE_WHEEL);
    // data1 carries the notch count, 2; data2 carries the left of the pointer.
    EXPECT_EQ(g_mouseEvents[0].data1, 2);
    EXPECT_NEAR(xOf(20 + area.center().y(), g_mouseEvents[0].data2), 8.0, 10.0 / area.width());
    // Focus from the wheel lets a later Escape reach the graph.
    EXPECT_TRUE(widget->hasFocus()) << "the wheel gives the graph the keyboard, for Escape";

    // A drag from 6 to 3, away from the cursor at 1: the band is drawn while
    // the mouse moves, and the range is reported on release.
    g_mouseEvents.clear();
    // The press at 6 is away from the cursor at 1, so the drag selects a range.
    SendMouse(widget, QEvent::MouseButtonPress, pixelOf(6), Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, pixelOf(3), Qt::LeftButton);
    ProcessSystemEvents();
    // Grabbed after the move and before the release, so the band must be drawn while the drag is
    // still going on.
    const QImage during = widget->grab().toImage();
    // Both points are 10 pixels below the top of the plot area: 4.5 lies inside 3..6 and 8.5 lies
    // outside.
    const QColor inBand = during.pixelColor(pixelOf(4.5).x(), area.top() + 10);
    const QColor outside = during.pixelColor(pixelOf(8.5).x(), area.top() + 10);
    EXPECT_NE(inBand, outside) << "the selected range is shown";
    SendMouse(widget, QEvent::MouseButtonRelease, pixelOf(3), Qt::LeftButton);
    ProcessSystemEvents();
    // Exactly one event, the range selection: the press and move of a range drag report nothing to
    // the callback.
    ASSERT_EQ(g_mouseEvents.size(), 1u);
    EXPECT_EQ(g_mouseEvents[0].event, EVENT_RANGE_SELECT);
    // data1 is the start (6) and data2 is the end (3), in drag order, not sorted.
    EXPECT_NEAR(xOf(20 + area.center().y(), g_mouseEvents[0].data1), 6.0, 10.0 / area.width());
    EXPECT_NEAR(xOf(20 + area.center().y(), g_mouseEvents[0].data2), 3.0, 10.0 / area.width());
    double x = 0, y = 0;
    GetGraphCursor(p, graph, 1, &x, &y);
    EXPECT_EQ(x, 1) << "a drag leaves the cursor";

    // A click without moving takes the cursor there; a press at the cursor drags it.
    g_mouseEvents.clear();
    // A press and release at the same point, away from the cursor, moves the cursor to x = 7, a
    // trace point.
    SendMouse(widget, QEvent::MouseButtonPress, pixelOf(7), Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, pixelOf(7), Qt::LeftButton);
    ProcessSystemEvents();
    GetGraphCursor(p, graph, 1, &x, &y);
    EXPECT_EQ(x, 7);
    // A click reports a value change and then a commit.
    ASSERT_EQ(g_mouseEvents.size(), 2u);
    EXPECT_EQ(g_mouseEvents[0].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_mouseEvents[1].event, EVENT_COMMIT);

    // A double click tells where; Escape comes as a key press.
    g_mouseEvents.clear();
    // A double click also produces presses and releases, so the loop searches for the double-click
    // event instead of relying on a count.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pixelOf(2));
    QTest::keyClick(widget, Qt::Key_Escape);
    ProcessSystemEvents();
    bool doubleClick = false, escape = false;
    for (const MouseEvent& e : g_mouseEvents) {
        if (e.event == EVENT_LEFT_DOUBLE_CLICK) {
            doubleClick = true;
            EXPECT_NEAR(xOf(e.data1, e.data2), 2.0, 10.0 / area.width());
        }
        // Escape arrives as a key press with VAL_ESC_KEY in data1.
        escape = escape || (e.event == EVENT_KEYPRESS && e.data1 == VAL_ESC_KEY);
    }
    EXPECT_TRUE(doubleClick);
    EXPECT_TRUE(escape);
    DiscardPanel(p);
}

// Texts along an axis in place of the numbers, drawn where their values lie;
// an empty list brings the numbers back.
TEST_F(QtToolkit, AxisLabelsAreDrawnInPlaceOfTheNumbers) {
    int p = NewPanel(0, "Times", 0, 0, 300, 440);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 10, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 400);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 250);
    // A white background makes any dark pixel beside the plot text, so ink can be counted.
    SetCtrlAttribute(p, graph, ATTR_GRAPH_BGCOLOR, 0xFFFFFF);
    SetAxisRange(p, graph, VAL_MANUAL, 0, 10, VAL_MANUAL, 0, 50);
    DisplayPanel(p);
    ProcessSystemEvents();
    tk::qt::GraphWidget* widget = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* g = dynamic_cast<tk::qt::GraphWidget*>(w)) widget = g;
    ASSERT_NE(widget, nullptr);
    const QRect area = widget->plotArea();
    // Ink left of the plot area, in the rows of a label at y.
    auto inkBeside = [&](double y) {
        const QImage image = widget->grab().toImage();
        const int row = area.top() + static_cast<int>((50 - y) / 50 * area.height());
        int ink = 0;
        for (int r = row - 4; r <= row + 4; ++r)
            for (int c = 2; c < area.left() - 6; ++c) ink += image.pixelColor(c, r).lightness() < 128;
        return ink;
    };
    // 80 lies outside the 0..50 range, so that text has no place on the axis.
    const std::vector<AxisLabel> labels = {{12.5, "04:51:40"}, {37.5, "04:52:00"}, {80, "outside"}};
    ASSERT_EQ(SetAxisLabels(p, graph, VAL_LEFT_YAXIS, labels), 0);
    ProcessSystemEvents();
    // Ink beside both labels, more than 20 dark pixels each.
    EXPECT_GT(inkBeside(12.5), 20);
    EXPECT_GT(inkBeside(37.5), 20);
    // 25 lies between the labels where a tick number would be; with labels set, no number is drawn
    // there.
    EXPECT_EQ(inkBeside(25.0), 0) << "no number where the numbers were";
    std::vector<AxisLabel> back;
    // All three labels come back, the one outside the range included, in the order given.
    ASSERT_EQ(GetAxisLabels(p, graph, VAL_LEFT_YAXIS, &back), 0);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].text, "04:52:00");
    // An empty list restores the numbers, and ink returns at 20.
    ASSERT_EQ(SetAxisLabels(p, graph, VAL_LEFT_YAXIS, {}), 0);
    ProcessSystemEvents();
    EXPECT_GT(inkBeside(20.0), 10) << "the numbers are back";
    // A label at NaN is rejected with TK_ERR_BAD_VALUE.
    EXPECT_EQ(SetAxisLabels(p, graph, VAL_LEFT_YAXIS, {{NAN, "x"}}), TK_ERR_BAD_VALUE);
    DiscardPanel(p);
}

// The id of the last menu item whose callback ran.
int g_menuItem = 0;
void RecordMenuItem(int, int item, void*, int) { g_menuItem = item; }

TEST_F(QtToolkit, MenuBarShowsMnemonicsAndCheckMarksAndRunsCallbacks) {
    int p = NewPanel(0, "Menus", 0, 0, 100, 300);
    int bar = NewMenuBar(p);
    // "__Settings" becomes "&Settings" in the menu bar, with its mnemonic.
    int settings = NewMenu(bar, "__Settings", -1);
    int scroll = NewMenuItem(bar, settings, "__Scroll mode", -1, 0, RecordMenuItem, nullptr);
    int fonts = NewMenuItem(bar, settings, "Large Fonts", -1, 0, RecordMenuItem, nullptr);
    int about = NewMenuItem(bar, settings, "About", -1, 0, RecordMenuItem, nullptr);
    // A checked item and one set explicitly unchecked; "About" is never given a check attribute.
    SetMenuBarAttribute(bar, scroll, ATTR_CHECKED, 1);
    SetMenuBarAttribute(bar, fonts, ATTR_CHECKED, 0);
    DisplayPanel(p);
    ProcessSystemEvents();
    // Maps each item text under "&Settings" to its action.
    std::map<QString, QAction*> items;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* menuBar = qobject_cast<QMenuBar*>(w))
            for (QAction* menu : menuBar->actions())
                if (menu->text() == "&Settings" && menu->menu())
                    for (QAction* item : menu->menu()->actions()) items[item->text()] = item;
    // operator[] inserts a null action for a missing text, so the ASSERT_NE catches an item that
    // is not there.
    QAction* action = items["&Scroll mode"];
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isChecked());
    // An entry with a check mark is a check item before its first tick, so
    // that a screen reader tells it as one; a plain entry is not.
    ASSERT_NE(items["Large Fonts"], nullptr);
    // Setting the check attribute to 0 still makes the item checkable, only unchecked.
    EXPECT_TRUE(items["Large Fonts"]->isCheckable());
    EXPECT_FALSE(items["Large Fonts"]->isChecked());
    ASSERT_NE(items["About"], nullptr);
    EXPECT_FALSE(items["About"]->isCheckable());
    (void)about;
    g_menuItem = 0;
    // trigger runs the callback with the item's id, as a user's choice would.
    action->trigger();
    ProcessSystemEvents();
    EXPECT_EQ(g_menuItem, scroll);
    // Clearing the attribute from the program reaches the shown action.
    SetMenuBarAttribute(bar, scroll, ATTR_CHECKED, 0);
    ProcessSystemEvents();
    EXPECT_FALSE(action->isChecked());
}

int g_commits = 0;
// Counts only commits, whatever other events the button sends.
int CountCommit(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) ++g_commits;
    return 0;
}

TEST_F(QtToolkit, ClickingAButtonCommitsAndWorkerValuesReachTheWidgets) {
    int p = NewPanel(0, "Buttons", 0, 0, 100, 200);
    // "__Quit" shows as "&Quit", the text the loop below looks for.
    int button = NewCtrl(p, CTRL_COMMAND_BUTTON, "__Quit", 10, 10);
    int text = NewCtrl(p, CTRL_STRING, "Current Time:", 60, 10);
    InstallCtrlCallback(p, button, CountCommit, nullptr);
    DisplayPanel(p);
    ProcessDrawEvents();
    g_commits = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == "&Quit") b->click();
    ProcessSystemEvents();
    // One click gives exactly one commit.
    EXPECT_EQ(g_commits, 1);

    // Statics carry the handles into the lambda, which captures nothing.
    static int s_panel, s_text;
    s_panel = p;
    s_text = text;
    int id = 0;
    CmtScheduleThreadPoolFunction(
        DEFAULT_THREAD_POOL_HANDLE,
        [](void*) {
            // The value is set from the worker thread, not the interface thread.
            SetCtrlVal(s_panel, s_text, "12:34:56");
            return 0;
        },
        nullptr, &id);
    // Events are processed while waiting, so the worker's value can reach the interface thread
    // during the wait.
    CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id, OPT_TP_PROCESS_EVENTS_WHILE_WAITING);
    ProcessSystemEvents();
    bool shown = false;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* edit = dynamic_cast<QLineEdit*>(w); edit && edit->text() == "12:34:56") shown = true;
    EXPECT_TRUE(shown);
}

// Finds the panel widget named "panel_<id>", then its direct child "ctrl_<id>". Returns nullptr
// when no panel widget has that name or the child is missing; only the first panel with the name
// is searched.
QWidget* ControlWidget(int panel, int control) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QString("panel_%1").arg(panel))
            return w->findChild<QWidget*>(QString("ctrl_%1").arg(control), Qt::FindDirectChildrenOnly);
    return nullptr;
}

struct Commit {
    int control;
    double value;
};
std::vector<Commit> g_commitsSeen;
// Ignores everything but commits, and reads the value as a double at that moment, so each record
// is the value the callback would see.
int RecordCommitValue(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    double value = 0;
    GetCtrlVal(panel, control, &value);
    g_commitsSeen.push_back({control, value});
    return 0;
}

// Acts on the widget through its accessibility interface, as a screen reader would. A failed
// ASSERT returns from this void function, and the message names the widget.
void DoAction(QWidget* widget, const QString& action) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action)) << iface->text(QAccessible::Name).toStdString();
    iface->actionInterface()->doAction(action);
}

// Whatever the user changes a control with (mouse, keyboard, a screen
// reader's action) its callback hears of it; what the program sets, it does
// not.
TEST_F(QtToolkit, UserChangesRunTheCallbackWhateverTheInputDevice) {
    int p = NewPanel(0, "Input", 0, 0, 240, 400);
    int box = NewCtrl(p, CTRL_CHECK_BOX, "SWT Man", 10, 10);
    int toggle = NewCtrl(p, CTRL_TOGGLE_BUTTON, "", 40, 10);
    SetCtrlAttribute(p, toggle, ATTR_OFF_TEXT, "Abs");
    SetCtrlAttribute(p, toggle, ATTR_ON_TEXT, "Rel");
    // The switch's off and on values are 0 and 1; its choices are read below by their texts.
    int sw = NewCtrl(p, CTRL_BINARY_SWITCH, "Freq Mode", 100, 10);
    SetCtrlAttribute(p, sw, ATTR_OFF_TEXT, "Start");
    SetCtrlAttribute(p, sw, ATTR_ON_TEXT, "Cent");
    SetCtrlAttribute(p, sw, ATTR_OFF_VALUE, 0);
    SetCtrlAttribute(p, sw, ATTR_ON_VALUE, 1);
    int slide = NewCtrl(p, CTRL_RING_SLIDE, "Connection Setup", 150, 10);
    // The first letter sets the value: G gives 0, L gives 1 and any other gives 2.
    for (const char* item : {"GPIB", "LAN", "Internal"}) InsertListItem(p, slide, -1, item, item[0] == 'G' ? 0 : item[0] == 'L' ? 1 : 2);
    int number = NewCtrl(p, CTRL_NUMERIC, "Level", 200, 10, VAL_DOUBLE);
    for (int c : {box, toggle, sw, slide, number}) InstallCtrlCallback(p, c, RecordCommitValue, nullptr);
    DisplayPanel(p);
    ProcessSystemEvents();
    g_commitsSeen.clear();
    // Returns {0, -1} when nothing was recorded, so a check on an empty record fails instead of
    // reading past the end.
    auto last = [] { return g_commitsSeen.empty() ? Commit{0, -1} : g_commitsSeen.back(); };

    // For the check box and the toggle, the toggle action sets 1, a click sets 0 and Space sets 1;
    // each must add exactly one commit.
    for (int c : {box, toggle}) {
        QWidget* w = ControlWidget(p, c);
        ASSERT_NE(w, nullptr);
        const size_t before = g_commitsSeen.size();
        DoAction(w, QAccessibleActionInterface::toggleAction());
        ProcessSystemEvents();
        ASSERT_EQ(g_commitsSeen.size(), before + 1) << "accessibility toggle of " << c;
        EXPECT_EQ(last().control, c);
        EXPECT_EQ(last().value, 1);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        ProcessSystemEvents();
        ASSERT_EQ(g_commitsSeen.size(), before + 2) << "click on " << c;
        EXPECT_EQ(last().value, 0);
        QTest::keyClick(w, Qt::Key_Space);
        ProcessSystemEvents();
        ASSERT_EQ(g_commitsSeen.size(), before + 3) << "space on " << c;
        EXPECT_EQ(last().value, 1);
    }

    // The choices of a switch and a ring slide, each read with its control's name.
    auto radio = [](QWidget* row, const QString& name) -> QRadioButton* {
        for (auto* r : row->findChildren<QRadioButton*>())
            if (r->accessibleName() == name) return r;
        return nullptr;
    };
    QRadioButton* cent = radio(ControlWidget(p, sw), "Freq Mode: Cent");
    ASSERT_NE(cent, nullptr);
    // Choosing "Cent" commits the switch's on value, 1.
    DoAction(cent, QAccessibleActionInterface::toggleAction());
    ProcessSystemEvents();
    EXPECT_EQ(last().control, sw);
    EXPECT_EQ(last().value, 1);
    QRadioButton* lan = radio(ControlWidget(p, slide), "Connection Setup: LAN");
    ASSERT_NE(lan, nullptr);
    // Choosing "LAN" commits its item value, 1.
    DoAction(lan, QAccessibleActionInterface::toggleAction());
    ProcessSystemEvents();
    EXPECT_EQ(last().control, slide);
    EXPECT_EQ(last().value, 1);

    // A screen reader sets a numeric's value.
    QAccessibleInterface* spin = QAccessible::queryAccessibleInterface(ControlWidget(p, number));
    ASSERT_NE(spin->valueInterface(), nullptr);
    // Setting the value through the accessible value interface commits 42.5.
    spin->valueInterface()->setCurrentValue(42.5);
    ProcessSystemEvents();
    EXPECT_EQ(last().control, number);
    EXPECT_EQ(last().value, 42.5);

    // The program's own changes run no callback.
    const size_t seen = g_commitsSeen.size();
    SetCtrlVal(p, box, 0);
    SetCtrlVal(p, toggle, 0);
    SetCtrlVal(p, sw, 0);
    SetCtrlIndex(p, slide, 2);
    SetCtrlVal(p, number, 7.0);
    // Events are processed twice so that anything queued during the first pass also runs before
    // commits are counted.
    ProcessSystemEvents();
    ProcessSystemEvents();
    EXPECT_EQ(g_commitsSeen.size(), seen);
    // The program's SetCtrlVal did reach the widget, without a callback.
    EXPECT_FALSE(static_cast<QCheckBox*>(ControlWidget(p, box))->isChecked());
}

// Typing a number outside the range no longer loses its last digits: it is
// held to the nearest limit, and a hint by the field tells so.
TEST_F(QtToolkit, TypedNumberOutsideTheRangeIsHeldToItWithAHint) {
    int p = NewPanel(0, "Numbers", 0, 0, 200, 300);
    int start = NewCtrl(p, CTRL_NUMERIC, "Start Freq [MHz]", 20, 10, VAL_DOUBLE);
    // Validate mode with the range -700..70000.
    SetCtrlAttribute(p, start, ATTR_CTRL_MODE, VAL_VALIDATE);
    SetCtrlAttribute(p, start, ATTR_MIN_VALUE, -700.0);
    SetCtrlAttribute(p, start, ATTR_MAX_VALUE, 70000.0);
    SetCtrlAttribute(p, start, ATTR_PRECISION, 6);
    SetCtrlVal(p, start, 80.0);
    int sweep = NewCtrl(p, CTRL_NUMERIC, "", 60, 10, VAL_DOUBLE);
    // Only a minimum; with precision 4 the hint names the limit as "0.0010".
    SetCtrlAttribute(p, sweep, ATTR_MIN_VALUE, 0.001);
    SetCtrlAttribute(p, sweep, ATTR_PRECISION, 4);
    SetCtrlVal(p, sweep, 500.0);
    int count = NewCtrl(p, CTRL_NUMERIC, "Sec", 100, 10, VAL_INTEGER);
    // Integer range 0..59.
    SetCtrlAttribute(p, count, ATTR_MIN_VALUE, 0);
    SetCtrlAttribute(p, count, ATTR_MAX_VALUE, 59);
    for (int c : {start, sweep, count}) InstallCtrlCallback(p, c, RecordCommitValue, nullptr);
    DisplayPanel(p);
    ProcessSystemEvents();

    struct Case {
        int control;
        const char* typed;
        double expected;
        const char* hintNames;   // a limit the hint names, or nullptr for no hint
    } cases[] = {
        {start, "99999", 70000, "70000"},
        {start, "-1000", -700, "-700"},
        {start, "12345.5", 12345.5, nullptr},
        {sweep, "-5", 0.001, "0.0010"},
        {count, "100", 59, "59"},
        {count, "7", 7, nullptr},
    };
    // Before each case the tooltip is hidden and the hint property cleared, so a hint left from
    // the previous case cannot pass the check.
    for (const Case& c : cases) {
        auto* spin = qobject_cast<QDoubleSpinBox*>(ControlWidget(p, c.control));
        ASSERT_NE(spin, nullptr);
        QToolTip::hideText();
        spin->setProperty("tkRangeHint", QVariant());
        g_commitsSeen.clear();
        spin->setFocus();
        // Selecting all makes the typed text replace the current value.
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        // Return ends the entry; exactly one commit must follow, whether the value was held to a
        // limit or not.
        QTest::keyClick(spin, Qt::Key_Return);
        ProcessSystemEvents();
        double value = 0;
        GetCtrlVal(p, c.control, &value);
        EXPECT_DOUBLE_EQ(value, c.expected) << c.typed;
        ASSERT_EQ(g_commitsSeen.size(), 1u) << c.typed;
        // The hint is read from the widget property and from the shown tooltip; a value within the
        // range leaves the property empty.
        const QString hint = spin->property("tkRangeHint").toString();
        if (c.hintNames) {
            EXPECT_TRUE(hint.contains(c.hintNames)) << c.typed << ": " << hint.toStdString();
            EXPECT_TRUE(QToolTip::text().contains(c.hintNames)) << c.typed << ": " << QToolTip::text().toStdString();
        } else {
            EXPECT_TRUE(hint.isEmpty()) << c.typed << ": " << hint.toStdString();
        }
    }
}

TEST_F(QtToolkit, SlidersReportTheValueTheyShow) {
    int p = NewPanel(0, "Slides", 0, 0, 200, 300);
    // A horizontal slide from -10 to 10 showing 1.
    int speed = NewCtrl(p, CTRL_NUMERIC_HSLIDE, "Speed:", 30, 10, VAL_INTEGER);
    SetCtrlAttribute(p, speed, ATTR_MIN_VALUE, -10);
    SetCtrlAttribute(p, speed, ATTR_MAX_VALUE, 10);
    SetCtrlVal(p, speed, 1);
    // A vertical slide from -200 to 0 showing -17, with no callback; it is only read through
    // accessibility.
    int line = NewCtrl(p, CTRL_NUMERIC_VSLIDE, "", 10, 200, VAL_INTEGER);
    SetCtrlAttribute(p, line, ATTR_MIN_VALUE, -200);
    SetCtrlAttribute(p, line, ATTR_MAX_VALUE, 0);
    SetCtrlVal(p, line, -17);
    InstallCtrlCallback(p, speed, RecordCommitValue, nullptr);
    DisplayPanel(p);
    ProcessSystemEvents();
    struct Case {
        int control;
        double value, min, max;
    } cases[] = {{speed, 1, -10, 10}, {line, -17, -200, 0}};
    for (const Case& c : cases) {
        // The accessible value interface must report each slide's value and range as shown.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(ControlWidget(p, c.control));
        ASSERT_NE(iface->valueInterface(), nullptr);
        EXPECT_EQ(iface->valueInterface()->currentValue().toDouble(), c.value);
        EXPECT_EQ(iface->valueInterface()->minimumValue().toDouble(), c.min);
        EXPECT_EQ(iface->valueInterface()->maximumValue().toDouble(), c.max);
    }
    // Moved by the keyboard, the value follows the position.
    g_commitsSeen.clear();
    // One step right moves the value from 1 to 2, and at least one commit follows.
    QTest::keyClick(ControlWidget(p, speed), Qt::Key_Right);
    ProcessSystemEvents();
    double value = 0;
    GetCtrlVal(p, speed, &value);
    EXPECT_EQ(value, 2);
    ASSERT_FALSE(g_commitsSeen.empty());
}

// A size of 0 hands a text back to the inherited font, so that "Large
// Fonts" switched off shows the texts as they were.
TEST_F(QtToolkit, PointSizeZeroRestoresTheInheritedFont) {
    int p = NewPanel(0, "Fonts", 0, 0, 100, 300);
    int pad = NewCtrl(p, CTRL_NUMERIC, "Primary Address", 40, 10, VAL_INTEGER);
    DisplayPanel(p);
    ProcessSystemEvents();
    QWidget* widget = ControlWidget(p, pad);
    QLabel* label = nullptr;
    // The numeric's label is the sibling QLabel whose buddy is the field.
    for (auto* l : widget->parentWidget()->findChildren<QLabel*>())
        if (l->buddy() == widget) label = l;
    ASSERT_NE(label, nullptr);
    const QFont original = widget->font(), originalLabel = label->font();
    // Both sizes grow by one point and are checked before they are reset.
    SetCtrlAttribute(p, pad, ATTR_TEXT_POINT_SIZE, original.pointSize() + 1);
    SetCtrlAttribute(p, pad, ATTR_LABEL_POINT_SIZE, originalLabel.pointSize() + 1);
    ProcessSystemEvents();
    EXPECT_EQ(widget->font().pointSize(), original.pointSize() + 1);
    EXPECT_EQ(label->font().pointSize(), originalLabel.pointSize() + 1);
    // 0 hands the field and label back to the inherited font.
    SetCtrlAttribute(p, pad, ATTR_TEXT_POINT_SIZE, 0);
    SetCtrlAttribute(p, pad, ATTR_LABEL_POINT_SIZE, 0);
    ProcessSystemEvents();
    EXPECT_EQ(widget->font(), original);
    EXPECT_EQ(label->font(), originalLabel);
    // The widget no longer holds a font of its own, so later font changes of its parent reach it
    // again.
    EXPECT_FALSE(widget->testAttribute(Qt::WA_SetFont));
}

// The user resizes a sizable window: the model moves the controls by their
// anchors, and sizes read back and bitmaps taken are the ones on the screen.
TEST_F(QtToolkit, SizablePanelFollowsTheUsersResize) {
    // The panel is 500 wide and 300 high; the resize below adds 200 to the width and 120 to the
    // height.
    int p = NewPanel(0, "Sizable", 0, 0, 300, 500);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 10, 10);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 380);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 250);
    // Anchored on all sides, the graph grows with the panel: 380 + 200 = 580 wide and 250 + 120 =
    // 370 high.
    SetCtrlAttribute(p, graph, ATTR_ANCHOR, VAL_ANCHOR_ALL);
    int button = NewCtrl(p, CTRL_COMMAND_BUTTON, "__Quit", 10, 400);
    // Anchored top and right, the button keeps its distance from the right edge: left 400 + 200 =
    // 600.
    SetCtrlAttribute(p, button, ATTR_ANCHOR, VAL_ANCHOR_TOP | VAL_ANCHOR_RIGHT);
    // Top 270, left 300; with a width of 190 its right edge is 300 + 190 - 1 = 489.
    int status = NewCtrl(p, CTRL_TEXT_MSG, "Status: Replay file: Sample recording.sft", 270, 300);
    SetCtrlAttribute(p, status, ATTR_WIDTH, 190);
    SetCtrlAttribute(p, status, ATTR_TEXT_JUSTIFY, VAL_RIGHT_JUSTIFIED);
    SetCtrlAttribute(p, status, ATTR_ANCHOR, VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM);
    // A text stretched with the panel keeps to its place and shortens what
    // does not fit.
    const std::string identification = "Rohde&Schwarz,ZRV-3,101234/007,2.41";
    int idn = NewCtrl(p, CTRL_TEXT_MSG, identification, 10, 100);
    SetCtrlAttribute(p, idn, ATTR_WIDTH, 80);
    // Anchored left and right, it widens from 80 to 280; at 80 the shown text is shortened, while
    // the accessible description keeps all of it.
    SetCtrlAttribute(p, idn, ATTR_ANCHOR, VAL_ANCHOR_LEFT | VAL_ANCHOR_RIGHT | VAL_ANCHOR_TOP);
    SetPanelAttribute(p, ATTR_SIZABLE, 1);
    SetPanelAttribute(p, ATTR_PANEL_MIN_WIDTH, 400);
    SetPanelAttribute(p, ATTR_PANEL_MIN_HEIGHT, 300);
    DisplayPanel(p);
    ProcessSystemEvents();
    QWidget* window = ControlWidget(p, graph)->window();
    // The extra height of the window beyond the panel's 300, added to every window size below.
    const int menuHeight = window->height() - 300;

    auto* idnLabel = qobject_cast<QLabel*>(ControlWidget(p, idn));
    ASSERT_NE(idnLabel, nullptr);
    EXPECT_EQ(idnLabel->width(), 80);
    EXPECT_NE(idnLabel->text().toStdString(), identification);
    EXPECT_EQ(idnLabel->accessibleDescription().toStdString(), identification);

    // A right-justified text longer than its place keeps its right edge.
    QWidget* text = ControlWidget(p, status);
    // The right edge stays put, and the width is at least the text's size hint.
    EXPECT_EQ(text->geometry().right(), 300 + 190 - 1);
    EXPECT_GE(text->width(), text->sizeHint().width());

    // Resizes the window to 700 by 420 of panel area.
    window->resize(700, 420 + menuHeight);
    int width = 0;
    // Polls with events until the model reports the new width; qWaitFor fails the ASSERT on
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ProcessSystemEvents();
        GetPanelAttribute(p, ATTR_PANEL_WIDTH, &width);
        return width == 700;
    }));
    int graphWidth = 0, graphHeight = 0, buttonLeft = 0;
    GetCtrlAttribute(p, graph, ATTR_WIDTH, &graphWidth);
    GetCtrlAttribute(p, graph, ATTR_HEIGHT, &graphHeight);
    GetCtrlAttribute(p, button, ATTR_LEFT, &buttonLeft);
    EXPECT_EQ(graphWidth, 580);
    EXPECT_EQ(graphHeight, 370);
    EXPECT_EQ(buttonLeft, 600);
    EXPECT_EQ(ControlWidget(p, graph)->size(), QSize(580, 370));
    EXPECT_EQ(ControlWidget(p, button)->x(), 600);
    // Anchored right, the text moves by 200: its right edge is 500 + 190 - 1 = 689.
    EXPECT_EQ(text->geometry().right(), 500 + 190 - 1);
    EXPECT_EQ(idnLabel->width(), 280);
    // At 280 wide the full text fits and is no longer shortened.
    EXPECT_EQ(idnLabel->text().toStdString(), identification);
    int bitmap = 0;
    // The bitmap has the on-screen size, 700 by 420, not the size the panel was created with.
    ASSERT_EQ(GetPanelDisplayBitmap(p, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    int bitmapWidth = 0, bitmapHeight = 0;
    GetBitmapData(bitmap, nullptr, nullptr, &bitmapWidth, &bitmapHeight, nullptr, nullptr, nullptr);
    EXPECT_EQ(bitmapWidth, 700);
    EXPECT_EQ(bitmapHeight, 420);
    DiscardBitmap(bitmap);

    // The window does not go below its minimum.
    EXPECT_EQ(window->minimumSize(), QSize(400, 300 + menuHeight));
    // Back to the original 500 by 300: the graph returns to 380 wide.
    window->resize(500, 300 + menuHeight);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ProcessSystemEvents();
        GetPanelAttribute(p, ATTR_PANEL_WIDTH, &width);
        return width == 500;
    }));
    GetCtrlAttribute(p, graph, ATTR_WIDTH, &graphWidth);
    EXPECT_EQ(graphWidth, 380);
}

// The save dialog adds the extension before it looks for the file, and asks
// about replacing it once, or not at all when the caller asks itself.
TEST_F(QtToolkit, SaveDialogAddsTheExtensionAndAsksOnceAboutReplacing) {
    // A scratch directory in the system temp folder, cleared first so leftovers from a previous
    // run cannot change the results.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tivarel-qt-dialog-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // An existing "old.set" makes the second and third cases pick an existing file.
    std::ofstream(dir / "old.set") << "x";
    struct Case {
        const char* typed;
        int button;
        const char* expected;
        int result;
        int questions;
    } cases[] = {
        {"my", VAL_SAVE_BUTTON, "my.set", VAL_NEW_FILE_SELECTED, 0},
        {"old", VAL_SAVE_BUTTON, "old.set", VAL_EXISTING_FILE_SELECTED, 1},
        {"old", VAL_SAVE_BUTTON | VAL_NO_OVERWRITE_PROMPT, "old.set", VAL_EXISTING_FILE_SELECTED, 0},
    };
    for (const Case& c : cases) {
        int questions = 0;
        bool typed = false;
        // Every 10 ms, answers any message box with Yes and counts it; the file dialog gets the
        // name typed once and is accepted through a queued call, which runs after this handler
        // returns.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++questions;
                box->button(QMessageBox::Yes)->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !typed) {
                typed = true;
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        user.start(10);
        std::string path;
        // A typed "my" comes back as "my.set" with VAL_NEW_FILE_SELECTED; the extension is added
        // before the dialog checks whether the file exists.
        EXPECT_EQ(FileSelectPopup(dir.string(), " *.set", "*.set", "Save the Setting file:", c.button, 0, 1, 1, 1, &path),
                  c.result)
            << c.typed;
        EXPECT_EQ(path, (dir / c.expected).string());
        // Replacing is asked about at most once; with VAL_NO_OVERWRITE_PROMPT it is not asked at
        // all.
        EXPECT_EQ(questions, c.questions) << c.typed << " " << c.button;
    }
    // The scratch directory is removed after all cases.
    std::filesystem::remove_all(dir);
}

}  // namespace
