#pragma once
// The whole window on the Qt front end (offscreen platform), started in a
// temporary working directory, with helpers that find the widget of a control
// and act as a user at the keyboard, the mouse or a screen reader.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/startup.h"
#include "ui/window.h"
#include "toolkit/model.h"
#include "toolkit/toolkit.h"

class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::ResetWindowState();
        workDir_ = std::filesystem::temp_directory_path() /
                   ("tivarel-qt-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(workDir_);
        std::filesystem::create_directories(workDir_);
        static char name[] = "test_shell_qt";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitToolkit(1, argv), 0);
        started_ = true;
        ui::Window().projectDir = workDir_.string();
        ASSERT_EQ(SetDir(ui::Window().projectDir), 0);
        ASSERT_EQ(StartTivarelWindow(), 0) << StartupErrorText();
        ProcessSystemEvents();
        ProcessDrawEvents();
    }

    void TearDown() override
    {
        if (started_) EndTivarel();
        started_ = false;
        std::filesystem::remove_all(workDir_);
    }

public:
    // The widget a panel's controls are drawn on.
    static QWidget* Content(int panel)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QString("panel_%1").arg(panel)) return w;
        return nullptr;
    }

    static QWidget* Widget(int panel, int control)
    {
        QWidget* content = Content(panel);
        return content ? content->findChild<QWidget*>(QString("ctrl_%1").arg(control), Qt::FindDirectChildrenOnly)
                       : nullptr;
    }

    // The label drawn above a control.
    static QLabel* LabelOf(int panel, int control)
    {
        QWidget* widget = Widget(panel, control);
        if (!widget) return nullptr;
        for (QLabel* label : widget->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == widget) return label;
        return nullptr;
    }

    static QWidget* MainWindow() { return Content(g_hMN)->window(); }

    static int Attribute(int panel, int control, int attribute)
    {
        int value = 0;
        GetCtrlAttribute(panel, control, attribute, &value);
        return value;
    }

    // Runs a screen reader's action ("Toggle", "Press") on a widget.
    static void DoAction(QWidget* widget, const QString& action)
    {
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action))
            << iface->text(QAccessible::Name).toStdString();
        iface->actionInterface()->doAction(action);
    }

    // Keeps the event loop going until pred holds (false after 5 s).
    static bool WaitFor(const std::function<bool()>& pred)
    {
        return QTest::qWaitFor([&] {
            ProcessSystemEvents();
            return pred();
        }, 5000);
    }

protected:
    std::filesystem::path workDir_;
    bool started_ = false;
};
