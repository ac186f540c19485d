// The main window as a screen reader meets it (Qt offscreen, the accessibility
// interfaces driven in-process): actions reach the callbacks as clicks do,
// and every control is named as a person reads it.

#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>

#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

#include "tests/shell/test_qt_fixture.h"
#include "ui/panel_ids.h"

namespace {

QRadioButton* Choice(QWidget* row, const QString& name)
{
    for (auto* radio : row->findChildren<QRadioButton*>())
        if (radio->accessibleName() == name) return radio;
    return nullptr;
}

}  // namespace

// "Toggle" on a check box, a toggle button or a radio button has the effect a
// click has: the callback runs.
TEST_F(QtWindowTest, AccessibilityActionsActAsClicks)
{
    const QString toggle = QAccessibleActionInterface::toggleAction();

    // Record and play on: Conf and Record come alive, as after a click.
    ASSERT_EQ(Attribute(g_hMN, MN_RPCONFIGURE, ATTR_DIMMED), 1);
    DoAction(Widget(g_hMN, MN_RPCHECK), toggle);
    ProcessSystemEvents();
    EXPECT_EQ(Attribute(g_hMN, MN_RPCONFIGURE, ATTR_DIMMED), 0);
    EXPECT_EQ(Attribute(g_hMN, MN_RPRECORD, ATTR_DIMMED), 0);
    QTest::mouseClick(Widget(g_hMN, MN_RPCHECK), Qt::LeftButton, {}, Widget(g_hMN, MN_RPCHECK)->rect().center());
    ProcessSystemEvents();
    EXPECT_EQ(Attribute(g_hMN, MN_RPCONFIGURE, ATTR_DIMMED), 1);

    // SWT Man shows the manual sweep-time field.
    ASSERT_EQ(Attribute(g_hMN, MN_SWTIME, ATTR_VISIBLE), 0);
    DoAction(Widget(g_hMN, MN_SWT), toggle);
    ProcessSystemEvents();
    EXPECT_EQ(Attribute(g_hMN, MN_SWTIME, ATTR_VISIBLE), 1);
    EXPECT_EQ(Attribute(g_hMN, MN_SWT_IND, ATTR_VISIBLE), 0);
    EXPECT_TRUE(Widget(g_hMN, MN_SWTIME)->isVisible());

    // Abs/Rel: the level read-out of marker 2 becomes relative.
    DoAction(Widget(g_hMN, MN_RELA01), toggle);
    ProcessSystemEvents();
    std::string unit;
    GetCtrlAttribute(g_hMN, MN_Y2, ATTR_LABEL_TEXT, &unit);
    EXPECT_EQ(unit, "dB");

    // Freq Mode "Cent": centre and span take over from start and stop.
    QRadioButton* cent = Choice(Widget(g_hMN, MN_STARTSTOP), "Freq Mode: Cent");
    ASSERT_NE(cent, nullptr);
    DoAction(cent, toggle);
    ProcessSystemEvents();
    EXPECT_EQ(Attribute(g_hMN, MN_CENT_FRQ, ATTR_DIMMED), 0);
    EXPECT_EQ(Attribute(g_hMN, MN_START_FRQ, ATTR_DIMMED), 1);

    // The Analyzer/FFT button: FFT mode shows the FFT reference level.
    DoAction(Widget(g_hMN, MN_ANAMODE), toggle);
    ProcessSystemEvents();
    int fft = 0;
    GetCtrlVal(g_hMN, MN_ANAMODE, &fft);
    EXPECT_EQ(fft, 1);
    EXPECT_EQ(Attribute(g_hMN, MN_REFLEV_FFT, ATTR_VISIBLE), 1);
    EXPECT_EQ(Attribute(g_hMN, MN_REFLEV, ATTR_VISIBLE), 0);
    // FFT mode clears SWT Man itself; the program's change runs no callback.
    int manual = 1;
    GetCtrlVal(g_hMN, MN_SWT, &manual);
    EXPECT_EQ(manual, 0);
    EXPECT_FALSE(static_cast<QAbstractButton*>(Widget(g_hMN, MN_SWT))->isChecked());
}

namespace {

struct Node {
    QAccessibleInterface* iface;
    QString name;
    QAccessible::Role role;
};

void Walk(QAccessibleInterface* iface, std::vector<Node>* out, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 30) return;
    out->push_back({iface, iface->text(QAccessible::Name), iface->role()});
    for (int i = 0; i < iface->childCount(); ++i) Walk(iface->child(i), out, depth + 1);
}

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

}  // namespace

// The accessibility tree of the main window, as a screen reader walks it.
TEST_F(QtWindowTest, AccessibilityTreeNamesEveryControlAsAPersonReadsIt)
{
    struct Control {
        int panel;
        tk::ControlState state;
    };
    std::vector<Control> controls;
    std::set<QString> constantNames, labels;
    {
        std::lock_guard lock(tk::model().mutex);
        for (auto& panel : tk::model().panels) {
            if (!panel) continue;
            for (auto& control : panel->controls) {
                if (!control) continue;
                controls.push_back({panel->handle, *control});
                constantNames.insert(QString::fromStdString(control->constantName));
                labels.insert(QString::fromStdString(tk::PlainLabel(control->label)).trimmed());
            }
        }
    }

    std::vector<Node> nodes;
    Walk(QAccessible::queryAccessibleInterface(MainWindow()), &nodes);
    ASSERT_GT(nodes.size(), 60u);

    // No internal constant name shows through anywhere.
    const std::regex constantLike("[A-Z][A-Z0-9]*_[A-Z0-9_]+");
    for (const Node& node : nodes) {
        if (labels.count(node.name)) continue;   // "RBW" is both
        EXPECT_FALSE(constantNames.count(node.name)) << node.name.toStdString();
        EXPECT_FALSE(std::regex_match(node.name.toStdString(), constantLike)) << node.name.toStdString();
    }

    // Buttons of every kind are told apart by their names.
    std::map<QString, int> buttonNames;
    for (const Node& node : nodes) {
        if (!qobject_cast<QAbstractButton*>(node.iface->object())) continue;
        EXPECT_FALSE(node.name.isEmpty()) << node.iface->object()->objectName().toStdString();
        ++buttonNames[node.name];
    }
    for (const auto& [name, count] : buttonNames) EXPECT_EQ(count, 1) << name.toStdString();
    for (const char* name : {"Start", "Stop", "Stop playing or recording", "Freq Mode: Start", "Play", "Record"})
        EXPECT_EQ(buttonNames.count(name), 1u) << name;

    // The marker read-outs by their axis names; the unit is their description.
    const struct {
        int id;
        const char* name;
        const char* unit;
    } readouts[] = {{MN_X1, "x1", "MHz"}, {MN_Y1, "y1", "dBm"}, {MN_X2, "x2", "MHz"}, {MN_Y2, "y2", "dBm"}};
    for (const auto& r : readouts) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Widget(g_hMN, r.id));
        EXPECT_EQ(iface->text(QAccessible::Name), r.name);
        EXPECT_EQ(iface->text(QAccessible::Description), r.unit);
    }

    for (const Control& c : controls) {
        QWidget* widget = Widget(c.panel, c.state.id);
        if (!widget) continue;   // timers
        const std::string where = c.state.constantName;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr) << where;
        if (IsInteractive(c.state) && c.state.kind != CTRL_RING) {
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << where;
        }

        // A combo box is announced by the label it is labelled by.
        if (qobject_cast<QComboBox*>(widget) || c.state.kind == CTRL_RING_SLIDE) {
            const auto labels = iface->relations(QAccessible::Label);
            ASSERT_EQ(labels.size(), 1) << where;
            EXPECT_EQ(labels.first().first->text(QAccessible::Name).trimmed(),
                      QString::fromStdString(tk::AccessibleName(c.state)))
                << where;
        }
        // A slider reads the value it shows.
        if (qobject_cast<QSlider*>(widget)) {
            ASSERT_NE(iface->valueInterface(), nullptr) << where;
            double value = 0;
            GetCtrlVal(c.panel, c.state.id, &value);
            EXPECT_EQ(iface->valueInterface()->currentValue().toDouble(), value) << where;
        }
    }
    QAccessibleInterface* speed = QAccessible::queryAccessibleInterface(Widget(g_hMN, MN_RPSPEEDSLIDE));
    EXPECT_EQ(speed->valueInterface()->currentValue().toInt(), 1);
}
