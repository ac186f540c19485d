// Qt front end (first increment: event loop only).
#include "toolkit/model.h"

#include <QApplication>
#include <QTimer>

namespace tk {
namespace {
class QtFrontEnd : public FrontEnd {
public:
    void modelChanged() override {}
    void wake() override {
        QMetaObject::invokeMethod(qApp, [] { DispatchPending(); }, Qt::QueuedConnection);
    }
    int run() override { return QApplication::exec(); }
    void quit(int code) override { QApplication::exit(code); }
    void processNativeEvents() override { QApplication::processEvents(); }
    void syncView() override {}
    void waitForWork(double) override { QApplication::processEvents(QEventLoop::WaitForMoreEvents); }
    void messagePopup(const std::string&, const std::string&) override {}
    int confirmPopup(const std::string&, const std::string&) override { return 0; }
    int fileSelectPopup(const FileSelectRequest&, std::string*) override { return 0; }
    int popupMenu(int, int, int, int, int) override { return 0; }
    int grabPanel(int, Rect, Bitmap*) override { return TK_ERR_NO_DISPLAY; }
    int grabControl(int, int, bool, Bitmap*) override { return TK_ERR_NO_DISPLAY; }
    void screenSize(int* w, int* h) override { *w = 1280; *h = 770; }
};
}  // namespace

std::unique_ptr<FrontEnd> CreateQtFrontEnd(int argc, char** argv) {
    static int s_argc = argc;
    static char** s_argv = argv;
    if (!qApp) new QApplication(s_argc, s_argv);
    return std::make_unique<QtFrontEnd>();
}
}  // namespace tk
