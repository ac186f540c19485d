// Leaving Tivarel: the "Exit:" question, by the Quit button, the window's
// close box and the menu; a "no" leaves everything as it was.

#include <filesystem>

#include "test_shell_fixture.h"
#include "ui/panel_ids.h"

namespace {

constexpr int kLoopStillRunning = 7;

// Runs action inside the event loop; if the loop is still running afterwards,
// ends it with kLoopStillRunning. Returns the loop's code.
int RunInEventLoop(std::function<void()> action)
{
    PostDeferredCall(std::move(action));
    PostDeferredCall([] { QuitUserInterface(kLoopStillRunning); });
    return RunTivarel();
}

int ExitQuestions()
{
    int count = 0;
    for (const headless::PopupRecord& popup : headless::PopupLog()) {
        if (popup.kind == headless::PopupKind::Confirm && popup.title == "Exit:") {
            EXPECT_EQ(popup.text, "Do you really want to exit the program?");
            ++count;
        }
    }
    return count;
}

}  // namespace

TEST_F(ShellTest, DecliningTheExitQuestionKeepsRunningAndSavesNothing)
{
    headless::AnswerConfirm(0, "Exit:");
    const int code = RunInEventLoop([] { headless::Press(g_hMN, MN_QUIT); });
    EXPECT_EQ(code, kLoopStillRunning);
    EXPECT_EQ(ExitQuestions(), 1);
    EXPECT_FALSE(std::filesystem::exists(workDir_ / "defaults.set"));
    EXPECT_TRUE(headless::ScriptErrors().empty());
}

TEST_F(ShellTest, QuitPathsAskAndEndTheEventLoopWithZero)
{
    const struct {
        const char* path;
        std::function<void()> action;
    } cases[] = {
        {"Quit button", [] { headless::Press(g_hMN, MN_QUIT); }},
        {"close box of the main window", [] { headless::ClosePanel(g_hMN); }},
        {"File menu", [] { headless::ChooseMenuItem(g_hMenuM, M_FILE_QUIT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        headless::ClearPopupLog();
        headless::AnswerConfirm(1, "Exit:");
        EXPECT_EQ(RunInEventLoop(c.action), 0);
        EXPECT_EQ(ExitQuestions(), 1);
        EXPECT_EQ(headless::PendingAnswers(), 0);
    }
    EXPECT_TRUE(headless::ScriptErrors().empty());
}
