// Thread pools, workers changing the model, worker popups, waits that keep
// the interface alive, and starting programs without a shell.
#include "toolkit/headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

class ToolkitThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(headless::Init(), 0); }
    void TearDown() override { CloseToolkit(); }
};

struct WorkerData {
    int panel = 0, numeric = 0, graph = 0;
    std::atomic<int> confirmAnswer{-1};
    std::atomic<bool> uiThreadSeen{false};
};

int DrawFromWorker(void* data) {
    auto* w = static_cast<WorkerData*>(data);
    std::vector<double> trace(1001);
    for (int i = 0; i < 200; ++i) {
        SetCtrlVal(w->panel, w->numeric, static_cast<double>(i));
        DeleteGraphPlot(w->panel, w->graph, -1, VAL_DELAYED_DRAW);
        trace[0] = i;
        PlotWaveform(w->panel, w->graph, trace.data(), 1001, 1, 0, 0, 1, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    }
    return 7;
}

TEST_F(ToolkitThreads, WorkersChangeControlsAndGraphsSafely) {
    WorkerData data;
    data.panel = NewPanel(0, "P", 0, 0, 300, 300);
    data.numeric = NewCtrl(data.panel, CTRL_NUMERIC, "n", 0, 0, VAL_DOUBLE);
    data.graph = NewCtrl(data.panel, CTRL_GRAPH, "", 0, 0);
    int ids[3];
    for (int& id : ids) ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, DrawFromWorker, &data, &id), 0);
    // Meanwhile the user-interface thread reads the model.
    for (int id : ids) {
        for (int i = 0; i < 50; ++i) {
            double v;
            GetCtrlVal(data.panel, data.numeric, &v);
            headless::GetPlots(data.panel, data.graph);
        }
        ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id, 0), 0);
        int result = 0;
        ASSERT_EQ(CmtGetThreadPoolFunctionReturnValue(DEFAULT_THREAD_POOL_HANDLE, id, &result), 0);
        EXPECT_EQ(result, 7);
        EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    }
    double v = 0;
    GetCtrlVal(data.panel, data.numeric, &v);
    EXPECT_EQ(v, 199);
    EXPECT_EQ(headless::GetPlots(data.panel, data.graph).size(), 1u);
}

int AskFromWorker(void* data) {
    auto* w = static_cast<WorkerData*>(data);
    w->uiThreadSeen = IsUserInterfaceThread();
    MessagePopup("Notice:", "from the worker");
    w->confirmAnswer = ConfirmPopup("Exit:", "Do you really want to exit the program?");
    return 0;
}

TEST_F(ToolkitThreads, WorkerPopupsWaitForTheAnswerOnTheInterfaceThread) {
    WorkerData data;
    headless::AnswerMessage("Notice:");
    headless::AnswerConfirm(1, "Exit:");
    int pool = 0, id = 0;
    ASSERT_EQ(CmtNewThreadPool(4, &pool), 0);
    ASSERT_EQ(CmtScheduleThreadPoolFunction(pool, AskFromWorker, &data, &id), 0);
    EXPECT_TRUE(headless::ProcessUntil([&] { return data.confirmAnswer >= 0; }, 5.0));
    EXPECT_EQ(data.confirmAnswer, 1);
    EXPECT_FALSE(data.uiThreadSeen);
    auto log = headless::PopupLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "from the worker");
    EXPECT_EQ(CmtDiscardThreadPool(pool), 0);
    EXPECT_EQ(CmtDiscardThreadPool(pool), TK_ERR_BAD_POOL);
}

std::atomic<bool> g_release{false};
int g_clicks = 0;

int WaitForRelease(void*) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 13;
}

int ReleaseOnClick(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ++g_clicks;
        g_release = true;
    }
    return 0;
}

TEST_F(ToolkitThreads, WaitingWithOptionOneKeepsTheInterfaceAlive) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int button = NewCtrl(p, CTRL_COMMAND_BUTTON, "Pause", 0, 0);
    InstallCtrlCallback(p, button, ReleaseOnClick, nullptr);
    g_release = false;
    g_clicks = 0;
    int pool = 0, id = 0;
    ASSERT_EQ(CmtNewThreadPool(4, &pool), 0);
    ASSERT_EQ(CmtScheduleThreadPoolFunction(pool, WaitForRelease, nullptr, &id), 0);
    // The user's click arrives while the interface thread waits for the worker.
    PostDeferredCall([p, button] { headless::Commit(p, button); });
    ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletion(pool, id, OPT_TP_PROCESS_EVENTS_WHILE_WAITING), 0);
    EXPECT_EQ(g_clicks, 1);
    int result = 0;
    CmtGetThreadPoolFunctionReturnValue(pool, id, &result);
    EXPECT_EQ(result, 13);
    CmtReleaseThreadPoolFunctionID(pool, id);
    EXPECT_EQ(CmtDiscardThreadPool(pool), 0);
}

TEST_F(ToolkitThreads, DiscardingAPoolWaitsForItsFunctions) {
    static std::atomic<int> finished{0};
    finished = 0;
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(2, &pool), 0);
    for (int i = 0; i < 6; ++i) {
        CmtScheduleThreadPoolFunction(
            pool,
            [](void*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ++finished;
                return 0;
            },
            nullptr, nullptr);
    }
    EXPECT_EQ(CmtDiscardThreadPool(pool), 0);
    EXPECT_EQ(finished, 6);
}

TEST_F(ToolkitThreads, QuitEndsTheEventLoop) {
    PostDeferredCall([] { QuitUserInterface(3); });
    EXPECT_EQ(RunUserInterface(), 3);
}

TEST(LaunchExecutable, HostileTextIsOneArgument) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("tivarel-launch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args.txt";
    fs::path marker = dir / "pwned";
    std::string hostile = "a b 'c' \"d\" $(touch " + marker.string() + ") `touch " + marker.string() + "`; x";
    // The program writes its arguments one per line.
    int rc = LaunchExecutable({"sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), hostile, "second"});
    ASSERT_EQ(rc, 0);
    std::string content;
    for (int i = 0; i < 200 && content.find("second") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(content, hostile + "\nsecond\n");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(LaunchExecutable({"/nonexistent/program with space"}), TK_ERR_NOT_FOUND);
    EXPECT_EQ(LaunchExecutable({"tivarel-no-such-program-$(id)"}), TK_ERR_NOT_FOUND);
    fs::remove_all(dir);
}

}  // namespace
