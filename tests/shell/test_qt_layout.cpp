// The main window's layout on the Qt front end (offscreen): the window grows
// and shrinks with the graphs and the status line taking the room, and
// "Large Fonts" can be switched on and off without texts running into each
// other.

#include <QMenuBar>
#include <QTabWidget>

#include <map>
#include <mutex>
#include <vector>

#include "tests/shell/control_geometry.h"
#include "tests/shell/test_qt_fixture.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

struct Box {
    std::string name;
    QRect rect;   // in the coordinates of the main panel's content
};

// Every visible control of the main panel and of the sheet in front, and
// every visible label, where it is drawn. Frames (which hold controls) and
// the tab control (which holds the sheets) are left out.
std::vector<Box> DrawnBoxes(QWidget* content)
{
    std::vector<Box> boxes;
    std::vector<std::pair<int, std::string>> ids;
    QWidget* window = content->window();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith("ctrl_") || !w->isVisible()) continue;
        QWidget* panel = w->parentWidget();
        if (!panel || !panel->objectName().startsWith("panel_")) continue;
        if (qobject_cast<QTabWidget*>(w) || w->metaObject()->className() == QString("QFrame")) continue;
        const QString name = panel->objectName() + "/" + w->objectName();
        boxes.push_back({name.toStdString(), QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
        for (QLabel* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == w && label->isVisible())
                boxes.push_back({name.toStdString() + " label", QRect(label->mapTo(window, QPoint(0, 0)), label->size())});
    }
    return boxes;
}

// The panels keep their fonts when they are scaled down to a small screen
// (800 x 600 here), so there texts may reach beyond their places; the
// layout is checked at the size it was designed for and larger.
bool AtDesignScale()
{
    int adjusted = 0, screenWidth = 0, screenHeight = 0;
    GetSystemAttribute(ATTR_RESOLUTION_ADJUSTMENT, &adjusted);
    GetScreenSize(&screenWidth, &screenHeight);
    return adjusted == 0 || (screenWidth >= kDesignScreenWidth && screenHeight >= kDesignScreenHeight);
}

void ExpectNoOverlap(QWidget* content, const std::string& when)
{
    if (!AtDesignScale()) return;
    const std::vector<Box> boxes = DrawnBoxes(content);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].rect.intersects(boxes[j].rect))
                << when << ": " << boxes[i].name << " meets " << boxes[j].name;
}

std::map<int, Geometry> AllGeometries(int panel)
{
    std::map<int, Geometry> all;
    std::lock_guard lock(tk::model().mutex);
    for (auto& control : tk::model().panel(panel)->controls)
        if (control) all[control->id] = {control->left, control->top, control->width, control->height};
    return all;
}

}  // namespace

TEST_F(QtWindowTest, WindowResizesWithTheGraphsAndTheStatusLine)
{
    SetCtrlVal(g_hMN, MN_TEXTMSG, "Status: Replay file: Sample recording.sft");
    SetCtrlVal(g_hMN, MN_IDN_STRING, "Rohde&Schwarz,ZRV-3,101234/007,2.41");
    // A check mark changed in the menu bar leaves the window sizable.
    SetMenuBarAttribute(g_hMenuM, M_SETTINGS_PRESET, ATTR_CHECKED, 1);
    ProcessSystemEvents();
    QWidget* window = MainWindow();
    QWidget* content = Content(g_hMN);
    const int menuHeight = window->height() - content->height();
    int width = 0, height = 0, minWidth = 0, minHeight = 0;
    GetPanelAttribute(g_hMN, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &height);
    GetPanelAttribute(g_hMN, ATTR_PANEL_MIN_WIDTH, &minWidth);
    GetPanelAttribute(g_hMN, ATTR_PANEL_MIN_HEIGHT, &minHeight);
    ASSERT_LT(minWidth, width);
    const std::map<int, Geometry> start = AllGeometries(g_hMN);
    const std::map<int, Geometry> startFS = AllGeometries(g_hFS);
    ExpectNoOverlap(content, "at the start size");

    auto resizeTo = [&](int w, int h) {
        window->resize(w, h);
        int shownWidth = 0;
        EXPECT_TRUE(WaitFor([&] {
            GetPanelAttribute(g_hMN, ATTR_PANEL_WIDTH, &shownWidth);
            return shownWidth == std::max(w, minWidth) && Content(g_hMN)->width() == shownWidth;
        }));
    };

    // Larger: the graphs and the status line take the room, the column of
    // groups moves with the right edge.
    resizeTo(1280, 800);
    const int dx = 1280 - width, dy = 800 - menuHeight - height;
    ASSERT_GT(dx, 0);
    EXPECT_EQ(GeometryOf(g_hFS, FS_GRAPH).width, startFS.at(FS_GRAPH).width + dx);
    EXPECT_EQ(GeometryOf(g_hFS, FS_GRAPH).height, startFS.at(FS_GRAPH).height + dy);
    EXPECT_EQ(Widget(g_hFS, FS_GRAPH)->width(), startFS.at(FS_GRAPH).width + dx);
    EXPECT_EQ(GeometryOf(g_hMN, MN_CONN_SET).left, start.at(MN_CONN_SET).left + dx);
    EXPECT_EQ(GeometryOf(g_hMN, MN_CONN_SET).top, start.at(MN_CONN_SET).top);
    EXPECT_EQ(GeometryOf(g_hMN, MN_TEXTMSG).width, start.at(MN_TEXTMSG).width + dx);
    QWidget* status = Widget(g_hMN, MN_TEXTMSG);
    EXPECT_GE(status->width(), status->sizeHint().width());
    EXPECT_TRUE(content->rect().contains(status->geometry())) << "status line cut off";
    // Screenshots of a sheet show it as large as it is now.
    int bitmap = 0, bitmapWidth = 0, sheetWidth = 0;
    ASSERT_EQ(GetPanelDisplayBitmap(g_hFS, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    GetBitmapData(bitmap, nullptr, nullptr, &bitmapWidth, nullptr, nullptr, nullptr, nullptr);
    DiscardBitmap(bitmap);
    GetPanelAttribute(g_hFS, ATTR_PANEL_WIDTH, &sheetWidth);
    EXPECT_EQ(bitmapWidth, sheetWidth);
    ExpectNoOverlap(content, "at 1280 x 800");

    // Smaller than the start: held to the minimum, the graphs narrower.
    resizeTo(minWidth - 40, minHeight + menuHeight - 40);
    GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &height);
    EXPECT_EQ(height, minHeight);
    EXPECT_LT(GeometryOf(g_hFS, FS_GRAPH).width, startFS.at(FS_GRAPH).width);
    EXPECT_TRUE(content->rect().contains(status->geometry()));
    ExpectNoOverlap(content, "at the smallest size");

    // Back to the start: every control where it was.
    resizeTo(width, height + menuHeight);
    EXPECT_EQ(AllGeometries(g_hMN), start);
    EXPECT_EQ(AllGeometries(g_hFS), startFS);
}

// "Large Fonts" on, off, on: the sizes come back each time, and the label of
// "Primary Address" stays clear of "TCP/IP Addr.".
TEST_F(QtWindowTest, LargeFontsSwitchOnAndOffAgain)
{
    QAction* largeFonts = nullptr;
    for (QAction* menu : MainWindow()->findChild<QMenuBar*>()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == "Large Fonts") largeFonts = item;
    ASSERT_NE(largeFonts, nullptr);
    // The three check items read as such before their first tick.
    for (QAction* menu : MainWindow()->findChild<QMenuBar*>()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == "Large Fonts" || item->text() == "Preset Instrument" ||
                    item->text() == "Scroll History Diagram") {
                    EXPECT_TRUE(item->isCheckable()) << item->text().toStdString();
                    EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
                }

    struct Text {
        QWidget* widget;
        const char* name;
    };
    const std::vector<Text> texts = {
        {Widget(g_hMN, MN_PAD), "PAD"},          {LabelOf(g_hMN, MN_PAD), "PAD label"},
        {Widget(g_hMN, MN_TCP), "TCP"},          {Widget(g_hMN, MN_START_FRQ), "START_FRQ"},
        {LabelOf(g_hMN, MN_RBW), "RBW label"},   {Widget(g_hMN, MN_X1), "X1"},
        {Widget(g_hMN, MN_RPTIME), "RPTIME"},    {Widget(g_hFS, FS_LF), "FS_LF"},
        {Widget(g_hFS, FS_GRAPH), "FS_GRAPH"},   {Widget(g_hSG, SG_MINVAL), "SG_MINVAL"},
    };
    std::vector<QFont> normal;
    for (const Text& t : texts) {
        ASSERT_NE(t.widget, nullptr) << t.name;
        normal.push_back(t.widget->font());
    }
    auto labelsApart = [&] {
        if (!AtDesignScale()) return true;
        const QRect pad = LabelOf(g_hMN, MN_PAD)->geometry(), tcp = LabelOf(g_hMN, MN_TCP)->geometry();
        return !pad.intersects(tcp) && pad.right() < tcp.left();
    };

    largeFonts->trigger();
    ProcessSystemEvents();
    EXPECT_TRUE(largeFonts->isChecked());
    std::vector<QFont> large;
    for (size_t i = 0; i < texts.size(); ++i) {
        large.push_back(texts[i].widget->font());
        EXPECT_EQ(large[i].pointSize(), normal[i].pointSize() + 1) << texts[i].name;
    }
    EXPECT_TRUE(labelsApart());
    ExpectNoOverlap(Content(g_hMN), "with large fonts");

    largeFonts->trigger();
    ProcessSystemEvents();
    EXPECT_FALSE(largeFonts->isChecked());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].widget->font(), normal[i]) << texts[i].name;

    largeFonts->trigger();
    ProcessSystemEvents();
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].widget->font(), large[i]) << texts[i].name;
    EXPECT_TRUE(labelsApart());
}
