// The save dialogs of the main window on the Qt front end (offscreen), with
// a user who types a name and answers every question: the file gets its
// extension, and replacing a file asks exactly once.

#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/test_qt_fixture.h"
#include "ui/panel_ids.h"

namespace {

// A user at the dialogs: types `name` into the first file dialog and
// accepts it, and answers yes (or OK) to every question box, noting its title.
class DialogUser {
public:
    explicit DialogUser(QString name) : name_(std::move(name))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
        timer_.start(10);
    }
    std::vector<std::string> questions;
    bool typed = false;

private:
    void Act()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions.push_back(box->windowTitle().toStdString());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !typed) {
            typed = true;
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name_);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    }

    QString name_;
    QTimer timer_;
};

QAction* MenuItem(const QString& text)
{
    for (QAction* menu : QtWindowTest::Content(g_hMN)->window()->findChild<QMenuBar*>()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == text) return item;
    return nullptr;
}

}  // namespace

TEST_F(QtWindowTest, SaveDialogsAddTheExtensionAndAskOnceBeforeReplacing)
{
    QApplication::setActiveWindow(MainWindow());
    ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == MainWindow(); }));

    // Save Setups "my" writes "my.set", which Load lists.
    {
        DialogUser user("my");
        MenuItem("Save Setups")->trigger();
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(workDir_ / "my.set"); }));
        EXPECT_TRUE(user.questions.empty());
        EXPECT_FALSE(std::filesystem::exists(workDir_ / "my"));
    }
    // Saving over it asks once, in the dialog.
    {
        const auto written = std::filesystem::last_write_time(workDir_ / "my.set");
        std::filesystem::last_write_time(workDir_ / "my.set", written - std::chrono::hours(1));
        DialogUser user("my");
        MenuItem("Save Setups")->trigger();
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::last_write_time(workDir_ / "my.set") >= written; }));
        EXPECT_EQ(user.questions.size(), 1u);
    }
    // A screenshot "hist" is "hist.jpg"; the only box is the one saying it was saved.
    {
        DialogUser user("hist");
        MenuItem("Save History Screenshot")->trigger();
        ASSERT_TRUE(WaitFor([&] { return user.questions.size() == 1; }));
        EXPECT_TRUE(std::filesystem::exists(workDir_ / "hist.jpg"));
        EXPECT_FALSE(std::filesystem::exists(workDir_ / "hist"));
    }
}

// The record file dialog takes "rec2" as "rec2.sft"; for a file that exists
// only the program asks, "over-write(yes) or append(no)".
TEST_F(QtWindowTest, RecordFileDialogAddsTheExtensionAndAsksOnlyTheProgramsQuestion)
{
    QApplication::setActiveWindow(MainWindow());
    DoAction(Widget(g_hMN, MN_RPCHECK), QAccessibleActionInterface::toggleAction());
    ProcessSystemEvents();
    ASSERT_EQ(Attribute(g_hMN, MN_RPCONFIGURE, ATTR_DIMMED), 0);
    {
        DialogUser user("rec2");
        static_cast<QPushButton*>(Widget(g_hMN, MN_RPCONFIGURE))->click();
        ASSERT_TRUE(WaitFor([&] { return ui::Window().recordFile == (workDir_ / "rec2.sft").string(); })) << ui::Window().recordFile;
        EXPECT_TRUE(user.questions.empty());
    }
    std::ofstream(workDir_ / "old.sft") << "x";
    {
        DialogUser user("old");
        static_cast<QPushButton*>(Widget(g_hMN, MN_RPCONFIGURE))->click();
        ASSERT_TRUE(WaitFor([&] { return ui::Window().recordFile == (workDir_ / "old.sft").string(); })) << ui::Window().recordFile;
        EXPECT_EQ(user.questions, std::vector<std::string>{"FILE CREATION ERROR"});
    }
}
