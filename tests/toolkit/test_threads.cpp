// Thread pools, workers changing the model, worker popups, waits that keep
// the interface alive, and starting programs without a shell.
#include "toolkit/headless.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Each test starts from a freshly initialised headless toolkit and closes it afterwards;
// CloseToolkit drops queued events, shuts down the pools and clears panels, menu bars, bitmaps and
// progress dialogs, so none of these carry over into the next test.
class ToolkitThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(headless::Init(), 0); }
    void TearDown() override { CloseToolkit(); }
};

// Shared by the test thread and the pool workers. The handles are written before any worker is
// scheduled and are only read afterwards. The two flags are atomic because a worker writes them
// while the interface thread polls them.
struct WorkerData {
    int panel = 0, numeric = 0, graph = 0;
    std::atomic<int> confirmAnswer{-1};
    std::atomic<bool> uiThreadSeen{false};
};

// Each worker writes the numeric 200 times and, each time, removes every plot and adds one
// 1001-point waveform whose first sample is i. The return value 7 lets the test check that a
// function's result passes through the pool.
int DrawFromWorker(void* data) {
    auto* w = static_cast<WorkerData*>(data);
    std::vector<double> trace(1001);
    for (int i = 0; i < 200; ++i) {
        SetCtrlVal(w->panel, w->numeric, static_cast<double>(i));
        // A handle of -1 clears every plot. The refresh mode is ignored because redraws are always
        // coalesced.
        DeleteGraphPlot(w->panel, w->graph, -1, VAL_DELAYED_DRAW);
        trace[0] = i;
        // The pointer overload copies the samples, so overwriting trace[0] in the next round
        // leaves the plot just added unchanged.
        PlotWaveform(w->panel, w->graph, trace.data(), 1001, 1, 0, 0, 1, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    }
    return 7;
}

// Three workers change one panel while the interface thread keeps reading the same controls. The
// test checks every call's result, then the value and plot count left behind.
TEST_F(ToolkitThreads, WorkersChangeControlsAndGraphsSafely) {
    WorkerData data;
    data.panel = NewPanel(0, "P", 0, 0, 300, 300);
    data.numeric = NewCtrl(data.panel, CTRL_NUMERIC, "n", 0, 0, VAL_DOUBLE);
    data.graph = NewCtrl(data.panel, CTRL_GRAPH, "", 0, 0);
    int ids[3];
    // Each schedule fills one element of ids. That id is needed later to wait for the function,
    // read its result and release it.
    for (int& id : ids) ASSERT_EQ(CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, DrawFromWorker, &data, &id), 0);
    // Meanwhile the user-interface thread reads the model.
    for (int id : ids) {
        // These reads only exercise access while the workers are writing. Their results are thrown
        // away.
        for (int i = 0; i < 50; ++i) {
            double v;
            GetCtrlVal(data.panel, data.numeric, &v);
            headless::GetPlots(data.panel, data.graph);
        }
        // Option 0 waits without dispatching interface events.
        ASSERT_EQ(CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id, 0), 0);
        int result = 0;
        ASSERT_EQ(CmtGetThreadPoolFunctionReturnValue(DEFAULT_THREAD_POOL_HANDLE, id, &result), 0);
        EXPECT_EQ(result, 7);
        EXPECT_EQ(CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id), 0);
    }
    double v = 0;
    GetCtrlVal(data.panel, data.numeric, &v);
    // Every worker's last write is i = 199, so the value is 199 whichever worker finished last.
    EXPECT_EQ(v, 199);
    EXPECT_EQ(headless::GetPlots(data.panel, data.graph).size(), 1u);
}

// Runs on a pool thread and records whether the toolkit counts that thread as the interface
// thread. Both popups go through RunOnUiThread, which queues the work and blocks this worker until
// the interface thread has run it.
int AskFromWorker(void* data) {
    auto* w = static_cast<WorkerData*>(data);
    w->uiThreadSeen = IsUserInterfaceThread();
    MessagePopup("Notice:", "from the worker");
    // confirmAnswer stays -1 until the confirm returns. The test's ProcessUntil condition watches
    // for that change.
    w->confirmAnswer = ConfirmPopup("Exit:", "Do you really want to exit the program?");
    return 0;
}

TEST_F(ToolkitThreads, WorkerPopupsWaitForTheAnswerOnTheInterfaceThread) {
    WorkerData data;
    // Registered before the worker is scheduled, so the answers are in place before either popup
    // is asked.
    headless::AnswerMessage("Notice:");
    headless::AnswerConfirm(1, "Exit:");
    int pool = 0, id = 0;
    ASSERT_EQ(CmtNewThreadPool(4, &pool), 0);
    ASSERT_EQ(CmtScheduleThreadPoolFunction(pool, AskFromWorker, &data, &id), 0);
    // The popups are events queued for this thread. Unless this thread dispatches them, the worker
    // never gets its answer. The wait gives up after 5 seconds.
    EXPECT_TRUE(headless::ProcessUntil([&] { return data.confirmAnswer >= 0; }, 5.0));
    EXPECT_EQ(data.confirmAnswer, 1);
    // A pool thread is not the thread that called Start, so IsUserInterfaceThread is false there.
    EXPECT_FALSE(data.uiThreadSeen);
    auto log = headless::PopupLog();
    // The message popup comes first and the confirm second, so the log holds exactly two entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "from the worker");
    EXPECT_EQ(CmtDiscardThreadPool(pool), 0);
    // After the first discard the handle is no longer a valid pool.
    EXPECT_EQ(CmtDiscardThreadPool(pool), TK_ERR_BAD_POOL);
}

// Shared through globals because the pool function gets a null data pointer. g_release is atomic
// because the worker polls it from another thread.
std::atomic<bool> g_release{false};
int g_clicks = 0;

// Polls every millisecond until the button callback sets the flag, then returns 13.
int WaitForRelease(void*) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 13;
}

// Only EVENT_COMMIT counts as a click. Every other event is ignored.
int ReleaseOnClick(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ++g_clicks;
        g_release = true;
    }
    return 0;
}

// The worker can finish only after the click. The click is itself a queued event, so the wait
// returns only if it dispatches events while it waits.
TEST_F(ToolkitThreads, WaitingWithOptionOneKeepsTheInterfaceAlive) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int button = NewCtrl(p, CTRL_COMMAND_BUTTON, "Pause", 0, 0);
    InstallCtrlCallback(p, button, ReleaseOnClick, nullptr);
    g_release = false;
    g_clicks = 0;
    int pool = 0, id = 0;
    ASSERT_EQ(CmtNewThreadPool(4, &pool), 0);
    // The click is queued on the next line but runs only when the waiting call below dispatches
    // the queue.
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
    // Static, so the lambda below can reach it without a capture. A lambda without captures
    // converts to a plain function pointer.
    static std::atomic<int> finished{0};
    finished = 0;
    int pool = 0;
    ASSERT_EQ(CmtNewThreadPool(2, &pool), 0);
    // Six 10 ms functions go to a pool of two threads. The discard must not return until all six
    // have run.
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
    // The deferred call runs inside the loop. It stores 3 as the quit code, which RunUserInterface
    // then returns.
    PostDeferredCall([] { QuitUserInterface(3); });
    EXPECT_EQ(RunUserInterface(), 3);
}

TEST(LaunchExecutable, HostileTextIsOneArgument) {
    namespace fs = std::filesystem;
    // Putting the process id in the name keeps concurrent test runs apart.
    fs::path dir = fs::temp_directory_path() / ("tivarel-launch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args.txt";
    fs::path marker = dir / "pwned";
    // Contains spaces, quotes, command substitution and a semicolon. If any shell parsed this
    // text, the touch commands would create the marker file.
    std::string hostile = "a b 'c' \"d\" $(touch " + marker.string() + ") `touch " + marker.string() + "`; x";
    // The program writes its arguments one per line.
    int rc = LaunchExecutable({"sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), hostile, "second"});
    // In the script, $0 is the output path, "$@" is the hostile text followed by "second", and
    // printf writes one argument per line.
    ASSERT_EQ(rc, 0);
    std::string content;
    // The test does not assume the program has finished when LaunchExecutable returns. It re-reads
    // the file up to 200 times, 10 ms apart, until the last argument appears.
    for (int i = 0; i < 200 && content.find("second") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(content, hostile + "\nsecond\n");
    EXPECT_FALSE(fs::exists(marker));
    // A name containing a space or $(id) must be reported as not found, not split into words or
    // expanded.
    EXPECT_EQ(LaunchExecutable({"/nonexistent/program with space"}), TK_ERR_NOT_FOUND);
    EXPECT_EQ(LaunchExecutable({"tivarel-no-such-program-$(id)"}), TK_ERR_NOT_FOUND);
    fs::remove_all(dir);
}

// The window blocks its termination signals for a thread that takes them;
// a program it starts (the help viewer) must not inherit that, or it could
// not be ended with kill or a logout.
TEST(LaunchExecutable, TheProgramStartsWithNoSignalBlockedOrIgnored) {
    namespace fs = std::filesystem;
    // Blocks SIGTERM and SIGINT in this thread and ignores SIGHUP just for the launch, then
    // restores both. The child reports its own masks.
    fs::path out = fs::temp_directory_path() / ("tivarel-launch-signals-" + std::to_string(::getpid()));
    sigset_t terms, before;
    sigemptyset(&terms);
    sigaddset(&terms, SIGTERM);
    sigaddset(&terms, SIGINT);
    pthread_sigmask(SIG_BLOCK, &terms, &before);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &previous);
    // The script writes to a .part file and renames it, so a reader sees either no file or the
    // complete file.
    int rc = LaunchExecutable({"sh", "-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status > \"$0.part\" && mv \"$0.part\" \"$0\"",
                               out.string()});
    sigaction(SIGHUP, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_EQ(rc, 0);
    std::string content;
    // Because of the rename, the first non-empty read already holds both mask lines.
    for (int i = 0; i < 200 && content.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Bit n-1 of each mask stands for signal n.
    auto mask = [&](const std::string& name) {
        // Reads the 16 hex digits after "Name:\t". If the line is missing, every bit is reported
        // set, so the checks below fail instead of passing.
        std::size_t at = content.find(name + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(content.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    // With SIGHUP 1, SIGINT 2 and SIGTERM 15, this is bits 0, 1 and 14.
    const unsigned long long terminations = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    EXPECT_EQ(mask("SigBlk") & terminations, 0u) << content;
    EXPECT_EQ(mask("SigIgn") & terminations, 0u) << content;
    fs::remove(out);
}

}  // namespace

// A worker reports its progress itself and reads the user's Cancel from the
// answer; the dialog stays until its owner discards it.
TEST_F(ToolkitThreads, AWorkerReportsProgressAndSeesTheUsersCancel) {
    // The last argument 1 gives the dialog a Cancel button. The "Fixed" dialog below passes 0 and
    // cannot be cancelled.
    const int dialog = CreateProgressDialog("Export Recording as CSV", "Exporting band.sft", 1);
    ASSERT_GT(dialog, 0);
    EXPECT_EQ(headless::OpenProgressDialogs(), 1);
    // Arranges for the Cancel to meet the update that reaches 40 %, as the expectation below
    // checks.
    headless::CancelProgressAt(40);
    std::atomic<int> stoppedAt{-1};
    // Steps by 5 % and stops at the first update that returns 1.
    std::thread worker([&] {
        for (int percent = 0; percent <= 100; percent += 5) {
            if (UpdateProgressDialog(dialog, percent) == 1) {
                stoppedAt = percent;
                return;
            }
        }
    });
    worker.join();
    EXPECT_EQ(stoppedAt, 40) << "the update that reached 40 % met the Cancel";
    EXPECT_EQ(UpdateProgressDialog(dialog, 45), 1) << "a Cancel is kept";

    std::vector<headless::ProgressRecord> log = headless::ProgressLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Export Recording as CSV");
    EXPECT_EQ(log[0].message, "Exporting band.sft");
    // Every percent passed is logged, including the 45 sent after the Cancel.
    EXPECT_EQ(log[0].percents, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45}));
    EXPECT_TRUE(log[0].cancelled);
    EXPECT_FALSE(log[0].discarded);

    // Discarding ends the open count but keeps the log entry, now marked discarded.
    EXPECT_EQ(DiscardProgressDialog(dialog), 0);
    EXPECT_EQ(headless::OpenProgressDialogs(), 0);
    EXPECT_TRUE(headless::ProgressLog()[0].discarded);
    // After the discard the handle is invalid for both update and discard.
    EXPECT_EQ(UpdateProgressDialog(dialog, 50), TK_ERR_BAD_VALUE);
    EXPECT_EQ(DiscardProgressDialog(dialog), TK_ERR_BAD_VALUE);

    // Held to 0 … 100; a new message replaces the old; Cancel at once; a
    // dialog without a Cancel button cannot be cancelled.
    const int second = CreateProgressDialog("Second", "first step", 1);
    EXPECT_NE(second, dialog) << "handles are not used again";
    // The value 250 is held to 100 and the message is replaced. The -3 below is held to 0. With
    // the creation's 0, the log reads {0, 100, 0, 10}.
    EXPECT_EQ(UpdateProgressDialog(second, 250, "second step"), 0);
    EXPECT_EQ(UpdateProgressDialog(second, -3), 0);
    EXPECT_EQ(headless::CancelProgress(second), 0);
    EXPECT_EQ(UpdateProgressDialog(second, 10), 1);
    log = headless::ProgressLog();
    EXPECT_EQ(log[1].percents, (std::vector<int>{0, 100, 0, 10}));
    EXPECT_EQ(log[1].message, "second step");
    const int fixed = CreateProgressDialog("Fixed", "", 0);
    EXPECT_EQ(headless::CancelProgress(fixed), TK_ERR_BAD_CONTROL);
    EXPECT_EQ(UpdateProgressDialog(fixed, 10), 0);
    // CloseToolkit clears the progress dialogs, so any later update reports that the toolkit is
    // not initialised. TearDown's second CloseToolkit returns at once.
    CloseToolkit();
    EXPECT_EQ(UpdateProgressDialog(fixed, 20), TK_ERR_NOT_INITIALISED);
}
