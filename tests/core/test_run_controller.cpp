// The run controller without a window: the simulated analyzer on loopback
// and recordings in a temporary folder; the test's thread is the
// user-interface thread and runs the controller's events.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/run_controller.h"
#include "record/sft_file.h"
#include "simulator.h"
#include "tests/record/temp_dir.h"
#include "tools/sftgen/generate.h"

namespace {

using core::RunKind;
using core::RunState;

// Records what the controller reports.
class Recorder : public core::RunObserver {
public:
    // Each state the controller entered, in order; the tests compare whole sequences.
    std::vector<RunState> states;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<core::FramePtr> frames;
    // One summary per finished run; RunUntilEnded waits on its size.
    std::vector<core::RunSummary> ends;
    int connected = 0;
    core::SweepSetup setup;
    core::PlaybackHeader header;

    // Only the target of each transition is kept.
    void onStateChanged(RunState, RunState to) override { states.push_back(to); }
    void onMessage(const std::string& title, const std::string& text) override { messages.emplace_back(title, text); }
    void onConnected(const core::AnalyzerIdentity&) override { ++connected; }
    void onConfigured(RunKind, const core::SweepSetup& s) override { setup = s; }
    void onPlaybackOpened(const core::PlaybackHeader& h, const std::string&) override { header = h; }
    void onFrame(RunKind, const core::FramePtr& frame) override { frames.push_back(frame); }
    void onProgress(const core::RunProgress&) override {}
    void onRunEnded(const core::RunSummary& summary) override { ends.push_back(summary); }
};

// The controller hands its calls to the poster below, and RunUntil runs them on the test's thread
// in place of the user-interface loop. Members are built in declaration order, so observer_ exists
// before runs_ receives it.
class RunControllerTest : public ::testing::Test {
protected:
    RunControllerTest()
        : runs_([this](std::function<void()> call) {
              std::lock_guard lock(mutex_);
              calls_.push_back(std::move(call));
          },
                observer_) {}

    // Runs the controller's events until pred holds or seconds pass.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 20.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Each pass runs at most one queued call and then tests pred again. With nothing queued,
        // it sleeps 1 ms instead of spinning. It returns false at the deadline, so a stuck run
        // fails its ASSERT instead of hanging the test.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (!calls_.empty()) {
                    call = std::move(calls_.front());
                    calls_.pop_front();
                }
            }
            if (call) call();
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool RunUntilEnded(size_t ends = 1) { return RunUntil([&] { return observer_.ends.size() >= ends; }); }

    // Starts the simulator on loopback with HiSLIP on a port the system chooses (0) and the socket
    // and VXI-11 ports turned off (-1). It then points the settings at the HiSLIP port actually
    // bound.
    void StartAnalyzer() {
        tivarel::sim::Options options;
        options.address = "127.0.0.1";
        options.hislipPort = 0;
        options.socketPort = -1;
        options.vxi11Port = -1;
        options.sweepTimeScale = 0;
        simulator_ = std::make_unique<tivarel::sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator_->start(error)) << error;
        settings_.connection = core::kConnectionLan;
        settings_.address = "127.0.0.1::hislip0," + std::to_string(simulator_->ports().hislip);
    }
    // Counts the messages in the simulator's traffic that contain a trace query.
    int TraceQueries() {
        int n = 0;
        for (const auto& message : simulator_->instrument().traffic()) n += message.find("TRAC1? TRACE1") != std::string::npos;
        return n;
    }

    // On failure, prints every message the controller reported, to help explain the failure.
    void TearDown() override {
        if (HasFailure())
            for (const auto& [title, text] : observer_.messages) std::printf("message \"%s\": %s\n", title.c_str(), text.c_str());
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    Recorder observer_;
    core::RunController runs_;
    core::Settings settings_;
    std::unique_ptr<tivarel::sim::Simulator> simulator_;
    TempDir dir_;
};

}  // namespace

// A single measurement refuses a second start while it runs. It goes Measuring then Idle, connects
// once and delivers exactly one frame. With the default settings, that frame starts at 80 MHz and
// steps 30 MHz/(points − 1). The session stays open afterwards.
TEST_F(RunControllerTest, ASingleMeasurementConnectsSweepsOnceAndKeepsTheSession) {
    StartAnalyzer();
    ASSERT_TRUE(runs_.startMeasurement(settings_));
    EXPECT_FALSE(runs_.startMeasurement(settings_)) << "one run at a time";
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(observer_.states, (std::vector<RunState>{RunState::Measuring, RunState::Idle}));
    EXPECT_EQ(observer_.connected, 1);
    ASSERT_EQ(observer_.frames.size(), 1u);
    const core::TraceFrame& frame = *observer_.frames[0];
    EXPECT_EQ(frame.points(), observer_.setup.points);
    EXPECT_DOUBLE_EQ(frame.xStart, 80.0e6);
    EXPECT_DOUBLE_EQ(frame.xStep, 30.0e6 / (frame.points() - 1));
    EXPECT_EQ(frame.origin, core::FrameOrigin::Analyzer);
    EXPECT_TRUE(runs_.sessionOpen());
    EXPECT_EQ(runs_.lastShown(), RP_STATUS_MEASURING);
    EXPECT_TRUE(observer_.messages.empty());
}

// A recording started during a continuous measurement shows the Recording state at once. Two runs
// then end, the measurement first. A duration of 0 records exactly one section, and connected
// stays 1 because the measurement's session is reused.
TEST_F(RunControllerTest, AContinuousMeasurementEndsWithStopAndARecordingTakesOver) {
    StartAnalyzer();
    settings_.measMode = core::kMeasModeContinuous;
    ASSERT_TRUE(runs_.startMeasurement(settings_));
    ASSERT_TRUE(RunUntil([&] { return observer_.frames.size() >= 3; }));
    const std::string path = dir_.File("takeover.sft");
    settings_.seconds = 0;
    settings_.captureInterval = 0;
    ASSERT_TRUE(runs_.startRecording(settings_, path));
    EXPECT_EQ(runs_.state(), RunState::Recording) << "at once, while the measurement hands over";
    ASSERT_TRUE(RunUntilEnded(2));
    EXPECT_EQ(observer_.ends[0].kind, RunKind::Measurement);
    EXPECT_EQ(observer_.ends[1].kind, RunKind::Recording);
    EXPECT_EQ(observer_.ends[1].completeSections, 1u) << "a duration of 0 records one section";
    EXPECT_EQ(runs_.state(), RunState::Idle);
    EXPECT_EQ(observer_.connected, 1) << "the recording goes on with the measurement's session";
}

// After three frames arrive, the simulator answers one trace query with a malformed answer. That
// sweep counts as failed and leaves no section, so the complete sections equal the frames
// received.
TEST_F(RunControllerTest, ARecordingHoldsOnlyTheTracesTheAnalyzerDelivered) {
    StartAnalyzer();
    const std::string path = dir_.File("faults.sft");
    settings_.seconds = 2;
    settings_.captureInterval = 0.05;
    ASSERT_TRUE(runs_.startRecording(settings_, path));
    // One malformed trace answer while it records.
    ASSERT_TRUE(RunUntil([&] { return observer_.frames.size() >= 3; }));
    simulator_->instrument().setTraceFault(tivarel::sim::TraceFault::Malformed);
    ASSERT_TRUE(RunUntilEnded());
    const core::RunSummary& summary = observer_.ends[0];
    EXPECT_EQ(summary.failedSweeps, 1);
    EXPECT_EQ(summary.completeSections, observer_.frames.size());

    // The file: consecutive sections, each the trace of a frame the window got, in order.
    sft::Reader reader;
    ASSERT_TRUE(reader.Open(path));
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    ASSERT_TRUE(reader.ReadFirstLine(&count) && reader.ReadHeader(&items));
    EXPECT_EQ(count, summary.completeSections);
    std::vector<double> values(reader.points());
    // Reading sections 1 … n back gives each frame's levels. They are compared as floats because
    // the file stores 32-bit values.
    for (size_t n = 0; n < observer_.frames.size(); ++n) {
        sft::Section section;
        ASSERT_TRUE(reader.ReadSection(static_cast<int64_t>(n) + 1, &section, values.data())) << n;
        EXPECT_EQ(section.number, static_cast<int>(n) + 1);
        for (int i = 0; i < reader.points(); ++i)
            ASSERT_FLOAT_EQ(static_cast<float>(values[i]), static_cast<float>(observer_.frames[n]->levels[i])) << n;
    }
}

// Playback of a generated 12-section, 21-point file delivers sweep numbers 1 … 12 in order and
// reports 21 points in its header.
TEST_F(RunControllerTest, PlaybackHandsOverEverySectionAndStopsAtOnce) {
    const std::string path = dir_.File("play.sft");
    sftgen::Options o;
    o.points = 21;
    o.sections = 12;
    o.intervalS = 0.001;
    std::string error;
    ASSERT_TRUE(sftgen::WriteRecording(path, o, &error)) << error;
    ASSERT_TRUE(runs_.startPlayback(path, settings_, 1, false));
    ASSERT_TRUE(RunUntilEnded());
    ASSERT_EQ(observer_.frames.size(), 12u);
    for (size_t n = 0; n < 12; ++n) EXPECT_EQ(observer_.frames[n]->sweepNumber, static_cast<int64_t>(n) + 1);
    EXPECT_EQ(observer_.header.points, 21);
    EXPECT_EQ(runs_.state(), RunState::Idle);
    EXPECT_EQ(runs_.lastShown(), RP_STATUS_PLAYING);

    // Stop straight after the start: the run ends with no more than one section.
    o.intervalS = 0.5;
    // The file is rewritten with a 0.5 s interval, so a stop right after the start ends the run
    // before a second section is due.
    ASSERT_TRUE(sftgen::WriteRecording(path, o, &error)) << error;
    observer_.frames.clear();
    ASSERT_TRUE(runs_.startPlayback(path, settings_, 1, false));
    // stop returns with the state at Stopping. The run ends later through the posted calls, and
    // ends then holds both playbacks' summaries, hence RunUntilEnded(2).
    runs_.stop();
    EXPECT_EQ(runs_.state(), RunState::Stopping);
    ASSERT_TRUE(RunUntilEnded(2));
    EXPECT_EQ(runs_.state(), RunState::Idle);
    EXPECT_LE(observer_.frames.size(), 1u);
}
