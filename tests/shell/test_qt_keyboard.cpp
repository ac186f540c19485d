// The main window from the keyboard (Qt offscreen): every menu and button has
// a mnemonic of its own, Alt and that letter acts, and Tab walks the panel
// from the top left to the bottom right.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "tests/shell/test_qt_fixture.h"
#include "ui/panel_ids.h"

namespace {

QMenuBar* MenuBarOf(QWidget* window)
{
    return window->findChild<QMenuBar*>();
}

}  // namespace

TEST_F(QtWindowTest, MenusAndButtonsHaveMnemonicsOfTheirOwn)
{
    QWidget* window = MainWindow();
    std::map<QKeySequence, std::vector<QString>> owners;
    auto note = [&](const QString& text, bool required) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty()) {
            EXPECT_FALSE(required) << "no mnemonic: " << text.toStdString();
            return;
        }
        owners[key].push_back(text);
    };
    QMenuBar* menuBar = MenuBarOf(window);
    ASSERT_NE(menuBar, nullptr);
    for (QAction* menu : menuBar->actions()) note(menu->text(), true);
    // Only this window's: a dialog of its own has its own mnemonics.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->window() != window) continue;
        // Push buttons (commands and toggles) and check boxes with a text;
        // the choices of a switch are reached through their row.
        const bool required = !button->text().isEmpty() &&
                              (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button));
        note(button->text(), required);
    }
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() && label->window() == window) note(label->text(), false);
    for (const auto& [key, texts] : owners) {
        QString all;
        for (const QString& t : texts) all += " \"" + t + "\"";
        EXPECT_EQ(texts.size(), 1u) << key.toString().toStdString() << " belongs to" << all.toStdString();
    }
    EXPECT_EQ(owners[QKeySequence::mnemonic("&Start")].size(), 1u);

    // Through the shortcut map: Alt+M ticks "SWT Man" (and the field
    // follows), Alt+D the history diagram.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([] { return Attribute(g_hMN, MN_SWTIME, ATTR_VISIBLE) == 1; }));
    QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([] {
        int on = 0;
        GetCtrlVal(g_hMN, MN_SPECDIAGCHECK, &on);
        return on == 1;
    }));
}

namespace {

// The control a focused widget belongs to, as (panel, id).
std::pair<int, int> ControlOf(QWidget* widget)
{
    for (QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget()) {
        const QString name = w->objectName();
        const QString parent = w->parentWidget()->objectName();
        if (name.startsWith("ctrl_") && parent.startsWith("panel_"))
            return {parent.mid(6).toInt(), name.mid(5).toInt()};
    }
    return {0, 0};
}

}  // namespace

TEST_F(QtWindowTest, TabFollowsThePanelFromTopLeftToBottomRight)
{
    QWidget* window = MainWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window; }));

    struct Place {
        int top, left;
        bool column;   // the column of groups at the right
    };
    std::map<int, Place> places;
    std::vector<int> reachable;
    int groupLeft = 0;
    GetCtrlAttribute(g_hMN, MN_DECORATION_9, ATTR_LEFT, &groupLeft);
    {
        std::lock_guard lock(tk::model().mutex);
        for (auto& control : tk::model().panel(g_hMN)->controls) {
            if (!control) continue;
            places[control->id] = {control->top, control->left, control->left >= groupLeft};
            QWidget* widget = Widget(g_hMN, control->id);
            if (widget && widget->isVisible() && widget->isEnabled() && control->mode != VAL_INDICATOR &&
                control->kind != CTRL_TEXT_MSG && control->kind != CTRL_DECORATION && control->kind != CTRL_PICTURE)
                reachable.push_back(control->id);
        }
    }

    Widget(g_hMN, MN_TIME)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return ControlOf(QApplication::focusWidget()).second == MN_TIME; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    std::vector<int> visited{MN_TIME};
    for (int step = 0; step < 200; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ProcessSystemEvents();
        // In a row of choices Tab stops at the chosen one.
        if (auto* radio = qobject_cast<QRadioButton*>(QApplication::focusWidget())) {
            EXPECT_TRUE(radio->isChecked()) << radio->accessibleName().toStdString();
        }
        auto [panel, id] = ControlOf(QApplication::focusWidget());
        if (panel != g_hMN) id = MN_CANVAS;   // inside a graph sheet
        if (id == MN_TIME) break;
        if (id != 0 && id != visited.back()) visited.push_back(id);
    }

    // Every control that takes input is reached once, and nothing else.
    for (int id : reachable) EXPECT_EQ(std::count(visited.begin(), visited.end(), id), 1) << "control " << id;
    for (int id : visited)
        EXPECT_TRUE(id == MN_CANVAS || std::count(reachable.begin(), reachable.end(), id) == 1) << "control " << id;
    // The part left of the groups first, then the groups; each from the top
    // row down and each row from left to right.
    int fy = 0;
    GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &fy);
    const int rowTolerance = 8 * fy / 632 + 1;
    for (size_t i = 1; i < visited.size(); ++i) {
        const Place& a = places[visited[i - 1]];
        const Place& b = places[visited[i]];
        const bool sameRow = std::abs(a.top - b.top) <= rowTolerance;
        const bool inOrder = b.column != a.column ? b.column
                                                  : (sameRow ? b.left > a.left : b.top > a.top);
        EXPECT_TRUE(inOrder) << "control " << visited[i - 1] << " (" << a.top << ", " << a.left << ") before "
                             << visited[i] << " (" << b.top << ", " << b.left << ")";
    }
}

// Typed out of range, a field of the main window takes its limit, never the
// first digits of what was typed.
TEST_F(QtWindowTest, TypedValuesAreHeldToTheFieldsRange)
{
    QWidget* window = MainWindow();
    QApplication::setActiveWindow(window);
    SetCtrlVal(g_hMN, MN_SWT, 1);
    SetCtrlAttribute(g_hMN, MN_SWTIME, ATTR_VISIBLE, 1);
    ProcessSystemEvents();
    const struct {
        int id;
        const char* typed;
        double expected;
    } cases[] = {
        {MN_START_FRQ, "99999", 70000.0},
        {MN_REFLEV, "500", 107.0},
        {MN_SWTIME, "-5", 0.001},
    };
    for (const auto& c : cases) {
        auto* spin = qobject_cast<QAbstractSpinBox*>(Widget(g_hMN, c.id));
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        QTest::keyClick(spin, Qt::Key_Return);
        ProcessSystemEvents();
        double value = 0;
        GetCtrlVal(g_hMN, c.id, &value);
        EXPECT_DOUBLE_EQ(value, c.expected) << c.typed;
    }
}
