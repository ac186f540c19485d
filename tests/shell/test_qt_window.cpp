// The main window drawn by the Qt front end (offscreen platform): drawn at its
// size, and every control reachable by the mouse where it is clicked.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>
#include <mutex>
#include <string>
#include <set>
#include <vector>

#include "ui/startup.h"
#include "ui/window.h"
#include "toolkit/model.h"
#include "toolkit/toolkit.h"

TEST(QtWindow, MainPanelIsDrawnAtItsSize)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ResetWindowState();
    char name[] = "test_shell_qt";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(StartTivarel(1, argv), 0) << StartupErrorText();
    ProcessSystemEvents();

    int width = 0, height = 0;
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_WIDTH, &width), 0);
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &height), 0);

    int bitmap = 0;
    ASSERT_EQ(GetPanelDisplayBitmap(g_hMN, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    int colorTableBytes = 0, bitsBytes = 0, maskBytes = 0;
    ASSERT_EQ(GetBitmapInfo(bitmap, &colorTableBytes, &bitsBytes, &maskBytes), 0);
    int* colorTable = nullptr;
    unsigned char* bits = nullptr;
    unsigned char* mask = nullptr;
    ASSERT_EQ(AllocBitmapData(bitmap, &colorTable, &bits, &mask), 0);
    int bytesPerRow = 0, depth = 0, bmWidth = 0, bmHeight = 0;
    ASSERT_EQ(GetBitmapData(bitmap, &bytesPerRow, &depth, &bmWidth, &bmHeight, colorTable, bits, mask), 0);
    EXPECT_EQ(depth, 32);
    EXPECT_GE(bmWidth, width);   // the panel's content, perhaps with its menu bar
    EXPECT_GE(bmHeight, height);
    EXPECT_LE(bmWidth, width + 4);

    // Something is drawn: the panel is not one flat colour.
    std::set<unsigned> colours;
    for (int y = 0; y < bmHeight && colours.size() < 16; y += 7)
        for (int x = 0; x < bmWidth; x += 7) {
            const unsigned char* p = bits + y * bytesPerRow + x * 4;
            colours.insert(p[0] | p[1] << 8 | p[2] << 16);
        }
    EXPECT_GE(colours.size(), 8u);

    FreeBitmapData(colorTable, bits, mask);
    DiscardBitmap(bitmap);
    EndTivarel();
}

namespace {

bool IsInteractive(const tk::ControlState& c)
{
    switch (c.kind) {
    case CTRL_NUMERIC:
    case CTRL_STRING: return c.mode != VAL_INDICATOR;
    case CTRL_NUMERIC_HSLIDE:
    case CTRL_NUMERIC_VSLIDE:
    case CTRL_COMMAND_BUTTON:
    case CTRL_PICTURE_BUTTON:
    case CTRL_CHECK_BOX:
    case CTRL_TOGGLE_BUTTON:
    case CTRL_BINARY_SWITCH:
    case CTRL_RING:
    case CTRL_RING_SLIDE:
    case CTRL_COLOR_NUMERIC: return true;
    default: return false;
    }
}

// Where the user clicks a control's widget, in its own coordinates: the
// indicator of a check box, of every radio button of a switch or a ring
// slide; the middle of anything else.
std::vector<QPoint> ClickPoints(QWidget* widget)
{
    auto indicator = [](QWidget* w, QStyle::SubElement element) {
        QStyleOptionButton option;
        option.initFrom(w);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) option.text = button->text();
        return w->style()->subElementRect(element, &option, w).center();
    };
    if (qobject_cast<QCheckBox*>(widget)) return {indicator(widget, QStyle::SE_CheckBoxIndicator)};
    std::vector<QPoint> points;
    for (QRadioButton* radio : widget->findChildren<QRadioButton*>())
        points.push_back(radio->mapTo(widget, indicator(radio, QStyle::SE_RadioButtonIndicator)));
    if (points.empty()) points.push_back(widget->rect().center());
    return points;
}

QWidget* PanelContent(int panel)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QString("panel_%1").arg(panel)) return w;
    return nullptr;
}

}  // namespace

// No label, frame or other control lies over the place where the user
// clicks a control of the main window or of the sheet on show.
TEST(QtWindow, EveryControlIsOnTopWhereItIsClicked)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ResetWindowState();
    char name[] = "test_shell_qt";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(StartTivarel(1, argv), 0) << StartupErrorText();
    ProcessSystemEvents();
    ProcessDrawEvents();

    struct Target {
        int panel, id;
        std::string name;
    };
    std::vector<Target> targets;
    {
        std::lock_guard lock(tk::model().mutex);
        for (auto& panel : tk::model().panels) {
            if (!panel || (panel->handle != g_hMN && panel->hostPanel != g_hMN)) continue;
            for (auto& control : panel->controls)
                if (control && control->visible && IsInteractive(*control))
                    targets.push_back({panel->handle, control->id, panel->constantName + "_" + control->constantName});
        }
    }

    std::set<std::string> reached;
    for (const Target& target : targets) {
        QWidget* content = PanelContent(target.panel);
        ASSERT_NE(content, nullptr) << target.name;
        if (!content->isVisible()) continue;   // a sheet behind another tab
        auto* widget = content->findChild<QWidget*>(QString("ctrl_%1").arg(target.id), Qt::FindDirectChildrenOnly);
        ASSERT_NE(widget, nullptr) << target.name;
        ASSERT_TRUE(widget->isVisible()) << target.name;
        QWidget* window = widget->window();
        for (QPoint point : ClickPoints(widget)) {
            const QPoint inWindow = widget->mapTo(window, point);
            QWidget* hit = window->childAt(inWindow);
            EXPECT_TRUE(hit == widget || widget->isAncestorOf(hit))
                << target.name << " at " << inWindow.x() << "," << inWindow.y() << " is under "
                << (hit ? hit->metaObject()->className() : "nothing") << " "
                << (hit ? hit->objectName().toStdString() : "");
            EXPECT_EQ(QApplication::widgetAt(widget->mapToGlobal(point)), hit) << target.name;
        }
        reached.insert(target.name);
    }
    // The check box of the history diagram and the switches crowded beside
    // one another at the top right were among those tried.
    for (const char* name : {"MN_SPECDIAGCHECK", "MN_CONN_SET", "MN_MEAS_MODE"}) EXPECT_TRUE(reached.count(name)) << name;
    EndTivarel();
}
