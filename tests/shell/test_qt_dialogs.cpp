// The save dialogs of the main window on the Qt front end (offscreen), with
// a user who types a name and answers every question: the file gets its
// extension, and replacing a file asks exactly once.

#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/test_qt_fixture.h"
#include "tools/sftgen/generate.h"
#include "ui/csv_export.h"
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

// "Export Recording as CSV..." stands before "Quit" with a mnemonic of its
// own; through the Qt dialogs a user chooses a recording, the layout and the
// CSV file, sees the progress dialog and the message of the end.
TEST_F(QtWindowTest, ExportRecordingAsCsvThroughTheQtDialogs)
{
    QMenu* file = nullptr;
    for (QAction* menu : Content(g_hMN)->window()->findChild<QMenuBar*>()->actions())
        if (menu->text() == "&File") file = menu->menu();
    ASSERT_NE(file, nullptr);
    QStringList items;
    for (QAction* item : file->actions())
        if (!item->isSeparator() && item->isVisible()) items << item->text();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[items.size() - 2], "&Export Recording as CSV...");
    EXPECT_EQ(items.back(), "&Quit");

    sftgen::Options options;
    options.sections = 400;
    const std::string recording = (workDir_ / "band.sft").string();
    std::string error;
    ASSERT_TRUE(sftgen::WriteRecording(recording, options, &error)) << error;

    // Catches every progress dialog shown, however short its life.
    struct ShowWatcher : QObject {
        QStringList shown;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                if (auto* dialog = qobject_cast<QProgressDialog*>(object)) shown << dialog->windowTitle();
            return false;
        }
    } watcher;
    qApp->installEventFilter(&watcher);

    // The user: names the recording, then presses Export..., names the CSV
    // file, and reads the message at the end.
    QStringList names{QString::fromStdString(recording), "exported"};
    std::vector<std::string> messages;
    bool exportPressed = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !names.isEmpty()) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(names.takeFirst());
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (!modal && !exportPressed && CsvExportPanel() > 0) {
            for (QPushButton* button : Content(CsvExportPanel())->findChildren<QPushButton*>())
                if (button->text() == "&Export..." && button->isVisible()) {
                    exportPressed = true;
                    button->click();
                }
        }
    });
    user.start(10);
    MenuItem("&Export Recording as CSV...")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !messages.empty(); })) << names.size();
    qApp->removeEventFilter(&watcher);

    const std::filesystem::path csv = workDir_ / "exported.csv";
    EXPECT_TRUE(std::filesystem::exists(csv));
    EXPECT_EQ(messages, std::vector<std::string>{"Export Recording as CSV: 400 sweeps of band.sft are written to\n" +
                                                 csv.string() + "."});
    EXPECT_EQ(watcher.shown, QStringList{"Export Recording as CSV"});
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog*>(widget), nullptr) << "the dialog is gone at the end";
}
